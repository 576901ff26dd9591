// Power-up end to end: supplies and pins, the safety ID check, the bad-block
// scan of four devices and its report to the scheme; sockets that fail.
#include <optional>

#include "RecordingScheme.h"

namespace nand1test {
namespace {

using sim::SimHost;

// One device definition together with the FPGA version and revision that the simulated socket
// board reports for it. The FactoryScan tests run once for each entry of DEFINITIONS.
struct Definition {
    const char* name;
    Nand1Test::Def def;
    uint16_t fpga_version;
    uint8_t fpga_revision;
};
// GoogleTest finds this overload through the namespace of the type and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Definition& d, std::ostream* os) { *os << d.name; }

const Definition DEFINITIONS[] = {
    {"ServedDevice", Nand1Test::Def::kServed, sim::SimSocketBoard::STANDARD_VERSION, 0},
    {"StateMachineDefinition", Nand1Test::Def::kTest, 0xF110, 5},
    {"StateMachineX16Definition", Nand1Test::Def::kTestX16, 0xF111, 6},
};

class FactoryScan : public Nand1Test, public ::testing::WithParamInterface<Definition> {
protected:
    // Copies the FPGA values into opt and then starts, so a test has to fill in its own options,
    // such as opt.bad, before calling this.
    void StartDefinition() {
        opt.fpga_version = GetParam().fpga_version;
        opt.fpga_revision = GetParam().fpga_revision;
        Start(GetParam().def);
    }
};

// Block 230 is bad on DUT 2 and DUT 3 and must give one report with 0x04 | 0x08 = 0x0C, not two
// reports.
TEST_P(FactoryScan, BadBlocksThatDifferPerSocketAreReportedOnceInOrderWithTheirMasks) {
    opt.bad[0] = {3, 5};
    opt.bad[2] = {100, 101, 230};
    opt.bad[3] = {17, 230, 1001};
    StartDefinition();
    UseRecordingScheme();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();

    // The whole call list is compared, so an extra, missing or moved call to the scheme fails the
    // test. The reports run in ascending block order across all sockets, between the opening and
    // the closing notifications.
    const std::vector<SchemeCall> expected = {
        {"GetBlocksToMarkBad", 0, 0}, {"NewDevicesNotify", 0, 0},   {"ReportBadBlock", 0x01, 3},
        {"ReportBadBlock", 0x01, 5},  {"ReportBadBlock", 0x08, 17}, {"ReportBadBlock", 0x04, 100},
        {"ReportBadBlock", 0x04, 101}, {"ReportBadBlock", 0x0C, 230}, {"ReportBadBlock", 0x08, 1001},
        {"ReportBackBadBlock", 0, 0}, {"PostBadBlockInfo", 0, 0},   {"BadBlocksReadNotify", 0, 0},
    };
    EXPECT_EQ(g_calls, expected);
    // The lines run from DUT 0 (Skt4) to DUT 3 (Skt1), and a socket without bad blocks still gets
    // its line.
    const std::vector<std::string> summary = {
        "Skt4 bad blocks= < 2> 3, 5,",
        "Skt3 bad blocks= < 0>",
        "Skt2 bad blocks= < 3> 100, 101, 230,",
        "Skt1 bad blocks= < 3> 17, 230, 1001,",
    };
    EXPECT_EQ(LogLines("Skt"), summary);
    EXPECT_TRUE(host().fail_reports.empty());
    // The table holds one socket mask per block, with the same bits as the report.
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[230], 0x0C);
    EXPECT_EQ(CallCount("BBScanStateSet(0)"), 1u);
    EXPECT_EQ(CallCount("BBScanStateSet(1)"), 1u);
    EXPECT_EQ(CallCount("DevicePoweredSet(1)"), 1u);
    EXPECT_EQ(R().UnexpectedViolations(), "");
    for (int d = 0; d < 4; ++d) EXPECT_EQ(dev(d).protocol_errors(), 0u) << dev(d).LastProtocolError();
}

TEST_P(FactoryScan, SocketsOverTheLimitOrWithBlockZeroBadFailAndTheOthersGoOn) {
    opt.bad[0] = {3, 5};
    opt.bad[2] = {100, 101, 230};
    opt.bad[3] = {0, 17};
    StartDefinition();
    // With a limit of 2, DUT 0 with two bad blocks is still accepted and DUT 2 with three is not.
    // DUT 3 also has just two, but one of them is block 0, which fails the socket whatever the
    // count.
    host().SetSetting("BB: max allowed", 2);
    // Failing sockets do not fail the power-up as long as others remain.
    ASSERT_TRUE(InitAndPowerUp()) << Errors();

    ASSERT_EQ(host().fail_reports.size(), 2u);
    EXPECT_EQ(host().fail_reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().fail_reports[0].mask, 0x04);
    EXPECT_EQ(host().fail_reports[1].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().fail_reports[1].mask, 0x08);
    EXPECT_TRUE(Logged("To many bad blocks on Skt2, need:4 blocks"));
    EXPECT_TRUE(Logged("Block 0 is bad on Skt1"));
    // 0x0F without the failed sockets 0x04 and 0x08 leaves DUT 0 and DUT 1.
    EXPECT_EQ(host().ActiveDutMask(), 0x03);
    EXPECT_EQ(LogLines("Skt4 bad blocks=")[0], "Skt4 bad blocks= < 2> 3, 5,");
}

// The name field becomes part of the test name, so it has to be unique in the table and may hold
// only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Definitions, FactoryScan, ::testing::ValuesIn(DEFINITIONS),
                         [](const ::testing::TestParamInfo<Definition>& info) { return info.param.name; });

