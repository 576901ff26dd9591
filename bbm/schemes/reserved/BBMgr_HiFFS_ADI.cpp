// "ADI With HiFFS System" (0xa3): a boot area of 8 blocks at the bottom
// (the boot code on its good blocks in order), data blocks on themselves or,
// when bad, on a replacement from the top of the device down, and K copies
// of the HiFFS map (one entry per reserved block: free, bad, map copy, or
// the bad block it replaces) on the first good blocks of the reserved area,
// each sector with its 3-byte code in the spare area.
//
// D device blocks, M the bad-block maximum, K = "HiFFS Version" map copies
// (0 reads as 2), R = D - M - K:
//   0 .. 7        boot area
//   8 .. R - 1    data area
//   R .. R + K-1  map area (copies moved up past bad blocks)
//   R + K .. D-1  replacement area, used from D - 1 down
// The job is the image's data blocks followed by the K map blocks.
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "ReplacementWalk.h"
#include "platform/os.h"
#include "reserved/HiFFSMapSector.h"

#define ADI_FILE "..\\BBMgr_HiFFS_ADI"

namespace {
const UL kNone = 0xFFFFFFFFu;
const UL kBootAreaBlocks = 8;
const UL kDefaultMapBlocks = 2;
}  // namespace

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    BBMgr_ADI_HiFFS(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                    FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                    UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset),
          m_ff_page(flashapi_p),
          m_page_buf{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {
        os::dbgprintf("BBMgr_ADI_HiFFS::ctor\n");
    }
    ~BBMgr_ADI_HiFFS() override { os::dbgprintf("BBMgr_ADI_HiFFS: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_ADI_HiFFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_data_blocks + m_map_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    UL NumWordsProgPerPageGet(UL block, UL page) override {
        if (m_prog_spare || block >= m_data_blocks) return m_page_size + m_spare_size;
        return BadBlockMgr::NumWordsProgPerPageGet(block, page);
    }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    virtual bool BMPBufferGenerate();

private:
    void BootLoaderBlockMapGenerate();

    UL m_rba_start = 0;
    UL m_rba_size = 0;
    UL m_data_blocks = 0;
    UL m_map_entries = 0;
    UL m_boot_code_blocks = 0;
    UL m_map_blocks = kDefaultMapBlocks;
    bool m_mapped = false;
    std::vector<UL> m_map_table[MAX_SOCKET_NUM];
    std::vector<UL> m_boot_map[MAX_SOCKET_NUM];
    std::vector<UL> m_map_blk[MAX_SOCKET_NUM];
    HostBuffer m_ff_page;
    HostBuffer m_page_buf[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_ADI_HiFFS, "ADI With HiFFS System", 0xa3, ADI_FILE)

void BBMgr_ADI_HiFFS::Initialize() {
    os::dbgprintf("BBMgr_ADI_HiFFS::Initialize\n");
    BadBlockMgr::Initialize();
    UL version = 0, boot = 0;
    SFValueGetPrivate("HiFFS Version", &version, __LINE__, ADI_FILE);
    SFValueGetPrivate("BootCode SizeBlock", &boot, __LINE__, ADI_FILE);
    m_map_blocks = version == 0 ? kDefaultMapBlocks : version;
    m_boot_code_blocks = boot;
    if (m_boot_code_blocks > kBootAreaBlocks) {
        Raise(EXC_GENERAL, __LINE__, ADI_FILE, "BootCode SizeBlock exceeds the boot area of 8 blocks");
        return;
    }
    const UL D = m_dev_blocks;
    const uint64_t rba = static_cast<uint64_t>(m_blk_bad_max) + m_map_blocks;
    if (m_img_blocks > D) {
        Raise(EXC_GENERAL, __LINE__, ADI_FILE, "Image blks exceed device blks");
        return;
    }
    // The reserved area must leave the boot area below it.
    if (rba + kBootAreaBlocks > D) {
        Raise(EXC_GENERAL, __LINE__, ADI_FILE, "RBA area exceeds device size.");
        return;
    }
    if (rba > m_img_blocks) {
        Raise(EXC_GENERAL, __LINE__, ADI_FILE, "Image blks too few for the reserved area");
        return;
    }
    m_rba_size = static_cast<UL>(rba);
    m_rba_start = D - m_rba_size;
    m_data_blocks = m_img_blocks - m_rba_size;
    m_map_entries = m_rba_size;

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_map_table[s].assign(m_map_entries, 0xFFFFFFFFu);
        m_boot_map[s].assign(kBootAreaBlocks, kNone);
        m_map_blk[s].assign(m_map_blocks, kNone);
        if (m_page_buf[s].get() == nullptr && m_page_buf[s].Allocate(m_page_bytes) == nullptr) {
            Raise(EXC_GENERAL, __LINE__, ADI_FILE, "Not Enough Available memory.");
            return;
        }
        std::memset(m_page_buf[s].get(), 0xFF, m_page_bytes);
    }
    if (m_ff_page.get() == nullptr && m_ff_page.Allocate(m_page_bytes) == nullptr) {
        Raise(EXC_GENERAL, __LINE__, ADI_FILE, "Not Enough Available memory.");
        return;
    }
    std::memset(m_ff_page.get(), 0xFF, m_page_bytes);

    // The boot area past the boot code takes no part in the job.
    for (UL b = m_boot_code_blocks; b < kBootAreaBlocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    m_flashapi_p->BlockFlagsCommit();
    // The job's map blocks are programmed and erased.
    for (UL j = m_data_blocks; j < m_data_blocks + m_map_blocks; ++j) {
        m_flashapi_p->BlockFlagSet(1, j, true);
        m_flashapi_p->BlockFlagSet(0, j, true);
        os::dbgprintf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(j));
    }
    m_flashapi_p->BlockFlagsCommit();
    m_mapped = false;
}

int BBMgr_ADI_HiFFS::BadBlocksReadNotify() {
    int stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop) return stop;
    const UL padding = kBootAreaBlocks - m_boot_code_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        UL n = 0;
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            if (b >= 1 && b < kBootAreaBlocks) ++n;
        }
        if (n <= padding) continue;
        char line[160];
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks in boot partition on the device need:%d blocks of padding on "
                      "DUT%d \n",
                      static_cast<int>(padding), 4 - s);
        m_flashapi_p->EvtLogWrite(line);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) stop = 1;
    }
    if (stop) return 1;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate() ? 1 : 0;
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        ReplacementWalk boot(*this, s, 0, kBootAreaBlocks - 1);
        m_boot_map[s].assign(kBootAreaBlocks, kNone);
        // Boot blocks that find no good block of the boot area get none:
        // they would land on data blocks.
        for (UL i = 0; i < kBootAreaBlocks; ++i)
            if (!boot.Up(&m_boot_map[s][i])) m_boot_map[s][i] = kNone;
    }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate() {
    os::dbgprintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
    const UL D = m_dev_blocks;
    const UL R = m_rba_start;
    const UL top = D - m_blk_bad_max;  // D - M
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::vector<UL>& map = m_map_table[s];
        map.assign(m_map_entries, hiffs::kFree);
        BadBlkTable* list = m_bad_blk_table[s];
        const UL listed = m_bad_blk_listed[s];
        // Every bad reserved block is told as bad, so that the file system
        // never takes one for a free block.
        for (UL k = 0; k < listed; ++k)
            if (list[k].block_no >= R) map[list[k].block_no - R] = hiffs::kBad;
        ReplacementWalk rba(*this, s, R, D - 1);
        for (UL k = 0; k < m_map_blocks; ++k) {
            UL b = kNone;
            if (!rba.Up(&b)) {
                Raise(EXC_ASSERT, __LINE__, ADI_FILE, "assert failed: map block available");
                return true;
            }
            m_map_blk[s][k] = b;
            map[b - R] = hiffs::kMapCopy;
        }
        for (UL k = 0; k < listed; ++k) {
            const UL b = list[k].block_no;
            list[k].aux = 0;
            if (b > top) break;
            if (b < kBootAreaBlocks) continue;
            UL c = kNone;
            if (!rba.Down(&c)) {
                Raise(EXC_ASSERT, __LINE__, ADI_FILE, "assert failed: replacement block available");
                return true;
            }
            list[k].aux = c;
            // Block D - M is the first of the replacement area: it takes a
            // replacement, as the file system counts it, but holds no data,
            // so its replacement stays free in the map.
            if (b < top) map[c - R] = b;
        }
    }
    m_mapped = true;
    return false;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(UL block, UL* phys) {
    if (!m_mapped || block >= m_dev_blocks) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, ADI_FILE, nullptr);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (block < kBootAreaBlocks) {
            phys[s] = m_boot_map[s][block];
        } else if (block >= m_data_blocks && block < m_data_blocks + m_map_blocks) {
            phys[s] = m_map_blk[s][block - m_data_blocks];
            os::dbgprintf("map blk = %d, translated_block_nums = %d\n", static_cast<int>(block),
                          static_cast<int>(phys[s]));
        } else if (block >= m_rba_start) {
            phys[s] = kNone;  // a reserved block: never image data
        } else {
            phys[s] = block;
            const BadBlkTable* list = m_bad_blk_table[s];
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
                if (list[k].block_no == block) {
                    phys[s] = list[k].aux != 0 ? list[k].aux : kNone;
                    os::dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n", s, static_cast<int>(block),
                                  static_cast<int>(phys[s]));
                }
        }
    }
}

