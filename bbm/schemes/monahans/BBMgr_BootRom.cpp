// "Boot Rom": reserved area from the "RBA area" settings, either direction, the boot-ROM BCH parity always.
#include "BBSchemeRegistration.h"
#include "monahans/MonahansCore.h"

namespace {
const monahans::Style kStyle = {"BBMgr_BootRom", "..\\BBMgr_BootRom", monahans::TableCode::kBootRomBch, true};
}

class BBMgr_BootRom : public MonahansCore {
public:
    template <class... A>
    explicit BBMgr_BootRom(A... a) : MonahansCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_BootRom>(p); }
};

BB_SCHEME_REGISTER(BBMgr_BootRom, "Boot Rom", 0xe1, "..\\BBMgr_BootRom")
