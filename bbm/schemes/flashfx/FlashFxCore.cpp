/*
 * Builds, for each socket, a map page that records where bad blocks went, and translates image
 * blocks to match. Initialize sizes the reserved area and the buffers; BadBlocksReadNotify then
 * turns each socket's bad-block list into a work map, stores the replacement block in the list's
 * aux field and writes two copies of the map page. PageDataGet and BlockNumTranslate afterwards
 * only read that state. The per-socket m_valid flag ties them together: without it a socket gets
 * erased header pages and no replacements.
 */
#include "flashfx/FlashFxCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"
#include "ReplacementWalk.h"
#include "platform/os.h"
#include "skip/SkipShaped.h"

using namespace flashfx;

namespace {
const uint8_t kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
}  // namespace

// The style is kept by reference, so it must outlive the scheme.
FlashFxCore::FlashFxCore(const Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                         UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width,
                         UL die_avail_start, UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                         UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset),
      m_style(style) {}

FlashFxCore::~FlashFxCore() { os::dbgprintf("%s: dtor\n", m_style.cls); }

// ---------------------------------------------------------------------------
// Initialize.

void FlashFxCore::Initialize() {
    // Replaces the allowance passed to the constructor, and does so before the base Initialize
    // runs. 1024 blocks give 24, 4096 give 96; the division rounds down.
    const UL d = m_dev_blocks;
    m_blk_bad_max = d * 24 / 1024;
    BadBlockMgr::Initialize();
    SetUpAreas();

    if (m_dev_word_size == 2 && !m_special_bb_mark.built()) {
        // Low bytes of spare words 0 and 2 erased on a good block.
        const bbmark::Entry entries[] = {{0, bbmark::LOW_GOOD}, {2, bbmark::LOW_GOOD}};
        // Built once, since a repeated Initialize finds built() true. Words 7 and 8 are cleared
        // after Build so that its result does not overwrite them.
        m_special_bb_mark.Build(*this, 18, 7, entries, 2, m_style.file);
        m_special_bb_mark.get()[7] = 0;
        m_special_bb_mark.get()[8] = 0;
    }

    char line[96];
    // Needs m_uba_blocks from SetUpAreas. The 64-bit type carries through the whole product, which
    // can pass 32 bits on large devices.
    const unsigned long long words = m_page_size + (m_prog_spare ? m_spare_size : 0);
    std::snprintf(line, sizeof line, "Max user data size = %llu bytes",
                  words * m_dev_word_size * m_uba_blocks * m_pages_per_block);
    m_flashapi_p->EvtLogWrite(line);
}

void FlashFxCore::SetUpAreas() {
    const UL d = m_dev_blocks;
    for (UL& n : m_bad_blk_listed) n = 0;
    const UL m = m_blk_bad_max;

    m_page_buf_bytes = m_page_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_valid[s] = false;
        // Each socket and copy gets its own filler, 0x53 for socket 1 copy 1. It is not handed
        // out, because PageDataGet gives an FF page while m_valid is false.
        for (int c = 0; c < 2; ++c) m_bmp_buf[s][c].assign(m_page_buf_bytes, static_cast<uint8_t>(0x50 + 2 * s + c));
    }
    m_ff_page.assign(m_page_buf_bytes, 0xFF);

    // With 1024 blocks and M = 24 the area is blocks 1000 to 1023.
    m_rba_start = d - m;
    m_rba_size = m;
    if (m_img_blocks > d) {
        Fail(EXC_GENERAL, __LINE__, "Image blks exceed device blks");
        return;
    }
    // The two header blocks follow the user area inside the image.
    if (m_img_blocks < m + 2) {
        // This check also keeps the unsigned subtraction for m_uba_blocks from wrapping.
        Fail(EXC_GENERAL, __LINE__, "Image blks fewer than the reserved area and the two header blocks");
        return;
    }
    // The size test comes first because MapEntries subtracts a 32-byte header from the page size.
    // A 512-byte page holds 120 entries, a 2048-byte page 504.
    if (m_mainarea_sz_bytes < 512 || m > MapEntries()) {
        Fail(EXC_GENERAL, __LINE__, "Reserved area does not fit the map page");
        return;
    }
    m_uba_blocks = m_img_blocks - m;
    m_flashapi_p->BlockFlagSet(1, m_uba_blocks, true);
    m_flashapi_p->BlockFlagSet(1, m_uba_blocks + 1, true);
    m_flashapi_p->BlockFlagsCommit();
}

