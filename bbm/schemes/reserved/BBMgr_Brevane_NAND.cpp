// "Brevane NAND" (0xae): the image covers the device; its last M blocks are
// not programmed; the five image blocks below them become three copies of a
// bad-block table (2 bits per block) and two copies of a block map (16-bit
// pool index per block) on the five highest good blocks, each tagged with a
// marker in the spare area of its page 0; a bad user block is redirected to
// the next good block of the pool that starts at D - M - 5.  Table pages
// carry a 3-byte Hamming code per 512-byte sector from spare byte 40.
#include <cstdio>
#include <cstring>

#include "BBMarkTable.h"
#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "ReplacementWalk.h"
#include "platform/os.h"

#define BREVANE_FILE "..\\BBMgr_Brevane_NAND"

namespace {
const UL kNone = 0xFFFFFFFFu;
const UL kTables = 5;
const UL kCodeOffset = 40;
const UL kMarkerLen = 4;
// Image block N - 5 + i carries marker i.
const char* const kMarkers[kTables] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
const UL kMarkListWords = 64;

// The source line each error hands the host, which shows it with the file
// name ("error 553 at ..\BBMgr_Brevane_NAND line 271"): the numbers these
// errors are known by, fixed whatever this file's own layout.  Errors not
// listed carry their own line.
namespace raised_at {
constexpr int kBlankPageAlloc = 235;
constexpr int kBbmTableAlloc = 261;
constexpr int kBbtTableAlloc = 266;
constexpr int kImageExceedsDevice = 271;
constexpr int kDataWidth = 327;
constexpr int kBbmLargerThanBlock = 766;
}  // namespace raised_at
}  // namespace

