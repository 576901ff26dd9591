// "Skip_QJW_BBT": the plain linear skip, and on every socket a two-copy QJW
// bad-block table (QJWBBTable) in the two highest good blocks of the device,
// listing the bad blocks found at power-up.
//
// Image blocks 0 .. D - M - 1 (D device blocks, M the bad-block maximum) go
// to the n-th good block; image blocks D - 1 and D - 2 carry the two tables
// (pages 0 and 1 built here, the other pages the image's) and go to the
// highest and the next highest good block; image blocks D - M .. D - 3 have
// no device block and are taken out of the job (host list 1), so a short
// and a full image alike write both tables.
//
// The table pages of all four sockets live in the host's work space: socket
// s owns four pages from s x 4 x page bytes (table 0 header and table page,
// table 1 header and table page).

#include <cstdio>
#include <cstring>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "HostBuffer.h"
#include "QJWBBTable.h"
#include "platform/os.h"

#define QJW_FILE "..\\BBMgr_Skip_QJW_BBT"

class BBMgr_QJW_BBT : public BBMgr_Skip {
public:
    BBMgr_QJW_BBT(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                  FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                  UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~BBMgr_QJW_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QJW_BBT>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_dev_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;

private:
    // The four table pages of socket s: 0, 1 table 0; 2, 3 table 1.
    uint8_t* TablePage(int s, UL index) const {
        return m_work_space + (static_cast<size_t>(s) * 4 + index) * m_page_bytes;
    }
    UL* Map(int s) const { return reinterpret_cast<UL*>(m_maps[s].get()); }
    // The j-th highest block the socket did not list bad (j = 0, 1).
    UL TableBlock(int s, UL top) const;

    UL m_main_bytes;
    UL m_spare_bytes;
    UL m_page_bytes;
    HostBuffer m_maps[MAX_SOCKET_NUM];  // device block of each image block, 0xFFFFFFFF none
    UL m_translation[MAX_SOCKET_NUM];
    uint8_t* m_work_space;
};

BB_SCHEME_REGISTER(BBMgr_QJW_BBT, "Skip_QJW_BBT", 0xe3, QJW_FILE)

namespace {
// Four sockets of four pages of 2048 + 64 bytes.
const UL kWorkSpaceMin = 0x8400;
}  // namespace

BBMgr_QJW_BBT::BBMgr_QJW_BBT(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                             UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                             UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                             UL mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                 data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                 mark_offset),
      m_main_bytes(page_size * m_dev_word_size),
      m_spare_bytes(spare_size * m_dev_word_size),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_maps{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
      m_translation{0, 0, 0, 0},
      m_work_space(nullptr) {
    if (m_page_size != 2048) {
        Raise(EXC_GENERAL, __LINE__, QJW_FILE, "Not supported NAND GEOMETRY ");
        return;
    }
    m_bb_mark_offset = 48;
}

BBMgr_QJW_BBT::~BBMgr_QJW_BBT() {
    // The maps go back to the host with their owners.
    os::dbgprintf("BBMgr_QJW_BBT: dtor\n");
}

void BBMgr_QJW_BBT::Initialize() {
    BadBlockMgr::Initialize();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_maps[s].get() != nullptr) continue;
        if (m_maps[s].Allocate(m_dev_blocks * 4) == nullptr) {
            Raise(EXC_GENERAL, __LINE__, QJW_FILE, "Not Enough Available memory.");
            return;
        }
        // Nothing is mapped before the first power-up.
        std::memset(m_maps[s].get(), 0xFF, m_dev_blocks * 4);
    }
    m_flashapi_p->BlockFlagSet(1, m_dev_blocks - 1, true);
    m_flashapi_p->BlockFlagSet(1, m_dev_blocks - 2, true);
    // The blocks between the skip's last block and the tables have no
    // device block: the algorithm would refuse a job block without one.
    const UL skip_blocks = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    for (UL b = skip_blocks; b + 2 < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();

    void* area = nullptr;
    const UL size = m_flashapi_p->WorkSpaceGet(&area);
    // The pages of four sockets; never less than the served geometry needs.
    UL need = 16 * m_page_bytes;
    if (need < kWorkSpaceMin) need = kWorkSpaceMin;
    if (size < need || area == nullptr) {
        Raise(EXC_WORKSPACE, __LINE__, QJW_FILE, "Work Space not large enough, check Database !!!");
        return;
    }
    m_work_space = static_cast<uint8_t*>(area);
}

void BBMgr_QJW_BBT::BlockNumTranslate(UL block, UL* phys) {
    if (block >= m_dev_blocks || Map(0) == nullptr) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, QJW_FILE, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Map(s)[block];
}

void BBMgr_QJW_BBT::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block + 2 < m_dev_blocks || page >= 2) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    if (block >= m_dev_blocks || m_work_space == nullptr) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, QJW_FILE, nullptr);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    const UL copy = block == m_dev_blocks - 1 ? 0 : 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, 2 * copy + page);
}