// A device fault fails its socket only, with the operation and address of
// the step that found it.
struct SocketFault {
    const char* name;
    int dut;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*inject)(sim::SimNandDevice&);
    AlgorithmTypes::DEV_OP_E op;
    // The value the fail report must carry. For an ID failure this is the expected ID byte, not
    // the one read: a device answering 0xA2 is reported with 0xA1.
    uint16_t data;
    const char* idLoopLine;  // the ID loop's line, or null
};
void PrintTo(const SocketFault& f, std::ostream* os) { *os << f.name; }

// The first three faults are caught by the ID loop. The stuck device gets through that loop and
// fails later as a READ, which is why it has no loop line. An empty socket already fails on the
// first ID byte, so its report carries the same 0x98 as a wrong maker ID.
const SocketFault SOCKET_FAULTS[] = {
    {"WrongDeviceId", 1, [](sim::SimNandDevice& d) { d.InjectWrongId(1, 0xA2); }, AlgorithmTypes::ID_CHECK, 0xA1,
     "StdNand::IDCheckLoop(): failed on socket(s): 3, "},
    {"WrongMakerId", 0, [](sim::SimNandDevice& d) { d.InjectWrongId(0, 0x2C); }, AlgorithmTypes::ID_CHECK, 0x98,
     "StdNand::IDCheckLoop(): failed on socket(s): 4, "},
    {"EmptySocket", 3, [](sim::SimNandDevice& d) { d.SetPresent(false); }, AlgorithmTypes::ID_CHECK, 0x98,
     "StdNand::IDCheckLoop(): failed on socket(s): 1, "},
    {"StuckBusy", 2, [](sim::SimNandDevice& d) { d.SetStuckBusy(); }, AlgorithmTypes::READ, 0, nullptr},
};

class FaultySocket : public Nand1Test, public ::testing::WithParamInterface<SocketFault> {};

TEST_P(FaultySocket, FailsOnlyItsSocket) {
    const SocketFault& f = GetParam();
    // Block 7 is bad on the faulty socket too, so its missing bit in the report shows that the
    // socket was left out and not merely found good.
    for (auto& b : opt.bad) b = {7};
    Start();
    // The fault goes into the device after Start() has set it up and before power-up, whose checks
    // have to find it.
    f.inject(dev(f.dut));
    UseRecordingScheme();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();

    // One report is enough for the many rounds of the ID loop, because the socket leaves the
    // active mask at its first failure.
    ASSERT_EQ(host().fail_reports.size(), 1u);
    const sim::FailReport& r = host().fail_reports[0];
    EXPECT_EQ(r.op, f.op);
    EXPECT_EQ(r.mask, 1u << f.dut);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, f.data);
    if (f.idLoopLine) {
        EXPECT_EQ(LogLines("StdNand::IDCheckLoop(): failed"), std::vector<std::string>{f.idLoopLine});
    }
    // The others are scanned: block 7 is bad on each of them.
    const uint16_t others = static_cast<uint16_t>(0x0F & ~(1u << f.dut));
    EXPECT_EQ(Reports(), (std::vector<SchemeCall>{{"ReportBadBlock", others, 7}}));
    EXPECT_EQ(host().ActiveDutMask(), others);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultySocket, ::testing::ValuesIn(SOCKET_FAULTS),
                         [](const ::testing::TestParamInfo<SocketFault>& info) { return info.param.name; });

