// "BELVIX UBI Style": partitions taken from a header in image block 0, each
// with a logical extent in the image and a physical extent on the device;
// a partition's image blocks go to its good device blocks in turn.  In the
// UBI partitions every image block whose page 0 is erased, and every spare
// device block of the partition beyond the image's blocks, gets a UBI
// erase-counter header in page 0 (image sequence number from the
// partition's first image block), with a BCH code over GF(2^14) in the
// spare area.
//
// Image header (little-endian u32):
//   bytes 4-7      number of partitions, 1 to 15
//   bytes 512-751  15 x {LStart, LSize, PStart, PSize}: image blocks
//                  LStart + 1 .. LStart + LSize on device blocks PStart ..
//                  PStart + PSize - 1 (16-bit devices: the bytes swapped in
//                  pairs first)
//   bytes 752-766  15 bytes, 1 = UBI partition
// The image blocks of the partitions follow block 0 without gaps; behind
// them each UBI partition numbers PSize - LSize blank blocks, which are its
// spare device blocks.
//
// Header page (main bytes, each 4-byte group of the UBI header's fields
// with its bytes reversed, as the target reads it):
//   0-3 23 49 42 55, 4-7 00 00 00 01, 16-19 00 08 00 00, 20-23 00 10 00 00,
//   24-27 the image sequence bytes, 60-63 the header CRC least significant
//   byte first; 8-15 and 28-59 zero; 64 on 0xFF.
// Spare: per 512-byte sector i, bytes 16i .. 16i + 8 0xFF and 16i + 9 ..
// 16i + 15 the BCH parity of the sector followed by nine 0xFF bytes.
//
// Every header value is checked against the image, the maps and the device
// before anything is flagged or walked.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "platform/os.h"

#define UBI_FILE "..\\BBMgr_BELVIX_UBI"

namespace {
const UL kMaxParts = 15;
const UL kNone = 0xFFFFFFFFu;
const UL kMain = 2048;
const UL kSpare = 64;
const UL kSector = 512;
}  // namespace

class BBMgr_BELVIXUBI : public BBMgr_Qualcomm {
public:
    struct Part {
        UL lstart = 0, lsize = 0, pstart = 0, psize = 0;
    };
    struct Blank {
        UL start = 0, end = 0;  // end exclusive
    };

    explicit BBMgr_BELVIXUBI(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                             UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                             UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                         data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                         mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_BELVIXUBI>(p); }
    ~BBMgr_BELVIXUBI() override { os::dbgprintf("BBMgr_BELVIXUBI: dtor\n"); }

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_img_blocks; }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

private:
    void Fail(unsigned code, int line, const char* fmt, ...) const __attribute__((format(printf, 4, 5)));
    void ReadHeader();
    void CheckHeader();
    void BuildHeaderPage(UL p);
    bool MapBlocks();
    static void SwapEndianBuff(uint8_t* buffer, UL length);
    static void SwapBuff(uint8_t* buffer, UL length);
    bool IsUbi(UL p) const { return m_is_ubifs[p] == 1; }
    bool Erased(const uint8_t* page) const { return std::memcmp(page, m_erased, m_page_sz_bytes) == 0; }

    HostBuffer m_map_buf[MAX_SOCKET_NUM];
    UL* m_map[MAX_SOCKET_NUM] = {};
    HostBuffer m_header_buf[kMaxParts];
    uint8_t* m_header[kMaxParts] = {};
    HostBuffer m_erased_buf;
    uint8_t* m_erased = nullptr;
    Part m_parts[kMaxParts];
    Blank m_blank[kMaxParts];
    UL m_num_partitions = 0;
    UL m_tot_img_blks = 0;
    UL m_tot_real_img_blks = 0;
    uint8_t m_is_ubifs[kMaxParts] = {};
    // Per socket and UBI partition, the device block a blank block without
    // one of its own is addressed at (the partition's highest good block):
    // the algorithm needs a block of the device, the page data leaves it
    // alone there.
    UL m_parking[MAX_SOCKET_NUM][kMaxParts] = {};
    UL m_blank_flag = 0;
    UL m_current_block = 0;
    UL m_reserved_blocks = 1;
    UL MapOf(int s, UL block) const { return (m_map[s] != nullptr && block < m_img_blocks) ? m_map[s][block] : kNone; }
};

BB_SCHEME_REGISTER(BBMgr_BELVIXUBI, "BELVIX UBI Style", 0xfa, UBI_FILE)

void BBMgr_BELVIXUBI::Fail(unsigned code, int line, const char* fmt, ...) const {
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Raise(code, line, UBI_FILE, text);
}

