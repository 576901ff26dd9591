// "File System style" (0xb): a reserved area of M blocks at the top of the
// device; each listed bad block is redirected to the next good reserved
// block, counted upwards in list order, and the replacement map (u16 bad
// block, u16 replacement per listed block) is written into page 0 of block 0
// behind the image's first eight bytes.  Block 0 must be good.
#include <cstdio>
#include <cstring>

#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "HostBuffer.h"
#include "ReplacementWalk.h"
#include "platform/os.h"

// Serves programming jobs by steering image blocks around the bad blocks of each socket.
// Initialize allocates the per-socket buffers and fixes the start of the reserved area.
// BadBlocksReadNotify then has BMPBufferGenerate record a replacement in the aux field of each
// listed bad block and encode the same pairs as map bytes. BlockNumTranslate answers from aux,
// while PageDataGet merges the map bytes into the first image page, so both must come from the
// same run. Translation is refused until a map has been generated.
#define FS_FILE "..\\BBMgr_FS"

namespace {
// Marks "no device block" in aux and phys; cut to 16 bits for the map it becomes 0xFFFF, the same
// as an erased entry.
const UL kNone = 0xFFFFFFFFu;
const UL kMapOffset = 8;

// The source line each error hands the host, which shows it with the file
// name ("error 553 at ..\BBMgr_FS line 192"): the numbers these errors are
// known by, fixed whatever this file's own layout.  Errors not listed carry
// their own line.
namespace raised_at {
constexpr int kMapAlloc = 150;
constexpr int kPage0Alloc = 164;
constexpr int kImageExceedsDevice = 192;
constexpr int kUbaExceedsDevice = 195;
constexpr int kUbaStartInRba = 202;
}  // namespace raised_at
}  // namespace

