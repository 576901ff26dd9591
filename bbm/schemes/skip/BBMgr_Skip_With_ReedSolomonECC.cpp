// "Skip With ReedSolomonECC": "Skip Bad Blocks" programming one image block
// more than the spare room leaves.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_With_ReedSolomonECC>(p); }

    UL NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }

    // The base checks; then the extra block needs one good block more than
    // the limit leaves: a socket whose last programmed image block would lie
    // past the device end is failed (once: not again when the base check
    // already reported it), and its list is cut so that its translation
    // stays on the device.
    int BadBlocksReadNotify() override {
        const unsigned reported = skipfamily::BaseFailMask(*this);
        int stop = BadBlockMgr::BadBlocksReadNotify();
        UL blocks = NumBlocksProgGet();
        if (blocks > m_img_blocks) blocks = m_img_blocks;
        if (blocks == 0) return stop;
        const UL last = blocks - 1;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            auto fits = [&] { return SkipWalk(d, last, 0) < m_dev_blocks; };
            if (fits()) continue;
            skipfamily::TrimList(*this, d, fits);
            if (!(reported & (1u << d)) &&
                skipfamily::FailSocket(*this, d, "Not enough good blocks on Skt%d for %d image blocks",
                                       static_cast<int>(SocketNumChange(static_cast<UL>(d) + 1)),
                                       static_cast<int>(blocks)))
                stop = 1;
        }
        return stop;
    }
    ~BBMgr_Skip_With_ReedSolomonECC() override { os::dbgprintf("BBMgr_Skip_With_ReedSolomonECC: dtor\n"); }

    // Exchanges the two bytes of each pair, in place.
    virtual void SwapBuff(uint8_t* buffer, UL count) {
        for (UL i = 0; i + 1 < count; i += 2) {
            uint8_t t = buffer[i];
            buffer[i] = buffer[i + 1];
            buffer[i + 1] = t;
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_Skip_With_ReedSolomonECC, "Skip With ReedSolomonECC", 0xf2,
                   "..\\BBMgr_Skip_With_ReedSolomonECC")
