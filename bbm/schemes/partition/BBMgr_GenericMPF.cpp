#include "partition/BBMgr_GenericMPF.h"

#include "BBSchemeRegistration.h"
#include "platform/os.h"

// Unused partitions may lie between used ones: every block is out of the
// job before the used partitions' data blocks are put in, so a hole takes
// nothing from the job.
const QmpStyle kGenericMPFStyle = {
    "..\\BBMgr_GenericMPF",
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, true,
    "Not enough blocks in partition %d on DUT%d \n", false, false,
    QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE,
    {QMP_MARK_FIXED, 9, 6, 6, 2, {0, 5}, {0, 5}, false, false, 0, 512},
    nullptr, nullptr, false, nullptr, 0, true,
};

BB_SCHEME_REGISTER(BBMgr_GenericMPF, "Generic Multiple Partition", 0x74, "..\\BBMgr_GenericMPF")

BBMgr_GenericMPF::~BBMgr_GenericMPF() { os::dbgprintf("BBMgr_GenericMPF: dtor\n"); }
