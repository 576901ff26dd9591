// "Datalight FlashFX Pro 4.1": the FlashFX 3.0 layout with the 4.1 status byte and two copies of the map page's sector code in the header spare area.
#include "BBSchemeRegistration.h"
#include "flashfx/FlashFx41.h"

namespace {
const flashfx::Style kStyle = {"BBMgrDatalight_v3", "..\\BBMgr_Datalight_v41", flashfx::MapRule::kBottomUp, flashfx::MapCode::kNone,
                               "BBMgrDatalight_v41", false};
}

class BBMgrDatalight_v41 : public FlashFx41 {
public:
    template <class... A>
    explicit BBMgrDatalight_v41(A... a) : FlashFx41(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrDatalight_v41>(p); }
};

BB_SCHEME_REGISTER(BBMgrDatalight_v41, "Datalight FlashFX Pro 4.1", 0xd2, "..\\BBMgr_Datalight_v41")
