// "Monahans with InternalECC V2": on-chip ECC from block "OMAP ECC Block Cnt" on; below it the 6-byte code.
#include "BBSchemeRegistration.h"
#include "monahans/MonahansCore.h"

namespace {
const monahans::Style kStyle = {"BBMgr_Monahans_InternalECC_V2", "..\\BBMgr_Monahans_InternalECC_V2", monahans::TableCode::kOnChipFrom, false};
}

class BBMgr_Monahans_InternalECC_V2 : public MonahansCore {
public:
    template <class... A>
    explicit BBMgr_Monahans_InternalECC_V2(A... a) : MonahansCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Monahans_InternalECC_V2>(p); }
};

BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC_V2, "Monahans with InternalECC V2", 0xe9, "..\\BBMgr_Monahans_InternalECC_V2")
