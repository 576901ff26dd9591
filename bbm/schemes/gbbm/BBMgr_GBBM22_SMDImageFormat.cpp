// "GBBM v2.2 for SMD Image Format": six control blocks per socket, seven
// page kinds (two UPCB headers naming each other, the LPCB header, maps of
// up to four quarters, the "NumOfPartEntry" partition page, the EPIA page),
// the page buffers in the host work space; the control pages are built once
// per power-up scan.

#include "BBSchemeRegistration.h"
#include "GbbmCore.h"
#include "GbbmMaps.h"

namespace {
const gbbm::GbbmStyle kSmdStyle = [] {
    gbbm::GbbmStyle s = gbbm::SixBlockStyle("BBMgr_GBBM22_SMDImageFormat", "..\\BBMgr_GBBM22_SMDImageFormat");
    s.epia = true;
    s.work_space_pages = true;
    s.partitions = gbbm::PartitionRead::kCounted;
    s.kinds = 7;
    s.lpcb_header_slot = 5;
    s.large_max_kind = 6;
    s.map_limit = 255;
    s.map_quarters = 4;
    s.map2048x16 = gbbm::maps::Map(gbbm::maps::kV22x16Large, gbbm::PieceCode::kEccGen3);
    s.map2048x8 = gbbm::maps::Map(gbbm::maps::kV22x8Large, gbbm::PieceCode::kEccGen3);
    return s;
}();
}  // namespace

using BBMgr_GBBM22_SMDImageFormat = GbbmScheme<kSmdStyle>;

BB_SCHEME_REGISTER(BBMgr_GBBM22_SMDImageFormat, "GBBM v2.2 for SMD Image Format", 0x5f, "..\\BBMgr_GBBM22_SMDImageFormat")
