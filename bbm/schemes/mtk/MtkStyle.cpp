/*
 * Places image blocks on good device blocks for each socket and rebuilds the pages whose content
 * depends on that placement. Initialize reads and checks the settings and the image's tables,
 * allocates the maps and sets the block flags. After each bad-block read, BadBlocksReadNotify
 * builds one map per socket with MapFdm4 or MapFdm5, and CheckMap verifies it. PageDataGet then
 * patches copies of the image page with device block numbers from these maps and renews their
 * spare codes. The order is fixed: the maps need the checked settings, and the page builders need
 * the finished maps, remap lists and ex-header copies.
 */
#include "MtkStyle.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "platform/os.h"

using bo::GetLE32;
using bo::PutLE16;
using bo::PutLE32;

BBMgr_MtkStyle::BBMgr_MtkStyle(const MtkStyleRow& row, UL dev_blocks, UL img_blocks, UL pages_per_block,
                               UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p,
                               uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end,
                               UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BBMgr_MtkBase(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                    data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                    mark_offset),
      m_row(row),
      m_img{dev_blocks, pages_per_block, m_mainarea_sz_bytes, m_page_sz_bytes, m_dev_word_size},
      m_map{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)},
      m_idx{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {
    // Every partition slot starts as not used, so a slot that Initialize does not fill is still
    // recognised by its start value.
    for (UL i = 0; i < kParts; ++i) m_start[i] = kUnused, m_size[i] = m_attr[i] = m_max[i] = 0;
    if (m_row.trace) os::dbgprintf("%s: ctor\n", m_row.dbg_name);
}

BBMgr_MtkStyle::~BBMgr_MtkStyle() {
    if (m_row.trace) os::dbgprintf("%s: dtor\n", m_row.dbg_name);
}

UL BBMgr_MtkStyle::Map(int s, UL b) const { return TableAt(m_map[s], b); }
UL BBMgr_MtkStyle::Idx(int s, UL b) const { return TableAt(m_idx[s], b); }
// A block beyond the device is ignored rather than written past the buffer. The table position is
// kept only where an index buffer exists, which Initialize allocates for FDM 5 alone.
void BBMgr_MtkStyle::Put(int s, UL b, UL dev, UL idx) {
    if (b >= m_dev_blocks) return;
    reinterpret_cast<UL*>(m_map[s].get())[b] = dev;
    if (m_idx[s].get() != nullptr) reinterpret_cast<UL*>(m_idx[s].get())[b] = idx;
}
// Searches [from, limit), cut off at the device's end, and gives kUnused when no good block is
// left or the range is empty. Callers must test for that before they use the result as a block
// number.
UL BBMgr_MtkStyle::GoodFrom(int s, UL from, UL limit) const {
    for (UL d = from; d < limit && d < m_dev_blocks; ++d)
        if (!Bad(s, d)) return d;
    return kUnused;
}

// The result tells the caller whether to stop the whole run: true when the host's report call
// returns 0, false when the other sockets go on. A false result does not mean the socket is good,
// so BadBlocksReadNotify also looks at the socket's bit in m_failed. The mapping functions return
// this value directly as their own.
bool BBMgr_MtkStyle::FailSocket(int s, const char* fmt, ...) {
    // One report per socket and power-up: a socket refused once is not
    // reported again for what its map then cannot hold.
    if (m_failed & (1u << s)) return false;
    m_failed = static_cast<uint8_t>(m_failed | (1u << s));
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    m_flashapi_p->EvtLogWrite(text);
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

// Commit(true) reaches the host only for rows that commit at each step. For the other rows
// Initialize commits once more after its last flag change.
void BBMgr_MtkStyle::Commit(bool step) {
    if (step == m_row.commit_each_step) m_flashapi_p->BlockFlagsCommit();
}
// Clears the job flag of blocks [first, end). An end at or below first does nothing, so callers
// can pass the gap between two areas without testing whether there is one.
void BBMgr_MtkStyle::Disable(UL first, UL end) {
    for (UL b = first; b < end && b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
}
UL BBMgr_MtkStyle::CodeEnd(UL i) const { return i + 1 < m_C ? m_start[i + 1] : m_FS_Start_L; }

// ---------------------------------------------------------------------------
// Settings and the image's tables.

void BBMgr_MtkStyle::Initialize() {
    BadBlockMgr::Initialize();
    const char* file = m_row.file;
    MtkImageReader reader(m_flashapi_p, m_img, file);
    auto need = [&](const char* name, UL* v) { SFValueGetPrivate(name, v, __LINE__, file); };
    auto refuse = [&](int line, const char* fmt, UL a = 0, UL b = 0) {
        char text[200];
        std::snprintf(text, sizeof text, fmt, static_cast<unsigned>(a), static_cast<unsigned>(b));
        Raise(EXC_GENERAL, line, file, text);
    };
    UL feature = 0;
    need("FMD Version", &m_fmd);
    need("ECC Version", &m_ecc);
    need("Feature set", &feature);
    need("Map Table Offset", &m_map_offset);
    // Only the two lowest bits select the format code: a feature value of 6 gives format code 2.
    m_F = feature & 3;
    if (m_F == 0) refuse(__LINE__, "Feature set: format code 0 is not supported (format codes 1 to 3).");
    m_fs = false;
    m_FS_Start_L = m_dev_blocks;
    m_N = m_R = 0;
    const uint64_t block_main = static_cast<uint64_t>(m_pages_per_block) * m_mainarea_sz_bytes;
    if (m_F == 1) {
        UL ex = 0;
        need("Ex-Header Block", &ex);
        need("Ex-Header Addr", &m_ex_addr);
        // One setting carries two block numbers, the first in the low half: 0x00020001 means
        // ex-header blocks 1 and 2.
        m_ex_header0 = ex & 0xFFFF;
        m_ex_header1 = ex >> 16;
        if (m_ex_header0 >= m_dev_blocks || m_ex_header1 >= m_dev_blocks)
            refuse(__LINE__, "Ex-Header Block: block %u or %u lies beyond the device.", m_ex_header0, m_ex_header1);
        if (static_cast<uint64_t>(m_ex_addr) + 128 > block_main)
            refuse(__LINE__, "Ex-Header Addr: the 128-byte ex-header at %u does not fit its block.", m_ex_addr);
    } else {
        need("FielSystem Start Block", &m_FS_Start_L);
        // Without a file system the start becomes the device's end, so code that uses m_FS_Start_L
        // as the end of the code area works unchanged.
        if (m_FS_Start_L == kUnused) {
            m_FS_Start_L = m_dev_blocks;
        } else {
            if (m_FS_Start_L >= m_dev_blocks)
                refuse(__LINE__, "FielSystem Start Block %u lies beyond the device.", m_FS_Start_L);
            m_fs = true;
            need("FielSystem Start Physical Block", &m_FS_Start_P);
            need("FileSystem Physical number of Blocks", &m_fs_phys);
            // The region count sits in bits 8 to 23: 0x00000400 means 4 regions.
            m_R = (m_fs_phys >> 8) & 0xFFFF;
            // The first u32 of the table is the block count. FDM 5 gives the table's place as a
            // main-area offset, which must be converted to a raw one; FDM 4 gives the raw offset
            // directly.
            m_N = reader.ReadLE32(Fdm5() ? m_img.MainToRaw(m_map_offset) : m_map_offset, Fdm5());
        }
    }
    need("Max Partitions", &m_P);
    if (m_P == 0) refuse(__LINE__, "Image Error: Number of Partitions set to 0.");
    if (m_P > kParts) refuse(__LINE__, "Max Partitions %u exceeds the 16 partitions.", m_P);
    // For format code 1 this is only a starting value. The loop below replaces it with the index
    // of the first partition that has attribute 0x04, so the partitions before that one are code
    // and those from it on belong to the file system.
    m_C = m_F == 1 ? (m_row.c_all_without_fs ? m_P : 0) : m_P;
    bool fs_part = false;
    char name[64];
    for (UL i = 0; i < kParts; ++i) m_start[i] = kUnused, m_size[i] = m_attr[i] = m_max[i] = 0;
    for (UL i = 0; i < m_P; ++i) {
        auto get = [&](const char* what, UL* v) {
            std::snprintf(name, sizeof name, "MTK Partition %u %s", static_cast<unsigned>(i), what);
            need(name, v);
        };
        get("Start", &m_start[i]);
        get("Size", &m_size[i]);
        get("Attribute", &m_attr[i]);
        get("Max Blks", &m_max[i]);
        // A start equal to the device's block count passes here, but the next check then allows it
        // only with size 0. That check adds in 64 bits, so a huge size cannot wrap around and slip
        // through.
        if (m_start[i] != kUnused && m_start[i] > m_dev_blocks)
            refuse(__LINE__, "Partition Address exceeds device size.");
        if (m_start[i] != kUnused && static_cast<uint64_t>(m_start[i]) + m_size[i] > m_dev_blocks)
            refuse(__LINE__, "MTK Partition %u: its %u blocks run past the device.", i, m_size[i]);
        if (m_F == 1 && !fs_part && (m_attr[i] & 0x04)) {
            m_C = i;
            fs_part = true;
            m_fs = true;
        }
    }
    m_H = m_start[0] == kUnused ? 0 : m_start[0];
    if (m_F == 1 && m_fs && !Fdm5())
        refuse(__LINE__, "Format 3 does not use FMD4x: a file system partition needs FMD Version 0x500.");
    if (m_F == 1 && m_fs) {
        // With format code 1 no setting names the file system's start; it is the start of the
        // first file-system partition, which therefore has to be used.
        m_FS_Start_L = m_start[m_C];
        if (m_FS_Start_L == kUnused) refuse(__LINE__, "MTK Partition %u: the file system partition is not used.", m_C);
    }
    // Blocks the page builders name must be partitions that exist.
    const UL named = m_F == 3 ? 2 : (m_F == 2 ? 2 : 3);
    // HeaderPage and PageDataGet take the starts of the first partitions as block numbers without
    // testing for kUnused, so those partitions are required here. Format code 1 needs three of
    // them, because its list block is that of partition 2.
    for (UL i = 0; i < std::min(named, m_C); ++i)
        if (m_start[i] == kUnused) refuse(__LINE__, "MTK Partition %u must be used by this format code.", i);

    // The file system's physical regions (format codes 2 and 3), whose bad
    // blocks are counted against the room the file system leaves.
    if (m_fs && m_F != 1) {
        if (static_cast<uint64_t>(m_FS_Start_P) + static_cast<uint64_t>(kRegionBlocks) * m_R > m_dev_blocks)
            refuse(__LINE__, "FileSystem Physical number of Blocks: %u regions from block %u exceed the device.",
                   m_R, m_FS_Start_P);
        // This bound also keeps the subtraction in BadBlocksReadNotify, data blocks less m_N, from
        // going below zero.
        if (static_cast<uint64_t>(m_N) > static_cast<uint64_t>(kRegionData) * m_R)
            refuse(__LINE__,
                   Fdm5() ? "Image Error: %u file system blocks exceed the data blocks of %u regions."
                          : "Image Error: %u logical blocks exceed the data blocks of %u regions.",
                   m_N, m_R);
    }
    // FDM 4 file system: regions and the logical block table.
    if (m_fs && !Fdm5()) {
        // In the image the file system takes its m_N logical blocks followed by one region block
        // per region, so both counts must fit behind its start.
        if (static_cast<uint64_t>(m_FS_Start_L) + m_N + m_R > m_dev_blocks)
            refuse(__LINE__, "Image Error: %u file system blocks and their regions exceed the device from block %u.",
                   m_N, m_FS_Start_L);
        m_values = reader.ReadLE32(static_cast<uint64_t>(m_map_offset) + 4, m_N, false);
        // Equal neighbours pass. With values that never fall, the region MapFdm4 picks never steps
        // back, and the logical blocks get rising device blocks.
        for (UL j = 1; j < m_N; ++j)
            if (m_values[j] < m_values[j - 1])
                refuse(__LINE__, "Image Error: logical block table value %u is below its predecessor.", j);
    }
    // FDM 5: the block table of device blocks.
    if (Fdm5()) {
        const UL count = reader.ReadLE32(m_img.MainToRaw(m_map_offset), true);
        // The count comes from the image, so it is bounded before it sets the size of the read
        // below. The entries are bounded next, because the mapping uses them as device block
        // numbers.
        if (count > m_dev_blocks) refuse(__LINE__, "Image Error: the block table holds %u entries.", count);
        m_table.clear();
        // The 4 is added before the conversion, so a table whose count ends a page continues in
        // the next page's main area and not in the spare area.
        if (count) m_table = reader.ReadLE32(m_img.MainToRaw(m_map_offset + 4ull), count, true);
        for (UL v : m_table)
            if (v >= m_dev_blocks) refuse(__LINE__, "Image Error: block table entry %u lies beyond the device.", v);
        // MapFdm5 looks up the last block of partition 0 to find its place in the block table;
        // with size 0 there would be no such block.
        if (m_C > 1 && m_size[0] == 0) refuse(__LINE__, "MTK Partition 0 needs at least one block with FMD 5.");
    }

    // Per-socket state.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t bytes = m_dev_blocks * 4;
        // A buffer is allocated only once, so a repeated Initialize reuses it. The 0xFF fill makes
        // each entry read back as kUnused.
        if (m_map[s].get() == nullptr && m_map[s].Allocate(bytes) == nullptr)
            refuse(__LINE__, "Not Enough Available memory.");
        std::memset(m_map[s].get(), 0xFF, bytes);
        if (Fdm5()) {
            if (m_idx[s].get() == nullptr && m_idx[s].Allocate(bytes) == nullptr)
                refuse(__LINE__, "Not Enough Available memory.");
            std::memset(m_idx[s].get(), 0xFF, bytes);
        }
        m_page[s].assign(m_page_sz_bytes, 0xFF);
        m_ex[s].fill(0);
    }
    if (!Fdm5() && m_fs) {
        m_pattern.assign(m_page_sz_bytes, 0xFF);
        if (m_map_offset < m_page_sz_bytes)
            refuse(__LINE__, "Map Table Offset %u leaves no region page in front of the table.", m_map_offset);
        // The page right in front of the table is the pattern for the region pages. It is read
        // with its spare area and without a byte swap, because PageDataGet swaps it together with
        // the pages that come from the image.
        reader.GetImageData(m_map_offset - m_page_sz_bytes, m_pattern.data(), m_page_sz_bytes, false, false, false);
    }

    // Blocks in front of partition 0 are not part of the job.
    Disable(0, m_H);
    Commit(true);
    m_regions.clear();
    m_first_disk_regions = 0;
    if (m_fs && Fdm5()) {
        // Disks: the file-system partitions (F = 1) or one disk of N blocks.
        std::vector<std::pair<UL, UL>> disks;
        if (m_F == 1) {
            for (UL i = m_C; i < m_P; ++i)
                if (m_start[i] != kUnused && m_size[i]) disks.emplace_back(m_start[i], m_size[i]);
        } else {
            disks.emplace_back(m_FS_Start_L, m_N);
        }
        // end_prev follows the end of the last disk handled, so the gap in front of the next disk
        // can be taken out of the job. It starts at the file system's start, which makes the first
        // gap empty when the first disk begins there.
        UL end_prev = m_FS_Start_L;
        for (size_t d = 0; d < disks.size(); ++d) {
            std::vector<MtkFsRegion> regs =
                MtkReadFsRegions(reader, disks[d].first, disks[d].second, false, "Image Error: ");
            Disable(end_prev, disks[d].first);
            for (const MtkFsRegion& r : regs) {
                // Lead blocks are never programmed and leave the job, while the mapping-table
                // block is forced into it. MapFs5 gives that block a device block, and CheckMap
                // tests it with the others.
                Disable(r.start, r.table);
                Commit(true);
                m_flashapi_p->BlockFlagSet(1, r.table, true);
                Commit(true);
            }
            if (d == 0) m_first_disk_regions = static_cast<UL>(regs.size());
            m_regions.insert(m_regions.end(), regs.begin(), regs.end());
            end_prev = disks[d].first + disks[d].second;
        }
        // Blocks after the last disk hold no part of the layout.
        Disable(end_prev, m_dev_blocks);
        Commit(true);
    } else if (m_fs) {
        // The region blocks follow the m_N logical blocks in the image range. They are forced into
        // the job because PageDataGet builds their first page from the pattern.
        for (UL r = 0; r < m_R; ++r) m_flashapi_p->BlockFlagSet(1, m_FS_Start_L + m_N + r, true);
        Commit(true);
        Disable(m_FS_Start_L + m_N + m_R, m_dev_blocks);
        Commit(true);
    }
    for (UL i = 0; i < m_C; ++i) {
        if (m_start[i] == kUnused) continue;
        if (m_start[i] < m_dev_blocks) m_flashapi_p->BlockFlagSet(1, m_start[i], true);
        // The image blocks between a partition's end and the next start are padding. Partition 1
        // at block 10 with size 6 and partition 2 at block 20 leave blocks 16 to 19 out of the
        // job.
        Disable(m_start[i] + m_size[i], CodeEnd(i));
        m_flashapi_p->BlockFlagsCommit();
    }
    if (!m_row.commit_each_step) m_flashapi_p->BlockFlagsCommit();

    // The last code partition rules (format code 1).
    m_uimage = -1;
    if (m_F == 1 && m_C > 0) {
        for (UL i = 0; i < m_C; ++i) {
            // Rows with a U-image record allow attribute 0x80 on the last code partition only, and
            // attribute 0x10 requires that the last one has 0x80. If several partitions have 0x10,
            // the last of them is kept in m_uimage. Rows without the record accept 0x10 on the
            // last code partition alone.
            if (m_row.uimage_record) {
                if (i + 1 < m_C && (m_attr[i] & 0x80)) refuse(__LINE__, "B-Image is not the last code image");
                if (m_attr[i] & 0x10) {
                    if (!(m_attr[m_C - 1] & 0x80)) refuse(__LINE__, "U-Image is not the last code image");
                    m_uimage = static_cast<long>(i);
                }
            } else if ((m_attr[i] & 0x10) && i + 1 != m_C) {
                refuse(__LINE__, "U-Image is not the last code image");
            }
        }
    }
    if (m_row.trace)
        os::dbgprintf("%s: F %u, FMD 0x%X, %u code partitions, fs %d, N %u, R %u, regions %u\n", m_row.dbg_name,
                      static_cast<unsigned>(m_F), static_cast<unsigned>(m_fmd), static_cast<unsigned>(m_C),
                      m_fs ? 1 : 0, static_cast<unsigned>(m_N), static_cast<unsigned>(m_R),
                      static_cast<unsigned>(m_regions.size()));
}

void BBMgr_MtkStyle::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const UL d = Map(s, block);
        // An image block without a device block is reported as the device's last block, so the
        // caller gets a number inside the device and not kUnused.
        phys[s] = d == kUnused ? m_dev_blocks - 1 : d;
    }
}

