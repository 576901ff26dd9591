// "MTK RUV/PA4/NO7 Style V310": the whole layout from the IM file at the
// start of the image - a 48-byte header, the boot-region table, the image
// table (code images, then file-system images of FDM 5 regions whose
// mapping tables may span several blocks) and the control info listing the
// device block of every position.  Per socket: the highest good block is the
// re-mark block and receives image block 0 (the re-mark pattern and the
// indicator GOOD_BI[1] at byte 512); boot region 0 goes on device blocks,
// the other boot regions and the code images on positions; file-system data
// blocks on bad blocks move to reserve blocks of their group, and the
// mapping tables record it.  Rebuilt pages are laid out in 512 + 16-byte
// sectors with BCH parity per sector (make_ecc_512_4bit_v31); the power-up
// scan recognises the re-mark block, so a programmed device does not count
// it as an extra bad block.
//
// The sector layout puts main data where the device's own bad-block marks
// sit (spare byte 0 of a page), so once a device is written its factory
// marks can no longer be read, and a factory bad block's indicator at byte
// 512 may read FF FF like a good block's.  The re-mark block therefore also
// carries each socket's bad-block map in its pages 1 on (one bus word per
// device block, 0 for a bad one), and the scan reads it back: a device this
// scheme wrote is erased and programmed again without touching a factory
// bad block.
//
// Every value of the IM file is checked before it is used (MtkImage.h for
// the regions); bad input raises EXC_GENERAL naming the field.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "MtkBase.h"
#include "MtkImage.h"
#include "platform/os.h"

#define MTK_V310_FILE "..\\BBMgr_MTK_RUV_V310"

