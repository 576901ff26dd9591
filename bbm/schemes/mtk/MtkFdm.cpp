#include "MtkFdm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"

using bo::GetLE32;
using bo::PutBE32;
using bo::PutLE16;
using bo::PutLE32;
#include "platform/os.h"

BBMgr_MtkFdm::BBMgr_MtkFdm(const MtkFdmVariant& variant, UL dev_blocks, UL img_blocks, UL pages_per_block,
                           UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p,
                           uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                           UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BBMgr_MtkBase(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                    data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                    mark_offset),
      m_variant(variant),
      m_FS_Start(dev_blocks),
      m_maps{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {
    for (UL i = 0; i < kParts; ++i) m_start[i] = kUnused, m_size[i] = m_code[i] = m_flag[i] = m_max[i] = 0;
    os::dbgprintf("%s: ctor\n", m_variant.dbg_name);
}

BBMgr_MtkFdm::~BBMgr_MtkFdm() { os::dbgprintf("%s: dtor\n", m_variant.dbg_name); }

void BBMgr_MtkFdm::Initialize() {
    BadBlockMgr::Initialize();
    const char* file = m_variant.file;
    const bool v45 = m_variant.fdm45;
    char name[64];
    auto get = [&](UL n, const char* what, UL* value) {
        std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(n), what);
        SFValueGetPrivate(name, value, __LINE__, file);
    };
    m_fs_index = kParts;
    m_fs_present = false;
    for (UL i = 0; i < kParts; ++i) {
        get(i + 1, "Start", &m_start[i]);
        get(i + 1, "Size", &m_size[i]);
        get(i + 1, "CodeFlag", &m_code[i]);
        get(i + 1, v45 ? "MRFlag" : "MFlag", &m_flag[i]);
        if (v45) get(i + 1, "Max blocks", &m_max[i]);
        if (m_start[i] != kUnused && m_start[i] > m_dev_blocks) {
            Raise(EXC_GENERAL, __LINE__, file, "Partition Address exceeds device size.");
            return;
        }
        if (m_fs_index == kParts && m_code[i] == 0) m_fs_index = i;
    }
    if (v45) {
        SFValueGetPrivate("Version", &m_version, __LINE__, file);
        SFValueGetPrivate("Feature set", &m_features, __LINE__, file);
    }

    // Without a partition of CodeFlag 0 every used partition is a code
    // partition and there is no file-system area.
    if (m_fs_index < kParts) {
        const UL f = m_fs_index;
        m_Codepart_num = f;
        m_fs_present = m_start[f] != kUnused;
        m_FS_Start = m_fs_present ? m_start[f] : m_dev_blocks;
        m_region_num = m_size[f] >> 8;
        m_logical_blk_num = v45 ? m_max[f] : m_flag[f];
        if (!v45)
            os::dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n",
                          static_cast<int>(m_region_num), static_cast<int>(m_logical_blk_num),
                          static_cast<int>(m_Codepart_num));
    } else {
        m_Codepart_num = 0;
        for (UL i = 0; i < kParts; ++i)
            if (m_start[i] != kUnused) m_Codepart_num = i + 1;
        m_FS_Start = m_dev_blocks;
        m_region_num = m_logical_blk_num = 0;
    }
    char text[160];
    if (m_fs_present) {
        const uint64_t end = static_cast<uint64_t>(m_FS_Start) + static_cast<uint64_t>(kRegionBlocks) * m_region_num;
        if (end > m_dev_blocks) {
            std::snprintf(text, sizeof text, "MTK Partition %u: %u file system regions from block %u exceed device size.",
                          static_cast<unsigned>(m_fs_index + 1), static_cast<unsigned>(m_region_num),
                          static_cast<unsigned>(m_FS_Start));
            Raise(EXC_GENERAL, __LINE__, file, text);
            return;
        }
        if (static_cast<uint64_t>(m_logical_blk_num) > static_cast<uint64_t>(kRegionData) * m_region_num) {
            std::snprintf(text, sizeof text,
                          "MTK Partition %u: %u logical blocks exceed the %u data blocks of %u file system regions",
                          static_cast<unsigned>(m_fs_index + 1), static_cast<unsigned>(m_logical_blk_num),
                          static_cast<unsigned>(kRegionData * m_region_num), static_cast<unsigned>(m_region_num));
            Raise(EXC_GENERAL, __LINE__, file, text);
            return;
        }
    }

    // The code area's plan.
    m_linear_end = m_FS_Start;
    m_pw_first = m_pw_end = 0;
    if (PartitionWise()) {
        UL e = 2;
        while (e < kParts && m_code[e] == 1) ++e;
        e = std::min(e, m_Codepart_num);
        UL h = 2;
        while (h < e && m_max[h] == 0) ++h;
        if (h < e) {
            for (UL k = h - 1; k < e; ++k) {
                if (m_start[k] == kUnused || m_size[k] == 0 || m_start[k] >= m_FS_Start ||
                    static_cast<uint64_t>(m_start[k]) + m_size[k] > m_FS_Start) {
                    std::snprintf(text, sizeof text,
                                  "MTK Partition %u: placed partition by partition, it must be used and lie "
                                  "below the file system area",
                                  static_cast<unsigned>(k + 1));
                    Raise(EXC_GENERAL, __LINE__, file, text);
                    return;
                }
                if (k > h - 1 && m_start[k] < m_start[k - 1] + m_size[k - 1]) {
                    std::snprintf(text, sizeof text, "MTK Partition %u overlaps partition %u in the image",
                                  static_cast<unsigned>(k + 1), static_cast<unsigned>(k));
                    Raise(EXC_GENERAL, __LINE__, file, text);
                    return;
                }
            }
            m_linear_end = m_start[h];
            m_pw_first = h;
            m_pw_end = e;
        }
    }
    // Code job blocks: below the end of the last code partition when a
    // file-system area follows (the rest up to it leaves the job).  With the
    // file system as partition 1 there is no code partition to end there:
    // the whole code area up to the file-system start stays in the job.
    m_code_end = m_FS_Start;
    if (m_fs_present && m_fs_index > 0) {
        const UL f = m_fs_index;
        m_code_end = static_cast<UL>(
            std::min<uint64_t>(m_FS_Start, static_cast<uint64_t>(m_start[f - 1]) + m_size[f - 1]));
    }
    m_gaps.clear();
    if (m_pw_end > m_pw_first) {
        for (UL k = m_pw_first; k < m_pw_end; ++k) {
            const UL from = k == m_pw_first ? m_linear_end : m_start[k - 1] + m_size[k - 1];
            if (from < m_start[k]) m_gaps.emplace_back(from, m_start[k]);
        }
        const UL last = m_start[m_pw_end - 1] + m_size[m_pw_end - 1];
        if (last < m_code_end) m_gaps.emplace_back(last, m_code_end);
    }

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_maps[s].get() == nullptr) {
            if (m_maps[s].Allocate(m_dev_blocks * 4) == nullptr) {
                Raise(EXC_GENERAL, __LINE__, file, "Not Enough Available memory.");
                return;
            }
            std::memset(m_maps[s].get(), 0xFF, m_dev_blocks * 4);
        }
        if (m_page[s].empty()) m_page[s].assign(m_page_sz_bytes, 0xFF);
        if (m_fs_present) m_BadBlksInRegion[s].assign(m_region_num, 0);
    }

    for (UL k = 0; k < m_Codepart_num; ++k)
        if (m_start[k] < m_dev_blocks) m_flashapi_p->BlockFlagSet(1, m_start[k], true);
    for (const auto& g : m_gaps)
        for (UL b = g.first; b < g.second; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    if (m_fs_present) {
        const UL M = m_logical_blk_num, R = m_region_num;
        for (UL r = 0; r < R; ++r) m_flashapi_p->BlockFlagSet(1, m_FS_Start + M + r, true);
        UL b = m_code_end;
        for (; b < m_FS_Start; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        if (!v45) os::dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(b), static_cast<int>(m_FS_Start));
        for (b = m_FS_Start + M + R; b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        if (!v45)
            os::dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(b), static_cast<int>(m_dev_blocks));
    }
    if (m_fs_present || !m_gaps.empty()) m_flashapi_p->BlockFlagsCommit();
}

