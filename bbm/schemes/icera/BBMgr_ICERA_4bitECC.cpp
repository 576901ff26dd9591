// "BBM ICERA 4bit ECC": the Icera layout with the 4-bit BCH parity of every
// 528-byte fragment at spare bytes 16 f + 8 to 16 f + 15, and a header that
// also names the last block of boot-code copy 3 (bytes 56-59).
#include "BBSchemeRegistration.h"
#include "icera/IceraLayout.h"
#include "platform/os.h"

namespace {
// The host shows every error with the file name and a source line
// ("error 553 at ..\BBMgr_ICERA_4bitECC line ...").  This scheme's errors
// are known by lines five higher than the same errors of "BBM ICERA" (its
// own source held each raise five lines further down), so each raise of the
// shared layout hands its line plus 5.
constexpr int kLinesBelowIcera = 5;
const IceraStyle kStyle = {"..\\BBMgr_ICERA_4bitECC", "BBMgr_ICERA_4bitECC", true, kLinesBelowIcera};
}

class BBMgr_ICERA_4bitECC : public BBMgr_IceraLayout {
public:
    explicit BBMgr_ICERA_4bitECC(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_IceraLayout(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_ICERA_4bitECC>(params); }
    ~BBMgr_ICERA_4bitECC() override { os::dbgprintf("BBMgr_ICERA_4bitECC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_ICERA_4bitECC, "BBM ICERA 4bit ECC", 0xf0, "..\\BBMgr_ICERA_4bitECC")
