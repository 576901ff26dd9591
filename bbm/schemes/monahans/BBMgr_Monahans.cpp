// "Monahans BBM": the 6-byte Monahans Hamming code of each 512 bytes in the table page's spare area.
#include "BBSchemeRegistration.h"
#include "monahans/MonahansCore.h"

namespace {
const monahans::Style kStyle = {"BBMgr_Monahans", "..\\BBMgr_Monahans", monahans::TableCode::kHamming6, false};
}

class BBMgr_Monahans : public MonahansCore {
public:
    template <class... A>
    explicit BBMgr_Monahans(A... a) : MonahansCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Monahans>(p); }
};

BB_SCHEME_REGISTER(BBMgr_Monahans, "Monahans BBM", 0x6c, "..\\BBMgr_Monahans")
