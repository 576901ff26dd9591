// "Skip Bad Blocks for MLC": pages 2 to 5, 126 and 127 of image block 0 stay erased.
#include "BBSchemeRegistration.h"
#include "SkipMlc.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_MLC";
}

class BBMgr_Skip_MLC : public MlcFixedPageSkip<kFile, 2, 5> {
public:
    using MlcFixedPageSkip<kFile, 2, 5>::MlcFixedPageSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_MLC>(p); }
    ~BBMgr_Skip_MLC() override { os::dbgprintf("BBMgr_Skip_MLC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC, "Skip Bad Blocks for MLC", 0x62, "..\\BBMgr_Skip_MLC")
