/*
 * Lays out an Icera NAND image as header copies at the start of the device, boot-code copies
 * behind them and up to five file-system partitions. Initialize reads the settings, works out how
 * many bad blocks each area can absorb and allocates the buffers the other methods use, so it has
 * to succeed first. BadBlocksReadNotify then holds each socket's bad-block list against those
 * limits, and BlockNumTranslate skips bad blocks within one area at a time. PageDataGet replaces
 * pages 0 and 1 of the header blocks with a header and a bad-block bitmap made for each socket.
 * The BB_Table methods go the other way and collect the bitmaps read from a device into m_info.
 */
#include "icera/IceraLayout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"
#include "LM_Phapi.h"
#include "platform/os.h"

namespace {
// Given as the physical block when a walk ends past the device, and written into the header for a
// boot copy that has no place.
const UL UNMAPPED = 0xFFFFFFFFu;
// Fragments run straight through main and spare bytes: a page of 2048 + 64 bytes is four
// fragments, and the last one, from byte 1584, contains the whole spare area.
const UL kFragment = 528;
// Partition 0 takes its start from "Filesystem Start Block", so "1st" is used only in the name of
// its block-count setting.
const char* const kOrdinal[BBMgr_IceraLayout::MAX_FS_PARTITIONS] = {"1st", "2nd", "3rd", "4th", "5th"};
}  // namespace

BBMgr_IceraLayout::BBMgr_IceraLayout(const IceraStyle& style, BBMGR_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BBMGR_SCHEME_CTOR_ARGS), m_style(style) {}

// The buffers go back to the host with their owners.
BBMgr_IceraLayout::~BBMgr_IceraLayout() = default;

// Text beyond 255 characters is cut. The finished text is passed through "%s" so that a percent
// sign in it is not taken as a format again.
void BBMgr_IceraLayout::Debug(const char* fmt, ...) const {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    os::dbgprintf("%s", text);
}

// The image is limited to what remains when the allowed bad blocks are set aside: 1024 device
// blocks with 20 allowed leave at most 1004. An allowance as large as the device gives 0 instead
// of a wrapped number.
UL BBMgr_IceraLayout::NumBlocksProgGet() {
    const UL avail = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return std::min(m_img_blocks, avail);
}

// A partition that starts at or beyond the programmed blocks is unused, which is how Initialize
// marks one without a valid start. The cast is needed only because NumBlocksProgGet is not const;
// it changes nothing.
bool BBMgr_IceraLayout::FsUsed(int p) const {
    return m_fs_start[p] < const_cast<BBMgr_IceraLayout*>(this)->NumBlocksProgGet() && m_fs_blocks[p] != 0;
}

// Gives the partition whose data blocks hold this image block, or -1 for a gap. Subtracting the
// start first avoids an overflow of start + count.
int BBMgr_IceraLayout::FindFSPartition(UL block) const {
    for (int p = 0; p < MAX_FS_PARTITIONS; ++p)
        if (FsUsed(p) && m_fs_start[p] <= block && block - m_fs_start[p] < m_fs_blocks[p]) return p;
    return -1;
}

// ---------------------------------------------------------------------------
// Initialize.

