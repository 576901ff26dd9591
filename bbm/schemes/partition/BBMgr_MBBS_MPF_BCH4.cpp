// "Multi bad block scheme multi partition style" (0xf9): the multi-scheme
// partition layout for 2048-byte pages with a U-Boot boot loader: the
// partitions 0 to "ALG_MBBS: BBS 0 partition" in groups of "MBBS BCH4:
// Blocks Group for U-Boot" blocks at fixed places, the others skipping bad
// blocks with a reserve, and a Linux MTD bad-block table with a mirror in
// the two highest good blocks of the "BB-Table reserved block number"
// blocks from "BB-Table location" down, each 512-byte sector protected by a
// 4-bit-correcting BCH code.
//
// The table page as programmed (page 0 of the table block):
//   520i .. 520i + 511    table sector i (i = 0 to 3; block b at byte b / 4)
//   520i + 512 .. + 519   BCH code of sector i
//   2080 .. 2111          spare bytes 32 to 63 of the logical page: FF, then
//                         "Bbt0" or "1tbB" at 2104, the version at 2108, FF
// At power-up page 0 of each of those blocks is read back: a socket whose
// device carries a table (pattern found, every sector's code right) is a
// reprogrammed device, and its table names its bad blocks when every
// socket has one.  In a job that mixes such devices with fresh ones the
// factory marks are read on every socket, and the blocks a socket's table
// names bad are added to that socket's bad blocks: a block that went bad in
// use never receives data, and the table written lists every block the
// data goes around.  Each power-up writes the version read + 1 (a fresh
// device starts at 0), or the forced "MBBS BCH4: BB-Table Init Version".
//
// The "BB-Table reserved block number" blocks from "BB-Table location" down
// hold the table and its mirror only: a partition whose window reaches them
// is refused.
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "MtdBBTable.h"
#include "partition/MbbsEngine.h"
#include "platform/os.h"

#define MBBS_BCH4_FILE "..\\BBMgr_MBBS_MPF_BCH4"

namespace {
const UL UNMAPPED = 0xFFFFFFFFu;

const QmpStyle kQmp = {
    MBBS_BCH4_FILE,
    "ALG_MBBS: Partition %d Start", "ALG_MBBS: Partition %d Size", "ALG_MBBS: Partition %d Length",
    0, 16, nullptr, nullptr, 0, true,
    "Not enough blocks in partition %d on SKT %d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
    {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0},
};
const MbbsStyle kStyle = {&kQmp, 1, true};

// The logical page: 2048 table bytes, then 64 spare bytes.
const UL kMain = 2048;
const UL kSectors = 4;
const UL kSector = 512;
const UL kCode = 8;
const UL kPhysSector = kSector + kCode;  // 520
const UL kPatternAt = 56;                // spare offsets
const UL kVersionAt = 60;
const UL kPageBytes = 2112;
}  // namespace

class BBMgr_MBBS_MPF_BCH4 : public BBMgr_MbbsEngine {
public:
    explicit BBMgr_MBBS_MPF_BCH4(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_MbbsEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MBBS_MPF_BCH4>(params); }
    ~BBMgr_MBBS_MPF_BCH4() override { os::dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n"); }

    void Initialize() override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override {
        block = static_cast<int>(m_location) - index;
        page = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int index, uint16_t** buffers) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_reserved); }
    int BB_GetBadBlockInfo(uint8_t* info) override;
    int ReportBackBadBlock(uint8_t* info) override;

    void ConvertLogicPageToPhysicalPage(const uint8_t* logic, uint8_t* phys) const;
    void ConvertPhysicalPageToLogicPage(const uint8_t* phys, uint8_t* logic) const;

protected:
    void CheckGeometry() override;
    void ReadMore(const std::vector<Partition>& parts) override;
    void MapMore(bool* stop) override;

private:
    void MapBlocksBBT(int s, bool* stop);
    void CreateBBT();
    // The code of every sector of a logical page into its spare bytes.
    static void CodeSectors(uint8_t* logic);
    static bool SectorsCheck(const uint8_t* logic);

    UL m_location = 0;
    UL m_reserved = 4;
    UL m_version = 0;
    bool m_force_version = false;
    uint8_t m_BBTExist = 0xF0;  // before any scan: no socket has a table
    HostBuffer m_logic_buf[MAX_SOCKET_NUM];
    HostBuffer m_phys_buf[MAX_SOCKET_NUM];
    uint8_t* m_logic[MAX_SOCKET_NUM] = {};
    uint8_t* m_phys[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF_BCH4, "Multi bad block scheme multi partition style", 0xf9, MBBS_BCH4_FILE)

