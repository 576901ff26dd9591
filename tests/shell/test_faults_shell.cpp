// The shell as the host sees it, with expectations taken from what the
// shell is meant to do rather than from its constants: a raise during the
// hand-over, destruction by type, line ends in the event log, the pool's
// sizes, the FlashAlg default lines and the facade operations that nothing
// in the module calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"
#include "support/ModuleFixture.h"

namespace {

using sim::SimController;
using sim::SimSocketBoard;
using testsupport::LoadedModule;

// ---- The hand-over ----------------------------------------------------------

TEST(HandOver, ARaiseEndsTheHandOverWithItsMessageAndTheHostGoesOn) {
    {
        // The inner block ends this programmer's life before the second one is built. Both drive
        // the same static LM_Phapi state, so the second half only means something once the first
        // module is unloaded.
        sim::SimProgrammer::Options o;
        o.board = SimController::BOARD_NONE;  // the facade cannot tell the board
        sim::SimProgrammer programmer(o);
        programmer.Load();
        EXPECT_EQ(programmer.HandOver(), nullptr);
        // This is an ASSERT because the next lines index errors[0], which must not happen on an
        // empty list.
        ASSERT_EQ(programmer.host().errors.size(), 1u);
        EXPECT_EQ(programmer.host().errors[0].code, static_cast<unsigned>(EXC_BOARD_TYPE));
        EXPECT_EQ(programmer.host().errors[0].message, "unable to determine Controller Board type");
        EXPECT_TRUE(programmer.module_ended());
        // The algorithm went with the module's process.
        EXPECT_NE(programmer.DebugText().find("StdNand dtor\n"), std::string::npos);
        // The raise must also give back the algorithm's pool buffer. A count left above 0 would
        // carry over into the next load, since the counter is static.
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
        EXPECT_FALSE(programmer.Destroy());  // nothing left to answer
        programmer.Unload();
    }
    // The next load on a good board works as ever.
    sim::SimProgrammer programmer;
    programmer.Load();
    ASSERT_NE(programmer.HandOver(), nullptr);
    EXPECT_TRUE(programmer.host().errors.empty());
    EXPECT_TRUE(programmer.Destroy());
    programmer.Unload();
}

// ---- Destruction by type ----------------------------------------------------

int g_destroyed = 0;

// Stands in for an algorithm of a chosen type. It is built on the real device tables, so the
// FlashAlg64 constructor gets ordinary arguments, and it counts its destructor runs in
// g_destroyed.
class TypedAlg : public FlashAlg64 {
public:
    explicit TypedAlg(uint32_t type)
        : FlashAlg64(&TOS_TY9A0A111582KA_TFBGA130_DevParms, TOS_TY9A0A111582KA_TFBGA130_DevPins,
                     TOS_TY9A0A111582KA_TFBGA130_DevSectors) {
        // Set after the base constructor has run, so it replaces whatever type that left. The cast
        // lets through combined values such as 5 | ALIGNED.
        m_AlgoType = static_cast<AlgorithmTypes::ALGO_TYPE_E>(type);
    }
    // Being virtual, this also runs when the object is deleted through a base pointer, which is
    // what makes g_destroyed a usable witness.
    ~TypedAlg() override { ++g_destroyed; }
};

class Destruct : public LoadedModule {};

// Each case builds an object on the heap or in the pool, hands it to AlgorithmDestruct and then
// checks the counter. Where nothing was destroyed the test cleans up itself, so the pool count
// must match in either event.
TEST_F(Destruct, OnlyTheFamiliesOfThisModuleAreDestroyedByTheirAnsweredType) {
    const uint32_t ALIGNED = AlgorithmTypes::ALGO_TYPE_ALIGNED_BUF;
    struct Case {
        // The value the object will answer as its type, with the aligned-buffer flag included
        // where a case wants it.
        uint32_t type;
        bool in_pool;
        bool destroyed;
    } cases[] = {
        {5, false, true},           // FlashAlg64 on the heap: deleted
        {5 | ALIGNED, true, false},  // answers 5 with the flag: no family, nothing happens
        {2, false, false},          // FlashAlg family: nothing in this module
        {6, false, false},
    };
    for (const auto& c : cases) {
        g_destroyed = 0;
        // Taken before the case asks for its buffer. The comparison is relative because the
        // fixture's own algorithm is still alive in the pool during the loop.
        const int live = LM_Phapi::pPSCurPtrNum;
        TypedAlg* a = nullptr;
        void* place = nullptr;
        if (c.in_pool) {
            // The size is that of the derived class, since a TypedAlg is what gets constructed in
            // the buffer.
            place = LM_Phapi::AlignedBufGet(sizeof(TypedAlg));
            a = new (place) TypedAlg(c.type);
        } else {
            a = new TypedAlg(c.type);
        }
        // The cast leaves only a FlashAlg pointer, so the concrete class is not visible in the
        // call and the answered type has to decide.
        VaskAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(a));
        EXPECT_EQ(g_destroyed, c.destroyed ? 1 : 0) << std::hex << c.type;
        // The counter is asked, not the object: after a successful destruction the pointer dangles
        // and must not be touched.
        if (g_destroyed == 0) {
            // Destructor and storage are handled apart because the storage has two origins: a pool
            // buffer goes back through AlignedBufFree, a heap block through operator delete. This
            // call raises g_destroyed too, which is why the expectation comes before it and the
            // loop resets the counter.
            a->~TypedAlg();
            if (c.in_pool) LM_Phapi::AlignedBufFree(place);
            else ::operator delete(a);
        }
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, live);
    }
    // The module's own algorithm answers its type without the flag and is
    // destroyed from the pool.
    EXPECT_TRUE(programmer->Destroy());
    EXPECT_NE(debug().find("StdNand dtor\n"), std::string::npos);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
}

