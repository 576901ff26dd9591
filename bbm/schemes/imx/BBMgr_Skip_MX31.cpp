// "Skip_MX31": the DPS boot structure read once from the image (the eight
// pages of the block four blocks below the device end), patched per socket
// and written into pages 0 to 7 of the four highest good blocks of each
// socket.  Image blocks below D - M go by the plain skip (D device blocks, M
// the bad-block maximum), the four highest block numbers top-down; image
// blocks D - M - 4 to D - 5 are out of the job: an image with data there is
// refused when the image arrives, since the job would pass without writing it.
//
// The host work space holds five areas of eight pages: area 0 the structure
// as the image holds it, area s + 1 the copy patched for DUT s.  The
// structure's entries name image blocks; one that names a block without a
// device block is refused when the structure is read.
#include <cstdio>
#include <cstring>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ImageData.h"
#include "imx/DpsStructure.h"
#include "skip/SocketPages.h"
#include "platform/os.h"

#define MX31_FILE "..\\BBMgr_Skip_MX31"

namespace {
const UL kTopBlocks = 4;
const UL kAreaPages = 8;
const UL kAreaBytes = 0x4200;  // eight pages of 2048 + 64 bytes
const UL kAreas = 5;
const UL kEccSectors = 12;     // the sectors of the first three pages
}  // namespace

class BBMgr_Skip_MX31 : public BBMgr_Skip {
public:
    BBMgr_Skip_MX31(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                    FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                    UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                     data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                     mark_offset) {
        UL value = 0;
        if (m_flashapi_p->SFValueGet("Bad Block Marker Offset", &value) && value == 1) {
            if (m_page_size != 2048) {
                Raise(EXC_GENERAL, __LINE__, MX31_FILE, "Invalid setting for \"BB Marker Offset\"");
                return;
            }
            m_bb_mark_offset = 48;
        }
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_MX31>(p); }
    ~BBMgr_Skip_MX31() override { os::dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_image_judged = false;
        // The structure, its codes and the work-space areas are laid out for
        // one page geometry.
        if (m_dev_word_size != 1 || m_mainarea_sz_bytes != dps::kMainBytes || m_spare_sz_bytes != dps::kSpareBytes ||
            m_pages_per_block < kAreaPages || m_dev_blocks <= m_blk_bad_max + kTopBlocks) {
            Raise(EXC_GENERAL, __LINE__, MX31_FILE,
                  "Skip_MX31 supports 8-bit devices with pages of 2048 main and 64 spare bytes only.");
            return;
        }
        if (!m_maps.Ensure(m_flashapi_p, 4 * m_dev_blocks, 0xFF)) {
            Raise(EXC_GENERAL, __LINE__, MX31_FILE, "Not Enough Available memory.");
            return;
        }
        const UL skip_end = m_dev_blocks - m_blk_bad_max - kTopBlocks;
        for (UL b = 0; b < m_dev_blocks; ++b)
            m_flashapi_p->BlockFlagSet(1, b, b < skip_end || b >= m_dev_blocks - kTopBlocks);
        m_flashapi_p->BlockFlagsCommit();

        void* area = nullptr;
        const UL size = m_flashapi_p->WorkSpaceGet(&area);
        if (area == nullptr || size < kAreas * kAreaBytes) {
            Raise(EXC_WORKSPACE, __LINE__, MX31_FILE, "Work Space not large enough, check Database !!!");
            return;
        }
        m_work = static_cast<uint8_t*>(area);
        const uint64_t at = static_cast<uint64_t>(m_page_bytes) * m_pages_per_block * (m_dev_blocks - kTopBlocks);
        if (m_flashapi_p->ImageBufGet(at, m_work, kAreaBytes) != kAreaBytes) {
            m_work = nullptr;
            char msg[96];
            std::snprintf(msg, sizeof msg, "The image does not hold the DPS structure (block %u, pages 0 to 7)",
                          static_cast<unsigned>(m_dev_blocks - kTopBlocks));
            Raise(EXC_GENERAL, __LINE__, MX31_FILE, msg);
            return;
        }
        if (!dps::SignatureOk(m_work)) {
            m_work = nullptr;
            Raise(EXC_OUT_OF_RANGE, __LINE__, MX31_FILE, "Wrong DPS Signature in data file");
            return;
        }
        for (UL j = 0; j < dps::kEntries; ++j) {
            m_kind[j] = dps::Get(m_work, dps::EntryKindField(j));
            m_block[j] = dps::Get(m_work, dps::EntryBlockField(j));
            if (m_kind[j] == dps::kUnusedKind) continue;
            // An entry is looked up in the block maps: it must name an image
            // block that has a device block.
            if (m_block[j] >= m_dev_blocks || (m_block[j] >= m_dev_blocks - m_blk_bad_max &&
                                               m_block[j] < m_dev_blocks - kTopBlocks)) {
                m_work = nullptr;
                char msg[120];
                std::snprintf(msg, sizeof msg, "DPS entry %u names block %u, which has no device block",
                              static_cast<unsigned>(j), static_cast<unsigned>(m_block[j]));
                Raise(EXC_OUT_OF_RANGE, __LINE__, MX31_FILE, msg);
                return;
            }
        }
        for (UL a = 1; a < kAreas; ++a) std::memcpy(Area(a), m_work, kAreaBytes);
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
        // Every power-up patches fresh copies.
        if (m_work != nullptr)
            for (UL a = 1; a < kAreas; ++a) std::memcpy(Area(a), m_work, kAreaBytes);
    }

