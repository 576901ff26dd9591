// "QMP with BRCM ECC": the "Qualcomm Multiple Partition style" engine
// unchanged, with its own traces; it computes no ECC.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_BRCM_ECC(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BBMGR_SCHEME_CTOR_ARGS) {
        os::dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QMP_BRCM_ECC>(params); }
    void Initialize() override {
        os::dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { os::dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

BB_SCHEME_REGISTER(BBMgr_QMP_BRCM_ECC, "QMP with BRCM ECC", 0xe7, "..\\BBMgr_QMPBRCMECC")
