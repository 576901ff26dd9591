// "Drelvik Mode5 style": a short image gives its last block to the table.
#include "BBSchemeRegistration.h"
#include "Drelvik.h"

using BBMgr_MODE5 = BBMgr_DrelvikOf<kDrelvikMode5>;
BB_SCHEME_REGISTER(BBMgr_MODE5, "Drelvik Mode5 style", 0x48, "..\\BBMgr_MODE5")
