// "Zentriq K540 0.4": QMP v2.1 whose partition 0 is mapped one to one
// (image block Start0 + d + i on device block Start0 + i, nothing skipped),
// with the reserve of the other partitions checked unsigned, and a socket
// whose block 7 is bad reported once for every used partition from 1 on.
// On 16-bit devices "BB Mark position" names the word itself.
//
// A bad block under partition 0's data cannot be skipped: that socket is
// failed at power-up rather than left without a device block for the job.
#include <cstdio>

#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/BBMgr_QualcommMPF_21.h"

#define ZQ_FILE "..\\BBMgr_ZQ_K540_04"

namespace {
QmpStyle ZqStyle() {
    QmpStyle s = kQualcommMPF21Style;
    s.file = ZQ_FILE;
    s.signed_reserve_check = false;
    s.mark.position_bytes16 = false;
    return s;
}
const QmpStyle kStyle = ZqStyle();
}  // namespace

class BBMgr_ZQ_K540_04 : public BBMgr_QmpEngine {
public:
    explicit BBMgr_ZQ_K540_04(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_ZQ_K540_04>(params); }
    ~BBMgr_ZQ_K540_04() override { os::dbgprintf("BBMgr_ZQ_K540_04: dtor\n"); }

protected:
    bool MapOwn(int s, UL index, UL* map, const std::vector<uint8_t>& bad, bool* stop) override {
        if (index != 0) return false;
        const Partition& p = Partitions()[0];
        const UL d = m_data_offset_blocks;
        for (UL L = p.start; L <= p.end && L < m_dev_blocks; ++L) {
            if (L < d) continue;
            const UL dev = L - d;
            map[L] = bad[dev] ? 0xFFFFFFFFu : dev;
        }
        // The data blocks of partition 0 must all be good on the socket.
        for (UL k = 0; k < p.length; ++k) {
            const UL dev = p.start + k;
            if (dev >= m_dev_blocks || !bad[dev]) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "Block#%d of partition 0 is bad on DUT%d \n", static_cast<int>(dev),
                          static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
            m_flashapi_p->EvtLogWrite(msg);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                *stop = true;
            break;
        }
        return true;
    }

    void PartitionChecked(int s, UL, const std::vector<uint8_t>& bad, bool* stop) override {
        if (bad.size() <= 7 || !bad[7]) return;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Block#7 is bad on DUT%d \n",
                      static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
        m_flashapi_p->EvtLogWrite(msg);
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            *stop = true;
    }
};

BB_SCHEME_REGISTER(BBMgr_ZQ_K540_04, "Zentriq K540 0.4", 0xb6, ZQ_FILE)
