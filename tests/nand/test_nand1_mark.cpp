// Writes to bad blocks: new marks, zero fills and the older marking style,
// each on the socket where the block is bad only.
#include "RecordingScheme.h"

namespace nand1test {
namespace {

// Runs the ways of writing to bad blocks on four simulated devices and compares the page contents,
// program counts and socket switching that result. Each device holds data of its own, so a write
// that reaches the wrong socket shows up there. Most tests begin with PowerUpWithNewBadBlocks(),
// which leaves the counters and the call list empty for the step under test.
class Marking : public Nand1Test {
protected:
    // Power-up with the recording scheme declaring new bad blocks: DUT 1
    // block 40, DUT 2 blocks 41 and 230 (230 is a factory bad block there).
    void PowerUpWithNewBadBlocks(int answer) {
        opt.bad[2] = {230};
        Start();
        UseRecordingScheme();
        g_scheme.blocks_to_mark = answer;
        g_scheme.new_bad[1] = {40};
        g_scheme.new_bad[2] = {230, 41};
        g_scheme.mark_pages = 2;
        g_scheme.mark_byte = 2048;
        ASSERT_TRUE(InitAndPowerUp()) << Errors();
        // Power-up itself uses the devices and the host, so both records restart here and later
        // counts hold the tested step only.
        for (int d = 0; d < 4; ++d) dev(d).ResetCounters();
        host().calls.clear();
    }
    static std::vector<uint8_t> Filled(uint8_t value) { return std::vector<uint8_t>(2112, value); }
};

TEST_F(Marking, NewBadBlocksAreReportedAndMarkedOnlyOnTheirSocket) {
    // Bit d of a mask stands for DUT d, so DUT 1 gives 0x02 and DUT 2 gives 0x04. The reports come
    // in block order although the scheme names 230 before 41.
    PowerUpWithNewBadBlocks(0);
    EXPECT_EQ(Reports(), (std::vector<SchemeCall>{{"ReportBadBlock", 0x02, 40},
                                                 {"ReportBadBlock", 0x04, 41},
                                                 {"ReportBadBlock", 0x04, 230}}));
    ASSERT_TRUE(Run([&] { alg->WriteNewBadBlocks(); })) << Errors();

    std::vector<uint8_t> mark = Filled(0xFF);
    mark[2048] = 0x00;
    for (UL page : {0u, 1u}) {
        EXPECT_EQ(dev(1).ReadPage(40, page), mark);
        EXPECT_EQ(dev(2).ReadPage(41, page), mark);
    }
    EXPECT_TRUE(dev(1).IsPageErased(40, 2));
    EXPECT_EQ(dev(1).counters().programs, 2u);
    // One block of two pages makes 2 programs; marking 230 as well would make 4.
    EXPECT_EQ(dev(2).counters().programs, 2u);
    EXPECT_TRUE(dev(2).violations().empty());  // 230 was found bad: not marked again
    for (int d : {0, 3}) {
        EXPECT_EQ(dev(d).counters().programs, 0u);
        EXPECT_EQ(dev(d).counters().data_writes, 0u);
    }
    EXPECT_NE(DebugText().find("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:DUT1-40, DUT2-41, \n"),
              std::string::npos);
    EXPECT_EQ(host().ActiveDutMask(), 0x0F);
    EXPECT_TRUE(host().fail_reports.empty());
}

TEST_F(Marking, TwoPowerUpsWithNewBadBlocksNeedAPowerDownBetween) {
    PowerUpWithNewBadBlocks(0);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LastError().message, "Memory Leak Detected");
    host().errors.clear();
    ASSERT_TRUE(PowerDown()) << Errors();
    EXPECT_TRUE(PowerUp()) << Errors();
}

TEST_F(Marking, ANewBadBlockOutsideTheDeviceIsRefused) {
    Start();
    UseRecordingScheme();
    g_scheme.blocks_to_mark = 1;
    // The device has blocks 0 to 1023, so 1024 is the first number past the end. The message says
    // Skt4 for DUT 0: the socket number is 4 minus the DUT.
    g_scheme.new_bad[0] = {1024};
    ASSERT_TRUE(Init());
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_OUT_OF_RANGE));
    EXPECT_EQ(LastError().message, "New bad block 1024 outside the device on Skt4");
}

TEST_F(Marking, FillingABadBlockWritesZerosToItsFirstTwoPagesOnItsSocket) {
    PowerUpWithNewBadBlocks(1);
    ASSERT_TRUE(Run([&] { alg->FillBadBlock(); })) << Errors();
    EXPECT_EQ(dev(2).ReadPage(41, 0), Filled(0x00));
    EXPECT_EQ(dev(2).ReadPage(41, 1), Filled(0x00));
    EXPECT_TRUE(dev(2).IsPageErased(41, 2));
    EXPECT_EQ(dev(1).ReadPage(40, 1), Filled(0x00));
    for (int d : {0, 3}) EXPECT_EQ(dev(d).counters().programs, 0u);
    // Block 40 is newly bad on DUT 1 only, so the zeros written there must not reach DUT 2.
    EXPECT_TRUE(dev(2).IsPageErased(40, 0));
    // Sockets 4, 3 and 1 are out and back around each page of DUT 2.
    const std::vector<std::string> around = {"SocketStateSet(4,4)", "SocketStateSet(4,3)", "SocketStateSet(4,1)",
                                             "SocketStateSet(1,4)", "SocketStateSet(1,3)", "SocketStateSet(1,1)"};
    const std::vector<std::string> states = Calls("SocketStateSet");
    size_t found = 0;
    // Adding to i instead of subtracting from size() keeps the unsigned bound right when fewer
    // than six calls were recorded.
    for (size_t i = 0; i + around.size() <= states.size(); ++i)
        if (std::equal(around.begin(), around.end(), states.begin() + static_cast<long>(i))) ++found;
    // Unlike WriteNewBadBlocks(), the fill also goes round for the factory bad block 230.
    EXPECT_EQ(found, 2u * 2u);  // blocks 41 and 230, two pages each
    EXPECT_EQ(host().ActiveDutMask(), 0x0F);
}

TEST_F(Marking, TheOlderStyleMarksEveryPageOfABadBlockOnItsSocket) {
    PowerUpWithNewBadBlocks(1);
    ASSERT_TRUE(Run([&] { alg->MarkBadBlock(); })) << Errors();
    std::vector<uint8_t> mark = Filled(0xFF);
    // These are spare bytes 5, 21, 37 and 53, one in each 16-byte part of the spare area.
    for (size_t b : {2053u, 2069u, 2085u, 2101u}) mark[b] = 0x00;
    for (UL page = 0; page < 64; ++page) ASSERT_EQ(dev(2).ReadPage(41, page), mark) << page;
    // One block has 64 pages, so block 230 adds nothing to this count.
    EXPECT_EQ(dev(2).counters().programs, 64u);
    EXPECT_EQ(dev(1).counters().programs, 64u);
    for (int d : {0, 3}) EXPECT_EQ(dev(d).counters().programs, 0u);
}

TEST_F(Marking, TheOlderStyleNeedsLargePages) {
    Start();
    ASSERT_TRUE(Init());
    // Changed only after Init() has passed, so that MarkBadBlock() itself meets the small size.
    alg->m_PageMainSize = 512;
    EXPECT_FALSE(Run([&] { alg->MarkBadBlock(); }));
    EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_UNSUPPORTED));
    EXPECT_EQ(LastError().message, "MarkBadBlock() can only run with large page device!");
    alg->m_PageMainSize = 2048;
}

}  // namespace
}  // namespace nand1test
