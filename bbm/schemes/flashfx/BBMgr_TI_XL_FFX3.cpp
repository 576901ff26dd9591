// "TI X-Loader and FFX3.0": two boot-image partitions at the front of the
// device, each filled by skipping bad blocks inside its own blocks with the
// blocks left at its end as padding, and a FlashFX Pro 3.0 file-system area
// behind them with the top-down header pair and map page.
//
// The FS area's map page describes the FS area: its usable blocks U and its
// reserve R = (D - FS start) x 3 / 128 in the header fields, the block size
// in words, and each replacement as (bad block - FS start) with an odd
// parity bit 31.  Replacements are taken from the reserved area only, so an
// image block is never overwritten; a socket whose partitions or reserve
// cannot hold its bad blocks is reported and left out, the others go on.
#include <cstdio>
#include <cstring>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "flashfx/FlashFxCore.h"
#include "skip/SkipShaped.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_TI_XL_FFX3";
const flashfx::Style kStyle = {"BBMgr_TI_XL_FFX3", kFile, flashfx::MapRule::kTopDown, flashfx::MapCode::kNone};

const char* const kImg1Start = "TI Parition: 1st Image Start Block";
const char* const kImg2Start = "TI Partition: 2nd Image Start Block";
const char* const kFsStart = "TI Partition: FS Image Start Block";
const char* const kImg1Size = "TI Partition: 1st Image Code Size (blocks)";
const char* const kImg2Size = "TI Partition: 2nd Image Code Size (blocks)";
}  // namespace

class BBMgr_TI_XL_FFX3 : public FlashFxCore {
public:
    template <class... A>
    explicit BBMgr_TI_XL_FFX3(A... a) : FlashFxCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_TI_XL_FFX3>(p); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    int HasSpecialBBmark() override { return 0; }
    unsigned short* GetSpecialBBmark() override { return nullptr; }

    UL m_img1_spare = 0;
    UL m_img2_spare = 0;
    UL m_img1_start = 0;
    UL m_img2_start = 53;
    UL m_fs_start = 165;
    UL m_img1_size = 52;
    UL m_img2_size = 56;

protected:
    void HeaderFields(uint32_t& start, uint32_t& size_code, uint32_t& reserve) const override;
    uint32_t ReplacementEntry(UL bad) const override {
        uint32_t v = bad - m_fs_start;
        InsertParityBit(v, 1, 31);
        return v;
    }
    UL FirstReplacedBlock() const override { return m_fs_start; }

private:
    UL Listed(int s, UL lo, UL hi) const;  // listed blocks in [lo, hi)
    bool IsListedBad(int s, UL b) const { return Listed(s, b, b + 1) != 0; }
    void MapBlocks(int s);
    UL* XlMap(int s) const { return reinterpret_cast<UL*>(m_xl_map[s].get()); }
    HostBuffer m_xl_map[MAX_SOCKET_NUM];
};

void BBMgr_TI_XL_FFX3::Initialize() {
    BadBlockMgr::Initialize();
    m_img1_start = 0;
    m_img2_start = 53;
    m_fs_start = 165;
    m_img1_size = 52;
    m_img2_size = 56;
    UL v = 0;
    if (m_flashapi_p->SFValueGet(kImg1Start, &v)) m_img1_start = v;
    if (m_flashapi_p->SFValueGet(kImg2Start, &v)) m_img2_start = v;
    if (m_flashapi_p->SFValueGet(kFsStart, &v)) m_fs_start = v;
    if (m_flashapi_p->SFValueGet(kImg1Size, &v)) m_img1_size = v;
    if (m_flashapi_p->SFValueGet(kImg2Size, &v)) m_img2_size = v;

    char line[96];
    std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img1_start),
                  static_cast<int>(m_img1_size));
    m_flashapi_p->EvtLogWrite(line);
    std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img2_start),
                  static_cast<int>(m_img2_size));
    m_flashapi_p->EvtLogWrite(line);
    std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start));
    m_flashapi_p->EvtLogWrite(line);

    if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start)) {
        Fail(EXC_GENERAL, __LINE__, "Image 1 followed by 2 then File System");
        return;
    }
    // An image larger than its partition would run into the next one.
    if (m_img1_size > m_img2_start - m_img1_start) {
        Fail(EXC_GENERAL, __LINE__, "1st Image Code Size exceeds its partition");
        return;
    }
    if (m_img2_size > m_fs_start - m_img2_start) {
        Fail(EXC_GENERAL, __LINE__, "2nd Image Code Size exceeds its partition");
        return;
    }
    m_img1_spare = m_img2_start - m_img1_start - m_img1_size;
    m_img2_spare = m_fs_start - m_img2_start - m_img2_size;

    const uint64_t map_bytes = 4ull * m_dev_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_xl_map[s].get() == nullptr &&
            (map_bytes > UINT32_MAX || m_xl_map[s].Allocate(m_flashapi_p, static_cast<uint32_t>(map_bytes)) == nullptr)) {
            Fail(EXC_GENERAL, __LINE__, "No Enough memory allocated\n");
            return;
        }

    for (UL b = m_img1_start + m_img1_size; b < m_img2_start; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    for (UL b = m_img2_start + m_img2_size; b < m_fs_start; ++b) m_flashapi_p->BlockFlagSet(1, b, false);

    SetUpAreas();
    // The partitions lie in front of the FS area's user blocks; headers
    // inside a partition would be mapped as boot-image blocks.
    if (m_fs_start > m_uba_blocks) {
        Fail(EXC_GENERAL, __LINE__, "TI Partition: FS Image Start Block beyond the user area of the image");
        return;
    }
}

