// "X-Loader Skip": the generic multiple-partition scheme under a second name
// and id.
#include "BBSchemeRegistration.h"
#include "partition/BBMgr_GenericMPF.h"

BB_SCHEME_REGISTER_FACTORY(&BBMgr_GenericMPF::Construct, "X-Loader Skip", 0x72, "..\\BBMgr_X-Loader_Skip")