// ---------------------------------------------------------------------------
// Initialize.

void BBMgr_BELVIXUBI::Initialize() {
    os::dbgprintf("BBMgr_BELVIXUBI::Initialize\n");
    BBMgr_Qualcomm::Initialize();
    for (Blank& b : m_blank) b = Blank();
    m_blank_flag = 0;
    m_current_block = 0;
    os::dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", static_cast<int>(m_blank_flag),
                  static_cast<int>(m_current_block));
    // The header page is laid out for four 512-byte sectors and their
    // 16-byte spare runs.
    if (m_mainarea_sz_bytes != kMain || m_spare_sz_bytes != kSpare) {
        Fail(EXC_GENERAL, __LINE__, "BELVIX UBI Style needs pages of %u main and %u spare bytes, the device has %u and %u.",
             static_cast<unsigned>(kMain), static_cast<unsigned>(kSpare), static_cast<unsigned>(m_mainarea_sz_bytes),
             static_cast<unsigned>(m_spare_sz_bytes));
        return;
    }
    if (m_erased == nullptr) {
        m_erased = m_erased_buf.Allocate(m_flashapi_p, m_page_sz_bytes);
        if (m_erased == nullptr) {
            Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
            return;
        }
        std::memset(m_erased, 0xFF, m_page_sz_bytes);
    }
    ReadHeader();
    CheckHeader();

    m_flashapi_p->BlockFlagSet(1, 0, false);
    m_flashapi_p->BlockFlagsCommit();
    for (UL p = 0; p < m_num_partitions; ++p) {
        const Part& t = m_parts[p];
        if (!IsUbi(p) || t.lsize == 0) continue;
        for (UL b = t.lstart + 1; b <= t.lstart + t.lsize; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
        m_flashapi_p->BlockFlagsCommit();
        const UL st = m_tot_img_blks, end = st + t.psize - t.lsize;
        os::dbgprintf("ubi: %d, dwSt = %d, PSize = %d, LSize = %d, dwEnd = %d\n", static_cast<int>(p),
                      static_cast<int>(st), static_cast<int>(t.psize), static_cast<int>(t.lsize),
                      static_cast<int>(end));
        if (!(st < m_img_blocks)) {
            Raise(EXC_ASSERT, __LINE__, UBI_FILE, "assert failed: dwSt < m_img_blocks");
            return;
        }
        if (!(end < m_img_blocks)) {
            Raise(EXC_ASSERT, __LINE__, UBI_FILE, "assert failed: dwEnd < m_img_blocks");
            return;
        }
        m_blank[p] = {st, end};
        for (UL b = st; b < end; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
        m_flashapi_p->BlockFlagsCommit();
        m_tot_img_blks = end;
    }
    for (UL b = m_tot_img_blks; b < m_img_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();
    os::dbgprintf("m_tot_img_blks = %d\n", static_cast<int>(m_tot_img_blks));
    os::dbgprintf("m_tot_real_img_blks = %d\n", static_cast<int>(m_tot_real_img_blks));
    for (UL p = 0; p < kMaxParts; ++p)
        os::dbgprintf("m_Blank_info[%d] start = %d, end = %d\n", static_cast<int>(p),
                      static_cast<int>(m_blank[p].start), static_cast<int>(m_blank[p].end));

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_map[s] != nullptr) continue;
        uint8_t* b = m_map_buf[s].Allocate(m_flashapi_p, 4u * m_img_blocks);
        if (b == nullptr && m_img_blocks != 0) {
            Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
            return;
        }
        m_map[s] = reinterpret_cast<UL*>(b);
        for (UL k = 0; k < m_img_blocks; ++k) m_map[s][k] = kNone;
    }

    // The header pages come from this image: a new image brings new
    // sequence numbers.
    for (UL p = 0; p < m_num_partitions; ++p) {
        if (!IsUbi(p)) {
            os::dbgprintf("UBIFSNONE[%d]\n", static_cast<int>(p));
            continue;
        }
        BuildHeaderPage(p);
    }
    os::dbgprintf("UBI Loading complite\n");
}