TEST_F(Nand1Test, AHostThatStopsTheSafetyIdCheckEndsThePowerUp) {
    Start();
    dev(1).InjectWrongId(1, 0xA2);
    // With this policy a single bad socket ends the power-up for all four, where the default drops
    // only that socket.
    host().SetFailPolicy(SimHost::FailPolicy::kStop);
    ASSERT_TRUE(Init());
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(LastError().message, "Unknown error calling IDCheckLoop");
    EXPECT_EQ(LastError().file, "..\\stdnand");
    EXPECT_EQ(host().fail_reports.size(), 1u);
    // No scan was run on the devices the host gave up.
    EXPECT_EQ(CallCount("BBScanStateSet(0)"), 0u);
}

TEST_F(Nand1Test, SafetyIdCheckSwitchedOffSkipsTheIdLoopAndTheScanChecks) {
    Start();
    // The wrong ID is there to prove the point: if either the loop or the scan still checked IDs,
    // this device would be reported.
    dev(1).InjectWrongId(1, 0xA2);
    host().SetSetting("forcely close safety ID check", 1);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    EXPECT_TRUE(LoggedText("safety ID check(what is designed to make sure the chip is properly working while detect "
                           "BB) had been forcely closed, NOT recommend!"));
    EXPECT_TRUE(LogLines("StdNand::IDCheckLoop").empty());
    EXPECT_TRUE(host().fail_reports.empty());
    // Zero reads rule out both places, since the loop and the scan would each have counted here.
    EXPECT_EQ(dev(1).counters().id_reads, 0u);
}

TEST_F(Nand1Test, TheIdLoopRunsItsRoundsAndTheScanChecksTheIdBeforeEveryBlock) {
    Start();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    // 256 rounds and 1024 blocks at two bytes each come to 2560 reads.
    EXPECT_TRUE(Logged("StdNand::IDCheckLoop: count = 256"));
    // Two ID bytes per round of the loop and per scanned block.
    EXPECT_EQ(dev(0).counters().id_reads, 2u * (256 + 1024));
}

TEST_F(Nand1Test, AnIdMismatchThatTheHostLetsGoOnIsNotFollowedByTheSecondByte) {
    Start();
    dev(0).InjectWrongId(0, 0x2C);
    // Going on keeps the failing socket active, so the same mismatch is met again in every round
    // and at every block instead of being reported once.
    host().SetFailPolicy(SimHost::FailPolicy::kGoOn);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    // 256 rounds of the loop and 1024 scanned blocks, each reporting the
    // first byte only.
    ASSERT_EQ(host().fail_reports.size(), 256u + 1024u);
    for (const auto& r : host().fail_reports) {
        // ASSERT instead of EXPECT stops at the first wrong report, which keeps a failure from
        // printing up to 1280 times.
        ASSERT_EQ(r.op, AlgorithmTypes::ID_CHECK);
        ASSERT_EQ(r.mask, 0x01);
        ASSERT_EQ(r.data, 0x98);
    }
    EXPECT_EQ(LogLines("StdNand::BadBlockMemUpdate(): ID read failed at blk=").size(), 1024u);
    // Those rounds read no device ID byte from any socket.
    EXPECT_EQ(dev(1).counters().id_reads, 256u + 1024u);
    EXPECT_TRUE(Logged("StdNand::BadBlockMemUpdate(): ID read failed at blk=1023 on socket(s): 4, "));
}

TEST_F(Nand1Test, TheServedDeviceReadsItsMarkOnTheLastPageOfEachBlock) {
    opt.bad[1] = {9};
    opt.bad[2] = {9};
    // Both devices have block 9 bad but carry the mark on different pages. Only page 63 is looked
    // at, so DUT 1 is reported with 0x02 and the marks of DUT 2 on pages 0 and 1 go unnoticed.
    opt.configure = [](int d, sim::SimNandConfig& c) {
        if (d == 1) c.bb_mark_pages = {63};
        if (d == 2) c.bb_mark_pages = {0, 1};
    };
    Start();
    UseRecordingScheme();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    EXPECT_EQ(Reports(), (std::vector<SchemeCall>{{"ReportBadBlock", 0x02, 9}}));
}

class SupplyOrder : public Nand1Test, public ::testing::WithParamInterface<bool> {};

