// Algorithm base classes: the not-implemented defaults with their lines,
// the hand-over registration and destruction by type.
#include <gtest/gtest.h>

#include <functional>

#include "LM_Phapi.h"
#include "support/ModuleFixture.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"

namespace {

using testsupport::LoadedModule;
using testsupport::ReturningHost;

// A row is compared exactly with what the raise reports, so a default whose reported line moves
// needs its row changed as well.
struct DefaultCase {
    const char* name;
    const char* file;
    uint16_t line;
    // Calls the operation and returns its result as an int (void: -1).
    std::function<int(StdNand&)> call;
    // Checked with the host that lets the raise return; under the simulated host the call gives no
    // value at all.
    int result;
};

// GoogleTest finds this overload by the argument's type and prints the row's name on a failure
// instead of a dump of its bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

// Value-initialised, so its fields start at zero. The rows need it to pick the overloads that take
// a window.
ImagePageInfo g_window{};

// The qualified calls skip virtual dispatch. The rows Function1 to Op3 carry no qualifier, so an
// override added in StdNand would be reached there instead and its row would fail. PowerUp and
// PowerDown give no result to return, so the comma operator supplies -1.
const DefaultCase kDefaults[] = {
    {"PowerUp", "include\\FlashAlg64", 27, [](StdNand& a) { return a.FlashAlg64::PowerUp(), -1; }, -1},
    {"PowerDown", "include\\FlashAlg64", 33, [](StdNand& a) { return a.FlashAlg64::PowerDown(), -1; }, -1},
    {"IDCheck", "include\\FlashAlg64", 39, [](StdNand& a) { return int(a.FlashAlg64::IDCheck()); }, 0},
    {"BlankCheck", "include\\FlashAlg64", 46, [](StdNand& a) { return int(a.FlashAlg64::BlankCheck()); }, 2},
    {"Erase", "include\\FlashAlg64", 53, [](StdNand& a) { return int(a.FlashAlg64::Erase()); }, 2},
    {"Protect", "include\\FlashAlg64", 67, [](StdNand& a) { return int(a.FlashAlg64::Protect()); }, 2},
    {"Program", "include\\FlashAlg", 61, [](StdNand& a) { return int(a.FlashAlg::Program()); }, 2},
    {"Verify", "include\\FlashAlg", 75, [](StdNand& a) { return int(a.FlashAlg::Verify()); }, 2},
    {"Read", "include\\FlashAlg", 82, [](StdNand& a) { return int(a.FlashAlg::Read()); }, 2},
    {"ProgramWindow", "include\\FlashAlg64", 60,
     [](StdNand& a) { return int(a.FlashAlg64::Program(g_window)); }, 2},
    {"VerifyWindow", "include\\FlashAlg64", 74,
     [](StdNand& a) { return int(a.FlashAlg64::Verify(g_window)); }, 2},
    {"VerifySecProt", "include\\FlashAlg64", 90, [](StdNand& a) { return int(a.FlashAlg64::VerifySecProt()); }, 2},
    {"ReadWindow", "include\\FlashAlg64", 81,
     [](StdNand& a) { return int(a.FlashAlg64::Read(g_window)); }, 2},
    {"ReadSecProt", "include\\FlashAlg64", 96, [](StdNand& a) { return int(a.FlashAlg64::ReadSecProt()); }, 2},
    {"EraseBlock", "include\\FlashAlg64", 108, [](StdNand& a) { return a.FlashAlg64::EraseBlock(1); }, 0},
    {"ProgramBlock", "include\\FlashAlg64", 116, [](StdNand& a) { return a.FlashAlg64::ProgramBlock(1); }, 0},
    {"ProtectBlock", "include\\FlashAlg64", 124, [](StdNand& a) { return a.FlashAlg64::ProtectBlock(1); }, 0},
    {"Function1", "include\\FlashAlg64", 133, [](StdNand& a) { return a.Function1(nullptr, 0); }, 0},
    {"Function2", "include\\FlashAlg64", 142, [](StdNand& a) { return a.Function2(nullptr, 0); }, 0},
    {"Function3", "include\\FlashAlg64", 151, [](StdNand& a) { return a.Function3(nullptr, 0); }, 0},
    {"Op1", "include\\FlashAlg64", 160, [](StdNand& a) { return a.Op1(nullptr, 0); }, 0},
    {"Op2", "include\\FlashAlg64", 169, [](StdNand& a) { return a.Op2(nullptr, 0); }, 0},
    {"Op3", "include\\FlashAlg64", 178, [](StdNand& a) { return a.Op3(nullptr, 0); }, 0},
};

// Each default of the bases (called as the base's own operation, whatever
// StdNand overrides) raises EXC_NOT_IMPLEMENTED with its file and line and no
// message; a host that lets the raise return gets the default's value.
class Defaults : public ::testing::TestWithParam<DefaultCase> {
protected:
    // The module has to be loaded before it can hand over an algorithm. A fatal failure here makes
    // GoogleTest skip the test body, so nand() is not used on a null pointer; TearDown still runs.
    void SetUp() override {
        programmer.Load();
        algorithm = programmer.HandOver();
        ASSERT_NE(algorithm, nullptr);
    }
    void TearDown() override { programmer.Unload(); }
    // The cast goes down in two steps, from the handed-over base to FlashAlg and then to StdNand.
    // static_cast makes no run-time check, so this holds only while the hand-over yields a
    // StdNand.
    StdNand& nand() { return *static_cast<StdNand*>(static_cast<FlashAlg*>(algorithm)); }
    sim::SimProgrammer programmer;
    VaskAlgorithm* algorithm = nullptr;
};

// Runs the same default twice: first with a host whose raise abandons the call, then with one that
// comes back, which shows the value after the raise.
TEST_P(Defaults, RaiseNotImplementedWithTheirLine) {
    const DefaultCase& c = GetParam();
    sim::SimHost& host = programmer.host();
    // An empty result means the raise left the lambda before it could return a value.
    EXPECT_FALSE(host.Call([&] { return c.call(nand()); }).has_value());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].code, static_cast<unsigned>(EXC_NOT_IMPLEMENTED));
    EXPECT_EQ(host.errors[0].file, c.file);
    EXPECT_EQ(host.errors[0].line, c.line);
    EXPECT_FALSE(host.errors[0].has_message);

    // The same call through a host that returns from the raise.
    ReturningHost lenient;
    // The object raises through its own host pointer, so swapping that pointer is enough to
    // redirect the second call.
    nand().m_flash_api_p = &lenient;
    EXPECT_EQ(c.call(nand()), c.result);
    ASSERT_EQ(lenient.errors.size(), 1u);
    EXPECT_EQ(lenient.errors[0].line, c.line);
    // The lenient host is a local, so the object must point back to the simulated host before the
    // test ends and TearDown unloads the module.
    nand().m_flash_api_p = &host;
}

