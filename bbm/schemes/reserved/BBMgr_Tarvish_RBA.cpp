// "Tarvish RBA style": the image block for block, every bad block replaced
// by a block of the reserved block area (RBA) at the top of the device, the
// first bad block by "Trv: Next Block of Reserved Area" - 1, the next one
// below it, and so on; a replacement that is itself bad is followed to its
// own replacement.  The image's page 0 of block 0 gets the device geometry
// in its header words, a fixed page of block 0 the socket's list of
// {bad block, replacement} entries ended by an erased entry, both with the
// list sector code (reserved/TarvishList.h) in their spare area.  At power-up the list is
// read back from devices programmed earlier, in place of the factory marks,
// when its code checks.
//
// A replacement never lands on a block the image programs: a socket whose
// bad blocks the RBA cannot serve (too many, replacements below the RBA, a
// chain of bad replacements that runs into itself, a list longer than its
// sector) is reported and left out; the others go on.
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "HostBuffer.h"
#include "platform/os.h"
#include "reserved/TarvishList.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Tarvish_RBA";

// Header words of page 0 (byte offsets of the main area) and where the
// entries start in the socket's table image.
constexpr UL kIdentity = 68, kBlockSize = 72, kDeviceSize = 76, kMaxBad = 104, kListOffset = 108, kPageSize = 132;
constexpr UL kEntries = 176;

// The source line each error hands the host, which shows it with the file
// name ("error 553 at ..\BBMgr_Tarvish_RBA line 253"): the numbers these
// errors are known by, fixed whatever this file's own layout.  Errors not
// listed carry their own line.
namespace raised_at {
constexpr int kNoManufactoryId = 253;
constexpr int kNoDeviceId = 256;
constexpr int kNoReservedBlkNum = 261;
constexpr int kReservedBlkNumOverRange = 263;
constexpr int kReplaceBlkAlloc = 322;
constexpr int kTablePageAlloc = 327;
constexpr int kBadBlockInfoAlloc = 340;
constexpr int kPageOutOfRange = 639;
constexpr int kWorkPageAlloc512 = 679;
constexpr int kWorkPageAlloc2048 = 753;
constexpr int kTranslateBeyondDevice = 895;
}  // namespace raised_at
}  // namespace

class BBMgrTarvishRBA : public BadBlockMgr {
public:
    BBMgrTarvishRBA(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                    FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                    UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset),
          m_ReservedBlkNum(blk_bad_max), m_NextReservedBlk(dev_blocks), m_bad_max_given(blk_bad_max) {
        for (int& i : m_TableReadIndex) i = -1;
        os::dbgprintf("BBMgrTarvishRBA: ctor\n");
    }
    ~BBMgrTarvishRBA() override { os::dbgprintf("BBMgrTarvishRBA: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgrTarvishRBA>(p); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override { BlockNumTranslate(block, phys, 0); }
    UL NumBlocksProgGet() override {
        const UL avail = m_dev_blocks - m_ReservedBlkNum;
        return m_img_blocks < avail ? m_img_blocks : avail;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override {
        DATA_MODE_E mode = DATA_MODE_COMMON;
        uint8_t* ptrs[MAX_SOCKET_NUM] = {};
        BadBlockMgr::PageDataGet(block, page, mode, ptrs, window);
        data = ptrs[0];
    }
    int BadBlocksReadNotify() override;
    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** buffers) override;
    int BB_TableGetNumPages() override { return 1; }
    int BB_GetBadBlockInfo(uint8_t* info) override;
    UL ErrorBitsAllowedPerSector(int block) override {
        const int64_t start = static_cast<int32_t>(m_NoErrBitsStart);
        const int64_t end = start + static_cast<int32_t>(m_NoErrBitsNum);
        return (block >= start && block < end) ? 0 : 0xFFFFFFFFu;
    }
    UL TotallyErrorBitsAllowedInBlock(int) override { return m_MaxErrBitsPerBlock; }
    virtual void BlockNumTranslate(UL block, UL* phys, UL start);

    UL m_ManufactoryID = 255;
    UL m_DeviceID = 255;
    UL m_ReservedBlkNum;
    UL m_NextReservedBlk;
    UL m_DataSwapMode = 2;
    UL m_MaxErrBitsPerBlock = 0xFFFFFFFFu;
    UL m_NoErrBitsStart = 0;
    UL m_NoErrBitsNum = 0;
    UL m_ListOffset = 0;

private:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, kFile, text); }
    // The page of block 0 that holds the list; 0 when the device has none.
    UL ListPage() const;
    // Main-area byte of the list sector and spare byte of its code chunk.
    UL ListByte() const { return m_mainarea_sz_bytes == 2048 ? 1024 : 0; }
    UL ListChunk() const { return m_mainarea_sz_bytes == 2048 ? 32 : 0; }
    // Fails the socket with an event-log line; true when the host said stop.
    bool Reject(int s, const char* line);
    bool BuildTable(int s, bool* stop);
    void WriteHeader(int s);
    UL* Replace(int s) const { return reinterpret_cast<UL*>(m_ReplaceBlk[s].get()); }
    uint8_t* Table(int s) const { return m_TablePage[s].get(); }

