// Page-level behaviour of program and verify: skipped free pages, per-socket
// pages, the scheme's bit-error allowances and pre-programmed blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "KnobScheme.h"
#include "stdnand.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/TestDevices.h"
#include "rig/Rig.h"

using namespace nand2test;
using rig::Path;
using rig::PathName;
using rig::Rig;

namespace {

// DUT 0 and DUT 3 each have a bad block within the range the tests program, so an image block may
// lie at different device blocks on different DUTs. Tests therefore look places up with
// DeviceBlock.
rig::Options Options(Path path, uint32_t scheme = rig::kSchemeSkip) {
    rig::Options o;
    o.path = path;
    o.scheme = scheme;
    o.bad = {{{2}, {}, {}, {4}}};
    return o;
}

// Makes pages [from_page, to_page) of the host's image free by filling them with 0xFF; no device
// is touched. The image is handed to the host again so that it works with the changed data.
void Erase(Rig& rig, uint32_t block, uint32_t from_page, uint32_t to_page) {
    for (uint32_t p = from_page; p < to_page; ++p) std::memset(&rig.image[Rig::Offset(block, p)], 0xFF, rig::kPageBytes);
    rig.host().SetImage(rig.image);
}

// The counter runs on over the whole test, so callers take the difference around one run.
uint64_t Programs(const Rig& rig, int d) { return rig.dev(d).counters().programs; }

}  // namespace

class FreePages : public ::testing::TestWithParam<Path> {};

TEST_P(FreePages, SkipFreePagesLeavesAllErasedPagesUnwritten) {
    Rig rig(Options(GetParam()));
    rig.host().SetSetting("Skip Free Pages", 1);
    ASSERT_TRUE(rig.Start());
    rig.MakeImage(6, 5);
    // Two free pages in the middle of a block and, below, the last page of another, so skipping is
    // tried at both places.
    Erase(rig, 1, 10, 12);
    Erase(rig, 3, 63, 64);
    const uint64_t before = Programs(rig, 0);
    EXPECT_EQ(rig.Program(rig.Window(0, 6)), OP_PASS);
    // 6 blocks of 64 pages are 384; less pages 10 and 11 of block 1 and page 63 of block 3, 381
    // are written.
    EXPECT_EQ(Programs(rig, 0) - before, 6 * rig::kPages - 3);
    // The skipped pages still compare equal, because an erased page reads as the 0xFF the image
    // has there.
    EXPECT_EQ(rig.CompareDevices(0, 6), "");
    EXPECT_EQ(rig.Verify(rig.Window(0, 6)), OP_PASS);
}

TEST_P(FreePages, SkipLastFreeSpaceLeavesTheTrailingRunOnly) {
    Rig rig(Options(GetParam()));
    rig.host().SetSetting("Skip Last Free Space", 1);
    ASSERT_TRUE(rig.Start());
    rig.MakeImage(6, 5);
    Erase(rig, 1, 40, 64);  // trailing run: pages 40-63 skipped
    Erase(rig, 2, 20, 30);  // the block ends with data: written whole
    const uint64_t before = Programs(rig, 1);
    EXPECT_EQ(rig.Program(rig.Window(0, 6)), OP_PASS);
    // 384 - 24 = 360: the ten free pages inside block 2 are written and count.
    EXPECT_EQ(Programs(rig, 1) - before, 6 * rig::kPages - 24);
    EXPECT_EQ(rig.CompareDevices(0, 6), "");
}

