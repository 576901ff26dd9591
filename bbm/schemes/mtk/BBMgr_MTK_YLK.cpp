// "YLK NAND Training": the image at its own block numbers, every bad user
// block replaced by a block of the reserved area at the end of the device
// (the k-th bad user block, ascending, on the k-th good reserved block from
// the reserved area's start), and the target's tables in the two highest
// good blocks of each socket (image blocks D - 1 and D - 2, same contents):
// page 0 bytes 12-13 the next free reserved block, page 3 a bit mask of the
// user blocks (bit clear: bad), pages 4 on the bad user blocks as u16
// values, half a main area per page; spare code of every built page the
// 22-bit Hamming halves of its 256-byte chunks.
//
// A socket whose bad blocks the reserved area or the bad-block table cannot
// hold is reported and left out (its blocks keep their numbers); layouts
// the device cannot hold are refused in Initialize.
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "Codecs.h"
#include "ReplacementWalk.h"
#include "platform/os.h"
#include "skip/SkipShaped.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_MTK_YLK";
constexpr UL kBitMaskPage = 3;
constexpr UL kFirstTablePage = 4;
}  // namespace

class BBMgr_MTK_YLK : public BadBlockMgr {
public:
    BBMgr_MTK_YLK(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                  UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {
        os::dbgprintf("BBMgr_MTK_YLK::ctor\n");
    }
    ~BBMgr_MTK_YLK() override { os::dbgprintf("BBMgr_MTK_YLK: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_MTK_YLK>(p); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_dev_blocks; }
    UL NumBlocksReadGet() override { return m_dev_blocks; }
    UL NumWordsProgPerPageGet(UL block, UL) override {
        return (m_prog_spare || block >= m_user_blocks) ? m_page_size + m_spare_size : m_page_size;
    }
    UL NumWordsReadPerPageGet(UL, UL) override { return m_prog_spare ? m_page_size + m_spare_size : m_page_size; }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    virtual int CalculateReplacementBlks();

    UL m_usBBTSize = 0;      // B
    UL m_usBitMaskSize = 0;  // bytes
    UL m_rba_start = 0;      // D - B - 2
    UL m_user_blocks = 0;    // U

private:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, kFile, text); }
    bool Report(int s, const char* fmt, UL count);  // true: the host said stop
    UL TablePages() const { return (m_usBBTSize + HalfPage() - 1) / HalfPage(); }
    UL HalfPage() const { return m_mainarea_sz_bytes / 2; }
    void BuildPage(int s, UL block, UL page, uint8_t* buf);

    struct Socket {
        std::vector<uint8_t> table;    // the bad-block table area
        std::vector<uint8_t> bitmask;
        std::vector<uint8_t> page;
        UL t0 = 0, t1 = 0;
        UL cursor = 0;
        bool valid = false;
    };
    Socket m_socket[MAX_SOCKET_NUM];
    unsigned m_base_failed = 0;
};

void BBMgr_MTK_YLK::Initialize() {
    SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, __LINE__, kFile);
    SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, __LINE__, kFile);
    os::dbgprintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
    os::dbgprintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));
    const UL d = m_dev_blocks;
    // The reserved area and the two table blocks must leave user blocks.
    const bool fits = static_cast<uint64_t>(m_usBBTSize) + 2 < d;
    m_rba_start = fits ? d - m_usBBTSize - 2 : 0;
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();

    for (Socket& k : m_socket) k.valid = false;
    if (m_img_blocks > d) {
        Fail(EXC_GENERAL, __LINE__, "Image blks exceed device blks");
        return;
    }
    if (!fits) {
        Fail(EXC_GENERAL, __LINE__, "UBA start block is in RBA area.");
        return;
    }
    // The tables are image blocks D - 2 and D - 1.
    if (m_img_blocks < d) {
        Fail(EXC_GENERAL, __LINE__, "Image blks fewer than device blks: the tables are its last two blocks");
        return;
    }
    m_user_blocks = m_img_blocks - (m_usBBTSize + 2);
    if (m_usBitMaskSize > m_mainarea_sz_bytes) {
        Fail(EXC_GENERAL, __LINE__, "Bit Mask Table Size exceeds the page");
        return;
    }
    if (8ull * m_usBitMaskSize < m_user_blocks) {
        Fail(EXC_GENERAL, __LINE__, "Bit Mask Table Size does not cover the user blocks");
        return;
    }
    if (HalfPage() == 0 || kFirstTablePage + TablePages() > m_pages_per_block) {
        Fail(EXC_GENERAL, __LINE__, "Bad Block Table Size exceeds the table block");
        return;
    }
    // The sizes are the user's: the tables are sized only once they are
    // known to fit the device and the table block.
    for (Socket& k : m_socket) {
        k.table.assign(m_usBBTSize, 0xFF);
        k.bitmask.assign(m_usBitMaskSize, 0xFF);
        k.page.assign(m_page_sz_bytes, 0xFF);
    }
    for (UL b = m_rba_start; b + 2 < d; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagSet(1, d - 2, true);
    m_flashapi_p->BlockFlagSet(1, d - 1, true);
    m_flashapi_p->BlockFlagsCommit();
}

bool BBMgr_MTK_YLK::Report(int s, const char* fmt, UL count) {
    char line[96];
    std::snprintf(line, sizeof line, fmt, static_cast<int>(count), s + 1);
    m_flashapi_p->EvtLogWrite(line);
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

int BBMgr_MTK_YLK::BadBlocksReadNotify() {
    m_base_failed = skipfamily::BaseFailMask(*this);
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base) return base;
    return CalculateReplacementBlks();
}

