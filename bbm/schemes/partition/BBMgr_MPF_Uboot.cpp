// "Multiple Partition Uboot": the generic multiple-partition layout plus a
// Linux-style bad-block table (MtdBBTable, "Bbt0") in page 0 of the last
// device block and its mirror ("1tbB") in page 0 of the block below, in the
// page layout of an i.MX NAND flash controller: every 512-byte sector
// followed by its 16 spare bytes, each sector protected by the
// Reed-Solomon code EccGenRs9 in spare bytes 7 to 15 of its run.
//
// Table page before interleaving (2048 main + 64 spare bytes): main bytes
// the table entries from byte 0, 0xFF after the last block; spare bytes 0-3
// the pattern, 4 the version 0x00, the other spare bytes 0xFF; then the code
// of each sector i over main 512i .. 512i + 511 and spare 16i .. 16i + 6 in
// spare 16i + 7 .. 16i + 15; stored as four runs of 512 main + 16 spare.
//
// The scheme finds bad blocks itself (with "bad block detection" on, the
// re-programming mode): page 0 of every block is compared with erased bytes
// at page bytes 512, 517 and 2048, and a block is bad on a socket when all
// three are not erased there.  A device this scheme wrote passes: its table
// pages keep 517 erased, and the image's pages keep their controller spare
// bytes (512, 517) erased.  So that a factory bad block is never taken for
// good, the device's own mark on the last page of the block (where the
// served device's maker marks it) is checked as well: not erased, the block
// is bad.
//
// The two table blocks are never remapped.  Partition windows are kept off
// them, a socket with a listed bad block among the last four blocks is
// failed, and no table is written onto a listed bad block.
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "MtdBBTable.h"
#include "partition/BBMgr_GenericMPF.h"
#include "platform/os.h"

#define UBOOT_FILE "..\\BBMgr_MPF_Uboot"

namespace {
QmpStyle UbootStyle() {
    QmpStyle s = kGenericMPFStyle;
    s.file = UBOOT_FILE;
    return s;
}
const QmpStyle kStyle = UbootStyle();

const UL kMain = 2048;
const UL kSpare = 64;
const UL kSector = 512;
const UL kRun = 16;
// The marker bytes of page 0 checked for a bad block.
const UL kMarkers[3] = {512, 517, 2048};
}  // namespace

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    explicit BBMgr_MPF_Uboot(BBMGR_SCHEME_CTOR_PARAMS)
        : BBMgr_GenericMPF(kStyle, BBMGR_SCHEME_CTOR_ARGS),
          m_page_bytes((page_size + spare_size) * m_dev_word_size),
          m_blank(m_page_bytes, 0xFF),
          m_expected(m_page_bytes, 0x00FF),
          m_mask(m_page_bytes, 0x00FF),
          m_mark_mask(m_page_bytes, 0x00FF),
          m_bad_flags(dev_blocks, 0) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_table[s].assign(m_page_bytes, 0xFF);
        for (UL k : kMarkers)
            if (k < m_page_bytes) m_mask[k] = 0;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MPF_Uboot>(params); }
    ~BBMgr_MPF_Uboot() override = default;

    void Initialize() override {
        BBMgr_GenericMPF::Initialize();
        const UL D = m_dev_blocks;
        if (m_page_size * m_dev_word_size < D / 4) {
            Raise(EXC_GENERAL, __LINE__, UBOOT_FILE,
                  "Bad block manager does not support creating tables larger than 1 page.");
            return;
        }
        // The table page and the marker bytes are laid out for one page
        // geometry.
        if (m_page_size * m_dev_word_size != kMain || m_spare_size * m_dev_word_size != kSpare || D < 4) {
            Raise(EXC_GENERAL, __LINE__, UBOOT_FILE,
                  "Multiple Partition Uboot supports pages of 2048 main and 64 spare bytes only.");
            return;
        }
        for (const Partition& p : Partitions())
            if (p.used() && p.end >= D - 2) {
                Raise(EXC_GENERAL, __LINE__, UBOOT_FILE,
                      "Partition reaches the last two blocks, which hold the bad block tables.");
                return;
            }
        for (UL b : {D - 2, D - 1}) {
            m_flashapi_p->BlockFlagSet(1, b, true);
            m_flashapi_p->BlockFlagsCommit();
        }
    }

    void BlockNumTranslate(UL block, UL* phys) override {
        if (block + 2 >= m_dev_blocks && block < m_dev_blocks) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
            return;
        }
        BBMgr_GenericMPF::BlockNumTranslate(block, phys);
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block + 2 < m_dev_blocks || block >= m_dev_blocks) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        const bool table = block == m_dev_blocks - 1;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (IsListedBad(s, block)) {
                data[s] = nullptr;  // never a table on a bad block
                continue;
            }
            if (page != 0) {
                data[s] = m_blank.data();
                continue;
            }
            BuildTablePage(s, table ? MtdBBTable::PATTERN_TABLE : MtdBBTable::PATTERN_MIRROR);
            data[s] = m_table[s].data();
        }
    }

    int BadBlocksReadNotify() override {
        int stop = BBMgr_GenericMPF::BadBlocksReadNotify();
        const UL D = m_dev_blocks;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
            for (UL k = 0; k < listed; ++k) {
                const UL b = m_bad_blk_table[s][k].block_no;
                if (b + 4 < D) continue;
                char msg[100];
                std::snprintf(msg, sizeof msg, "Device failed due to bad block in table area: skt:%d blkNum:%d", s,
                              static_cast<int>(b));
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::BB_MARK, static_cast<uint8_t>(1u << s), 0, 0) == 0)
                    stop = 1;
                break;
            }
        }
        return stop;
    }

    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        std::fill(m_bad_flags.begin(), m_bad_flags.end(), 0);
        return 1;
    }
    // Page 0 with its three markers, then the last page with the device's
    // own mark.
    int BB_MarkGetNumPages(int) override { return m_pages_per_block > 1 ? 2 : 1; }
    int BB_MarkQueryPage(int index, int, int& page, uint16_t* expected, uint16_t* mask) override {
        std::memcpy(expected, m_expected.data(), m_expected.size() * 2);
        if (index == 0) {
            page = 0;
            std::memcpy(mask, m_mask.data(), m_mask.size() * 2);
            return 1;
        }
        page = static_cast<int>(m_pages_per_block - 1);
        std::fill(m_mark_mask.begin(), m_mark_mask.end(), static_cast<uint16_t>(0x00FF));
        const UL mark = DeviceMarkWord();
        if (mark < m_page_bytes) m_mark_mask[mark] = 0;
        std::memcpy(mask, m_mark_mask.data(), m_mark_mask.size() * 2);
        return 1;
    }
    int BB_MarkAnalyzePageResult(int index, int block, uint16_t* result) override {
        uint16_t v = 0;
        if (index == 0) {
            v = 0xFF;
            for (UL k : kMarkers)
                if (k < m_page_bytes) v = static_cast<uint16_t>(v & result[k]);
        } else {
            const UL mark = DeviceMarkWord();
            if (mark < m_page_bytes) v = result[mark];
        }
        if ((v & 0xFF) != 0 && block >= 0 && static_cast<UL>(block) < m_bad_flags.size())
            m_bad_flags[static_cast<size_t>(block)] =
                static_cast<uint8_t>(m_bad_flags[static_cast<size_t>(block)] | (v & 0xFF));
        return 0;
    }
    int BB_GetBadBlockInfo(uint8_t* info) override {
        std::memcpy(info, m_bad_flags.data(), m_bad_flags.size());
        return 1;
    }