class BBMgr_MTK_RUV_V310 : public BBMgr_MtkBase {
public:
    BBMgr_MTK_RUV_V310(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                       UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                       UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_MtkBase(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                        data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                        mark_offset),
          m_img{dev_blocks, pages_per_block, m_mainarea_sz_bytes, m_page_sz_bytes, m_dev_word_size},
          m_map{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
          m_idx{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_MTK_RUV_V310>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* expected, uint16_t* mask) override;
    int BB_MarkAnalyzePageResult(int index, int block, uint16_t* mismatch) override;
    // The two indicator queries of page 0, then the pages of the bad-block
    // map a re-mark block carries.
    int BB_MarkGetNumPages(int) override { return static_cast<int>(2 + MapPages()); }
    int BB_GetBadBlockInfo(uint8_t* info) override;

    static constexpr uint16_t kGoodBi0 = 0xFFFF, kRemarkBi = 0x1234;
    static constexpr UL kBiOffset = 512;
    // Pages 1 to MapPages() of the re-mark block hold the socket's bad-block
    // map: one bus word per device block, 0 for a listed bad block, all ones
    // otherwise, MapEntries() words of the main area a page.
    UL MapEntries() const { return m_page_size; }
    UL MapPages() const { return m_page_size ? (m_dev_blocks + m_page_size - 1) / m_page_size : 0; }

    struct tImage {
        UL start, blocks, flags, reserve;
    };
    struct Info {
        uint64_t first, end, last_used;  // position pages
    };

private:
    [[noreturn]] void Fail(int line, const char* fmt, UL a = 0, UL b = 0) const;
    UL Map(int s, UL b) const { return TableAt(m_map[s], b); }
    UL Idx(int s, UL b) const { return TableAt(m_idx[s], b); }
    void Put(int s, UL b, UL dev, UL idx) {
        if (b >= m_dev_blocks) return;
        reinterpret_cast<UL*>(m_map[s].get())[b] = dev;
        reinterpret_cast<UL*>(m_idx[s].get())[b] = idx;
        if (dev < m_dev_blocks) m_taken[s][dev] = 1;
    }
    bool Taken(int s, UL dev) const { return dev >= m_dev_blocks || m_taken[s][dev] != 0; }
    int Report(int s, bool log);
    void Enable(UL first, UL end, bool on);
    void ResetSocket(int s);
    int LastGood(int s);
    bool OverNum(int s, const tImage& e);
    int BootRemap(int s);
    int CodeRemap(int s);
    int FsRemap(int s);
    // A u32 in the page in the IM file's byte order.
    void Put32(uint8_t* at, uint32_t v) const;
    uint32_t Get32(const uint8_t* at) const;
    void BrlytPage(int s, uint8_t* page) const;
    void ListPage(int s, uint8_t* page) const;
    void SpacePage(int s, uint8_t* page) const;
    int TablePage(int s, uint8_t* page, UL j, UL p) const;
    void ConvertFormat(uint8_t* dst, const uint8_t* src) const;

    MtkImageGeometry m_img;
    std::vector<tImage> m_boot, m_images;
    UL m_codeImageCnt = 0, m_fsImageCnt = 0;
    long m_uimage = -1;
    std::vector<uint32_t> m_phy;  // control info: device block of each position
    struct FsRegionState {
        MtkFsRegion r;
        UL pages;  // Mp
    };
    std::vector<FsRegionState> m_regions;  // every file-system image's regions in order
    std::string m_pattern;
    uint16_t m_good_bi1 = kRemarkBi;
    std::vector<uint8_t> m_status[2];
    // The bad-block map read back from the highest block of each socket
    // whose indicator is the re-mark value (one byte per device block, 1 =
    // listed bad), and that block.
    std::vector<uint8_t> m_listed[MAX_SOCKET_NUM];
    UL m_listed_block[MAX_SOCKET_NUM] = {kUnused, kUnused, kUnused, kUnused};
    std::vector<uint8_t> m_staging;
    HostBuffer m_map[MAX_SOCKET_NUM], m_idx[MAX_SOCKET_NUM];
    std::vector<uint8_t> m_taken[MAX_SOCKET_NUM];
    std::vector<uint8_t> m_out[MAX_SOCKET_NUM];
    std::vector<std::vector<uint8_t>> m_tables[MAX_SOCKET_NUM];  // per region, Mp pages
    std::vector<Info> m_boot_info[MAX_SOCKET_NUM], m_code_info[MAX_SOCKET_NUM];
    uint64_t m_br1_first[MAX_SOCKET_NUM] = {}, m_code_page[MAX_SOCKET_NUM] = {};
    uint64_t m_code_pos[MAX_SOCKET_NUM] = {}, m_img0_last[MAX_SOCKET_NUM] = {};
    std::vector<UL> m_modified[MAX_SOCKET_NUM];
};

void BBMgr_MTK_RUV_V310::Fail(int line, const char* fmt, UL a, UL b) const {
    char text[200];
    std::snprintf(text, sizeof text, fmt, static_cast<unsigned>(a), static_cast<unsigned>(b));
    Raise(EXC_GENERAL, line, MTK_V310_FILE, text);
    throw std::runtime_error(text);  // the host's raise does not return
}

void BBMgr_MTK_RUV_V310::Enable(UL first, UL end, bool on) {
    for (UL b = first; b < end && b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, on);
}

void BBMgr_MTK_RUV_V310::Initialize() {
    BadBlockMgr::Initialize();
    const MtkImageReader reader(m_flashapi_p, m_img, MTK_V310_FILE);
    for (auto& st : m_status) st.assign(m_dev_blocks, 0);
    if (MapPages() + 1 > m_pages_per_block)
        Fail(__LINE__, "The re-mark block cannot hold the bad-block map of %u blocks.\n", m_dev_blocks);
    Enable(0, NumBlocksProgGet(), false);

    uint32_t h[12];
    reader.GetImageData(0, reinterpret_cast<uint8_t*>(h), 48, true, true, true);
    const UL feature = h[2] >> 8, io = h[2] & 0xFF, ecc = h[3] >> 16, fdm = h[3] & 0xFFFF, imex = h[4];
    if (feature != 0 || fdm != 0x500 || ecc != 3 || imex != 1) {
        os::dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                      static_cast<unsigned>(feature), static_cast<unsigned>(fdm), static_cast<unsigned>(ecc),
                      static_cast<unsigned>(imex));
        Fail(__LINE__, "IM File is not supported");
    }
    const UL block_size = h[0] >> 16, page_size = h[0] & 0xFFFF;
    if (block_size != ((m_pages_per_block * m_mainarea_sz_bytes) >> 10) || page_size != m_mainarea_sz_bytes ||
        io != m_data_width) {
        os::dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
                      static_cast<unsigned>(block_size), static_cast<unsigned>(page_size), static_cast<unsigned>(io));
        Fail(__LINE__, "IM File is unmatch with device");
    }
    const UL regions = h[11] & 0xFFFF, images = h[11] >> 16;
    // The layout pages hold a bounded number of records.
    const UL mb = m_mainarea_sz_bytes;
    if (regions > (mb - 36) / 20 + 1) Fail(__LINE__, "IM File Error: %u boot regions do not fit the layout page.\n", regions);
    auto table = [&](UL offset, UL count) {
        std::vector<tImage> out(count);
        std::vector<uint32_t> w(static_cast<size_t>(count) * 4);
        reader.GetImageData(offset, reinterpret_cast<uint8_t*>(w.data()), count * 16, true, true, true);
        for (UL i = 0; i < count; ++i) out[i] = tImage{w[4 * i], w[4 * i + 1], w[4 * i + 2], w[4 * i + 3]};
        return out;
    };
    m_boot = table(h[8], regions);
    m_images = table(h[9], images);
    m_codeImageCnt = images;
    for (UL i = 0; i < images; ++i)
        if (m_images[i].flags & 0x04) {
            m_codeImageCnt = i;
            break;
        }
    m_fsImageCnt = images - m_codeImageCnt;
    if (m_codeImageCnt > (mb - 44) / 16 + 1)
        Fail(__LINE__, "IM File Error: %u code images do not fit the list page.\n", m_codeImageCnt);
    for (UL i = 0; i < regions + images; ++i) {
        const tImage& e = i < regions ? m_boot[i] : m_images[i - regions];
        if (static_cast<uint64_t>(e.start) + e.blocks > m_dev_blocks)
            Fail(__LINE__, i < regions ? "IM File Error: boot region %u lies beyond the device.\n"
                                       : "IM File Error: image %u lies beyond the device.\n",
                 i < regions ? i : i - regions);
    }
    uint32_t size = 0;
    reader.GetImageData(h[10], reinterpret_cast<uint8_t*>(&size), 4, true, true, true);
    if (size == 0 || size > m_dev_blocks) Fail(__LINE__, "IM File Error: control info of %u positions.\n", size);
    m_phy.assign(size, 0);
    reader.GetImageData(static_cast<uint64_t>(h[10]) + 4, reinterpret_cast<uint8_t*>(m_phy.data()), size * 4, true, true,
                        true);
    for (UL v : m_phy)
        if (v >= m_dev_blocks) Fail(__LINE__, "IM File Error: control info names device block %u.\n", v);

