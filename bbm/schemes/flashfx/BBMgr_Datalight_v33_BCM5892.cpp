// "FlashFX Pro 3.3 with BCM5892": the 3.3 table with a spare marker, the sector codes and a spare code.
#include "BBSchemeRegistration.h"
#include "flashfx/FlashFx33.h"

namespace {
const flashfx::Fx33Style kStyle = {"BBMgrDatalight_v33", "..\\BBMgr_Datalight_v33_BCM5892", flashfx::Fx33Kind::kBcm5892};
}

class BBMgrDatalight_v33_BCM5892 : public FlashFx33 {
public:
    template <class... A>
    explicit BBMgrDatalight_v33_BCM5892(A... a) : FlashFx33(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrDatalight_v33_BCM5892>(p); }
};

BB_SCHEME_REGISTER(BBMgrDatalight_v33_BCM5892, "FlashFX Pro 3.3 with BCM5892", 0xd0, "..\\BBMgr_Datalight_v33_BCM5892")