TEST_P(SupplyOrder, SuppliesComeUpInTheDevicesOrderAndGoDownAfterThePins) {
    const bool thirdFirst = GetParam();
    Start();
    // The flag is set in the served definition and makes supply 3 come up first; clearing it
    // before power-up gives the other order, with supply 1 first.
    if (!thirdFirst) alg->m_dev_parms_p->DevFlags &= ~0x80000000u;
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    ASSERT_TRUE(PowerDown()) << Errors();
    std::vector<std::string> power;
    // rfind(text, 0) == 0 is true only when the call begins with the text. Filtering one common
    // list keeps the order between supplies, pin 12 and the powered state.
    for (const auto& c : host().calls)
        if (c.rfind("Supply", 0) == 0 || c.rfind("DevicePoweredSet", 0) == 0 || c.rfind("PinLevelSet(12,", 0) == 0)
            power.push_back(c);
    // Only the first two supply calls depend on the parameter; the way down is 1, 2, 3 in both
    // cases. The second argument of a supply call is 1 just on the last one in each direction. Pin
    // 12 changes after the supplies on the way up and before them on the way down.
    const std::vector<std::string> expected = {
        "PinLevelSet(12,0,0,0)",
        thirdFirst ? "Supply3Set(170,0)" : "Supply1Set(190,0)",
        thirdFirst ? "Supply1Set(190,0)" : "Supply3Set(170,0)",
        "Supply2Set(900,1)",
        "PinLevelSet(12,1,0,0)",
        "DevicePoweredSet(1)",
        "PinLevelSet(12,0,0,0)",
        "DevicePoweredSet(0)",
        "Supply1Set(0,0)",
        "Supply2Set(0,0)",
        "Supply3Set(0,1)",
    };
    EXPECT_EQ(power, expected);
}

INSTANTIATE_TEST_SUITE_P(ThirdSupplyFirst, SupplyOrder, ::testing::Bool());

TEST_F(Nand1Test, PowerDownRescansAndReportsBlocksThatChanged) {
    Start();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    // Block 50 of socket 3 gains a mark while the devices are up.
    std::vector<uint8_t> page(dev(1).page_bytes(), 0xFF);
    page[2048] = 0x00;
    // Page 63 is the one the scan reads for this device, so a mark placed on another page would
    // not be seen by the rescan.
    dev(1).WritePage(50, 63, page);
    ASSERT_TRUE(PowerDown()) << Errors();

    // The two numbers are the socket masks of the first and the second scan: nothing, then bit 1
    // for DUT 1, which is socket 3.
    EXPECT_TRUE(Logged("Inconsistent Bad Block Info: Block 50 was 0x0, now it's 0x2"));
    ASSERT_EQ(host().fail_reports.size(), 1u);
    EXPECT_EQ(host().fail_reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().fail_reports[0].mask, 0x02);
    // One scan belongs to the power-up and one to the power-down.
    EXPECT_EQ(CallCount("BBScanStateSet(0)"), 2u);
    // The information is cleared for the next power-up.
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[50], 0);
    EXPECT_EQ(alg->m_SecondaryBadBlockInfo_p[50], 0);
}

TEST_F(Nand1Test, PowerDownWithoutTheImageMarkCheckDoesNotRescan) {
    Start();
    // This setting decides whether power-down scans again, so the single scan counted below is
    // that of the power-up.
    host().SetSetting("Check BB Marker In DataFile", 0);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    ASSERT_TRUE(PowerDown()) << Errors();
    EXPECT_EQ(CallCount("BBScanStateSet(0)"), 1u);
}

TEST_F(Nand1Test, FillingInitialBadBlocksProgramsTheirMarkPagesOnlyWhereTheyAreBad) {
    opt.bad[2] = {230};
    opt.bad[3] = {230};
    Start();
    host().SetSetting("Fill00 to Initial BB", 1);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    EXPECT_NE(DebugText().find("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n"),
              std::string::npos);
    // The device refuses a program of a factory bad block and records it.
    for (int d : {2, 3}) {
        // One violation per device, on page 63, shows that only the mark page was tried and not
        // the whole block.
        ASSERT_EQ(dev(d).violations().size(), 1u);
        EXPECT_EQ(dev(d).violations()[0].block, 230u);
        EXPECT_EQ(dev(d).violations()[0].page, 63u);
    }
    for (int d : {0, 1}) {
        EXPECT_TRUE(dev(d).violations().empty());
        EXPECT_EQ(dev(d).counters().programs, 0u);
    }
    // Sockets 4 and 3 are out around each of the two programs and back after.
    EXPECT_EQ(CallCount("SocketStateSet(4,4)"), 2u);
    EXPECT_EQ(CallCount("SocketStateSet(1,4)"), 2u);
    EXPECT_EQ(host().ActiveDutMask(), 0x0F);
}

