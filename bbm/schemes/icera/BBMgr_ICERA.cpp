// "BBM ICERA": the Icera layout with the 14-bit fragment code, stored
// little-endian at spare bytes 16 f + 8 and 16 f + 9.
#include "BBSchemeRegistration.h"
#include "icera/IceraLayout.h"
#include "platform/os.h"

namespace {
// Its errors carry the lines of the shared layout source as they are.
const IceraStyle kStyle = {"..\\BBMgr_ICERA", "BBMgr_ICERA", false, 0};
}

class BBMgr_ICERA : public BBMgr_IceraLayout {
public:
    explicit BBMgr_ICERA(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_IceraLayout(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_ICERA>(params); }
    ~BBMgr_ICERA() override { os::dbgprintf("BBMgr_ICERA: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_ICERA, "BBM ICERA", 0x98, "..\\BBMgr_ICERA")
