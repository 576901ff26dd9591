#include "qmp/QmpEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ImageData.h"
#include "platform/os.h"

namespace {
const UL UNUSED = 0xFFFFFFFFu;
const UL UNMAPPED = 0xFFFFFFFFu;

std::string Format(const char* fmt, UL n) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, static_cast<int>(n));
    return text;
}
}  // namespace

BBMgr_QmpEngine::BBMgr_QmpEngine(const QmpStyle& style, BBMGR_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BBMGR_SCHEME_CTOR_ARGS), m_style(style) {}

// The maps and the table go back to the host with their owners.
BBMgr_QmpEngine::~BBMgr_QmpEngine() = default;

void BBMgr_QmpEngine::Fail(unsigned code, int line, const char* text) const { Raise(code, line, m_style.file, text); }

// ---------------------------------------------------------------------------
// Initialize.

void BBMgr_QmpEngine::Initialize() {
    BadBlockMgr::Initialize();
    m_image_judged = false;
    ReadPartitions();
    PartitionsRead();
    m_excluded.assign(m_dev_blocks, 0);
    Exclude();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_map[s] != nullptr) continue;
        uint8_t* p = m_map_buf[s].Allocate(m_flashapi_p, 4u * m_dev_blocks);
        if (p == nullptr && m_dev_blocks != 0) {
            Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
            return;
        }
        m_map[s] = reinterpret_cast<UL*>(p);
        // Nothing is mapped before the first power-up.
        for (UL b = 0; b < m_dev_blocks; ++b) m_map[s][b] = UNMAPPED;
    }

    // A repeated Initialize keeps the table it built.
    if (!m_mark.built()) BuildMarkTable();
}

// The image position of device block 0, in whole blocks of page and spare
// words (bytes on 8-bit devices).
void BBMgr_QmpEngine::ReadDataOffset() {
    UL offset = 0;
    SFValueGetPrivate(m_style.offset_setting, &offset, __LINE__, m_style.file);
    const uint64_t block = static_cast<uint64_t>(m_page_size + m_spare_size) * m_pages_per_block;
    if (block == 0 || offset % block != 0) {
        Fail(EXC_GENERAL, __LINE__, m_style.offset_msg);
        return;
    }
    m_data_offset_blocks = static_cast<UL>(offset / block);
    if (m_data_offset_blocks >= m_dev_blocks && m_dev_blocks != 0) {
        Fail(EXC_GENERAL, __LINE__, "The data offset lies beyond the device.");
        return;
    }
}

void BBMgr_QmpEngine::ReadPartitions() {
    std::vector<Partition> own;
    if (ReadPartitionsOwn(&own)) {
        m_parts = own;
        for (auto& bad : m_bad_count) bad.assign(m_parts.size(), 0);
        return;
    }
    UL count = m_style.max_partitions;
    if (m_style.count_setting != nullptr) {
        SFValueGetPrivate(m_style.count_setting, &count, __LINE__, m_style.file);
        if (count == 0 && m_style.zero_count_msg != nullptr) {
            Fail(EXC_GENERAL, __LINE__, m_style.zero_count_msg);
            return;
        }
        if (count > m_style.max_partitions) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "%s %u is above the %u partitions supported.", m_style.count_setting,
                          static_cast<unsigned>(count), static_cast<unsigned>(m_style.max_partitions));
            Fail(EXC_GENERAL, __LINE__, msg);
            return;
        }
    }
    if (m_style.offset_setting != nullptr) ReadDataOffset();
    m_parts.assign(count, Partition());
    for (auto& bad : m_bad_count) bad.assign(count, 0);

    const UL ppb = m_pages_per_block ? m_pages_per_block : 1;
    for (UL n = 0; n < count; ++n) {
        const UL number = m_style.first_number + n;
        UL start = 0, end = 0, length = 0;
        SFValueGetPrivate(Format(m_style.start_fmt, number).c_str(), &start, __LINE__, m_style.file);
        SFValueGetPrivate(Format(m_style.end_fmt, number).c_str(), &end, __LINE__, m_style.file);
        SFValueGetPrivate(Format(m_style.length_fmt, number).c_str(), &length, __LINE__, m_style.file);
        if (m_style.attribute_fmt != nullptr) {
            UL attribute = 0;
            SFValueGetPrivate(Format(m_style.attribute_fmt, number).c_str(), &attribute, __LINE__, m_style.file);
        }
        if (m_style.page_unit != 0) {
            if (start != UNUSED) start /= ppb;
            if (end != UNUSED) end /= ppb;
            length = static_cast<UL>((static_cast<uint64_t>(length) + ppb - 1) / ppb);
        }
        Partition& p = m_parts[n];
        p.start = start;
        p.end = end;
        p.length = length;
        p.size = end - start + 1;
        if (n == 0 && m_style.first_fixed_reserve != 0 && p.used())
            p.length = p.size >= m_style.first_fixed_reserve ? p.size - m_style.first_fixed_reserve : 0;
        if (m_style.range_checks_after_reading)
            CheckEnd(n);
        else
            CheckPartition(n);
    }
    if (m_style.range_checks_after_reading)
        for (UL n = 0; n < count; ++n) CheckPartition(n);
}