// ---------------------------------------------------------------------------
// The maps.

bool FlashFxCore::Report(int s, const char* fmt, ...) {
    char line[128];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    m_flashapi_p->EvtLogWrite(line);
    // A zero answer only sets m_stop, which BuildMaps reads after its loop, so the remaining
    // sockets still get their maps. Socket 1 is reported as mask 2.
    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) m_stop = true;
    return false;
}

int FlashFxCore::BadBlocksReadNotify() {
    // The mask is taken before the base handler runs, and BuildMaps uses it to pass over those
    // sockets. A nonzero base answer ends the call with no maps built.
    const unsigned base_failed = skipfamily::BaseFailMask(*this);
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base) return base;
    return BuildMaps(base_failed);
}

int FlashFxCore::BuildMaps(unsigned skip) {
    m_stop = false;
    std::vector<uint32_t> map(MapEntries());
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Everything from an earlier bad-block read is dropped first, so a socket that fails now
        // cannot hand out the previous device's map.
        for (int c = 0; c < 2; ++c) std::memset(m_bmp_buf[s][c].data(), 0x50 + 2 * s + c, m_page_buf_bytes);
        m_valid[s] = false;
        // Gives a socket without a map header blocks inside the device, D - 2 and D - 1.
        m_bmp_block[s] = m_dev_blocks - 2;
        // A socket reported already is not reported again.
        if (skip & (1u << s)) continue;
        const UL listed = m_bad_blk_listed[s];
        // Zero in aux means no replacement to BlockNumTranslate. Block 0 lies below the reserved
        // area, so it cannot be a real replacement.
        for (UL k = 0; k < listed; ++k) m_bad_blk_table[s][k].aux = 0;
        // The list counts user and reserved bad blocks alike, and two blocks are kept for the
        // headers: M = 24 allows 22.
        if (listed > m_rba_size - 2) {
            Report(s, "Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(listed), s + 1);
            continue;
        }
        // These are the map entries less the header pair: 120 - 2, 504 - 2 and, for a 4096-byte
        // page, 1016 - 2.
        const UL limit = m_mainarea_sz_bytes <= 512 ? 118 : m_mainarea_sz_bytes <= 2048 ? 502 : 1014;
        if (listed > limit) {
            Report(s, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed), s + 1);
            continue;
        }
        map.assign(MapEntries(), kFree);
        // The socket was already reported here; leaving m_valid false also disables any aux values
        // set before the failure.
        if (!BuildMap(s, map)) continue;
        m_valid[s] = true;
        WriteMapPage(s, 0, map);
        WriteMapPage(s, 1, map);
    }
    return m_stop ? 1 : 0;
}

bool FlashFxCore::BuildMap(int s, std::vector<uint32_t>& map) {
    return m_style.rule == MapRule::kTopDown ? TopDown(s, map) : BottomUp(s, map);
}

// Reserved bad blocks marked; the header pair on the highest two adjacent
// free blocks above the area's lowest; each user bad block, lowest first, on
// the highest free block left.
bool FlashFxCore::BottomUp(int s, std::vector<uint32_t>& map) {
    const UL d = m_dev_blocks, m = m_rba_size, listed = m_bad_blk_listed[s];
    BadBlkTable* list = m_bad_blk_table[s];
    // Counting down with k-- > 0 copes with an empty list. Entries run from the top: of 1024
    // blocks, 1023 is entry 0 and 1000 is entry 23.
    for (UL k = listed; k-- > 0;) {
        const UL b = list[k].block_no;
        if (b < m_rba_start || b >= d) continue;
        map[d - 1 - b] = kBad;
        char line[64];
        std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(s),
                      static_cast<unsigned>(d - 1 - b));
        m_flashapi_p->EvtLogWrite(line);
    }
    // The pair's first entry e runs from 0 to M - 3 only, so the area's
    // lowest block D - M never holds a header; a socket without such a pair
    // is reported.
    UL e = 0;
    while (e + 2 < m && !(map[e] == kFree && map[e + 1] == kFree)) ++e;
    if (e + 2 >= m)
        return Report(s, "No free block pair for the FlashFX headers in the reserved area on DUT%d \n", s + 1);
    map[e] = map[e + 1] = kHeader;
    // Entry e is the upper block of the pair. With D = 1024 and only block 1023 bad, e = 1 gives
    // blocks 1022 and 1021, and m_bmp_block holds 1021.
    const UL upper = d - 1 - e;
    m_bmp_block[s] = upper - 1;

    ReplacementWalk walk(*this, s, m_rba_start, d - 1);
    // Both header blocks are claimed before the first Down, so that no replacement lands on them.
    walk.Claim(upper);
    walk.Claim(upper - 1);
    for (UL k = 0; k < listed; ++k) {
        const UL b = list[k].block_no;
        if (b >= m_rba_start) continue;
        UL r = 0;
        if (!walk.Down(&r))
            return Report(s, "No free reserved block for bad block %d on DUT%d \n", static_cast<int>(b), s + 1);
        list[k].aux = r;
        // Bad block 5 is recorded as 80000005 in the entry of the block that replaces it.
        map[d - 1 - r] = kReplacementOf + b;
    }
    return true;
}

