// "Skip in Partitions with Table": devices whose blocks work in pairs (an
// even and an odd block).  The image is placed pair by pair, skipping every
// device pair with a bad block, in the table partition and a free area at
// the device end; the block map goes, per socket, into the pages of the
// first eight image blocks of the table partition, each rebuilt 512-byte
// sector protected by the 13-byte BCH code.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "platform/os.h"

#define SPWT_FILE "..\\BBMgr_Skip_Partition_Table"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    enum : UL {
        kUnmapped = 0xFFFFFFFFu,
        kTableBlocks = 8,
        kPagePairs = 236,  // page pairs that carry data entries
        kLastPair = kPagePairs - 1,
    };

    BBMgr_Skip_Partition_Table(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                               UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                               UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                               UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_Partition_Table>(p); }
    ~BBMgr_Skip_Partition_Table() override { os::dbgprintf("BBMgr_Skip_Partition_Table: dtor\n"); }

    void Initialize() override {
        // The table's fixed offsets need 4096-byte main areas, 16 spare
        // bytes per sector and 128 pages per block.
        if (m_mainarea_sz_bytes < 4096 || m_spare_sz_bytes < 128 || m_pages_per_block < 128)
            Raise(EXC_GENERAL, __LINE__, SPWT_FILE,
                  "Skip in Partitions with Table needs 4096-byte pages with 128 spare bytes and 128 pages per block");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_page[s].get() == nullptr && m_page[s].Allocate(m_flashapi_p, m_page_bytes) == nullptr)
                Raise(EXC_GENERAL, __LINE__, SPWT_FILE, "Not Enough Available memory.");
            if (m_map[s].get() == nullptr && m_map[s].Allocate(m_flashapi_p, m_dev_blocks * 4) == nullptr)
                Raise(EXC_GENERAL, __LINE__, SPWT_FILE, "Not Enough Available memory.");
            for (UL b = 0; b < m_dev_blocks; ++b) Map(s)[b] = kUnmapped;
        }
        m_start[0] = 0;
        m_len[0] = 0;
        m_start[1] = 64;
        m_len[1] = 3776;
        m_data_start = 112;
        m_free = 208;
        Optional("SPWT:Table Partition Start Block", &m_start[1]);
        Optional("SPWT:Table Partition Block Number", &m_len[1]);
        Optional("SPWT:Data Partition Start Block", &m_data_start);
        Optional("SPWT:Free Block Numer", &m_free);
        // Settings are checked before they index a map or a page.
        if (m_free > m_dev_blocks || m_start[1] + kTableBlocks > m_dev_blocks - m_free)
            Raise(EXC_GENERAL, __LINE__, SPWT_FILE, "SPWT:Table Partition Start Block leaves no room for the table");
        if ((m_start[1] | m_free) & 1u)
            Raise(EXC_GENERAL, __LINE__, SPWT_FILE, "SPWT: partitions must start on an even block");
        if (m_len[1] > m_dev_blocks - m_free - m_start[1])
            Raise(EXC_GENERAL, __LINE__, SPWT_FILE, "SPWT:Table Partition Block Number exceeds the device");
        if (2260 + 2 * m_free > m_mainarea_sz_bytes)
            Raise(EXC_GENERAL, __LINE__, SPWT_FILE, "SPWT:Free Block Numer too large for the table page");
        for (int i = 0; i < 2; ++i) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = "
                          "0x%X\n",
                          i, static_cast<unsigned>(m_start[i]), static_cast<unsigned>(m_len[i]),
                          static_cast<unsigned>(m_free), static_cast<unsigned>(m_data_start));
            m_flashapi_p->EvtLogWrite(line);
        }
        for (UL b = m_start[0] + m_len[0]; b < m_start[1]; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        m_flashapi_p->BlockFlagsCommit();
        BadBlockMgr::Initialize();
    }

    // Past the device (or unmapped) on an active socket raises: such a
    // block has no place on that device.
    void BlockNumTranslate(UL block, UL* phys) override {
        LM_Phapi::InitIfNeeded();
        const UL active = theLM_Phapi.ActiveDUTMaskGet();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            phys[s] = MapAt(s, block);
            if (phys[s] >= m_dev_blocks && (active & (1u << s))) {
                Raise(EXC_OUT_OF_RANGE, __LINE__, SPWT_FILE, nullptr);
                return;
            }
        }
    }

    UL NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_free); }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        const UL T = m_start[1];
        if (block < T || block >= T + kTableBlocks) return;
        const UL m = PagePair(block, page);
        if (block >= T + 6 && m >= kPagePairs) return;
        const uint8_t* image = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* p = m_page[s].get();
            std::memcpy(p, image, m_page_bytes);
            BuildTablePage(s, block, page, p);
            data[s] = p;
        }
    }

    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override {
        DATA_MODE_E mode = DATA_MODE_COMMON;
        uint8_t* ptrs[MAX_SOCKET_NUM] = {};
        BadBlockMgr::PageDataGet(block, page, mode, ptrs, window);
        data = ptrs[0];
    }

    int BadBlocksReadNotify() override {
        const int failed = BadBlockMgr::BadBlocksReadNotify();
        if (failed) return failed;
        const int stop = MapBlocks();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL pairs = 0;
            const UL n = m_bad_blk_listed[s];
            for (UL k = 0; k < n; ++k) {
                const UL b = m_bad_blk_table[s][k].block_no;
                if (b < m_start[1]) continue;
                pairs += 2;
                if ((b & 1u) == 0 && k + 1 < n && m_bad_blk_table[s][k + 1].block_no == b + 1) ++k;
            }
            m_bad_pairs[s] = pairs;
            m_available[s] = m_dev_blocks - m_start[1] - pairs;
        }
        return stop;
    }