// ---------------------------------------------------------------------------
// Initialize.

void BBMgr_MBBS_MPF_BCH4::CheckGeometry() {
    // The table page needs the whole 2048 + 64 bytes.
    if (m_mainarea_sz_bytes != kMain || m_page_sz_bytes < kPageBytes) {
        Fail(EXC_GENERAL, __LINE__, "This BBM only support large page device.");
        return;
    }
    if (static_cast<uint64_t>(4) * m_mainarea_sz_bytes < m_dev_blocks) {
        Fail(EXC_GENERAL, __LINE__, "BBTable format is wrong.");
        return;
    }
}

void BBMgr_MBBS_MPF_BCH4::ReadMore(const std::vector<Partition>& parts) {
    UL group = 3;
    if (!m_flashapi_p->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &group)) group = 3;
    // Groups of no block would never end.
    if (group == 0) {
        Fail(EXC_GENERAL, __LINE__, "MBBS BCH4: Blocks Group for U-Boot must be 1 or more.");
        return;
    }
    m_group = group;
    const Partition& boot = parts[Boundary(0)];
    if (boot.used() && boot.length % group != 0) {
        Fail(EXC_GENERAL, __LINE__, "U-Boot Size must be multiple of Blocks Group.");
        return;
    }
    UL version = 0;
    m_force_version = m_flashapi_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &version) && version != 0;
    m_version = version;
}

void BBMgr_MBBS_MPF_BCH4::Initialize() {
    BBMgr_MbbsEngine::Initialize();
    UL location = m_dev_blocks - 1, reserved = 4;
    if (!m_flashapi_p->SFValueGet("BB-Table location", &location)) location = m_dev_blocks - 1;
    if (!m_flashapi_p->SFValueGet("BB-Table reserved block number", &reserved)) reserved = 4;
    if (location >= m_dev_blocks || reserved < 2 || location < reserved - 1) {
        Fail(EXC_GENERAL, __LINE__, "BB-Table location or reserved block number error.");
        return;
    }
    m_location = location;
    m_reserved = reserved;
    // A table block never shares a device block with partition data.
    const UL lowest = location - (reserved - 1);
    const std::vector<Partition>& parts = Partitions();
    for (size_t j = 0; j < parts.size(); ++j) {
        const Partition& p = parts[j];
        if (!p.used() || p.size == 0 || p.end < lowest || p.start > location) continue;
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "Partition %d (blocks %u to %u) reaches the BB-Table reserved blocks %u to %u.",
                      static_cast<int>(j), static_cast<unsigned>(p.start), static_cast<unsigned>(p.end),
                      static_cast<unsigned>(lowest), static_cast<unsigned>(location));
        Fail(EXC_GENERAL, __LINE__, msg);
        return;
    }

    for (UL block : {m_dev_blocks - 1, m_dev_blocks - 2}) {
        if (m_flashapi_p->BlockFlagGet(1, block)) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                          static_cast<int>(block));
            m_flashapi_p->EvtLogWrite(msg);
        }
        m_flashapi_p->BlockFlagSet(1, block, true);
    }
    m_flashapi_p->BlockFlagsCommit();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_logic[s] == nullptr) {
            m_logic[s] = m_logic_buf[s].Allocate(m_flashapi_p, m_page_sz_bytes);
            m_phys[s] = m_phys_buf[s].Allocate(m_flashapi_p, m_page_sz_bytes);
            if (m_logic[s] == nullptr || m_phys[s] == nullptr) {
                Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
                return;
            }
        }
        std::memset(m_logic[s], 0xFF, m_page_sz_bytes);
        std::memset(m_phys[s], 0xFF, m_page_sz_bytes);
    }
}