// ---- Line ends --------------------------------------------------------------

class LineEnds : public LoadedModule {};

// Line ends in any of the forms \r\n, \r and \n split the text into separate log entries. Empty
// pieces give no entry: "first\r\n\r\nsecond" yields two lines, not three. The 85-character line
// must arrive whole.
TEST_F(LineEnds, NoLineEndReachesTheEventLog) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"first\r\n\r\nsecond", {"first", "second"}},
        {std::string(85, 'x') + "\r\ny", {std::string(85, 'x'), "y"}},
    };
    for (const auto& c : cases) {
        // The log accumulates across posts, so without clearing it a case would be compared with
        // the lines of earlier cases as well.
        host().evtlog.clear();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(host().evtlog, c.lines);
        for (const auto& l : host().evtlog) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
    }
}

// ---- The pool ---------------------------------------------------------------

class PoolSizes : public LoadedModule {};

// The size a request takes is measured as the distance to the buffer handed out right after it. A
// request of 9 takes three 4-byte words, 12, or two 8-byte words, 16; a request of 5 takes 8 under
// both roundings.
TEST_F(PoolSizes, RequestsTakeWholeWordsAndZeroTakesOne) {
    // The target rounds to 4 bytes; this host rounds to its pointer size so
    // that objects with pointers stay aligned.
    const bool wide = sizeof(void*) == 8;
    struct Case {
        unsigned request, takes;
    } cases[] = {{0, wide ? 8u : 4u}, {1, wide ? 8u : 4u}, {5, 8}, {8, 8}, {9, wide ? 16u : 12u}};
    for (const auto& c : cases) {
        auto* a = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(c.request));
        // This buffer only marks where the first one ends; its own size does not matter.
        auto* b = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(1));
        EXPECT_EQ(static_cast<unsigned>(b - a), c.takes) << c.request;
        // Both buffers go back in each round, so no case holds pool entries while the next one
        // measures.
        LM_Phapi::AlignedBufFree(b);
        LM_Phapi::AlignedBufFree(a);
    }
}

// ---- FlashAlg defaults ------------------------------------------------------

struct DefaultLine {
    // Used only to label a failing expectation.
    const char* name;
    // The source line that the raise is expected to report to the host.
    uint16_t line;
    // Calls one default by its qualified name, FlashAlg::X, which bypasses virtual dispatch. The
    // default body therefore runs even where the loaded algorithm overrides it.
    std::function<int(FlashAlg&)> call;
    // What the call gives when the host lets the raise return.
    int result;
};

