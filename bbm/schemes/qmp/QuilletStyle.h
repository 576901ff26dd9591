// The QMP row of the Quillet-style schemes ("Quillet Multiple Partition
// style", its V2 and "Multiple Parition Skip for MLC"): the 48 settings "QMP
// Partition 1 Start" to "QMP Partition 16 Length", a commit after each
// partition's exclusions, and a mark table of 64 entries whatever the page
// (spare word 0, word 5 on 512-byte main areas, and with "Special BB Mark
// Valid" the word "Bad Block Marker Offset" names).  Only the source file
// text of the raises differs between them.
#pragma once

#include "qmp/QmpEngine.h"

constexpr QmpStyle QuilletStyle(const char* file) {
    return {
        file,
        "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
        1, 16, nullptr, nullptr, 0, false,
        "Not enough blocks in partition %d on DUT%d \n", false, false,
        QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
        {QMP_MARK_FIXED, 64, 63, 63, 1, {0}, {0}, true, true, 0},
    };
}
