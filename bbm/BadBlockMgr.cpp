// Base behaviour of every bad-block scheme: settings, the per-DUT bad-block
// lists and their checks, the event-log summary, the default page data and
// the helpers schemes call on themselves.
#include "BadBlockMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ByteOrder.h"
#include "platform/os.h"

const char* BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

namespace {
// Longest piece of one event-log write.
const int EVTLOG_PIECE_MAX = 85;

const char* SpareAreaWord(UL value) {
    switch (value) {
        case 0: return "unused";
        case 1: return "enabled";
        case 2: return "ecc";
        case 3: return "ecc linux";
        case 4: return "update ecc field";
        case 5: return "ecc imx31";
        default: return "unkonw option";
    }
}
}  // namespace

BadBlockMgr::BadBlockMgr(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                         UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                         UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_start(die_avail_start),
      m_die_img_start(die_img_start),
      m_dev_avail_size(dev_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_img_end(die_img_end),
      m_pages_per_block(pages_per_block),
      m_page_size(page_size),
      m_data_words(page_size),
      m_spare_size(spare_size),
      m_full_page_size(page_size + spare_size),
      m_mainarea_sz_bytes(page_size * data_width / 8),
      m_spare_sz_bytes(spare_size * data_width / 8),
      m_page_bytes((data_width / 8) * (page_size + spare_size)),
      m_page_sz_bytes((data_width / 8) * (page_size + spare_size)),
      m_dev_word_size(data_width / 8),
      m_data_width(data_width),
      m_prog_spare(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_is_initialized(false),
      m_flashapi_p(flashapi_p),
      m_bad_blk_table{},
      m_bad_blk_scratch(nullptr),
      m_bad_blk_listed{},
      m_bad_blk_found{},
      m_bb_mark_offset(mark_offset),
      m_post_info_count(0),
      m_bad_blk_entries(0) {}

BadBlockMgr::~BadBlockMgr() {
    os::dbgprintf("BadBlockMgr: dtor\n");
    ReleaseLists();
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

void BadBlockMgr::ReleaseLists() {
    for (auto& list : m_bad_blk_table) {
        delete[] list;
        list = nullptr;
    }
    delete[] m_bad_blk_scratch;
    m_bad_blk_scratch = nullptr;
    m_bad_blk_entries = 0;
}

void* BadBlockMgr::operator new(size_t size, ALIGNED_BUF_E) {
    void* p = LM_Phapi::AlignedBufGet(static_cast<unsigned>(size));
    // Without a host to raise through the pool answers null; the object
    // must not be built there.
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) {
    if (p) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) {
    if (p) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}

void BadBlockMgr::Raise(unsigned code, int line, const char* file, const char* text) const {
    if (m_flashapi_p)
        m_flashapi_p->ExceptionThrow(code, static_cast<uint16_t>(line), file, text);
    else
        ExcErrorMsg(code, static_cast<unsigned short>(line), file, text);
}

// ---------------------------------------------------------------------------
// Initialisation and the bad-block lists.

void BadBlockMgr::Initialize() {
    UL value = 0;
    if (!m_owner_checks_blocks) {
        if (m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_start, &value)) m_needed_good_blk_start = value;
        value = 0;
        if (m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_size, &value)) m_needed_good_blk_size = value;
    }
    if (m_needed_good_blk_start + m_needed_good_blk_size > m_dev_blocks) {
        Raise(EXC_GENERAL, __LINE__, BBMGR_FILE, "NeededGoodBlock area exceeds device size.");
        return;
    }

    m_prog_spare = 1;

    value = 0;
    if (m_flashapi_p->SFValueGet(m_spec_func_spare_area_type, &value)) {
        char line[64];
        std::snprintf(line, sizeof line, "Spare Area settings = %s", SpareAreaWord(value));
        m_flashapi_p->EvtLogWrite(line);
        os::dbgprintf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other "
            "handling\n");
    }
    os::dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // m_blk_bad_max + 1 entries per list.  A DUT cannot report more bad
    // blocks than the device has, so a limit beyond the device size (or one
    // at the top of the u32 range, where + 1 would wrap) never needs more
    // than one entry per device block and one for the overflow.
    uint64_t entries = static_cast<uint64_t>(m_blk_bad_max) + 1;
    if (entries > static_cast<uint64_t>(m_dev_blocks) + 1) entries = static_cast<uint64_t>(m_dev_blocks) + 1;
    ReleaseLists();
    try {
        for (auto& list : m_bad_blk_table) list = new BadBlkTable[static_cast<size_t>(entries)]();
        m_bad_blk_scratch = new UL[static_cast<size_t>(entries)]();
    } catch (const std::bad_alloc&) {
        ReleaseLists();
        Raise(EXC_GENERAL, __LINE__, BBMGR_FILE, "Not Enough Available memory.");
        return;
    }
    m_bad_blk_entries = static_cast<UL>(entries);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_bad_blk_listed[i] = m_bad_blk_found[i] = 0;

    m_post_info_count = 0;
    m_is_initialized = true;

    LM_Phapi::InitIfNeeded();
    LM_Phapi::m_BBMgr_p = this;
}

void BadBlockMgr::NewDevicesNotify() {
    if (!m_is_initialized) {
        Raise(EXC_ASSERT, __LINE__, BBMGR_FILE, "not intialized");
        return;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(static_cast<void*>(m_bad_blk_table[i]), 0, sizeof(BadBlkTable) * m_bad_blk_entries);
        m_bad_blk_listed[i] = 0;
        m_bad_blk_found[i] = 0;
    }
}

int BadBlockMgr::ReportBadBlock(uint16_t mask, UL block) {
    if (!m_is_initialized) {
        Raise(EXC_ASSERT, __LINE__, BBMGR_FILE, "not intialized");
        return 0;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(mask & (1u << i))) continue;
        // The list keeps the first m_blk_bad_max + 1 blocks; the found count
        // goes on counting.
        if (m_bad_blk_listed[i] <= m_blk_bad_max && m_bad_blk_listed[i] < m_bad_blk_entries) {
            m_bad_blk_table[i][m_bad_blk_listed[i]].block_no = block;
            ++m_bad_blk_listed[i];
        }
        ++m_bad_blk_found[i];
    }
    return 0;
}