class FlashAlgDefaults : public LoadedModule {};

TEST_F(FlashAlgDefaults, EachRaisesWithItsLine) {
    // For PowerUp and PowerDown the comma operator drops the call's own result and yields -1, so
    // the -1 merely shows that control came back.
    const DefaultLine lines[] = {
        {"PowerUp", 28, [](FlashAlg& a) { return a.FlashAlg::PowerUp(), -1; }, -1},
        {"PowerDown", 34, [](FlashAlg& a) { return a.FlashAlg::PowerDown(), -1; }, -1},
        {"IDCheck", 40, [](FlashAlg& a) { return int(a.FlashAlg::IDCheck()); }, 0},
        {"BlankCheck", 47, [](FlashAlg& a) { return int(a.FlashAlg::BlankCheck()); }, 2},
        {"Erase", 54, [](FlashAlg& a) { return int(a.FlashAlg::Erase()); }, 2},
        {"Program", 61, [](FlashAlg& a) { return int(a.FlashAlg::Program()); }, 2},
        {"Protect", 68, [](FlashAlg& a) { return int(a.FlashAlg::Protect()); }, 2},
        {"Verify", 75, [](FlashAlg& a) { return int(a.FlashAlg::Verify()); }, 2},
        {"Read", 82, [](FlashAlg& a) { return int(a.FlashAlg::Read()); }, 2},
        {"EraseBlock", 90, [](FlashAlg& a) { return a.FlashAlg::EraseBlock(0); }, 0},
        {"ProgramBlock", 98, [](FlashAlg& a) { return a.FlashAlg::ProgramBlock(0); }, 0},
        {"ProtectBlock", 106, [](FlashAlg& a) { return a.FlashAlg::ProtectBlock(0); }, 0},
        {"Function1", 115, [](FlashAlg& a) { return a.FlashAlg::Function1(nullptr, 0); }, 0},
        {"Function2", 124, [](FlashAlg& a) { return a.FlashAlg::Function2(nullptr, 0); }, 0},
        {"Function3", 133, [](FlashAlg& a) { return a.FlashAlg::Function3(nullptr, 0); }, 0},
        {"Op1", 142, [](FlashAlg& a) { return a.FlashAlg::Op1(nullptr, 0); }, 0},
        {"Op2", 151, [](FlashAlg& a) { return a.FlashAlg::Op2(nullptr, 0); }, 0},
        {"Op3", 160, [](FlashAlg& a) { return a.FlashAlg::Op3(nullptr, 0); }, 0},
    };
    FlashAlg& alg = *static_cast<FlashAlg*>(algorithm);
    // A second host whose raise comes back to the caller, needed to reach the return statement
    // behind each raise.
    testsupport::ReturningHost lenient;
    for (const auto& l : lines) {
        host().errors.clear();
        // An empty result means that the raise cut the call short and the lambda never delivered a
        // value.
        EXPECT_FALSE(host().Call([&] { return l.call(alg); }).has_value()) << l.name;
        // Exactly one raise is required, and the following lines index it.
        ASSERT_EQ(host().errors.size(), 1u) << l.name;
        EXPECT_EQ(host().errors[0].code, static_cast<unsigned>(EXC_NOT_IMPLEMENTED)) << l.name;
        EXPECT_EQ(host().errors[0].file, "include\\FlashAlg") << l.name;
        EXPECT_EQ(host().errors[0].line, l.line) << l.name;
        EXPECT_FALSE(host().errors[0].has_message) << l.name;
        // A host that lets the raise return gets the default's value.
        alg.m_flash_api_p = &lenient;
        EXPECT_EQ(l.call(alg), l.result) << l.name;
        // The fixture's host must be back before the next round, or its raise would miss
        // host().errors. It also keeps the algorithm from holding a pointer to the local host once
        // the test returns.
        alg.m_flash_api_p = &host();
    }
}

// ---- Facade operations without a caller ------------------------------------

