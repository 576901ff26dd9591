// "Datalight FlashFX Tera": the 3.3 table in the highest good block with the Tera marker and sector codes.
#include "BBSchemeRegistration.h"
#include "flashfx/FlashFx33.h"

namespace {
const flashfx::Fx33Style kStyle = {"BBMgr_Datalight_FlashFX_Tera", "..\\BBMgr_Datalight_FlashFX_Tera", flashfx::Fx33Kind::kTera};
}

class BBMgr_Datalight_FlashFX_Tera : public FlashFx33 {
public:
    template <class... A>
    explicit BBMgr_Datalight_FlashFX_Tera(A... a) : FlashFx33(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Datalight_FlashFX_Tera>(p); }
};

BB_SCHEME_REGISTER(BBMgr_Datalight_FlashFX_Tera, "Datalight FlashFX Tera", 0x107, "..\\BBMgr_Datalight_FlashFX_Tera")