// What an earlier image had free does not carry over to the next set of
// devices with another image.
TEST_P(FreePages, NextDevicesWithANewImageGetEveryPage) {
    Rig rig(Options(GetParam()));
    rig.host().SetSetting("Skip Free Pages", 1);
    ASSERT_TRUE(rig.Start());
    rig.MakeImage(4, 5);
    // The whole of block 2 is free, so the first run writes nothing to it.
    Erase(rig, 2, 0, 64);
    EXPECT_EQ(rig.Program(rig.Window(0, 4)), OP_PASS);

    // New devices, new image: block 2 now holds data.
    ASSERT_TRUE(rig.host().Call([&] { rig.nand()->PowerDown(); }).has_value());
    // Stands in for a change of devices. Eight blocks cover the four image blocks even where bad
    // blocks push them further up; factory bad blocks are left alone.
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 8; ++b)
            if (!rig.dev(d).IsFactoryBad(b)) rig.dev(d).EraseBlockDirect(b);
    rig.MakeImage(4, 6);
    ASSERT_TRUE(rig.PowerUp());
    EXPECT_EQ(rig.Program(rig.Window(0, 4)), OP_PASS);
    // If block 2 were still taken as free after the power cycle, its pages would have stayed
    // erased and would differ from the new image here.
    EXPECT_EQ(rig.CompareDevices(0, 4), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, FreePages, ::testing::Values(Path::kProcessor, Path::kStateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

// One page handed out per socket: each DUT gets its own data, a null
// pointer leaves the socket's page alone, and verify compares each socket
// with its own data.
class PerSocket : public ::testing::TestWithParam<Path> {};

TEST_P(PerSocket, EachSocketGetsItsOwnPage) {
    TestSchemeKnobs& k = TestSchemeKnobs::Reset();
    k.per_socket = true;
    k.ps_block = 1;
    k.ps_page = 2;
    // DUT 0 to 3 get pages full of 0x10, 0x20, 0x30 and 0x40, so data sent to the wrong socket
    // cannot go unnoticed.
    for (int d = 0; d < 4; ++d) k.ps_data[d].assign(rig::kPageBytes, static_cast<uint8_t>(0x10 * (d + 1)));
    // An empty vector stands for the null pointer: DUT 2 gets no data for this page.
    k.ps_data[2].clear();
    Rig rig(Options(GetParam(), TestScheme::ID));
    // The options select this scheme by its ID, so it is registered before Start sets the job up.
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    rig.MakeImage(3, 8);
    EXPECT_EQ(rig.Program(rig.Window(0, 3)), OP_PASS) << rig.LastError();
    for (int d = 0; d < 4; ++d) {
        const uint32_t db = rig.DeviceBlock(d, 1);
        if (d == 2) {
            // Not even the image's own page 2 is written in place of the missing data.
            EXPECT_TRUE(rig.dev(d).IsPageErased(db, 2));
        } else {
            EXPECT_EQ(rig.dev(d).ReadPage(db, 2), k.ps_data[d]) << "DUT " << d;
        }
        // The page after it holds image data on all DUTs, DUT 2 included, so the socket was back
        // at once.
        EXPECT_EQ(rig.dev(d).ReadPage(db, 3),
                  std::vector<uint8_t>(rig.ImagePage(1, 3), rig.ImagePage(1, 3) + rig::kPageBytes));
    }
    EXPECT_TRUE(rig.host().SocketActive(2));  // DUT 2 sat out for the page only
    // Passes although DUT 2's page is erased, because verify leaves that socket out for the page
    // as well.
    EXPECT_EQ(rig.Verify(rig.Window(0, 3)), OP_PASS);
    EXPECT_TRUE(rig.host().fail_reports.empty());

    // A differing byte of a per-socket page is reported at its element.
    rig.dev(1).InjectBitFlips(rig.DeviceBlock(1, 1), 2, {8 * 700 + 3});
    EXPECT_EQ(rig.Verify(rig.Window(0, 3)), OP_PASS);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].mask, 0x2u);
    // Bit 8 * 700 + 3 lies in byte 700. The page address is 4096 + 2 = 4098, and the byte's
    // position is added to it: 4798.
    EXPECT_EQ(rig.host().fail_reports[0].address, ((1u << 12) | 2) + 700);
}

INSTANTIATE_TEST_SUITE_P(Paths, PerSocket, ::testing::Values(Path::kProcessor, Path::kStateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

// The scheme's allowances: per page (when below the setting) and per block.
class Allowance : public ::testing::TestWithParam<Path> {};

TEST_P(Allowance, BlockAllowanceIsChargedPageByPage) {
    // Three bit errors per block from the scheme, two per page from the setting below: a page can
    // be within its own limit and still fail on what the block has left.
    TestSchemeKnobs::Reset().per_block = 3;
    Rig rig(Options(GetParam(), TestScheme::ID));
    rig.host().SetSetting("Error bits allowed in one page", 2);
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    rig.MakeImage(8, 2);
    ASSERT_EQ(rig.Program(rig.Window(0, 8)), OP_PASS);
    const uint32_t db = rig.DeviceBlock(1, 5);
    rig.dev(1).InjectBitFlips(db, 1, {10, 20});
    EXPECT_EQ(rig.Verify(rig.Window(0, 8)), OP_PASS);
    EXPECT_TRUE(rig.host().fail_reports.empty());
    // Socket numbers run against DUT numbers: DUT 1 is socket 3, and DUT 0 is socket 4.
    EXPECT_TRUE(rig.DebugHas("Verify blk 5 page 1 - pass Skt3 (2 bit-errors)"));

    // The flips on page 1 remain, and this verify starts again with the full 3: page 1 uses 2, so
    // page 4 needs 2 with only 1 left.
    rig.dev(1).InjectBitFlips(db, 4, {30, 40});
    EXPECT_EQ(rig.Verify(rig.Window(0, 8)), OP_PASS);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].mask, 0x2u);
    EXPECT_EQ(rig.host().fail_reports[0].address, (5u << 12) | 4);
    EXPECT_TRUE(rig.Logged("Verify blk 5 page 4 - fail Skt3 (2 bit-errors)"));
    // Post2EvtLog cuts the line after 85 characters.
    const std::string line =
        "Verify blk 5 page 4 - fail Skt3 (2 bit-errors, only 1 bit-errors left allowed in this block)";
    // The text has 92 characters, so the second logged line is just the last 7, " block)".
    EXPECT_TRUE(rig.Logged(line.substr(0, 85)));
    EXPECT_TRUE(rig.Logged(line.substr(85)));
}