    // Code images: the B-Image closes the code area, a U-Image needs it.
    m_uimage = -1;
    for (UL i = 0; i < m_codeImageCnt; ++i) {
        const UL f = m_images[i].flags;
        if ((f & 0x80) && i + 1 != m_codeImageCnt) Fail(__LINE__, "B-Image is not the last code image");
        if (f & 0x10) {
            if (!(m_images[m_codeImageCnt - 1].flags & 0x80)) Fail(__LINE__, "U-Image is not the last code image");
            m_uimage = static_cast<long>(i);
        }
    }
    // File-system images: their regions.
    m_regions.clear();
    if (m_fsImageCnt) {
        for (UL i = m_codeImageCnt; i < images; ++i) {
            for (MtkFsRegion& r :
                 MtkReadFsRegions(reader, m_images[i].start, m_images[i].blocks, true, "IM File Error: ")) {
                Enable(r.table, r.next, true);
                const UL pages = (r.h.MapTableSize + mb - 1) / mb;
                m_regions.push_back(FsRegionState{std::move(r), pages});
            }
        }
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t bytes = m_dev_blocks * 4;
        if ((m_map[s].get() == nullptr && m_map[s].Allocate(bytes) == nullptr) ||
            (m_idx[s].get() == nullptr && m_idx[s].Allocate(bytes) == nullptr))
            Fail(__LINE__, "Not Enough Available memory.");
        m_tables[s].clear();
        for (const FsRegionState& r : m_regions) m_tables[s].emplace_back(static_cast<size_t>(r.pages) * m_page_sz_bytes, 0xFF);
        ResetSocket(s);
    }
    for (const tImage& e : m_boot) Enable(e.start, e.start + e.blocks, true);
    for (UL i = 0; i < m_codeImageCnt; ++i) Enable(m_images[i].start, m_images[i].start + m_images[i].blocks, true);
    if (m_flashapi_p->BlockFlagGet(1, 0)) Fail(__LINE__, "DummyBlk shouldn't be programmed!");
    Enable(0, 1, true);
    m_flashapi_p->BlockFlagsCommit();

    m_staging.assign(m_page_sz_bytes, 0xFF);
    const char* text = nullptr;
    m_pattern = m_flashapi_p->SFStringGet("MTK: Rmark pattern", &text) && text ? text : "REMARKED BLOCK";
    if (m_pattern.size() > kBiOffset) m_pattern.resize(kBiOffset);  // the indicator follows at byte 512
    UL bi = 0;
    m_good_bi1 = m_flashapi_p->SFValueGet("MTK: Rmark pattern BI", &bi) ? static_cast<uint16_t>(bi) : kRemarkBi;
}

void BBMgr_MTK_RUV_V310::ResetSocket(int s) {
    std::memset(m_map[s].get(), 0xFF, m_dev_blocks * 4);
    std::memset(m_idx[s].get(), 0xFF, m_dev_blocks * 4);
    m_taken[s].assign(m_dev_blocks, 0);
    m_out[s].assign(m_page_sz_bytes, 0xFF);
    m_boot_info[s].assign(std::max<size_t>(m_boot.size(), 1), Info{0, 0, 0});
    m_code_info[s].assign(std::max<UL>(m_codeImageCnt, 1), Info{0, 0, 0});
    m_modified[s].assign(m_dev_blocks, 0);
    m_br1_first[s] = m_code_page[s] = m_code_pos[s] = m_img0_last[s] = 0;
}