bool BBMgr_MtkFdm::FailSocket(int s, const char* text) {
    // One report per socket and power-up: a socket refused for its bad
    // blocks is not reported again for what its map then cannot hold.
    if (m_reported & (1u << s)) return false;
    m_reported = static_cast<uint8_t>(m_reported | (1u << s));
    m_flashapi_p->EvtLogWrite(text);
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

int BBMgr_MtkFdm::BadBlocksReadNotify() {
    int stop = BadBlockMgr::BadBlocksReadNotify();
    m_reported = 0;
    if (stop) return stop;
    if (m_maps[0].get() == nullptr) {
        Raise(EXC_ASSERT, __LINE__, m_variant.file, "not intialized");
        return 1;
    }
    if (m_fs_present) {
        const UL end = m_FS_Start + kRegionBlocks * m_region_num;
        const UL allowed = kRegionData * m_region_num - m_logical_blk_num;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL count = 0;
            for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
                const UL b = m_bad_blk_table[s][k].block_no;
                if (b >= m_FS_Start && b < end) ++count;
            }
            if (count <= allowed) continue;
            char text[128];
            std::snprintf(text, sizeof text,
                          "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(count), static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)),
                          static_cast<int>(allowed));
            if (FailSocket(s, text)) stop = 1;
        }
    }
    if (stop) return stop;
    return MapBlocks();
}