int BadBlockMgr::ReportBackBadBlock(uint8_t*) { return 0; }

int BadBlockMgr::BadBlocksReadNotify() {
    int stop = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        UL n = m_bad_blk_listed[i];
        int socket = static_cast<int>(SocketNumChange(static_cast<UL>(i) + 1));
        char msg[96];
        msg[0] = '\0';
        if (n > m_blk_bad_max) {
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", socket,
                          static_cast<int>(n + 1));
            m_bad_blk_listed[i] = m_blk_bad_max;
        } else {
            for (UL k = 0; k < n; ++k) {
                UL b = m_bad_blk_table[i][k].block_no;
                if (b == 0 && !m_serves_bad_block0 && !m_owner_checks_blocks) {
                    std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%d", socket);
                    break;
                }
                if (m_needed_good_blk_start <= b && b < m_needed_good_blk_start + m_needed_good_blk_size) {
                    std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d", socket);
                    break;
                }
            }
        }
        if (msg[0] != '\0' && !(m_owner_reported & (1u << i))) {
            m_flashapi_p->EvtLogWrite(msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << i), 0, 1) == 0)
                stop = 1;
        }
    }
    return stop;
}

void BadBlockMgr::NewImageDataNotify() {}

void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_info_count;
    UL most = 0;
    for (UL n : m_bad_blk_listed)
        if (n > most) most = n;
    const size_t buf_len = 8 * static_cast<size_t>(most) + 60;
    std::unique_ptr<char[]> buf(new char[buf_len]);
    char* msg = buf.get();

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(msg, 0, buf_len);
        // Each piece is appended at the end of the text; the text is never
        // copied onto itself.
        size_t len = static_cast<size_t>(
            std::snprintf(msg, buf_len, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(i + 1))));
        LM_Phapi::InitIfNeeded();
        if (!(theLM_Phapi.ActiveDUTMaskGet() & (1u << i))) {
            len += static_cast<size_t>(std::snprintf(msg + len, buf_len - len, "<disabled> "));
        } else {
            len += static_cast<size_t>(
                std::snprintf(msg + len, buf_len - len, "<%2d>", static_cast<int>(m_bad_blk_found[i])));
            if (m_bad_blk_found[i] > m_bad_blk_listed[i])
                len += static_cast<size_t>(std::snprintf(msg + len, buf_len - len, " found(only %2d listed)",
                                                         static_cast<int>(m_bad_blk_listed[i])));
        }
        for (UL k = 0; k < m_bad_blk_listed[i]; ++k) {
            char piece[16];
            int n = std::snprintf(piece, sizeof piece, " %d,", static_cast<int>(m_bad_blk_table[i][k].block_no));
            // The buffer holds eight characters per block; a block number
            // too long for what is left is refused like a full buffer.
            if (len + 6 >= buf_len || len + static_cast<size_t>(n) >= buf_len) {
                ExcErrorMsg(EXC_ASSERT, __LINE__, BBMGR_FILE, "assert failed: strlen(msg)+6 < buf_len");
                return;
            }
            std::memcpy(msg + len, piece, static_cast<size_t>(n) + 1);
            len += static_cast<size_t>(n);
        }
        if (buf_len > static_cast<size_t>(EVTLOG_PIECE_MAX))
            MgrLogMsg(msg, static_cast<int>(buf_len));
        else
            m_flashapi_p->EvtLogWrite(msg);
    }
}

