// "Murmexton2" (three language regions): the zones, dynamic regions and
// slots of the first class.
#include "BBSchemeRegistration.h"
#include "Murmexton2.h"

using BBMgr_Murmexton2 = BBMgr_Murmexton2Of<kMurmexton2>;
BB_SCHEME_REGISTER(BBMgr_Murmexton2, "Murmexton2", 0x33, "..\\BBMgr_Murmexton2")
