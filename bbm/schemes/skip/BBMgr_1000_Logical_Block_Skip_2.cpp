// "1000 Logical Block Skip 2.0": exactly 1000 image blocks per zone of 1024
// device blocks.
#include "BBSchemeRegistration.h"
#include "ZoneSkip.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_1000_Logical_Block_Skip_2";
}

class BBMgr_2_1000_LogBlock_Skip : public ZoneSkip<kFile, false> {
public:
    using ZoneSkip<kFile, false>::ZoneSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_2_1000_LogBlock_Skip>(p); }

    void Initialize() override {
        m_zones = static_cast<uint16_t>(m_dev_blocks >> 10);
        ZoneSkip<kFile, false>::Initialize();
    }
    // The base checks; no zone limit of its own, but a zone that cannot hold
    // its image blocks fails the socket.
    int BadBlocksReadNotify() override {
        const unsigned reported = skipfamily::BaseFailMask(*this);
        int stop = BadBlockMgr::BadBlocksReadNotify();
        if (OverfullZones(reported)) stop = 1;
        return stop;
    }
    ~BBMgr_2_1000_LogBlock_Skip() override { os::dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_2_1000_LogBlock_Skip, "1000 Logical Block Skip 2.0", 0x36,
                   "..\\BBMgr_1000_Logical_Block_Skip_2")
