// "Skip bad blocks MLC2": pages 4 to 9, 126 and 127 of image block 0 stay erased.
#include "BBSchemeRegistration.h"
#include "SkipMlc.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_MLC2";
}

class BBMgr_Skip_MLC2 : public MlcFixedPageSkip<kFile, 4, 9> {
public:
    using MlcFixedPageSkip<kFile, 4, 9>::MlcFixedPageSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_MLC2>(p); }
    ~BBMgr_Skip_MLC2() override { os::dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC2, "Skip bad blocks MLC2", 0x8a, "..\\BBMgr_Skip_MLC2")