    UL m_bad_max_given;
    HostBuffer m_ReplaceBlk[MAX_SOCKET_NUM];
    HostBuffer m_TablePage[MAX_SOCKET_NUM];
    HostBuffer m_WorkPage[MAX_SOCKET_NUM];
    HostBuffer m_BadBlockInfo;
    int m_TableReadIndex[MAX_SOCKET_NUM];
    bool m_valid[MAX_SOCKET_NUM] = {};
};

void BBMgrTarvishRBA::Initialize() {
    BadBlockMgr::Initialize();
    auto mandatory = [&](const char* name, UL* value, int at, const char* missing) {
        if (!m_flashapi_p->SFValueGet(name, value)) Fail(EXC_GENERAL, at, missing);
    };
    mandatory("Trv: Manufactory ID", &m_ManufactoryID, raised_at::kNoManufactoryId,
              "Missed Special Feature 'Trv: Manufactory ID'");
    mandatory("Trv: Device ID", &m_DeviceID, raised_at::kNoDeviceId, "Missed Special Feature 'Trv: Device ID'");
    mandatory("Trv: Number of Reserved blocks", &m_ReservedBlkNum, raised_at::kNoReservedBlkNum,
              "Missed Special Feature 'Trv: Number of Reserved blocks'");
    if (m_ReservedBlkNum > m_dev_blocks) {
        Fail(EXC_GENERAL, raised_at::kReservedBlkNumOverRange,
             "the value of 'Trv: Number of Reserved blocks' is over range!");
        return;
    }
    UL v = 0;
    m_NextReservedBlk = m_dev_blocks;
    if (m_flashapi_p->SFValueGet("Trv: Next Block of Reserved Area", &v)) m_NextReservedBlk = v;
    // Replacements count down from the block below it and stay in the RBA.
    if (m_NextReservedBlk > m_dev_blocks ||
        (m_ReservedBlkNum > 0 && m_NextReservedBlk <= m_dev_blocks - m_ReservedBlkNum)) {
        Fail(EXC_GENERAL, __LINE__, "the value of 'Trv: Next Block of Reserved Area' is over range!");
        return;
    }
    // List entries carry block numbers in 16 bits.
    if (m_dev_blocks > 0xFFFFu) {
        Fail(EXC_GENERAL, __LINE__, "Tarvish list entries hold block numbers below 65536 only");
        return;
    }
    m_DataSwapMode = 2;
    if (m_flashapi_p->SFValueGet("Trv: Data Swap Mode", &v)) m_DataSwapMode = v;
    m_MaxErrBitsPerBlock = 0xFFFFFFFFu;
    if (m_flashapi_p->SFValueGet("Max Error Bits Per Block", &v)) m_MaxErrBitsPerBlock = v;
    m_NoErrBitsStart = 0;
    if (m_flashapi_p->SFValueGet("No Error Bits Area: Start Block", &v)) m_NoErrBitsStart = v;
    m_NoErrBitsNum = 0;
    if (m_flashapi_p->SFValueGet("No Error Bits Area: Num Blocks", &v)) m_NoErrBitsNum = v;

    char line[96];
    int n = std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n",
                          static_cast<int>(m_MaxErrBitsPerBlock));
    MgrLogMsg(line, n);
    n = std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n",
                      static_cast<int>(m_NoErrBitsNum), static_cast<int>(m_NoErrBitsStart));
    MgrLogMsg(line, n);

    m_ListOffset = m_mainarea_sz_bytes == 512 ? 15360 : m_mainarea_sz_bytes == 2048 ? 130048 : 0;
    for (UL b = m_dev_blocks - m_ReservedBlkNum; b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint64_t replace_bytes = 4ull * (m_ReservedBlkNum ? m_ReservedBlkNum : 1);
        if (m_ReplaceBlk[s].Allocate(m_flashapi_p, static_cast<uint32_t>(replace_bytes)) == nullptr) {
            Fail(EXC_GENERAL, raised_at::kReplaceBlkAlloc, "No Enough memory allocated\n");
            return;
        }
        if (m_TablePage[s].Allocate(m_flashapi_p, m_page_bytes) == nullptr) {
            Fail(EXC_GENERAL, raised_at::kTablePageAlloc, "No Enough memory allocated\n");
            return;
        }
        std::memset(Table(s), 0xFF, m_page_bytes);
        WriteHeader(s);
        // A work page the host has no room for now is asked for again, and
        // refused, when a table page is built.
        if (m_WorkPage[s].get() == nullptr) m_WorkPage[s].Allocate(m_flashapi_p, m_page_bytes);
        m_valid[s] = false;
    }
    if (m_BadBlockInfo.get() == nullptr && m_BadBlockInfo.Allocate(m_flashapi_p, m_dev_blocks) == nullptr) {
        ExcErrorMsg(EXC_ASSERT, raised_at::kBadBlockInfoAlloc, kFile, "assert failed: m_BadBlockInfo_p");
        return;
    }
    std::memset(m_BadBlockInfo.get(), 0, m_dev_blocks);
}

