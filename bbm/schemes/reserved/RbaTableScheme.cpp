#include "reserved/RbaTableScheme.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "Codecs.h"
#include "ReplacementWalk.h"
#include "platform/os.h"

namespace {
const UL kNone = RbaTableBlocks::kNone;
const UL kSector = 512;
const UL kChunk = 528;
}  // namespace

RbaTableScheme::RbaTableScheme(const RbaTableLayout& layout, UL dev_blocks, UL img_blocks, UL pages_per_block,
                               UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p,
                               uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                               UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p, data_width,
                  die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, mark_offset),
      m_lay(layout),
      m_blk(),
      m_count{0, 0, 0, 0},
      m_next{0, 0, 0, 0},
      m_map{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
      m_table{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
      m_blank(flashapi_p) {
    std::memset(&m_blk, 0, sizeof m_blk);
}

RbaTableScheme::~RbaTableScheme() {
    // Maps, table pages and the blank page go back to the host with their owners.
    os::dbgprintf("%s", m_lay.dtor_trace);
}

void RbaTableScheme::Log(const char* fmt, ...) const {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    m_flashapi_p->EvtLogWrite(line);
}

int RbaTableScheme::Report(int s) {
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1);
}

void RbaTableScheme::PutField(uint8_t* p, UL v) const {
    if (m_lay.wide) {
        if (m_lay.big_endian)
            bo::PutBE32(p, v);
        else
            bo::PutLE32(p, v);
    } else {
        if (m_lay.big_endian)
            bo::PutBE16(p, static_cast<uint16_t>(v));
        else
            bo::PutLE16(p, static_cast<uint16_t>(v));
    }
}

UL RbaTableScheme::Capacity() const {
    const UL header = HeaderBytes();
    return m_mainarea_sz_bytes > header ? (m_mainarea_sz_bytes - header) / (2 * FieldBytes()) : 0;
}

void RbaTableScheme::ApplyCode(uint8_t* page) const {
    const UL sectors = (m_mainarea_sz_bytes + kSector - 1) / kSector;
    switch (m_lay.code) {
        case RbaTableLayout::kBch4Sectors: {
            uint8_t* spare = page + m_mainarea_sz_bytes;
            uint8_t msg[kSector + 9];
            for (UL i = 0; i < sectors; ++i) {
                // A short last sector counts as zero-padded.
                std::memset(msg, 0, kSector);
                const UL n = m_mainarea_sz_bytes - kSector * i < kSector ? m_mainarea_sz_bytes - kSector * i : kSector;
                std::memcpy(msg, page + kSector * i, n);
                std::memcpy(msg + kSector, spare + 16 * i, 9);
                nand_calculate_ecc_BRCM_bch(msg, spare + 16 * i + 9);
            }
            break;
        }
        case RbaTableLayout::kRs528Chunks:
            for (UL i = 0; i < sectors; ++i) BBMgrRBAQZN14_Calculate_ECC(page + kChunk * i, page + kChunk * i + kSector);
            break;
        case RbaTableLayout::kHammingSpare6:
            BBMgrSORVANE_Calculate_ECC(page, page + m_mainarea_sz_bytes + 6);
            break;
    }
}

void RbaTableScheme::Initialize() {
    const UL D = m_dev_blocks;
    m_blk.search_above = kNone;
    m_blk.no_data_from = kNone;
    const bool layout_fits = m_lay.blocks(D, &m_blk);
    if (layout_fits) {
        Log("Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(D),
            static_cast<int>(m_blk.rba_size));
        Log("User Block Start=%d", static_cast<int>(m_blk.user_first));
    }
    // The layout's own refusals first, with the lines they are known by.
    if (m_img_blocks > D) {
        Raise(EXC_GENERAL, m_lay.line_image, m_lay.file, "Image blks exceed device blks");
        return;
    }
    if (m_lay.line_uba != 0 && m_blk.user_first >= D) {
        Raise(EXC_GENERAL, m_lay.line_uba, m_lay.file, "UBA area exceeds device size.");
        return;
    }
    if (!layout_fits) {
        // Without the fixed layout the target reads nothing where this
        // would put it (a negative reserved area, or table blocks at the
        // wrong place).
        Raise(EXC_GENERAL, __LINE__, m_lay.file, m_lay.no_fit);
        return;
    }
    // The page code needs its room in every page the scheme builds.
    const UL sectors = (m_mainarea_sz_bytes + kSector - 1) / kSector;
    bool fits = true;
    switch (m_lay.code) {
        case RbaTableLayout::kBch4Sectors: fits = m_spare_sz_bytes >= 16 * sectors; break;
        case RbaTableLayout::kRs528Chunks: fits = m_page_bytes >= kChunk * sectors; break;
        case RbaTableLayout::kHammingSpare6: fits = m_mainarea_sz_bytes >= kSector && m_spare_sz_bytes >= 9; break;
    }
    if (!fits) {
        Raise(EXC_GENERAL, __LINE__, m_lay.file, "Page geometry cannot hold the table page code");
        return;
    }
    if (m_blk_bad_max > m_blk.rba_size) m_blk_bad_max = m_blk.rba_size;
    BadBlockMgr::Initialize();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_map[s].Allocate(4 * D) == nullptr || m_table[s].Allocate(m_page_bytes) == nullptr) {
            Raise(EXC_GENERAL, __LINE__, m_lay.file, "Not Enough Available memory.");
            return;
        }
        std::memset(m_map[s].get(), 0xFF, 4 * D);
        std::memset(m_table[s].get(), m_lay.fill, m_page_bytes);
    }
    if (m_lay.line_width != 0 && m_dev_word_size != 1 && m_dev_word_size != 2) {
        Raise(EXC_GENERAL, m_lay.line_width, m_lay.file, "device data width specified niether 16 nor 8!?");
        return;
    }
    if (m_lay.blank_pages) {
        uint8_t* blank = m_blank.Allocate(m_page_bytes);
        if (blank == nullptr) {
            Raise(EXC_GENERAL, m_lay.line_blank != 0 ? m_lay.line_blank : __LINE__, m_lay.file,
                  "No enough space for malloc m_PBankpage.");
            return;
        }
        if (m_lay.code == RbaTableLayout::kRs528Chunks) {
            std::memset(blank, 0xFF, m_page_bytes);
            for (UL i = 0; i < sectors; ++i) std::memset(blank + kChunk * i, 0x00, kSector);
        } else {
            std::memset(blank, 0x00, m_mainarea_sz_bytes);
            std::memset(blank + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
        }
        ApplyCode(blank);
    }

    const auto set_tables = [&] {
        m_flashapi_p->BlockFlagSet(1, m_blk.table, true);
        if (m_blk.dup != kNone) m_flashapi_p->BlockFlagSet(1, m_blk.dup, true);
        m_flashapi_p->BlockFlagsCommit();
    };
    const auto clear_area = [&] {
        for (UL b = m_blk.clear_lo; b <= m_blk.clear_hi && b < D; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        m_flashapi_p->BlockFlagsCommit();
    };
    if (m_lay.flags_set_first) {
        set_tables();
        clear_area();
    } else {
        clear_area();
        set_tables();
    }
}

void RbaTableScheme::BlockNumTranslate(UL block, UL* phys) {
    if (block >= m_dev_blocks || Map(0) == nullptr) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_lay.file, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Map(s)[block];
}

void RbaTableScheme::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != m_blk.table && (m_blk.dup == kNone || block != m_blk.dup)) return;
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table[s].get();
    } else if (m_lay.blank_pages) {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank.get();
    }
}