// The header pair from the top down: a bad block is passed over, a good
// block whose neighbour below is bad is given up with it; then each user bad
// block, lowest first, on the next good block below the pair.
bool FlashFxCore::TopDown(int s, std::vector<uint32_t>& map) {
    const UL d = m_dev_blocks, listed = m_bad_blk_listed[s];
    BadBlkTable* list = m_bad_blk_table[s];
    auto listed_bad = [&](UL b) {
        for (UL k = 0; k < listed; ++k)
            if (list[k].block_no == b) return true;
        return false;
    };
    UL cand = d - 1;
    for (;;) {
        // Tested before any map write, so cand - 1 stays in the area and entry d - cand inside its
        // M entries. With the area at 1000, the last usable pair is 1001 and 1000.
        if (cand < m_rba_start + 1)
            return Report(s, "No free block pair for the FlashFX headers in the reserved area on DUT%d \n", s + 1);
        if (listed_bad(cand)) {
            map[d - 1 - cand] = kBad;
            cand -= 1;
        } else if (listed_bad(cand - 1)) {
            // The good block is entered as bad too. With D = 1024 and block 1022 bad, entries 0
            // and 1 are marked and the search goes on at 1021.
            map[d - 1 - cand] = kBad;
            map[d - cand] = kBad;
            cand -= 2;
        } else {
            break;
        }
    }
    map[d - 1 - cand] = map[d - cand] = kHeader;
    m_bmp_block[s] = cand - 1;
    // Every bad block of the reserved area is marked, reached by the walk
    // or not.
    for (UL k = 0; k < listed; ++k)
        if (list[k].block_no >= m_rba_start && list[k].block_no < d) map[d - 1 - list[k].block_no] = kBad;

    // The conditional keeps the unsigned cand - 2 from wrapping. If the pair fills the area's two
    // lowest blocks, nothing is left below it, and the walk is replaced by one with an empty
    // range, 1 down to 0.
    ReplacementWalk walk(*this, s, m_rba_start, cand >= 2 ? cand - 2 : 0);
    if (cand < 2 + m_rba_start) walk = ReplacementWalk(*this, s, 1, 0);
    for (UL k = 0; k < listed; ++k) {
        const UL b = list[k].block_no;
        // Blocks skipped here keep aux 0 and so translate to themselves.
        if (b >= m_rba_start || b < FirstReplacedBlock()) continue;
        UL r = 0;
        if (!walk.Down(&r))
            return Report(s, "No free reserved block for bad block %d on DUT%d \n", static_cast<int>(b), s + 1);
        list[k].aux = r;
        map[d - 1 - r] = ReplacementEntry(b);
    }
    return true;
}

void FlashFxCore::HeaderFields(uint32_t& start, uint32_t& size_code, uint32_t& reserve) const {
    start = m_rba_start;
    const uint64_t block_bytes = static_cast<uint64_t>(m_mainarea_sz_bytes) * m_pages_per_block;
    size_code = static_cast<uint32_t>(block_bytes);
    // A block size of 2^15 to 2^21 bytes is stored as its exponent: 2048 x 64 = 131072 gives 17.
    // Other sizes stay a byte count, such as 16384 for 512 x 32.
    for (uint32_t lg = 15; lg <= 21; ++lg)
        if (block_bytes == (1ull << lg)) size_code = lg;
    reserve = m_rba_size;
}