void BBMgr_MtkFdm::CheckGapsHoldNoData() {
    const uint64_t block_bytes = static_cast<uint64_t>(m_pages_per_block) * m_page_sz_bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(block_bytes));
    for (const auto& g : m_gaps) {
        for (UL b = g.first; b < g.second && b < m_img_blocks; ++b) {
            const uint32_t got =
                m_flashapi_p->ImageBufGet(b * block_bytes, buffer.data(), static_cast<uint32_t>(block_bytes));
            const size_t n = std::min<size_t>(got, buffer.size());
            if (std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n),
                            [](uint8_t v) { return v == 0xFF; }))
                continue;
            char text[128];
            std::snprintf(text, sizeof text,
                          "Image block %u holds data, but the bad block scheme places no device block for it",
                          static_cast<unsigned>(b));
            Raise(EXC_IMAGE_TOO_LARGE, __LINE__, m_variant.file, text);
            return;
        }
    }
}

int BBMgr_MtkFdm::MapBlocks() {
    const bool dbg = !m_variant.fdm45;
    const UL M = m_logical_blk_num, R = m_region_num;
    CheckGapsHoldNoData();
    std::vector<uint32_t> values(M);
    if (m_fs_present && M) {
        const uint64_t offset =
            static_cast<uint64_t>(m_FS_Start + M + R) * m_pages_per_block * static_cast<uint64_t>(m_page_sz_bytes);
        MtkImageGetLE32(m_flashapi_p, offset, values.data(), M, "the logical block table", __LINE__,
                        m_variant.file);
        for (UL l = 1; l < M; ++l) {
            if (values[l] > values[l - 1]) continue;
            char text[128];
            std::snprintf(text, sizeof text, "Logical block table: value %u of logical block %u is out of order",
                          static_cast<unsigned>(values[l]), static_cast<unsigned>(l));
            Raise(EXC_GENERAL, __LINE__, m_variant.file, text);
            return 1;
        }
    }

    int stop = 0;
    std::vector<uint8_t> bad(m_dev_blocks);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int dut = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
        UL* map = reinterpret_cast<UL*>(m_maps[s].get());
        std::fill(map, map + m_dev_blocks, kUnused);
        std::fill(bad.begin(), bad.end(), 0);
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            if (b < m_dev_blocks) bad[b] = 1;
        }
        char text[160];
        bool failed = false;
        auto fail = [&](const char* t) {
            failed = true;
            if (FailSocket(s, t)) stop = 1;
        };

        // Code area, linear part.  Blocks past the programmed range may
        // run off the device: they are never programmed.
        UL d = 0;
        for (UL L = 0; L < m_linear_end; ++L, ++d) {
            while (d < m_dev_blocks && bad[d]) ++d;
            if (d >= m_dev_blocks) {
                if (L < m_code_end && L < NumBlocksProgGet()) {
                    std::snprintf(text, sizeof text, "Code area runs past the device end on DUT%d", dut);
                    fail(text);
                }
                break;
            }
            map[L] = d;
        }
        // The highest device block a code job block uses so far.
        auto highest = [&](UL below) {
            uint64_t hi = 0;
            bool any = false;
            for (UL L = 0; L < below; ++L)
                if (map[L] != kUnused) hi = std::max<uint64_t>(hi, map[L]), any = true;
            return any ? static_cast<int64_t>(hi) : -1;
        };
        int64_t hi = highest(std::min(m_linear_end, m_code_end));
        for (UL k = m_pw_first; k < m_pw_end && !failed; ++k) {
            const UL prev_first = map[m_start[k - 1]];
            const UL prev_last = map[m_start[k - 1] + m_size[k - 1] - 1];
            if (prev_first == kUnused || prev_last == kUnused) break;  // already failed
            const uint64_t P = m_max[k - 1] ? static_cast<uint64_t>(prev_first) + m_max[k - 1]
                                            : static_cast<uint64_t>(prev_last) + 1;
            if (static_cast<int64_t>(P) <= hi) {
                std::snprintf(text, sizeof text, "Partition %u runs into partition %u on DUT%d",
                              static_cast<unsigned>(k), static_cast<unsigned>(k + 1), dut);
                fail(text);
                break;
            }
            uint64_t b = P;
            for (UL i = 0; i < m_size[k]; ++i, ++b) {
                while (b < m_dev_blocks && bad[b]) ++b;
                if (b >= m_dev_blocks) {
                    std::snprintf(text, sizeof text, "Partition %u runs past the device end on DUT%d",
                                  static_cast<unsigned>(k + 1), dut);
                    fail(text);
                    break;
                }
                map[m_start[k] + i] = static_cast<UL>(b);
                hi = static_cast<int64_t>(b);
            }
        }
        if (failed) continue;
        if (!m_fs_present) continue;
        if (hi >= static_cast<int64_t>(m_FS_Start)) {
            std::snprintf(text, sizeof text, "Code partitions run into the file system area on DUT%d", dut);
            fail(text);
            continue;
        }

        // File-system area.
        std::vector<uint64_t> capacity(R);
        std::vector<UL> region_block(R, kUnused);
        uint64_t c = 0;
        for (UL r = 0; r < R; ++r) {
            const UL start = m_FS_Start + kRegionBlocks * r;
            UL n = 0;
            for (UL b = start; b < start + kRegionBlocks; ++b) n += bad[b];
            m_BadBlksInRegion[s][r] = n;
            if (dbg)
                os::dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", s, static_cast<int>(r), static_cast<int>(n));
            c += kRegionData - std::min<UL>(n, kRegionData);
            capacity[r] = c;
            for (UL b = start; b < start + kRegionBlocks; ++b)
                if (!bad[b]) {
                    region_block[r] = b;
                    break;
                }
        }
        for (UL r = 0; r < R; ++r) {
            map[m_FS_Start + M + r] = region_block[r];
            if (dbg)
                os::dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(m_FS_Start + M + r),
                              static_cast<int>(region_block[r]));
        }
        UL prev_region = kUnused;
        UL cursor = 0;
        for (UL l = 0; l < M; ++l) {
            const uint32_t v = values[l];
            UL j = 0;
            while (j < R && capacity[j] <= v) ++j;
            if (j >= R || region_block[j] == kUnused) {
                std::snprintf(text, sizeof text,
                              "Logical block %u (table value %u) lies beyond the file system capacity %u on DUT%d",
                              static_cast<unsigned>(l), static_cast<unsigned>(v),
                              static_cast<unsigned>(R ? capacity[R - 1] : 0), dut);
                fail(text);
                break;
            }
            if (j != prev_region) cursor = region_block[j], prev_region = j;
            const UL region_end = m_FS_Start + kRegionBlocks * (j + 1);
            do ++cursor;
            while (cursor < region_end && bad[cursor]);
            if (cursor >= region_end) {  // cannot happen with ascending values; never leave the region
                std::snprintf(text, sizeof text, "File system region %u is full on DUT%d",
                              static_cast<unsigned>(j), dut);
                fail(text);
                break;
            }
            map[m_FS_Start + l] = cursor;
        }
    }
    return stop;
}

