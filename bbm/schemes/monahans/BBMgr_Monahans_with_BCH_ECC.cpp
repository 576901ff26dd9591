// "Monahans with BCH ECC": the boot-ROM BCH parity in the table page's spare area (its traces carry the plain Monahans name).
#include "BBSchemeRegistration.h"
#include "monahans/MonahansCore.h"

namespace {
const monahans::Style kStyle = {"BBMgr_Monahans", "..\\BBMgr_Monahans_with_BCH_ECC", monahans::TableCode::kBootRomBch, false};
}

class BBMgr_Monahans_with_BCH_ECC : public MonahansCore {
public:
    template <class... A>
    explicit BBMgr_Monahans_with_BCH_ECC(A... a) : MonahansCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Monahans_with_BCH_ECC>(p); }
};

BB_SCHEME_REGISTER(BBMgr_Monahans_with_BCH_ECC, "Monahans with BCH ECC", 0xf8, "..\\BBMgr_Monahans_with_BCH_ECC")