// ---------------------------------------------------------------------------
// The page forms.

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(const uint8_t* logic, uint8_t* phys) const {
    if (logic == nullptr || phys == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "ConvertLogicPageToPhysicalPage() Parameter error");
        return;
    }
    for (UL i = 0; i < kSectors; ++i) {
        std::memcpy(phys + kPhysSector * i, logic + kSector * i, kSector);
        std::memcpy(phys + kPhysSector * i + kSector, logic + kMain + kCode * i, kCode);
    }
    std::memcpy(phys + kPhysSector * kSectors, logic + kMain + kCode * kSectors, kPageBytes - kPhysSector * kSectors);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(const uint8_t* phys, uint8_t* logic) const {
    if (logic == nullptr || phys == nullptr) {
        Fail(EXC_GENERAL, __LINE__, "ConvertPhysicalPageToLogicPage() Parameter error");
        return;
    }
    for (UL i = 0; i < kSectors; ++i) {
        std::memcpy(logic + kSector * i, phys + kPhysSector * i, kSector);
        std::memcpy(logic + kMain + kCode * i, phys + kPhysSector * i + kSector, kCode);
    }
    std::memcpy(logic + kMain + kCode * kSectors, phys + kPhysSector * kSectors, kPageBytes - kPhysSector * kSectors);
}

void BBMgr_MBBS_MPF_BCH4::CodeSectors(uint8_t* logic) {
    for (UL i = 0; i < kSectors; ++i) BCH_4bits_m13(logic + kSector * i, logic + kMain + kCode * i, kSector, kCode);
}

bool BBMgr_MBBS_MPF_BCH4::SectorsCheck(const uint8_t* logic) {
    for (UL i = 0; i < kSectors; ++i) {
        unsigned char code[kCode];
        BCH_4bits_m13(logic + kSector * i, code, kSector, kCode);
        if (std::memcmp(code, logic + kMain + kCode * i, kCode) != 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The power-up scan.

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
    m_BBTExist = 0xF0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (m_flashapi_p->SocketActiveGet(4 - d) != 1) m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << d));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_logic[s] != nullptr) std::memset(m_logic[s], 0xFF, m_page_sz_bytes);
        if (m_phys[s] != nullptr) std::memset(m_phys[s], 0xFF, m_page_sz_bytes);
    }
    os::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", m_BBTExist);
    return 1;
}

// A page is taken as the socket's table only when it carries one of the two
// patterns and every sector's code matches the sector: a page of some other
// data that happens to hold the pattern, or a damaged table, would
// otherwise name the device's bad blocks.
int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, uint16_t** buffers) {
    (void)index;
    std::vector<uint8_t> logic(m_page_sz_bytes, 0xFF);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_BBTExist & (1u << d)) continue;
        if (buffers == nullptr || buffers[d] == nullptr || m_phys[d] == nullptr) continue;
        BBTable_Flexmemcpy(m_phys[d], reinterpret_cast<uint8_t*>(buffers[d]), 0, 0);
        if (m_data_width == 16) BBMgr_SwapEndian(m_phys[d], m_page_sz_bytes, nullptr, 16);
        ConvertPhysicalPageToLogicPage(m_phys[d], logic.data());
        if (MtdBBTable::PatternAt(&logic[kMain + kPatternAt]) == MtdBBTable::PATTERN_NONE) continue;
        if (!SectorsCheck(logic.data())) continue;
        std::memcpy(m_logic[d], logic.data(), m_page_sz_bytes);
        m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << d));
        os::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", d);
    }
    return (m_BBTExist & 0xF) != 0xF ? 1 : 0;
}

int BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(uint8_t* info) {
    os::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", m_BBTExist);
    if ((m_BBTExist & 0xF) != 0xF || info == nullptr) return 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_flashapi_p->SocketActiveGet(4 - d) != 1 || m_logic[d] == nullptr) continue;
        for (UL b = 0; b < m_dev_blocks; ++b)
            if (MtdBBTable::IsBad(m_logic[d], b)) info[b] = static_cast<uint8_t>(info[b] | (1u << d));
    }
    return 1;
}

