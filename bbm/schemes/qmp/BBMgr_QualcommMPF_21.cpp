#include "qmp/BBMgr_QualcommMPF_21.h"

#include "BBSchemeRegistration.h"
#include "platform/os.h"

// At most 64 partitions: a count beyond that is a slip in the settings (and
// would size the partition arrays past what any layout needs).
const QmpStyle kQualcommMPF21Style = {
    "..\\BBMgr_QualcommMPF_21",
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    0, 64, "QMP Max Partitions", "Image Error: Number of Partitions set to 0.", 0, true,
    "Not enough blocks in partition %d on DUT%d \n", true, false,
    QMP_EXCLUDE_OUTSIDE_DATA, QMP_COMMIT_ONCE,
    {QMP_MARK_FIXED, 64, 63, 63, 0, {0}, {0}, false, false, 0, 0, "BB Mark position", true},
    "QMP Data Offset", "This algorithm only supports data beginning at a block offset.",
};

BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21, "Qualcomm Multiple Partition v2.1", 0x73, "..\\BBMgr_QualcommMPF_21")

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { os::dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }
