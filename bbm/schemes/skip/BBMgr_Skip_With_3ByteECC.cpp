// "Skip With 3 ByteECC": a plain "Skip Bad Blocks" under its own name and id.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"

BB_SCHEME_REGISTER_FACTORY(&BBMgr_Skip::Construct, "Skip With 3 ByteECC", 0x116, "..\\BBMgr_Skip_With_3ByteECC")
