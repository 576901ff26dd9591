// "Mixed style Multiple Partition": up to 16 partitions, each with its own
// bad-block handling: none, skipping upward, or a bad-block map partition
// whose blocks all carry copies of the socket's bad-block table (skipping
// downward from the partition's end, or not at all).  At power-up the
// tables are read back and their bad blocks used when every active socket
// has a complete, sound copy.  Translation is worked out at each call from
// the socket's list; no block maps are kept.
#include <cstdio>
#include <cstring>
#include <vector>

#include "BadBlockMgr.h"
#include "BBSchemeRegistration.h"
#include "MixedStyleTable.h"
#include "platform/os.h"

#define MSMPF_FILE "..\\BBMgr_MixedStyleMPF"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    enum : UL { kParts = 16, kNone = 0xFFFFFFFFu };

    BBMgr_MixedStyleMPF(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                        UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                        UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_bbt_pages_read[s] = -1;
        os::dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_MixedStyleMPF>(p); }
    ~BBMgr_MixedStyleMPF() override { os::dbgprintf("BBMgr_MixedStyleMPF: dtor\n"); }

    void Initialize() override {
        os::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
        BadBlockMgr::Initialize();
        m_bbmap_block = kNone;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) Alloc(m_table_page[s], m_page_bytes);
        Alloc(m_swap_page, m_page_bytes);
        bool no_padding[kParts] = {};
        for (UL i = 0; i < kParts; ++i) {
            const unsigned n = static_cast<unsigned>(i + 1);
            UL v = 0;
            m_start[i] = Get(n, "Start", &v) ? v : kNone;
            m_image_start[i] = m_start[i];
            m_end[i] = Get(n, "End", &v) ? v : kNone;
            m_length[i] = Get(n, "Length", &v) ? v : 0;
            UL attr = 0;
            const bool has_attr = Get(n, "Attribute", &attr);
            UL style = 0;
            if (Get(n, "Style", &style) && style == kNone) {
                m_style[i] = kNone;
            } else if (has_attr && (attr & 0xFF) != 0xFF) {
                m_style[i] = attr & 0x7F;
                no_padding[i] = (attr & 0x80) != 0;
            } else {
                m_style[i] = 1;
            }
            UL max_bb = 0;
            if (Get(n, "maxBB", &max_bb) && max_bb == kNone) m_max_bb[i] = kNone;
            else if (has_attr && (attr >> 16) != 0xFFFF) m_max_bb[i] = attr >> 16;
            else {
                const UL span = m_end[i] - m_start[i];
                if (m_style[i] == 0) m_max_bb[i] = span;
                else if (m_style[i] == 3) m_max_bb[i] = span != 0 ? span - 1 : 0;
                else m_max_bb[i] = span - m_length[i] + 1;
            }
        }
        for (UL i = 0; i < kParts; ++i) {
            if (!Used(i) || !no_padding[i]) continue;
            for (UL j = 0; j < kParts; ++j)
                if (Used(j) && m_start[j] > m_start[i]) m_image_start[j] -= m_end[i] - m_start[i] - m_length[i] + 1;
        }
        for (UL i = 0; i < kParts; ++i) {
            if (!Used(i)) continue;
            if (m_end[i] != kNone && m_end[i] > m_dev_blocks)
                Raise(EXC_GENERAL, __LINE__, MSMPF_FILE, "Partition End Address exceeds device size.");
            // A partition is walked from Start to End: both must lie on the
            // device, in order, and hold its data.
            if (m_end[i] >= m_dev_blocks || m_start[i] > m_end[i] || m_length[i] > m_end[i] - m_start[i] + 1) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "Partition#%u: start, end and length do not describe a partition",
                              static_cast<unsigned>(i));
                Raise(EXC_GENERAL, __LINE__, MSMPF_FILE, msg);
            }
            char line[256];
            int at = std::snprintf(line, sizeof line, "Partition#%d: ", static_cast<int>(i));
            at += std::snprintf(line + at, sizeof line - at, "start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                                static_cast<unsigned>(m_start[i]), static_cast<unsigned>(m_end[i]),
                                static_cast<unsigned>(m_length[i]), static_cast<int>(m_image_start[i]));
            if (no_padding[i]) at += std::snprintf(line + at, sizeof line - at, "NO PADDING ");
            std::snprintf(line + at, sizeof line - at, "style = 0x%X, maxBB = #%d [IN BLOCK]\n",
                          static_cast<unsigned>(m_style[i]), static_cast<int>(m_max_bb[i]));
            m_flashapi_p->EvtLogWrite(line);
        }
        m_flashapi_p->EvtLogWrite(
            "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");
        for (UL b = 0; b < NumBlocksProgGet(); ++b) {
            const UL j = FindPartition(b);
            if (j == kParts) {
                m_flashapi_p->BlockFlagSet(1, b, false);
                m_flashapi_p->BlockFlagsCommit();
            } else if (IsMap(j)) {
                m_bbmap_block = b;
                os::dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
                m_flashapi_p->BlockFlagSet(1, b, true);
                m_flashapi_p->BlockFlagsCommit();
            }
        }
        if (m_info.get() == nullptr && m_info.Allocate(m_flashapi_p, m_dev_blocks) == nullptr)
            Raise(EXC_ASSERT, __LINE__, MSMPF_FILE, "assert failed: m_BadBlockInfo_p");
        m_bbmarkmask = 0xFF00;
        m_bbmark_location = (m_page_bytes / mixedstyle::kSector) * mixedstyle::kSector - 15;
        if (m_dev_word_size == 2)
            m_flashapi_p->EvtLogWrite(
                "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
                "under 16bit mode.\n");
        m_pages_per_copy = (m_dev_blocks + 4 * m_mainarea_sz_bytes - 1) / (4 * m_mainarea_sz_bytes);
        m_table_pages = 0;
        m_disturb = false;
        m_map_partition = kParts;
        for (UL i = 0; i < kParts; ++i) {
            if (!Used(i)) continue;
            if (m_style[i] == 0 || m_style[i] == 3) m_disturb = true;
            if (IsMap(i) && m_map_partition == kParts) {
                m_map_partition = i;
                m_table_pages = m_pages_per_copy * m_length[i];
            }
        }
        if (m_map_partition != kParts && (m_page_bytes < mixedstyle::kSector || m_pages_per_copy > m_pages_per_block))
            Raise(EXC_GENERAL, __LINE__, MSMPF_FILE, "The bad block map does not fit the device's blocks");
        os::dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_pages_per_copy),
                      static_cast<int>(m_table_pages));
        char line[96];
        std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                      static_cast<int>((m_bbmark_location - m_page_size) / m_dev_word_size),
                      static_cast<unsigned>(m_bbmarkmask));
        m_flashapi_p->EvtLogWrite(line);
    }

    void BlockNumTranslate(UL block, UL* phys) override {
        block = Exchanged(block);
        const UL j = FindPartition(block);
        if (j == kParts) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, MSMPF_FILE, nullptr);
            return;
        }
        const UL q = block - m_image_start[j] + m_start[j];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = q;
        switch (m_style[j]) {
            case 0:
            case 3: return;
            case 1: BlockNumTranslate_Skip(q, phys, m_start[j]); return;
            case 2: Skip_Rev(q, phys, m_end[j]); return;
            default: Raise(EXC_OUT_OF_RANGE, __LINE__, MSMPF_FILE, nullptr);
        }
    }

    // Downward skip from the partition's end: each socket's bad blocks at or
    // above the block push it down.
    virtual void Skip_Rev(UL q, UL* phys, UL end) {
        LM_Phapi::InitIfNeeded();
        const UL active = theLM_Phapi.ActiveDUTMaskGet();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            int64_t u = q;
            int64_t h = end;
            for (;;) {
                UL c = 0;
                for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
                    const int64_t b = m_bad_blk_table[s][k].block_no;
                    if (b >= u && b <= h) ++c;
                }
                if (c == 0) break;
                h = u - 1;
                u -= c;
            }
            phys[s] = static_cast<UL>(u);
            if ((u < 0 || u >= static_cast<int64_t>(m_dev_blocks)) && (active & (1u << s))) {
                Raise(EXC_OUT_OF_RANGE, __LINE__, MSMPF_FILE, nullptr);
                return;
            }
        }
    }

    UL NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        const UL other = Exchanged(block);
        if (other != block) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);  // the range checks
            const uint64_t at = (static_cast<uint64_t>(page) + static_cast<uint64_t>(other) * m_pages_per_block) *
                                m_page_bytes;
            if (m_flashapi_p->ImageBufGet(at, m_swap_page.get(), m_page_bytes) != m_page_bytes)
                Raise(EXC_GENERAL, __LINE__, MSMPF_FILE, "Image page of the bad block map could not be read");
            mode = DATA_MODE_COMMON;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_swap_page.get();
            block = other;
        } else {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
        }
        const UL j = FindPartition(block);
        if (j == kParts) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, MSMPF_FILE, nullptr);
            return;
        }
        const UL q = block - m_image_start[j] + m_start[j];
        if (m_style[j] == 0 || m_style[j] == 3)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                if (Listed(s, q)) {
                    if (mode == DATA_MODE_COMMON)
                        for (int t = 1; t < MAX_SOCKET_NUM; ++t) data[t] = data[0];
                    mode = DATA_MODE_PER_SOCKET;
                    data[s] = nullptr;
                }
        if (!IsMap(j) || static_cast<uint64_t>(page) * 4 * m_mainarea_sz_bytes > m_dev_blocks) return;
        if (mode == DATA_MODE_COMMON)
            for (int t = 1; t < MAX_SOCKET_NUM; ++t) data[t] = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data[s] == nullptr) continue;
            uint8_t* t = m_table_page[s].get();
            std::memcpy(t, data[s], m_page_bytes);
            BBMgr_SwapEndian(t, m_page_bytes, nullptr, 0);
            mixedstyle::BuildPage(t, m_page_bytes, page, m_mainarea_sz_bytes, m_dev_blocks, m_bad_blk_table[s],
                                  m_bad_blk_listed[s], q == m_dev_blocks - 1);
            BBMgr_SwapEndian(t, m_page_bytes, nullptr, 0);
            data[s] = t;
        }
    }

    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override {
        DATA_MODE_E mode = DATA_MODE_COMMON;
        uint8_t* ptrs[MAX_SOCKET_NUM] = {};
        BadBlockMgr::PageDataGet(block, page, mode, ptrs, window);
        data = ptrs[0];
    }

    int BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return 1;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL count[kParts] = {};
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
                const UL b = m_bad_blk_table[s][k].block_no;
                for (UL i = 0; i < kParts; ++i)
                    if (Used(i) && b >= m_start[i] && b <= m_end[i]) {
                        ++count[i];
                        break;
                    }
            }
            for (UL i = 0; i < kParts; ++i) {
                if (!Used(i)) continue;
                // Beyond the spare blocks a skipping partition's data would
                // run into the next partition (two job blocks on one device
                // block): that limit holds whatever maxBB allows.
                const UL spare = m_end[i] - m_start[i] + 1 - m_length[i];
                const bool skips = m_style[i] == 1 || m_style[i] == 2;
                if ((m_max_bb[i] == kNone || count[i] <= m_max_bb[i]) && (!skips || count[i] <= spare)) continue;
                const UL allowed = skips && (m_max_bb[i] == kNone || m_max_bb[i] > spare) ? spare : m_max_bb[i];
                char msg[128];
                std::snprintf(msg, sizeof msg,
                              "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                              static_cast<int>(count[i]), static_cast<int>(i), s, static_cast<int>(allowed));
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::BB_MARK, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    return 1;
            }
        }
        return 0;
    }

    // Worked out at every Initialize from that job's partitions.
    int BBMDisturbBlankCheck() override { return m_disturb ? 1 : 0; }
    BB_MARK_STYLE_E BB_QueryStyle() override { return m_map_partition != kParts ? BBMARK_TABLE : BBMARK_DEFAULT; }

    int BB_InitialHandleBBMark() override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_bbt_pages_read[s] = -1;
            m_pages_ok[s].assign(m_pages_per_copy, false);
        }
        if (m_info.get()) std::memset(m_info.get(), 0, m_dev_blocks);
        return 1;
    }
    int BB_TableGetNumPages() override { return static_cast<int>(m_table_pages); }
    int BB_TableQueryPage(int i, int& block, int& page) override {
        if (i < 0 || static_cast<UL>(i) >= m_table_pages || m_map_partition == kParts) return 0;
        page = static_cast<int>(i % m_pages_per_copy);
        const UL a = static_cast<UL>(i) / m_pages_per_copy;
        const UL j = m_map_partition;
        block = static_cast<int>(m_style[j] == 3 ? m_start[j] + a : m_end[j] - m_length[j] + 1 + a);
        os::dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
        return 1;
    }
    int BB_TableAnalyzeResult(int i, uint16_t** pages) override {
        if (i < 0 || static_cast<UL>(i) >= m_table_pages || pages == nullptr) return 0;
        const UL r = static_cast<UL>(i) % m_pages_per_copy;
        LM_Phapi::InitIfNeeded();
        const UL active = theLM_Phapi.ActiveDUTMaskGet();
        // A copy read back counts in full or not at all: a page whose
        // signature or any sector's parity fails contributes nothing.
        std::vector<uint8_t> found(m_dev_blocks, 0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(active & (1u << s)) || pages[s] == nullptr) continue;
            uint8_t* t = m_table_page[s].get();
            std::memset(t, 0xFF, m_page_bytes);
            BBTable_Flexmemcpy(t, reinterpret_cast<uint8_t*>(pages[s]), m_page_size + m_spare_size, 0);
            BBMgr_SwapEndian(t, m_page_bytes, nullptr, 0);
            std::fill(found.begin(), found.end(), 0);
            mixedstyle::ParseFailure why = mixedstyle::kParsed;
            if (!mixedstyle::ParsePage(t, m_page_bytes, r, m_mainarea_sz_bytes, m_dev_blocks, found.data(), 1, &why)) {
                os::dbgprintf(why == mixedstyle::kNoSignature
                                  ? "BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n"
                                  : "BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                continue;
            }
            for (UL b = 0; b < m_dev_blocks; ++b)
                if (found[b]) m_info.get()[b] |= static_cast<uint8_t>(1u << s);
            if (r < m_pages_ok[s].size()) m_pages_ok[s][r] = true;
            if (static_cast<int>(r) > m_bbt_pages_read[s]) m_bbt_pages_read[s] = static_cast<int>(r);
        }
        return 1;
    }
    // True only when every active socket has read every page of a copy.
    int BB_GetBadBlockInfo(uint8_t* info) override {
        if (info == nullptr || m_info.get() == nullptr) return 0;
        LM_Phapi::InitIfNeeded();
        const UL active = theLM_Phapi.ActiveDUTMaskGet();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(active & (1u << s))) continue;
            if (m_pages_ok[s].size() != m_pages_per_copy) return 0;
            for (bool ok : m_pages_ok[s])
                if (!ok) return 0;
        }
        std::memcpy(info, m_info.get(), m_dev_blocks);
        return 1;
    }

