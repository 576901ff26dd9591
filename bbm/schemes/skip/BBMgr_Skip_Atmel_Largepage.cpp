// "Skip with Atmel BBM Largepage": a plain "Skip Bad Blocks" under its own
// name and id.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"

BB_SCHEME_REGISTER_FACTORY(&BBMgr_Skip::Construct, "Skip with Atmel BBM Largepage", 0xb5, "..\\BBMgr_Skip_Atmel_Largepage")