int RbaTableScheme::ScanChecks() {
    if (!m_lay.own_scan_checks) return BadBlockMgr::BadBlocksReadNotify();
    // As the framework's checks, except that a bad block 0 is not refused
    // here (the table's own block: it is told while mapping).
    int stop = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
        char line[96];
        line[0] = 0;
        if (m_bad_blk_listed[s] > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "To many bad blocks on Skt%d, need:%d blocks", skt,
                          static_cast<int>(m_bad_blk_listed[s] + 1));
            m_bad_blk_listed[s] = m_blk_bad_max;
        } else {
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
                const UL b = m_bad_blk_table[s][k].block_no;
                if (b != 0 && b >= m_needed_good_blk_start && b - m_needed_good_blk_start < m_needed_good_blk_size) {
                    std::snprintf(line, sizeof line, "Bad block in Required good block area on Skt%d", skt);
                    break;
                }
            }
        }
        if (line[0] == 0) continue;
        m_flashapi_p->EvtLogWrite(line);
        if (Report(s) == 0) stop = 1;
    }
    return stop;
}

int RbaTableScheme::BadBlocksReadNotify() {
    int stop = ScanChecks();
    if (stop) return stop;
    if (Map(0) == nullptr) {
        Raise(EXC_ASSERT, __LINE__, m_lay.file, "not intialized");
        return 1;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (MapBlocks(s, &stop)) {
            BuildTablePage(s);
        } else {
            // A refused socket gets no device block at all.
            std::memset(Map(s), 0xFF, 4 * m_dev_blocks);
            std::memset(m_table[s].get(), m_lay.fill, m_page_bytes);
        }
    }
    return stop;
}

