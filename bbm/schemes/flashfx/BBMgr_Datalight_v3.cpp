// "Datalight FlashFX Pro 3.0": the FlashFX 3.0 reserved area and map pages,
// header pair on the highest free pair of reserved blocks.
#include "BBSchemeRegistration.h"
#include "flashfx/FlashFxCore.h"

namespace {
const flashfx::Style kStyle = {"BBMgrDatalight_v3", "..\\BBMgr_Datalight_v3", flashfx::MapRule::kBottomUp,
                               flashfx::MapCode::kNone};
}

class BBMgrDatalight_v3 : public FlashFxCore {
public:
    template <class... A>
    explicit BBMgrDatalight_v3(A... a) : FlashFxCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrDatalight_v3>(p); }
};

BB_SCHEME_REGISTER(BBMgrDatalight_v3, "Datalight FlashFX Pro 3.0", 0x4c, "..\\BBMgr_Datalight_v3")
