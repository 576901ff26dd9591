// "QMP v2.1 Enhance": QMP v2.1 under a second name and id, the same scheme
// in every respect.
#include "BBSchemeRegistration.h"
#include "qmp/BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER_FACTORY(&BBMgr_QualcommMPF_21::Construct, "QMP v2.1 Enhance", 0x10a,
                           "..\\BBMgr_QualcommMPF_21_Enhance")