void BBMgr_MTK_RUV_V310::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_map[s].get()) ResetSocket(s);
}

void BBMgr_MTK_RUV_V310::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const UL d = Map(s, block);
        if (d == kUnused) os::dbgprintf("unused %d blk has called\n", static_cast<int>(block));
        phys[s] = d == kUnused ? m_dev_blocks - 1 : d;
    }
}

// ---------------------------------------------------------------------------
// Block maps.

int BBMgr_MTK_RUV_V310::Report(int s, bool log) {
    if (log) {
        char text[64];
        std::snprintf(text, sizeof text, "Not enough blocks on SKT %d \n",
                      static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
        m_flashapi_p->EvtLogWrite(text);
    }
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1);
}

int BBMgr_MTK_RUV_V310::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    if (m_map[0].get() == nullptr) {
        Raise(EXC_ASSERT, __LINE__, MTK_V310_FILE, "not intialized");
        return 1;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        ResetSocket(s);
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_table[s][k].block_no < m_dev_blocks) m_taken[s][m_bad_blk_table[s][k].block_no] = 1;
        if (!LastGood(s) || !BootRemap(s) || !CodeRemap(s) || !FsRemap(s)) return 1;
    }
    return 0;
}

int BBMgr_MTK_RUV_V310::LastGood(int s) {
    for (UL d = m_dev_blocks; d-- > 0;)
        if (!Taken(s, d)) {
            Put(s, 0, d, kUnused);
            return 1;
        }
    return Report(s, false);
}

