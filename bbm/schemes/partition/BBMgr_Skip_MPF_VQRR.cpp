// "Skip MPF VQRR" (0xed): up to 16 partitions laid out by the QMP partition
// engine (four mandatory settings each, the fourth an attribute that is read
// and not used), every block out of the job but the partitions' data and
// block 0; on every socket pages 0 to 2 of image block 0 carry three copies
// of the socket's bad-block table page and page 3 its STAT page, each with
// a CRC-16 and BCH-8 parity per 512-byte sector in the spare area.
//
// The pages live in the host work space: DUT s owns the table page and the
// STAT page from byte 2 s x page bytes.  Block 0 reaches a device only
// through a partition that starts there, so one must: Initialize refuses
// settings without one rather than hand the algorithm a job block it cannot
// place.  The layout is that of pages of 2048 main and 64 spare bytes.
#include <cstdio>
#include <cstring>

#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"

#define VQQR_FILE "..\\BBMgr_Skip_MPF_VQRR"

namespace {

const QmpStyle kVqqrStyle = {
    VQQR_FILE,
    "QMP Partition %d Start",
    "QMP Partition %d End",
    "QMP Partition %d Length",
    1,        // first_number
    16,       // max_partitions
    nullptr,  // count_setting
    nullptr,  // zero_count_msg
    0,        // page_unit
    true,     // unused_between
    "Not enough blocks in partition %d on DUT%d \n",
    false,  // signed_reserve_check
    false,  // identity_prefill
    QMP_EXCLUDE_ALL_THEN_DATA,
    QMP_COMMIT_NONE,  // committed once block 0 is in as well
    {QMP_MARK_NONE, 0, 0, 0, 0, {}, {}, false, false, 0},
    nullptr,
    nullptr,
    false,
    "QMP Partition %d Attribute",
};

const UL kMain = 2048;
const UL kSpare = 64;
const UL kSectors = 4;
const UL kSector = 512;
const UL kParityStride = 14;
const UL kParityAt = 4;
// Signature, count and CRC around the list of 16-bit block numbers.
const UL kMaxListed = (kMain - 8) / 2;

const uint8_t kTableSig[4] = {0xBA, 0xDD, 0xB1, 0x0C};
const uint8_t kStatSig[4] = {0x53, 0x54, 0x41, 0x54};

}  // namespace

class BBMgr_MPF_VQQR : public BBMgr_QmpEngine {
public:
    explicit BBMgr_MPF_VQQR(BBMGR_SCHEME_CTOR_PARAMS)
        : BBMgr_QmpEngine(kVqqrStyle, BBMGR_SCHEME_CTOR_ARGS),
          m_main_bytes(page_size * m_dev_word_size),
          m_spare_bytes(spare_size * m_dev_word_size),
          m_page_bytes_all(m_main_bytes + m_spare_bytes) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MPF_VQQR>(params); }
    ~BBMgr_MPF_VQQR() override { os::dbgprintf("BBMgr_MPF_VQQR: dtor\n"); }

    void Initialize() override {
        if (m_main_bytes != kMain || m_spare_bytes != kSpare) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Skip MPF VQRR needs pages of %u + %u bytes, not %u + %u.",
                          static_cast<unsigned>(kMain), static_cast<unsigned>(kSpare),
                          static_cast<unsigned>(m_main_bytes), static_cast<unsigned>(m_spare_bytes));
            Fail(EXC_OUT_OF_RANGE, __LINE__, msg);
            return;
        }
        // Block numbers and the count are stored as 16-bit values, the list
        // must fit the main area.
        if (m_dev_blocks > 0x10000u || m_blk_bad_max + 1 > kMaxListed) {
            Fail(EXC_OUT_OF_RANGE, __LINE__, "Skip MPF VQRR: the device's blocks do not fit the bad-block table page.");
            return;
        }
        BBMgr_QmpEngine::Initialize();

        bool block0 = false;
        for (const Partition& p : Partitions())
            if (p.used() && p.start == 0) block0 = true;
        if (!block0) {
            Fail(EXC_GENERAL, __LINE__,
                 "Skip MPF VQRR: no partition starts at block 0, which holds the bad-block table and STAT pages.");
            return;
        }
        m_flashapi_p->BlockFlagSet(1, 0, true);
        m_flashapi_p->BlockFlagsCommit();

        void* area = nullptr;
        m_ws_size = m_flashapi_p->WorkSpaceGet(&area);
        m_ws = static_cast<uint8_t*>(area);
        if (m_ws == nullptr || m_ws_size < MAX_SOCKET_NUM * 2 * m_page_bytes_all) {
            m_ws = nullptr;
            Fail(EXC_WORKSPACE, __LINE__, "Work Space not large enough, check Database !!!");
            return;
        }
    }

    int BadBlocksReadNotify() override {
        const int result = BBMgr_QmpEngine::BadBlocksReadNotify();
        if (m_ws == nullptr) return result;
        std::memset(m_ws, 0xFF, m_ws_size);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            BuildTablePage(s, TablePage(s));
            BuildStatPage(s, StatPage(s));
        }
        return result;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block != 0 || page > 3 || m_ws == nullptr) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = page < 3 ? TablePage(s) : StatPage(s);
    }

private:
    uint8_t* TablePage(int s) const { return m_ws + static_cast<size_t>(s) * 2 * m_page_bytes_all; }
    uint8_t* StatPage(int s) const { return TablePage(s) + m_page_bytes_all; }

    UL Listed(int s) const { return m_bad_blk_table[s] != nullptr ? m_bad_blk_listed[s] : 0; }

    void BuildTablePage(int s, uint8_t* p) const {
        const UL n = Listed(s);
        std::memcpy(p, kTableSig, 4);
        bo::PutBE16(p + 4, static_cast<uint16_t>(n));
        for (UL k = 0; k < n; ++k) bo::PutBE16(p + 6 + 2 * k, static_cast<uint16_t>(m_bad_blk_table[s][k].block_no));
        bo::PutBE16(p + 6 + 2 * n, CalcCRC(p, 6 + 2 * n));
        SpareParity(p);
    }

    void BuildStatPage(int s, uint8_t* p) const {
        std::memcpy(p, kStatSig, 4);
        bo::PutBE16(p + 4, static_cast<uint16_t>(Listed(s)));
        bo::PutBE16(p + 6, 1);
        bo::PutBE16(p + 8, 1);
        std::memset(p + 10, 0, 6);
        std::memset(p + 1266, 0, 4);
        bo::PutBE16(p + 2020, CalcCRC(p, 2020));
        SpareParity(p);
    }

    // Spare bytes 4 + 14 i on: the parity of main sector i; the rest stays FF.
    void SpareParity(uint8_t* p) const {
        uint8_t* spare = p + m_main_bytes;
        for (UL i = 0; i < kSectors; ++i) EccGenBch8(p + i * kSector, spare + kParityAt + i * kParityStride);
    }

    UL m_main_bytes;
    UL m_spare_bytes;
    UL m_page_bytes_all;
    UL m_ws_size = 0;
    uint8_t* m_ws = nullptr;
};

BB_SCHEME_REGISTER(BBMgr_MPF_VQQR, "Skip MPF VQRR", 0xed, VQQR_FILE)