bool BBMgr_QmpEngine::CheckEnd(UL n) {
    const Partition& p = m_parts[n];
    const bool end_outside = p.end != UNUSED && p.end > m_dev_blocks;
    if (end_outside || (p.used() && p.end >= m_dev_blocks)) {
        Fail(EXC_GENERAL, __LINE__, "Partition End Address exceeds device size.");
        return false;
    }
    return true;
}

// Settings that would be used as counts or indexes are refused here, before
// anything walks them: a used window must lie inside the device, hold its
// data, follow the previous used window without overlap, and (unless the
// style lets unused partitions lie between used ones) the used partitions
// are numbered from the first without holes.
void BBMgr_QmpEngine::CheckPartition(UL n) {
    const Partition& p = m_parts[n];
    if (!CheckEnd(n) || !p.used()) return;
    if (m_style.range_checks_after_reading) {
        if (p.start > m_dev_blocks) {
            Fail(EXC_GENERAL, __LINE__, "Partition Start Address is invalid value.");
            return;
        }
        if (static_cast<uint64_t>(p.start) + p.length > m_dev_blocks) {
            Fail(EXC_GENERAL, __LINE__, "Partition Length is invalid value.");
            return;
        }
    }
    if (p.end < p.start) {
        Fail(EXC_GENERAL, __LINE__, "Partition Start address exceeds end address.");
        return;
    }
    if (p.length > p.size) {
        Fail(EXC_GENERAL, __LINE__, "Partition length exceeds partition size.");
        return;
    }
    // With the data offset the data window moves up; it must stay inside
    // the device as well.
    if (static_cast<uint64_t>(p.start) + p.length + m_data_offset_blocks > m_dev_blocks) {
        Fail(EXC_GENERAL, __LINE__, "Partition Length is invalid value.");
        return;
    }
    // The walk of a window ends at its End: data moved up by the offset
    // past End would have no device block.
    if (static_cast<uint64_t>(p.length) + m_data_offset_blocks > p.size) {
        Fail(EXC_GENERAL, __LINE__, "Partition data moved by the data offset runs past the partition end.");
        return;
    }
    // The previous used partition (with unused ones allowed in between,
    // the nearest used one below).
    UL k = n;
    while (k > 0 && m_style.unused_between && !m_parts[k - 1].used()) --k;
    if (k == 0) return;
    const Partition& prev = m_parts[k - 1];
    if (!prev.used()) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Partition %u is used after the unused partition %u.",
                      static_cast<unsigned>(m_style.first_number + n),
                      static_cast<unsigned>(m_style.first_number + n - 1));
        Fail(EXC_GENERAL, __LINE__, msg);
        return;
    }
    if (p.start <= prev.end) {
        Fail(EXC_GENERAL, __LINE__, "Partition overlap.");
        return;
    }
}

void BBMgr_QmpEngine::Commit() { m_flashapi_p->BlockFlagsCommit(); }