bool BBMgr_MTK_RUV_V310::OverNum(int s, const tImage& e) {
    if (e.reserve == 0) return true;
    UL n = 0;
    for (UL d = e.start; d < e.start + e.blocks && d < m_dev_blocks; ++d) n += m_taken[s][d];
    if (n <= e.reserve) return true;
    char text[64];
    std::snprintf(text, sizeof text, "Not enough blocks on SKT %d \n",
                  static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
    m_flashapi_p->EvtLogWrite(text);
    return false;
}

int BBMgr_MTK_RUV_V310::BootRemap(int s) {
    const uint64_t ppb = m_pages_per_block;
    const UL P = static_cast<UL>(m_phy.size());
    uint64_t c = 0;
    for (size_t r = 0; r < m_boot.size(); ++r) {
        const tImage& e = m_boot[r];
        if (!OverNum(s, e)) return Report(s, false);
        Info& info = m_boot_info[s][r];
        if (r == 0) {
            for (UL b = e.start; b < e.start + e.blocks; ++b) {
                while (c < m_dev_blocks && Taken(s, static_cast<UL>(c))) ++c;
                if (c >= m_dev_blocks) return Report(s, true);
                Put(s, b, static_cast<UL>(c), static_cast<UL>(c));
                ++c;
            }
            if (e.blocks) {
                const UL last = Map(s, e.start + e.blocks - 1);
                const auto it = std::find(m_phy.begin(), m_phy.end(), last);
                if (it != m_phy.end()) c = static_cast<uint64_t>(it - m_phy.begin()) + 1;
            }
            info.first = e.start * ppb;
        } else {
            info.first = c * ppb;  // a region of no blocks starts at the cursor
            for (UL b = e.start; b < e.start + e.blocks; ++b) {
                while (c < P && Taken(s, m_phy[c])) ++c;
                if (c >= P) return Report(s, true);
                Put(s, b, m_phy[c], static_cast<UL>(c));
                if (b == e.start) info.first = c * ppb;
                ++c;
            }
        }
        info.last_used = c * ppb - 1;
        info.end = e.reserve ? info.first + e.reserve * ppb : c * ppb;
        c = info.end / ppb;
    }
    const std::vector<Info>& bi = m_boot_info[s];
    m_br1_first[s] = bi.size() > 1 ? bi[1].first : bi[0].end;
    m_code_page[s] = m_boot.empty() ? 0 : bi[m_boot.size() - 1].end;
    return 1;
}

int BBMgr_MTK_RUV_V310::CodeRemap(int s) {
    const uint64_t ppb = m_pages_per_block;
    const UL P = static_cast<UL>(m_phy.size());
    uint64_t c = m_code_page[s] / ppb;
    m_code_pos[s] = c;
    for (UL i = 0; i < m_codeImageCnt; ++i) {
        const tImage& e = m_images[i];
        if (!OverNum(s, e)) return Report(s, false);
        if (i == 0) {
            uint64_t c2 = c + e.blocks;
            for (UL b = e.start; b < e.start + e.blocks; ++b, ++c) {
                if (c < P && !Taken(s, m_phy[c])) {
                    Put(s, b, m_phy[c], static_cast<UL>(c));
                    continue;
                }
                while (c2 < P && Taken(s, m_phy[c2])) ++c2;
                if (c2 >= P) return Report(s, true);
                Put(s, b, m_phy[c2], static_cast<UL>(c));  // the nominal position
                ++c2;
            }
            c = c2;
        } else {
            for (UL b = e.start; b < e.start + e.blocks; ++b) {
                while (c < P && Taken(s, m_phy[c])) ++c;
                if (c >= P) return Report(s, true);
                Put(s, b, m_phy[c], static_cast<UL>(c));
                ++c;
            }
        }
        if ((e.flags & 0x40) && e.blocks > 1) {
            // d0, d1, ..., dk become dk, d0, ..., dk-1.
            UL* map = reinterpret_cast<UL*>(m_map[s].get());
            UL* idx = reinterpret_cast<UL*>(m_idx[s].get());
            std::rotate(map + e.start, map + e.start + e.blocks - 1, map + e.start + e.blocks);
            std::rotate(idx + e.start, idx + e.start + e.blocks - 1, idx + e.start + e.blocks);
        }
        Info& info = m_code_info[s][i];
        info.first = i == 0 ? m_code_pos[s] * ppb : m_code_info[s][i - 1].end + 1;
        info.last_used = c * ppb - 1;
        info.end = e.reserve ? info.first + e.reserve * ppb - 1 : c * ppb - 1;
        c = (info.end + 1) / ppb;
    }
    if (m_codeImageCnt)
        m_img0_last[s] = m_images[0].reserve ? m_code_pos[s] + m_images[0].reserve - 1 : m_code_info[s][0].end / ppb;
    return 1;
}

int BBMgr_MTK_RUV_V310::FsRemap(int s) {
    const UL mb = m_mainarea_sz_bytes;
    const uint64_t block_main = static_cast<uint64_t>(m_pages_per_block) * mb;
    const MtkImageReader reader(m_flashapi_p, m_img, MTK_V310_FILE);
    for (size_t ri = 0; ri < m_regions.size(); ++ri) {
        const MtkFsRegion& reg = m_regions[ri].r;
        const FsRegionHeader& h = reg.h;
        std::vector<uint8_t>& buf = m_tables[s][ri];
        reader.GetImageData(static_cast<uint64_t>(reg.table) * m_img.BlockBytes(), buf.data(),
                            static_cast<uint32_t>(buf.size()), false, false, false);
        auto put16 = [&](uint64_t x, UL v) {
            uint8_t* at = buf.data() + (x / mb) * m_page_sz_bytes + x % mb;
            if (m_data_width == 8)
                bo::PutLE16(at, static_cast<uint16_t>(v));
            else if (m_data_width == 16)
                bo::PutBE16(at, static_cast<uint16_t>(v));
            else
                Fail(__LINE__, "Unsupported data width.\n");
        };
        UL rvd[8];
        for (UL& v : rvd) v = h.RvdBlkStartAddr;
        bool remapped = false;
        for (UL d = 0; d < h.DataBlknum; ++d) {
            const uint32_t e = reg.entries[d];
            const UL g = MtkFsRegion::Group(e);
            if (!Taken(s, MtkFsRegion::Block(e))) {
                Put(s, reg.data + d, MtkFsRegion::Block(e), kUnused);
                continue;
            }
            while (rvd[g] < h.PhysicalBlkNum && (MtkFsRegion::Group(reg.entries[rvd[g]]) != g ||
                                                 Taken(s, MtkFsRegion::Block(reg.entries[rvd[g]]))))
                ++rvd[g];
            if (rvd[g] >= h.PhysicalBlkNum) return Report(s, true);
            Put(s, reg.data + d, MtkFsRegion::Block(reg.entries[rvd[g]]), kUnused);
            const UL row = rvd[g] / h.GroupNum;
            put16(2ull * d, row);
            put16(h.MapTableSize - 16ull + 2 * g, row + 1);
            ++rvd[g];
            remapped = true;
        }
        if (remapped) {
            uint64_t left = h.MapTableSize;
            for (UL m = 0; m < reg.table_blocks; ++m) {
                const uint64_t n = std::min(left, block_main);
                m_modified[s][reg.table + m] = static_cast<UL>(n);
                left -= n;
            }
        }
        long j = static_cast<long>(h.PhysicalBlkNum) - 1;
        for (UL m = 0; m < reg.table_blocks; ++m) {
            while (j >= static_cast<long>(rvd[0]) &&
                   (MtkFsRegion::Group(reg.entries[j]) != 0 || Taken(s, MtkFsRegion::Block(reg.entries[j]))))
                --j;
            if (j < static_cast<long>(rvd[0])) return Report(s, true);
            Put(s, reg.table + m, MtkFsRegion::Block(reg.entries[j]), kUnused);
            --j;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Pages.

void BBMgr_MTK_RUV_V310::Put32(uint8_t* at, uint32_t v) const {
    if (m_dev_word_size == 2) {
        bo::PutBE16(at, static_cast<uint16_t>(v));
        bo::PutBE16(at + 2, static_cast<uint16_t>(v >> 16));
    } else {
        bo::PutLE32(at, v);
    }
}
uint32_t BBMgr_MTK_RUV_V310::Get32(const uint8_t* at) const {
    if (m_dev_word_size == 2) return bo::GetBE16(at) | (static_cast<uint32_t>(bo::GetBE16(at + 2)) << 16);
    return bo::GetLE32(at);
}

void BBMgr_MTK_RUV_V310::BrlytPage(int s, uint8_t* page) const {
    Put32(page + 12, static_cast<uint32_t>(m_br1_first[s]));
    Put32(page + 16, static_cast<uint32_t>(m_code_page[s]));
    for (size_t r = 1; r < m_boot.size(); ++r) {
        Put32(page + 28 + 20 * (r - 1), static_cast<uint32_t>(m_boot_info[s][r].first));
        Put32(page + 32 + 20 * (r - 1), static_cast<uint32_t>(m_boot_info[s][r].end));
    }
}

void BBMgr_MTK_RUV_V310::ListPage(int s, uint8_t* page) const {
    Put32(page + 20, static_cast<uint32_t>(m_code_pos[s] - 1));
    Put32(page + 24, static_cast<uint32_t>(m_code_pos[s]));
    Put32(page + 28, static_cast<uint32_t>(m_img0_last[s]));
    UL n = m_codeImageCnt;
    if (n && (m_images[n - 1].flags & 0x80)) --n;
    for (UL i = 1; i < n; ++i) {
        if (m_images[i].flags & 0x10) continue;
        Put32(page + 36 + 16 * i, static_cast<uint32_t>(m_code_info[s][i].first));
        Put32(page + 40 + 16 * i, static_cast<uint32_t>(m_code_info[s][i].end));
    }
}

void BBMgr_MTK_RUV_V310::SpacePage(int s, uint8_t* page) const {
    const uint64_t ppb = m_pages_per_block;
    auto word = [&](UL w, uint64_t v) { Put32(page + 4 * w, static_cast<uint32_t>(v)); };
    for (UL k = 0; k < 20; ++k) {
        const UL i = k + 1;
        if (i >= m_codeImageCnt || (m_images[i].flags & 0x90)) continue;
        const Info& info = m_code_info[s][i];
        const uint64_t first = info.first / ppb, last = info.last_used / ppb;
        const UL w = k < 10 ? 2 + 3 * k : 36 + 3 * (k - 10);
        word(w, first);
        word(w + 1, last);
        word(w + 2, m_images[i].reserve ? first + m_images[i].reserve - 1 : last);
    }
    auto pair = [&](UL w, long i) {
        if (i < 0) {
            word(w, 0xFFFFFFFFu), word(w + 1, 0xFFFFFFFFu);
        } else {
            word(w, m_code_info[s][i].first / ppb), word(w + 1, m_code_info[s][i].last_used / ppb);
        }
    };
    pair(32, m_uimage);
    const bool b_image = m_codeImageCnt && (m_images[m_codeImageCnt - 1].flags & 0x80);
    pair(34, b_image ? static_cast<long>(m_codeImageCnt - 1) : -1);
    uint32_t sum = 0;
    for (UL w = 0; w < 67; ++w) sum += Get32(page + 4 * w);
    word(67, sum);
}

int BBMgr_MTK_RUV_V310::TablePage(int s, uint8_t* page, UL j, UL p) const {
    const tImage& e = m_images[j];
    const uint64_t h = m_mainarea_sz_bytes / 4;
    const uint64_t pp = (e.flags & 0x20) ? p - 1 : p;
    const uint64_t lo = h * pp;
    if (lo >= e.blocks) return 1;
    const uint64_t hi = std::min<uint64_t>(lo + h, e.blocks);
    for (uint64_t k = lo; k < hi; ++k) Put32(page + 4 * (k - lo), Idx(s, static_cast<UL>(e.start + 1 + k)));
    return 0;
}

void BBMgr_MTK_RUV_V310::ConvertFormat(uint8_t* dst, const uint8_t* src) const {
    const UL sectors = std::min<UL>(m_page_sz_bytes / 528, std::min(m_mainarea_sz_bytes / 512, m_spare_sz_bytes / 16));
    for (UL i = 0; i < sectors; ++i) {
        std::memcpy(dst + 528 * i, src + 512 * i, 512);
        std::memcpy(dst + 528 * i + 512, src + m_mainarea_sz_bytes + 16 * i, 16);
    }
}

void BBMgr_MTK_RUV_V310::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    const UL n = m_page_sz_bytes;
    const bool swap = m_dev_word_size == 2;
    if (block == 0) {
        // The re-mark block: the pattern and the indicator, no parity; then
        // each socket's bad-block map, which the next power-up's scan reads
        // back: the sector layout puts main data where the device's own
        // marks sit, so on a device written before they cannot be read.
        if (page >= 1 && page <= MapPages()) {
            const UL first = (page - 1) * MapEntries();
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                uint8_t* out = m_out[s].data();
                std::memset(out, 0xFF, n);
                for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
                    const UL b = m_bad_blk_table[s][k].block_no;
                    if (b >= first && b - first < MapEntries() && b < m_dev_blocks)
                        std::memset(out + (b - first) * m_dev_word_size, 0, m_dev_word_size);
                }
                data[s] = out;
            }
            mode = DATA_MODE_PER_SOCKET;
            return;
        }
        uint8_t* out = m_out[0].data();
        std::memset(out, 0xFF, n);
        if (page == 0) {
            std::memcpy(out, m_pattern.data(), m_pattern.size());
            if (swap) {
                for (size_t k = 0; k < m_pattern.size(); k += 2) std::swap(out[k], out[k + 1]);
                bo::PutBE16(out + kBiOffset, m_good_bi1);
            } else {
                bo::PutLE16(out + kBiOffset, m_good_bi1);
            }
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = out;
        return;
    }
    const uint8_t* image = data[0];
    const UL mb = m_mainarea_sz_bytes;
    bool rebuilt = false, any = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memcpy(m_staging.data(), image, n);
        const uint8_t* src = m_staging.data();
        bool matched = true;
        if (!m_boot.empty() && m_boot[0].blocks && block == m_boot[0].start && page == 1) {
            BrlytPage(s, m_staging.data()), rebuilt = true;
        } else if (m_codeImageCnt && m_images[0].blocks && block == m_images[0].start) {
            rebuilt = page == 0 || page == 2 || page == 3;
            if (page == 0) Put32(m_staging.data() + 64, static_cast<uint32_t>(m_code_pos[s]));
            if (page == 2) ListPage(s, m_staging.data());
            if (page == 3) SpacePage(s, m_staging.data());
        } else {
            matched = false;
            for (UL j = 1; j < m_codeImageCnt && !matched; ++j) {
                const tImage& e = m_images[j];
                if (!(e.flags & 0x41) || e.start != block) continue;
                matched = true;
                rebuilt = !(page == 0 && (e.flags & 0x20)) && TablePage(s, m_staging.data(), j, page) == 0;
            }
            if (!matched && block < m_dev_blocks && page < (m_modified[s][block] + mb - 1) / mb) {
                // The region whose mapping-table blocks hold this block,
                // found from the block itself (pages may come in any order).
                const std::vector<uint8_t>* table = nullptr;
                UL t0 = 0;
                for (size_t r = 0; r < m_regions.size() && !table; ++r) {
                    const MtkFsRegion& reg = m_regions[r].r;
                    if (block >= reg.table && block < reg.table + reg.table_blocks)
                        table = &m_tables[s][r], t0 = reg.table;
                }
                const size_t at = (static_cast<size_t>(block - t0) * m_pages_per_block + page) * n;
                if (table == nullptr || at + n > table->size()) Fail(__LINE__, "Algo logic error!.\n");
                src = table->data() + at;
                matched = rebuilt = true;
            }
        }
        (void)matched;  // a socket no case matches keeps the previous socket's decision
        uint8_t* out = m_out[s].data();
        if (rebuilt) {
            any = true;
            ConvertFormat(out, src);
            if (swap) BBMgr_SwapEndian(out, n, nullptr, 16);
            const UL sectors = std::min<UL>(n / 528, std::min(mb / 512, m_spare_sz_bytes / 16));
            for (UL i = 0; i < sectors; ++i) make_ecc_512_4bit_v31(out + 528 * i);
            if (swap) BBMgr_SwapEndian(out, n, nullptr, 16);
            data[s] = out;
        } else {
            if (s == 0) ConvertFormat(m_out[0].data(), src);
            data[s] = m_out[0].data();
        }
    }
    mode = any ? DATA_MODE_PER_SOCKET : DATA_MODE_COMMON;
}

// ---------------------------------------------------------------------------
// The power-up scan: page 0 of every block, the indicator at byte 512
// against the erased value (query 0) and the re-mark value (query 1).

int BBMgr_MTK_RUV_V310::BB_MarkQueryPage(int index, int /*block*/, int& page, uint16_t* expected, uint16_t* mask) {
    const UL words = m_page_size + m_spare_size;
    // Every other word is left out of the comparison.
    for (UL w = 0; w < words; ++w) expected[w] = 0xFFFF, mask[w] = 0xFFFF;
    if (index >= 2) {
        // A page of the bad-block map: every entry against all ones.
        page = index - 1;
        const UL first = static_cast<UL>(index - 2) * MapEntries();
        const UL entries = std::min<UL>(MapEntries(), m_dev_blocks > first ? m_dev_blocks - first : 0);
        if (m_data_width != 8 && m_data_width != 16) Fail(__LINE__, "Unsupported data width");
        for (UL w = 0; w < entries; ++w) {
            expected[w] = m_data_width == 8 ? 0x00FF : 0xFFFF;
            mask[w] = m_data_width == 8 ? 0xFF00 : 0;
        }
        return 1;
    }
    page = index / 2;
    const int k = index % 2;
    const uint16_t bi = k == 0 ? kGoodBi0 : m_good_bi1;
    const UL w = kBiOffset / m_dev_word_size;
    if (m_data_width == 8) {
        expected[w] = bi & 0xFF, expected[w + 1] = bi >> 8;
        mask[w] = mask[w + 1] = 0xFF00;
    } else if (m_data_width == 16) {
        expected[w] = bi, mask[w] = 0;
    } else {
        Fail(__LINE__, "Unsupported data width");
    }
    return 1;
}

int BBMgr_MTK_RUV_V310::BB_MarkAnalyzePageResult(int index, int block, uint16_t* mismatch) {
    if (block < 0 || static_cast<UL>(block) >= m_dev_blocks) Fail(__LINE__, "Parament Error");
    if (index >= 2) {
        // Kept for the sockets whose indicator of this block is the re-mark
        // value (queries 0 and 1 came first); a higher such block replaces it.
        const UL first = static_cast<UL>(index - 2) * MapEntries();
        const UL entries = std::min<UL>(MapEntries(), m_dev_blocks > first ? m_dev_blocks - first : 0);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint8_t bit = static_cast<uint8_t>(1u << s);
            if ((m_status[1][block] & bit) || !(m_status[0][block] & bit)) continue;
            if (m_listed_block[s] != static_cast<UL>(block)) {
                m_listed[s].assign(m_dev_blocks, 0);
                m_listed_block[s] = static_cast<UL>(block);
            }
            for (UL e = 0; e < entries; ++e) m_listed[s][first + e] = (mismatch[e] & bit) ? 1 : 0;
        }
        return 0;
    }
    if (index == 0)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_listed_block[s] == static_cast<UL>(block)) m_listed_block[s] = kUnused;  // a scan afresh
    const UL w = kBiOffset / m_dev_word_size;
    uint16_t v = 0;
    if (m_data_width == 8)
        v = mismatch[w] & mismatch[w + 1];
    else if (m_data_width == 16)
        v = mismatch[w];
    else
        Fail(__LINE__, "Unsupported data width");
    m_status[index % 2][block] = static_cast<uint8_t>(v & 0xFF);
    return v;
}

