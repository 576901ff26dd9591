// "Varlow MultiPartition": boot code [0, T), tokens [T, O) and the OS image
// [O, end) at fixed starts; each partition skips its bad blocks from its own
// start, and the last blocks of the first two are a reserve that takes no
// part in the job.
#include <cstdio>

#include "BadBlockMgr.h"
#include "BBSchemeRegistration.h"
#include "platform/os.h"

#define VARLOW_FILE "..\\BBMgr_Varlow_MultiPartition"

class BBMgr_VarlowMP : public BadBlockMgr {
public:
    BBMgr_VarlowMP(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                   FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                   UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {
        os::dbgprintf("BBMgr_VarlowMP: contruct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_VarlowMP>(p); }
    ~BBMgr_VarlowMP() override { os::dbgprintf("BBMgr_VarlowMP: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        Required("VMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB,
                 "Missed Special Feature 'VMP: BootCode Parition MaxBB'");
        Required("VMP: Tokens Parition MaxBB", &m_dwTokensMaxBB, "Missed Special Feature 'VMP: Tokens Parition MaxBB'");
        Required("VMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
                 "Missed VMP: Tokens Parition Physical Block starts'");
        Required("VMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
                 "Missed VMP: OS Image Parition Physical Block starts'");
        const UL T = m_dwTokensPhyStartBlock, O = m_dwOSImagePhyStartBlock;
        if (T < m_dwBootCodeMaxBB)
            Raise(EXC_GENERAL, __LINE__, VARLOW_FILE, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        // The partitions must follow one another inside the device before
        // their sizes mean anything.
        if (O < T)
            Raise(EXC_GENERAL, __LINE__, VARLOW_FILE, "ERROR: m_dwOSImagePhyStartBlock<m_dwTokensPhyStartBlock");
        if (O >= m_dev_blocks)
            Raise(EXC_GENERAL, __LINE__, VARLOW_FILE, "ERROR: m_dwOSImagePhyStartBlock>=device blocks");
        if (m_dwTokensMaxBB >= O - T)
            Raise(EXC_GENERAL, __LINE__, VARLOW_FILE,
                  "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        if (m_dev_blocks + m_dwTokensMaxBB + m_dwBootCodeMaxBB <= m_blk_bad_max)
            Raise(EXC_GENERAL, __LINE__, VARLOW_FILE, "ERROR: no room for the image");
        for (UL b = T - m_dwBootCodeMaxBB; b < T; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        for (UL b = O - m_dwTokensMaxBB; b < O; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        m_flashapi_p->BlockFlagsCommit();
        os::dbgprintf("BBMgr_VarlowMP::Initialize ()\n");
        os::dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                      static_cast<int>(m_dwTokensMaxBB), static_cast<int>(T), static_cast<int>(O));
    }

    void BlockNumTranslate(UL block, UL* phys) override {
        if (IsReserve(block)) {
            const UL h = HighestGoodOnAll();
            if (h == m_dev_blocks || h < NumBlocksProgGet())
                Raise(EXC_GENERAL, __LINE__, VARLOW_FILE, "Too many BadBlocks ERROR: Please use another chip to load!");
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = h;
            return;
        }
        BlockNumTranslate_Skip(block, phys, PartitionStart(block));
    }

    UL NumBlocksProgGet() override {
        const UL room = m_dev_blocks + m_dwTokensMaxBB + m_dwBootCodeMaxBB - m_blk_bad_max;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    int BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return 1;
        const UL T = m_dwTokensPhyStartBlock, O = m_dwOSImagePhyStartBlock;
        const UL n = NumBlocksProgGet();
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL boot = 0, tokens = 0;
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
                const UL b = m_bad_blk_table[s][k].block_no;
                if (b < T) ++boot;
                else if (b < O) ++tokens;
            }
            char msg[128];
            msg[0] = '\0';
            if (boot > m_dwBootCodeMaxBB)
                std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                              static_cast<int>(boot), s);
            else if (tokens > m_dwTokensMaxBB)
                std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                              static_cast<int>(tokens), s);
            else if (n > O && SkipWalk(s, n - 1, O) >= m_dev_blocks)
                // The OS image partition has no spare of its own: its last
                // block must still land inside the device.
                std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in OS image partition on DUT%d \n",
                              static_cast<int>(m_bad_blk_listed[s] - boot - tokens), s);
            if (msg[0] == '\0') continue;
            m_flashapi_p->EvtLogWrite(msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = 1;
        }
        return stop;
    }

private:
    void Required(const char* name, UL* value, const char* missing) {
        if (!m_flashapi_p->SFValueGet(name, value)) Raise(EXC_GENERAL, __LINE__, VARLOW_FILE, missing);
    }
    bool IsReserve(UL b) const {
        const UL T = m_dwTokensPhyStartBlock, O = m_dwOSImagePhyStartBlock;
        return (b >= T - m_dwBootCodeMaxBB && b < T) || (b >= O - m_dwTokensMaxBB && b < O);
    }
    UL PartitionStart(UL b) const {
        if (b < m_dwTokensPhyStartBlock) return 0;
        if (b < m_dwOSImagePhyStartBlock) return m_dwTokensPhyStartBlock;
        return m_dwOSImagePhyStartBlock;
    }
    // The highest block listed bad on no DUT; m_dev_blocks when none.
    UL HighestGoodOnAll() const {
        for (UL b = m_dev_blocks; b-- > 0;) {
            bool bad = false;
            for (int s = 0; s < MAX_SOCKET_NUM && !bad; ++s)
                for (UL k = 0; k < m_bad_blk_listed[s] && !bad; ++k) bad = m_bad_blk_table[s][k].block_no == b;
            if (!bad) return b;
        }
        return m_dev_blocks;
    }

    UL m_dwBootCodeMaxBB = 0;
    UL m_dwTokensMaxBB = 0;
    UL m_dwTokensPhyStartBlock = 0;
    UL m_dwOSImagePhyStartBlock = 0;
};

BB_SCHEME_REGISTER(BBMgr_VarlowMP, "Varlow MultiPartition", 0x5d, "..\\BBMgr_Varlow_MultiPartition")
