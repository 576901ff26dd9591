// "Multi-Partition w NFC an BBT": the generic multiple-partition layout
// with the mark table and zero fill of "NFC MPF", and a Linux-style
// bad-block table page per socket in page 0 of every programmed block of
// the last used partition (none when only partition 1 is used):
//
//   bytes 0-511    MtdBBTable entries of blocks 0 to 2047
//   bytes 512-515  "Bbt0" (16-bit devices: the bytes of each word exchanged)
//   byte 516       0x01, the version (16-bit devices: byte 517)
//   bytes 519-527  EccGenRs9 of bytes 0 to 518
//   all others     0xFF
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "MtdBBTable.h"
#include "partition/BBMgr_GenericMPF.h"
#include "platform/os.h"

#define LINBBT_FILE "..\\BBMgr_NFC_GMPF_LinBBT"

namespace {
QmpStyle LinBbtStyle() {
    QmpStyle s = kGenericMPFStyle;
    s.file = LINBBT_FILE;
    s.mark = {QMP_MARK_FIXED, 64, 54, 6, 2, {0, 53}, {0, 5}, false, false, 0, 0};
    s.zero_fill = true;
    return s;
}
const QmpStyle kStyle = LinBbtStyle();
const UL kTableArea = 512;
}  // namespace

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_GMPF_LinBBT(BBMGR_SCHEME_CTOR_PARAMS)
        : BBMgr_GenericMPF(kStyle, BBMGR_SCHEME_CTOR_ARGS),
          m_page_bytes((page_size + spare_size) * m_dev_word_size) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_NFC_GMPF_LinBBT>(params); }
    ~BBMgr_NFC_GMPF_LinBBT() override { os::dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n"); }

    void Initialize() override {
        BBMgr_GenericMPF::Initialize();
        if (m_dev_blocks > MtdBBTable::Capacity(kTableArea)) {
            Raise(EXC_GENERAL, __LINE__, LINBBT_FILE,
                  "Multi-Partition w NFC an BBT describes at most 2048 blocks in its table.");
            return;
        }
        if (m_page_bytes < 528) {
            Raise(EXC_GENERAL, __LINE__, LINBBT_FILE, "Multi-Partition w NFC an BBT needs pages of 528 bytes or more.");
            return;
        }
        // The last used partition carries the table, unless it is the first
        // used one (unused partitions may lie before and between them): a
        // lone partition keeps its data.
        m_table_start = m_dev_blocks;
        const std::vector<Partition>& parts = Partitions();
        size_t first = parts.size();
        for (size_t i = 0; i < parts.size() && first == parts.size(); ++i)
            if (parts[i].used()) first = i;
        for (size_t i = parts.size(); i-- > 0;)
            if (parts[i].used()) {
                if (i != first) m_table_start = parts[i].start;
                break;
            }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_table[s].assign(m_page_bytes, 0xFF);
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block >= NumBlocksProgGet() || page >= m_pages_per_block) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, LINBBT_FILE, nullptr);
            return;
        }
        if (page != 0 || block < m_table_start) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        os::dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block), static_cast<int>(page));
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_built[s] ? m_table[s].data() : nullptr;
    }

    int BadBlocksReadNotify() override {
        os::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
        int result = BadBlockMgr::BadBlocksReadNotify();
        if (result) return result;
        os::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_built[s] = false;
            const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
            if (listed > m_blk_bad_max) {
                char msg[100];
                std::snprintf(msg, sizeof msg, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                              static_cast<int>(listed), static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)),
                              static_cast<int>(m_blk_bad_max));
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    result = 1;
                continue;
            }
            BuildTable(s, listed);
        }
        os::dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
        if (MapBlocks()) result = 1;
        return result;
    }

    UL TableStart() const { return m_table_start; }

private:
    void BuildTable(int s, UL listed) {
        uint8_t* p = m_table[s].data();
        std::memset(p, 0xFF, m_page_bytes);
        MtdBBTable::Build(p, kTableArea, m_bad_blk_table[s], listed);
        MtdBBTable::WritePattern(p + 512, MtdBBTable::PATTERN_TABLE);
        if (m_data_width == 16) {
            std::swap(p[512], p[513]);
            std::swap(p[514], p[515]);
            p[517] = 0x01;
        } else {
            p[516] = 0x01;
        }
        EccGenRs9(p, p + 519);
        os::dbgprintf("\n ECC for Socket# %d: ", s);
        for (int k = 0; k < 9; ++k) os::dbgprintf("%02X ", p[519 + k]);
        m_built[s] = true;
    }

    UL m_page_bytes;
    UL m_table_start = 0xFFFFFFFFu;
    std::vector<uint8_t> m_table[MAX_SOCKET_NUM];
    bool m_built[MAX_SOCKET_NUM] = {false, false, false, false};
};

BB_SCHEME_REGISTER(BBMgr_NFC_GMPF_LinBBT, "Multi-Partition w NFC an BBT", 0xa0, LINBBT_FILE)