void BadBlockMgr::MgrLogMsg(const char* text, int buf_len) {
    if (text == nullptr) return;
    if (buf_len <= 0) {
        m_flashapi_p->EvtLogWrite(text);
        return;
    }
    const char* end = static_cast<const char*>(std::memchr(text, '\0', static_cast<size_t>(buf_len)));
    int len = end ? static_cast<int>(end - text) : buf_len;
    if (len <= EVTLOG_PIECE_MAX) {
        if (end) {
            m_flashapi_p->EvtLogWrite(text);
        } else {
            char piece[EVTLOG_PIECE_MAX + 1];
            std::memcpy(piece, text, static_cast<size_t>(len));
            piece[len] = '\0';
            m_flashapi_p->EvtLogWrite(piece);
        }
        return;
    }
    char piece[EVTLOG_PIECE_MAX + 1];
    int p = 0;
    while (len - p > EVTLOG_PIECE_MAX) {
        // Cut after the last comma at p + 1 .. p + 84; a window without one
        // is cut at its full width.
        int cut = EVTLOG_PIECE_MAX;
        for (int q = p + EVTLOG_PIECE_MAX - 1; q >= p + 1; --q) {
            if (text[q] == ',') {
                cut = q - p + 1;
                break;
            }
        }
        std::memcpy(piece, text + p, static_cast<size_t>(cut));
        piece[cut] = '\0';
        m_flashapi_p->EvtLogWrite(piece);
        p += cut;
    }
    std::memcpy(piece, text + p, static_cast<size_t>(len - p));
    piece[len - p] = '\0';
    m_flashapi_p->EvtLogWrite(piece);
}

UL BadBlockMgr::GetBadBlockTable(UL nDUT, UL** pBBTable) {
    if (pBBTable == nullptr) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, BBMGR_FILE, "assert failed: pBBTable != NULL");
        return 0;
    }
    if (nDUT >= MAX_SOCKET_NUM) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, BBMGR_FILE, "assert failed: nDUT < MAX_SOCKET_NUM");
        return 0;
    }
    if (m_bad_blk_scratch == nullptr) {
        *pBBTable = nullptr;
        return 0;
    }
    std::memset(m_bad_blk_scratch, 0, sizeof(UL) * m_bad_blk_entries);
    for (UL k = 0; k < m_bad_blk_listed[nDUT]; ++k) m_bad_blk_scratch[k] = m_bad_blk_table[nDUT][k].block_no;
    *pBBTable = m_bad_blk_scratch;
    return m_bad_blk_listed[nDUT];
}

// ---------------------------------------------------------------------------
// Page data and words per page.