void BBMgr_IceraLayout::Initialize() {
    Debug("%s::Initialize ()\n", m_style.class_name);
    Debug("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
          static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes), static_cast<int>(m_page_sz_bytes));
    BadBlockMgr::Initialize();

    // These defaults stand before the settings are asked for, so they hold wherever SFValueGet
    // writes nothing.
    m_header_copies = 4;
    m_max_bb_header = 0;
    m_boot_blocks = 1;
    m_boot_copies = 4;
    m_fs_image_start = 16;
    m_flashapi_p->SFValueGet("ICERA: Header Copies", &m_header_copies);
    m_flashapi_p->SFValueGet("ICERA: Boot Code Blocks", &m_boot_blocks);
    m_flashapi_p->SFValueGet("ICERA: Boot Code Copies", &m_boot_copies);
    m_flashapi_p->SFValueGet("ICERA: Filesystem Start Block", &m_fs_image_start);
    m_flashapi_p->SFValueGet("ICERA: Max BB in Header Area", &m_max_bb_header);
    // Without a header copy the loader finds nothing, and the limit below
    // would be counted from a wrapped number.
    if (m_header_copies == 0) {
        Fail(__LINE__, "ICERA: Header Copies must be at least 1.");
        return;
    }
    // The limit keeps at least two header copies on good blocks: with 4 copies at most 2 bad
    // blocks may be allowed.
    if (m_max_bb_header >= m_header_copies - 1) {
        Fail(__LINE__, "Too many BB allowed in header area!");
        return;
    }

    const UL N = NumBlocksProgGet();
    const UL M = m_blk_bad_max;
    for (int p = 0; p < MAX_FS_PARTITIONS; ++p) {
        char name[64];
        if (p == 0) {
            m_fs_start[0] = m_fs_image_start;
        } else {
            // A start is accepted only above the previous partition's start and below N. Once one
            // partition keeps N, no later one can pass this test, so the used starts strictly
            // ascend and the unused ones come last.
            m_fs_start[p] = N;
            std::snprintf(name, sizeof name, "ICERA: Filesystem %s Partition Start Block", kOrdinal[p]);
            UL v = 0;
            if (m_flashapi_p->SFValueGet(name, &v) && v > m_fs_start[p - 1] && v < N) m_fs_start[p] = v;
        }
        // Without a valid block count the partition runs to N. A setting can only shorten it: with
        // N = 1004 and start 16 the default is 988 blocks, and a setting of 100 ends the partition
        // at block 115.
        m_fs_blocks[p] = m_fs_start[p] < N ? N - m_fs_start[p] : 0;
        std::snprintf(name, sizeof name, "ICERA: Filesystem %s Partition Blocks", kOrdinal[p]);
        UL v = 0;
        if (m_flashapi_p->SFValueGet(name, &v) && v != 0 && m_fs_start[p] < N && v < N - m_fs_start[p])
            m_fs_blocks[p] = v;
    }
    for (int p = 0; p < MAX_FS_PARTITIONS; ++p) {
        // The last used partition keeps this value, as there is no later start to limit it.
        m_fs_max_bb[p] = M;
        if (!FsUsed(p)) continue;
        for (int q = 0; q < MAX_FS_PARTITIONS; ++q) {
            // Because the starts ascend, the first hit is the next partition, and the break below
            // stops there.
            if (!(m_fs_start[q] < N && m_fs_start[q] > m_fs_start[p])) continue;
            // The gap up to the next partition is the reserve for bad blocks: start 16 with 100
            // blocks and a next start of 120 leave 4. It is signed because an overlap makes it
            // negative; a partition that runs to N by default overlaps its successor, so one with
            // a successor needs its own block count.
            const int64_t room = static_cast<int64_t>(m_fs_start[q]) - (static_cast<int64_t>(m_fs_start[p]) + m_fs_blocks[p]);
            if (room < 0) {
                Debug("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", p,
                      static_cast<int>(m_fs_start[p]), static_cast<int>(m_fs_blocks[p]), static_cast<int>(room));
                Debug("ERROR, next FS partition[#%d], start blok = #%d\n", q, static_cast<int>(m_fs_start[q]));
                Fail(__LINE__, "FS partition settings overlapped!");
                return;
            }
            m_fs_max_bb[p] = static_cast<UL>(room);
            break;
        }
    }
    // Computed in 64 bits so that large settings cannot wrap and slip under the file-system start.
    // The defaults give 4 + 1 x 4 = 8, which leaves blocks 8 to 15 as the boot reserve.
    const uint64_t boot_end = static_cast<uint64_t>(m_header_copies) + static_cast<uint64_t>(m_boot_blocks) * m_boot_copies;
    if (m_fs_image_start < boot_end) {
        Fail(__LINE__, "Filesystem start block error");
        return;
    }
    // The blocks up to the file-system start are walked below.
    if (m_fs_image_start > m_dev_blocks) {
        Fail(__LINE__, "ICERA: Filesystem Start Block lies beyond the device.");
        return;
    }
    m_boot_reserve = static_cast<UL>(m_fs_image_start - boot_end);

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostBuffer* bufs[3] = {&m_header_buf[s], &m_bitmap_buf[s], &m_work_buf[s]};
        for (HostBuffer* b : bufs) {
            // Buffers from an earlier Initialize are kept rather than allocated again.
            if (b->get() != nullptr) continue;
            if (b->Allocate(m_flashapi_p, m_page_sz_bytes) == nullptr) {
                Fail(__LINE__, "Not enough host memory for the Icera page buffers.");
                return;
            }
        }
    }

    // A geometry the 4-bit code cannot serve is refused before any block is
    // flagged or programmed (the work page is scratch until the first page).
    if (m_style.bch4) {
        std::memset(m_work_buf[0].get(), 0xFF, m_page_sz_bytes);
        // No further message is raised here; the helper has dealt with the refusal itself.
        if (Calculate4bitECC(m_work_buf[0].get()) != 0) return;
    }

    // Flags the blocks that carry no image data: the boot reserve here, and in the next loop the
    // gaps between and behind the partitions.
    for (UL b = static_cast<UL>(boot_end); b < m_fs_image_start; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    for (UL b = m_fs_image_start; b < N; ++b)
        if (FindFSPartition(b) < 0) m_flashapi_p->BlockFlagSet(1, b, false);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_bad_blk_listed[s] = 0;

    // The user area starts at block 0, the reserved area is the top M
    // blocks: only these two can fail.
    if (m_img_blocks > m_dev_blocks) {
        Fail(__LINE__, "Image blks exceed device blks");
        return;
    }
    if (M >= m_dev_blocks) {
        Fail(__LINE__, "UBA start block is in RBA area.");
        return;
    }
    // The commit stands behind the last geometry checks, so a refused layout returns without
    // reaching it.
    m_flashapi_p->BlockFlagsCommit();

    if (m_info == nullptr) {
        // One byte per device block, in which bit s means bad on socket s.
        m_info = m_info_buf.Allocate(m_flashapi_p, m_dev_blocks ? m_dev_blocks : 1);
        if (m_info == nullptr) {
            ExcErrorMsg(EXC_ASSERT, __LINE__ + m_style.line_shift, m_style.file, "assert failed: m_BadBlockInfo_p");
            return;
        }
        std::memset(m_info, 0, m_dev_blocks);
    }

    Debug("%s:\n", m_style.class_name);
    Debug("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", static_cast<int>(m_header_copies),
          static_cast<int>(m_max_bb_header));
    Debug("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
          static_cast<int>(m_boot_blocks), static_cast<int>(m_boot_copies), static_cast<int>(m_fs_image_start));
    for (int p = 0; p < MAX_FS_PARTITIONS; ++p)
        if (FsUsed(p))
            Debug("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", p,
                  static_cast<int>(m_fs_start[p]), static_cast<int>(m_fs_blocks[p]), static_cast<int>(m_fs_max_bb[p]));
}

