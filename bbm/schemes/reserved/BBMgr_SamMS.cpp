// "Samsung Windows CE style" (0x10): the image written one page early.  Its
// first page goes to page 0 of a table block (the highest good block among
// the top M + 1), whose other pages hold the BBFI: a count and one 16-bit
// slot per device block (FFFF, or the block that replaces it), the main
// areas filled with slots and the spare areas skipped; every full BBFI page
// carries the spare bytes of image page 0 with a code at spare byte 8.
// Bad blocks are replaced by good blocks counted down from below the table
// block.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "platform/os.h"

#define SAMMS_FILE "..\\BBMgr_SamMS"

namespace {
// The source line the host shows with a page request beyond the BBFI
// ("error 553 at ..\BBMgr_SamMS line 534"): the number it is known by,
// fixed whatever this file's own layout.  Other errors carry their own line.
namespace raised_at {
constexpr int kBadBbfiPage = 534;
}  // namespace raised_at
}  // namespace

class BBMgr_SamMS : public BadBlockMgr {
public:
    BBMgr_SamMS(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset),
          m_page0(flashapi_p),
          m_next(flashapi_p),
          m_spare0(flashapi_p),
          m_bbfi{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {}
    ~BBMgr_SamMS() override { os::dbgprintf("BBMgr_SamMS: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_SamMS>(params, 2); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override {
        const UL user = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

private:
    UL SlotsPerPage() const { return m_mainarea_sz_bytes / 2; }
    // Slot t (0 the count, 1 + j device block j) of a BBFI buffer.
    uint8_t* Slot(int s, UL t) const {
        return m_bbfi[s].get() + (t / SlotsPerPage()) * m_page_bytes + 2 * (t % SlotsPerPage());
    }
    UL BbfiBytes() const { return (m_pages_per_block - 1) * m_page_bytes; }
    UL TableLogical() const { return m_dev_blocks - m_blk_bad_max - 1; }
    bool Listed(int s, UL b) const {
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_table[s][k].block_no == b) return true;
        return false;
    }
    bool BuildBbfi(int s);
    // The image byte offset lies at or past the end of the user's image
    // (its size in bytes, host text 18); false when the host gives none.
    bool PastImageEnd(uint64_t at) const {
        const char* text = m_flashapi_p->InfoStrGet(18);
        if (text == nullptr || *text < '0' || *text > '9') return false;
        return at >= std::strtoull(text, nullptr, 10);
    }

    bool m_mapped = false;
    UL m_table[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    bool m_refused[MAX_SOCKET_NUM] = {false, false, false, false};
    HostBuffer m_page0;
    HostBuffer m_next;
    HostBuffer m_spare0;
    HostBuffer m_bbfi[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_SamMS, "Samsung Windows CE style", 0x10, SAMMS_FILE)

void BBMgr_SamMS::Initialize() {
    if (m_pages_per_block < 2 || m_mainarea_sz_bytes < 512 || m_blk_bad_max + 1 > m_dev_blocks) {
        Raise(EXC_GENERAL, __LINE__, SAMMS_FILE, "Device geometry cannot hold the BBFI");
        return;
    }
    // The count and one slot per device block in the main areas of pages
    // 1 to ppb - 1 of the table block.
    const uint64_t pages = (static_cast<uint64_t>(m_dev_blocks) + 1 + SlotsPerPage() - 1) / SlotsPerPage();
    if (pages > m_pages_per_block - 1) {
        Raise(EXC_GENERAL, __LINE__, SAMMS_FILE, "BBFI does not fit in the table block");
        return;
    }
    if ((m_page0.get() == nullptr && m_page0.Allocate(m_page_bytes) == nullptr) ||
        (m_next.get() == nullptr && m_next.Allocate(m_page_bytes) == nullptr) ||
        (m_spare0.get() == nullptr && m_spare0.Allocate(m_page_bytes - m_mainarea_sz_bytes) == nullptr)) {
        Raise(EXC_GENERAL, __LINE__, SAMMS_FILE, "Not Enough Available memory.");
        return;
    }
    if (m_flashapi_p->ImageBufGet(0, m_page0.get(), m_page_bytes) != m_page_bytes) {
        Raise(EXC_GENERAL, __LINE__, SAMMS_FILE, "Image page 0 could not be read");
        return;
    }
    std::memcpy(m_spare0.get(), m_page0.get() + m_mainarea_sz_bytes, m_page_bytes - m_mainarea_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_bbfi[s].get() == nullptr && m_bbfi[s].Allocate(BbfiBytes()) == nullptr) {
            Raise(EXC_GENERAL, __LINE__, SAMMS_FILE, "Not Enough Available memory.");
            return;
        }
    BadBlockMgr::Initialize();
    m_mapped = false;
}

bool BBMgr_SamMS::BuildBbfi(int s) {
    const UL D = m_dev_blocks;
    const UL M = m_blk_bad_max;
    const UL spp = SlotsPerPage();
    std::memset(m_bbfi[s].get(), 0xFF, BbfiBytes());
    UL count = 0;
    UL b = D - 1;
    while (b >= D - M - 1 && Listed(s, b)) {
        ++count;
        --b;
    }
    m_table[s] = b;
    bool too_many = count >= M;
    if (!too_many) {
        UL k = b - 1;
        for (UL j = 0; j < D; ++j) {
            uint16_t v = 0xFFFF;
            if (Listed(s, j)) {
                ++count;
                while (Listed(s, k) && count <= M) {
                    ++count;
                    --k;
                }
                v = static_cast<uint16_t>(k);
                --k;
            }
            bo::PutLE16(Slot(s, 1 + j), v);
        }
        too_many = count >= M;
    }
    if (too_many) {
        std::memset(m_bbfi[s].get(), 0xFF, BbfiBytes());
        return false;
    }
    bo::PutLE16(Slot(s, 0), static_cast<uint16_t>(count));
    // Full pages take the spare bytes of image page 0 and their code.
    for (UL p = 0; (p + 1) * spp <= D + 1; ++p) {
        uint8_t* page = m_bbfi[s].get() + p * m_page_bytes;
        std::memcpy(page + m_mainarea_sz_bytes, m_spare0.get(), m_page_bytes - m_mainarea_sz_bytes);
        make_ecc_512(page);
        if (m_page_bytes - m_mainarea_sz_bytes >= 11) std::memcpy(page + m_mainarea_sz_bytes + 8, ecc_gen, 3);
    }
    return true;
}

int BBMgr_SamMS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    int stop = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_refused[s] = false;
        if (BuildBbfi(s)) continue;
        m_refused[s] = true;
        char line[80];
        std::snprintf(line, sizeof line, "Number of bad blocks exceeds maximum on dut%d",
                      static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
        m_flashapi_p->EvtLogWrite(line);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) stop = 1;
    }
    m_mapped = true;
    return stop;
}

void BBMgr_SamMS::BlockNumTranslate(UL block, UL* phys) {
    if (!m_mapped || block >= m_dev_blocks) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, SAMMS_FILE, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_refused[s]) {
            phys[s] = 0xFFFFFFFFu;  // a refused socket takes no data
            continue;
        }
        if (block == TableLogical()) {
            phys[s] = m_table[s];
            continue;
        }
        const uint16_t v = bo::GetLE16(Slot(s, 1 + block));
        phys[s] = v == 0xFFFF ? block : v;
    }
}