TEST_F(Nand1Test, FillingInitialBadBlocksIsForProgramJobsOnly) {
    Start();
    host().SetSetting("Fill00 to Initial BB", 1);
    // The job type is checked in Init(), so the refusal comes before any supply is switched on.
    host().SetJobType(2);
    EXPECT_FALSE(Init());
    EXPECT_EQ(LastError().message, "\"Fill00 to Initial BB\" can only be used in Program Job");
}

// The ID check of the host operation: every ID byte, extra IDs included.
class IdCheck : public Nand1Test {
protected:
    // The devices give two extra ID bytes, 0x90 and 0x15, while three are to be checked: the first
    // matches its setting, the second is compared with 0x16, and the third has no setting. The
    // policy is set only after power-up, so it governs the tested IDCheck() alone.
    void StartWithExtraIds(SimHost::FailPolicy policy) {
        opt.configure = [](int, sim::SimNandConfig& c) { c.extra_id = {0x90, 0x15}; };
        Start();
        host().SetSetting("extra ID: check extra IDs", 3);
        host().SetSetting("extra ID: 1th ID value", 0x90);
        host().SetSetting("extra ID: 2th ID value", 0x16);
        ASSERT_TRUE(InitAndPowerUp()) << Errors();
        host().SetFailPolicy(policy);
    }
};

TEST_F(IdCheck, PassesWhenEveryDeviceGivesItsIds) {
    Start();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    std::optional<bool> passed = host().Call([&] { return alg->IDCheck(); });
    ASSERT_TRUE(passed.has_value());
    EXPECT_TRUE(*passed);
    EXPECT_TRUE(host().fail_reports.empty());
    EXPECT_NE(DebugText().find("StdNand::IDCheck()\n"), std::string::npos);
}

TEST_F(IdCheck, ExtraIdsAreReportedWithTheirIndexInTheAddress) {
    StartWithExtraIds(SimHost::FailPolicy::kGoOn);
    std::optional<bool> passed = host().Call([&] { return alg->IDCheck(); });
    ASSERT_TRUE(passed.has_value());
    // The result is still true, because the host let the check go on after both mismatches.
    EXPECT_TRUE(*passed);
    ASSERT_EQ(host().fail_reports.size(), 2u);
    // The second extra ID differs; the third has no setting and is compared
    // with all ones, past the device's last ID byte.
    EXPECT_EQ(host().fail_reports[0].address, 0xED01u);
    EXPECT_EQ(host().fail_reports[0].data, 0x16);
    EXPECT_EQ(host().fail_reports[0].mask, 0x0F);
    EXPECT_EQ(host().fail_reports[1].address, 0xED02u);
    EXPECT_EQ(host().fail_reports[1].data, 0xFFFF);
    EXPECT_EQ(host().fail_reports[1].op, AlgorithmTypes::ID_CHECK);
}

TEST_F(IdCheck, AHostThatStopsEndsTheCheckFailed) {
    StartWithExtraIds(SimHost::FailPolicy::kStop);
    std::optional<bool> passed = host().Call([&] { return alg->IDCheck(); });
    ASSERT_TRUE(passed.has_value());
    EXPECT_FALSE(*passed);
    // The second extra ID ends the check, so the third, which would also differ, is never
    // compared.
    EXPECT_EQ(host().fail_reports.size(), 1u);
}

TEST_F(IdCheck, AWrongMakerIdFailsItsSocketAndTheOthersPass) {
    Start();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    // The fault is injected after power-up, whose own ID loop would otherwise have removed the
    // socket already.
    dev(2).InjectWrongId(0, 0x2C);
    std::optional<bool> passed = host().Call([&] { return alg->IDCheck(); });
    ASSERT_TRUE(passed.has_value());
    // The failed socket is dropped and the check passes for the three that remain.
    EXPECT_TRUE(*passed);
    ASSERT_EQ(host().fail_reports.size(), 1u);
    EXPECT_EQ(host().fail_reports[0].mask, 0x04);
    EXPECT_EQ(host().fail_reports[0].address, 0u);
    EXPECT_EQ(host().fail_reports[0].data, 0x98);
}

}  // namespace
}  // namespace nand1test