private:
    // Page word (the byte on 8-bit devices) of the device's own bad-block
    // mark: the spare word the algorithm reads it at (word 0 when not told).
    UL DeviceMarkWord() const {
        const UL word = m_dev_mark_word == NO_DEVICE_MARK ? 0 : m_dev_mark_word;
        return m_page_size + word;
    }

    bool IsListedBad(int s, UL block) const {
        const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        for (UL k = 0; k < listed; ++k)
            if (m_bad_blk_table[s][k].block_no == block) return true;
        return false;
    }

    // The socket's table page in logical order, coded, then interleaved.
    void BuildTablePage(int s, MtdBBTable::Pattern pattern) {
        std::vector<uint8_t> logical(kMain + kSpare, 0xFF);
        const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        MtdBBTable::Build(logical.data(), kMain, m_bad_blk_table[s], listed);
        uint8_t* spare = &logical[kMain];
        MtdBBTable::WritePattern(spare, pattern);
        spare[4] = 0x00;
        unsigned char in[kSector + 7];
        for (UL i = 0; i < kMain / kSector; ++i) {
            std::memcpy(in, &logical[kSector * i], kSector);
            std::memcpy(in + kSector, spare + kRun * i, 7);
            EccGenRs9(in, spare + kRun * i + 7);
        }
        uint8_t* out = m_table[s].data();
        for (UL i = 0; i < kMain / kSector; ++i) {
            std::memcpy(out + (kSector + kRun) * i, &logical[kSector * i], kSector);
            std::memcpy(out + (kSector + kRun) * i + kSector, spare + kRun * i, kRun);
        }
    }

    UL m_page_bytes;
    std::vector<uint8_t> m_blank;
    std::vector<uint16_t> m_expected;
    std::vector<uint16_t> m_mask;
    std::vector<uint16_t> m_mark_mask;
    std::vector<uint8_t> m_bad_flags;  // bit i: bad on DUT i
    std::vector<uint8_t> m_table[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_MPF_Uboot, "Multiple Partition Uboot", 0xb8, UBOOT_FILE)