TEST_P(Allowance, SchemePageAllowanceBelowTheSettingIsUsed) {
    // The scheme's limit of 1 is below the setting of 4 and wins: one flip on page 7 passes, two
    // on page 8 fail, though the setting alone would let them pass.
    TestSchemeKnobs::Reset().per_sector = 1;
    Rig rig(Options(GetParam(), TestScheme::ID));
    rig.host().SetSetting("Error bits allowed in one page", 4);
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    rig.MakeImage(4, 2);
    ASSERT_EQ(rig.Program(rig.Window(0, 4)), OP_PASS);
    rig.dev(0).InjectBitFlips(rig.DeviceBlock(0, 3), 7, {1});
    EXPECT_EQ(rig.Verify(rig.Window(0, 4)), OP_PASS);
    EXPECT_TRUE(rig.host().fail_reports.empty());
    rig.dev(0).InjectBitFlips(rig.DeviceBlock(0, 3), 8, {1, 2});
    EXPECT_EQ(rig.Verify(rig.Window(0, 4)), OP_PASS);
    ASSERT_EQ(rig.host().fail_reports.size(), 1u);
    EXPECT_EQ(rig.host().fail_reports[0].address, (3u << 12) | 8);
}

// The processor path is not in this list because it refuses a block allowance, as the next test
// shows.
INSTANTIATE_TEST_SUITE_P(Paths, Allowance, ::testing::Values(Path::kStateMachine, Path::kSuperBoost),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

TEST(AllowanceStd, BlockAllowanceNeedsTheStateMachine) {
    TestSchemeKnobs::Reset().per_block = 3;
    Rig rig(Options(Path::kProcessor, TestScheme::ID));
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    rig.MakeImage(2, 2);
    ASSERT_EQ(rig.Program(rig.Window(0, 2)), OP_PASS);
    // Programming is not affected by the allowance; verify is what raises the error, and -1 stands
    // for a run ended by one rather than for an operation result.
    EXPECT_EQ(rig.Verify(rig.Window(0, 2)), -1);
    EXPECT_EQ(rig.host().errors.back().code, static_cast<unsigned>(EXC_UNSUPPORTED));
    EXPECT_EQ(rig.LastError(), "TotallyErrorBitsAllowedInBlock not supported on HXI");
    EXPECT_TRUE(rig.DebugHas("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n"));
}

// Blocks the scheme wants written before the image, on the first program
// after power-up: an image block at the device blocks the scheme names
// (left out of the image loop until the next power-up), and a block beyond
// the image written all 0xFF.
TEST(PreProgrammed, WrittenAndVerifiedBeforeTheImage) {
    TestSchemeKnobs& k = TestSchemeKnobs::Reset();
    // An image block, then its device block on DUT 0 to 3: block 2 goes to 1020 on DUT 0 and to
    // 1019 on DUT 3.
    k.pre_prog.push_back({2, {{1020, 1021, 1022, 1019}}});
    // Number kBlocks is one past the last image block, so there is no image data for it.
    k.pre_prog.push_back({rig::kBlocks, {{1010, 1010, 1011, 1011}}});
    Rig rig(Options(Path::kProcessor, TestScheme::ID));
    TestScheme::Register();
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    // The image spans the device, but only its first 6 blocks hold data.
    rig.MakeImage(rig::kBlocks, 4, 6);
    const uint64_t before = Programs(rig, 0);
    EXPECT_EQ(rig.Program(rig.Window(0, 5)), OP_PASS) << rig.LastError() << rig.host().errors.back().line;
    EXPECT_TRUE(rig.DebugHas("STDNAND::PreProgVeriBlocks()\n"));
    const uint32_t named[4] = {1020, 1021, 1022, 1019};
    for (int d = 0; d < 4; ++d) {
        for (uint32_t p = 0; p < rig::kPages; ++p)
            ASSERT_EQ(rig.dev(d).ReadPage(named[d], p),
                      std::vector<uint8_t>(rig.ImagePage(2, p), rig.ImagePage(2, p) + rig::kPageBytes));
        // The place block 2 would normally have stays empty, so the image loop did not write it a
        // second time.
        EXPECT_TRUE(rig.dev(d).IsPageErased(rig.DeviceBlock(d, 2), 0));
    }
    // Image blocks 0, 1, 3, 4 and both pre-programmed blocks.
    EXPECT_EQ(Programs(rig, 0) - before, 6 * rig::kPages);
    // The run cleared block 2's flag in list 1, which keeps the block out of the image loop.
    EXPECT_FALSE(rig.host().Flag(1, 2));
    ASSERT_TRUE(rig.host()
                    .Call([&] {
                        rig.nand()->PowerDown();
                        rig.nand()->PowerUp();
                    })
                    .has_value());
    // Power-up sets the flag again; otherwise block 2 would stay left out for the next devices.
    EXPECT_TRUE(rig.host().Flag(1, 2));
}
