// Device access primitives: address cycles, translation per socket and die,
// socket selection, busy waits and failure reports, page writes to all
// sockets, per socket and to one socket.
#include "RecordingScheme.h"

namespace nand1test {
namespace {

using sim::SimHost;
using sim::SimSocketBoard;

// Works on an initialized algorithm object and calls its primitives directly, without running a
// whole operation. DUT d sits in socket 4 - d, so masks count one way and socket numbers the
// other: DUT 0 is socket 4, mask bit 0x01; DUT 3 is socket 1, mask bit 0x08.
class Access : public Nand1Test {
protected:
    // A failed ASSERT in here leaves this helper only; the calling test is marked as failed but
    // runs on.
    void StartInitialized(bool powerUp = false) {
        Start();
        ASSERT_TRUE(Init()) << Errors();
        if (powerUp) {
            ASSERT_TRUE(PowerUp()) << Errors();
        }
        // Start, Init and PowerUp leave host calls of their own behind. Clearing them lets a test
        // compare the complete call list with what it caused itself.
        host().calls.clear();
        host().fail_reports.clear();
    }
    // Tests that call BlkAddSet or BusyWait on their own select the devices this way first, since
    // they bypass the operation around those calls.
    void ChipEnableLow() {
        host().Call([&] { alg->m_nand_api_p->PinSet(alg->m_pinCE, PIN_LOW); });
    }
    // Picks the cycles of one kind out of the board trace in bus order. The trace must have been
    // switched on with EnableTrace before the call under test.
    std::vector<uint16_t> TraceOf(SimSocketBoard::CycleKind kind) {
        std::vector<uint16_t> out;
        for (const auto& c : board().Trace())
            if (c.kind == kind) out.push_back(c.value);
        return out;
    }
};

// One address set-up: the value put into m_AleStyle, the last argument of BlkAddSet, and the
// address bytes expected on the bus in order.
struct AddressCase {
    UL style;
    bool rowOnly;
    std::vector<uint16_t> bytes;
};

// The row goes out low byte first, after the column bytes. Styles 0 and 1 send one column byte,
// styles 2 and 3 two; styles 1 and 3 add a third row byte, which is 0x00 for row 0x1905. A
// row-only set-up drops just the column bytes.
TEST_F(Access, AddressCyclesFollowTheAddressStyle) {
    StartInitialized();
    // Page 5 of device block 100, 64 pages a block: row 6405 = 0x1905.
    const AddressCase cases[] = {
        {2, false, {0x00, 0x00, 0x05, 0x19}},
        {2, true, {0x05, 0x19}},
        {0, false, {0x00, 0x05, 0x19}},
        {0, true, {0x05, 0x19}},
        {1, false, {0x00, 0x05, 0x19, 0x00}},
        {3, false, {0x00, 0x00, 0x05, 0x19, 0x00}},
        {3, true, {0x05, 0x19, 0x00}},
    };
    ChipEnableLow();
    board().EnableTrace(64);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << (c.rowOnly ? " row only" : ""));
        alg->m_AleStyle = c.style;
        // Each case is compared with the whole trace, so cycles of the case before, its reset
        // included, have to go first.
        board().ClearTrace();
        UL dieBlocks[4] = {100, 100, 100, 100};
        int result = -1;
        ASSERT_TRUE(Run([&] { result = alg->BlkAddSet(0x80, false, 100, dieBlocks, 5, 10, c.rowOnly); }));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(TraceOf(SimSocketBoard::CYCLE_ADDRESS), c.bytes);
        // Command 0x80 opened a page program that gets neither data nor a confirm. The reset ends
        // that sequence, so the next case starts with the devices idle.
        Run([&] { alg->ResetDevice(); });
    }
}