private:
    UL* Map(int s) const { return reinterpret_cast<UL*>(m_map[s].get()); }
    UL MapAt(int s, UL x) const { return x < m_dev_blocks && Map(s) ? Map(s)[x] : kUnmapped; }
    void Optional(const char* name, UL* value) {
        UL v = 0;
        if (m_flashapi_p->SFValueGet(name, &v)) *value = v;
    }
    UL PagePair(UL block, UL page) const { return (block - m_start[1]) / 2 * m_pages_per_block / 2 + page / 2; }

    // Pairs of logical blocks [k, end) from device candidate j on, stepping
    // over every pair with a listed bad block (the list read from its
    // start).  Stops early when `stop_at_end` and a pair's first block is
    // past the device (that pair is still written).  Answers the pairs
    // written with a first block inside the device.
    UL WalkPairs(int s, UL& k, UL& j, UL end, bool stop_at_end) {
        const UL n = m_bad_blk_listed[s];
        UL idx = 0, counted = 0;
        UL* map = Map(s);
        while (k < end) {
            while (idx < n && m_bad_blk_table[s][idx].block_no <= j + 1) {
                const UL b = m_bad_blk_table[s][idx].block_no;
                if (b == j || b == j + 1) j += 2;
                ++idx;
            }
            if (k < m_dev_blocks) map[k] = j;
            if (k + 1 < m_dev_blocks) map[k + 1] = j + 1;
            k += 2;
            const bool inside = j < m_dev_blocks;
            j += 2;
            if (!inside && stop_at_end) break;
            ++counted;
        }
        return counted;
    }

    int MapBlocks() {
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_free_pairs[s] = 0;
            for (UL b = 0; b < m_dev_blocks; ++b) Map(s)[b] = kUnmapped;
            UL k = 0, j = 0;
            WalkPairs(s, k, j, m_start[1], false);
            k = m_start[1];
            j = m_start[1];
            WalkPairs(s, k, j, m_dev_blocks - m_free, false);
            const UL last = m_len[1] ? Map(s)[m_start[1] + m_len[1] - 1] : 0;
            if (m_len[1] != 0 && last >= m_dev_blocks) {
                os::dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(m_start[1] + m_len[1] - 1),
                              static_cast<int>(m_dev_blocks), static_cast<int>(last));
                os::dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n",
                              static_cast<int>(m_start[1] + m_len[1]));
                char msg[96];
                std::snprintf(msg, sizeof msg, "Not enough blocks in partition %d on DUT%d \n", 1,
                              static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                m_flashapi_p->EvtLogWrite(msg);
                // The host's answer decides whether the job goes on.
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    stop = 1;
                continue;
            }
            // The free area: from where partition 1 ended.
            m_free_pairs[s] = WalkPairs(s, k, j, m_dev_blocks, true);
        }
        return stop;
    }

    static void Field(uint8_t* at, UL value) {
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
        at[2] = 0;
        at[3] = 0;
    }

    void SectorCode(uint8_t* page, UL j) const {
        uint8_t in[515];
        std::memcpy(in, page + 512 * j, 512);
        uint8_t* spare = page + m_mainarea_sz_bytes + 16 * j;
        std::memcpy(in + 512, spare, 3);
        Ecc_13B_BCH(in, spare + 3, 515);
    }

    void BuildTablePage(int s, UL block, UL page, uint8_t* p) const {
        const UL m = PagePair(block, page);
        const UL sectors = m_mainarea_sz_bytes / 512;
        if (page % 2 == 1) {
            for (UL i = 0; i < 8; ++i) Field(p + 16 + 4 * i, MapAt(s, m_data_start + 16 * m + 2 * i));
            SectorCode(p, 0);
            return;
        }
        for (UL i = 0; i < 24; ++i) Field(p + 12 + 4 * i, MapAt(s, 64 + 2 * i));
        for (UL i = 0; i < 8; ++i) Field(p + 1208 + 4 * i, MapAt(s, m_data_start + 16 * m + 2 * i));
        Field(p + 1804, MapAt(s, block & ~1u));
        Field(p + 3284, m_available[s]);
        Field(p + 3288, m_bad_pairs[s]);
        if (m == kLastPair) {
            Field(p + 2256, m_free_pairs[s]);
            for (UL jj = 0; jj < m_free_pairs[s]; ++jj) Field(p + 2260 + 4 * jj, MapAt(s, m_dev_blocks - m_free + 2 * jj));
            for (UL j = 0; j < sectors; ++j) SectorCode(p, j);
            return;
        }
        for (UL j : {0u, 2u, 3u, 6u})
            if (j < sectors) SectorCode(p, j);
    }

    UL m_start[2] = {0, 64};
    UL m_len[2] = {0, 3776};
    UL m_data_start = 112;
    UL m_free = 208;
    HostBuffer m_map[MAX_SOCKET_NUM];
    HostBuffer m_page[MAX_SOCKET_NUM];
    UL m_free_pairs[MAX_SOCKET_NUM] = {};
    UL m_bad_pairs[MAX_SOCKET_NUM] = {};
    UL m_available[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_REGISTER(BBMgr_Skip_Partition_Table, "Skip in Partitions with Table", 0xb7, "..\\BBMgr_Skip_Partition_Table")