// ---------------------------------------------------------------------------
// Power-up.

int BBMgr_IceraLayout::BadBlocksReadNotify() {
    // A result of 0 lets the job go on and 1 stops it. A socket over its limit stops the job only
    // if SocketFailReport answers 0; otherwise the next socket is checked.
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM && result == 0; ++s) {
        // Messages count the sockets downwards, so socket 0 is shown as DUT4 and socket 3 as DUT1.
        const int n = 4 - s;
        const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        UL h = 0, k = 0, c[MAX_FS_PARTITIONS] = {};
        for (UL i = 0; i < listed; ++i) {
            const UL b = m_bad_blk_table[s][i].block_no;
            if (b < m_header_copies) ++h;
            else if (b < m_fs_image_start) ++k;
            // The range covers the reserve as well as the data blocks, because skipped data moves
            // into it and a bad block there uses up room too. With start 16, 100 blocks and a
            // reserve of 4, blocks 16 to 119 are counted.
            for (int p = 0; p < MAX_FS_PARTITIONS; ++p)
                if (FsUsed(p) && b >= m_fs_start[p] &&
                    static_cast<uint64_t>(b) < static_cast<uint64_t>(m_fs_start[p]) + m_fs_blocks[p] + m_fs_max_bb[p])
                    ++c[p];
        }
        auto report = [&](const char* msg) {
            m_flashapi_p->EvtLogWrite(msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                result = 1;
        };
        char msg[160];
        // The areas are tested in device order, and a header or boot failure hides the later ones
        // of that socket, so it gives a single message. Several partitions may each be reported.
        if (h > m_max_bb_header) {
            std::snprintf(msg, sizeof msg,
                          "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(h), n, static_cast<int>(m_max_bb_header));
            report(msg);
        } else if (k > m_boot_reserve) {
            std::snprintf(msg, sizeof msg,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(k), n, static_cast<int>(m_boot_reserve));
            report(msg);
        } else {
            for (int p = 0; p < MAX_FS_PARTITIONS && result == 0; ++p) {
                if (!FsUsed(p) || c[p] <= m_fs_max_bb[p]) continue;
                std::snprintf(msg, sizeof msg,
                              "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                              static_cast<int>(c[p]), p, n, static_cast<int>(m_fs_max_bb[p]));
                report(msg);
            }
        }
    }
    return result;
}

// Clears what an earlier device left, because BB_TableAnalyzeResult only ever adds bits to m_info.
// The value -1 means that no table page has been accepted yet.
int BBMgr_IceraLayout::BB_InitialHandleBBMark() {
    if (m_info != nullptr) std::memset(m_info, 0, m_dev_blocks);
    m_last_table_page = -1;
    return 1;
}

// Table page number index is page 1 of header copy index, where PageDataGet places the bitmap. The
// answer 0 ends the sequence after the last copy.
int BBMgr_IceraLayout::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || static_cast<UL>(index) >= m_header_copies) return 0;
    block = index;
    page = 1;
    return 1;
}

