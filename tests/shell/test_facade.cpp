// The programmer-hardware facade: board detection, wait states, DUT masks,
// failure records, the aligned buffer pool and the clock.
#include <gtest/gtest.h>

#include "LM_Phapi.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"
#include "support/ModuleFixture.h"

namespace {

using sim::SimController;

// The facade with the simulated programmer on the bus and its host
// registered, but no module process running.
class Facade : public ::testing::Test {
protected:
    // Builds the simulated programmer and puts it on the bus, but does not register the host.
    // Settings and callbacks that initialisation reads must therefore be given between Start and
    // Register.
    void Start(SimController::BoardKind board, unsigned ws = 5, bool patch = false) {
        sim::SimProgrammer::Options o;
        o.board = board;
        o.wait_states = ws;
        o.or3_patch_bit = patch;
        programmer = std::make_unique<sim::SimProgrammer>(o);
        bus::Install(&programmer->bus());
        saved = os::set_debug_sink([this](const char* t, size_t n) { debug.append(t, n); });
    }
    // Takes the programmer off the bus while it still exists and returns the facade to its load
    // state. One test also calls this between two boards, so it must stand being run twice.
    void TearDown() override {
        os::set_debug_sink(saved);
        bus::Install(nullptr);
        LM_Phapi::ResetToLoadState();
    }
    // Registers the host, which initialises the facade; returns whether a
    // raise came out of it.
    bool Register() {
        // Call gives an empty result when a raise ends the lambda, hence the negation.
        return !programmer->host().Call([&] { LM_Phapi::LMRegisterAPI(&programmer->host()); }).has_value();
    }

    // Owns the bus and the host that the facade uses, so it must outlive their use.
    std::unique_ptr<sim::SimProgrammer> programmer;
    std::string debug;
    os::DebugSink saved;
};

TEST_F(Facade, BoardTypeAndSavedWaitStatesComeFromTheMemoryController) {
    struct Case {
        SimController::BoardKind board;
        int type;
    } cases[] = {{SimController::BOARD_1, 1}, {SimController::BOARD_2, 2}};
    for (const auto& c : cases) {
        // 7 differs from Start's default of 5, so the saved value must have been read from the
        // controller.
        Start(c.board, 7);
        EXPECT_FALSE(Register());
        EXPECT_TRUE(LM_Phapi::m_initialized);
        EXPECT_EQ(theLM_Phapi.m_BoardType, c.type);
        EXPECT_EQ(theLM_Phapi.m_SavedWS, 7);
        // Resets the facade so that the second board is detected afresh.
        TearDown();
    }
}

TEST_F(Facade, UnknownBoardRaisesAtInitialisationAndOnEveryWaitStateChange) {
    Start(SimController::BOARD_NONE);
    ASSERT_TRUE(Register());
    auto& errors = programmer->host().errors;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, static_cast<unsigned>(EXC_BOARD_TYPE));
    EXPECT_EQ(errors[0].message, "unable to determine Controller Board type");
    EXPECT_EQ(errors[0].file, "..\\LM_Phapi");

    // The failed initialisation does not block later calls; this one raises again with a message
    // of its own.
    programmer->host().Call([] { theLM_Phapi.SetFPGAAccessWS(3); });
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].message, "unknown Controller Board type");
}

TEST_F(Facade, WaitStatesAreWrittenIntoTheCycleLengthField) {
    Start(SimController::BOARD_1, 6);
    Register();
    auto& ctl = programmer->controller();
    programmer->host().Call([] { theLM_Phapi.SetFPGAAccessWS(12); });
    // The wait states sit in bits 4 to 7, so 12 is stored as 0xC0.
    EXPECT_EQ((ctl.or3 >> 4) & 0xF, 12u);
    EXPECT_EQ(ctl.or3 & 0xFFFF0000u, 0xFFFF0000u);  // nothing else touched
    // -1 brings back the value saved at initialisation, here 6, and not the one set last.
    programmer->host().Call([] { theLM_Phapi.SetFPGAAccessWS(-1); });
    EXPECT_EQ((ctl.or3 >> 4) & 0xF, 6u);

    // Out of range: refused, nothing written.
    uint32_t before = ctl.or3;
    // Four bits hold at most 15, so 16 is the first value refused. The register is compared as a
    // whole to show that no part was written.
    programmer->host().Call([] { theLM_Phapi.SetFPGAAccessWS(16); });
    EXPECT_EQ(ctl.or3, before);
    ASSERT_FALSE(programmer->host().errors.empty());
    EXPECT_EQ(programmer->host().errors.back().code, static_cast<unsigned>(EXC_BAD_PARAM));
    EXPECT_FALSE(programmer->host().errors.back().has_message);
}

TEST_F(Facade, Board2UsesOptionRegister0) {
    Start(SimController::BOARD_2, 4);
    Register();
    programmer->host().Call([] { theLM_Phapi.SetFPGAAccessWS(9); });
    // Board 1 keeps the same field in option register 3; here it is in register 0, at the same bit
    // position.
    EXPECT_EQ((programmer->controller().or0 >> 4) & 0xF, 9u);
}