// The row names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllDefaults, Defaults, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return std::string(info.param.name); });

class Bases : public LoadedModule {};

TEST_F(Bases, ProgramWithoutAWindowThroughTheHostTableIsTheFlashAlgDefault) {
    FlashAlg* host_view = static_cast<FlashAlg*>(algorithm);
    EXPECT_FALSE(host().Call([&] { return host_view->Program(); }).has_value());
    ASSERT_EQ(host().errors.size(), 1u);
    EXPECT_EQ(host().errors[0].code, static_cast<unsigned>(EXC_NOT_IMPLEMENTED));
    EXPECT_EQ(host().errors[0].file, "include\\FlashAlg");
    EXPECT_EQ(host().errors[0].line, 61);
}

TEST_F(Bases, QueriesAnswerFromTheRecordsAndImagePagingIsSupported) {
    EXPECT_EQ(algorithm->GetDevParms(), &TOS_TY9A0A111582KA_TFBGA130_DevParms);
    EXPECT_EQ(algorithm->GetDevPins(), TOS_TY9A0A111582KA_TFBGA130_DevPins);
    EXPECT_EQ(algorithm->APITypeGet(), PROG_API_FLASH);
    // Starts as a non-null value, so finding null afterwards proves that IsSupported wrote to it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_TRUE(nand()->AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    // An unsupported type is answered with false even when there is nowhere to put a pointer.
    EXPECT_FALSE(nand()->AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    EXPECT_EQ(nand()->GetDevSectorGroups(), nullptr);
    EXPECT_EQ(nand()->GetDevParms64(), nullptr);
}

TEST_F(Bases, VaskInitializeCachesThePortsAndPowerSetsTheSupplies) {
    // The qualified call runs the base's own step, apart from whatever StdNand does in its
    // Initialize.
    nand()->VaskAlgorithm::Initialize();
    const auto& map = host().AddressMap();
    EXPECT_EQ(nand()->m_SktGangAddr[2].skt, map.skt_base);
    EXPECT_EQ(nand()->m_SktGangAddr[0].gang, map.gang_skt);
    EXPECT_EQ(nand()->m_CmpValueReg.addr(), map.gang_cmp);
    EXPECT_EQ(nand()->m_CmpMaskReg.addr(), map.aux);
    EXPECT_NE(debug().find("VaskAlgorithm Initialized\n"), std::string::npos);

    // Cleared so that the exact comparison below sees just the six supply calls. The levels 190,
    // 900 and 170 are those of the device record, and power-down sets the supplies to 0 in the
    // same order 1, 2, 3, not in reverse.
    host().calls.clear();
    nand()->VaskAlgorithm::PowerUp();
    nand()->VaskAlgorithm::PowerDown();
    EXPECT_EQ(host().calls, (std::vector<std::string>{"Supply1Set(190,1)", "Supply2Set(900,1)", "Supply3Set(170,1)",
                                                      "Supply1Set(0,1)", "Supply2Set(0,1)", "Supply3Set(0,1)"}));
}

// The object takes the new host in either case, but the facade's shared pointer stays on the old
// one when the object's interface type differs.
TEST_F(Bases, AHostOfAnotherInterfaceTypeIsNotRegistered) {
    sim::SimHost other;
    nand()->m_APIType = static_cast<PROG_API_TYPE_E>(1);
    nand()->ProgApiPtrSet(&other);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());
    EXPECT_EQ(nand()->m_flash_api_p, &other);
}

TEST_F(Bases, DestructionFreesExactlyTheAlgorithmsBuffer) {
    // Something the algorithm allocated after itself is released first, as
    // the pool is last-in first-out; the destruction then frees one buffer.
    int before = LM_Phapi::pPSCurPtrNum;
    // The algorithm object itself is the one live buffer, so the counts below go from 1 to 0.
    EXPECT_EQ(before, 1);
    VaskAlgorithm::AlgorithmDestruct(algorithm);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, before - 1);
    // Both messages are searched for as one string, so the destructor must run straight after the
    // first message with no output in between.
    EXPECT_NE(debug().find("VaskAlg Destruct: manual delete from LM_Phapi buffer\nStdNand dtor\n"),
              std::string::npos);
    // Null is accepted and leaves the count at 0.
    VaskAlgorithm::AlgorithmDestruct(nullptr);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

}  // namespace
