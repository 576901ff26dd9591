// "Skip bad blocks MLC5" (the code of "Skip bad blocks MLC2"): pages 4 to 9, 126 and 127 of image block 0 stay erased.
#include "BBSchemeRegistration.h"
#include "SkipMlc.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_MLC5";
}

class BBMgr_Skip_MLC5 : public MlcFixedPageSkip<kFile, 4, 9> {
public:
    using MlcFixedPageSkip<kFile, 4, 9>::MlcFixedPageSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_MLC5>(p); }
    ~BBMgr_Skip_MLC5() override { os::dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC5, "Skip bad blocks MLC5", 0xba, "..\\BBMgr_Skip_MLC5")