// The result is given out only when the last accepted page was that of the last header copy, index
// 3 with four copies; before that the collection may be incomplete.
int BBMgr_IceraLayout::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || m_info == nullptr || m_last_table_page < 0 ||
        static_cast<UL>(m_last_table_page) != m_header_copies - 1)
        return 0;
    std::memcpy(info, m_info, m_dev_blocks);
    return 1;
}

// Exchanges the bytes of each 16-bit word between device and natural order. It is its own inverse,
// so callers use it in pairs around byte-wise edits, and on an 8-bit device it does nothing.
void BBMgr_IceraLayout::Swap16(uint8_t* page) const {
    if (m_data_width != 16) return;
    for (UL i = 0; i + 1 < m_page_sz_bytes; i += 2) std::swap(page[i], page[i + 1]);
}

// Whether the fragment codes of a page read back hold (the page as the
// device holds it for the 4-bit code, in natural order for the other).
bool BBMgr_IceraLayout::CodesHold(uint8_t* page, int s, int index) {
    const UL fragments = m_page_sz_bytes / kFragment;
    if (m_style.bch4) {
        // The check computes the parity anew over the page and compares the whole spare area with
        // the saved one, so on return the page holds the computed parity and not the one read.
        std::vector<uint8_t> spare(page + m_mainarea_sz_bytes, page + m_page_sz_bytes);
        if (Calculate4bitECC(page) != 0) return false;
        return std::equal(spare.begin(), spare.end(), page + m_mainarea_sz_bytes);
    }
    for (UL f = 0; f < fragments; ++f) {
        const UL at = m_mainarea_sz_bytes + 16 * f + 8;
        if (at + 1 >= m_page_sz_bytes) return false;
        const uint16_t stored = bo::GetLE16(page + at);
        // The code was formed with its own two bytes at zero, so they are cleared for the
        // calculation. They must be put back before the next fragment: on a 2112-byte page the
        // last fragment covers the codes of all the others.
        page[at] = page[at + 1] = 0;
        const uint32_t code = mphalnand_ECCCalculate(page + kFragment * f, kFragment);
        bo::PutLE16(page + at, stored);
        if (code != stored) {
            Debug("%s::BB_TableAnalyzeResult pageindex = #%d\n", m_style.class_name, index);
            Debug("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", s,
                  static_cast<unsigned>(f), static_cast<int>(at), static_cast<int>(kFragment * f));
            Debug("ecc = 0x%X, realecc = 0x%X\n", static_cast<unsigned>(code), static_cast<unsigned>(stored));
            return false;
        }
    }
    return true;
}