void BBMgr_QmpEngine::ExcludeBlock(UL block) {
    m_flashapi_p->BlockFlagSet(1, block, false);
    if (block < m_excluded.size()) m_excluded[block] = 1;
}

void BBMgr_QmpEngine::Exclude() {
    const UL d = m_data_offset_blocks;
    switch (m_style.exclusion) {
        case QMP_EXCLUDE_GAPS: ExcludeGaps(); return;
        case QMP_EXCLUDE_OUTSIDE_DATA:
            for (UL b = 0; b < m_dev_blocks; ++b) {
                bool data = false;
                for (UL i = 0; i < m_parts.size() && !data; ++i) {
                    const Partition& p = m_parts[i];
                    if (!p.used()) continue;
                    if (b >= d && b - d >= p.start && b - d - p.start < p.length) data = true;
                }
                if (!data) ExcludeBlock(b);
            }
            break;
        case QMP_EXCLUDE_ALL_THEN_DATA:
            for (UL b = 0; b < m_dev_blocks; ++b) ExcludeBlock(b);
            for (const Partition& p : m_parts)
                if (p.used())
                    for (UL k = 0; k < p.length; ++k) {
                        m_flashapi_p->BlockFlagSet(1, p.start + d + k, true);
                        m_excluded[p.start + d + k] = 0;
                    }
            break;
    }
    if (m_style.commit != QMP_COMMIT_NONE) Commit();
}

// Partitions from the last down: the blocks after the last used
// partition's data go in the step of the partition above it (in its own
// step when it is the last one), each used partition's gap back to the
// previous used partition's data (or to block 0) in its own step.  The
// checks of ReadPartitions keep every count within the device.
void BBMgr_QmpEngine::ExcludeGaps() {
    const UL count = static_cast<UL>(m_parts.size());
    auto exclude_down = [&](UL from, UL blocks) {
        for (UL k = 0; k < blocks; ++k) ExcludeBlock(from - k);
    };
    UL last_used = count;  // none
    for (UL i = 0; i < count; ++i)
        if (m_parts[i].used()) last_used = i;
    auto exclude_tail = [&]() {
        const Partition& p = m_parts[last_used];
        exclude_down(m_dev_blocks - 1, m_dev_blocks - (p.start + p.length));
    };
    for (UL i = count; i-- > 0;) {
        const Partition& p = m_parts[i];
        if (last_used == count) {
            // No partition at all: no block holds partition data, and a job
            // block left in would have no device block to go to.
            if (i == 0) exclude_down(m_dev_blocks - 1, m_dev_blocks);
        } else if (!p.used()) {
            if (i == last_used + 1) exclude_tail();
        } else {
            if (i == last_used && i == count - 1) exclude_tail();
            UL k = i;
            while (k > 0 && !m_parts[k - 1].used()) --k;
            if (k > 0) {
                const Partition& prev = m_parts[k - 1];
                exclude_down(p.start - 1, p.start - (prev.start + prev.length));
            } else {
                exclude_down(p.start - 1, p.start);
            }
        }
        if (m_style.commit == QMP_COMMIT_PER_PARTITION) Commit();
    }
    if (m_style.commit == QMP_COMMIT_ONCE) Commit();
}

// ---------------------------------------------------------------------------
// Image data the job would drop.

void BBMgr_QmpEngine::NewImageDataNotify() {
    if (m_image_judged) return;
    m_image_judged = true;
    RefuseDataOutsideJob();
}

