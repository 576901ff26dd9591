#include "partition/MbbsEngine.h"

#include <algorithm>
#include <cstdio>

#include "platform/os.h"

namespace {
const UL UNMAPPED = 0xFFFFFFFFu;
const int kMaxPartitions = 16;
}  // namespace

BBMgr_MbbsEngine::BBMgr_MbbsEngine(const MbbsStyle& style, BBMGR_SCHEME_CTOR_PARAMS)
    : BBMgr_QmpEngine(*style.qmp, BBMGR_SCHEME_CTOR_ARGS), m_mbbs(style) {}

// ---------------------------------------------------------------------------
// Settings.

// Every check runs before anything walks the values: a used partition must
// hold its data and lie inside the device; the boundaries must name
// partitions; a pair partition needs an even size.  A used partition must
// begin after the data of the used partition below it (holes in the
// numbering are allowed), and after its whole window when that partition
// skips into its reserve: a partition that keeps its blocks in place
// (fixed places, pairs) never writes its reserve, so the next one may begin
// there.  A BBS 1 below BBS 0 leaves the pair method no partition.
bool BBMgr_MbbsEngine::ReadPartitionsOwn(std::vector<Partition>* parts) {
    CheckGeometry();
    parts->assign(kMaxPartitions, Partition());
    for (int j = 0; j < kMaxPartitions; ++j) {
        // Length is looked up only with a Start, Size only with both.
        char name[64];
        UL start = 0, length = 0, size = 0;
        bool used = false;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %d Start", j);
        if (m_flashapi_p->SFValueGet(name, &start)) {
            std::snprintf(name, sizeof name, "ALG_MBBS: Partition %d Length", j);
            if (m_flashapi_p->SFValueGet(name, &length)) {
                std::snprintf(name, sizeof name, "ALG_MBBS: Partition %d Size", j);
                used = m_flashapi_p->SFValueGet(name, &size) && start != UNMAPPED;
            }
        }
        if (!used) start = length = size = UNMAPPED;
        if (m_mbbs.trace_partitions)
            os::dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", j, static_cast<unsigned>(start),
                          static_cast<unsigned>(length), static_cast<unsigned>(size));
        if (!used) continue;
        if (size < length) {
            Fail(EXC_GENERAL, __LINE__, "Partition size too small for data.");
            return true;
        }
        if (start >= m_dev_blocks || static_cast<uint64_t>(start) + size > m_dev_blocks) {
            Fail(EXC_GENERAL, __LINE__, "Partition End Address exceeds device size.");
            return true;
        }
        Partition& p = (*parts)[static_cast<size_t>(j)];
        p.start = start;
        p.length = length;
        p.size = size;
        p.end = start + size - 1;
    }

    for (UL k = 0; k < m_mbbs.boundaries; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "ALG_MBBS: BBS %d partition", static_cast<int>(k));
        UL value = k;
        if (!m_flashapi_p->SFValueGet(name, &value)) value = k;
        if (value >= static_cast<UL>(kMaxPartitions)) {
            char msg[192];
            std::snprintf(msg, sizeof msg, "%s %u is above the last partition, 15.", name,
                          static_cast<unsigned>(value));
            Fail(EXC_GENERAL, __LINE__, msg);
            return true;
        }
        m_bbs[k] = value;
        if (m_mbbs.trace_partitions) {
            const UL end = (*parts)[value].used() ? (*parts)[value].end : UNMAPPED;
            os::dbgprintf("BBS %d End block 0x%X\n", static_cast<int>(k), static_cast<unsigned>(end));
        }
    }
    if (m_mbbs.boundaries == 2) {
        // A pair never reaches past its partition's end.
        for (UL j = m_bbs[0] + 1; j <= m_bbs[1]; ++j) {
            const Partition& p = (*parts)[j];
            if (!p.used() || p.size % 2 == 0) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "Partition %u holds block pairs: its size %u is odd.",
                          static_cast<unsigned>(j), static_cast<unsigned>(p.size));
            Fail(EXC_GENERAL, __LINE__, msg);
            return true;
        }
    }
    const Partition* prev = nullptr;
    UL prev_index = 0;
    for (UL j = 0; j < static_cast<UL>(kMaxPartitions); ++j) {
        const Partition& p = (*parts)[j];
        if (!p.used()) continue;
        if (prev != nullptr) {
            const uint64_t free_from = static_cast<uint64_t>(prev->start) +
                                       (MethodOf(prev_index) == 3 ? prev->size : prev->length);
            if (p.start < free_from) {
                Fail(EXC_GENERAL, __LINE__, "Partition overlap.");
                return true;
            }
        }
        prev = &p;
        prev_index = j;
    }
    ReadMore(*parts);
    return true;
}