// Adds one table page of each active socket to m_info. A code mismatch on one socket rejects the
// whole index with 0 and leaves m_last_table_page alone, though sockets handled before it have
// already added their bits.
int BBMgr_IceraLayout::BB_TableAnalyzeResult(int index, uint16_t** pages) {
    if (index < 0 || static_cast<UL>(index) >= m_header_copies || pages == nullptr || m_info == nullptr) return 0;
    const unsigned char active = ::ActiveDUTMaskGet();
    const UL words = m_page_size + m_spare_size;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!((active >> s) & 1u) || pages[s] == nullptr) continue;
        uint8_t* work = m_work_buf[s].get();
        if (work == nullptr) return 0;
        std::memset(work, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(work, reinterpret_cast<uint8_t*>(pages[s]), words, 0);
        // The 4-bit code is checked in device order and the 14-bit code in natural order, hence
        // the exchange for the latter alone.
        if (!m_style.bch4) Swap16(work);
        if (!CodesHold(work, s, index)) {
            m_flashapi_p->EvtLogWrite("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
        // The page is fetched afresh because CodesHold may have changed its copy, and because the
        // two codes leave it in different byte orders. After the exchange below, both styles have
        // the bitmap in natural order.
        std::memset(work, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(work, reinterpret_cast<uint8_t*>(pages[s]), words, 0);
        Swap16(work);
        // One bit per block, set when bad; bits past the device are not blocks.
        for (UL j = 0; j < m_mainarea_sz_bytes && 8 * static_cast<uint64_t>(j) < m_dev_blocks; ++j)
            for (UL i = 0; i < 8; ++i)
                if (((work[j] >> i) & 1u) && 8 * j + i < m_dev_blocks)
                    m_info[8 * j + i] = static_cast<uint8_t>(m_info[8 * j + i] | (1u << s));
    }
    // Recorded only after every active socket has passed.
    m_last_table_page = index;
    return 1;
}

// ---------------------------------------------------------------------------
// Translation and pages.

void BBMgr_IceraLayout::Skip(UL block, UL start, UL* phys) {
    // The walk begins at start, so bad blocks before it do not shift this area. A result past the
    // device becomes UNMAPPED for that socket alone.
    BlockNumTranslate_Skip(block, phys, start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] >= m_dev_blocks) phys[s] = UNMAPPED;
}

void BBMgr_IceraLayout::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
    // Header copies stay in place even on a bad block. Such a copy is given up for that socket,
    // where PageDataGet hands out no data, and is not moved.
    if (block < m_header_copies) return;
    if (block < m_fs_image_start) {
        Skip(block, m_header_copies, phys);
        return;
    }
    const int p = FindFSPartition(block);
    // Counting from the partition's own start keeps its first block independent of bad blocks in
    // earlier partitions. Blocks in a gap are counted from the start of the whole file-system
    // area.
    Skip(block, p >= 0 ? m_fs_start[p] : m_fs_image_start, phys);
}

// A socket without a table counts as having no bad blocks.
bool BBMgr_IceraLayout::Listed(int s, UL block) const {
    const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
    for (UL i = 0; i < listed; ++i)
        if (m_bad_blk_table[s][i].block_no == block) return true;
    return false;
}

// Works on a copy of the image page, since all sockets build from the same source. The
// little-endian fields are set in natural order, between the two exchanges; copies needs a fifth
// entry only for the 4-bit style.
void BBMgr_IceraLayout::BuildHeader(int s, UL copy, const uint8_t* image, const UL* copies) {
    uint8_t* page = m_header_buf[s].get();
    std::memcpy(page, image, m_page_sz_bytes);
    Swap16(page);
    bo::PutLE32(page + 16, m_dev_blocks);
    bo::PutLE32(page + 20, copy & 0xFF);
    for (int i = 0; i < 4; ++i) bo::PutLE32(page + 24 + 4 * i, copies[i]);
    if (m_style.bch4) bo::PutLE32(page + 56, copies[4]);
    // The checksum comes after all other fields because it covers bytes 4 to 59, including the
    // fifth block number at 56. It is stored in bytes 0 to 3, outside its own range.
    bo::PutLE32(page, CalculateChecksumI4(page + 4, 56));
    Swap16(page);
}

// Block b is bit b % 8 of byte b / 8, so block 19 sets bit 3 of byte 2. The main area is cleared
// first, so no bad block of an earlier build remains.
void BBMgr_IceraLayout::BuildBitmap(int s) {
    uint8_t* page = m_bitmap_buf[s].get();
    std::memset(page, 0, m_mainarea_sz_bytes);
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
    for (UL i = 0; i < listed; ++i) {
        const UL b = m_bad_blk_table[s][i].block_no;
        // Blocks beyond the bitmap are dropped so that they cannot reach the spare bytes; 2048
        // main bytes have room for 16384 blocks.
        if (b / 8 < m_mainarea_sz_bytes) page[b / 8] = static_cast<uint8_t>(page[b / 8] | (1u << (b % 8)));
    }
    Swap16(page);
}

