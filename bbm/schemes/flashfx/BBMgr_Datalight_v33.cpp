// "Datalight FlashFX Pro 3.3": the dBBM5.00 reserved-area table in a header block, no spare content.
#include "BBSchemeRegistration.h"
#include "flashfx/FlashFx33.h"

namespace {
const flashfx::Fx33Style kStyle = {"BBMgrDatalight_v33", "..\\BBMgr_Datalight_v33", flashfx::Fx33Kind::kPlain};
}

class BBMgrDatalight_v33 : public FlashFx33 {
public:
    template <class... A>
    explicit BBMgrDatalight_v33(A... a) : FlashFx33(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrDatalight_v33>(p); }
};

BB_SCHEME_REGISTER(BBMgrDatalight_v33, "Datalight FlashFX Pro 3.3", 0xce, "..\\BBMgr_Datalight_v33")