    int BadBlocksReadNotify() override {
        const int stop = BadBlockMgr::BadBlocksReadNotify();
        if (stop) return stop;
        if (m_work == nullptr || !m_maps.held()) {
            Raise(EXC_ASSERT, __LINE__, MX31_FILE, "not intialized");
            return 1;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(m_maps[s], 0xFF, 4 * m_dev_blocks);
        UL phys[MAX_SOCKET_NUM];
        for (UL i = 0; i < m_dev_blocks - m_blk_bad_max; ++i) {
            BBMgr_Skip::BlockNumTranslate(i, phys, 0);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) Map(s)[i] = phys[s];
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            for (UL t = 0; t < kTopBlocks; ++t) {
                UL b = 0xFFFFFFFFu;
                if (dps::TopDownBlock(m_bad_blk_table[s], m_bad_blk_listed[s], m_dev_blocks, t, &b))
                    Map(s)[m_dev_blocks - 1 - t] = b;
            }
            Patch(s, Area(static_cast<UL>(s) + 1));
        }
        return 0;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block + kTopBlocks < m_dev_blocks || block >= m_dev_blocks || page >= kAreaPages) {
            BadBlockMgr::PageDataGet(block, page, mode, data, window);
            return;
        }
        if (m_work == nullptr) {
            Raise(EXC_ASSERT, __LINE__, MX31_FILE, "not intialized");
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Area(static_cast<UL>(s) + 1) + page * m_page_bytes;
    }

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override {
        if (block >= m_dev_blocks || !m_maps.held()) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, MX31_FILE, nullptr);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Map(s)[block];
    }
    UL NumBlocksProgGet() override { return m_dev_blocks; }
    UL NumBlocksReadGet() override { return m_dev_blocks; }

private:
    uint8_t* Area(UL a) const { return m_work + a * kAreaBytes; }

    // The blocks between the skip's data and the top four are the room the
    // skip keeps for bad blocks: nothing of the image is written there, so
    // data in them would be lost while the job passes.  A block back in the
    // job by the time the image arrives is not judged.
    void RefuseDataOutsideJob() {
        if (m_dev_blocks <= m_blk_bad_max + kTopBlocks) return;
        const UL skip_end = m_dev_blocks - m_blk_bad_max - kTopBlocks;
        const UL top = m_dev_blocks - kTopBlocks;
        const UL b = FirstOutOfJobBlockWithData(*this, skip_end, top);
        if (b < top) Raise(EXC_GENERAL, __LINE__, MX31_FILE, DataInDpsReserveText(b).c_str());
    }
    UL* Map(int s) const { return reinterpret_cast<UL*>(m_maps[s]); }

    void Patch(int s, uint8_t* area) {
        dps::Put(area, dps::kBlockField, Map(s)[m_dev_blocks - m_blk_bad_max - kTopBlocks]);
        dps::Put(area, dps::kBadCountField, m_bad_blk_listed[s]);
        for (UL j = 0; j < dps::kEntries; ++j)
            if (m_kind[j] != dps::kUnusedKind) dps::Put(area, dps::EntryBlockField(j), Map(s)[m_block[j]]);
        for (UL k = 0; k < kEccSectors; ++k) dps::SectorEccBytes(area + k * dps::kSectorBytes);
    }

    SocketPages m_maps;  // per DUT the device block of each block number, 0xFFFFFFFF none
    uint8_t* m_work = nullptr;
    UL m_kind[dps::kEntries] = {};
    UL m_block[dps::kEntries] = {};
    bool m_image_judged = false;  // since the last Initialize
};

BB_SCHEME_REGISTER(BBMgr_Skip_MX31, "Skip_MX31", 0x86, MX31_FILE)
