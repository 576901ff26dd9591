#include "qmp/BBMgr_QualcommMPF.h"

#include "BBSchemeRegistration.h"
#include "platform/os.h"

const QmpStyle kQualcommMPFStyle = {
    "..\\BBMgr_QualcommMPF",
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on SKT %d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
    {QMP_MARK_SPARE_BYTES, 0, 0, 0, 1, {0}, {0}, true, true, 0},
};

BB_SCHEME_REGISTER(BBMgr_QualcommMPF, "Qualcomm Multiple Partition style", 0x1a, "..\\BBMgr_QualcommMPF")

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { os::dbgprintf("BBMgr_QualcommMPF: dtor\n"); }
