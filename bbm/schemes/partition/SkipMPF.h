// The "Skip with Partition style" schemes: the QMP partition engine with the
// partitions given in pages ("SMP Partition Number" partitions, "SMP
// Partition 1 Start" ..., start and end pages rounded down to blocks, the
// length in pages rounded up), each partition skipping the bad blocks inside
// itself; the blocks at the end of each partition that the image does not
// fill and every block outside the partitions take no part in the job.
#pragma once

#include "qmp/QmpEngine.h"

// The rows of the family: 28 partitions and the mark table, or 16
// partitions without it.
#define SKIP_MPF_STYLE(file, parts, marks)                                                \
    {file, "SMP Partition %d Start", "SMP Partition %d End", "SMP Partition %d Length", 1, parts,        \
     "SMP Partition Number", nullptr, 1, false, "Not enough blocks in partition %d on DUT%d \n", false, \
     false, QMP_EXCLUDE_OUTSIDE_DATA, QMP_COMMIT_ONCE, marks, nullptr, nullptr, false, 0}

// Spare word 0 (and 5 on 512-byte main areas), and with "Special BB Mark
// Valid" the word "Bad Block Marker Offset" names, in a table of 64 words.
#define SKIP_MPF_MARKS {QMP_MARK_FIXED, 64, 63, 63, 1, {0}, {0}, true, true, 0}
#define SKIP_MPF_NO_MARKS {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0}