bool RbaTableScheme::MapBlocks(int s, int* stop) {
    const UL D = m_dev_blocks;
    const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    BadBlkTable* list = m_bad_blk_table[s];
    const UL listed = m_bad_blk_listed[s];
    const auto is_listed = [&](UL b) {
        for (UL k = 0; k < listed; ++k)
            if (list[k].block_no == b) return true;
        return false;
    };

    if (m_lay.tell_block0 && is_listed(0)) {
        Log("0 block is bad block on DUT%d \n", skt);
        Report(s);  // the mapping goes on whatever the host answers
    }
    if (listed > Capacity()) {
        Log("Bad block Table overflow on Skt%d", skt);
        if (Report(s) == 0) *stop = 1;
        return false;
    }

    // Replacements from the top of the candidates down, in list order.
    ReplacementWalk rba(*this, s, m_blk.cand_lo, m_blk.cand_hi);
    UL assigned = 0;
    UL last = kNone;
    for (UL k = 0; k < listed; ++k) {
        list[k].aux = 0;
        if (list[k].block_no >= m_blk.user_end) continue;
        UL r = 0;
        const UL next = last == kNone ? m_blk.cand_hi : last - 1;
        const bool sought = m_blk.search_above == kNone || next > m_blk.search_above;
        if (!sought || !rba.Down(&r)) {
            // A block that holds no data needs none.
            if (list[k].block_no >= m_blk.no_data_from) continue;
            // The target would read this block's data from block 0.
            Log("No replacement block for bad block %d on Skt%d", static_cast<int>(list[k].block_no), skt);
            if (Report(s) == 0) *stop = 1;
            return false;
        }
        list[k].aux = r;
        last = r;
        ++assigned;
    }
    UL count = rba.BadSkipped();
    if (m_blk.count_end == kNone) {
        count += assigned;
    } else {
        for (UL k = 0; k < listed; ++k)
            if (list[k].block_no < m_blk.count_end) ++count;
    }
    m_count[s] = count;
    m_next[s] = last == kNone ? m_blk.cand_hi : last - 1;

    UL* map = Map(s);
    for (UL m = 0; m < D; ++m) {
        const UL dev = m + m_blk.user_first;
        map[m] = dev < D ? dev : kNone;
    }
    for (UL k = 0; k < listed; ++k) {
        const UL b = list[k].block_no;
        if (b < m_blk.user_first || b - m_blk.user_first >= D) continue;
        const UL m = b - m_blk.user_first;
        if (b < m_blk.user_end)
            map[m] = list[k].aux != 0 ? list[k].aux : kNone;
        else if (b >= m_blk.cand_lo && b <= m_blk.cand_hi)
            map[m] = kNone;  // a bad reserved block takes no data
    }

    switch (m_lay.placement) {
        case RbaTableLayout::kTableAreaBelowRba: {
            ReplacementWalk area(*this, s, m_blk.table, m_blk.rba_start - 1);
            UL copy = 0, dup = 0;
            if (!area.Up(&copy) || !area.Down(&dup)) {
                Log("Not enough blocks for bad block table area on Skt%d", skt);
                if (Report(s) == 0) *stop = 1;
                return false;
            }
            map[m_blk.table] = copy;
            map[m_blk.dup] = dup;
            break;
        }
        case RbaTableLayout::kDeviceBlock0: map[m_blk.table] = 0; break;
        case RbaTableLayout::kTopTwoBlocks:
            for (UL b : {D - 2, D - 1}) {
                if (is_listed(b)) {
                    Log("Not enough blocks for bad block table area %d on DUT%d \n", static_cast<int>(b), skt);
                    Report(s);  // the table stays on its block whatever the host answers
                }
                map[b] = b;
            }
            break;
    }
    return true;
}

void RbaTableScheme::BuildTablePage(int s) {
    const UL f = FieldBytes();
    const UL listed = m_bad_blk_listed[s];
    const BadBlkTable* list = m_bad_blk_table[s];
    // The table laid out end to end: header, entries, the unused entries.
    uint8_t table[4096 + 16];
    std::vector<uint8_t> big;
    uint8_t* t = table;
    const UL bytes = HeaderBytes() + 2 * f * listed;
    if (bytes > sizeof table) {
        big.assign(bytes, 0);
        t = big.data();
    }
    std::memset(t, m_lay.fill, bytes);
    PutField(t, m_lay.magic);
    PutField(t + f, m_count[s]);
    if (m_lay.wide) PutField(t + 2 * f, m_next[s]);
    uint8_t* e = t + HeaderBytes();
    for (UL k = 0; k < listed; ++k) {
        if (list[k].block_no >= m_blk.entry_end) continue;
        PutField(e, list[k].block_no);
        PutField(e + f, list[k].aux);
        e += 2 * f;
    }

    uint8_t* page = m_table[s].get();
    if (m_lay.code == RbaTableLayout::kRs528Chunks) {
        // Chunks of 512 data bytes and 16 spare bytes; the table spread over
        // the data parts.
        const UL chunks = (m_mainarea_sz_bytes + kSector - 1) / kSector;
        std::memset(page, 0xFF, m_page_bytes);
        for (UL i = 0; i < chunks; ++i) {
            uint8_t* c = page + kChunk * i;
            std::memset(c, m_lay.fill, kSector);
            const UL from = kSector * i;
            if (from < bytes) std::memcpy(c, t + from, bytes - from < kSector ? bytes - from : kSector);
        }
    } else {
        std::memset(page, m_lay.fill, m_mainarea_sz_bytes);
        std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
        std::memcpy(page, t, bytes);
    }
    ApplyCode(page);
}
