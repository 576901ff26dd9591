// "QOR No Map style": every listed bad block counts against the reserve.
#include "BBSchemeRegistration.h"
#include "QorNoMap.h"

using BBMgrQOR_No_Map = BBMgrQOR_Of<kQorNoMap>;
BB_SCHEME_REGISTER(BBMgrQOR_No_Map, "QOR No Map style", 0x7f, "..\\BBMgr_QOR_No_Map")
