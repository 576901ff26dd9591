// Whole jobs of the skip family on the rig: what lands on each device and
// which violations of the device models a job shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "rig/Rig.h"

namespace {

rig::Options Opt(uint32_t scheme, std::array<std::vector<uint32_t>, 4> bad) {
    rig::Options o;
    o.scheme = scheme;
    o.bad = std::move(bad);
    o.settings = {{"Check BB Marker In DataFile", 0}};
    return o;
}

// Image block n on the n-th good block of each DUT (the skip rule's model).
rig::Placement Skip(const rig::Rig& r, uint32_t blocks) {
    rig::Placement p;
    for (int d = 0; d < 4; ++d) {
        uint32_t b = 0;
        for (uint32_t n = 0; n < blocks; ++n, ++b) {
            while (r.IsBad(d, b)) ++b;
            p[static_cast<size_t>(d)].push_back(b);
        }
    }
    return p;
}

// "Skip with Check image ECC" on a socket whose block 0 is bad: the socket
// is failed at power-up instead of having its factory-bad block 0 erased and
// image block 0 written onto it; the other sockets get the whole image.
TEST(SkipJobs, CheckImageEccNeverTouchesABadBlockZero) {
    rig::Rig r(Opt(0xfe, {{{0, 1}, {6}, {}, {}}}));
    r.host().SetFailPolicy(sim::SimHost::FailPolicy::kGoOnWhileActive);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_TRUE(r.Logged("Block 0 is bad on Skt4"));
    ASSERT_EQ(r.host().fail_reports.size(), 1u);
    EXPECT_EQ(r.host().fail_reports[0].mask, 0x1);
    r.MakeImage(8, 7);
    EXPECT_EQ(r.Erase(), OP_PASS) << r.Errors();
    EXPECT_EQ(r.Program(r.Window(0, 8)), OP_PASS) << r.Errors();
    EXPECT_EQ(r.Verify(r.Window(0, 8)), OP_PASS) << r.Errors();
    rig::Placement want = Skip(r, 8);
    for (auto& dut : want) dut[0] = 0;  // image block 0 on device block 0
    EXPECT_EQ(r.CompareDevices(0, 8, 0xE, &want), "");
    EXPECT_EQ(r.UnexpectedViolations(), "");
    // The factory mark of block 0 is still there.
    ASSERT_NE(r.dev(0).PageData(0, 0), nullptr);
    EXPECT_EQ(r.dev(0).PageData(0, 0)[rig::kMainBytes], 0x00);
}

// "Skip_Ostrane" with a bad block in its protected area on a socket the host
// keeps going: the block is stepped over like every bad block; the marking
// pass before the first program writes the target's marks into the bad
// blocks (the only writes to them).
TEST(SkipJobs, OstraneStepsOverAProtectedAreaBadBlock) {
    rig::Rig r(Opt(0x58, {{{7}, {}, {30}, {}}}));
    r.host().SetFailPolicy(sim::SimHost::FailPolicy::kGoOn);
    ASSERT_TRUE(r.Start()) << r.Errors();
    ASSERT_EQ(r.host().fail_reports.size(), 1u);
    EXPECT_EQ(r.host().fail_reports[0].mask, 0x1);
    EXPECT_EQ(r.host().fail_reports[0].address, (7u << 12) + 2048);
    r.MakeImage(12, 3);
    EXPECT_EQ(r.Program(r.Window(0, 12)), OP_PASS) << r.Errors();
    const rig::Placement want = Skip(r, 12);
    EXPECT_EQ(want[0][7], 8u);
    EXPECT_EQ(r.CompareDevices(0, 12, 0xF, &want), "");
    EXPECT_EQ(r.UnexpectedViolations({rig::Fill(0, 7), rig::Fill(2, 30)}), "");
}

// "Skip bad blocks for MLC": pages 2 to 5 of image block 0 stay erased on
// every socket and verify does not compare them; the rest is the image.
TEST(SkipJobs, MlcPagesOfBlockZeroStayErased) {
    rig::Rig r(Opt(0x62, {{{3}, {}, {1, 2}, {}}}));
    ASSERT_TRUE(r.Start()) << r.Errors();
    r.MakeImage(4, 11);
    EXPECT_EQ(r.Erase(), OP_PASS) << r.Errors();
    EXPECT_EQ(r.Program(r.Window(0, 4)), OP_PASS) << r.Errors();
    EXPECT_EQ(r.Verify(r.Window(0, 4)), OP_PASS) << r.Errors();
    const rig::Placement want = Skip(r, 4);
    for (int d = 0; d < 4; ++d) {
        for (uint32_t p = 0; p < rig::kPages; ++p) {
            const uint8_t* have = r.dev(d).PageData(want[static_cast<size_t>(d)][0], p);
            if (p >= 2 && p <= 5)
                EXPECT_EQ(have, nullptr) << "DUT " << d << " page " << p;
            else
                EXPECT_NE(have, nullptr) << "DUT " << d << " page " << p;
        }
    }
    EXPECT_EQ(r.CompareDevices(1, 4, 0xF, &want), "");
    EXPECT_EQ(r.UnexpectedViolations(), "");
}

// "BBM_ReadBack" with a mark style of the user's ("BBM RB: BB Mark Style" 4,
// "BBM RB: BB Mark Location" 5): the scan reads that word in place of the
// device's own mark.  A good block whose page-63 spare byte 0 (the device's
// mark position) holds data is not taken for bad, so it is read; a block
// marked at spare byte 5 is left out of the read on every socket.
TEST(SkipJobs, ReadBackMarkStyleReplacesTheDevicesMark) {
    rig::Options o = Opt(0x8c, {{{}, {}, {}, {100}}});
    o.settings.push_back({"BBM RB: BB Mark Style", 4});
    o.settings.push_back({"BBM RB: BB Mark Location", 5});
    o.configure = [](int, sim::SimNandConfig& c) { c.bb_mark_offset = 5; };
    rig::Rig r(o);
    std::vector<uint8_t> data(rig::kPageBytes, 0x12);
    data[rig::kMainBytes + 5] = 0xFF;  // the user's mark word erased
    for (int d = 0; d < 4; ++d) r.dev(d).WritePage(40, rig::kPages - 1, data);
    ASSERT_TRUE(r.Start()) << r.Errors();
    EXPECT_TRUE(r.Logged("BB mark located at #5th of spare area, style is 0x4\n"));
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 0>")) << r.Errors();
    EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 1> 100,"));
    const uint32_t blocks = 128;
    r.SetImage(std::vector<uint8_t>(static_cast<size_t>(blocks) * rig::kBlockBytes, 0xA5));
    ASSERT_EQ(r.Read(r.Window(0, blocks)), OP_PASS) << r.Errors();
    const uint8_t* last = r.ImagePage(40, rig::kPages - 1);
    EXPECT_EQ(0, std::memcmp(last, data.data(), rig::kPageBytes));
    const uint8_t* first = r.ImagePage(40, 0);
    EXPECT_TRUE(std::all_of(first, first + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; }));
    // The marked block stays out of the image.
    const uint8_t* bad = r.ImagePage(100, 0);
    EXPECT_TRUE(std::all_of(bad, bad + rig::kPageBytes, [](uint8_t v) { return v == 0xA5; }));
    EXPECT_EQ(r.UnexpectedViolations(), "");
}

}  // namespace