class FacadeOps : public LoadedModule {
protected:
    SimSocketBoard& board() { return programmer->board(); }
    // The checks ask the simulated board for a register's value, while the setters below write
    // over the bus at the register's address.
    uint16_t Reg16(int index) { return board().HostReg16(index); }
    uint32_t Reg32(int index) { return board().HostReg32(index); }
    void SetReg16(int index, uint16_t v) { bus::Reg16(SimSocketBoard::HostRegAddr(index)).Write(v); }
    void SetReg32(int index, uint32_t v) { bus::Reg32(SimSocketBoard::HostRegAddr(index)).Write(v); }
};

// Traced for n = 3 and 0xFFFF: keeping bits 0-7, 10 and 11 leaves 0x0CFF, the read-back number 2
// adds 0x0200 and the enable bit of DUT 2 adds 0x4000, giving 0x4EFF. With n = 0 neither part is
// added and 0x0CFF remains.
TEST_F(FacadeOps, SingleSocketModeKeepsTheOtherSelectBits) {
    // DUT select: bits 0-7, 10 and 11 stay; bits 8-9 take the read-back DUT
    // n - 1 and bits 12-15 enable DUT n - 1 alone.
    struct Case {
        unsigned short n;
        uint16_t before, after;
    } cases[] = {{0, 0xFFFF, 0x0CFF}, {1, 0xFFFF, 0x1CFF}, {3, 0xFFFF, 0x4EFF}, {4, 0x0000, 0x8300},
                 {2, 0xF3A5, 0x21A5}};
    for (const auto& c : cases) {
        SetReg16(SimSocketBoard::REG_DUT_SELECT, c.before);
        // Starting from zero proves that the 0x200 seen below was set by this call.
        SetReg16(SimSocketBoard::REG_MODE, 0);
        theLM_Phapi.SetSingleSktMode(c.n);
        EXPECT_EQ(Reg16(SimSocketBoard::REG_DUT_SELECT), c.after) << c.n;
        EXPECT_EQ(Reg16(SimSocketBoard::REG_MODE) & 0x200, 0x200);
    }
}

