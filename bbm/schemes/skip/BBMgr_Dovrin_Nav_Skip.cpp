// "Dovrin Navigation Skip": image block L on the L-th good device block.
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Dovrin_Nav_Skip";
}

class BBMgr_Dovrin_Nav_Skip : public SkipCore<kFile> {
public:
    using SkipCore<kFile>::SkipCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Dovrin_Nav_Skip>(p); }
    void BlockNumTranslate(UL block, UL* phys) override { SkipTranslate(block, phys, 0); }
    ~BBMgr_Dovrin_Nav_Skip() override { os::dbgprintf("BBMgr_Dovrin_Nav_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Dovrin_Nav_Skip, "Dovrin Navigation Skip", 0x17, "..\\BBMgr_Dovrin_Nav_Skip")