void BBMgr_BELVIXUBI::ReadHeader() {
    uint8_t count[4], table[240];
    if (m_flashapi_p->ImageBufGet(4, count, 4) < 4 || m_flashapi_p->ImageBufGet(512, table, 240) < 240 ||
        m_flashapi_p->ImageBufGet(752, m_is_ubifs, kMaxParts) < kMaxParts) {
        Fail(EXC_GENERAL, __LINE__, "Image Error: the image is too short for its partition header.");
        return;
    }
    if (m_data_width == 16) SwapEndianBuff(table, sizeof table);
    m_num_partitions = bo::GetLE32(count);
    os::dbgprintf("m_num_partitions = %d\n", static_cast<int>(m_num_partitions));
    os::dbgprintf("IsUBIFS = ");
    for (UL p = 0; p < kMaxParts; ++p) os::dbgprintf("0x%X ", m_is_ubifs[p]);
    os::dbgprintf("\n");
    for (UL p = 0; p < kMaxParts; ++p) {
        Part& t = m_parts[p];
        t.lstart = bo::GetLE32(table + 16 * p);
        t.lsize = bo::GetLE32(table + 16 * p + 4);
        t.pstart = bo::GetLE32(table + 16 * p + 8);
        t.psize = bo::GetLE32(table + 16 * p + 12);
        os::dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", static_cast<int>(p),
                      static_cast<int>(t.lstart), static_cast<int>(t.lsize), static_cast<int>(t.pstart),
                      static_cast<int>(t.psize));
    }
    m_reserved_blocks = 1;
    m_tot_img_blks = 1;
    if (m_num_partitions == 0) {
        Fail(EXC_GENERAL, __LINE__, "Image Error: Number of Partitions set to 0.");
        return;
    }
    if (m_num_partitions > kMaxParts) {
        Fail(EXC_GENERAL, __LINE__, "Image Error: Number of Partitions %u is above the %u the header holds.",
             static_cast<unsigned>(m_num_partitions), static_cast<unsigned>(kMaxParts));
        return;
    }
    // 64-bit sums: header values cannot wrap the count.
    uint64_t total = 1;
    for (UL p = 0; p < m_num_partitions && m_parts[p].lsize != 0; ++p) total += m_parts[p].lsize;
    if (total > m_img_blocks) {
        Fail(EXC_GENERAL, __LINE__, "Image Error: the partitions hold %llu image blocks, the image has %u.",
             static_cast<unsigned long long>(total), static_cast<unsigned>(m_img_blocks));
        return;
    }
    m_tot_img_blks = static_cast<UL>(total);
    m_tot_real_img_blks = m_tot_img_blks;
    os::dbgprintf("m_tot_img_blks = %d\n", static_cast<int>(m_tot_img_blks));
    os::dbgprintf("m_tot_real_img_blks = %d\n", static_cast<int>(m_tot_real_img_blks));
}

// Every partition that holds image blocks: its image blocks among those the
// header counts, its device blocks inside the device and at least as many
// as its image blocks, and neither extent shared with another partition.
void BBMgr_BELVIXUBI::CheckHeader() {
    for (UL p = 0; p < m_num_partitions; ++p) {
        const Part& t = m_parts[p];
        if (t.lsize == 0) continue;
        const uint64_t lend = static_cast<uint64_t>(t.lstart) + t.lsize;  // last image block
        const uint64_t pend = static_cast<uint64_t>(t.pstart) + t.psize;  // device block after the last
        if (lend + 1 > m_tot_real_img_blks) {
            Fail(EXC_GENERAL, __LINE__,
                 "Image Error: partition %u (image blocks %llu to %llu) lies outside the %u image blocks the header counts.",
                 static_cast<unsigned>(p), static_cast<unsigned long long>(t.lstart) + 1,
                 static_cast<unsigned long long>(lend), static_cast<unsigned>(m_tot_real_img_blks));
            return;
        }
        if (pend > m_dev_blocks) {
            Fail(EXC_GENERAL, __LINE__, "Image Error: partition %u (device blocks %u to %llu) lies outside the device.",
                 static_cast<unsigned>(p), static_cast<unsigned>(t.pstart), static_cast<unsigned long long>(pend) - 1);
            return;
        }
        if (t.psize < t.lsize) {
            Fail(EXC_GENERAL, __LINE__, "Image Error: partition %u holds %u image blocks in %u device blocks.",
                 static_cast<unsigned>(p), static_cast<unsigned>(t.lsize), static_cast<unsigned>(t.psize));
            return;
        }
        for (UL q = 0; q < p; ++q) {
            const Part& o = m_parts[q];
            if (o.lsize == 0) continue;
            if (t.lstart < o.lstart + o.lsize && o.lstart < t.lstart + t.lsize) {
                Fail(EXC_GENERAL, __LINE__, "Image Error: partitions %u and %u share image blocks.",
                     static_cast<unsigned>(q), static_cast<unsigned>(p));
                return;
            }
            if (static_cast<uint64_t>(t.pstart) < static_cast<uint64_t>(o.pstart) + o.psize &&
                static_cast<uint64_t>(o.pstart) < pend) {
                Fail(EXC_GENERAL, __LINE__, "Image Error: partitions %u and %u share device blocks.",
                     static_cast<unsigned>(q), static_cast<unsigned>(p));
                return;
            }
        }
    }
}

