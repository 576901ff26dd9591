// "Monahans with InternalECC": the table page's code left to the device's on-chip ECC.
#include "BBSchemeRegistration.h"
#include "monahans/MonahansCore.h"

namespace {
const monahans::Style kStyle = {"BBMgr_Monahans_InternalECC", "..\\BBMgr_Monahans_InternalECC", monahans::TableCode::kOnChip, false};
}

class BBMgr_Monahans_InternalECC : public MonahansCore {
public:
    template <class... A>
    explicit BBMgr_Monahans_InternalECC(A... a) : MonahansCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Monahans_InternalECC>(p); }
};

BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC, "Monahans with InternalECC", 0xe6, "..\\BBMgr_Monahans_InternalECC")
