// "NFC MPF": the generic multiple-partition scheme with a mark table of its
// own (spare bytes 0 and 53 on 8-bit devices, words 0 and 5 on 16-bit ones,
// handed out whatever the page size) and the devices' bad blocks filled with
// zeros.
#include "BBSchemeRegistration.h"
#include "partition/BBMgr_GenericMPF.h"
#include "platform/os.h"

namespace {
const QmpStyle kStyle = {
    "..\\BBMgr_NFC_ECC_Multiple_Partition",
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, true,
    "Not enough blocks in partition %d on DUT%d \n", false, false,
    QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE,
    {QMP_MARK_FIXED, 64, 54, 6, 2, {0, 53}, {0, 5}, false, false, 0, 0},
    nullptr, nullptr, true, nullptr, 0, true,
};
}  // namespace

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_NFC_ECC_Multiple_Parition>(params); }
};

BB_SCHEME_REGISTER(BBMgr_NFC_ECC_Multiple_Parition, "NFC MPF", 0x81, "..\\BBMgr_NFC_ECC_Multiple_Partition")