UL BadBlockMgr::NumWordsProgPerPageGet(UL, UL) { return m_page_size + (m_prog_spare ? m_spare_size : 0); }

UL BadBlockMgr::NumWordsReadPerPageGet(UL block, UL page) { return NumWordsProgPerPageGet(block, page); }

void BadBlockMgr::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    mode = DATA_MODE_COMMON;
    const uint64_t offset =
        (static_cast<uint64_t>(block) * m_pages_per_block + page) * static_cast<uint64_t>(m_page_sz_bytes);
    const uint64_t image_size = static_cast<uint64_t>(m_img_blocks) * m_pages_per_block * m_page_sz_bytes;
    if (offset >= image_size) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, BBMGR_FILE, nullptr);
        return;
    }
    if (block > NumBlocksProgGet() && block > NumBlocksReadGet()) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, BBMGR_FILE, nullptr);
        return;
    }
    // A page number equal to the pages per block would name the first page
    // of the next block.
    if (page >= m_pages_per_block) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, BBMGR_FILE, nullptr);
        return;
    }
    // Distance of the page from the window start, modulo 2^32 as the
    // target's pointer arithmetic has it; a page in front of the window
    // wraps to a distance far past its end and is refused with the pages
    // behind it.
    const uint32_t delta = static_cast<uint32_t>(offset) - window.img_offset_lo;
    if (window.beg_data_p == nullptr || window.end_data_p < window.beg_data_p) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, BBMGR_FILE, nullptr);
        return;
    }
    const uint64_t span = static_cast<uint64_t>(window.end_data_p - window.beg_data_p);
    if (static_cast<uint64_t>(delta) + m_page_sz_bytes - 1 > span) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, BBMGR_FILE, nullptr);
        return;
    }
    uint8_t* p = window.beg_data_p + delta;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
}

void BadBlockMgr::PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) {
    DATA_MODE_E mode = DATA_MODE_COMMON;
    uint8_t* pointers[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(block, page, mode, pointers, window);
    data = pointers[0];
}

// ---------------------------------------------------------------------------
// Defaults without work.

int BadBlockMgr::GetBlocksToMarkBad(int*, UL**, uint8_t*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, UL**) {}
int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
int BadBlockMgr::GetPIValue(UL*, UL) { return 0; }

// ---------------------------------------------------------------------------
// Shared helpers.

uint64_t BadBlockMgr::SkipWalk(int dut, UL block, UL start) const {
    const BadBlkTable* list = m_bad_blk_table[dut];
    const UL n = list ? m_bad_blk_listed[dut] : 0;
    uint64_t phys = block;
    uint64_t lower = start;
    for (;;) {
        UL count = 0;
        for (UL k = 0; k < n; ++k) {
            uint64_t b = list[k].block_no;
            if (lower <= b && b <= phys) ++count;
        }
        lower = phys + 1;
        phys += count;
        if (count == 0) break;
    }
    return phys;
}

void BadBlockMgr::BlockNumTranslate_Skip(UL block, UL* phys, UL start) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        uint64_t p = SkipWalk(i, block, start);
        phys[i] = static_cast<UL>(p);
        if (p >= m_dev_blocks) {
            LM_Phapi::InitIfNeeded();
            if (theLM_Phapi.ActiveDUTMaskGet() & (1u << i)) {
                Raise(EXC_OUT_OF_RANGE, __LINE__, BBMGR_FILE, nullptr);
                return;
            }
        }
    }
}

