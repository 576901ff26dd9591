// "Samsung GBBM2": three control blocks per socket (UPCB and its copy from
// the reserved area's bottom, LPCB from its top), header and map pages; no
// partition page.  2048-byte pages of an 8-bit device are not served.

#include "BBSchemeRegistration.h"
#include "GbbmCore.h"
#include "GbbmMaps.h"

namespace {
const gbbm::GbbmStyle kGbbm2Style = [] {
    gbbm::GbbmStyle s = gbbm::ThreeBlockStyle("BBMgr_GBBM2", "..\\BBMgr_GBBM2");
    return s;
}();
}  // namespace

using BBMgr_GBBM2 = GbbmScheme<kGbbm2Style>;

BB_SCHEME_REGISTER(BBMgr_GBBM2, "Samsung GBBM2", 0x21, "..\\BBMgr_GBBM2")