class BBMgrFS : public BadBlockMgr {
public:
    BBMgrFS(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
            FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
            UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset),
          m_map{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
          m_page0{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {}
    ~BBMgrFS() override { os::dbgprintf("BBMgrFS: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgrFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override {
        // The reserved area is kept out of the job: with 1024 device blocks and a maximum of 20
        // bad, a 1024-block image is cut to 1004 blocks.
        const UL user = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override {
        DATA_MODE_E mode = DATA_MODE_COMMON;
        uint8_t* all[MAX_SOCKET_NUM] = {};
        // The qualified call bypasses this class's PageDataGet, so block 0 page 0 comes back here
        // as the base class supplies it, without the map merged in.
        BadBlockMgr::PageDataGet(block, page, mode, all, window);
        data = all[0];
    }
    int BadBlocksReadNotify() override;

private:
    bool BMPBufferGenerate();
    // Both arguments are long, so formats must use %ld; b is ignored when the format has one
    // conversion, and text beyond 119 characters is cut.
    void Log(const char* fmt, long a, long b = 0) {
        char line[120];
        std::snprintf(line, sizeof line, fmt, a, b);
        m_flashapi_p->EvtLogWrite(line);
    }

    UL m_usRBAStartNo = 0;
    bool m_mapped = false;
    // Map bytes per socket, stored at their final page offsets; the first eight bytes are never
    // copied out.
    HostBuffer m_map[MAX_SOCKET_NUM];
    HostBuffer m_page0[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgrFS, "File System style", 0xb, FS_FILE)

void BBMgrFS::Initialize() {
    m_flashapi_p->EvtLogWrite("No image page get.\n");
    BadBlockMgr::Initialize();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A repeated Initialize keeps the buffers it already has; stale entries do no harm because
        // BMPBufferGenerate clears the map area before filling it.
        if (m_map[s].get() == nullptr) {
            if (m_map[s].Allocate(m_page_bytes) == nullptr) {
                Raise(EXC_GENERAL, raised_at::kMapAlloc, FS_FILE, "Allocation of FS map Failed.");
                return;
            }
            std::memset(m_map[s].get(), 0xFF, m_page_bytes);
        }
        if (m_page0[s].get() == nullptr && m_page0[s].Allocate(m_page_bytes) == nullptr) {
            Raise(EXC_GENERAL, raised_at::kPage0Alloc, FS_FILE, "Allocation of FS map page 0 Failed.");
            return;
        }
    }
    // Block 0 carries the map: it alone is required good.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    const UL D = m_dev_blocks;
    const UL M = m_blk_bad_max;
    // The comparison keeps the unsigned subtraction from wrapping when M exceeds D; the resulting
    // 0 is rejected further down.
    m_usRBAStartNo = D > M ? D - M : 0;
    Log("m_usRBAStartNo=%ld, m_usRBABlkAmount=%ld", static_cast<long>(m_usRBAStartNo), static_cast<long>(M));
    Log("m_usUBAStartNo=%ld", 0);
    if (m_img_blocks > D) {
        Raise(EXC_GENERAL, raised_at::kImageExceedsDevice, FS_FILE, "Image blks exceed device blks");
        return;
    }
    // Tested before the reserved start, which is also 0 for an empty device, so that this case
    // keeps its own error number.
    if (D == 0) {
        Raise(EXC_GENERAL, raised_at::kUbaExceedsDevice, FS_FILE, "UBA area exceeds device size.");
        return;
    }
    if (m_usRBAStartNo == 0) {
        Raise(EXC_GENERAL, raised_at::kUbaStartInRba, FS_FILE, "UBA start block is in RBA area.");
        return;
    }
    // Computed in 64 bits because large devices pass 4 GiB: 4320 bytes * 8000 blocks * 128 pages
    // is 4,423,680,000, which is then capped at 0xFFFFFFFF for the 32-bit check.
    const uint64_t max = static_cast<uint64_t>(m_page_bytes) * m_usRBAStartNo * m_pages_per_block;
    Log("Max user data size = %ld bytes", static_cast<long>(max));
    UserDataSizeCheck(max > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UL>(max));
    m_mapped = false;
}

int BBMgrFS::BadBlocksReadNotify() {
    // A nonzero result from the base class ends the step before any map is built.
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    return BMPBufferGenerate() ? 1 : 0;
}

// Returns true when a failure report for some socket came back as 0; the remaining sockets are
// still processed.
bool BBMgrFS::BMPBufferGenerate() {
    bool stop = false;
    // Selects the byte order of the map entries: big-endian for 16-bit devices unless option flag
    // 8 is set, little-endian otherwise.
    const bool big = m_dev_word_size == 2 && !m_flashapi_p->OptionFlagGet(8);
    // Each entry takes four bytes, so a 2112-byte page holds (2112 - 8) / 4 = 526 of them.
    const UL capacity = (m_page_bytes - kMapOffset) / 4;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BadBlkTable* list = m_bad_blk_table[s];
        const UL listed = m_bad_blk_listed[s];
        bool refused = false;
        for (UL k = 0; k < listed; ++k)
            if (list[k].block_no == 0) {
                Log("Block 0 for map table is bad on DUT%ld.", s + 1);
                // The socket is passed as a bit mask, so index 2 gives 0x04. A bad block 0 does
                // not set refused, so the map for this socket is still built.
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 0) == 0)
                    stop = true;
            }
        if (listed > capacity) {
            Log("Bad block Table overflow on DUT%ld.", s + 1);
            refused = true;
        }
        // The (k + 1)-th good reserved block for the k-th listed block.
        ReplacementWalk rba(*this, s, m_usRBAStartNo, m_dev_blocks - 1);
        // Every listed block uses up a good reserved block, even one that is itself reserved. With
        // the area starting at 1004 and blocks 5, 9 and 1004 listed, they get 1005, 1006 and 1007.
        for (UL k = 0; k < listed && !refused; ++k) {
            UL r = kNone;
            if (!rba.Up(&r)) {
                // Running out of replacements is fatal only for a block below the reserved area.
                if (list[k].block_no < m_usRBAStartNo) {
                    Log("No replacement block for bad block %ld on DUT%ld.", static_cast<long>(list[k].block_no),
                        s + 1);
                    refused = true;
                }
                // A listed reserved block needs none: it is never image data.
                r = kNone;
            }
            list[k].aux = r;
        }
        uint8_t* map = m_map[s].get();
        std::memset(map + kMapOffset, 0xFF, m_page_bytes - kMapOffset);
        if (refused) {
            // Drops the replacements assigned before the refusal, so translating a listed block of
            // this socket yields kNone instead of a partial or earlier result.
            for (UL k = 0; k < listed; ++k) list[k].aux = kNone;
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
            continue;
        }
        // Entry k starts at byte 8 + 4k. Block 5 replaced by 1005 (0x03ED) is stored as 05 00 ED
        // 03 in little-endian order, or 00 05 03 ED in big-endian order.
        for (UL k = 0; k < listed; ++k) {
            uint8_t* e = map + kMapOffset + 4 * k;
            const uint16_t b = static_cast<uint16_t>(list[k].block_no);
            const uint16_t r = static_cast<uint16_t>(list[k].aux);
            if (big) {
                bo::PutBE16(e, b);
                bo::PutBE16(e + 2, r);
            } else {
                bo::PutLE16(e, b);
                bo::PutLE16(e + 2, r);
            }
        }
    }
    m_mapped = true;
    return stop;
}

void BBMgrFS::BlockNumTranslate(UL block, UL* phys) {
    // On this error phys is left unwritten.
    if (!m_mapped || block >= m_dev_blocks) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, FS_FILE, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Blocks of the reserved area are never image blocks.
        phys[s] = block < m_usRBAStartNo ? block : kNone;
        const BadBlkTable* list = m_bad_blk_table[s];
        // A listed block takes its aux value in place of the default set above, and that value may
        // be kNone.
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (list[k].block_no == block) phys[s] = list[k].aux;
    }
}

void BBMgrFS::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != 0 || page != 0) return;
    const uint8_t* image = data[0];
    // The maps differ between sockets, so one shared page no longer serves and each socket gets
    // its own buffer.
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_page0[s].get();
        // Only the first eight bytes of the image page survive; everything after them, up to
        // m_page_bytes, comes from the map. The page is composed in a separate buffer, leaving the
        // image data unchanged.
        std::memcpy(p, image, kMapOffset);
        std::memcpy(p + kMapOffset, m_map[s].get() + kMapOffset, m_page_bytes - kMapOffset);
        data[s] = p;
    }
}
