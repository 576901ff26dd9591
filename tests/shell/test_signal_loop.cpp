// The load-module entry: hand-over, destroy and unknown signals.
#include <gtest/gtest.h>

#include "LM_Phapi.h"
#include "LoadModule.h"
#include "platform/os.h"
#include "sim/SimProgrammer.h"

namespace {

// Load is left to each test, because some must prepare state before the module starts. Unload sits
// in TearDown so that it also runs after a failed ASSERT; one test unloads by itself and then
// passes through here a second time.
class SignalLoop : public ::testing::Test {
protected:
    void TearDown() override { programmer.Unload(); }
    sim::SimProgrammer programmer;
};

TEST_F(SignalLoop, HandOverRegistersTheHostAndAnswersWithTheAlgorithm) {
    programmer.Load();
    VaskAlgorithm* a = programmer.HandOver();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_prog_api_p, &programmer.host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &programmer.host());
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(a->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    EXPECT_TRUE(programmer.Destroy());
    // The whole text is compared, which fixes the order too: the algorithm is constructed before
    // the host's pointer arrives.
    EXPECT_EQ(programmer.DebugText(),
              "VaskAlgorithm Constructed\n"
              "StdNand CtorInit\n"
              "LmAlgInit():  Received ptr to ProgAPI\n"
              "LmAlgInit():  Sent ptr to VaskAlgorithm.\n"
              "VaskAlg Destruct: manual delete from LM_Phapi buffer\n"
              "StdNand dtor\n");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
}

TEST_F(SignalLoop, DestroyBeforeHandOverDestroysTheAlgorithmAndALateHandOverIsDropped) {
    programmer.Load();
    EXPECT_TRUE(programmer.Destroy());
    EXPECT_NE(programmer.DebugText().find("StdNand dtor\n"), std::string::npos);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0);
    // The hand-over that comes after is an unknown signal of the loop.
    EXPECT_EQ(programmer.HandOver(300), nullptr);
    EXPECT_TRUE(programmer.Destroy());
    EXPECT_NE(programmer.DebugText().find("LmAlgInit(): Received unknown signal\n"), std::string::npos);
    // A dropped hand-over must not leave its host registered.
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST_F(SignalLoop, TwoDestroysAreBothAnsweredWithOneDestruction) {
    programmer.Load();
    ASSERT_NE(programmer.HandOver(), nullptr);
    EXPECT_TRUE(programmer.Destroy());
    EXPECT_TRUE(programmer.Destroy());
    std::string d = programmer.DebugText();
    // The first and last positions coincide when the line was written once.
    EXPECT_EQ(d.find("StdNand dtor\n"), d.rfind("StdNand dtor\n"));
}

// Two unknown signals are sent, the second hand-over and signal 99, so the report is searched for
// again beyond its first position.
TEST_F(SignalLoop, ASecondHandOverAndOtherSignalsAreReportedAndDropped) {
    programmer.Load();
    ASSERT_NE(programmer.HandOver(), nullptr);
    EXPECT_EQ(programmer.HandOver(300), nullptr);
    programmer.SendSignal(99);
    EXPECT_TRUE(programmer.Destroy());
    std::string d = programmer.DebugText();
    size_t first = d.find("LmAlgInit(): Received unknown signal\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(d.find("LmAlgInit(): Received unknown signal\n", first + 1), std::string::npos);
    // Every signal buffer was freed (the module frees the one it received
    // after answering, so look once its process has ended).
    programmer.Unload();
    EXPECT_EQ(os::signal_buffers_live(), 0u);
}

TEST_F(SignalLoop, WhenBuildingFailsTheHandOverGoesUnansweredAndDestroyIsStillAnswered) {
    // A full pool makes building the algorithm fail before any host is known.
    for (int i = 0; i < LM_Phapi::POOL_MAX_BUFFERS; ++i) LM_Phapi::AlignedBufGet(8);
    programmer.Load();
    EXPECT_EQ(programmer.HandOver(300), nullptr);
    EXPECT_TRUE(programmer.Destroy());
    std::string d = programmer.DebugText();
    // The failure shows only in the debug text. With no algorithm to hand out, the loop treats the
    // hand-over as an unknown signal and answers just the destroy.
    EXPECT_NE(d.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
    EXPECT_NE(d.find("LmAlgInit(): Received unknown signal\n"), std::string::npos);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

}  // namespace
