// "RBAQZN25": a 2048-block layout with the redirection table in the first
// good block of the eight table blocks below the reserved area (1984 up) and
// its copy in their last good block; 32-bit fields, most significant byte
// first, a 4-bit BCH code per 512-byte sector.
#include "BBSchemeRegistration.h"
#include "reserved/BBMgr_RBAQZN25.h"

namespace {
bool Blocks25(UL D, RbaTableBlocks* b) { return RbaQznBlocks(D, 1976, 1984, b); }

// The source lines the host shows with the layout refusals ("error 553 at
// ..\BBMgr_RBA_QZN25 line 306"): the numbers these errors are known by,
// fixed whatever this file's own layout.
namespace raised_at {
constexpr int kImageExceedsDevice = 306;
constexpr int kUbaExceedsDevice = 309;
}  // namespace raised_at
}  // namespace

const RbaTableLayout BBMgrRBAQZN25::kLayout =
    RbaQznLayout("..\\BBMgr_RBA_QZN25", "BBMgrRBAQZN25: dtor\n", raised_at::kImageExceedsDevice,
                 raised_at::kUbaExceedsDevice, &Blocks25);

BB_SCHEME_REGISTER(BBMgrRBAQZN25, "RBAQZN25", 0x113, "..\\BBMgr_RBA_QZN25")