class BBMgr_Brevane_NAND : public BadBlockMgr {
public:
    BBMgr_Brevane_NAND(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                       UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                       UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset),
          m_blank(flashapi_p),
          m_bbt{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
          m_bbm{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {}
    ~BBMgr_Brevane_NAND() override { os::dbgprintf("BBMgr_Brevane_NAND: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Brevane_NAND>(params); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override {
        const UL user = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_marks.get(); }

private:
    bool MapTableGenerate(int s);
    void PageCode(uint8_t* page) const;

    UL m_N = 0;
    UL m_bbt_pages = 0;
    UL m_bbm_pages = 0;
    bool m_mapped = false;
    bool m_refused[MAX_SOCKET_NUM] = {false, false, false, false};
    UL m_table_blk[MAX_SOCKET_NUM][kTables] = {};
    HostBuffer m_blank;
    HostBuffer m_bbt[MAX_SOCKET_NUM];
    HostBuffer m_bbm[MAX_SOCKET_NUM];
    BBMarkTable m_marks;
};

BB_SCHEME_REGISTER(BBMgr_Brevane_NAND, "Brevane NAND", 0xae, BREVANE_FILE)

void BBMgr_Brevane_NAND::Initialize() {
    BadBlockMgr::Initialize();
    const UL D = m_dev_blocks;
    const UL M = m_blk_bad_max;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        Raise(EXC_GENERAL, raised_at::kDataWidth, BREVANE_FILE, "device data width specified niether 16 nor 8!?");
        return;
    }
    if (m_img_blocks > D) {
        Raise(EXC_GENERAL, raised_at::kImageExceedsDevice, BREVANE_FILE, "Image blks exceed device blks");
        return;
    }
    if (D > 8192) {
        Raise(EXC_GENERAL, raised_at::kBbmLargerThanBlock, BREVANE_FILE, "BBM table is larger than one block");
        return;
    }
    if (static_cast<uint64_t>(M) + kTables + 1 > m_img_blocks) {
        Raise(EXC_GENERAL, __LINE__, BREVANE_FILE, "Image blks too few for the table blocks");
        return;
    }
    m_N = m_img_blocks - M;
    m_bbt_pages = (D + 4 * m_mainarea_sz_bytes - 1) / (4 * m_mainarea_sz_bytes);
    m_bbm_pages = 2 * D / m_mainarea_sz_bytes;
    if (m_bbm_pages < 1024 && m_page_size > 512) ++m_bbm_pages;
    const UL sectors = (m_mainarea_sz_bytes + 511) / 512;
    if (static_cast<uint64_t>(m_bbm_pages) * m_mainarea_sz_bytes < 2ull * D || m_bbm_pages > m_pages_per_block ||
        m_bbt_pages > m_pages_per_block) {
        Raise(EXC_GENERAL, __LINE__, BREVANE_FILE, "BBM table does not fit its pages");
        return;
    }
    if (m_page_bytes - m_mainarea_sz_bytes < kCodeOffset + 3 * sectors + kMarkerLen || m_mainarea_sz_bytes % 512 != 0) {
        Raise(EXC_GENERAL, __LINE__, BREVANE_FILE, "Spare area too short for the table page codes");
        return;
    }
    if (m_blank.get() == nullptr && m_blank.Allocate(m_page_bytes) == nullptr) {
        Raise(EXC_GENERAL, raised_at::kBlankPageAlloc, BREVANE_FILE, "Unable to allocate Blank Page memory");
        return;
    }
    std::memset(m_blank.get(), 0xFF, m_page_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_bbm[s].Allocate(m_bbm_pages * m_page_bytes) == nullptr) {
            Raise(EXC_GENERAL, raised_at::kBbmTableAlloc, BREVANE_FILE, "Unable to allocate BBM table memory");
            return;
        }
        if (m_bbt[s].Allocate(m_bbt_pages * m_page_bytes) == nullptr) {
            Raise(EXC_GENERAL, raised_at::kBbtTableAlloc, BREVANE_FILE, "Unable to allocate BBT table memory");
            return;
        }
    }
    if (!m_marks.built()) {
        UL v = 0, o = 0, k = 0;
        m_flashapi_p->SFValueGet("Special BB Mark Valid", &v);
        m_flashapi_p->SFValueGet("Bad Block Marker Offset", &o);
        m_flashapi_p->SFValueGet("Bad Block Mark Masks", &k);
        const bool wide = m_dev_word_size == 2;
        uint16_t code = wide ? bbmark::WORD_GOOD : bbmark::LOW_GOOD;
        if (wide && v != 0 && k == 1) code = bbmark::LOW_GOOD;
        if (wide && v != 0 && k == 2) code = bbmark::HIGH_GOOD;
        bbmark::Entry e[3];
        size_t n = 0;
        e[n++] = {0, code};
        if (m_page_size == (wide ? 256u : 512u)) e[n++] = {5, code};
        if (v != 0) e[n++] = {o, code};
        // A marker word past the table (63 holds the end code) is refused.
        // The coded words mark a block bad only when all differ; the
        // device's own factory mark counts alone.
        m_marks.Build(*this, 2 * kMarkListWords, kMarkListWords, e, n, BREVANE_FILE, false, true,
                      bbmark::Combine::kAllOwn);
    }
    m_mapped = false;
}

int BBMgr_Brevane_NAND::BadBlocksReadNotify() {
    int stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop == 0) {
        const UL D = m_dev_blocks;
        for (UL b = m_N - kTables; b < m_N; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
        for (UL b = D - m_blk_bad_max; b < D; ++b) {
            m_flashapi_p->BlockFlagSet(0, b, true);
            m_flashapi_p->BlockFlagSet(1, b, false);
        }
        // Image blocks from N on (a short image) have no device block.
        for (UL b = m_N; b < NumBlocksProgGet(); ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_refused[s] = !MapTableGenerate(s);
            if (!m_refused[s]) continue;
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = 1;
        }
        m_mapped = true;
    }
    m_flashapi_p->BlockFlagsCommit();
    return stop;
}

bool BBMgr_Brevane_NAND::MapTableGenerate(int s) {
    const UL D = m_dev_blocks;
    const UL pool = D - m_blk_bad_max - kTables;
    const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    char line[96];
    std::memset(m_bbt[s].get(), 0xFF, m_bbt_pages * m_page_bytes);
    std::memset(m_bbm[s].get(), 0xFF, m_bbm_pages * m_page_bytes);
    ReplacementWalk top(*this, s, pool, D - 1);
    for (UL i = 0; i < kTables; ++i) {
        if (!top.Down(&m_table_blk[s][i])) {
            std::snprintf(line, sizeof line, "No good block for the tables on Skt%d", skt);
            m_flashapi_p->EvtLogWrite(line);
            return false;
        }
    }
    // The pool counts upwards and never reaches a table block.
    BadBlkTable* list = m_bad_blk_table[s];
    for (UL i = 0; i < m_bad_blk_listed[s]; ++i) {
        const UL b = list[i].block_no;
        const UL byte = (b / 4) % m_mainarea_sz_bytes;
        UL bit = 2 * (b % 4);
        UL at = byte;
        if (m_dev_word_size == 2) {
            // Bits of the 16-bit device word that holds that byte; the page
            // buffer holds each word high byte first.
            bit = 2 * (b % 8);
            at = (byte & ~1u) + (bit < 8 ? 1 : 0);
            bit %= 8;
        }
        uint8_t* page = m_bbt[s].get() + (b / (4 * m_mainarea_sz_bytes)) * m_page_bytes;
        page[at] = static_cast<uint8_t>(page[at] & ~(3u << bit));
        list[i].aux = kNone;
        if (b + 6 > D - m_blk_bad_max) continue;  // not a user block
        UL r = 0;
        if (!top.Up(&r)) {
            std::snprintf(line, sizeof line, "No replacement block for bad block %d on Skt%d", static_cast<int>(b),
                          skt);
            m_flashapi_p->EvtLogWrite(line);
            return false;
        }
        list[i].aux = r;
        const UL v = r - pool;
        uint8_t* e = m_bbm[s].get() + (b / (m_mainarea_sz_bytes / 2)) * m_page_bytes + (2 * b) % m_mainarea_sz_bytes;
        // x8: least significant byte first; x16: the device word's value,
        // high byte first in the page buffer.
        const bool wide = m_dev_word_size == 2;
        e[0] = static_cast<uint8_t>(wide ? v >> 8 : v);
        e[1] = static_cast<uint8_t>(wide ? v : v >> 8);
    }
    return true;
}

void BBMgr_Brevane_NAND::BlockNumTranslate(UL block, UL* phys) {
    if (!m_mapped || block >= m_dev_blocks) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, BREVANE_FILE, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = kNone;
        if (m_refused[s] || block >= m_N) continue;
        if (block >= m_N - kTables) {
            phys[s] = m_table_blk[s][block - (m_N - kTables)];
            continue;
        }
        phys[s] = block;
        const BadBlkTable* list = m_bad_blk_table[s];
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (list[k].block_no == block) phys[s] = list[k].aux;
    }
}

