// "MTK_MTD_MP": up to 32 partitions packed back to back in the image, each
// programmed from a fixed physical start given in bytes ("Partition %d
// Physical Start", "Partition %d Data Size", both optional).  Partition n's
// data are image blocks DataStart[n] .. DataStart[n] + DataSize[n] - 1
// (DataStart the sum of the earlier sizes, used or not); image block b of
// partition n goes to good block number PhysStart[n] + (b - DataStart[n]) of
// the device, counted from block 0, so bad blocks below a partition move it
// up.  Image blocks outside every partition leave the job.  Settings in
// which a partition's data reach the start of the used partition that
// follows it on the device (in any order of the settings) are refused: two
// image blocks would share a device block.
#include <algorithm>
#include <cstdio>

#include "BBSchemeRegistration.h"
#include "platform/os.h"

#define MTD_MP_FILE "..\\BBMgr_MTK_MTD_MP"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    BBMgr_MTK_MTD_MP(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                     UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                     UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {
        for (int n = 0; n < kParts; ++n) m_phys_start[n] = kUnused, m_data_start[n] = m_data_size[n] = 0;
        os::dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    ~BBMgr_MTK_MTD_MP() override { os::dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MTK_MTD_MP>(params); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool IsPartitionUsed(UL n) const { return n < kParts && m_phys_start[n] != kUnused; }

private:
    enum : UL { kUnused = 0xFFFFFFFFu };
    enum { kParts = 32 };
    // The lowest used partition whose data hold the image block; -1 none.
    int PartitionOf(UL block) const {
        for (int n = 0; n < kParts; ++n)
            if (IsPartitionUsed(static_cast<UL>(n)) && block >= m_data_start[n] &&
                block - m_data_start[n] < m_data_size[n])
                return n;
        return -1;
    }
    UL m_phys_start[kParts];
    UL m_data_start[kParts];
    UL m_data_size[kParts];
};

BB_SCHEME_REGISTER(BBMgr_MTK_MTD_MP, "MTK_MTD_MP", 0xd5, MTD_MP_FILE)

void BBMgr_MTK_MTD_MP::Initialize() {
    BadBlockMgr::Initialize();
    os::dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const uint64_t block_bytes = static_cast<uint64_t>(m_mainarea_sz_bytes) * m_pages_per_block;
    char name[48], text[160];
    uint64_t data_start = 0;
    for (int n = 0; n < kParts; ++n) {
        uint32_t v = 0;
        std::snprintf(name, sizeof name, "Partition %d Physical Start", n);
        m_phys_start[n] = m_flashapi_p->SFValueGet(name, &v) ? static_cast<UL>(v / block_bytes) : kUnused;
        v = 0;
        std::snprintf(name, sizeof name, "Partition %d Data Size", n);
        m_data_size[n] = m_flashapi_p->SFValueGet(name, &v) ? static_cast<UL>(v / block_bytes) : 0;
        // Sizes of at most 4 GiB each: the sum of 32 cannot pass 2^37; it is
        // clipped to the u32 block numbers the target counts in.
        m_data_start[n] = data_start > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UL>(data_start);
        data_start += m_data_size[n];
        if (IsPartitionUsed(static_cast<UL>(n))) {
            std::snprintf(text, sizeof text, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", n,
                          static_cast<int>(m_phys_start[n]), static_cast<int>(m_data_start[n]),
                          static_cast<int>(m_data_size[n]));
            m_flashapi_p->EvtLogWrite(text);
        }
    }
    // Partition n's good-block numbers PhysStart .. PhysStart + DataSize - 1
    // must stay below those of the used partition that follows it on the
    // device, whatever their order in the settings.
    int order[kParts];
    int used = 0;
    for (int n = 0; n < kParts; ++n)
        if (IsPartitionUsed(static_cast<UL>(n))) order[used++] = n;
    std::stable_sort(order, order + used, [this](int a, int b) { return m_phys_start[a] < m_phys_start[b]; });
    for (int k = 0; k + 1 < used; ++k) {
        const int n = order[k], next = order[k + 1];
        if (static_cast<uint64_t>(m_phys_start[n]) + m_data_size[n] > m_phys_start[next]) {
            std::snprintf(text, sizeof text,
                          "Partition %d data (%u blocks from block %u) reach partition %d at block %u", n,
                          static_cast<unsigned>(m_data_size[n]), static_cast<unsigned>(m_phys_start[n]), next,
                          static_cast<unsigned>(m_phys_start[next]));
            Raise(EXC_GENERAL, __LINE__, MTD_MP_FILE, text);
            return;
        }
    }
    const UL blocks = NumBlocksProgGet();
    for (UL b = 0; b < blocks; ++b)
        if (m_flashapi_p->BlockFlagGet(1, b) && PartitionOf(b) < 0) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();
    m_flashapi_p->EvtLogWrite("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_flashapi_p->EvtLogWrite("Please note FW >= 5.35.00 required!!!!\n");
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(UL block, UL* phys) {
    const int n = PartitionOf(block);
    if (n < 0) {
        os::dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(block));
        Raise(EXC_OUT_OF_RANGE, __LINE__, MTD_MP_FILE, nullptr);
        return;
    }
    const UL k = m_phys_start[n] + (block - m_data_start[n]);
    BlockNumTranslate_Skip(k, phys, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] < m_dev_blocks) continue;
        os::dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(block), s, static_cast<int>(phys[s]), static_cast<int>(m_dev_blocks));
        Raise(EXC_OUT_OF_RANGE, __LINE__, MTD_MP_FILE, nullptr);
        return;
    }
}
