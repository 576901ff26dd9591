// "ORVA GBBM v2.2": the GBBM v2.2 scheme whose control pages are rebuilt
// whenever the algorithm asks for block 0, page 0 (the start of every
// program or verify pass).

#include "BBSchemeRegistration.h"
#include "GbbmCore.h"
#include "GbbmMaps.h"

namespace {
const gbbm::GbbmStyle kOrvaStyle = [] {
    gbbm::GbbmStyle s = gbbm::SixBlockStyle("BBMgr_GBBM22_ORVA", "..\\BBMgr_GBBM22_ORVA");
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
    s.rebuild_at_start = true;
    return s;
}();
}  // namespace

using BBMgr_GBBM22_ORVA = GbbmScheme<kOrvaStyle>;

BB_SCHEME_REGISTER(BBMgr_GBBM22_ORVA, "ORVA GBBM v2.2", 0x70, "..\\BBMgr_GBBM22_ORVA")
