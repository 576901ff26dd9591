// "BBM ICERA 4bit ECC": the Icera layout with the 4-bit BCH parity of every
// 528-byte fragment at spare bytes 16 f + 8 to 16 f + 15, and a header that
// also names the last block of boot-code copy 3 (bytes 56-59).
#include "BBSchemeRegistration.h"
#include "icera/IceraLayout.h"
#include "platform/os.h"

namespace {
const IceraStyle kStyle = {"..\\BBMgr_ICERA_4bitECC", "BBMgr_ICERA_4bitECC", true};
}

class BBMgr_ICERA_4bitECC : public BBMgr_IceraLayout {
public:
    explicit BBMgr_ICERA_4bitECC(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_IceraLayout(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_ICERA_4bitECC>(params); }
    ~BBMgr_ICERA_4bitECC() override { os::dbgprintf("BBMgr_ICERA_4bitECC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_ICERA_4bitECC, "BBM ICERA 4bit ECC", 0xf0, "..\\BBMgr_ICERA_4bitECC")