int BBMgr_IceraLayout::Calculate4bitECC(uint8_t* page) {
    // The code takes the page as 32-bit units; the byte exchange refuses a
    // page that is not whole units before it changes anything.
    if (m_page_sz_bytes % 4 != 0) {
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 32);
        return -1;
    }
    if (::Calculate4bitECC(page, m_page_sz_bytes, m_mainarea_sz_bytes, m_data_width) != 0) {
        Fail(__LINE__, "The spare area cannot hold the 4-bit ECC parity of every 528-byte fragment.");
        return -1;
    }
    return 0;
}

// Takes and returns the page in device order. The result of the 4-bit calculation is not looked at
// here, as Initialize has already tried it on this page geometry.
void BBMgr_IceraLayout::AddCodes(uint8_t* page) {
    if (m_style.bch4) {
        Calculate4bitECC(page);
        return;
    }
    Swap16(page);
    const UL fragments = m_page_sz_bytes / kFragment;
    for (UL f = 0; f < fragments; ++f) {
        const UL at = m_mainarea_sz_bytes + 16 * f + 8;
        if (at + 1 >= m_page_sz_bytes) break;
        // Ascending order matters: on a 2112-byte page the last fragment contains the codes at
        // bytes 2056, 2072 and 2088, which must be final before its own code at 2104 is formed.
        // CodesHold repeats the same order.
        page[at] = page[at + 1] = 0;
        bo::PutLE16(page + at, static_cast<uint16_t>(mphalnand_ECCCalculate(page + kFragment * f, kFragment)));
    }
    Swap16(page);
}

void BBMgr_IceraLayout::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    // From here on only header blocks are handled; boot and file-system pages go out as the base
    // class delivered them.
    if (block >= m_header_copies) return;
    if (page <= 1) {
        mode = DATA_MODE_PER_SOCKET;
        UL copies[5][MAX_SOCKET_NUM] = {};
        if (page == 0) {
            // Four copies are always described, also when fewer are laid
            // out: a copy that would lie past the device is named
            // 0xFFFFFFFF there rather than stopping the job.
            const uint64_t hc = m_header_copies, bb = m_boot_blocks;
            // The walk starts at the same block as the one BlockNumTranslate uses for the boot
            // area, so the header names the blocks where the boot copies really land on that
            // socket.
            auto field = [&](uint64_t image_block, UL* out) {
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                    const uint64_t b = image_block < m_dev_blocks ? SkipWalk(s, static_cast<UL>(image_block), m_header_copies)
                                                                  : image_block;
                    out[s] = b < m_dev_blocks ? static_cast<UL>(b) : UNMAPPED;
                }
            };
            // Four header copies and three boot blocks per copy give image blocks 4, 7, 10 and 13,
            // and the extra field below names 4 + 12 - 1 = 15, the end of the last copy.
            for (UL i = 0; i < 4; ++i) field(hc + i * bb, copies[i]);
            if (m_style.bch4) field(hc + 4 * bb - 1, copies[4]);
        }
        // Saved before the loop, because the first pass points data[0] at a work buffer while the
        // later sockets still need the image page.
        const uint8_t* image = data[0];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* built = nullptr;
            if (page == 0) {
                const UL mine[5] = {copies[0][s], copies[1][s], copies[2][s], copies[3][s], copies[4][s]};
                BuildHeader(s, block, image, mine);
                built = m_header_buf[s].get();
            } else {
                BuildBitmap(s);
                built = m_bitmap_buf[s].get();
            }
            uint8_t* work = m_work_buf[s].get();
            // Codes are added to a copy, so the header and bitmap buffers stay as built.
            std::memcpy(work, built, m_page_sz_bytes);
            AddCodes(work);
            data[s] = work;
        }
    }
    // Applies to every page of a header block, not just the two that are built: a socket on which
    // this block is listed as bad gets a null pointer instead of data, which forces the per-socket
    // mode.
    if (m_max_bb_header != 0) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!Listed(s, block)) continue;
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
    }
}