void BBMgr_QJW_BBT::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_work_space == nullptr) return;
    const QJWBBTable table(m_main_bytes, m_spare_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (UL copy = 0; copy < 2; ++copy) table.Preset(TablePage(s, 2 * copy), TablePage(s, 2 * copy + 1));
}

UL BBMgr_QJW_BBT::TableBlock(int s, UL top) const {
    // From the top down: count the listed blocks between the candidate and
    // the bound, step the candidate down past them, until none is left.
    const BadBlkTable* list = m_bad_blk_table[s];
    const UL listed = m_bad_blk_listed[s];
    uint64_t p = top;
    uint64_t hi = m_dev_blocks - 1;
    for (;;) {
        UL n = 0;
        for (UL k = 0; k < listed; ++k)
            if (p <= list[k].block_no && list[k].block_no <= hi) ++n;
        if (n == 0) break;
        hi = p - 1;
        p -= n;
    }
    return static_cast<UL>(p);
}

int BBMgr_QJW_BBT::BadBlocksReadNotify() {
    int stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop) return stop;
    if (m_work_space == nullptr || Map(0) == nullptr) {
        Raise(EXC_ASSERT, __LINE__, QJW_FILE, "not intialized");
        return 1;
    }

    // With more than M - 2 bad blocks a socket has fewer good blocks than
    // the skip mapping and the two tables need together: a table block would
    // also receive an image block.  Such a socket is refused.
    bool refused[MAX_SOCKET_NUM] = {false, false, false, false};
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const UL n = m_bad_blk_listed[s];
        if (static_cast<uint64_t>(n) + 2 <= m_blk_bad_max) continue;
        refused[s] = true;
        char msg[112];
        std::snprintf(msg, sizeof msg, "No room for the bad block tables on Skt%d: %d bad blocks, at most %d allowed",
                      static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)), static_cast<int>(n),
                      m_blk_bad_max >= 2 ? static_cast<int>(m_blk_bad_max - 2) : 0);
        m_flashapi_p->EvtLogWrite(msg);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) stop = 1;
    }
    if (stop) return stop;

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(Map(s), 0xFF, m_dev_blocks * 4);
    const UL skip_blocks = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    for (UL b = 0; b < skip_blocks; ++b) {
        BBMgr_Skip::BlockNumTranslate(b, m_translation, 0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (!refused[s]) Map(s)[b] = m_translation[s];
    }

    const QJWBBTable table(m_main_bytes, m_spare_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (refused[s]) continue;
        Map(s)[m_dev_blocks - 1] = TableBlock(s, m_dev_blocks - 1);
        Map(s)[m_dev_blocks - 2] = TableBlock(s, m_dev_blocks - 2);
        UL* bad = nullptr;
        const UL listed = GetBadBlockTable(static_cast<UL>(s), &bad);
        for (UL copy = 0; copy < 2; ++copy)
            table.Build(TablePage(s, 2 * copy), TablePage(s, 2 * copy + 1), copy, bad, listed);
    }
    return 0;
}