// ---------------------------------------------------------------------------
// Block maps.

int BBMgr_MtkStyle::BadBlocksReadNotify() {
    int stop = BadBlockMgr::BadBlocksReadNotify();
    // A new bad-block read starts a new round of reports, so sockets refused in the last round are
    // mapped again.
    m_failed = 0;
    if (stop) return stop;
    if (m_map[0].get() == nullptr) {
        Raise(EXC_ASSERT, __LINE__, m_row.file, "not intialized");
        return 1;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_bad[s].assign(m_dev_blocks, 0);
        // The list becomes one byte per device block, which makes the counts below plain sums.
        // Listed blocks beyond the device are dropped, as they would index past the vector.
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            if (b < m_dev_blocks) m_bad[s][b] = 1;
        }
    }
    // Format codes 2 and 3: the bad blocks of the file-system regions'
    // device blocks against the room the file system's blocks leave (FDM 4
    // and FDM 5 alike; FDM 5 maps its regions from the image afterwards).
    if (m_fs && m_F != 1) {
        // If the regions offer ten data blocks more than m_N, ten bad blocks pass and the eleventh
        // fails the socket.
        const uint64_t allowed = static_cast<uint64_t>(kRegionData) * m_R - m_N;
        const UL end = m_FS_Start_P + kRegionBlocks * m_R;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL count = 0;
            for (UL b = m_FS_Start_P; b < end; ++b) count += m_bad[s][b];
            // The loop finishes all sockets before stop takes effect, so each socket with too many
            // bad blocks gets its own report.
            if (count > allowed &&
                FailSocket(s, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                           static_cast<int>(count), static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)),
                           static_cast<int>(allowed)))
                stop = 1;
        }
        if (stop) return stop;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A socket refused by the count above is not mapped. One that fails inside the mapping
        // skips CheckMap, since its map is incomplete.
        if (m_failed & (1u << s)) continue;
        bool end = Fdm5() ? MapFdm5(s) : MapFdm4(s);
        if (!end && !(m_failed & (1u << s))) end = CheckMap(s);
        if (end) return 1;
        // The ex-header copy holds device block numbers, so it can be built only after the map is
        // complete.
        if (m_F == 1) BuildExHeader(s);
        if (m_row.trace)
            os::dbgprintf("%s: DUT%d mapped%s\n", m_row.dbg_name, s, (m_failed & (1u << s)) ? ", failed" : "");
    }
    return 0;
}