int BBMgr_MbbsEngine::MethodOf(UL index) const {
    if (index <= m_bbs[0]) return 1;
    if (m_mbbs.boundaries == 2 && index <= m_bbs[1]) return 2;
    return 3;
}

// ---------------------------------------------------------------------------
// Power-up.

int BBMgr_MbbsEngine::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    for (auto& ended : m_ended) std::fill(ended, ended + 3, false);
    bool stop = MapBlocks();
    MapMore(&stop);
    return stop ? 1 : 0;
}

void BBMgr_MbbsEngine::ReportShort(const char* format, UL number, int s, bool* stop) {
    char msg[96];
    std::snprintf(msg, sizeof msg, format, static_cast<int>(number),
                  static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
    m_flashapi_p->EvtLogWrite(msg);
    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0) *stop = true;
}

bool BBMgr_MbbsEngine::MapOwn(int s, UL index, UL* map, const std::vector<uint8_t>& bad, bool* stop) {
    const Partition& p = Partitions()[index];
    const int method = MethodOf(index);
    // A skip partition of size 0 holds nothing: nothing to map, no reserve
    // to run short of.
    if (method == 3) return p.size == 0;
    bool& ended = m_ended[s][method - 1];
    if (ended) {
        // Nothing of the partition is written on this socket (its window
        // may begin in the reserve of the one below, which mapped it).
        for (uint64_t b = p.start; b <= p.end && p.size != 0 && b < m_dev_blocks; ++b) map[b] = UNMAPPED;
        return true;
    }
    const char* format = Style().short_msg;
    if (method == 1) {
        if (p.size == 0 && m_group == 0) {
            ReportShort(format, index, s, stop);
            ended = true;
            return true;
        }
        const UL group = m_group != 0 ? m_group : p.size;
        // Groups from Start; the last one ends at the partition's End.
        for (uint64_t first = p.start; first <= p.end && p.size != 0; first += group) {
            const UL last = static_cast<UL>(std::min<uint64_t>(first + group - 1, p.end));
            bool any = false;
            for (UL b = static_cast<UL>(first); b <= last; ++b) {
                // A window may begin in the reserve of the one below, which
                // mapped these blocks already: every entry is set here.
                map[b] = bad[b] ? UNMAPPED : b;
                if (!bad[b]) any = true;
            }
            if (!any) {
                ReportShort(format, index, s, stop);
                ended = true;
                return true;
            }
        }
        return true;
    }
    // Pairs (Size is even).
    bool any = false;
    for (UL b = p.start; p.size != 0 && b < p.end; b += 2) {
        const bool good = !bad[b] && !bad[b + 1];
        map[b] = good ? b : UNMAPPED;
        map[b + 1] = good ? b + 1 : UNMAPPED;
        if (good) any = true;
    }
    if (!any) {
        ReportShort(format, index, s, stop);
        ended = true;
    }
    return true;
}

void BBMgr_MbbsEngine::BlockNumTranslate(UL block, UL* phys) {
    BBMgr_QmpEngine::BlockNumTranslate(block, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] == UNMAPPED && block < m_dev_blocks) phys[s] = block;
}

void BBMgr_MbbsEngine::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (mode != DATA_MODE_COMMON) return;
    uint8_t* common = data[0];
    bool per_socket = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (MapEntry(s, block) == UNMAPPED) per_socket = true;
    if (!per_socket) return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = MapEntry(s, block) == UNMAPPED ? nullptr : common;
}