int BBMgr_MTK_RUV_V310::BB_GetBadBlockInfo(uint8_t* info) {
    if (m_status[0].size() != m_dev_blocks) return 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_flashapi_p->SocketActiveGet(4 - s) != 1) {
            os::dbgprintf("Socket %d is not active !\n", 4 - s);
            continue;
        }
        const uint8_t bit = static_cast<uint8_t>(1u << s);
        // The re-mark block: the highest block whose indicator is the
        // re-mark value (and not the erased one).  Its bad-block map names
        // the device's bad blocks, factory ones included, whatever their
        // indicator reads; above it every block is bad: one that reads
        // erased and is not in the map shows a device this scheme did not
        // write.
        UL remark = kUnused;
        for (UL d = m_dev_blocks; d-- > 0 && remark == kUnused;)
            if (!(m_status[1][d] & bit) && (m_status[0][d] & bit)) remark = d;
        const bool mapped = remark != kUnused && m_listed_block[s] == remark && m_listed[s].size() == m_dev_blocks;
        bool found = false;
        for (UL d = m_dev_blocks; d-- > 0 && !found;) {
            const bool listed = mapped && m_listed[s][d] != 0;
            if (d != remark) {
                if (!(m_status[0][d] & bit) && !listed) return 0;  // erased above any re-mark block: not programmed
                continue;                                          // bad
            }
            m_status[0][d] = static_cast<uint8_t>(m_status[0][d] & ~bit);
            found = true;
        }
        if (found && mapped)
            for (UL d = 0; d < m_dev_blocks; ++d)
                if (m_listed[s][d] && d != remark) m_status[0][d] = static_cast<uint8_t>(m_status[0][d] | bit);
        if (!found) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "BBMgr_MTK_RUV_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", 4 - s);
            m_flashapi_p->EvtLogWrite(text);
            return 0;
        }
    }
    std::memcpy(info, m_status[0].data(), m_dev_blocks);
    return 1;
}

BB_SCHEME_REGISTER(BBMgr_MTK_RUV_V310, "MTK RUV/PA4/NO7 Style V310", 0xe8, MTK_V310_FILE)