void BBMgr_MtkFdm::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const UL m = MapAt(s, block);
        if (m == kUnused) {
            os::dbgprintf("unused %d blk in %d has called\n", static_cast<int>(block), s);
            phys[s] = m_dev_blocks - 1;
        } else {
            phys[s] = m;
        }
    }
}

void BBMgr_MtkFdm::SpareCodes(uint8_t* page, bool region_page, uint32_t value) const {
    uint8_t* spare = page + m_geo.MainBytes();
    if (m_variant.fdm45 && m_version == 2)
        MtkSpareV2(m_geo, page, spare, region_page);
    else
        MtkSpareV1(m_geo, page, spare, region_page, value);
}

void BBMgr_MtkFdm::BuildBlock0(int s, uint8_t* page) const {
    for (UL c = 0; c < 8; ++c)
        for (UL j = 1; j <= 6; ++j) {
            const UL m = j < m_size[0] ? MapAt(s, j) : 0;
            PutLE16(page + 64 * c + 50 + 2 * (j - 1), static_cast<uint16_t>(m));
        }
}

namespace {
MtkMark MarkOf(UL flag, bool fdm45) {
    if (flag == 1) return MtkMark::kEnfb;
    if (fdm45 && flag == 2) return MtkMark::kResb;
    return MtkMark::kNone;
}
}  // namespace

void BBMgr_MtkFdm::BuildTable(int s, uint8_t* page) const {
    MtkTableEntry entries[10];
    for (UL j = 1; j <= 10; ++j)
        entries[j - 1] = {j < m_Codepart_num && IsPartitionUsed(j) ? MapAt(s, m_start[j]) : 0,
                          MarkOf(m_flag[j], m_variant.fdm45)};
    MtkPartitionTable(page, entries, m_Codepart_num - 1, m_variant.fdm45 ? 4 : 2);
}

