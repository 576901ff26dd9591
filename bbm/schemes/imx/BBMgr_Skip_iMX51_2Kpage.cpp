// "Skip_iMX51_2Kpage" (0xc5): the whole device laid out by the linear skip
// from block 0; partitions given in main-area bytes ("SMP Partition n
// Start/End/Length") only choose which image blocks take part.  The last
// two image blocks carry a Linux MTD style bad-block table of the socket
// (the mirror "1tbB" in image block D - 2, the table "Bbt0" in D - 1), each
// page protected by an 8-byte BCH code over its first 520 bytes.
//
// The two table blocks are placed per socket from the device end downward
// on good blocks (the table on the highest, the mirror on the next below),
// above every data block the job programs; a socket without two such blocks
// is failed.  Image blocks between the skip's room and the table blocks have
// no device block and take no part.  The settings are refused when they
// would overrun the table (more than 2048 blocks), the partition arrays
// (more than 16) or a partition's window (Length above its size), or put
// data where the skip has no device block; an image holding data in a
// block the job leaves out (a partition's reserve, the blocks after the
// last partition, those the skip has no device block for) is refused.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "ImageData.h"
#include "ImxSkipTop.h"
#include "MtdBBTable.h"
#include "ReplacementWalk.h"
#include "platform/os.h"

#define IMX51_2K_FILE "..\\BBMgr_Skip_iMX51_2Kpage"