TEST_F(Facade, PatchBitOfBoard1IsClearedWithADebugLine) {
    Start(SimController::BOARD_1, 3, true);
    Register();
    // Asking for the saved wait states is enough; the bit need not be cleared by setting a new
    // value.
    programmer->host().Call([] { theLM_Phapi.SetFPGAAccessWS(-1); });
    EXPECT_EQ(programmer->controller().or3 & 0x8000u, 0u);
    EXPECT_NE(debug.find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"), std::string::npos);
}

TEST_F(Facade, DebugSettingIsReadAtInitialisation) {
    Start(SimController::BOARD_1);
    // Set before Register, since the facade reads it during initialisation.
    programmer->host().SetSetting("Debug Messages in Eventlog", 1);
    Register();
    EXPECT_TRUE(theLM_Phapi.m_bDebugToEvtLog);
}

TEST_F(Facade, SocketFailRecordsFollowTheMask) {
    Start(SimController::BOARD_1);
    Register();
    // Mask 0x5 selects DUTs 0 and 2. The address is split into a high word of 0x1 in the first
    // entry and a low word of 0x23456789 in the second; the other DUTs keep no operation and
    // zeros.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0x5, 0x123456789ull);
    for (int d = 0; d < 4; ++d) {
        AlgorithmTypes::DEV_OP_E op;
        UL addr[2];
        theLM_Phapi.SocketFailStatusGet(d, op, addr);
        bool in_mask = (0x5 >> d) & 1;
        EXPECT_EQ(op, in_mask ? AlgorithmTypes::PROGRAM : AlgorithmTypes::NO_OP) << d;
        EXPECT_EQ(addr[0], in_mask ? 0x1u : 0u);
        EXPECT_EQ(addr[1], in_mask ? 0x23456789u : 0u);
    }
    programmer->host().Call([] {
        AlgorithmTypes::DEV_OP_E op;
        UL addr[2];
        // DUTs run from 0 to 3, so 4 is the first index out of range.
        theLM_Phapi.SocketFailStatusGet(4, op, addr);
    });
    ASSERT_FALSE(programmer->host().errors.empty());
    EXPECT_EQ(programmer->host().errors.back().message, "assert failed: nDUT<MAX_SOCKET_NUM");
}

TEST_F(Facade, DutMaskAndSocketMask) {
    Start(SimController::BOARD_1);
    programmer->host().SetActiveSockets(0x8);  // socket 4 only = DUT 0
    Register();
    EXPECT_EQ(ActiveDUTMaskGet(), 0x1);
    EXPECT_EQ(ActiveSocketMaskGet(), 0x8);
    // Changed after registration and still seen, so both masks follow the host's present setting.
    // The bits run in opposite directions: sockets 1 and 2 are 0x3, and DUTs 3 and 2 are 0xC.
    programmer->host().SetActiveSockets(0x3);  // sockets 1, 2 = DUTs 3, 2
    EXPECT_EQ(ActiveDUTMaskGet(), 0xC);
    EXPECT_EQ(ActiveSocketMaskGet(), 0x3);
}

TEST_F(Facade, SingleAndGangSocketModes) {
    Start(SimController::BOARD_1);
    Register();
    auto& host = programmer->host();
    // The number counts from 1: DUT 2 is bit 1 of the mask, so 0x2, and lies on socket 3.
    theLM_Phapi.SetSingleSktMode(2);
    unsigned short n = 0, s = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(&n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(&s));
    EXPECT_EQ(s, 3);
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0x2);
    theLM_Phapi.SetGangSktMode(0xF);
    // In gang mode there is no single DUT to read, and the false result says so.
    EXPECT_FALSE(theLM_Phapi.ActiveReadDUTGet(&n));
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xF);
    // 16 needs a fifth mask bit and 5 is past the last DUT. Both are refused and leave the gang
    // mask 0xF as it was.
    host.Call([] { theLM_Phapi.SetGangSktMode(16); });
    host.Call([] { theLM_Phapi.SetSingleSktMode(5); });
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].code, static_cast<unsigned>(EXC_BAD_PARAM));
    EXPECT_EQ(host.errors[1].code, static_cast<unsigned>(EXC_BAD_PARAM));
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xF);
}