// The blocks Initialize took out hold no partition data: the job writes
// nothing there, so image data in them would be lost while the job passes.
// A scheme that writes such a block itself (a table, a header, copies) has
// put it back in the job and it is not judged.
void BBMgr_QmpEngine::RefuseDataOutsideJob() {
    const UL d = m_data_offset_blocks;
    const UL blocks = std::min<UL>(static_cast<UL>(m_excluded.size()), m_img_blocks);
    const UL b = FirstImageBlockWithData(*this, blocks, [&](UL k) {
        return k >= d && m_excluded[k] != 0 && !m_flashapi_p->BlockFlagGet(1, k);
    });
    if (b >= blocks) return;
    // A block of a partition's window beyond its data is that partition's
    // reserve; the others lie between, below or above the partitions.
    UL partition = kNoPartition;
    for (UL i = 0; i < m_parts.size() && partition == kNoPartition; ++i) {
        const Partition& p = m_parts[i];
        if (p.used() && b - d >= p.start && b - d <= p.end) partition = m_style.first_number + i;
    }
    Fail(EXC_GENERAL, __LINE__, DataOutsideJobText(b, partition).c_str());
}

// ---------------------------------------------------------------------------
// The mark table.

int BBMgr_QmpEngine::HasSpecialBBmark() {
    if (m_style.mark.length == QMP_MARK_NONE) return 0;
    if (m_style.mark.mark_at_most_words != 0 && m_page_size > m_style.mark.mark_at_most_words) return 0;
    return m_style.mark.mark_above_words == 0 || m_page_size > m_style.mark.mark_above_words;
}

void BBMgr_QmpEngine::BuildMarkTable() {
    const QmpMarkRow& row = m_style.mark;
    if (row.length == QMP_MARK_NONE) return;
    if (m_data_width != 8 && m_data_width != 16) {
        Fail(EXC_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    const bool wide = m_data_width == 16;
    const UL main_bytes = m_page_size * m_dev_word_size;
    const UL spare_bytes = m_spare_size * m_dev_word_size;

    // Entries allocated, and the table up to its end code.
    UL alloc = 0, length = 0;
    switch (row.length) {
        case QMP_MARK_SPARE_BYTES: alloc = length = spare_bytes; break;
        case QMP_MARK_OMAP:
            alloc = length = main_bytes == 512 ? 16 : main_bytes == 2048 ? 64 : main_bytes == 4096 ? 224 : spare_bytes;
            break;
        case QMP_MARK_FIXED:
            alloc = row.entries;
            length = (wide ? row.end16 : row.end8) + 1;
            break;
        case QMP_MARK_NONE: return;
    }

    UL special = 0, offset = 0, masks = 0;
    if (row.special) {
        m_flashapi_p->SFValueGet("Special BB Mark Valid", &special);
        m_flashapi_p->SFValueGet("Bad Block Marker Offset", &offset);
        m_flashapi_p->SFValueGet("Bad Block Mark Masks", &masks);
    }
    // The low byte (the byte of an 8-bit device), the whole word, or on
    // 16-bit devices the byte "Bad Block Mark Masks" names.
    uint16_t code = wide ? bbmark::WORD_GOOD : bbmark::LOW_GOOD;
    if (wide && special != 0 && masks == 1) code = bbmark::LOW_GOOD;
    if (wide && special != 0 && masks == 2) code = bbmark::HIGH_GOOD;

    std::vector<bbmark::Entry> entries;
    if (row.position_setting != nullptr) {
        const UL def = (!wide && main_bytes == 512) ? 5 : 0;
        UL pos = def;
        if (!m_flashapi_p->SFValueGet(row.position_setting, &pos)) pos = def;
        else if (wide && row.position_bytes16) pos /= 2;
        entries.push_back({def, code});
        entries.push_back({pos, code});
    }
    for (UL k = 0; k < row.positions; ++k) entries.push_back({wide ? row.pos16[k] : row.pos8[k], code});
    if (row.small_page_5 && main_bytes == 512) entries.push_back({5, code});
    if (special != 0) entries.push_back({offset, code});
    m_mark.Build(*this, 2 * alloc, length, entries.data(), entries.size(), m_style.file);
}

// ---------------------------------------------------------------------------
// Power-up.

int BBMgr_QmpEngine::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0 && MapBlocks()) result = 1;
    return result;
}