void FlashFxCore::WriteMapPage(int s, int copy, const std::vector<uint32_t>& map) {
    uint8_t* p = m_bmp_buf[s][copy].data();
    // Bytes not written below stay FF: 24-25, 30-31 and the spare area.
    std::memset(p, 0xFF, m_page_buf_bytes);
    std::memcpy(p, kSignature, sizeof kSignature);

    uint32_t start = 0, size_code = 0, reserve = 0;
    HeaderFields(start, size_code, reserve);
    // The parity bit takes the top bit of each stored width, 31 or 15, so the plain values must
    // leave that bit free.
    InsertParityBit(start, 1, 31);
    InsertParityBit(size_code, 1, 15);
    uint16_t m = static_cast<uint16_t>(reserve);
    InsertParityBit(m, 1, 15);

    bo::PutLE32(p + 8, start);
    bo::PutLE16(p + 12, size_code);
    bo::PutLE16(p + 14, copy == 0 ? 0x0000 : 0xFFFF);
    bo::PutLE32(p + 16, start);
    bo::PutLE16(p + 20, size_code);
    bo::PutLE16(p + 22, m_mainarea_sz_bytes <= 512 ? 512 : 2048);
    bo::PutLE16(p + 26, m);
    bo::PutLE16(p + 28, m);
    // Entries past the reserved area are written as well and read as free; on a 2048-byte page the
    // 504 entries end exactly at byte 2048.
    for (UL e = 0; e < MapEntries(); ++e) bo::PutLE32(p + 32 + 4 * e, map[e]);

    // On x16 every 16-bit unit goes high byte first, so that the device
    // words carry the values an x8 device's byte pairs do.
    if (m_dev_word_size == 2)
        for (UL i = 0; i + 1 < m_mainarea_sz_bytes; i += 2) std::swap(p[i], p[i + 1]);

    if (m_style.code == MapCode::kMonahans6) {
        uint8_t* spare = p + m_mainarea_sz_bytes;
        // The code is computed after the x16 byte swap, over the bytes as they will be programmed,
        // and i ^ 1 swaps the code bytes the same way. 64 spare bytes hold exactly four codes, at
        // 40, 46, 52 and 58.
        for (UL k = 0; k < m_mainarea_sz_bytes / 512 && 46 + 6 * k <= m_spare_sz_bytes; ++k) {
            uint8_t code[6];
            ECC_Monahans_6BYTE(p + 512 * k, code, static_cast<unsigned char>(m_dev_word_size));
            for (int i = 0; i < 6; ++i) spare[40 + 6 * k + i] = m_dev_word_size == 2 ? code[i ^ 1] : code[i];
        }
    }
}

// ---------------------------------------------------------------------------
// Pages and translation.

UL FlashFxCore::NumWordsProgPerPageGet(UL block, UL /*page*/) {
    // Header blocks include the spare area even when the job leaves it out, so that their spare
    // codes are programmed.
    return (block < m_uba_blocks && !m_prog_spare) ? m_page_size : m_page_size + m_spare_size;
}

UL FlashFxCore::NumWordsReadPerPageGet(UL /*block*/, UL /*page*/) {
    return m_prog_spare ? m_page_size + m_spare_size : m_page_size;
}

void FlashFxCore::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block < m_uba_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    const UL copy = block - m_uba_blocks;
    if (copy >= 2) {
        Fail(EXC_ASSERT, __LINE__, "assert failed: bmp_copy<2 && bmp_copy>=0");
        return;
    }
    if (page >= m_pages_per_block) {
        Fail(EXC_OUT_OF_RANGE, __LINE__, nullptr);
        return;
    }
    // Only page 0 differs between sockets; the other header pages share one FF buffer in common
    // mode.
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_valid[s] ? m_bmp_buf[s][copy].data() : m_ff_page.data();
        return;
    }
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_ff_page.data();
}

void FlashFxCore::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Handled before the m_valid test, so sockets without a map get header positions too. With
        // H = 1000 and m_bmp_block = 1020, image block 1001 goes to 1021.
        if (block == m_uba_blocks || block == m_uba_blocks + 1) {
            phys[s] = m_bmp_block[s] + (block - m_uba_blocks);
            continue;
        }
        phys[s] = block;
        if (!m_valid[s]) continue;
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_table[s][k].block_no == block && m_bad_blk_table[s][k].aux != 0) {
                phys[s] = m_bad_blk_table[s][k].aux;
                break;
            }
    }
}