void BBMgr_Brevane_NAND::PageCode(uint8_t* page) const {
    uint8_t* spare = page + m_mainarea_sz_bytes;
    const UL sectors = m_mainarea_sz_bytes / 512;
    if (m_dev_word_size == 1) {
        for (UL j = 0; j < sectors; ++j) ECC_Hamming_3BYTE(page + 512 * j, spare + kCodeOffset + 3 * j, 1);
        return;
    }
    {
        // Pairs of sectors, the two bytes of every 16-bit word exchanged.
        for (UL j = 0; j < sectors; j += 2) {
            uint8_t e[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            ECC_Hamming_3BYTE(page + 512 * j, e, 2);
            if (j + 1 < sectors) ECC_Hamming_3BYTE(page + 512 * (j + 1), e + 3, 2);
            uint8_t* o = spare + kCodeOffset + 6 * (j / 2);
            const uint8_t order[6] = {e[1], e[0], e[3], e[2], e[5], e[4]};
            std::memcpy(o, order, 6);
        }
    }
}

void BBMgr_Brevane_NAND::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block + kTables < m_N || block >= m_N) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    const UL index = block - (m_N - kTables);
    const bool bbm = index >= 3;
    const UL pages = bbm ? m_bbm_pages : m_bbt_pages;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (page >= pages) {
            data[s] = m_blank.get();
            continue;
        }
        uint8_t* p = (bbm ? m_bbm[s].get() : m_bbt[s].get()) + page * m_page_bytes;
        // The spare area is rebuilt on every hand-out: page 0 of the BBT
        // serves three blocks with different markers.
        std::memset(p + m_mainarea_sz_bytes, 0xFF, m_page_bytes - m_mainarea_sz_bytes);
        PageCode(p);
        if (page == 0) {
            p[m_mainarea_sz_bytes + 1] = 0x00;
            std::memcpy(p + m_page_bytes - kMarkerLen, kMarkers[index], kMarkerLen);
        }
        data[s] = p;
    }
}
