// "XSR with ADI solution": the six-block GBBM v2.2 reserved area without a
// UBA offset, an XSRPARTI page (version 0x00010000) and an empty map page,
// and a boot-loader area of blocks 0-7 laid out by skipping bad blocks
// ("BootCode SizeBlock" blocks of boot code; the rest of the area takes no
// part).

#include "BBSchemeRegistration.h"
#include "GbbmCore.h"
#include "GbbmMaps.h"

namespace {
const gbbm::GbbmStyle kAdiStyle = [] {
    gbbm::GbbmStyle s = gbbm::SixBlockStyle("BBMgr_ADI_XSR", "..\\BBMgr_ADI_XSR");
    s.ctor_line = false;
    s.block511_line = false;
    s.read_covers_control = true;
    s.adi = true;
    s.partitions = gbbm::PartitionRead::kUntilMissingExact;
    s.partition_units = true;
    s.partition_version = 0x00010000;
    s.kinds = 6;
    s.lpcb_header_slot = 5;
    s.kind5_empty_map = true;
    s.large = gbbm::LargeSpare::kMakeEcc;
    s.large_max_kind = 6;
    s.map2048x16 = gbbm::maps::Map(gbbm::maps::kAdiLarge);
    s.map2048x8 = gbbm::maps::Map(gbbm::maps::kAdiLarge);
    return s;
}();
}  // namespace

using BBMgr_ADI_XSR = GbbmScheme<kAdiStyle>;

BB_SCHEME_REGISTER(BBMgr_ADI_XSR, "XSR with ADI solution", 0xac, "..\\BBMgr_ADI_XSR")
