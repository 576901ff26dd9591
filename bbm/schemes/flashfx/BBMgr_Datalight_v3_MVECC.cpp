// "FlashFX Pro 3.0 with MarvelECC": the FlashFX 3.0 layout with the header
// pair taken from the top down and the Monahans 6-byte code on the map pages.
#include "BBSchemeRegistration.h"
#include "flashfx/FlashFxCore.h"

namespace {
const flashfx::Style kStyle = {"BBMgrDatalight_v3MVECC", "..\\BBMgr_Datalight_v3_MVECC", flashfx::MapRule::kTopDown,
                               flashfx::MapCode::kMonahans6};
}

class BBMgrDatalight_v3MVECC : public FlashFxCore {
public:
    template <class... A>
    explicit BBMgrDatalight_v3MVECC(A... a) : FlashFxCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrDatalight_v3MVECC>(p); }
};

BB_SCHEME_REGISTER(BBMgrDatalight_v3MVECC, "FlashFX Pro 3.0 with MarvelECC", 0x8e, "..\\BBMgr_Datalight_v3_MVECC")
