// "Samsung GBBM2_UPCB": the GBBM2 layout for images that carry the control
// blocks' data themselves: on 2048-byte pages sectors 2-3 of every control
// block's first page stay the image's, the LPCB's taken from the image block
// "LPCB location in image file" names; the read-back covers the control
// blocks.

#include "BBSchemeRegistration.h"
#include "GbbmCore.h"
#include "GbbmMaps.h"

namespace {
const gbbm::GbbmStyle kUpcbStyle = [] {
    gbbm::GbbmStyle s = gbbm::ThreeBlockStyle("BBMgr_GBBM2_UPCB", "..\\BBMgr_GBBM2_UPCB");
    s.read_covers_control = true;
    s.lpcb_location = true;
    s.spare16 = gbbm::Spare16::kXsr;
    s.map2048x16 = gbbm::maps::Map(gbbm::maps::kUpcbLarge);
    s.map2048x8 = gbbm::maps::Map(gbbm::maps::kUpcbLarge);
    return s;
}();
}  // namespace

using BBMgr_GBBM2_UPCB = GbbmScheme<kUpcbStyle>;

BB_SCHEME_REGISTER(BBMgr_GBBM2_UPCB, "Samsung GBBM2_UPCB", 0x1c, "..\\BBMgr_GBBM2_UPCB")