bool BBMgr_MtkStyle::MapFdm4(int s) {
    const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    std::memset(m_map[s].get(), 0xFF, m_dev_blocks * 4);
    // Plain skip of image blocks [from, to), the k-th good block for image
    // block H + k + shift.
    UL top = 0;  // highest device block of the code area, + 1
    bool any = false;
    auto plain = [&](UL from, UL to, UL shift) {
        if (from >= to || from < m_H) return;
        // k counts the good blocks to pass before the first placement. With m_H 0, from 3, shift 5
        // and device block 2 bad, k is 8: the good blocks 0, 1 and 3 to 8 are passed and image
        // block 3 falls on device block 9.
        UL k = from - m_H + shift, d = 0;
        for (;; ++d) {
            if (d >= m_dev_blocks) return;
            if (!Bad(s, d)) {
                if (k == 0) break;
                --k;
            }
        }
        for (UL b = from; b < to && b < m_dev_blocks; ++b) {
            if (b != from) {
                for (++d; d < m_dev_blocks && Bad(s, d); ++d) {
                }
                // When the device runs out, the remaining blocks keep kUnused, and CheckMap
                // reports the first of them that is in the job.
                if (d >= m_dev_blocks) return;
            }
            Put(s, b, d);
            top = std::max(top, d + 1);
            any = true;
        }
    };
    auto by_max = [&](UL i0) {
        for (UL p = i0; p < m_C; ++p) {
            if (p == 0 || m_start[p] == kUnused || m_start[p - 1] == kUnused) continue;
            // With a max-blocks value the next partition is searched from the predecessor's first
            // device block plus that value; without one, from the block after the predecessor's
            // last. A predecessor at device block 10 with a value of 8 gives 18, or 19 if 18 is
            // bad. The window counts bad blocks too, so its place does not depend on how many
            // there are.
            UL d = m_max[p - 1] ? Map(s, m_start[p - 1]) : Map(s, m_start[p - 1] + m_size[p - 1] - 1);
            if (d == kUnused) return;
            d += m_max[p - 1] ? m_max[p - 1] : 1;
            for (UL b = m_start[p]; b < m_start[p] + m_size[p]; ++b) {
                const UL g = GoodFrom(s, d, m_dev_blocks);
                if (g == kUnused) return;
                Put(s, b, g);
                top = std::max(top, g + 1);
                any = true;
                d = g + 1;
            }
        }
    };
    // Finds the first partition at or after `from` that has a max-blocks value. A result of m_C or
    // more means none, and by_max then places nothing.
    auto first_max = [&](UL from) {
        UL i = from;
        while (i < m_C && m_max[i] == 0) ++i;
        return i;
    };
    // E: the first image block after the plain-skip code area.
    UL E = m_FS_Start_L;
    if (m_F == 3) {
        plain(m_H, m_FS_Start_L, 0);
    } else {
        const UL i0 = first_max(m_F == 2 ? 2 : 4);
        // Plain skip ends where the first partition with a max-blocks value begins; by_max places
        // that partition and the later ones.
        E = i0 < m_C ? m_start[i0] : m_FS_Start_L;
        if (m_F == 2) {
            plain(m_H, E, 0);
        } else {
            // For format code 1, five good blocks stay free in front of partition 3: from its
            // start on, the k-th block is taken five good blocks later. Without a partition 3, s3
            // equals E and the second call does nothing.
            const UL s3 = m_C > 3 && m_start[3] != kUnused ? std::min(m_start[3], E) : E;
            plain(m_H, s3, 0);
            plain(s3, E, 5);
        }
        by_max(i0);
    }
    if (!m_fs) return false;
    // The file system starts above every code block.  The line names the
    // device block of image block E (-1 while E has none: with format code 3,
    // or without a max-blocks partition, E is the file system's first block).
    if (any && m_FS_Start_P < top)
        return FailSocket(s, "FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start_P), skt,
                          static_cast<int>(Map(s, E)));
    // Regions of 256 device blocks: the first good block is the region
    // block, the n-th logical block placed in the region its (n + 1)-th.
    std::vector<UL>& bad = m_bad_in_region[s];
    bad.assign(m_R, 0);
    std::vector<uint64_t> cap(m_R);
    uint64_t c = 0;
    for (UL r = 0; r < m_R; ++r) {
        for (UL b = m_FS_Start_P + kRegionBlocks * r; b < m_FS_Start_P + kRegionBlocks * (r + 1); ++b)
            bad[r] += m_bad[s][b];
        // cap[r] is the running total of data blocks left in regions 0 to r. The min keeps a
        // region with more bad blocks than data blocks at a contribution of 0, where the
        // subtraction would otherwise wrap.
        c += kRegionData - std::min<UL>(bad[r], kRegionData);
        cap[r] = c;
    }
    std::vector<UL> cursor(m_R, kUnused);  // last device block given in each region
    // Places the region block and sets the region's cursor. It must run before any logical block
    // of that region, because their search starts at cursor + 1 and the cursor is kUnused until
    // then.
    auto region_block = [&](UL r) -> bool {
        const UL first = m_FS_Start_P + kRegionBlocks * r;
        const UL g = GoodFrom(s, first, first + kRegionBlocks);
        if (g == kUnused) return false;
        Put(s, m_FS_Start_L + m_N + r, g);
        cursor[r] = g;
        return true;
    };
    UL done = 0;  // regions below it have their region block
    for (UL j = 0; j < m_N; ++j) {
        const uint64_t v = m_values[j];
        // Picks the first region whose running total exceeds the value. With totals 100 and 195,
        // value 99 falls in region 0, value 100 in region 1, and value 195 has no region and fails
        // the socket.
        UL q = 0;
        while (q < m_R && cap[q] <= v) ++q;
        if (q >= m_R)
            return FailSocket(s, "Found too many bad blocks in FS area: logical block %d has no region, on DUT%d \n",
                              static_cast<int>(j), skt);
        for (; done <= q; ++done)
            if (!region_block(done))
                return FailSocket(s, "Found too many bad blocks in FS region %d, on DUT%d \n", static_cast<int>(done),
                                  skt);
        const UL first = m_FS_Start_P + kRegionBlocks * q;
        // The search stops at the region's end, so a full region fails the socket and its blocks
        // never spill into the next region.
        const UL g = GoodFrom(s, cursor[q] + 1, first + kRegionBlocks);
        if (g == kUnused)
            return FailSocket(s, "Found too many bad blocks in FS region %d, on DUT%d \n", static_cast<int>(q), skt);
        Put(s, m_FS_Start_L + j, g);
        cursor[q] = g;
    }
    // Regions that received no logical block still need their region block, since Initialize put
    // those image blocks into the job.
    for (; done < m_R; ++done)
        if (!region_block(done))
            return FailSocket(s, "Found too many bad blocks in FS region %d, on DUT%d \n", static_cast<int>(done), skt);
    return false;
}