void BBMgr_ADI_HiFFS::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block < m_data_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    const UL copy = block - m_data_blocks;
    if (copy >= m_map_blocks || page >= m_pages_per_block) {
        Raise(EXC_ASSERT, __LINE__, ADI_FILE, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
        return;
    }
    if (static_cast<uint64_t>(hiffs::kEntriesPerSector) * page >= m_map_entries) {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_ff_page.get();
        return;
    }
    const UL sectors = (m_map_entries + hiffs::kEntriesPerSector - 1) / hiffs::kEntriesPerSector;
    const UL sequence = page + copy * sectors;
    os::dbgprintf("map blk = %d, dwSequence = %d\n", static_cast<int>(block), static_cast<int>(sequence));
    const bool swap = m_dev_word_size == 2 && !m_flashapi_p->OptionFlagGet(8);
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_page_buf[s].get();
        std::memset(buf, 0xFF, m_page_bytes);
        hiffs::WriteMapSector(buf, sequence, page, m_map_table[s].data(), m_map_entries,
                              hiffs::kEntriesPerSector * page);
        uint8_t* spare = buf + m_mainarea_sz_bytes;
        MakeECC(buf, spare + 8, m_dev_word_size);
        uint8_t code[3];
        ECC_SpareGen(spare + 2, code);
        spare[11] = code[0];
        spare[12] = code[1];
        spare[14] = code[2];
        if (swap) BBMgr_SwapEndian(buf, m_page_bytes, nullptr, 16);
        data[s] = buf;
    }
}