int BBMgr_MTK_YLK::CalculateReplacementBlks() {
    bool stop = false;
    const UL d = m_dev_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        Socket& k = m_socket[s];
        k.valid = false;
        k.t0 = d - 1;
        k.t1 = d - 2;
        k.cursor = m_rba_start;
        const UL listed = m_bad_blk_listed[s];
        BadBlkTable* list = m_bad_blk_table[s];
        for (UL i = 0; i < listed; ++i) list[i].aux = list[i].block_no;
        // A socket the framework reported is not served or reported again.
        if (m_base_failed & (1u << s)) continue;
        if (listed > m_usBBTSize) {
            stop |= Report(s, "Reserved block array too small, need:%d blocks on DUT%d \n", listed);
            continue;
        }
        std::fill(k.bitmask.begin(), k.bitmask.end(), 0xFF);
        // The table blocks from the top, the replacements from the
        // reserved area's start; neither hands out a bad block or the other's.
        ReplacementWalk walk(*this, s, m_rba_start, d - 1);
        if (!walk.Down(&k.t0) || !walk.Down(&k.t1)) {
            stop |= Report(s, "Bad block Table overflow : %d bad blocks on DUT%d \n", listed);
            continue;
        }
        bool overflow = false;
        UL user_bad = 0;
        for (UL i = 0; i < listed && !overflow; ++i) {
            const UL b = list[i].block_no;
            if (b >= m_rba_start) continue;
            UL r = 0;
            if (!walk.Up(&r) || r > k.t1) {
                overflow = true;
                break;
            }
            list[i].aux = r;
            k.cursor = r + 1;
            k.bitmask[b / 8] = static_cast<uint8_t>(k.bitmask[b / 8] & ~(1u << (b % 8)));
            ++user_bad;
        }
        // Two bytes per entry in the table area of B bytes.
        if (overflow || 2ull * user_bad > m_usBBTSize) {
            for (UL i = 0; i < listed; ++i) list[i].aux = list[i].block_no;
            k.t0 = d - 1;
            k.t1 = d - 2;
            stop |= Report(s, "Bad block Table overflow : %d bad blocks on DUT%d \n", listed);
            continue;
        }
        std::fill(k.table.begin(), k.table.end(), 0xFF);
        UL at = 0;
        for (UL i = 0; i < listed; ++i) {
            const UL b = list[i].block_no;
            if (b >= m_rba_start) continue;
            k.table[at++] = static_cast<uint8_t>(b);
            k.table[at++] = static_cast<uint8_t>(b >> 8);
        }
        k.valid = true;
    }
    return stop ? 1 : 0;
}

void BBMgr_MTK_YLK::BlockNumTranslate(UL block, UL* phys) {
    if (block >= m_dev_blocks) {
        Fail(EXC_OUT_OF_RANGE, __LINE__, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const Socket& k = m_socket[s];
        phys[s] = block;
        if (block == m_dev_blocks - 1) {
            phys[s] = k.valid ? k.t0 : block;
        } else if (block == m_dev_blocks - 2) {
            phys[s] = k.valid ? k.t1 : block;
        } else if (block < m_user_blocks && k.valid) {
            for (UL i = 0; i < m_bad_blk_listed[s]; ++i)
                if (m_bad_blk_table[s][i].block_no == block) {
                    phys[s] = m_bad_blk_table[s][i].aux;
                    break;
                }
        }
    }
}

void BBMgr_MTK_YLK::BuildPage(int s, UL block, UL page, uint8_t* buf) {
    const Socket& k = m_socket[s];
    if (page == 0) {
        buf[12] = static_cast<uint8_t>(k.cursor);
        buf[13] = static_cast<uint8_t>(k.cursor >> 8);
    } else if (page == kBitMaskPage) {
        os::dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));
        std::memcpy(buf, k.bitmask.data(), k.bitmask.size());
    } else {
        os::dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));
        const UL from = (page - kFirstTablePage) * HalfPage();
        const UL n = m_usBBTSize - from < HalfPage() ? m_usBBTSize - from : HalfPage();
        std::memcpy(buf, k.table.data() + from, n);
    }
}

void BBMgr_MTK_YLK::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block >= m_dev_blocks || page >= m_pages_per_block) {
        Fail(EXC_OUT_OF_RANGE, __LINE__, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block + 2 < m_dev_blocks) return;
    const bool built = page == 0 || page == kBitMaskPage ||
                       (page >= kFirstTablePage && page < kFirstTablePage + TablePages());
    if (!built) return;
    uint8_t* image = data[0];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        Socket& k = m_socket[s];
        // A socket left out gets the image's page.
        if (!k.valid) {
            data[s] = image;
            continue;
        }
        uint8_t* buf = k.page.data();
        std::memcpy(buf, image, m_page_sz_bytes);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, 0, nullptr, 16);
        BuildPage(s, block, page, buf);
        if (m_page_size > 512) UpdateECCLargeBlk(buf, m_mainarea_sz_bytes, buf + m_mainarea_sz_bytes, m_spare_sz_bytes);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, 0, nullptr, 16);
        data[s] = buf;
    }
    mode = DATA_MODE_PER_SOCKET;
}

BB_SCHEME_REGISTER(BBMgr_MTK_YLK, "YLK NAND Training", 0x94, "..\\BBMgr_MTK_YLK")
