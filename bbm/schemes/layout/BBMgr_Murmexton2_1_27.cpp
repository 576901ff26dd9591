// "Murmexton2" with 4 or 5 language regions ("Murmexton2 - language cnt").
#include "BBSchemeRegistration.h"
#include "Murmexton2.h"

using BBMgr_Murmexton2_1 = BBMgr_Murmexton2Of<kMurmexton2_1>;
BB_SCHEME_REGISTER(BBMgr_Murmexton2_1, "Murmexton2", 0x41, "..\\BBMgr_Murmexton2_1_27")
