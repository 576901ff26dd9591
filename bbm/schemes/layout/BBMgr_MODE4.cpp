// "Drelvik Mode4 style": the table block follows the image.
#include "BBSchemeRegistration.h"
#include "Drelvik.h"

using BBMgr_MODE4 = BBMgr_DrelvikOf<kDrelvikMode4>;
BB_SCHEME_REGISTER(BBMgr_MODE4, "Drelvik Mode4 style", 0x35, "..\\BBMgr_MODE4")
