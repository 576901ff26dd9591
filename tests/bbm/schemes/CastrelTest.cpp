// "Mixed style Multiple Partition" (0xcb): a boot partition of device
// blocks 0 to 7 with image blocks 0 to 3, and a file-system partition from
// device block 8 with image blocks 4 to L + 3.  Rows on the rig's table and
// a job end to end.
#include <algorithm>

#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kId = 0xcb;
const uint32_t D = rig::kBlocks;

// Image blocks 0 to 3 on the good blocks of 0 to 7, image blocks 4 to
// L + 3 on the good blocks from 8 (all of them when `all`).
rig::Model CastrelModel(uint32_t length) {
    return [length](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        auto good = [&](uint32_t b) { return !std::binary_search(bad.begin(), bad.end(), b); };
        uint32_t b = 0;
        for (uint32_t L = 0; L < 4 && L < blocks; ++L, ++b) {
            while (!good(b)) ++b;
            out[L] = b < 8 ? b : rig::kNoBlock;
        }
        b = 8;
        for (uint32_t L = 4; L < length + 4 && L < blocks; ++L, ++b) {
            while (!good(b)) ++b;
            out[L] = b < D ? b : rig::kNoBlock;
        }
        return out;
    };
}

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

SchemeCase Flags(SchemeCase c, uint32_t in_below) {
    for (uint32_t b : {0u, 3u, in_below - 1, in_below, D - 1}) c.Flag(1, b, b < in_below);
    return c;
}

const SchemeCase kRows[] = {
    // The default length: the device less the bad-block maximum (20) and
    // the boot area, 996 blocks; image blocks 0 to 999 take part.
    Flags(SchemeCase("Castrel_Default", kId)
              .Bad({{{1, 2}, {}, {8, 9, 500}, {7, 1023}}})
              .Blocks(1000)
              .Model(CastrelModel(996))
              .ProgBlocks(D)
              .ReadBlocks(D),
          1000),
    // Length 1000: a reserve of 16, image blocks 0 to 1003 take part.
    Flags(SchemeCase("Castrel_Length1000", kId)
              .Set("Castrel FileSystem Partition Length", 1000)
              .Bad({{{}, {100}, {}, {}}})
              .Blocks(1004)
              .Model(CastrelModel(1000)),
          1004),
    SchemeCase("Castrel_Length1000Short", kId)
        .Set("Castrel FileSystem Partition Length", 1000)
        .Bad({{Range(100, 17), {}, {}, {}}})
        .Log("Not enough blocks in partition 1 on skt 4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("Castrel_BootShort", kId)
        .Bad({{{}, {}, {1, 2, 3, 4, 5}, {}}})
        .Log("Not enough blocks in partition 0 on skt 2 \n")
        .Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("Castrel_LengthPastTheDevice", kId)
        .Set("Castrel FileSystem Partition Length", D - 7)
        .Fails("Castrel FileSystem Partition Length exceeds the device."),
    SchemeCase("Castrel_Job", kId)
        .Set("Castrel FileSystem Partition Length", 36)
        .Bad({{{1, 2}, {}, {9}, {3, 4, 5, 6}}})
        .Model(CastrelModel(36))
        .EndToEnd(40),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Castrel, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Castrel, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)), rigtest::RowName);

TEST(Castrel, TracesAndWarnsOn16BitDevices) {
    rig::Rig r;
    rig::SchemeGeometry g;
    g.width = 16;
    g.page_size = 1024;
    g.spare_size = 32;
    BBMgrPtr s = r.BuildScheme(kId, g);
    ASSERT_TRUE(s);
    EXPECT_TRUE(r.DebugHas("BBMgr_CastrelSkipType: construct\n"));
    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    EXPECT_TRUE(r.DebugHas("*******StdNand was built at "));
    EXPECT_TRUE(r.Logged(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
        "16bit mode.\n"));
    s.reset();
    EXPECT_TRUE(r.DebugHas("BBMgr_CastrelSkipType: dtor\n"));
}