void BBMgr_BELVIXUBI::BuildHeaderPage(UL p) {
    const Part& t = m_parts[p];
    uint8_t seq[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint64_t at = static_cast<uint64_t>(m_page_sz_bytes) * (t.lstart + 1) * m_pages_per_block + 24;
    if (t.lsize != 0 && m_flashapi_p->ImageBufGet(at, seq, 4) < 4) {
        Fail(EXC_GENERAL, __LINE__, "Image Error: the image ends before partition %u.", static_cast<unsigned>(p));
        return;
    }
    os::dbgprintf("UBI[%d]'s PartitionStart = %0X\n", static_cast<int>(p), static_cast<unsigned>(t.lstart + 1));
    os::dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", static_cast<int>(p), seq[0], seq[1], seq[2], seq[3]);
    if (m_header[p] == nullptr) {
        m_header[p] = m_header_buf[p].Allocate(m_flashapi_p, m_page_sz_bytes);
        if (m_header[p] == nullptr) {
            Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
            return;
        }
    }
    uint8_t* h = m_header[p];
    std::memset(h, 0xFF, m_page_sz_bytes);
    std::memset(h, 0x00, 64);
    const uint8_t head[24] = {0x23, 0x49, 0x42, 0x55, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0,
                              0,    0,    0,    0,    0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
    std::memcpy(h, head, sizeof head);
    std::memcpy(h + 24, seq, 4);
    // The CRC runs over the fields in the UBI order (each group reversed
    // back) and is stored least significant byte first.
    uint8_t ubi[60];
    std::memcpy(ubi, h, sizeof ubi);
    SwapBuff(ubi, sizeof ubi);
    bo::PutLE32(h + 60, crc32(0xFFFFFFFFu, ubi, sizeof ubi));
    // The four sectors' BCH parity in their spare runs.
    uint8_t* spare = h + kMain;
    uint8_t in[kSector + 9];
    for (UL i = 0; i < kMain / kSector; ++i) {
        std::memcpy(in, h + kSector * i, kSector);
        std::memset(in + kSector, 0xFF, 9);
        if (CalculateECC(in, spare + 16 * i + 9, 14, 4224, 4168, 4, static_cast<int>(sizeof in), 7) != 0) {
            Fail(EXC_GENERAL, __LINE__, "The header page's BCH code could not be computed.");
            return;
        }
    }
    if (m_data_width == 16) SwapEndianBuff(h, m_page_sz_bytes);
}

void BBMgr_BELVIXUBI::SwapEndianBuff(uint8_t* buffer, UL length) {
    for (UL k = 0; k + 1 < length; k += 2) {
        const uint8_t t = buffer[k];
        buffer[k] = buffer[k + 1];
        buffer[k + 1] = t;
    }
}

void BBMgr_BELVIXUBI::SwapBuff(uint8_t* buffer, UL length) {
    for (UL k = 0; k + 3 < length; k += 4) {
        const uint32_t v = bo::GetBE32(buffer + k);
        bo::PutLE32(buffer + k, v);
    }
}

// ---------------------------------------------------------------------------
// Power-up.

int BBMgr_BELVIXUBI::BadBlocksReadNotify() {
    os::dbgprintf("BBMgr_BELVIXUBI::BadBlocksReadNotify\n");
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0 && MapBlocks()) result = 1;
    m_blank_flag = 0;
    m_current_block = 0;
    os::dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", static_cast<int>(m_blank_flag),
                  static_cast<int>(m_current_block));
    return result;
}

