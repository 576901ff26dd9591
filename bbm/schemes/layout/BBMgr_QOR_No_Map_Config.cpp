// "QOR No Map Config style": only the boot area's bad blocks count, against
// "# of Allowable Bad Blocks in Boot Area" (default: the reserve).
#include "BBSchemeRegistration.h"
#include "QorNoMap.h"

using BBMgrQOR_No_Map_Config = BBMgrQOR_Of<kQorNoMapConfig>;
BB_SCHEME_REGISTER(BBMgrQOR_No_Map_Config, "QOR No Map Config style", 0xa9, "..\\BBMgr_QOR_No_Map_Config")