TEST_F(Facade, InitialisationCallbacksRunInOrderAndTheEleventhIsDropped) {
    Start(SimController::BOARD_1);
    // The callbacks are plain function pointers, so their lambdas cannot capture; a static can be
    // used without capturing. It keeps its content between runs, hence the clear below.
    static std::vector<int>* order = new std::vector<int>();
    order->clear();
    void (*cbs[])() = {[] { order->push_back(0); }, [] { order->push_back(1); }};
    LM_Phapi::InitCallbackSet(cbs[0]);
    LM_Phapi::InitCallbackSet(cbs[1]);
    // Fills slots 2 to 9, which makes ten with the two above, so the next one finds no room.
    for (int i = 2; i < 10; ++i) LM_Phapi::InitCallbackSet([] {});
    LM_Phapi::InitCallbackSet([] { order->push_back(99); });
    EXPECT_NE(debug.find("LM_Phapi::InitCallbackSet: Max exceeded\n"), std::string::npos);
    Register();
    // 99 is missing, so the dropped callback did not run.
    EXPECT_EQ(*order, (std::vector<int>{0, 1}));
    EXPECT_NE(debug.find("LM_Phapi: InitializeCallBack_0\n"), std::string::npos);
    EXPECT_NE(debug.find("LM_Phapi: InitializeCallBack_9\n"), std::string::npos);
}

TEST_F(Facade, ClockCountsMillisecondsAcrossWraps) {
    uint32_t now = 0;
    os::set_clock_source([&] { return now; });
    now = 4000000000u;
    // The source counts microseconds: 4000000000 divided by 1000.
    EXPECT_EQ(LM_Phapi::ClockMS(), 4000000u);
    now = 1000;  // the 32-bit microsecond clock wrapped
    // A full turn of 2^32 microseconds is 4294967 whole milliseconds, added to the 1 ms now on the
    // clock. The wrap shows as a reading lower than the one before, so these calls depend on their
    // order.
    EXPECT_EQ(LM_Phapi::ClockMS(), 1u + 4294967u);
    now = 2000000;
    // The reading went up this time, so the turn is still counted once.
    EXPECT_EQ(LM_Phapi::ClockMS(), 2000u + 4294967u);
    // The source refers to a local variable and must be removed before that goes out of scope.
    os::set_clock_source(nullptr);
}

// ---- The aligned buffer pool -------------------------------------------

class Pool : public Facade {
protected:
    void SetUp() override {
        Start(SimController::BOARD_1);
        Register();
    }
    // Turns a buffer's address into its distance from the start of the pool, so sizes and
    // alignment can be checked without knowing where the pool lies.
    static size_t Offset(void* p) { return static_cast<size_t>(static_cast<unsigned char*>(p) - LM_Phapi::PsHeapBuff); }
};

TEST_F(Pool, ThirteenBuffersLiveTheFourteenthRaisesAndChangesNothing) {
    // The buffers are small, so it is the limit on their number that is reached and not the pool's
    // size.
    for (int i = 0; i < 13; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(16), nullptr);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 13);
    auto r = programmer->host().Call([] { return LM_Phapi::AlignedBufGet(16); });
    EXPECT_FALSE(r.has_value());
    ASSERT_EQ(programmer->host().errors.size(), 1u);
    EXPECT_EQ(programmer->host().errors[0].code, static_cast<unsigned>(EXC_ALIGNED_BUF));
    EXPECT_EQ(programmer->host().errors[0].message, "too many elements allocated");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 13);
}

TEST_F(Pool, SizesRoundUpToTheGranuleAndZeroCountsAsOne) {
    const size_t g = LM_Phapi::POOL_GRANULE;
    void* a = LM_Phapi::AlignedBufGet(0);
    void* b = LM_Phapi::AlignedBufGet(5);
    void* c = LM_Phapi::AlignedBufGet(1);
    // If a request for 0 bytes took no room, the first two buffers would share an address.
    EXPECT_EQ(Offset(b) - Offset(a), g);             // 0 bytes take one granule
    // Rounds up to whole granules: with 8 it is (5 + 7) / 8 * 8 = 8.
    EXPECT_EQ(Offset(c) - Offset(b), (5 + g - 1) / g * g);  // 5 bytes take 8
    EXPECT_EQ(Offset(a) % g, 0u);
}

TEST_F(Pool, ExactFitSucceedsOneByteMoreRaises) {
    void* first = LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE - 64);
    ASSERT_NE(first, nullptr);
    void* last = LM_Phapi::AlignedBufGet(64);
    EXPECT_NE(last, nullptr);
    // The 64 bytes must be free again, so that the request for 65 fails by a single byte.
    LM_Phapi::AlignedBufFree(last);
    auto r = programmer->host().Call([] { return LM_Phapi::AlignedBufGet(65); });
    EXPECT_FALSE(r.has_value());
    ASSERT_EQ(programmer->host().errors.size(), 1u);
    EXPECT_EQ(programmer->host().errors[0].message, "unable to alloc 65 bytes");
    // The failed request took no slot; the large first buffer is still the live one.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1);
}

TEST_F(Pool, FreeIsLastInFirstOut) {
    void* a = LM_Phapi::AlignedBufGet(100);
    void* b = LM_Phapi::AlignedBufGet(100);
    LM_Phapi::AlignedBufFree(b);
    // The freed space is handed out again at once, at the same address.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(100), b);
    // The argument does not choose the buffer: even null releases the latest one. Two buffers are
    // live here, so the first two calls take both and the third finds nothing to do.
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);  // with none live: nothing
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
    // The pool is empty again, so the next buffer starts where the first one did.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a);
}

}  // namespace