void BadBlockMgr::BBMgr_SwapEndian(uint8_t* src, UL length, uint8_t* dst, uint8_t width) {
    if (dst == nullptr) dst = src;
    if (dst == nullptr || src == nullptr) {
        Raise(EXC_GENERAL, __LINE__, BBMGR_FILE, "wrong parameters 1\n");
        return;
    }
    if (width == 0) width = static_cast<uint8_t>(m_dev_word_size * 8);
    if (length == 0) length = m_page_sz_bytes;
    switch (width) {
        case 8:
            if (dst != src) std::memmove(dst, src, length);
            break;
        case 16:
            if (length % 2 != 0) {
                Raise(EXC_GENERAL, __LINE__, BBMGR_FILE, "wrong parameters A\n");
                return;
            }
            for (UL k = 0; k < length; k += 2) {
                uint8_t b0 = src[k], b1 = src[k + 1];
                dst[k] = b1;
                dst[k + 1] = b0;
            }
            break;
        case 32:
            if (length % 4 != 0) {
                Raise(EXC_GENERAL, __LINE__, BBMGR_FILE, "wrong parameters A\n");
                return;
            }
            for (UL k = 0; k < length; k += 4) {
                uint8_t b0 = src[k], b1 = src[k + 1], b2 = src[k + 2], b3 = src[k + 3];
                dst[k] = b3;
                dst[k + 1] = b2;
                dst[k + 2] = b1;
                dst[k + 3] = b0;
            }
            break;
        default: Raise(EXC_GENERAL, __LINE__, BBMGR_FILE, "wrong parameters 2\n"); return;
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, UL count, uint8_t width) {
    if (width == 0) width = static_cast<uint8_t>(m_dev_word_size * 8);
    if (count == 0) count = m_page_size + m_spare_size;
    // The source is a table page as the scan hands it over: 16-bit read-port
    // words held as values. The copy lays them out as the controller's memory
    // holds them, high byte first, so width 16 gives each word's two bytes
    // and width 8 each word's low byte, whatever this host's byte order.
    auto word = [src](UL k) {
        uint16_t w;
        std::memcpy(&w, src + 2 * static_cast<size_t>(k), sizeof w);
        return w;
    };
    switch (width) {
        case 16: {
            // Overlapping buffers are allowed, as with a plain move: walk the
            // words in the direction that reads each before it is written.
            auto put = [&](UL k) { bo::Word16Put(dst, k, word(k)); };
            if (dst <= src)
                for (UL k = 0; k < count; ++k) put(k);
            else
                for (UL k = count; k-- > 0;) put(k);
            break;
        }
        case 8:
            for (UL k = 0; k < count; ++k) dst[k] = static_cast<uint8_t>(word(k));
            break;
        default: Raise(EXC_GENERAL, __LINE__, BBMGR_FILE, "BBTable_Flexmemcpy Error\n"); return;
    }
}

UL BadBlockMgr::UserDataSizeCheck(UL max_size) {
    const char* text = m_flashapi_p->InfoStrGet(18);
    UL image_size = text ? static_cast<UL>(std::strtoul(text, nullptr, 10)) : 0;

    const char* what = nullptr;
    UL shown_a = 0, shown_b = 0;
    if (m_dev_avail_size == 0) {
        if (image_size > max_size) {
            what = "User data image size exceeds maximum available size";
            shown_a = image_size;
            shown_b = max_size;
        }
    } else {
        const UL die_img = m_die_img_end - m_die_img_start;
        const UL die_avail = m_die_avail_end - m_die_avail_start;
        if (image_size > m_dev_avail_size) {
            what = "Whole user data image size exceeds whole maximum available size on the devic";
            shown_a = image_size;
            shown_b = m_dev_avail_size;
        } else if (die_img > die_avail) {
            what = "User data image size for the Die exceeds maximum available size on the Die";
            shown_a = die_img;
            shown_b = die_avail;
        } else if (die_avail > max_size) {
            what = "User data image size exceeds maximum available size on the Die for the requirement of the "
                   "BadBlockScheme";
            shown_a = die_avail;
            shown_b = max_size;
        }
    }
    if (what) {
        char msg[256];
        std::snprintf(msg, sizeof msg, "%s (%d bytes provided, %d bytes max)", what, static_cast<int>(shown_a),
                      static_cast<int>(shown_b));
        Raise(EXC_IMAGE_TOO_LARGE, __LINE__, BBMGR_FILE, msg);
        return 0;
    }
    return image_size;
}

bool BadBlockMgr::SFValueGetPrivate(const char* name, UL* value, uint16_t line, const char* file) {
    if (!m_flashapi_p->SFValueGet(name, value)) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Missing parameter: %s", name ? name : "");
        Raise(EXC_GENERAL, line, file, msg);
        return false;
    }
    return true;
}