// A mixed job (a table on some sockets, none on others) read the factory
// marks on every socket: the blocks a found table names bad join that
// socket's bad blocks, in the algorithm's information too (so the power-down
// re-scan, which reads the tables this job writes, finds the same), and the
// socket's list is made again in ascending order.
int BBMgr_MBBS_MPF_BCH4::ReportBackBadBlock(uint8_t* info) {
    if (info == nullptr || (m_BBTExist & 0xF) == 0xF) return 0;
    bool added = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(m_BBTExist & (1u << d)) || m_logic[d] == nullptr) continue;
        if (m_flashapi_p->SocketActiveGet(4 - d) != 1) continue;
        for (UL b = 0; b < m_dev_blocks; ++b) {
            if (!MtdBBTable::IsBad(m_logic[d], b) || (info[b] & (1u << d))) continue;
            info[b] = static_cast<uint8_t>(info[b] | (1u << d));
            added = true;
        }
    }
    if (!added) return 0;
    BadBlockMgr::NewDevicesNotify();
    for (UL b = 0; b < m_dev_blocks; ++b)
        if (info[b] != 0) BadBlockMgr::ReportBadBlock(info[b], b);
    return 0;
}

// ---------------------------------------------------------------------------
// Table blocks and tables.

void BBMgr_MBBS_MPF_BCH4::MapMore(bool* stop) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapBlocksBBT(s, stop);
    CreateBBT();
}

// The table on the first good block from the location down, the mirror on
// the second; a socket with a single good block among them gets the table
// alone (the mirror's block keeps no stale entry), one with none is failed.
void BBMgr_MBBS_MPF_BCH4::MapBlocksBBT(int s, bool* stop) {
    UL* map = MapOf(s);
    if (map == nullptr) return;
    std::vector<uint8_t> bad(m_dev_blocks, 0);
    const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
    for (UL k = 0; k < listed; ++k)
        if (m_bad_blk_table[s][k].block_no < m_dev_blocks) bad[m_bad_blk_table[s][k].block_no] = 1;
    UL found[2] = {UNMAPPED, UNMAPPED};
    int n = 0;
    for (UL k = 0; k < m_reserved && n < 2; ++k) {
        const UL b = m_location - k;
        if (!bad[b]) found[n++] = b;
    }
    map[m_dev_blocks - 1] = found[0];
    map[m_dev_blocks - 2] = found[1];
    if (n == 2) return;
    char msg[96];
    const int socket = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    if (n == 1) {
        std::snprintf(msg, sizeof msg, "Only one block to store BBTable on SKT %d: no mirror \n", socket);
        m_flashapi_p->EvtLogWrite(msg);
        return;
    }
    std::snprintf(msg, sizeof msg, "Not enough blocks to store BBTable on SKT %d \n", socket);
    m_flashapi_p->EvtLogWrite(msg);
    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) *stop = true;
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        uint8_t* t = m_logic[d];
        if (t == nullptr) continue;
        uint8_t& version = t[kMain + kVersionAt];
        version = static_cast<uint8_t>(version + 1);
        // A fresh socket's table is its listed bad blocks; a table read back
        // keeps its entries and takes any block listed besides (the factory
        // marks of a mixed job), so it names every block the data goes
        // around.
        if (!(m_BBTExist & (1u << d))) os::dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", d);
        const UL listed = m_bad_blk_table[d] ? m_bad_blk_listed[d] : 0;
        for (UL k = 0; k < listed; ++k)
            if (m_bad_blk_table[d][k].block_no < MtdBBTable::Capacity(kMain))
                MtdBBTable::MarkBad(t, kMain, m_bad_blk_table[d][k].block_no);
        if (m_force_version) version = static_cast<uint8_t>(m_version);
    }
}

// ---------------------------------------------------------------------------
// Page data.

void BBMgr_MBBS_MPF_BCH4::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    const bool table = block == m_dev_blocks - 1;
    const bool mirror = block == m_dev_blocks - 2;
    if (!table && !mirror) {
        BBMgr_MbbsEngine::PageDataGet(block, page, mode, data, window);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page != 0) {
        // The rest of a table block stays erased on every socket.
        mode = DATA_MODE_COMMON;
        data[0] = nullptr;
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* t = m_logic[s];
        if (t == nullptr || MapEntry(s, block) == UNMAPPED) {
            data[s] = nullptr;
            continue;
        }
        MtdBBTable::WritePattern(t + kMain + kPatternAt, table ? MtdBBTable::PATTERN_TABLE : MtdBBTable::PATTERN_MIRROR);
        CodeSectors(t);
        std::memset(m_phys[s], 0xFF, m_page_sz_bytes);
        ConvertLogicPageToPhysicalPage(t, m_phys[s]);
        if (m_data_width == 16) BBMgr_SwapEndian(m_phys[s], m_page_sz_bytes, nullptr, 16);
        data[s] = m_phys[s];
    }
}
