// "Skip Qevra" (0x10b): the plain linear skip from block 0, the blocks
// between partitions out of the job, and page 0 of image block 0 on every
// socket replaced by a partition header: a 428-byte record giving, for the
// nine named partitions, where each begins and how large it is on that
// socket after skipping bad blocks, with a marker and BCH-8 parity per
// 512-byte sector in the spare area.
//
// The partitions ("QMP Partition n Start/End/Length", blocks, optional) are
// checked before any block is flagged: the header describes partitions 1 to
// 9, so those must be set; used partitions follow each other from partition
// 1 without holes, each inside the device, its data inside its window, the
// next one starting right after its end.  The layout is that of pages of
// 2048 main and 64 spare bytes.
//
// The blocks taken out of the job are written nowhere, so an image holding
// data in one of them is refused instead of having that data dropped.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "ImageData.h"
#include "platform/os.h"

#define QEVRA_FILE "..\\BBMgr_Skip_Qevra"

namespace {
const UL UNUSED = 0xFFFFFFFFu;
const int kParts = 16;
const int kEntries = 9;
const UL kRecord = 428;
const UL kRecordsAlloc = 1812;
const UL kRecordsCleared = 1712;
const UL kMain = 2048;
const UL kSpare = 64;
const char* const kNames[kEntries] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "QevraFS"};
}  // namespace

class BBMgr_Skip_Qevra : public BBMgr_Skip {
public:
    BBMgr_Skip_Qevra(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                     FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                     UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                     data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                     mark_offset),
          m_main_bytes(page_size * m_dev_word_size),
          m_spare_bytes(spare_size * m_dev_word_size) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_Qevra>(p); }
    ~BBMgr_Skip_Qevra() override { os::dbgprintf("BBMgr_Skip: dtor\n"); }

    using BBMgr_Skip::BlockNumTranslate;

    UL NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet(); }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_main_bytes != kMain || m_spare_bytes != kSpare) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Skip Qevra needs pages of %u + %u bytes, not %u + %u.",
                          static_cast<unsigned>(kMain), static_cast<unsigned>(kSpare),
                          static_cast<unsigned>(m_main_bytes), static_cast<unsigned>(m_spare_bytes));
            Raise(EXC_OUT_OF_RANGE, __LINE__, QEVRA_FILE, msg);
            return;
        }
        for (int n = 0; n < kParts; ++n) {
            m_start[n] = Setting("QMP Partition %d Start", n + 1, UNUSED);
            m_end[n] = Setting("QMP Partition %d End", n + 1, UNUSED);
            m_length[n] = Setting("QMP Partition %d Length", n + 1, 0);
        }
        m_image_judged = false;
        CheckPartitions();
        m_excluded.assign(m_dev_blocks, 0);
        Exclude();
        m_block_size = m_pages_per_block * m_main_bytes;
        os::dbgprintf("m_blocksize = 0x%X\n", static_cast<unsigned>(m_block_size));
        m_flashapi_p->BlockFlagSet(1, 0, true);
        m_flashapi_p->BlockFlagsCommit();
        CheckChain();

        if (m_records.get() == nullptr) {
            if (m_records.Allocate(m_flashapi_p, kRecordsAlloc) == nullptr) {
                Raise(EXC_GENERAL, __LINE__, QEVRA_FILE, "Skip Qevra: no host memory for the partition headers.");
                return;
            }
            std::memset(m_records.get(), 0, kRecordsCleared);
        }
        for (auto& buf : m_page) {
            if (buf.get() != nullptr) continue;
            const UL bytes = m_main_bytes + m_spare_bytes + 100;
            if (buf.Allocate(m_flashapi_p, bytes) == nullptr) {
                Raise(EXC_GENERAL, __LINE__, QEVRA_FILE, "Skip Qevra: no host memory for the header pages.");
                return;
            }
            std::memset(buf.get(), 0xFF, bytes);
        }
    }

    // The first notice after Initialize: an image holding data in a block
    // Exclude took out and that is still out of the job (block 0 is back
    // in: it carries the header and the image's other pages) is refused.  A
    // read-back's notice is not judged again.
    void NewImageDataNotify() override {
        if (m_image_judged) return;
        m_image_judged = true;
        const UL b = FirstExcludedBlockWithData(*this, m_excluded, m_img_blocks);
        if (b >= m_img_blocks) return;
        // A block of a partition's window beyond its data is that
        // partition's reserve; the others lie below or above the partitions.
        UL partition = kNoPartition;
        for (int n = 0; n < kParts && partition == kNoPartition; ++n)
            if (Used(n) && m_start[n] <= b && b <= m_end[n]) partition = static_cast<UL>(n + 1);
        Raise(EXC_GENERAL, __LINE__, QEVRA_FILE, DataOutsideJobText(b, partition).c_str());
    }

    int BadBlocksReadNotify() override {
        const int result = BadBlockMgr::BadBlocksReadNotify();
        m_headers = false;
        if (result == 0) GenerateHead();
        return result;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_COMMON;
        if (block != 0 || page != 0 || !m_headers) return;
        mode = DATA_MODE_PER_SOCKET;
        const UL page_bytes = m_main_bytes + m_spare_bytes;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* p = m_page[s].get();
            std::memset(p, 0xFF, page_bytes);
            std::memcpy(p, Record(s), kRecord);
            uint8_t* spare = p + m_main_bytes;
            spare[1] = 0x85;
            spare[2] = 0x19;
            for (UL i = 0; i < 4; ++i)
                bch_ecc(p + i * (m_main_bytes / 4), 512, spare + 3 + i * (m_spare_bytes / 4), 13, 8);
            data[s] = p;
        }
    }

    // Builds the four sockets' records; 0.
    int GenerateHead() {
        std::memset(m_records.get(), 0, kRecordsCleared);
        const UL B = m_block_size;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* r = Record(s);
            bo::PutLE32(r, 0xB005F1ADu);
            bo::PutLE32(r + 4, kEntries);
            UL start = 0, size = 0;
            for (int j = 0; j < kEntries; ++j) {
                const UL end_dev = Translate(s, j, m_end[j]);
                if (j == 0) {
                    const UL start_dev = Translate(s, j, m_start[0]);
                    start = B * start_dev;
                    size = B * (end_dev - start_dev + 1);
                } else {
                    start = start + size;
                    size = B * (end_dev - start / B + 1);
                }
                uint8_t* e = r + 8 + 28 * j;
                bo::PutLE32(e, start);
                bo::PutLE32(e + 4, B * m_length[j]);
                bo::PutLE32(e + 8, size);
                std::memcpy(e + 12, kNames[j], std::strlen(kNames[j]));  // the rest stays 0
            }
        }
        m_headers = true;
        return 0;
    }

