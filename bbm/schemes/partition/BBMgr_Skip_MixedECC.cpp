// "Skip with mixed ECC" (0x103): the QMP partition engine with the 48
// settings "QMP Partition 1 Start" to "QMP Partition 16 Length"; the
// device's on-chip ECC is expected off below the Start of partition 2 and
// on from there up (everywhere off when partition 2 is not used).  The mark
// table is built from the settings but not handed out: the algorithm reads
// the device's own mark.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/BBMgr_QualcommMPF.h"

#define MIXED_ECC_FILE "..\\BBMgr_Skip_MixedECC"

namespace {
QmpStyle MixedStyle() {
    QmpStyle s = kQualcommMPFStyle;
    s.file = MIXED_ECC_FILE;
    return s;
}
const QmpStyle kStyle = MixedStyle();
}  // namespace

class BBMgr_Skip_MixedECC : public BBMgr_QmpEngine {
public:
    explicit BBMgr_Skip_MixedECC(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Skip_MixedECC>(params); }
    ~BBMgr_Skip_MixedECC() override { os::dbgprintf("BBMgr_Skip_MixedECC: dtor\n"); }

    int HasSpecialBBmark() override { return 0; }
    unsigned short* GetSpecialBBmark() override { return nullptr; }
    int QueryExpOnChipECCState(int block) override {
        if (Partitions().size() < 2 || !Partitions()[1].used()) return 0;
        return static_cast<UL>(block) < Partitions()[1].start ? 0 : 15;
    }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MixedECC, "Skip with mixed ECC", 0x103, MIXED_ECC_FILE)
