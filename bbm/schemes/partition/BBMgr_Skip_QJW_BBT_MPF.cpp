// "Skip_QJW_BBT_MPF": the 16-partition layout of the QMP partition engine
// (only the partitions' data blocks take part in the job) with the two-copy
// QJW bad-block table (QJWBBTable) of every socket in its two highest good
// blocks: image blocks D - 1 and D - 2 carry the tables (pages 0 and 1 built
// here, the other pages the image's) and go to the highest and the next
// highest good block.
//
// The tables are kept apart from the partitions: partition data reaching
// image block D - 2 is refused (the table blocks replace those image
// blocks), and a socket whose table blocks would also receive partition data
// (its highest blocks bad, the tables pushed down into a window) is failed.
//
// The table pages of all four sockets live in the host's work space: socket
// s owns four pages from s x 4 x page bytes (table 0 header and table page,
// table 1 header and table page).
#include <cstdio>
#include <cstring>

#include "BBSchemeRegistration.h"
#include "QJWBBTable.h"
#include "ReplacementWalk.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"

#define QJW_MPF_FILE "..\\BBMgr_Skip_QJW_BBT_MPF"

namespace {
QmpStyle QjwMpfStyle() {
    QmpStyle s = {
        QJW_MPF_FILE,
        "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
        1, 16, nullptr, nullptr, 0, true,
        "Not enough blocks in partition %d on DUT%d \n", false, false,
        QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE,
        {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0},
    };
    s.attribute_fmt = "QMP Partition %d Attribute";
    s.range_checks_after_reading = true;
    return s;
}
const QmpStyle kStyle = QjwMpfStyle();
// Four sockets of four pages of 2048 + 64 bytes.
const UL kWorkSpaceMin = 0x8400;
}  // namespace

class BBMgr_QJW_BBT_MPF : public BBMgr_QmpEngine {
public:
    explicit BBMgr_QJW_BBT_MPF(BBMGR_SCHEME_CTOR_PARAMS)
        : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS),
          m_main_bytes(page_size * m_dev_word_size),
          m_spare_bytes(spare_size * m_dev_word_size),
          m_page_bytes(m_main_bytes + m_spare_bytes) {
        if (m_page_size != 2048) {
            Raise(EXC_GENERAL, __LINE__, QJW_MPF_FILE, "Not supported NAND GEOMETRY ");
            return;
        }
        m_bb_mark_offset = 48;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QJW_BBT_MPF>(params); }
    ~BBMgr_QJW_BBT_MPF() override { os::dbgprintf("BBMgr_QJW_BBT_MPF: dtor\n"); }

    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void Initialize() override {
        BBMgr_QmpEngine::Initialize();
        const UL D = m_dev_blocks;
        if (D < 2) {
            Raise(EXC_GENERAL, __LINE__, QJW_MPF_FILE, "Not supported NAND GEOMETRY ");
            return;
        }
        for (const Partition& p : Partitions())
            if (p.used() && p.length != 0 && static_cast<uint64_t>(p.start) + p.length > D - 2) {
                Raise(EXC_GENERAL, __LINE__, QJW_MPF_FILE,
                      "Partition data reach the last two blocks, which hold the bad block tables.");
                return;
            }
        m_flashapi_p->BlockFlagSet(1, D - 1, true);
        m_flashapi_p->BlockFlagSet(1, D - 2, true);
        m_flashapi_p->BlockFlagsCommit();

        void* area = nullptr;
        const UL size = m_flashapi_p->WorkSpaceGet(&area);
        UL need = 16 * m_page_bytes;
        if (need < kWorkSpaceMin) need = kWorkSpaceMin;
        if (size < need || area == nullptr) {
            Raise(EXC_WORKSPACE, __LINE__, QJW_MPF_FILE, "Work Space not large enough, check Database !!!");
            return;
        }
        m_work_space = static_cast<uint8_t*>(area);
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block + 2 < m_dev_blocks || page >= 2 || block >= m_dev_blocks || m_work_space == nullptr) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        const UL copy = block == m_dev_blocks - 1 ? 0 : 1;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, 2 * copy + page);
    }

    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        if (m_work_space == nullptr) return;
        const QJWBBTable table(m_main_bytes, m_spare_bytes);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (UL copy = 0; copy < 2; ++copy) table.Preset(TablePage(s, 2 * copy), TablePage(s, 2 * copy + 1));
    }

    int BadBlocksReadNotify() override {
        int stop = BBMgr_QmpEngine::BadBlocksReadNotify();
        if (stop) return stop;
        if (m_work_space == nullptr || MapOf(0) == nullptr) {
            Raise(EXC_ASSERT, __LINE__, QJW_MPF_FILE, "not intialized");
            return 1;
        }
        const UL D = m_dev_blocks;
        const QJWBBTable table(m_main_bytes, m_spare_bytes);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL* map = MapOf(s);
            // Table 0 in the highest good block, table 1 in the next below.
            ReplacementWalk top(*this, s, 0, D - 1);
            UL t0 = 0xFFFFFFFFu, t1 = 0xFFFFFFFFu;
            const bool room = top.Down(&t0) && top.Down(&t1) && !HoldsData(map, t0) && !HoldsData(map, t1);
            if (!room) {
                char msg[100];
                std::snprintf(msg, sizeof msg, "No room for the bad block tables on Skt%d",
                              static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    stop = 1;
            }
            map[D - 1] = t0;
            map[D - 2] = t1;
            UL* bad = nullptr;
            const UL listed = GetBadBlockTable(static_cast<UL>(s), &bad);
            for (UL copy = 0; copy < 2; ++copy)
                table.Build(TablePage(s, 2 * copy), TablePage(s, 2 * copy + 1), copy, bad, listed);
        }
        return stop;
    }

private:
    uint8_t* TablePage(int s, UL index) const {
        return m_work_space + (static_cast<size_t>(s) * 4 + index) * m_page_bytes;
    }
    // Whether a data block of a partition is placed on device block b.
    bool HoldsData(const UL* map, UL b) const {
        for (const Partition& p : Partitions())
            if (p.used())
                for (UL k = 0; k < p.length; ++k)
                    if (map[p.start + k] == b) return true;
        return false;
    }

    UL m_main_bytes;
    UL m_spare_bytes;
    UL m_page_bytes;
    uint8_t* m_work_space = nullptr;
};

BB_SCHEME_REGISTER(BBMgr_QJW_BBT_MPF, "Skip_QJW_BBT_MPF", 0xf4, QJW_MPF_FILE)