private:
    UL Setting(const char* fmt, int n, UL def) const {
        char name[48];
        std::snprintf(name, sizeof name, fmt, n);
        UL v = def;
        if (!m_flashapi_p->SFValueGet(name, &v)) v = def;
        return v;
    }

    bool Used(int n) const { return m_start[n] != UNUSED; }
    uint8_t* Record(int s) const { return m_records.get() + static_cast<size_t>(s) * kRecord; }

    void Refuse(int line, const char* fmt, int n) const {
        char msg[128];
        std::snprintf(msg, sizeof msg, fmt, n);
        Raise(EXC_GENERAL, line, QEVRA_FILE, msg);
    }

    // The settings every later step counts with, so that no gap or size
    // wraps and no translation names a block past the device.
    void CheckPartitions() const {
        for (int n = 0; n < kParts; ++n) {
            if (!Used(n)) continue;
            if (n > 0 && !Used(n - 1))
                Refuse(__LINE__, "Skip Qevra: QMP Partition %d is used after an unused partition.", n + 1);
            if (m_end[n] == UNUSED || m_end[n] >= m_dev_blocks)
                Refuse(__LINE__, "Partition End Address exceeds device size. (QMP Partition %d)", n + 1);
            if (m_start[n] > m_end[n])
                Refuse(__LINE__, "Partition Start Address is invalid value. (QMP Partition %d)", n + 1);
            if (m_length[n] > m_end[n] - m_start[n] + 1)
                Refuse(__LINE__, "Partition Length is invalid value. (QMP Partition %d)", n + 1);
            if (n > 0 && m_start[n] <= m_end[n - 1])
                Refuse(__LINE__, "Skip Qevra: QMP Partition %d overlaps the partition before it.", n + 1);
        }
        for (int n = 0; n < kEntries; ++n)
            if (!Used(n))
                Refuse(__LINE__, "Skip Qevra: the partition header describes partitions 1 to 9; QMP Partition %d is not set.",
                       n + 1);
    }

    void ExcludeDown(UL from, UL to) {
        for (UL b = to + 1; b-- > from;) {
            m_flashapi_p->BlockFlagSet(1, b, false);
            if (b < m_excluded.size()) m_excluded[b] = 1;
        }
    }

    // From partition 16 down, each step committed: the blocks behind the
    // last used partition's data, then before each used partition back to
    // the previous one's data, finally below the first.
    void Exclude() {
        for (int n = kParts - 1; n >= 0; --n) {
            if (!Used(n)) {
                m_gap[n] = 0;
                if (n > 0 && Used(n - 1)) {
                    const UL from = m_start[n - 1] + m_length[n - 1];
                    if (from < m_dev_blocks) ExcludeDown(from, m_dev_blocks - 1);
                    m_gap[n] = m_dev_blocks - from;
                }
            } else {
                if (n == kParts - 1) {
                    const UL from = m_start[n] + m_length[n];
                    if (from < m_dev_blocks) ExcludeDown(from, m_dev_blocks - 1);
                }
                const UL from = n > 0 ? m_start[n - 1] + m_length[n - 1] : 0;
                if (from < m_start[n]) ExcludeDown(from, m_start[n] - 1);
                m_gap[n] = m_start[n] - from;
            }
            m_flashapi_p->BlockFlagsCommit();
        }
    }

    void CheckChain() {
        for (int n = 0; n < kParts - 1 && Used(n); ++n) {
            if (!Used(n + 1) || m_start[n + 1] - 1 == m_end[n]) continue;
            char msg[128];
            m_flashapi_p->EvtLogWrite("BBMgr_Skip_Qevra::Initialize===> Partition table check failed!");
            std::snprintf(msg, sizeof msg, "Partition %d start %d not contiguous with Parition %d end %d\n", n + 1,
                          static_cast<int>(m_start[n + 1]), n, static_cast<int>(m_end[n]));
            m_flashapi_p->EvtLogWrite(msg);
            Raise(EXC_OUT_OF_RANGE, __LINE__, QEVRA_FILE, nullptr);
            return;
        }
    }

    // The socket's skip translation of block b (partition j's), refused
    // with the partition named when it runs past the device.
    UL Translate(int s, int j, UL b) const {
        const uint64_t d = SkipWalk(s, b, 0);
        if (d >= m_dev_blocks) {
            char msg[128];
            std::snprintf(msg, sizeof msg,
                          "Skip Qevra: block %u of QMP Partition %d lies past the device end on Skt%u after skipping "
                          "its bad blocks.",
                          static_cast<unsigned>(b), j + 1, static_cast<unsigned>(SocketNumChange(s + 1)));
            Raise(EXC_OUT_OF_RANGE, __LINE__, QEVRA_FILE, msg);
        }
        return static_cast<UL>(d);
    }

    UL m_main_bytes;
    UL m_spare_bytes;
    UL m_start[kParts] = {};
    UL m_end[kParts] = {};
    UL m_length[kParts] = {};
    HostBuffer m_page[MAX_SOCKET_NUM];
    UL m_block_size = 0;
    UL m_gap[kParts] = {};
    HostBuffer m_records;
    bool m_headers = false;
    std::vector<uint8_t> m_excluded;  // per device block: taken out by Exclude
    bool m_image_judged = false;      // since the last Initialize
};

BB_SCHEME_REGISTER(BBMgr_Skip_Qevra, "Skip Qevra", 0x10b, QEVRA_FILE)
