// "MTK_MTD_MP" (0xd6), the KVX HiFFS layout: the image block for block; a bad
// data block is served by a block from the top of the device; two copies of
// the HiFFS map sector go to page 0 of the two image blocks the image keeps
// for them, which sit on the first two good blocks of the reserved area
// (the M + 2 top blocks of the device).
//
// The image's other reserved-area blocks would land on the replacements:
// they take no part in the job, a job that asks for them gets no device
// block, and an image with data in them is refused.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "HostBuffer.h"
#include "ReplacementWalk.h"
#include "platform/os.h"
#include "reserved/HiFFSMapSector.h"

#define KVX_FILE "..\\BBMgr_KVX_HIFFS"

namespace {
const UL kNone = 0xFFFFFFFFu;
// The sector's entries: the M + 2 reserved blocks.
const UL kMaxBad = hiffs::kEntriesPerSector - 2;
}  // namespace

class BBMgr_KVX_HIFFS : public BadBlockMgr {
public:
    BBMgr_KVX_HIFFS(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                    FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                    UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset),
          m_map_page_2{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
          m_map_page_1{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {
        os::dbgprintf("BBMgr_KVX_HIFFS: ctor\n");
    }
    ~BBMgr_KVX_HIFFS() override { os::dbgprintf("BBMgr_KVX_HIFFS: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_KVX_HIFFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

private:
    // An image block of the reserved area that is not a map block.
    bool OutOfJob(UL block) const { return block >= m_rba_start && block != m_Map_Blk_1 && block != m_Map_Blk_2; }
    void RefuseDataOutOfJob(UL image_blocks);

    UL m_Map_Blk_1 = 0;
    UL m_Map_Blk_2 = 0;
    UL m_rba_start = 0;
    bool m_mapped = false;
    UL m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {kNone, kNone, kNone, kNone};
    UL m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {kNone, kNone, kNone, kNone};
    HostBuffer m_map_page_2[MAX_SOCKET_NUM];  // sequence 0, page 0 of m_Map_Blk_1
    HostBuffer m_map_page_1[MAX_SOCKET_NUM];  // sequence 1, page 0 of m_Map_Blk_2
};

BB_SCHEME_REGISTER(BBMgr_KVX_HIFFS, "MTK_MTD_MP", 0xd6, KVX_FILE)

void BBMgr_KVX_HIFFS::Initialize() {
    BadBlockMgr::Initialize();
    os::dbgprintf("BBMgr_KVX_HIFFS::Initialize()\n");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((m_map_page_1[s].get() == nullptr && m_map_page_1[s].Allocate(m_page_bytes) == nullptr) ||
            (m_map_page_2[s].get() == nullptr && m_map_page_2[s].Allocate(m_page_bytes) == nullptr)) {
            Raise(EXC_GENERAL, __LINE__, KVX_FILE, "Not Enough Available memory.");
            return;
        }
        std::memset(m_map_page_1[s].get(), 0xFF, m_page_bytes);
        std::memset(m_map_page_2[s].get(), 0xFF, m_page_bytes);
    }
    const UL M = m_blk_bad_max;
    char line[200];
    if (M > kMaxBad) {
        // The sector holds 120 entries: the M + 2 reserved blocks must fit.
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY %d bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                      static_cast<int>(kMaxBad), static_cast<int>(M));
        m_flashapi_p->EvtLogWrite(line);
        Raise(EXC_GENERAL, __LINE__, KVX_FILE, "Too many bad block allowed");
        return;
    }
    const UL N = NumBlocksProgGet();
    if (N < M + 2 || m_dev_blocks < M + 2) {
        Raise(EXC_GENERAL, __LINE__, KVX_FILE, "Image blks too few for the map blocks of the reserved area");
        return;
    }
    m_Map_Blk_1 = N - M - 1;
    m_Map_Blk_2 = N - M - 2;
    std::snprintf(line, sizeof line,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                  "empty in your data file\n",
                  static_cast<int>(m_Map_Blk_1), static_cast<int>(m_Map_Blk_2));
    m_flashapi_p->EvtLogWrite(line);
    m_rba_start = m_dev_blocks - M - 2;
    m_flashapi_p->BlockFlagSet(1, m_Map_Blk_1, true);
    m_flashapi_p->BlockFlagSet(1, m_Map_Blk_2, true);
    for (UL b = m_rba_start; b < N; ++b)
        if (OutOfJob(b)) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();
    m_mapped = false;
    RefuseDataOutOfJob(N);
}

void BBMgr_KVX_HIFFS::RefuseDataOutOfJob(UL image_blocks) {
    // Those blocks are never written: data there would be lost while the
    // job passes.  Only the bytes a job programs count.
    const UL bytes = m_prog_spare ? m_page_bytes : m_mainarea_sz_bytes;
    std::vector<uint8_t> page(m_page_bytes);
    for (UL b = m_rba_start; b < image_blocks; ++b) {
        if (!OutOfJob(b)) continue;
        for (UL p = 0; p < m_pages_per_block; ++p) {
            const uint64_t at = (static_cast<uint64_t>(b) * m_pages_per_block + p) * m_page_bytes;
            const UL got = m_flashapi_p->ImageBufGet(at, page.data(), m_page_bytes);
            if (std::all_of(page.begin(), page.begin() + (got < bytes ? got : bytes),
                            [](uint8_t v) { return v == 0xFF; }))
                continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "Image block %u lies in the reserved area outside the map blocks and holds data",
                          static_cast<unsigned>(b));
            Raise(EXC_GENERAL, __LINE__, KVX_FILE, msg);
            return;
        }
    }
}

int BBMgr_KVX_HIFFS::BadBlocksReadNotify() {
    int stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop) return stop;
    const UL D = m_dev_blocks;
    const UL M = m_blk_bad_max;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        ReplacementWalk rba(*this, s, m_rba_start, D - 1);
        // The first two good blocks of the reserved area carry the copies.
        if (!rba.Up(&m_Map_PhyBlk_2[s]) || !rba.Up(&m_Map_PhyBlk_1[s])) {
            m_Map_PhyBlk_1[s] = m_Map_PhyBlk_2[s] = kNone;
            char line[96];
            std::snprintf(line, sizeof line, "No good block for the map blocks on Skt%d",
                          static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
            m_flashapi_p->EvtLogWrite(line);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = 1;
            continue;
        }
        UL entries[hiffs::kEntriesPerSector];
        for (UL i = 0; i < M + 2; ++i) entries[i] = hiffs::kFree;
        entries[m_Map_PhyBlk_1[s] - m_rba_start] = hiffs::kMapCopy;
        entries[m_Map_PhyBlk_2[s] - m_rba_start] = hiffs::kMapCopy;
        BadBlkTable* list = m_bad_blk_table[s];
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
            const UL b = list[k].block_no;
            if (b >= m_rba_start) {
                list[k].aux = b;
                entries[b - m_rba_start] = hiffs::kBad;
                continue;
            }
            UL r = kNone;
            if (!rba.Down(&r)) {
                // Cannot happen within the bad-block maximum; never map a
                // bad block onto itself.
                Raise(EXC_ASSERT, __LINE__, KVX_FILE, "assert failed: replacement block available");
                return 1;
            }
            list[k].aux = r;
            entries[r - m_rba_start] = b & 0x00FFFFFFu;
        }
        hiffs::WriteMapSector(m_map_page_1[s].get(), 1, 0, entries, M + 2, 0);
        hiffs::WriteMapSector(m_map_page_2[s].get(), 0, 0, entries, M + 2, 0);
    }
    os::dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
                  m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
    os::dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
                  m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
    m_mapped = true;
    return stop;
}

void BBMgr_KVX_HIFFS::BlockNumTranslate(UL block, UL* phys) {
    if (block >= m_dev_blocks || !m_mapped) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, KVX_FILE, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = block;
        const BadBlkTable* list = m_bad_blk_table[s];
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (list[k].block_no == block) phys[s] = list[k].aux;
        if (block == m_Map_Blk_1) phys[s] = m_Map_PhyBlk_1[s];
        else if (block == m_Map_Blk_2) phys[s] = m_Map_PhyBlk_2[s];
        else if (OutOfJob(block)) phys[s] = kNone;
    }
}

void BBMgr_KVX_HIFFS::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page != 0 || (block != m_Map_Blk_1 && block != m_Map_Blk_2)) return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = block == m_Map_Blk_1 ? m_map_page_2[s].get() : m_map_page_1[s].get();
}