TEST_F(Access, EachSocketGetsItsOwnRowInTheStateMachineAddressSet) {
    StartInitialized();
    const UL dieBlocks[4] = {100, 101, 102, 103};
    UL set[5];
    // The set holds one word per address cycle and one byte per DUT within the word. The low row
    // bytes 05, 45, 85 and C5 of DUTs 0 to 3 therefore make 0xC5854505, and the shared high byte
    // makes 0x19191919.
    alg->GenerateDevAddr(dieBlocks, 5, set);
    // Rows 0x1905, 0x1945, 0x1985, 0x19C5: byte d of each word is DUT d's.
    const UL expected[5] = {0, 0, 0xC5854505u, 0x19191919u, 0};
    for (int w = 0; w < 5; ++w) EXPECT_EQ(set[w], expected[w]) << w;
    // With one column cycle instead of two, the row words move up from places 2 and 3 to places 1
    // and 2, and the unused tail stays zero.
    alg->m_AleStyle = 0;
    alg->GenerateDevAddr(dieBlocks, 5, set);
    const UL small[5] = {0, 0xC5854505u, 0x19191919u, 0, 0};
    for (int w = 0; w < 5; ++w) EXPECT_EQ(set[w], small[w]) << w;
    // This address is not the device row: the block is shifted by 12 bits whatever the pages per
    // block, so block 100 page 5 gives 0x64005, where the row is 0x1905.
    EXPECT_EQ(alg->DeviceAddrCompute(100, 5), (100u << 12) | 5u);
}

TEST_F(Access, TranslationUsesTheSchemeWithinItsRangeAndTheCallersBlocksBeyondIt) {
    // The bad blocks have to be set before Start builds the devices, and the power-up has to
    // follow so that the scheme knows them. On DUT 0 the good blocks run 0, 1, 2, 4, so block 3
    // lands on 4; the other DUTs keep 3.
    opt.bad[0] = {3, 5};
    Start();
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    UL phys[4] = {0, 0, 0, 0}, dieBlocks[4], dieIndex[4];
    ASSERT_TRUE(Run([&] { alg->BlockNumTranslate(3, phys, dieBlocks, dieIndex); }));
    EXPECT_EQ(std::vector<UL>(phys, phys + 4), (std::vector<UL>{4, 3, 3, 3}));
    EXPECT_EQ(std::vector<UL>(dieBlocks, dieBlocks + 4), (std::vector<UL>{4, 3, 3, 3}));
    EXPECT_EQ(std::vector<UL>(dieIndex, dieIndex + 4), (std::vector<UL>{0, 0, 0, 0}));

    // Beyond NumBlocksProgGet and NumBlocksReadGet (1004): the caller's blocks stand.
    UL given[4] = {1010, 1011, 1012, 1013};
    // The phys array is input as well as output: for a block beyond the scheme's range its values
    // are kept and handed on as die blocks. The die index may be left out with a null pointer.
    ASSERT_TRUE(Run([&] { alg->BlockNumTranslate(2000, given, dieBlocks, nullptr); }));
    EXPECT_EQ(std::vector<UL>(given, given + 4), (std::vector<UL>{1010, 1011, 1012, 1013}));
    EXPECT_EQ(std::vector<UL>(dieBlocks, dieBlocks + 4), (std::vector<UL>{1010, 1011, 1012, 1013}));
}

TEST_F(Access, DieBlocksAreRelativeToTheDieWhenTheDefinitionSaysSo) {
    Start();
    ASSERT_TRUE(Init()) << Errors();
    NandDieInfo dies[2] = {{0xA1, 8, 0, 1023}, {0xA1, 8, 1024, 2047}};
    // The die table below is a local array, so the algorithm's own pointer is kept here and put
    // back before the test ends; otherwise it would point at dead stack memory.
    NandDieInfo* own = alg->m_die_info_p;
    alg->m_die_info_p = dies;
    alg->m_dev_parms_p->DevFlags |= 0x1100;
    UL dieBlocks[4], dieIndex[4];
    // Block 1030 lies in the second die, which starts at 1024, so it is block 6 of die 1. With no
    // phys array the block number itself is what gets split.
    ASSERT_TRUE(Run([&] { alg->BlockNumTranslate(1030, nullptr, dieBlocks, dieIndex); }));
    EXPECT_EQ(dieBlocks[0], 6u);
    EXPECT_EQ(dieIndex[0], 1u);
    // With 0x1000 cleared and 0x100 still set, the die is still looked up but the block stays
    // absolute: 1030 on die 1.
    alg->m_dev_parms_p->DevFlags &= ~0x1000u;
    ASSERT_TRUE(Run([&] { alg->BlockNumTranslate(1030, nullptr, dieBlocks, dieIndex); }));
    EXPECT_EQ(dieBlocks[3], 1030u);
    EXPECT_EQ(dieIndex[3], 1u);
    alg->m_dev_parms_p->DevFlags &= ~0x1100u;
    alg->m_die_info_p = own;
}