UL BBMgr_TI_XL_FFX3::Listed(int s, UL lo, UL hi) const {
    UL n = 0;
    for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
        if (m_bad_blk_table[s][k].block_no >= lo && m_bad_blk_table[s][k].block_no < hi) ++n;
    return n;
}

int BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
    unsigned failed = skipfamily::BaseFailMask(*this);
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base) return base;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (failed & (1u << s)) continue;
        const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
        char line[128];
        line[0] = 0;
        if (Listed(s, 0, m_img1_start) != 0)
            std::snprintf(line, sizeof line, "There are bad blocks in front of Image 1 on the device on DUT%d \n", skt);
        else if (Listed(s, m_img1_start, m_img2_start) > m_img1_spare)
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                          static_cast<int>(m_img1_spare), skt);
        else if (Listed(s, m_img2_start, m_fs_start) > m_img2_spare)
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                          static_cast<int>(m_img2_spare), skt);
        if (line[0] == 0) continue;
        m_flashapi_p->EvtLogWrite(line);
        failed |= 1u << s;
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) stop = true;
    }
    if (stop) return 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapBlocks(s);
    return BuildMaps(failed);
}

// Each partition's image blocks on its unlisted blocks in order; padding 0.
// A socket whose partitions cannot hold its bad blocks was reported: its
// blocks keep their own numbers.
void BBMgr_TI_XL_FFX3::MapBlocks(int s) {
    UL* map = XlMap(s);
    for (UL b = 0; b < m_fs_start; ++b) map[b] = b;
    const bool fits = Listed(s, 0, m_img1_start) == 0 &&
                      Listed(s, m_img1_start, m_img2_start) <= m_img1_spare &&
                      Listed(s, m_img2_start, m_fs_start) <= m_img2_spare;
    if (!fits) return;
    const UL parts[3][3] = {{0, m_img1_start, m_img1_start},
                            {m_img1_start, m_img1_size, m_img2_start},
                            {m_img2_start, m_img2_size, m_fs_start}};
    for (const auto& p : parts) {
        const UL first = p[0], size = p[1], end = p[2];
        UL next = first;
        for (UL i = 0; i < end - first; ++i) {
            if (i >= size) {
                map[first + i] = 0;
                continue;
            }
            while (next < end && IsListedBad(s, next)) ++next;
            map[first + i] = next++;
        }
    }
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(UL block, UL* phys) {
    if (block >= m_fs_start) {
        FlashFxCore::BlockNumTranslate(block, phys);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = XlMap(s) ? XlMap(s)[block] : block;
}

void BBMgr_TI_XL_FFX3::HeaderFields(uint32_t& start, uint32_t& size_code, uint32_t& reserve) const {
    const UL fs_blocks = m_dev_blocks - m_fs_start;
    reserve = fs_blocks * 3 / 128;
    start = fs_blocks - reserve;
    size_code = (m_page_size * m_pages_per_block) & 0xFFFFu;
}

BB_SCHEME_REGISTER(BBMgr_TI_XL_FFX3, "TI X-Loader and FFX3.0", 0x8d, "..\\BBMgr_TI_XL_FFX3")