void BBMgr_MtkFdm::BuildFotaTable(int s, uint8_t* page) const {
    MtkTableEntry entries[10];
    for (UL j = 2; j <= 11; ++j)
        entries[j - 2] = {j < m_Codepart_num && IsPartitionUsed(j) ? MapAt(s, m_start[j]) : 0,
                          MarkOf(m_flag[j], true)};
    MtkPartitionTable(page, entries, m_Codepart_num - 2, 4);
}

void BBMgr_MtkFdm::BuildFotaInfo(int s, uint8_t* page) const {
    MtkInfoRecord records[14];
    for (UL j = 2; j <= 15; ++j) {
        MtkInfoRecord& r = records[j - 2];
        r.used = j < m_Codepart_num && IsPartitionUsed(j);
        if (!r.used) continue;
        r.first = MapAt(s, m_start[j]);
        r.last = MapAt(s, m_start[j] + m_size[j] - 1);
        r.reserve_end = m_max[j] ? r.first + m_max[j] - 1 : r.last;
    }
    uint8_t slot[16];
    std::memset(slot, 0xFF, sizeof slot);
    MtkPartitionInfoPage(page, m_Codepart_num - 2, records, slot);
}

int BBMgr_MtkFdm::BuildBlockMap(int s, UL block, UL page, uint8_t* buffer) const {
    UL i = 0;
    for (; i < m_Codepart_num; ++i)
        if (m_flag[i] == 1 && m_code[i] == 1 && m_start[i] == block) break;
    if (i >= m_Codepart_num) return 0;
    const uint64_t n = m_page_size / 4, S = m_size[i];
    const uint64_t first = static_cast<uint64_t>(page) * n;
    if (first > S) return 0;
    if (first == S) return 2;
    const uint64_t end = std::min(first + n, S);
    for (uint64_t e = first; e < end; ++e)
        PutLE32(buffer + 4 * (e - first), MapAt(s, static_cast<UL>(m_start[i] + 1 + e)));
    return 1;
}

void BBMgr_MtkFdm::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const uint8_t* image = data[0];
    if (image == nullptr || m_page[0].empty()) return;
    enum Kind { kImage, kBlock0, kTable, kFotaHeader, kFotaInfo, kFotaTable, kBlockMap, kRegion } kind = kImage;
    const UL last_page = m_pages_per_block - 1;
    if (block == 0 && page == 0) {
        kind = kBlock0;
    } else if (block < m_FS_Start) {
        if (PartitionWise() && IsPartitionUsed(1) && block == m_start[1] && page < 3)
            kind = page == 0 ? kFotaHeader : page == 1 ? kFotaInfo : kFotaTable;
        else if (!PartitionWise() && IsPartitionUsed(1) && block == m_start[1] && page == last_page)
            kind = kTable;
        else
            kind = kBlockMap;
    } else if (m_fs_present && page == 0 && block >= m_FS_Start + m_logical_blk_num &&
               block < m_FS_Start + m_logical_blk_num + m_region_num) {
        kind = kRegion;
    }
    if (kind == kImage) return;

    bool built = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_page[s].data();
        std::memcpy(buf, image, m_page_sz_bytes);
        bool region = false;
        uint32_t value = 0;
        switch (kind) {
            case kBlock0: BuildBlock0(s, buf); break;
            case kTable: BuildTable(s, buf); break;
            case kFotaHeader: MtkFotaHeader(buf); break;
            case kFotaInfo: BuildFotaInfo(s, buf); break;
            case kFotaTable: BuildFotaTable(s, buf); break;
            case kBlockMap:
                if (BuildBlockMap(s, block, page, buf) == 0) return;  // the image's own page
                break;
            case kRegion: {
                const UL r = block - m_FS_Start - m_logical_blk_num;
                const UL count = m_BadBlksInRegion[s].empty() ? 0 : m_BadBlksInRegion[s][r];
                value = count + 12;
                PutLE32(buf + 64, value);
                PutLE32(buf + 320, value);
                region = true;
                if (!m_variant.fdm45)
                    os::dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", s, static_cast<int>(r),
                                  static_cast<int>(count), static_cast<int>(value));
                break;
            }
            case kImage: break;
        }
        if (kind != kFotaHeader) SpareCodes(buf, region, value);
        data[s] = buf;
        built = true;
    }
    if (built) mode = DATA_MODE_PER_SOCKET;
}
