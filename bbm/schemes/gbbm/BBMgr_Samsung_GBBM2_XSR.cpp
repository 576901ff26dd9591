// "Samsung GBBM2 XSR": the three-block GBBM2 layout with a "PARTI"
// partition page from the partition settings in the LPCB, and on 16-bit
// 2048-byte pages a 16-bit-word Hamming code of every sector in the spare
// pieces.

#include "BBSchemeRegistration.h"
#include "GbbmCore.h"
#include "GbbmMaps.h"

namespace {
const gbbm::GbbmStyle kXsrStyle = [] {
    gbbm::GbbmStyle s = gbbm::ThreeBlockStyle("BBMgr_Samsung_GBBM2_XSR", "..\\BBMgr_Samsung_GBBM2_XSR");
    s.ctor_line = true;
    s.os_settings = false;
    s.ok1_lines = true;
    s.block511_line = true;
    s.partitions = gbbm::PartitionRead::kUntilMissing;
    s.partition_units = true;
    s.partition_signature = "PARTI\0\0\0";
    s.partition_fill_zero = true;
    s.locked_map_flag = 0;
    s.spare16 = gbbm::Spare16::kFe5And21;
    s.map512x8 = gbbm::maps::Map(gbbm::maps::kXsrx8);
    s.map512x16 = gbbm::maps::Map(gbbm::maps::kXsrx16);
    s.map2048x16 = gbbm::maps::Map(gbbm::maps::kXsrLarge, gbbm::PieceCode::kGenM);
    return s;
}();
}  // namespace

using BBMgr_Samsung_GBBM2_XSR = GbbmScheme<kXsrStyle>;

BB_SCHEME_REGISTER(BBMgr_Samsung_GBBM2_XSR, "Samsung GBBM2 XSR", 0x106, "..\\BBMgr_Samsung_GBBM2_XSR")
