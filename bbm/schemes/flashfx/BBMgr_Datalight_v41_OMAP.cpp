// "FlashFX Pro 4.1 with OMAP": the FlashFX 3.0 layout with the 4.1 header spare byte 3 cleared, on-chip ECC from "OMAP ECC Block Cnt" on.
#include "BBSchemeRegistration.h"
#include "flashfx/FlashFx41.h"

namespace {
const flashfx::Style kStyle = {"BBMgrDatalight_v3", "..\\BBMgr_Datalight_v41_OMAP", flashfx::MapRule::kBottomUp, flashfx::MapCode::kNone,
                               "BBMgrDatalight_v41_OMAP", true};
}

class BBMgrDatalight_v41_OMAP : public FlashFx41 {
public:
    template <class... A>
    explicit BBMgrDatalight_v41_OMAP(A... a) : FlashFx41(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrDatalight_v41_OMAP>(p); }
};

BB_SCHEME_REGISTER(BBMgrDatalight_v41_OMAP, "FlashFX Pro 4.1 with OMAP", 0xd4, "..\\BBMgr_Datalight_v41_OMAP")