bool BBMgr_MtkStyle::MapFdm5(int s) {
    const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    std::memset(m_map[s].get(), 0xFF, m_dev_blocks * 4);
    std::memset(m_idx[s].get(), 0xFF, m_dev_blocks * 4);
    const UL T = static_cast<UL>(m_table.size());
    // Partition 0 by plain skip from device block 0.
    UL d = 0;
    for (UL b = m_H; m_C > 0 && b < m_H + m_size[0]; ++b, ++d) {
        while (d < m_dev_blocks && Bad(s, d)) ++d;
        if (d >= m_dev_blocks) return FailSocket(s, "Not enough good blocks for partition 0, on DUT%d \n", skt);
        Put(s, b, d);
    }
    if (m_C > 1) {
        // The code partitions after it through the block table, from the
        // position after partition 0's last device block.
        const UL last = Map(s, m_H + m_size[0] - 1);
        UL n = 0;
        while (n < T && m_table[n] != last) ++n;
        if (n >= T)
            return FailSocket(s, "Block %d is not in the block table, on DUT%d \n", static_cast<int>(last), skt);
        ++n;
        for (UL p = 1; p < m_C; ++p) {
            if (m_start[p] == kUnused) continue;
            // The window rule starts at partition 2: for partition 1 the predecessor is partition
            // 0, which was placed by plain skip and has no table position.
            if (p >= 2 && m_max[p - 1] && m_start[p - 1] != kUnused) {
                const UL i = Idx(s, m_start[p - 1]);
                if (i == kUnused) return FailSocket(s, "MTK Partition %d is not placed, on DUT%d \n", int(p - 1), skt);
                // A predecessor whose first block came from table position 20, with a max-blocks
                // value of 8, makes this partition start at position 28, however many positions
                // the predecessor used.
                n = i + m_max[p - 1];
            }
            // The partition that follows directly at partition 3's start skips five table
            // positions. These are positions and not good blocks, so bad blocks among them count,
            // unlike the shift in MapFdm4.
            if (m_start[p - 1] != kUnused && m_C > 3 && m_start[p - 1] + m_size[p - 1] == m_start[3]) n += 5;
            for (UL b = m_start[p]; b < m_start[p] + m_size[p]; ++b) {
                while (n < T && Bad(s, m_table[n])) ++n;
                if (n >= T)
                    return FailSocket(s, "Not enough blocks in the block table for partition %d, on DUT%d \n",
                                      static_cast<int>(p), skt);
                Put(s, b, m_table[n], n);
                ++n;
            }
            if (m_row.rotate_attr && (m_attr[p] & m_row.rotate_attr) && m_size[p] > 1) {
                // d0, d1, ..., dk become d1, ..., dk, d0.
                UL* map = reinterpret_cast<UL*>(m_map[s].get());
                // The table positions rotate together with the blocks. A max-blocks window after
                // this partition therefore counts from the position its first image block has
                // after the rotation.
                UL* idx = reinterpret_cast<UL*>(m_idx[s].get());
                const UL f = m_start[p], e = m_start[p] + m_size[p];
                std::rotate(map + f, map + f + 1, map + e);
                std::rotate(idx + f, idx + f + 1, idx + e);
            }
        }
    }
    if (!m_fs) return false;
    return MapFs5(s);
}

