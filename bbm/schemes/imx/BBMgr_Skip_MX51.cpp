// "Skip_MX51" (0xb1): i.MX51 boot set-up on pages of 4096 main and 224
// spare bytes.  The image is laid out by the linear skip; the DPS boot
// structure, read once from the first four pages of the block four blocks
// below the device end, is patched per socket (its own device block, the
// device blocks its entries name, the bad-block count) and written into
// pages 0 to 3 of the four top blocks, placed from the device end downward
// on good blocks.  The structure area is cut into 538-byte sectors (524
// covered bytes and a 14-byte BCH code); the structure's logical offset x
// lies at page offset x below 512 and x + 26 above.  An entry pair of the
// structure names the BADT block, whose page 0 receives the socket's
// bad-block list.
//
// The skip's last blocks below the structure blocks take no image data: an
// image with data there is refused when it arrives, since the job would pass
// without writing it.
//
// Everything the image says is checked before it is used: the work space
// and the bytes the image delivers, the signature, and every block number
// the maps are indexed with.  A BADT list longer than the 129 entries its
// sector holds, or a socket without four good blocks above its data for the
// structure, fails that socket.
#include <cstdio>
#include <cstring>

#include "BBMarkTable.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "ImageData.h"
#include "ImxSkipTop.h"
#include "ReplacementWalk.h"
#include "platform/os.h"

#define MX51_FILE "..\\BBMgr_Skip_MX51"

namespace {
const UL kMain = 4096;
const UL kSpare = 224;
const UL kArea = 0x4380;  // four pages of 4320 bytes
const UL kSector = 538;
const UL kCovered = 524;
const UL kEntries = 16;
const UL kTopBlocks = 4;
const UL kStructPages = 4;
const UL kMaxBadtList = (kCovered - 8) / 4;  // 129
const UL kNoBadt = 0xFFFFFFFFu;
const uint8_t kDpsSig[4] = {0xB1, 0xB1, 0x0D, 0x40};
const uint8_t kBadtSig[4] = {0x42, 0x41, 0x44, 0x54};

// Page offset of the structure's logical offset x.
UL At(UL x) { return x < 512 ? x : x + (kSector - 512); }
}  // namespace