private:
    bool Get(unsigned n, const char* field, UL* v) {
        char name[48];
        std::snprintf(name, sizeof name, "QMP Partition %u %s", n, field);
        return m_flashapi_p->SFValueGet(name, v);
    }
    void Alloc(HostBuffer& b, UL size) {
        if (b.get() == nullptr && b.Allocate(m_flashapi_p, size) == nullptr)
            Raise(EXC_GENERAL, __LINE__, MSMPF_FILE, "Not Enough Available memory.");
    }
    bool Used(UL i) const { return m_start[i] != kNone && m_length[i] != 0 && m_length[i] != kNone; }
    bool IsMap(UL i) const { return m_style[i] == 2 || m_style[i] == 3; }
    bool Listed(int s, UL b) const {
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_table[s][k].block_no == b) return true;
        return false;
    }
    // During program (and program with verify) job block 0 and the last map
    // block change places, so that the map is written first.
    UL Exchanged(UL block) const {
        if (m_bbmap_block == kNone || (block != 0 && block != m_bbmap_block)) return block;
        const uint32_t* op = m_flashapi_p->CurOpCodePtrGet();
        if (op == nullptr || (*op != 3 && *op != 10)) return block;
        return block == 0 ? m_bbmap_block : 0;
    }
    UL FindPartition(UL block) const {
        for (UL j = 0; j < kParts; ++j) {
            if (!Used(j) || block < m_start[j] || block > m_end[j]) continue;
            if (m_style[j] == 2) {
                if (block > m_end[j] - m_length[j]) return j;
            } else if (block >= m_image_start[j] && block < m_image_start[j] + m_length[j]) {
                return j;
            }
        }
        return kParts;
    }

    UL m_start[kParts] = {}, m_end[kParts] = {}, m_length[kParts] = {}, m_image_start[kParts] = {};
    UL m_style[kParts] = {}, m_max_bb[kParts] = {};
    HostBuffer m_table_page[MAX_SOCKET_NUM];
    UL m_table_pages = 0;
    UL m_pages_per_copy = 1;
    int m_bbt_pages_read[MAX_SOCKET_NUM];
    std::vector<bool> m_pages_ok[MAX_SOCKET_NUM];
    HostBuffer m_info;
    UL m_bbmark_location = 0;
    uint16_t m_bbmarkmask = 0xFF00;
    UL m_bbmap_block = kNone;
    HostBuffer m_swap_page;
    UL m_map_partition = kParts;
    bool m_disturb = false;
};

BB_SCHEME_REGISTER(BBMgr_MixedStyleMPF, "Mixed style Multiple Partition", 0x9c, "..\\BBMgr_MixedStyleMPF")