// A scheme that gives a socket of the job no device block for a block must
// not have the data land on the device block of the image block's number.
TEST_F(Access, ABlockTheSchemeLeavesWithoutADeviceBlockOnASocketOfTheJobIsRefused) {
    Start();
    // The scheme is chosen by a host setting, so this has to come before the initialization that
    // builds it. The fields of g_scheme are read at each translation, which is why the loop below
    // can change the answer without initializing again.
    UseRecordingScheme();
    g_scheme.unmapped_block = 7;
    g_scheme.unmapped_dut = 2;
    ASSERT_TRUE(InitAndPowerUp()) << Errors();
    const struct {
        UL value;
        const char* message;
    } cases[] = {
        {0xFFFFFFFF, "No device block for block 7 on Skt2 (translated to 0xFFFFFFFF)"},
        {1024, "No device block for block 7 on Skt2 (translated to 0x400)"},
    };
    for (const auto& c : cases) {
        g_scheme.unmapped_value = c.value;
        UL phys[4] = {0, 0, 0, 0}, dieBlocks[4];
        // Run gives false when the call raises. DUT 2 is named as Skt2 in the message because 4 -
        // 2 is 2.
        EXPECT_FALSE(Run([&] { alg->BlockNumTranslate(7, phys, dieBlocks, nullptr); }));
        EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_OUT_OF_RANGE));
        EXPECT_EQ(LastError().message, c.message);
        // The address set-up that translates for itself refuses it too.
        EXPECT_FALSE(Run([&] { alg->BlkAddSet(0x80, false, 7, 0, 10, false); }));
        EXPECT_EQ(LastError().message, c.message);
    }
    // Without socket 2 in the job the block is fine.
    host().SetActiveSockets(SocketBits({1, 3, 4}));
    // The scheme still answers 1024 for DUT 2, left from the last case. The value is passed
    // through, not refused, because that socket is no longer in the job.
    UL phys[4] = {0, 0, 0, 0}, dieBlocks[4];
    EXPECT_TRUE(Run([&] { alg->BlockNumTranslate(7, phys, dieBlocks, nullptr); }));
    EXPECT_EQ(phys[2], 1024u);
    EXPECT_EQ(phys[1], 7u);
}

// The mask holds the failing DUTs passed to MisCompare. An answer of 1 means the operation goes
// on, 0 that it stops.
struct MisCompareCase {
    const char* name;
    SimHost::FailPolicy policy;
    UL wanted;  // sockets the algorithm keeps (SetDutsState) before the report
    unsigned char mask;
    unsigned char answer;
};
// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const MisCompareCase& c, std::ostream* os) { *os << c.name; }

// Two cases differ only in who is left. With 0x3 kept and DUT 0 failing, DUT 1 is still in the
// operation, so the host's stop counts. With 0x1 kept, DUT 0 was the last one, so DUTs 1 to 3,
// held out by the algorithm, carry the operation on.
const MisCompareCase MISCOMPARE_CASES[] = {
    {"HostGoesOn", SimHost::FailPolicy::kGoOnWhileActive, 0xF, 0x01, 1},
    {"HostStops", SimHost::FailPolicy::kStop, 0xF, 0x01, 0},
    // The host's stop stands while sockets are left in the operation.
    {"HostStopsWhileTheAlgorithmHoldsSocketsOut", SimHost::FailPolicy::kStop, 0x3, 0x01, 0},
    // No socket is left at the host, but those the algorithm holds out come
    // back: the operation goes on with them.
    {"NoSocketLeftButHeldOnesComeBack", SimHost::FailPolicy::kGoOnWhileActive, 0x1, 0x01, 1},
    {"EmptyMaskWithNothingHeld", SimHost::FailPolicy::kStop, 0xF, 0x00, 0},
    {"EmptyMaskWithSocketsHeld", SimHost::FailPolicy::kStop, 0x3, 0x00, 1},
};

