// "MPF IECC" (0x101) and "MPF - Davinci" (0x11c): partitions per socket on
// the NFC partition template; the internal-ECC block boundary; DaVinci's
// boot partitions kept in place, boot blocks left alone where bad, and the
// boot-image signature.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "NfcMpfTestUtil.h"

namespace {

using namespace nfcmpf;
using rigtest::SchemeCase;

const uint32_t kIecc = 0x101;
const uint32_t kDaVinci = 0x11c;

const std::vector<Part> kParts = {{0, 99, 90}, {100, 899, 780}, {1000, 1023, 4}};
const std::array<std::vector<uint32_t>, 4> kFour = {{{3, 500, 1023}, {7, 150, 151}, {}, {99, 1021, 1022, 1023}}};

SchemeCase Iecc(const char* name, const std::vector<Part>& parts = kParts) {
    return WithParts(SchemeCase(name, kIecc), parts).Set("Internal ECC Starting Block #", 100);
}

// DaVinci: two boot partitions below the kernel, then data.
const std::vector<Part> kBoot = {{0, 9, 4}, {10, 49, 30}, {50, 899, 800}};

const SchemeCase kRows[] = {
    Iecc("IeccFourSockets")
        .Bad(kFour)
        .Blocks(1000)
        .Model(NfcModel(kParts, false))
        .ProgBlocks(D)
        .Flag(1, 89, true)
        .Flag(1, 90, false)
        .Flag(1, 1003, true)
        .Flag(1, 1004, false)
        .Log("  1 2 1000 1023    4    3")
        .Log("SKT:4, Blocks mapped 3 --> 4")
        .Log("SKT:1, Blocks mapped 99 --> 100")
        .Log("SKT:1, Blocks mapped 1021 --> 1024"),
    Iecc("IeccShortPartition", {{0, 9, 8}, {10, 99, 80}})
        .Bad({{{1, 2, 3}, {}, {}, {}}})
        .Blocks(20)
        .Model(NfcModel({{0, 9, 8}, {10, 99, 80}}, false))
        .Log("Not enough blocks in partition 0 on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    WithParts(SchemeCase("IeccStartBlockHasNoDefault", kIecc), kParts)
        .Fails("Missing parameter: Internal ECC Starting Block #"),
    Iecc("IeccHoleIsOverlap", {{0, 9, 5}, {UNUSED, UNUSED, 0}, {30, 39, 5}}).Fails("Partition overlap."),
    Iecc("IeccEndAtDeviceSize", {{0, D, 5}}).Fails("Partition End Address exceeds device size."),
    Iecc("IeccLengthAboveSize", {{0, 9, 11}}).Fails("Partition length exceeds partition size."),
    Iecc("IeccStartAboveEnd", {{9, 8, 0}}).Fails("Partition Start address exceeds end address."),
    WithParts(SchemeCase("DaVinciBootPartitionsStay", kDaVinci), kBoot)
        .Bad({{{3, 60}, {12}, {}, {1, 2, 49, 50}}})
        .Blocks(D)
        .Model(NfcModel(kBoot, false, 2))
        .Flag(1, 3, true)
        .Flag(1, 4, false)
        .Flag(1, 39, true)
        .Flag(1, 40, false)
        .Log("SKT:4, Blocks mapped 60 --> 61")
        .Log("SKT:1, Blocks mapped 50 --> 51"),
    // A boot partition fails only when no block of it is good.
    WithParts(SchemeCase("DaVinciBootPartitionAllBad", kDaVinci), {{0, 9, 4}, {10, 12, 1}})
        .Bad({{{}, {10, 11, 12}, {}, {}}})
        .Log("Not enough good blocks in partition 1 on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MpfIeccDaVinci, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {
// In a job only the partitions' data blocks take part.
const SchemeCase kJobs[] = {
    Iecc("IeccJob", {{0, 7, 6}, {8, 15, 6}})
        .Bad({{{3}, {9, 10}, {}, {1, 14}}})
        .Blocks(16)
        .Model(DataOnly({{0, 7, 6}, {8, 15, 6}}, NfcModel({{0, 7, 6}, {8, 15, 6}}, false)))
        .EndToEnd(16)
        .JobDataOnlyIn(std::vector<Part>{{0, 7, 6}, {8, 15, 6}}),
    // Kernel block 1: no boot image to check in the sample image.
    WithParts(SchemeCase("DaVinciJob", kDaVinci), {{0, 3, 2}, {4, 7, 3}, {8, 15, 6}})
        .Set("Kernel Block #", 1)
        .Bad({{{9}, {}, {}, {10, 11}}})
        .Blocks(16)
        .Model(DataOnly({{0, 3, 2}, {4, 7, 3}, {8, 15, 6}}, NfcModel({{0, 3, 2}, {4, 7, 3}, {8, 15, 6}}, false, 2)))
        .EndToEnd(16)
        .JobDataOnlyIn(std::vector<Part>{{0, 3, 2}, {4, 7, 3}, {8, 15, 6}}),
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(MpfIeccDaVinciJob, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kJobs)),
                         rigtest::RowName);

namespace {

TEST(MpfIecc, InternalEccFromItsStartBlockAndNoTablePages) {
    rig::Rig r;
    SetParts(r, kParts);
    r.host().SetSetting("Internal ECC Starting Block #", 100);
    BBMgrPtr s = r.SchemeUp(kIecc);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(0, s->QueryExpOnChipECCState(99));
    EXPECT_EQ(15, s->QueryExpOnChipECCState(100));
    EXPECT_EQ(15, s->QueryExpOnChipECCState(1023));
    EXPECT_EQ(BBMARK_TABLE, s->BB_QueryStyle());
    EXPECT_EQ(0, s->BB_TableGetNumPages());
    EXPECT_EQ(0u, s->GetNumBlocksPreProg());
    std::vector<uint8_t> info(D);
    EXPECT_EQ(0, s->BB_GetBadBlockInfo(info.data()));
    const auto banner = r.LogLines("BBMgr_MPF_IECC was built on ");
    ASSERT_EQ(1u, banner.size());
    EXPECT_NE(std::string::npos, banner[0].find("  Int. ECC Block# :100 dbg:1"));
}

// ---- DaVinci: signature and boot blocks ----

struct SignatureCase {
    const char* name;
    uint8_t bytes[5];  // image block 1, page 0, bytes 0 to 4
    bool passes;
};

const SignatureCase kSignatures[] = {
    {"Proper", {0x00, 0xED, 0xAC, 0xA1, 0x77}, true},
    {"LastByteWrong", {0x00, 0xED, 0xAC, 0xA0, 0x77}, false},
    {"MiddleByteWrong", {0x00, 0xED, 0x12, 0xA1, 0x77}, false},
    // A zero among the checked bytes is no signature either.
    {"ZeroIsNoSignature", {0x00, 0x00, 0xAC, 0xA1, 0x77}, false},
    {"Erased", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
};

class DaVinciSignature : public ::testing::TestWithParam<SignatureCase> {};

// The check reads the image itself, so it refuses a wrong image already at
// block 0, before anything is written.
TEST_P(DaVinciSignature, CheckedAtBlocksZeroAndOne) {
    const SignatureCase& c = GetParam();
    rig::Rig r;
    SetParts(r, kBoot);
    r.MakeImage(4, 3);
    std::memcpy(&r.image[rig::Rig::Offset(1, 0)], c.bytes, 5);
    r.SetImage(r.image);
    BBMgrPtr s = r.SchemeUp(kDaVinci);
    ASSERT_TRUE(s) << r.Errors();
    for (uint32_t block : {0u, 1u}) {
        ImagePageInfo w = r.Window(0, 4);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        const bool ok = r.Run([&] { s->PageDataGet(block, 0, mode, data, w); });
        EXPECT_EQ(c.passes, ok) << "block " << block;
        if (!c.passes) {
            EXPECT_EQ("Signature missing in image.", r.LastError());
            EXPECT_EQ(static_cast<unsigned>(EXC_UNSUPPORTED), r.LastErrorCode());
        }
    }
    if (c.passes) return;
    char line[96];
    std::snprintf(line, sizeof line, "Image does not have proper Signature- %2X %2X %2X %2X!", c.bytes[1], c.bytes[2],
                  c.bytes[3], c.bytes[4]);
    EXPECT_TRUE(r.Logged(line));
}

INSTANTIATE_TEST_SUITE_P(MpfDaVinci, DaVinciSignature, ::testing::ValuesIn(kSignatures),
                         [](const ::testing::TestParamInfo<SignatureCase>& i) { return std::string(i.param.name); });

// Through the whole algorithm: device block 3 bad on socket 2 (DUT 2) is a
// boot block left alone there and written everywhere else; a boot block
// past the kernel block bad on socket 1 is left alone too, and the data
// partition below the kernel block skips its bad block.
TEST(MpfDaVinci, BootBlocksLeftAloneOnlyWhereBad) {
    const std::vector<Part> parts = {{0, 4, 5}, {5, 59, 55}, {60, 99, 30}};
    rig::Options o;
    o.scheme = kDaVinci;
    const SchemeCase c = WithParts(SchemeCase("x", kDaVinci), parts);
    o.settings = c.settings;
    o.settings.emplace_back("Debug Messages in Eventlog", 2);
    o.bad = {{{}, {55}, {3}, {}}};
    rig::Rig r(o);
    r.MakeImage(100, 9);
    std::memcpy(&r.image[rig::Rig::Offset(1, 0) + 1], "\xED\xAC\xA1", 3);
    r.SetImage(r.image);
    rigtest::KeepDataOnlyIn(r, parts);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.BlankCheck()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, 100))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, 100))) << r.Errors();
    EXPECT_EQ("", r.UnexpectedViolations());
    EXPECT_TRUE(r.Logged("Device bad block igored DUT 2 block#: 3"));
    EXPECT_TRUE(r.Logged("Device bad block igored DUT 3 block#: 37"));
    EXPECT_TRUE(r.Logged("SKT:2, Blocks mapped 3 --> Not used"));
    // Every data block on its own device block (no bad block lies in the
    // data partition); a bad one was not written (no violation above).
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        for (uint32_t b = 0; b < 90; ++b) {
            if (std::binary_search(r.Bad(d).begin(), r.Bad(d).end(), b)) continue;
            for (uint32_t p : {0u, 63u}) {
                const uint8_t* have = r.dev(d).PageData(b, p);
                ASSERT_NE(nullptr, have) << "block " << b;
                EXPECT_EQ(0, std::memcmp(have, r.ImagePage(b, p), rig::kPageBytes)) << "block " << b;
            }
        }
    }
}

}  // namespace