void BBMgr_SamMS::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    mode = DATA_MODE_COMMON;
    if (block == TableLogical()) {
        if (page >= m_pages_per_block) {
            Raise(EXC_GENERAL, raised_at::kBadBbfiPage, SAMMS_FILE, "Bad pBFFI");
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = page == 0 ? m_page0.get() : m_bbfi[s].get() + (page - 1) * m_page_bytes;
        return;
    }
    if (page + 1 < m_pages_per_block) {
        BadBlockMgr::PageDataGet(block, page + 1, mode, data, window);
        return;
    }
    if (block + 1 == window.beg_block + window.num_blocks) {
        // The first page of the next block lies beyond the window; past the
        // image's end (a short image) it reads as erased.
        const uint64_t at = static_cast<uint64_t>(block + 1) * m_pages_per_block * m_page_bytes;
        const UL got = m_flashapi_p->ImageBufGet(at, m_next.get(), m_page_bytes);
        if (got == 0 && PastImageEnd(at)) {
            std::memset(m_next.get(), 0xFF, m_page_bytes);
        } else if (got != m_page_bytes) {
            Raise(EXC_GENERAL, __LINE__, SAMMS_FILE, "Image page after the window could not be read");
            return;
        }
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_next.get();
        return;
    }
    BadBlockMgr::PageDataGet(block + 1, 0, mode, data, window);
}