void BBMgrTarvishRBA::WriteHeader(int s) {
    uint8_t* t = Table(s);
    const unsigned mode = static_cast<unsigned>(m_DataSwapMode);
    const UL block_words = m_page_size * m_pages_per_block;
    tarvish::PutWord(t + kIdentity, ((m_DeviceID & 0xFF) << 8) | (m_ManufactoryID & 0xFF), mode);
    tarvish::PutWord(t + kBlockSize, block_words, mode);
    tarvish::PutWord(t + kDeviceSize, m_dev_blocks * block_words, mode);
    tarvish::PutWord(t + kMaxBad, m_bad_max_given, mode);
    tarvish::PutWord(t + kListOffset, m_ListOffset, mode);
    tarvish::PutWord(t + kPageSize, m_mainarea_sz_bytes, mode);
}

bool BBMgrTarvishRBA::Reject(int s, const char* line) {
    m_flashapi_p->EvtLogWrite(line);
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

int BBMgrTarvishRBA::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base) return base;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_valid[s] = BuildTable(s, &stop);
    return stop ? 1 : 0;
}

bool BBMgrTarvishRBA::BuildTable(int s, bool* stop) {
    const UL listed = m_bad_blk_listed[s];
    const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    BadBlkTable* list = m_bad_blk_table[s];
    std::memset(Table(s), 0xFF, m_page_bytes);
    WriteHeader(s);
    char line[128];
    if (listed > m_ReservedBlkNum) {
        std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(listed), skt, static_cast<int>(m_ReservedBlkNum));
        *stop |= Reject(s, line);
        return false;
    }
    if (listed > tarvish::kMaxEntries) {
        std::snprintf(line, sizeof line, "Bad block list of %d entries does not fit its sector on DUT%d \n",
                      static_cast<int>(listed), skt);
        *stop |= Reject(s, line);
        return false;
    }
    // The i-th listed block (ascending) on Next - 1 - i.
    for (UL i = 0; i < listed; ++i) Replace(s)[i] = m_NextReservedBlk - 1 - i;
    const UL rba = m_dev_blocks - m_ReservedBlkNum;
    if (listed > 0 && listed > m_NextReservedBlk - rba) {
        std::snprintf(line, sizeof line, "Reserved block area too small for %d bad blocks on DUT%d \n",
                      static_cast<int>(listed), skt);
        *stop |= Reject(s, line);
        return false;
    }
    // Every chain from a block of the job ends on a good block within
    // `listed` steps, or its replacements are all bad.
    for (UL i = 0; i < listed; ++i) {
        if (list[i].block_no >= NumBlocksProgGet()) continue;
        UL b = list[i].block_no, steps = 0;
        for (;;) {
            UL k = 0;
            while (k < listed && list[k].block_no != b) ++k;
            if (k == listed) break;
            b = Replace(s)[k];
            if (++steps > listed) break;
        }
        if (steps > listed) {
            std::snprintf(line, sizeof line, "No good replacement block for bad block %d on DUT%d \n",
                          static_cast<int>(list[i].block_no), skt);
            *stop |= Reject(s, line);
            return false;
        }
    }
    for (UL i = 0; i < listed; ++i)
        tarvish::PutWord(Table(s) + kEntries + 4 * i, (list[i].block_no << 16) | (Replace(s)[i] & 0xFFFF),
                         static_cast<unsigned>(m_DataSwapMode));
    return true;
}