bool BBMgr_QmpEngine::MapBlocks() {
    bool stop = false;
    const UL D = m_dev_blocks;
    std::vector<uint8_t> bad(D);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        UL* map = m_map[s];
        if (map == nullptr) return stop;
        for (UL b = 0; b < D; ++b) map[b] = m_style.identity_prefill ? b : UNMAPPED;
        std::fill(bad.begin(), bad.end(), 0);
        const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        for (UL k = 0; k < listed; ++k) {
            const UL w = WalkNumber(m_bad_blk_table[s][k].block_no);
            if (w < D) bad[w] = 1;
        }
        std::fill(m_bad_count[s].begin(), m_bad_count[s].end(), 0);

        for (UL i = 0; i < m_parts.size(); ++i) {
            const Partition& p = m_parts[i];
            if (!p.used()) continue;
            if (MapOwn(s, i, map, bad, &stop)) continue;
            UL count = 0;
            for (UL k = 0; k < listed; ++k) {
                const UL w = WalkNumber(m_bad_blk_table[s][k].block_no);
                if (p.start <= w && w <= p.end) ++count;
            }
            m_bad_count[s][i] = count;
            const char* short_fmt = ShortageFormat(i, count, p.size - p.length);
            if (short_fmt != nullptr) {
                char msg[96];
                std::snprintf(msg, sizeof msg, short_fmt, static_cast<int>(i),
                              static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                m_flashapi_p->EvtLogWrite(msg);
                // The host's answer decides, as for the base checks.
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    stop = true;
            }
            PartitionChecked(s, i, bad, &stop);
            if (p.end >= D) {
                ExcErrorMsg(EXC_ASSERT, __LINE__, m_style.file, "assert failed: endPart<m_dev_blocks");
                return stop;
            }
            if (static_cast<int32_t>(p.start) < 0) {
                ExcErrorMsg(EXC_ASSERT, __LINE__, m_style.file, "assert failed: logBlock>=0");
                return stop;
            }
            // Image block Start + k goes to the (k+1)-th good block from the
            // window start; with a data offset d the walk starts d blocks
            // lower, so image block Start + d + k gets the (k+1)-th good
            // block from Start and the image blocks in front of the device
            // get none.  A partition short of good blocks runs past its End;
            // its socket was reported above.
            int64_t cand = static_cast<int64_t>(p.start) - m_data_offset_blocks;
            UL pair_first = 0, pair_last = 0;
            const bool paired = PairedRange(&pair_first, &pair_last) && p.start <= pair_first &&
                                pair_last <= p.end && pair_first <= pair_last;
            auto is_bad = [&](int64_t c) { return c >= 0 && c < D && bad[static_cast<size_t>(c)]; };
            auto entry = [&](int64_t c) { return c < D ? DeviceNumber(static_cast<UL>(c)) : static_cast<UL>(c); };
            for (UL L = p.start; L <= p.end; ++L, ++cand) {
                if (paired && L == pair_first) {
                    // Image pairs (L, L + 1) on device pairs from where the
                    // walk stands, a pair with a bad block passed whole.
                    for (; L + 1 <= pair_last; L += 2, cand += 2) {
                        while (cand < D && (is_bad(cand) || is_bad(cand + 1))) cand += 2;
                        map[L] = entry(cand);
                        map[L + 1] = entry(cand + 1);
                    }
                    if (L > p.end) break;
                }
                if (cand < 0) continue;
                // Below Start (the blocks the offset puts in front of the
                // data) nothing is skipped: a bad block of the previous
                // window must not move this partition's data.
                while (cand >= p.start && cand < D && bad[static_cast<size_t>(cand)]) ++cand;
                map[L] = cand < D ? DeviceNumber(static_cast<UL>(cand)) : static_cast<UL>(cand);
            }
        }
    }
    return stop;
}

const char* BBMgr_QmpEngine::ShortageFormat(UL /*index*/, UL bad, UL reserve) const {
    const bool short_of_blocks =
        m_style.signed_reserve_check ? static_cast<int32_t>(bad - reserve) > 0 : bad > reserve;
    return short_of_blocks ? m_style.short_msg : nullptr;
}

void BBMgr_QmpEngine::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = (m_map[s] != nullptr && block < m_dev_blocks) ? m_map[s][block] : UNMAPPED;
}
