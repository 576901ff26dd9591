// The multi-scheme partition layout ("Multi bad block scheme multi partition
// style"): up to 16 partitions "ALG_MBBS: Partition %d Start/Length/Size"
// (0 to 15, optional; a partition is used when all three are given), whose
// index decides how its bad blocks are handled:
//
//   0 .. BBS 0          fixed places: every good block keeps its own number,
//                       a bad one is left unwritten on its socket (in groups
//                       of G blocks where the scheme has groups, each group
//                       needing one good block)
//   BBS 0 + 1 .. BBS 1  block pairs (b, b + 1) from Start, written only where
//                       both blocks are good (schemes with two boundaries)
//   the rest            the QMP engine's skip with a reserve
//
// A partition short of good blocks (no good block, a group without one, no
// good pair) is reported on its socket and ends its method there; the host's
// answer to the report decides whether the power-up goes on.
//
// The map holds 0xFFFFFFFF where a block stays unwritten on a socket; the
// translation hands out the block's own number there (the algorithm refuses
// a job block without a device block on a socket of the job) and the page
// data keep the page off that socket.
#pragma once

#include <vector>

#include "qmp/QmpEngine.h"

struct MbbsStyle {
    const QmpStyle* qmp;   // the engine's row (file, shortage text, exclusions, mark table)
    UL boundaries;         // 2: fixed places, pairs, skip; 1: fixed places (in groups), skip
    bool trace_partitions; // the partitions and the boundary go to the debug output
};

class BBMgr_MbbsEngine : public BBMgr_QmpEngine {
public:
    BBMgr_MbbsEngine(const MbbsStyle& style, BBMGR_SCHEME_CTOR_PARAMS);

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return 1; }

    UL Boundary(int k) const { return m_bbs[k]; }
    // The map entry of DUT s (0xFFFFFFFF: the block stays unwritten there).
    UL MapEntry(int s, UL block) const {
        const UL* map = MapOf(s);
        return (map != nullptr && block < m_dev_blocks) ? map[block] : 0xFFFFFFFFu;
    }

protected:
    bool ReadPartitionsOwn(std::vector<Partition>* parts) override;
    bool MapOwn(int s, UL index, UL* map, const std::vector<uint8_t>& bad, bool* stop) override;

    // Checks before the partitions are read (the page geometry a scheme
    // needs) and settings read after the boundaries.
    virtual void CheckGeometry() {}
    virtual void ReadMore(const std::vector<Partition>& parts) { (void)parts; }
    // After the partitions are mapped on every socket (table blocks,
    // tables); `stop` as for the shortage reports.
    virtual void MapMore(bool* stop) { (void)stop; }

    // Event-log line and socket report of a shortage; the host's answer 0
    // sets `stop`.
    void ReportShort(const char* format, UL number, int s, bool* stop);
    // Which method partition `index` is mapped by: 1, 2 or 3.
    int MethodOf(UL index) const;

    // Blocks per group of the fixed-place method (0: the whole partition is
    // one group).
    UL m_group = 0;

private:
    const MbbsStyle& m_mbbs;
    UL m_bbs[2] = {0, 1};
    bool m_ended[MAX_SOCKET_NUM][3] = {};
};