void BBMgrTarvishRBA::BlockNumTranslate(UL block, UL* phys, UL /*start*/) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        UL b = block;
        // A socket left out keeps the block's own number.
        if (m_valid[s]) {
            const UL listed = m_bad_blk_listed[s];
            // The chains were checked when the table was built.
            for (UL steps = 0; steps <= listed; ++steps) {
                UL k = 0;
                while (k < listed && m_bad_blk_table[s][k].block_no != b) ++k;
                if (k == listed) break;
                b = Replace(s)[k];
            }
            if (b >= m_dev_blocks) {
                Fail(EXC_OUT_OF_RANGE, raised_at::kTranslateBeyondDevice, nullptr);
                return;
            }
        }
        phys[s] = b;
    }
}

UL BBMgrTarvishRBA::ListPage() const {
    if (m_mainarea_sz_bytes == 512 && m_pages_per_block > 30) return 30;
    if (m_mainarea_sz_bytes == 2048 && m_pages_per_block > 63) return 63;
    return 0;
}

void BBMgrTarvishRBA::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block) {
        Fail(EXC_OUT_OF_RANGE, raised_at::kPageOutOfRange, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const UL list_page = ListPage();
    if (block != 0 || list_page == 0 || (page != 0 && page != list_page)) return;
    uint8_t* image = data[0];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* w = m_WorkPage[s].get();
        if (w == nullptr && (w = m_WorkPage[s].Allocate(m_flashapi_p, m_page_bytes)) == nullptr) {
            Fail(EXC_GENERAL, m_mainarea_sz_bytes == 512 ? raised_at::kWorkPageAlloc512 : raised_at::kWorkPageAlloc2048,
                 "No Enough memory allocated\n");
            return;
        }
        std::memcpy(w, image, m_page_bytes);
        const uint8_t* t = Table(s);
        UL sector = 0, chunk = 0;
        if (page == 0) {
            std::memcpy(w + kIdentity, t + kIdentity, 12);
            std::memcpy(w + kMaxBad, t + kMaxBad, 8);
            std::memcpy(w + kPageSize, t + kPageSize, 4);
        } else {
            sector = ListByte();
            chunk = ListChunk();
            const UL entries = m_valid[s] ? m_bad_blk_listed[s] : 0;
            std::memcpy(w + sector, t + kEntries, 4 * entries);
            // An erased entry ends the list for whoever reads it back.
            if (entries < tarvish::kMaxEntries) std::memset(w + sector + 4 * entries, 0xFF, 4);
        }
        tarvish::SectorCode(w + sector, w + m_mainarea_sz_bytes + chunk);
        data[s] = w;
    }
    mode = DATA_MODE_PER_SOCKET;
}

// ---------------------------------------------------------------------------
// Read-back.

int BBMgrTarvishRBA::BB_InitialHandleBBMark() {
    for (int& i : m_TableReadIndex) i = -1;
    if (m_BadBlockInfo.get() != nullptr) std::memset(m_BadBlockInfo.get(), 0, m_dev_blocks);
    return 1;
}

int BBMgrTarvishRBA::BB_TableQueryPage(int index, int& block, int& page) {
    if (index != 0 || ListPage() == 0) return 0;
    block = 0;
    page = static_cast<int>(ListPage());
    return 1;
}

int BBMgrTarvishRBA::BB_TableAnalyzeResult(int index, uint16_t** buffers) {
    if (index != 0) return 0;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    const unsigned active = theLM_Phapi.ActiveDUTMaskGet();
    std::vector<UL> bad;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || buffers[s] == nullptr || Table(s) == nullptr) continue;
        uint8_t* t = Table(s);
        std::memset(t, 0xFF, m_page_bytes);
        BBTable_Flexmemcpy(t, reinterpret_cast<uint8_t*>(buffers[s]), 0, 0);
        // Only a list whose code checks is taken; an erased or damaged page
        // leaves the socket unread, so the factory marks are used instead.
        if (!tarvish::ParseList(t + ListByte(), t + m_mainarea_sz_bytes + ListChunk(),
                                static_cast<unsigned>(m_DataSwapMode), m_dev_blocks, &bad))
            continue;
        for (UL b : bad) m_BadBlockInfo.get()[b] |= static_cast<uint8_t>(1u << s);
        m_TableReadIndex[s] = 0;
    }
    return 1;
}

int BBMgrTarvishRBA::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || m_BadBlockInfo.get() == nullptr) return 0;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    const unsigned active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_TableReadIndex[s] == -1) return 0;
    std::memcpy(info, m_BadBlockInfo.get(), m_dev_blocks);
    return 1;
}

BB_SCHEME_REGISTER(BBMgrTarvishRBA, "Tarvish RBA style", 0xde, "..\\BBMgr_Tarvish_RBA")