TEST_F(FacadeOps, RegisterBitsOfTheOtherOperations) {
    // Socket mask: DUT i is bit 3 - i.
    SetReg16(SimSocketBoard::REG_DUT_SELECT, 0x3000);  // DUTs 0 and 1
    // 0x3000 has enable bits 12 and 13, DUTs 0 and 1, which map to mask bits 3 and 2: 0xC.
    EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), 0xC);
    SetReg16(SimSocketBoard::REG_DUT_SELECT, 0x4000);  // DUT 2
    EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), 0x2);

    // Address shift: NAND mode 0x2 set when (byte swap ? flag : not flag).
    struct Shift {
        // The four rows cover the whole truth table; the bit is set exactly when swap and flag are
        // equal.
        bool swap, flag, set;
    } shifts[] = {{false, false, true}, {false, true, false}, {true, true, true}, {true, false, false}};
    for (const auto& s : shifts) {
        // The byte swap has to be in force first, because the meaning of the address shift flag
        // depends on it.
        theLM_Phapi.EnableHWByteSwap(s.swap);
        EXPECT_EQ((Reg16(SimSocketBoard::REG_DUT_SELECT) & 0x800) != 0, s.swap);
        theLM_Phapi.EnableAddressShift(s.flag);
        EXPECT_EQ((Reg16(SimSocketBoard::REG_NAND_MODE) & 0x2) != 0, s.set) << s.swap << s.flag;
    }
    struct Wide {
        int mode;
        uint16_t bits;
    } wides[] = {{1, 0x400}, {0, 0x2}, {2, 0}};
    for (const auto& w : wides) {
        // The start value has both shift bits, 0x400 and 0x2, plus the unrelated 0x4. Each mode
        // must therefore clear the bit it does not use and leave 0x4 alone: mode 1 ends at 0x0404,
        // mode 0 at 0x0006, mode 2 at 0x0004.
        SetReg16(SimSocketBoard::REG_NAND_MODE, 0x0406);
        theLM_Phapi.Set32BitAddressShift(w.mode);
        EXPECT_EQ(Reg16(SimSocketBoard::REG_NAND_MODE), 0x0004 | w.bits) << w.mode;
    }

    theLM_Phapi.SetGNGWSBit(true);
    EXPECT_EQ(Reg16(SimSocketBoard::REG_MODE) & 0x80, 0x80);
    theLM_Phapi.SetGNGWSBit(false);
    EXPECT_EQ(Reg16(SimSocketBoard::REG_MODE) & 0x80, 0);

    // The start values have neighbours set around the bits under test. Switching on may clear only
    // bit 31 of the drive register and put 0x5A only into bits 16-23 of the route register.
    SetReg32(SimSocketBoard::REG_PIN_DRIVE, 0x80000001);
    SetReg32(SimSocketBoard::REG_PIN_ROUTE, 0xFF00FF00);
    theLM_Phapi.OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0x5A));
    EXPECT_EQ(Reg32(SimSocketBoard::REG_PIN_DRIVE), 0x00000001u);
    EXPECT_EQ(Reg32(SimSocketBoard::REG_PIN_ROUTE), 0xFF5AFF00u);
    EXPECT_EQ(Reg16(SimSocketBoard::REG_MODE) & 0x1000, 0x1000);
    theLM_Phapi.OSC_Control_A31(false, static_cast<AlgorithmTypes::OSC_FREQ_E>(0));
    EXPECT_EQ(Reg32(SimSocketBoard::REG_PIN_DRIVE), 0x80000001u);
    EXPECT_EQ(Reg16(SimSocketBoard::REG_MODE) & 0x1000, 0);

    theLM_Phapi.ScopePinSet(true);
    // The pin is bit 0x80 of the upper half of the 32-bit word, hence the shift by 16.
    EXPECT_EQ((board().Reg32At(SimSocketBoard::OFF_SCOPE) >> 16) & 0x80, 0x80u);
    theLM_Phapi.ScopePinSet(false);
    EXPECT_EQ((board().Reg32At(SimSocketBoard::OFF_SCOPE) >> 16) & 0x80, 0u);
}

TEST_F(FacadeOps, VersionFailureRecordBoundsAndAllocationTracking) {
    board().SetVersion(0xF111, 7);
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), 0xF111);

    // Call takes the raise, so the test goes on after it. A DUT of -1 is just below the lowest
    // number accepted.
    host().Call([] {
        AlgorithmTypes::DEV_OP_E op;
        UL addr[2];
        theLM_Phapi.SocketFailStatusGet(-1, op, addr);
    });
    ASSERT_EQ(host().errors.size(), 1u);
    EXPECT_EQ(host().errors[0].code, static_cast<unsigned>(EXC_ASSERT));
    EXPECT_EQ(host().errors[0].message, "assert failed: nDUT>=0");

    // One record per allocation, the file name cut to 100 characters;
    // removing an unknown pointer changes nothing.
    const std::string long_name(120, 'f');
    // The addresses are made-up numbers used as keys; the dump prints them back as hexadecimal.
    AddMallocInfo(reinterpret_cast<void*>(0x1234), 10, "..\\a");
    AddMallocInfo(reinterpret_cast<void*>(0xBEEF), 20, long_name.c_str());
    AddMallocInfo(reinterpret_cast<void*>(0x5678), 30, "..\\c");
    RemoveMallocInfo(reinterpret_cast<void*>(0x5678));
    RemoveMallocInfo(reinterpret_cast<void*>(0x9999));
    // Emptied just before the dump, so the exact comparison sees nothing but the dump's own text.
    programmer->ClearDebugText();
    DumpMallocInfo();
    EXPECT_EQ(debug(), "DumpMallocInfo:\n"
                       "MALLOC: p=0x1234, ..\\a line 10\n"
                       "MALLOC: p=0xBEEF, " + std::string(100, 'f') + " line 20\n");
    // The two remaining records are removed so that they do not stay behind after the test.
    RemoveMallocInfo(reinterpret_cast<void*>(0x1234));
    RemoveMallocInfo(reinterpret_cast<void*>(0xBEEF));
}

}  // namespace
