// "Samsung GBBM2.2 For PIA File": six control blocks per socket, an
// XSRPARTI partition page from the partition settings, and on 2048-byte
// pages a four-byte Hamming code of the first sector in every control
// page's spare bytes.

#include "BBSchemeRegistration.h"
#include "GbbmCore.h"
#include "GbbmMaps.h"

namespace {
const gbbm::GbbmStyle kPiaStyle = [] {
    gbbm::GbbmStyle s = gbbm::SixBlockStyle("BBMgr_GBBM2_PIA_RFS121", "..\\BBMgr_GBBM2_PIA_RFS121");
    s.read_covers_control = true;
    s.partitions = gbbm::PartitionRead::kUntilMissing;
    s.partition_units = true;
    s.large = gbbm::LargeSpare::kPiaCode;
    return s;
}();
}  // namespace

using BBMgr_GBBM2_PIA_RFS121 = GbbmScheme<kPiaStyle>;

BB_SCHEME_REGISTER(BBMgr_GBBM2_PIA_RFS121, "Samsung GBBM2.2 For PIA File", 0x4d, "..\\BBMgr_GBBM2_PIA_RFS121")