class BBMgr_Skip_MX51 : public BBMgr_ImxSkipTop {
public:
    BBMgr_Skip_MX51(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                    FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                    UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_ImxSkipTop(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                           flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                           dev_avail_size, mark_offset),
          m_main_bytes(page_size * m_dev_word_size),
          m_spare_bytes(spare_size * m_dev_word_size),
          m_page_bytes_all(m_main_bytes + m_spare_bytes),
          m_block_bytes(static_cast<uint64_t>(m_page_bytes_all) * pages_per_block) {
        os::dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_main_bytes), static_cast<int>(m_spare_bytes));
        UL offset = 0;
        if (m_flashapi_p != nullptr && m_flashapi_p->SFValueGet("Bad Block Marker Offset", &offset) &&
            (offset == 0 || offset == 2 || offset == 3)) {
            if (m_page_size != 4096) {
                Raise(EXC_GENERAL, __LINE__, MX51_FILE, "Invalid setting for \"BB Marker Offset\"");
                return;
            }
            m_bb_mark_offset = offset == 0 ? 0 : offset == 2 ? 96 : 183;
        }
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_MX51>(p); }
    ~BBMgr_Skip_MX51() override { os::dbgprintf("BBMgr_Skip_MX51: dtor\n"); }

    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_mark.get(); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_image_judged = false;
        if (m_main_bytes != kMain || m_spare_bytes != kSpare) {
            os::dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
            Fail(EXC_OUT_OF_RANGE, __LINE__, "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.");
        }
        const UL D = m_dev_blocks;
        if (D < m_blk_bad_max + kTopBlocks + 1 || m_pages_per_block < kStructPages)
            Fail(EXC_OUT_OF_RANGE, __LINE__, "Skip_MX51: the device has no room for the skip and the DPS blocks.");

        if (!AllocateMaps()) Fail(EXC_GENERAL, __LINE__, "No Enough memory allocated\n");

        // The skip's last blocks stay out (the structure blocks may take
        // their device blocks); the four structure blocks are in.
        for (UL b = D - m_blk_bad_max - 3; b <= D - 5 && b < D; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        for (UL b = D - kTopBlocks; b < D; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
        m_flashapi_p->BlockFlagsCommit();

        ReadStructure();
        if (!m_mark.built()) BuildMarkTable();
        for (auto& buf : m_page) {
            if (buf.get() != nullptr) continue;
            if (buf.Allocate(m_flashapi_p, m_page_bytes_all) == nullptr)
                Fail(EXC_GENERAL, __LINE__, "No Enough memory allocated\n");
        }
    }

    // The image is judged once a job: a read-back's notice fills only the
    // job's blocks.
    void NewImageDataNotify() override {
        BadBlockMgr::NewImageDataNotify();
        if (m_image_judged) return;
        m_image_judged = true;
        RefuseDataOutsideJob();
    }

    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        if (m_ws == nullptr) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Area(s + 1), Area(0), kArea);
    }

    int BadBlocksReadNotify() override {
        int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0 || m_ws == nullptr) return result;
        const UL D = m_dev_blocks;
        // The structure goes above the highest data block the job programs.
        const UL top_data = TopDataBlock();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL* map = m_map[s];
            const UL floor = MapBySkip(s, top_data);
            ReplacementWalk walk(*this, s, floor, D - 1);
            bool placed = floor < D;
            for (UL i = D; placed && i-- > D - kTopBlocks;) {
                UL block = 0;
                placed = walk.Down(&block);
                if (placed) map[i] = block;
            }
            if (!placed && SocketFails(s, "No good block left for the DPS structure on Skt%d", 0)) result = 1;
            if (m_badt != kNoBadt && Listed(s) > kMaxBadtList &&
                SocketFails(s, "Skt%d has %u bad blocks, more than the 129 the BADT page lists", Listed(s)))
                result = 1;
            Patch(s);
        }
        return result;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (m_ws == nullptr) return;
        if (block >= m_dev_blocks - kTopBlocks && block < m_dev_blocks && page < kStructPages) {
            mode = DATA_MODE_PER_SOCKET;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = Area(s + 1) + static_cast<size_t>(page) * m_page_bytes_all;
            return;
        }
        if (block != m_badt || page != 0) return;
        uint8_t* image[MAX_SOCKET_NUM];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) image[s] = mode == DATA_MODE_PER_SOCKET ? data[s] : data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = image[s];
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const UL n = Listed(s);
            // A list that does not fit was failed at power-up: the image's page.
            if (n == 0 || n > kMaxBadtList || image[s] == nullptr) continue;
            uint8_t* p = m_page[s].get();
            std::memcpy(p, image[s], m_page_bytes_all);
            for (int i = 0; i < 4; ++i) {
                if (p[i] == kBadtSig[i]) continue;
                char msg[64];
                std::snprintf(msg, sizeof msg, "BBT Signature is not correct in SKT%d",
                              static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    return;  // this and the remaining sockets keep the image page
            }
            bo::PutLE32(p + 4, n);
            for (UL k = 0; k < n; ++k) bo::PutLE32(p + 8 + 4 * k, m_bad_blk_table[s][k].block_no);
            ECC_Skip_MX51_14BYTE(p, p + kCovered);
            data[s] = p;
        }
    }

private:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, MX51_FILE, text); }

    UL Listed(int s) const { return m_bad_blk_table[s] != nullptr ? m_bad_blk_listed[s] : 0; }
    uint8_t* Area(int k) const { return m_ws + static_cast<size_t>(k) * kArea; }

    // An event-log line and a READ failure of the socket; true when the
    // host answers stop.
    bool SocketFails(int s, const char* fmt, UL n) {
        char msg[96];
        std::snprintf(msg, sizeof msg, fmt, static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)),
                      static_cast<unsigned>(n));
        m_flashapi_p->EvtLogWrite(msg);
        return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
    }

    void ReadStructure() {
        const UL D = m_dev_blocks;
        m_ws = nullptr;
        void* area = nullptr;
        const UL size = m_flashapi_p->WorkSpaceGet(&area);
        if (area == nullptr || size < (MAX_SOCKET_NUM + 1) * kArea)
            Fail(EXC_WORKSPACE, __LINE__, "Work Space not large enough, check Database !!!");
        uint8_t* ws = static_cast<uint8_t*>(area);
        const uint64_t offset = m_block_bytes * (D - kTopBlocks);
        if (m_flashapi_p->ImageBufGet(offset, ws, kArea) < kArea) {
            char msg[128];
            std::snprintf(msg, sizeof msg, "Skip_MX51: the image does not hold the DPS structure (0x%X bytes of block %u).",
                          static_cast<unsigned>(kArea), static_cast<unsigned>(D - kTopBlocks));
            Fail(EXC_GENERAL, __LINE__, msg);
        }
        if (std::memcmp(ws, kDpsSig, 4) != 0) {
            m_flashapi_p->EvtLogWrite("Wrong DPS Signature in data file");
            os::dbgprintf("Wrong DPS Signature.\n");
            Fail(EXC_OUT_OF_RANGE, __LINE__, nullptr);
        }
        for (UL j = 0; j < kEntries; ++j) {
            m_kind[j] = bo::GetLE32(ws + At(96 + 48 * j + 4));
            m_block[j] = bo::GetLE32(ws + At(96 + 48 * j + 8));
            if (m_kind[j] != 0xFF && m_block[j] >= D) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "Skip_MX51: DPS entry %u names block %u, beyond the device.",
                              static_cast<unsigned>(j), static_cast<unsigned>(m_block[j]));
                Fail(EXC_OUT_OF_RANGE, __LINE__, msg);
            }
        }
        m_badt = kNoBadt;
        for (UL j = 1; j < kEntries; ++j)
            if (m_block[j] == 0 && m_block[j - 1] != 0) m_badt = m_block[j - 1];
        if (m_badt != kNoBadt && m_badt >= D) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Skip_MX51: the DPS structure names BADT block %u, beyond the device.",
                          static_cast<unsigned>(m_badt));
            Fail(EXC_OUT_OF_RANGE, __LINE__, msg);
        }
        m_ws = ws;
    }

    // Blocks D - M - 3 to D - 5 (M the bad-block maximum) are the room the
    // skip keeps for bad blocks below the structure blocks: nothing of the
    // image is written there, so data in them would be lost while the job
    // passes.  A block back in the job by the time the image arrives is not
    // judged.
    void RefuseDataOutsideJob() {
        const UL D = m_dev_blocks;
        if (D < m_blk_bad_max + kTopBlocks + 1) return;
        const UL first = D - m_blk_bad_max - 3;
        const UL top = D - kTopBlocks;
        const UL b = FirstOutOfJobBlockWithData(*this, first, top);
        if (b < top) Fail(EXC_GENERAL, __LINE__, DataInDpsReserveText(b).c_str());
    }

    void BuildMarkTable() {
        UL special = 0, offset = 0;
        m_flashapi_p->SFValueGet("Special BB Mark Valid", &special);
        m_flashapi_p->SFValueGet("Bad Block Marker Offset", &offset);
        uint16_t code = 0;
        UL small_page = 0;
        if (m_data_width == 8) {
            code = bbmark::LOW_GOOD;
            small_page = 512;
        } else if (m_data_width == 16) {
            code = bbmark::WORD_GOOD;
            small_page = 256;
        } else {
            Fail(EXC_GENERAL, __LINE__, "device data width specified neither 16 nor 8!?");
        }
        bbmark::Entry entries[3] = {{0, code}};
        size_t count = 1;
        if (m_page_size == small_page) entries[count++] = {5, code};
        if (special != 0) entries[count++] = {offset, code};
        m_mark.Build(*this, 2 * 200, 200, entries, count, MX51_FILE);
    }

    // The socket's copy: its own block, counts, entry blocks and the codes
    // of the two structure sectors.
    void Patch(int s) {
        uint8_t* a = Area(s + 1);
        const UL* map = m_map[s];
        const uint8_t tag[4] = {0x02, 0x00, 0x00, 0xCB};
        std::memcpy(a + At(40), tag, 4);
        bo::PutLE32(a + At(52), map[m_dev_blocks - m_blk_bad_max - 4]);
        bo::PutLE32(a + At(56), 1);
        bo::PutLE32(a + At(60), 1);
        bo::PutLE32(a + At(68), Listed(s));
        for (UL j = 0; j < kEntries; ++j)
            if (m_kind[j] != 0xFF) bo::PutLE32(a + At(96 + 48 * j + 8), map[m_block[j]]);
        ECC_Skip_MX51_14BYTE(a, a + kCovered);
        ECC_Skip_MX51_14BYTE(a + kSector, a + kSector + kCovered);
    }

    UL m_main_bytes;
    UL m_spare_bytes;
    UL m_page_bytes_all;
    uint64_t m_block_bytes;
    BBMarkTable m_mark;
    uint8_t* m_ws = nullptr;
    UL m_kind[kEntries] = {};
    UL m_block[kEntries] = {};
    UL m_badt = kNoBadt;
    bool m_image_judged = false;  // since the last Initialize
    HostBuffer m_page[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_Skip_MX51, "Skip_MX51", 0xb1, MX51_FILE)