namespace {
const UL kMaxParts = 16;
const UL kTableBytes = 512;
const UL kCoded = 520;
const UL kMain = 2048;
}  // namespace

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_ImxSkipTop {
public:
    BBMgr_Skip_iMX51_2Kpage(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                            UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                            UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_ImxSkipTop(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                           flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                           dev_avail_size, mark_offset),
          m_main_bytes(page_size * m_dev_word_size),
          m_page_bytes_all((page_size + spare_size) * m_dev_word_size) {
        UL offset = 0;
        if (m_flashapi_p != nullptr && m_flashapi_p->SFValueGet("Bad Block Marker Offset", &offset))
            m_bb_mark_offset = offset;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_iMX51_2Kpage>(p); }
    ~BBMgr_Skip_iMX51_2Kpage() override { os::dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_image_judged = false;
        ReadPartitions();
        if (m_main_bytes != kMain) {
            os::dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
            Fail(EXC_OUT_OF_RANGE, __LINE__, "BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.");
        }
        if (m_dev_blocks > MtdBBTable::Capacity(kTableBytes))
            Fail(EXC_OUT_OF_RANGE, __LINE__, "Skip_iMX51_2Kpage: the bad-block table describes at most 2048 blocks.");
        if (m_dev_blocks < m_blk_bad_max + 2)
            Fail(EXC_OUT_OF_RANGE, __LINE__, "Skip_iMX51_2Kpage: the device has no room for the skip and the table.");
        CheckData();

        if (!AllocateMaps()) Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
        SetFlags();

        if (m_tables.get() == nullptr) {
            if (m_tables.Allocate(m_flashapi_p, MAX_SOCKET_NUM * 2 * m_page_bytes_all) == nullptr)
                Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                std::memset(Mirror(s), 0xFF, 2 * m_page_bytes_all);
                BuildPage(Mirror(s), MtdBBTable::kMirrorPattern, s, false);
                BuildPage(Table(s), MtdBBTable::kTablePattern, s, false);
            }
        }
    }

    int BadBlocksReadNotify() override {
        int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        const UL D = m_dev_blocks;
        // The table blocks go above the highest data block the job programs.
        const UL top_data = TopDataBlock();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL* map = m_map[s];
            const UL floor = MapBySkip(s, top_data);
            ReplacementWalk walk(*this, s, floor, D - 1);
            UL table = 0, mirror = 0;
            if (floor < D && walk.Down(&table) && walk.Down(&mirror)) {
                map[D - 1] = table;
                map[D - 2] = mirror;
            } else {
                char msg[96];
                std::snprintf(msg, sizeof msg, "No good block left for the bad-block table on Skt%d",
                              static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    result = 1;
            }
            BuildPage(Mirror(s), MtdBBTable::kMirrorPattern, s, true);
            BuildPage(Table(s), MtdBBTable::kTablePattern, s, true);
        }
        return result;
    }

    // The first notice after Initialize: the job writes nothing in the blocks
    // SetFlags took out, so image data there would be lost while the job
    // passes.  A read-back's notice is not judged again.
    void NewImageDataNotify() override {
        if (m_image_judged) return;
        m_image_judged = true;
        const UL b = FirstExcludedBlockWithData(*this, m_excluded, m_img_blocks);
        if (b >= m_img_blocks) return;
        UL partition = kNoPartition;
        for (UL n = 0; n < m_count && partition == kNoPartition; ++n)
            if (b >= m_parts[n].start + m_parts[n].length && b <= m_parts[n].end) partition = n + 1;
        Fail(EXC_GENERAL, __LINE__, DataOutsideJobText(b, partition).c_str());
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (page != 0 || m_tables.get() == nullptr || m_dev_blocks < 2 || block < m_dev_blocks - 2) return;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = block == m_dev_blocks - 2 ? Mirror(s) : Table(s);
    }

private:
    struct Part {
        UL start, end, length;
    };

    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, IMX51_2K_FILE, text); }

    void ReadPartitions() {
        UL count = 0;
        SFValueGetPrivate("SMP Partition Number", &count, __LINE__, IMX51_2K_FILE);
        if (count > kMaxParts) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "SMP Partition Number %u is above the %u partitions supported.",
                          static_cast<unsigned>(count), static_cast<unsigned>(kMaxParts));
            Fail(EXC_GENERAL, __LINE__, msg);
        }
        const uint64_t B = static_cast<uint64_t>(m_pages_per_block) * m_main_bytes;
        m_count = count;
        for (UL n = 0; n < count; ++n) {
            char name[48];
            UL start = 0, end = 0, length = 0;
            std::snprintf(name, sizeof name, "SMP Partition %u Start", static_cast<unsigned>(n + 1));
            SFValueGetPrivate(name, &start, __LINE__, IMX51_2K_FILE);
            std::snprintf(name, sizeof name, "SMP Partition %u End", static_cast<unsigned>(n + 1));
            SFValueGetPrivate(name, &end, __LINE__, IMX51_2K_FILE);
            std::snprintf(name, sizeof name, "SMP Partition %u Length", static_cast<unsigned>(n + 1));
            SFValueGetPrivate(name, &length, __LINE__, IMX51_2K_FILE);
            if (B == 0) continue;
            const uint64_t sb = start / B;
            const int64_t eb = static_cast<int64_t>((static_cast<uint64_t>(end) + 1) / B) - 1;
            const uint64_t lb = (length + B - 1) / B;
            if (eb >= static_cast<int64_t>(m_dev_blocks))
                Fail(EXC_GENERAL, __LINE__, "Partition End Address exceeds device size.");
            if (eb < static_cast<int64_t>(sb)) {
                std::snprintf(name, sizeof name, "SMP Partition %u ends before it starts.", static_cast<unsigned>(n + 1));
                Fail(EXC_GENERAL, __LINE__, name);
            }
            if (lb > static_cast<uint64_t>(eb) - sb + 1) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "SMP Partition %u Length exceeds the partition size.",
                              static_cast<unsigned>(n + 1));
                Fail(EXC_GENERAL, __LINE__, msg);
            }
            m_parts[n] = {static_cast<UL>(sb), static_cast<UL>(eb), static_cast<UL>(lb)};
        }
    }

    // Data the skip has no device block for would be refused by the job;
    // say so before it starts.
    void CheckData() const {
        const UL room = m_dev_blocks - m_blk_bad_max;
        for (UL n = 0; n < m_count; ++n) {
            const Part& p = m_parts[n];
            if (p.length != 0 && p.start + p.length > room) {
                char msg[128];
                std::snprintf(msg, sizeof msg,
                              "SMP Partition %u data reach block %u: the skip places blocks 0 to %u only.",
                              static_cast<unsigned>(n + 1), static_cast<unsigned>(p.start + p.length - 1),
                              static_cast<unsigned>(room - 1));
                Fail(EXC_GENERAL, __LINE__, msg);
            }
        }
    }

    // Takes an image block out of the job and remembers it for the image
    // check.
    void Exclude(UL block) {
        m_flashapi_p->BlockFlagSet(1, block, false);
        if (block < m_excluded.size()) m_excluded[block] = 1;
    }

    void SetFlags() {
        const UL D = m_dev_blocks;
        m_excluded.assign(D, 0);
        for (UL n = 0; n < m_count; ++n) {
            const Part& p = m_parts[n];
            for (UL b = p.start; b < p.start + p.length; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
            for (UL b = p.start + p.length; b <= p.end; ++b) Exclude(b);
        }
        if (m_count != 0)
            for (UL b = m_parts[m_count - 1].end + 1; b < D - 2; ++b) Exclude(b);
        // No device block under the skip below the table blocks.
        for (UL b = D - m_blk_bad_max; b < D - 2; ++b) Exclude(b);
        m_flashapi_p->BlockFlagSet(1, D - 2, true);
        m_flashapi_p->BlockFlagSet(1, D - 1, true);
        m_flashapi_p->BlockFlagsCommit();
    }

    uint8_t* Mirror(int s) const { return m_tables.get() + static_cast<size_t>(s) * 2 * m_page_bytes_all; }
    uint8_t* Table(int s) const { return Mirror(s) + m_page_bytes_all; }

    // Table bytes (every block good, or the socket's bad blocks cleared),
    // pattern, version and code.
    void BuildPage(uint8_t* p, const unsigned char* pattern, int s, bool with_bad) const {
        const UL listed = (with_bad && m_bad_blk_table[s] != nullptr) ? m_bad_blk_listed[s] : 0;
        if (listed != 0)
            MtdBBTable::Build(p, kTableBytes, m_bad_blk_table[s], listed);
        else
            MtdBBTable::Clear(p, kTableBytes);
        std::memcpy(p + 512, pattern, 4);
        p[516] = 0x01;
        p[517] = p[518] = p[519] = 0xFF;
        ECC_Skip_iMX51_8BYTE(p, p + kCoded);
    }

    UL m_main_bytes;
    UL m_page_bytes_all;
    Part m_parts[kMaxParts] = {};
    UL m_count = 0;
    HostBuffer m_tables;
    std::vector<uint8_t> m_excluded;  // per image block: taken out by SetFlags
    bool m_image_judged = false;      // since the last Initialize
};

BB_SCHEME_REGISTER(BBMgr_Skip_iMX51_2Kpage, "Skip_iMX51_2Kpage", 0xc5, IMX51_2K_FILE)
