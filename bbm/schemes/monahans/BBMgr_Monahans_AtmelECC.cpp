// "Monahans with AtmelECC": two SmartMedia codes per 512 bytes (pair-exchanged halves) in the table page's spare area.
#include "BBSchemeRegistration.h"
#include "monahans/MonahansCore.h"

namespace {
const monahans::Style kStyle = {"BBMgr_Monahans_AtmelECC", "..\\BBMgr_Monahans_AtmelECC", monahans::TableCode::kAtmel, false};
}

class BBMgr_Monahans_AtmelECC : public MonahansCore {
public:
    template <class... A>
    explicit BBMgr_Monahans_AtmelECC(A... a) : MonahansCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Monahans_AtmelECC>(p); }
};

BB_SCHEME_REGISTER(BBMgr_Monahans_AtmelECC, "Monahans with AtmelECC", 0xc9, "..\\BBMgr_Monahans_AtmelECC")
