// Event-log writing, formatted debug output and raising without a host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LM_Phapi.h"
#include "platform/os.h"
#include "support/ModuleFixture.h"

namespace {

using testsupport::LoadedModule;
using Lines = std::vector<std::string>;

class EventLog : public LoadedModule {};

TEST_F(EventLog, TextsAreCutAtLineEndsThenAt85Characters) {
    // A text of 171 characters gives lines of 85, 85 and 1. Runs of carriage returns and line
    // feeds leave no empty lines, and the count of 85 starts anew after a line end, as the last
    // case shows.
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {std::string(170, 'a'), {std::string(85, 'a'), std::string(85, 'a')}},
        {std::string(171, 'b'), {std::string(85, 'b'), std::string(85, 'b'), "b"}},
        {"one\n\n\r\ntwo", {"one", "two"}},
        {"ends with a line feed\n", {"ends with a line feed"}},
        {"cr\rseparated\rtext", {"cr", "separated", "text"}},
        {"\n\nleading", {"leading"}},
        {"", {}},
        {std::string(85, 'c') + "\n" + std::string(86, 'd'), {std::string(85, 'c'), std::string(85, 'd'), "d"}},
    };
    for (const auto& c : cases) {
        // The host's log keeps growing, so it is emptied before the next text is posted.
        host().evtlog.clear();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(host().evtlog, c.lines) << "text: " << c.text;
    }
}

TEST_F(EventLog, HxPrintfGoesToTheEventLogWhenTheSettingIsOn) {
    theLM_Phapi.m_bDebugToEvtLog = true;
    int n = hx_printf("value %d\nnext", 42);
    // Counts the formatted characters with the line feed: 9 for the first line and 4 for the
    // second.
    EXPECT_EQ(n, 13);
    EXPECT_EQ(host().evtlog, (Lines{"value 42", "next"}));
    theLM_Phapi.m_bDebugToEvtLog = false;
    programmer->ClearDebugText();
    hx_printf("to debug %s\n", "output");
    EXPECT_EQ(debug(), "to debug output\n");
    // Still the two lines from before, so the second call reached the debug output alone.
    EXPECT_EQ(host().evtlog.size(), 2u);
}

TEST_F(EventLog, HxPrintfCutsAt999Characters) {
    programmer->ClearDebugText();
    std::string big(1500, 'x');
    int n = hx_printf("%s", big.c_str());
    // The result is the length after the cut, unlike snprintf, which would report 1500.
    EXPECT_EQ(n, 999);
    EXPECT_EQ(debug(), std::string(999, 'x'));
}

TEST_F(EventLog, ExcErrorMsgRaisesThroughTheHost) {
    // Call takes the raise, which would otherwise leave the test body.
    host().Call([] { ExcErrorMsg(EXC_GENERAL, 77, "..\\stdnand", "Missing parameter: X"); });
    ASSERT_EQ(host().errors.size(), 1u);
    EXPECT_EQ(host().errors[0].code, static_cast<unsigned>(EXC_GENERAL));
    EXPECT_EQ(host().errors[0].line, 77);
    EXPECT_EQ(host().errors[0].file, "..\\stdnand");
    EXPECT_EQ(host().errors[0].message, "Missing parameter: X");
}

// Without a registered host.
class NoHost : public ::testing::Test {
protected:
    // No module is loaded here; the sink just collects the debug text. It captures this fixture,
    // so TearDown has to replace it.
    void SetUp() override {
        saved = os::set_debug_sink([this](const char* t, size_t n) { debug.append(t, n); });
    }
    void TearDown() override {
        os::set_debug_sink(saved);
        LM_Phapi::ResetToLoadState();
    }
    std::string debug;
    os::DebugSink saved;
};

TEST_F(NoHost, FacadeRaiseWritesTheDebugLineAndReturns) {
    LM_Phapi::ExceptionThrow(EXC_GENERAL, 12, "..\\stdnand", "wrong");
    // Reaching this call shows that the first one returned. With a null message the colon and text
    // are dropped from the line.
    LM_Phapi::ExceptionThrow(EXC_BAD_PARAM, 13, "..\\LM_Phapi", nullptr);
    EXPECT_EQ(debug, "Error at ..\\stdnand line 12: wrong\nError at ..\\LM_Phapi line 13\n");
}

TEST_F(NoHost, HxPrintfBeforeInitialisationGoesToTheDebugOutput) {
    theLM_Phapi.m_bDebugToEvtLog = true;  // even with the flag on
    // The facade is not initialised, so the flag set above has no effect yet.
    hx_printf("early %d\n", 1);
    EXPECT_EQ(debug, "early 1\n");
}

}  // namespace