// Per socket and partition one walk over the partition's device blocks:
// its good blocks in turn go to the partition's image blocks, then (UBI
// partitions) to its blank blocks.  A block the walk does not reach has no
// device block; it never spills into the next partition.
bool BBMgr_BELVIXUBI::MapBlocks() {
    os::dbgprintf("BBMgr_BELVIXUBI::MapBlocks \n");
    bool stop = false;
    std::vector<uint8_t> bad(m_dev_blocks);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        UL* map = m_map[s];
        if (map == nullptr) return stop;
        for (UL k = 0; k < m_img_blocks; ++k) map[k] = kNone;
        std::fill(bad.begin(), bad.end(), 0);
        const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        for (UL k = 0; k < listed; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            if (b < m_dev_blocks) bad[b] = 1;
        }
        for (UL p = 0; p < m_num_partitions; ++p) {
            const Part& t = m_parts[p];
            if (t.lsize == 0) continue;
            UL count = 0;
            for (UL b = t.pstart; b < t.pstart + t.psize; ++b) count += bad[b];
            os::dbgprintf("part: %d, logBlock = %d, logEnd = %d, PhyBlock = %d, phyEnd = %d\n", static_cast<int>(p),
                          static_cast<int>(t.lstart + 1), static_cast<int>(t.lstart + t.lsize),
                          static_cast<int>(t.pstart), static_cast<int>(t.pstart + t.psize));
            if (count > t.psize - t.lsize) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(p),
                              4 - s);
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    stop = true;
            }
            const bool ubi = IsUbi(p);
            m_parking[s][p] = kNone;
            for (UL b = t.pstart + t.psize; b-- > t.pstart;)
                if (!bad[b]) {
                    m_parking[s][p] = b;
                    break;
                }
            const UL wanted = t.lsize + (ubi ? m_blank[p].end - m_blank[p].start : 0);
            UL k = 0;
            for (UL b = t.pstart; b < t.pstart + t.psize && k < wanted; ++b) {
                if (bad[b]) continue;
                const UL image = k < t.lsize ? t.lstart + 1 + k : m_blank[p].start + (k - t.lsize);
                map[image] = b;
                ++k;
            }
            if (ubi)
                os::dbgprintf("ubi: %d, dwSt = %d, dwNextSt = %d\n", static_cast<int>(p),
                              static_cast<int>(m_blank[p].start), static_cast<int>(m_blank[p].end));
            for (UL j = m_blank[p].start; ubi && j < m_blank[p].end; ++j)
                if (map[j] == kNone) {
                    os::dbgprintf("m_dwBlockMap[%d][%d] = %d --> ", s, static_cast<int>(j), static_cast<int>(kNone));
                    os::dbgprintf("m_dwBlockMap[%d][%d] = %d\n", s, static_cast<int>(j), static_cast<int>(map[j]));
                }
        }
    }
    return stop;
}

void BBMgr_BELVIXUBI::BlockNumTranslate(UL block, UL* phys) {
    UL parked = kMaxParts;
    for (UL p = 0; p < m_num_partitions; ++p)
        if (IsUbi(p) && block >= m_blank[p].start && block < m_blank[p].end) parked = p;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = MapOf(s, block);
        if (phys[s] == kNone && parked != kMaxParts) phys[s] = m_parking[s][parked];
        if (block + 10 > m_tot_img_blks && block < m_tot_img_blks)
            os::dbgprintf("skt = %d, blk = %d, actual blk = %d\n", s, static_cast<int>(block),
                          static_cast<int>(phys[s]));
    }
}

// ---------------------------------------------------------------------------
// Page data.

void BBMgr_BELVIXUBI::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    UL p = kMaxParts;
    bool blank = false;
    for (UL q = 0; q < m_num_partitions && p == kMaxParts; ++q) {
        const Part& t = m_parts[q];
        if (!IsUbi(q) || t.lsize == 0) continue;
        if (block < m_tot_real_img_blks && block > t.lstart && block <= t.lstart + t.lsize) p = q;
        if (block >= m_tot_real_img_blks && block >= m_blank[q].start && block < m_blank[q].end) p = q, blank = true;
    }
    if (p == kMaxParts) return;

    uint8_t* page_data = data[0];
    bool none = false;
    if (!blank) {
        if (block != m_current_block) {
            m_blank_flag = 0;
            m_current_block = 0;
        }
        if (page == 0 && Erased(page_data)) {
            page_data = m_header[p];
            m_blank_flag = 1;
            m_current_block = block;
        } else if (page != 0 && m_blank_flag != 0 && m_current_block == block && Erased(page_data)) {
            // An erased page behind an erased page 0 stays erased; a page
            // with data is written as the image has it.
            none = true;
        }
    } else if (page == 0 && Erased(page_data)) {
        page_data = m_header[p];
    } else {
        none = true;
    }

    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = page_data;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!none && MapOf(s, block) != kNone) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
        if (none)
            os::dbgprintf("Skip to program : block_num == %d && page_num == %d on Skt = %d\n", static_cast<int>(block),
                          static_cast<int>(page), 4 - s);
        else
            os::dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n", 4 - s,
                          static_cast<int>(block), static_cast<int>(page));
    }
}