// Access is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class MisCompareAnswer : public Access, public ::testing::WithParamInterface<MisCompareCase> {};

TEST_P(MisCompareAnswer, FollowsTheHostUnlessOnlyHeldSocketsAreLeft) {
    const MisCompareCase& c = GetParam();
    StartInitialized();
    host().SetFailPolicy(c.policy);
    bool any = false;
    ASSERT_TRUE(Run([&] { any = alg->SetDutsState(c.wanted); }));
    // 0xAA is neither answer, so a call that returns nothing useful cannot pass by chance.
    unsigned char answer = 0xAA;
    ASSERT_TRUE(Run([&] { answer = alg->MisCompare(AlgorithmTypes::PROGRAM, c.mask, 0x5003, 0x1234); }));
    EXPECT_EQ(answer, c.answer);
    // An empty mask names no failing socket, so the host is not asked and the answer depends only
    // on whether sockets are held out.
    if (c.mask == 0) {
        EXPECT_TRUE(host().fail_reports.empty());
        return;
    }
    ASSERT_EQ(host().fail_reports.size(), 1u);
    EXPECT_EQ(host().fail_reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().fail_reports[0].mask, c.mask);
    EXPECT_EQ(host().fail_reports[0].address, 0x5003u);
    EXPECT_EQ(host().fail_reports[0].data, 0x1234);
    // The failure is also recorded here, with the address split into two halves; 0x5003 fits into
    // the low one.
    EXPECT_EQ(theLM_Phapi.m_SocketFail[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(theLM_Phapi.m_SocketFail[0].addr_lo, 0x5003u);
    EXPECT_EQ(theLM_Phapi.m_SocketFail[0].addr_hi, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MisCompareAnswer, ::testing::ValuesIn(MISCOMPARE_CASES),
                         [](const ::testing::TestParamInfo<MisCompareCase>& info) { return info.param.name; });

TEST_F(Access, SocketSelectionBringsBackOnlyTheSocketsTheAlgorithmTookOut) {
    StartInitialized();
    bool any = true;
    ASSERT_TRUE(Run([&] { any = alg->SetDutsState(0); }));
    EXPECT_FALSE(any);
    // State 4 takes a socket out and state 1 brings it back. The calls go by DUT 0 to 3, hence
    // sockets 4 down to 1.
    EXPECT_EQ(host().calls, (std::vector<std::string>{"SocketStateSet(4,4)", "SocketStateSet(4,3)",
                                                      "SocketStateSet(4,2)", "SocketStateSet(4,1)"}));
    // One bit per DUT that the algorithm itself took out. This record is what tells its own
    // sockets from those the host left out.
    EXPECT_EQ(alg->m_DisabledDuts, 0xFu);
    ASSERT_TRUE(Run([&] { any = alg->SetDutsState(0xF); }));
    EXPECT_TRUE(any);
    EXPECT_EQ(alg->m_DisabledDuts, 0u);

    // Socket 1 (DUT 3) is out by the host's choice and stays out.
    host().SetActiveSockets(SocketBits({2, 3, 4}));
    host().calls.clear();
    // Mask 0x3 drops DUT 2 (socket 2); DUT 3 is out already and gets no call. The following 0xF
    // asks for all four but brings back socket 2 alone, leaving mask 0x07.
    ASSERT_TRUE(Run([&] { alg->SetDutsState(0x3); }));
    ASSERT_TRUE(Run([&] { alg->SetDutsState(0xF); }));
    EXPECT_EQ(host().calls, (std::vector<std::string>{"SocketStateSet(4,2)", "SocketStateSet(1,2)"}));
    EXPECT_EQ(host().ActiveDutMask(), 0x07);
}

// The result is a DUT mask with two special values: 0xFF when each active socket has data, so no
// selection is needed, and 0 when there is no data at all.
TEST_F(Access, PageDataModesGiveTheSocketsOfAPage) {
    StartInitialized();
    static const unsigned char page[1] = {0};
    const unsigned char* none[4] = {nullptr, nullptr, nullptr, nullptr};
    const unsigned char* all[4] = {page, page, page, page};
    const unsigned char* two[4] = {page, page, nullptr, nullptr};
    EXPECT_EQ(alg->CheckDutlife(BadBlockMgr::DATA_MODE_COMMON, all), 0xFF);
    EXPECT_EQ(alg->CheckDutlife(BadBlockMgr::DATA_MODE_COMMON, none), 0);
    EXPECT_EQ(alg->CheckDutlife(BadBlockMgr::DATA_MODE_PER_SOCKET, none), 0);
    EXPECT_EQ(alg->CheckDutlife(BadBlockMgr::DATA_MODE_PER_SOCKET, all), 0xFF);
    host().SetActiveSockets(SocketBits({2, 3, 4}));  // DUTs 0, 1 and 2
    // DUT 2 is active but has no page, so the answer is the real mask 0x03. Once DUT 2 is out, the
    // same pointers cover the active sockets and give 0xFF.
    EXPECT_EQ(alg->CheckDutlife(BadBlockMgr::DATA_MODE_PER_SOCKET, two), 0x03);
    host().SetActiveSockets(SocketBits({3, 4}));  // DUTs 0 and 1: all of them have data
    EXPECT_EQ(alg->CheckDutlife(BadBlockMgr::DATA_MODE_PER_SOCKET, two), 0xFF);
    EXPECT_EQ(StdNand::GetSocketEnumFromWord(5), 0);
    EXPECT_EQ(StdNand::GetSocketEnumFromWord(3), 3);
}

TEST_F(Access, ABusyWaitWithoutPollsSendsTheStatusCommandOnly) {
    StartInitialized();
    ChipEnableLow();
    board().EnableTrace(16);
    int result = -1;
    // The first argument is the number of polls. With 0 the status command 0x70 is sent and the
    // result is 0 without any status being read, so that result says nothing about the devices.
    ASSERT_TRUE(Run([&] { result = alg->BusyWait(0, AlgorithmTypes::READ, 0, true); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TraceOf(SimSocketBoard::CYCLE_COMMAND), std::vector<uint16_t>{0x70});
    EXPECT_TRUE(TraceOf(SimSocketBoard::CYCLE_STATUS_READ).empty());
}

TEST_F(Access, ADeviceThatStaysBusyIsReportedWhenTheCallerAsks) {
    StartInitialized();
    dev(1).SetStuckBusy();
    ChipEnableLow();
    int result = -1;
    // Without the report flag, running out of polls still returns 0 and leaves no report; a caller
    // that needs to know about a busy device has to pass true.
    ASSERT_TRUE(Run([&] { result = alg->BusyWait(3, AlgorithmTypes::PROGRAM, 0x1234, false); }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(host().fail_reports.empty());

    host().SetFailPolicy(SimHost::FailPolicy::kStop);
    ASSERT_TRUE(Run([&] { result = alg->BusyWait(3, AlgorithmTypes::PROGRAM, 0x1234, true); }));
    // The 1 comes from the host's stop policy after the report. Mask 0x02 names DUT 1, the one
    // that hangs.
    EXPECT_EQ(result, 1);
    ASSERT_EQ(host().fail_reports.size(), 1u);
    EXPECT_EQ(host().fail_reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().fail_reports[0].mask, 0x02);
    EXPECT_EQ(host().fail_reports[0].address, 0x1234u);
}

TEST_F(Access, ProtectAndTheSecuredOperationsSelectDieZeroAndPass) {
    StartInitialized();
    EXPECT_EQ(alg->Protect(), OP_PASS);
    EXPECT_EQ(alg->VerifySecProt(), OP_PASS);
    EXPECT_EQ(alg->ReadSecProt(), OP_PASS);
    EXPECT_NE(DebugText().find("StdNand::Protect()\n"), std::string::npos);
}

TEST_F(Access, APageForOneSocketReachesThatSocketOnly) {
    StartInitialized(true);
    // The counters are reset after the power-up, whose own device accesses would otherwise count
    // against the sockets that must stay untouched.
    for (int d = 0; d < 4; ++d) dev(d).ResetCounters();
    std::vector<unsigned char> data(2112);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    UL dieBlocks[4] = {12, 12, 12, 12};
    unsigned char result = 0xAA;
    ASSERT_TRUE(Run([&] { result = alg->PageProgramDut(2, 12, dieBlocks, 7, data.data(), 2112); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dev(2).ReadPage(12, 7), std::vector<uint8_t>(data.begin(), data.end()));
    for (int d : {0, 1, 3}) {
        EXPECT_EQ(dev(d).counters().programs, 0u);
        // The other devices must not see the data at all, which is stricter than finding their
        // page still erased.
        EXPECT_EQ(dev(d).counters().data_writes, 0u);
        EXPECT_TRUE(dev(d).IsPageErased(12, 7));
    }
    // The selection works by taking out DUTs 0, 1 and 3 (sockets 4, 3 and 1) for the write and
    // bringing them back in the same order afterwards.
    EXPECT_EQ(Calls("SocketStateSet"), (std::vector<std::string>{"SocketStateSet(4,4)", "SocketStateSet(4,3)",
                                                      "SocketStateSet(4,1)", "SocketStateSet(1,4)",
                                                      "SocketStateSet(1,3)", "SocketStateSet(1,1)"}));
    EXPECT_EQ(host().ActiveDutMask(), 0x0F);
}

TEST_F(Access, PerSocketPageDataGivesEachSocketItsOwnPage) {
    StartInitialized(true);
    std::vector<std::vector<unsigned char>> pages(4, std::vector<unsigned char>(2112));
    for (int d = 0; d < 4; ++d)
        for (size_t i = 0; i < 2112; ++i) pages[d][i] = static_cast<unsigned char>(i + 31 * d);
    const unsigned char* data[4] = {pages[0].data(), nullptr, pages[2].data(), pages[3].data()};
    UL dieBlocks[4] = {20, 20, 20, 20};
    // A page program by hand: chip enable, command 0x80 with the address, the data, the confirm,
    // the wait. The steps have to keep this order. A failed ASSERT inside leaves the lambda only,
    // skipping the rest of the sequence.
    ASSERT_TRUE(Run([&] {
        alg->m_nand_api_p->PinSet(alg->m_pinCE, PIN_LOW);
        ASSERT_EQ(alg->BlkAddSet(0x80, false, 20, dieBlocks, 3, 1000, false), 0);
        alg->PageProgramSet(data, 2112);
        // CLE is high just for the 0x10, so the devices take it as the program confirm and not as
        // one more data byte.
        alg->m_nand_api_p->SetCLE(true);
        alg->m_nand_api_p->m_DATA_REG.Write(0x10);
        alg->m_nand_api_p->SetCLE(false);
        EXPECT_EQ(alg->BusyWait(1000, AlgorithmTypes::PROGRAM, 0, true), 0);
    }));
    for (int d : {0, 2, 3}) EXPECT_EQ(dev(d).ReadPage(20, 3), std::vector<uint8_t>(pages[d].begin(), pages[d].end()));
    EXPECT_TRUE(dev(1).IsPageErased(20, 3));
    // The override used for per-socket data has to be back at 0, or it would still apply to later
    // bus cycles.
    EXPECT_EQ(board().HostReg16(SimSocketBoard::REG_OVERRIDE), 0);
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(Access, AddressCyclesOfAdaptersThatNeedItRunWithInterruptsMasked) {
    StartInitialized();
    ChipEnableLow();
    UL dieBlocks[4] = {100, 100, 100, 100};
    // Taken after the set-up, so that only sections added by the calls below are compared.
    const uint64_t before = programmer().bus().irq_mask_sections;
    ASSERT_TRUE(Run([&] { alg->BlkAddSet(0x80, false, 100, dieBlocks, 5, 10, false); }));
    EXPECT_EQ(programmer().bus().irq_mask_sections, before);
    alg->m_dev_parms_p->OptionFlags |= 0x100;
    ASSERT_TRUE(Run([&] { alg->BlkAddSet(0x80, false, 100, dieBlocks, 5, 10, false); }));
    alg->m_dev_parms_p->OptionFlags &= ~0x100u;
    // The four sections match two column and two row cycles. The depth of 0 below shows that each
    // masking was undone again.
    EXPECT_EQ(programmer().bus().irq_mask_sections, before + 4);  // one per address cycle
    EXPECT_EQ(programmer().bus().irq_mask_depth, 0);
}

}  // namespace
}  // namespace nand1test