bool BBMgr_MtkStyle::MapFs5(int s) {
    const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    m_remap[s].clear();
    for (UL r = 0; r < m_regions.size(); ++r) {
        const MtkFsRegion& reg = m_regions[r];
        const FsRegionHeader& h = reg.h;
        const UL P = h.PhysicalBlkNum;
        UL rvd[8];
        // One cursor per reserve group, each starting at the first reserve entry. The cursors only
        // move forward, so a reserve is not given out twice within a region.
        for (UL g = 0; g < 8; ++g) rvd[g] = h.RvdBlkStartAddr;
        for (UL k = 0; k < h.DataBlknum; ++k) {
            const uint32_t e = reg.entries[k];
            const UL g = MtkFsRegion::Group(e);
            UL dev = MtkFsRegion::Block(e);
            // A reserve can be bad as well, so the search repeats until a good block is found, and
            // each try adds a remap entry for the same k. MappingTablePage writes the entries in
            // this order, so the last one, the good block, stays in the table.
            while (Bad(s, dev)) {
                while (rvd[g] < P && MtkFsRegion::Group(reg.entries[rvd[g]]) != g) ++rvd[g];
                // The remap list belongs to the socket and not to the region, so the limit
                // m_blk_bad_max applies to the replacements of all its regions together.
                if (rvd[g] >= P || m_remap[s].size() >= m_blk_bad_max)
                    return FailSocket(s, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", skt);
                dev = MtkFsRegion::Block(reg.entries[rvd[g]]);
                // The row is the entry's index divided by the group count: with 2 groups, reserve
                // entry 241 is row 120. GroupNum is at least 1 by the checks of MtkReadFsRegions.
                m_remap[s].push_back(RemapEntry{r, k, g, rvd[g] / h.GroupNum});
                ++rvd[g];
            }
            Put(s, reg.data + k, dev);
        }
        if (m_F != 1 && r < m_first_disk_regions && h.DataBlknum && Map(s, reg.data) < m_FS_Start_P)
            return FailSocket(s, "FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start_P),
                              skt, static_cast<int>(Map(s, reg.data)));
        // The mapping-table block: the highest good group-0 entry above the
        // reserve already used.
        bool found = false;
        // Searches downwards, so the table block stays as far as possible from the reserves, which
        // are used upwards. With 256 entries and the group-0 cursor at 240, entries 255 to 241 are
        // tried. This must follow the data loop, since only then is the cursor final.
        for (UL j = P; j-- > rvd[0] + 1 && !found;) {
            if (Bad(s, MtkFsRegion::Block(reg.entries[j])) || MtkFsRegion::Group(reg.entries[j]) != 0) continue;
            Put(s, reg.table, MtkFsRegion::Block(reg.entries[j]));
            found = true;
        }
        if (!found) return FailSocket(s, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", skt);
    }
    return false;
}

// Every job block of the socket has its own device block.  Every socket's
// map is checked, active or not: whatever placed a block (plain skip, the
// block table, a region's entries or reserves, its mapping-table block), a
// map that puts two job blocks on one device block is never handed out
// without a report.
bool BBMgr_MtkStyle::CheckMap(int s) {
    const int skt = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    std::vector<UL> owner(m_dev_blocks, kUnused);
    const UL n = std::min(NumBlocksProgGet(), m_img_blocks);
    for (UL b = 0; b < n; ++b) {
        // Blocks outside the job may stay without a device block, so the flags set in Initialize
        // decide what is tested here.
        if (!m_flashapi_p->BlockFlagGet(1, b)) continue;
        const UL d = Map(s, b);
        if (d == kUnused || d >= m_dev_blocks)
            return FailSocket(s, "Image block %d has no device block on DUT%d \n", static_cast<int>(b), skt);
        if (owner[d] != kUnused)
            return FailSocket(s, "Image blocks %d and %d both fall on device block %d on DUT%d \n",
                              static_cast<int>(owner[d]), static_cast<int>(b), static_cast<int>(d), skt);
        owner[d] = b;
    }
    return false;
}

void BBMgr_MtkStyle::BuildExHeader(int s) {
    MtkImageReader reader(m_flashapi_p, m_img, m_row.file);
    const UL mb = m_mainarea_sz_bytes;
    const UL q1 = m_ex_addr / mb, o = m_ex_addr % mb;
    uint8_t* ex = m_ex[s].data();
    // The raw position is built from block, page and offset within the page. The read covers main
    // areas only, so an ex-header that crosses a page end continues in the next page's main area.
    const uint64_t at = static_cast<uint64_t>(m_ex_header0) * m_img.BlockBytes() + static_cast<uint64_t>(q1) * m_page_sz_bytes + o;
    reader.GetImageData(at, ex, 128, true, false, true);
    // Without a partition 1 the copy stays as the image has it, and its checksum in HeaderPage is
    // still computed from it.
    if (m_P < 2 || m_start[1] == kUnused) return;
    const UL first = m_ex_header0 != 0 ? m_start[1] : 0;
    const UL last = m_start[1] + m_size[1] - 1;
    // Up to ten device block numbers go 8 bytes apart from byte 32. With partition 1 at block 4,
    // size 3 and a nonzero first ex-header block, only bytes 32, 40 and 48 are written; the other
    // slots keep the image's content.
    for (UL i = 0; i < 10; ++i)
        if (first + i <= last) PutLE32(ex + 32 + 8 * i, BlockNo(s, first + i));
    PutLE32(ex + 108, BlockNo(s, last));
}

// ---------------------------------------------------------------------------
// Pages.

void BBMgr_MtkStyle::SpareCodes(uint8_t* page, bool region_page, uint32_t value) const {
    // This family counts a large page by bytes and codes all four sectors of a region page. The
    // region value is stored in the spare area only for FDM 4, and only by the first layout.
    MtkSpareStyle style;
    style.large_by_bytes = true;
    style.region_sectors = 4;
    style.region_value = !Fdm5();
    if (m_ecc == 2)
        MtkSpareV2(m_geo, page, page + m_mainarea_sz_bytes, region_page, style);
    else
        MtkSpareV1(m_geo, page, page + m_mainarea_sz_bytes, region_page, value, style);
}

void BBMgr_MtkStyle::HeaderPage(int s, uint8_t* page) const {
    // x is the XOR of the socket's 32 ex-header words, so BuildExHeader must have run first. It
    // stays 0 for the other format codes.
    uint32_t x = 0;
    if (m_F == 1)
        for (int w = 0; w < 32; ++w) x ^= GetLE32(m_ex[s].data() + 4 * w);
    for (int c = 0; c < 8; ++c) {
        uint8_t* chunk = page + 64 * c;
        if (m_F == 1) PutLE32(chunk + 24, GetLE32(chunk + 24) ^ x);
        for (UL k = 1; k <= 6; ++k) {
            const UL b = m_H + k;
            // Lists the device blocks of the six image blocks after m_H as 16-bit values, with 0
            // once partition 1 is reached. With m_H 0 and partition 1 at block 3, blocks 1 and 2
            // are listed and four zeros follow.
            PutLE16(chunk + 50 + 2 * (k - 1), b < m_start[1] ? static_cast<uint16_t>(Map(s, b)) : 0);
        }
    }
}

// Ten 16-byte records hold a block number at byte 8 and a mark at byte 12, one per partition from
// `first` on. With format code 2 and 6 code partitions, the records of partitions 2 to 5 get
// blocks, the rest get 0, and the count is 4.
void BBMgr_MtkStyle::ListPage(int s, uint8_t* page) const {
    UL first = 2, last = 11;
    long count = static_cast<long>(m_C) - 2;
    UL limit = m_C;
    if (m_F == 3) first = 1, last = 10, count = static_cast<long>(m_C) - 1;
    if (m_F == 1 && m_C > 0 && (m_attr[m_C - 1] & m_row.last_image_attr)) limit = m_C - 1, count = static_cast<long>(m_C) - 3;
    const bool u_out = m_row.uimage_record && m_uimage >= 1 && static_cast<UL>(m_uimage) < limit;
    if (u_out) --count;
    for (UL i = first; i <= last; ++i) {
        uint8_t* rec = page + 16 * (i - first);
        // The U-image's record keeps the image's bytes, and the count above is already one lower
        // for it.
        if (u_out && i == static_cast<UL>(m_uimage)) continue;
        const UL attr = i < kParts ? m_attr[i] : 0;
        const UL blk = (m_F == 1 && i == first) ? 0 : (i < limit ? BlockNo(s, m_start[i]) : 0);
        PutLE32(rec + 8, blk);
        // A partition with attribute 0x08 also puts its block into the first record. That record
        // is written first, so this later write replaces its value.
        if (attr & 0x08) PutLE32(page + 8, blk);
        if (attr & 0x01)
            std::memcpy(rec + 12, "ENFB", 4);
        else if (attr & 0x02)
            std::memcpy(rec + 12, "RESB", 4);
    }
    PutLE32(page + 160, static_cast<uint32_t>(count));
}

// Collects first and last device blocks of the partitions from `first` on. The partition with the
// last-image attribute and a separately recorded U-image stay out of the records and the count;
// for rows with a U-image record, the slot names them instead.
void BBMgr_MtkStyle::SpacePage(int s, uint8_t* page) const {
    UL first = 2;  // fourteen records from it
    long count = static_cast<long>(m_C) - 2;
    UL limit = m_C;
    if (m_F == 1) first = 3, count = static_cast<long>(m_C) - 3;
    if (m_F == 1 && m_C > 0 && (m_attr[m_C - 1] & m_row.last_image_attr)) limit = m_C - 1, count = static_cast<long>(m_C) - 4;
    const bool u_out = m_row.uimage_record && m_uimage >= 0 && static_cast<UL>(m_uimage) >= first &&
                       static_cast<UL>(m_uimage) < limit;
    if (u_out) --count;
    auto first_last = [&](UL i, uint8_t* at) {
        PutLE32(at, BlockNo(s, m_start[i]));
        PutLE32(at + 4, BlockNo(s, m_start[i] + m_size[i] - 1));
    };
    MtkInfoRecord rec[14];
    for (UL k = 0; k < 14; ++k) {
        const UL i = first + k;
        rec[k] = MtkInfoRecord{false, 0, 0, 0};
        if (i >= limit || i >= kParts || (u_out && i == static_cast<UL>(m_uimage))) continue;
        const UL f = BlockNo(s, m_start[i]), l = BlockNo(s, m_start[i] + m_size[i] - 1);
        // The reserve end covers the whole max-blocks window: first block 40 with a value of 16
        // gives 55. Without a value it is the partition's last block.
        rec[k] = MtkInfoRecord{true, f, l, m_max[i] ? f + m_max[i] - 1 : l};
    }
    uint8_t slot[16];
    // Slot halves without an image keep 0xFF. Rows with a U-image record put the U-image in bytes
    // 0 to 7 and the 0x80 partition in bytes 8 to 15.
    std::memset(slot, 0xFF, 16);
    if (m_row.uimage_record) {
        if (m_uimage >= 0) first_last(static_cast<UL>(m_uimage), slot);
        if (m_C > 0 && (m_attr[m_C - 1] & 0x80)) first_last(m_C - 1, slot + 8);
    } else if (m_C > 0 && (m_attr[m_C - 1] & 0x10)) {
        first_last(m_C - 1, slot);
    }
    MtkPartitionInfoPage(page, static_cast<uint32_t>(count), rec, slot);
}

void BBMgr_MtkStyle::MappingTablePage(int s, uint8_t* page, UL p, UL region) const {
    const UL mb = m_mainarea_sz_bytes;
    const uint64_t lo = static_cast<uint64_t>(p) * mb, hi = lo + mb;
    const UL size = m_regions[region].h.MapTableSize;
    auto put = [&](uint64_t at, UL v) {
        // Offsets count over the whole table, and only a value that lies fully inside this page's
        // window [lo, hi) is written. Each page can therefore be built alone and in any order.
        if (at >= lo && at + 2 <= hi) PutLE16(page + (at - lo), static_cast<uint16_t>(v));
    };
    for (const RemapEntry& e : m_remap[s]) {
        if (e.region != region) continue;
        // The row of data block k goes to byte 2k, and the last 16 bytes of the table hold row + 1
        // for each group. With a table size of 512, row 120 in group 1 writes 121 at byte 498.
        // Rows rise within a group, so the last write leaves the highest one.
        put(2ull * e.k, e.row);
        put(size - 16ull + 2 * e.group, e.row + 1);
    }
}

void BBMgr_MtkStyle::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    // The base class supplies the image page first. Pages that need no change return right after
    // the selection below, with one buffer common to all sockets.
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    const UL mb = m_mainarea_sz_bytes;
    const UL h = mb / 4;
    enum Kind { kImage, kHeader, kList, kListHeader, kSpace, kEx, kTable, kRegion, kMapTable } kind = kImage;
    UL part = 0, e0 = 0, region = 0;
    const UL list_block = m_F == 1 ? m_start[2] : m_start[1];
    if (block == m_H && page == 0) {
        kind = kHeader;
    } else if (m_F == 1 && (block == m_ex_header0 || block == m_ex_header1)) {
        const UL q1 = m_ex_addr / mb;
        // With 2048 main bytes, an ex-header at 1920 ends exactly at the page end. The 127 form
        // gives page 0 only; the 128 form also selects page 1, which receives no ex-header bytes
        // but has its spare codes renewed.
        const UL q2 = (m_ex_addr + (m_row.split_at_end ? 128 : 127)) / mb;
        if (page == q1 || page == q2) kind = kEx;
    } else if (block < m_FS_Start_L) {
        if (m_F == 3 && block == m_start[1] && m_C > 1 && page == m_pages_per_block - 1) kind = kList;
        if (m_F != 3 && block == list_block && m_C > (m_F == 1 ? 2u : 1u) && page <= 2)
            kind = page == 0 ? kListHeader : (page == 1 ? kSpace : kList);
        const UL from = m_F == 3 ? 2 : (m_F == 2 ? 3 : 4);
        const UL attrs = m_F == 1 ? m_row.table_attrs_f1 : 0x01;
        for (UL i = from; kind == kImage && i < m_C; ++i) {
            if (block != m_start[i] || !(m_attr[i] & attrs)) continue;
            if (m_F == 1 && (m_attr[i] & 0x20)) {
                if (page == 0) break;
                // e0 is the number of the page's first table entry, at four bytes per entry. With
                // attribute 0x20 page 0 keeps the image and the table starts one page later: at
                // 2048 main bytes, page 2 begins with entry 512 instead of 1024.
                e0 = (page - 1) * h;
            } else {
                e0 = page * h;
            }
            if (e0 <= m_size[i]) kind = kTable, part = i;
            break;
        }
    } else if (!Fdm5()) {
        if (m_F != 1 && page == 0 && block >= m_FS_Start_L + m_N && block < m_FS_Start_L + m_N + m_R)
            kind = kRegion, region = block - m_FS_Start_L - m_N;
    } else if (m_F == 1) {
        // Only the pages that the table's size reaches are rebuilt; the other pages of the
        // mapping-table block come from the image unchanged.
        for (UL r = 0; r < m_regions.size(); ++r)
            if (m_regions[r].table == block && static_cast<uint64_t>(page) * mb < m_regions[r].h.MapTableSize) {
                kind = kMapTable, region = r;
                break;
            }
    }
    if (kind == kImage) return;

    // The pointer is saved before the loop, because data[0] is replaced in the first pass and the
    // later sockets still need the image's page.
    const uint8_t* src = data[0];
    const UL n = m_page_sz_bytes;
    const bool swap = m_dev_word_size == 2;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_page[s].data();
        std::memcpy(buf, kind == kRegion ? m_pattern.data() : src, n);
        // The builders write little-endian bytes, so on a 16-bit device the copy is swapped before
        // the changes and swapped back after the codes. Without the second swap the page would not
        // match the byte order of the image.
        if (swap) BBMgr_SwapEndian(buf, n, nullptr, 16);
        bool codes = true, region_page = false;
        uint32_t value = 0;
        switch (kind) {
            case kHeader: HeaderPage(s, buf); break;
            case kList: ListPage(s, buf); break;
            // The header page is the one kind that keeps the spare area of its source page.
            case kListHeader: MtkFotaHeader(buf), codes = false; break;
            case kSpace: SpacePage(s, buf); break;
            case kEx: {
                const UL q1 = m_ex_addr / mb, o = m_ex_addr % mb;
                const uint8_t* ex = m_ex[s].data();
                // An ex-header that crosses the page end is split. At offset 1984 of 2048 main
                // bytes, the first page takes 64 bytes at its end and the next page takes the
                // other 64 at byte 0.
                if (o + 128 <= mb) {
                    if (page == q1) std::memcpy(buf + o, ex, 128);
                } else if (page == q1) {
                    std::memcpy(buf + o, ex, mb - o);
                } else {
                    std::memcpy(buf, ex + (mb - o), 128 - (mb - o));
                }
                break;
            }
            case kTable: {
                const UL cnt = std::min(h, m_size[part] - e0);
                // The table sits in the partition's own first block, so its entry 0 names the
                // block after that one.
                for (UL k = 0; k < cnt; ++k) PutLE32(buf + 4 * k, BlockNo(s, m_start[part] + 1 + e0 + k));
                break;
            }
            case kRegion:
                // The value is the region's bad-block count plus 12, so 3 bad blocks give 15. It
                // goes into the main area twice and also to SpareCodes for the spare area.
                value = m_bad_in_region[s].size() > region ? m_bad_in_region[s][region] + 12 : 12;
                PutLE32(buf + 64, value);
                PutLE32(buf + 320, value);
                region_page = true;
                break;
            case kMapTable: MappingTablePage(s, buf, page, region), region_page = true; break;
            case kImage: break;
        }
        // The codes are computed last, because they must match the main area as changed for this
        // socket.
        if (codes) SpareCodes(buf, region_page, value);
        if (swap) BBMgr_SwapEndian(buf, n, nullptr, 16);
        // The buffer belongs to this object, and the next rebuilt page overwrites it, so the
        // caller must use the data before then.
        data[s] = buf;
    }
    mode = DATA_MODE_PER_SOCKET;
}
