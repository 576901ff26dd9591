// The rig itself: the violation record of the device models, scripted
// answers to failure reports, the power-up scan's reports to a scheme built
// by id, and the plain-skip model.
#include <gtest/gtest.h>

#include "rig/Models.h"
#include "rig/Rig.h"

namespace {

using sim::SimNandViolation;

// Drives one device the way the board does: a program of one page (style 2
// address: two column and two row cycles), an erase of a block.
void ProgramPage(sim::SimNandDevice& d, uint32_t row, uint8_t value) {
    d.ChipEnable(true);
    d.CommandCycle(0x80);
    for (uint8_t a : {uint8_t(0), uint8_t(0), uint8_t(row), uint8_t(row >> 8)}) d.AddressCycle(a);
    for (int i = 0; i < 16; ++i) d.DataWriteCycle(value);
    d.CommandCycle(0x10);
    d.ChipEnable(false);
}

void EraseBlock(sim::SimNandDevice& d, uint32_t block) {
    const uint32_t row = block * rig::kPages;
    d.ChipEnable(true);
    d.CommandCycle(0x60);
    d.AddressCycle(uint8_t(row));
    d.AddressCycle(uint8_t(row >> 8));
    d.CommandCycle(0xD0);
    d.ChipEnable(false);
}

rig::Options WithBad() {
    rig::Options o;
    o.bad = {{{5}, {}, {9, 10}, {}}};
    return o;
}

TEST(RigViolations, EachKindIsRecordedOnItsDut) {
    rig::Rig r(WithBad());
    ProgramPage(r.dev(0), 5 * rig::kPages + 3, 0x00);  // factory bad block
    EraseBlock(r.dev(2), 10);                          // factory bad block
    ProgramPage(r.dev(1), 20 * rig::kPages + 1, 0x12);
    ProgramPage(r.dev(1), 20 * rig::kPages + 1, 0x10);  // again without an erase
    EraseBlock(r.dev(1), 20);
    ProgramPage(r.dev(1), 20 * rig::kPages + 1, 0x34);  // fine after the erase
    ProgramPage(r.dev(3), 0xFFFF, 0x00);  // the last row of the device
    ProgramPage(r.dev(3), 0xFFFF, 0x00);  // ... programmed twice
    const std::vector<rig::Violation> want = {
        {0, SimNandViolation::kProgram, SimNandViolation::kFactoryBad, 5, 3},
        {1, SimNandViolation::kProgram, SimNandViolation::kProgrammedTwice, 20, 1},
        {2, SimNandViolation::kErase, SimNandViolation::kFactoryBad, 10, 0},
        {3, SimNandViolation::kProgram, SimNandViolation::kProgrammedTwice, 1023, 63},
    };
    EXPECT_EQ(r.Violations(), want);
    EXPECT_EQ(r.dev(1).PageData(20, 1)[0], 0x34);
    // Expected ones are left out; a page-wide expectation covers any page.
    EXPECT_EQ(r.UnexpectedViolations({rig::Mark(0, 5, 3), rig::EraseOfBad(2, 10)}),
              "DUT 1 (Skt3): program of a page programmed already, block 20 page 1\n"
              "DUT 3 (Skt1): program of a page programmed already, block 1023 page 63\n");
    EXPECT_NE(r.UnexpectedViolations({rig::Fill(0, 6)}).find("DUT 0 (Skt4): program of a factory bad block, block 5 page 3"),
              std::string::npos);
    EXPECT_EQ(r.UnexpectedViolations({rig::Fill(0, 5), rig::EraseOfBad(2, 10),
                                      {1, SimNandViolation::kProgram, SimNandViolation::kProgrammedTwice, 20, rig::kAnyPage},
                                      {3, SimNandViolation::kProgram, SimNandViolation::kProgrammedTwice, 1023, 63}}),
              "");
}

TEST(RigViolations, AnAddressBeyondTheDeviceIsAViolationAndAProtocolError) {
    rig::Options o;
    o.configure = [](int, sim::SimNandConfig& c) { c.blocks = 512; };
    rig::Rig r(o);
    ProgramPage(r.dev(2), 600 * rig::kPages + 7, 0x00);
    EraseBlock(r.dev(2), 700);
    const std::vector<rig::Violation> want = {
        {2, SimNandViolation::kProgram, SimNandViolation::kBeyondDevice, 600, 7},
        {2, SimNandViolation::kErase, SimNandViolation::kBeyondDevice, 700, 0},
    };
    EXPECT_EQ(r.Violations(), want);
    EXPECT_GT(r.ProtocolErrors(), 0u);
    EXPECT_NE(r.dev(2).LastProtocolError().find("without 0x60 and a complete row address"), std::string::npos)
        << r.dev(2).LastProtocolError();
    EXPECT_EQ(r.dev(2).WrittenPages(), 0u);
}

TEST(RigViolations, SetUpWritesCountAsProgramsAndErasesClearThem) {
    rig::Rig r;
    r.dev(0).WritePage(4, 2, std::vector<uint8_t>(rig::kPageBytes, 0x00));
    ProgramPage(r.dev(0), 4 * rig::kPages + 2, 0x00);
    EXPECT_EQ(r.Violations().size(), 1u);
    r.ClearViolations();
    r.dev(0).EraseBlockDirect(4);
    ProgramPage(r.dev(0), 4 * rig::kPages + 2, 0x00);
    EXPECT_EQ(r.UnexpectedViolations(), "");
}

TEST(RigHost, FailureReportsTakeTheScriptedAnswersInOrderThenThePolicy) {
    rig::Rig r;
    r.host().SetFailPolicy(sim::SimHost::FailPolicy::kGoOn);
    r.host().ScriptFailAnswers({0, 1, 0});
    std::vector<int> answers;
    for (int i = 0; i < 5; ++i) answers.push_back(r.host().SocketFailReport(AlgorithmTypes::PROGRAM, 0x1, 0, 0));
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 0, 1, 1}));
    ASSERT_EQ(r.host().fail_reports.size(), 5u);
    EXPECT_EQ(r.host().fail_reports[0].answer, 0);
}

// The scan reports every factory bad block of the DUTs that take part, once,
// ascending, with the mask of the DUTs it is bad on; DUTs out of the job
// report nothing.
TEST(RigScheme, ScanReportsTheActiveDutsBadBlocksAsThePowerUpDoes) {
    rig::Options o;
    o.bad = {{{3, 230}, {17, 230}, {100}, {5, 6, 7}}};
    o.active = 0x7;  // DUT 3 out
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(rig::kSchemeSkip);
    ASSERT_TRUE(s) << r.Errors();
    const std::vector<std::vector<UL>> want = {{3, 230}, {17, 230}, {100}, {}};
    for (int d = 0; d < 4; ++d) {
        UL* table = nullptr;
        const UL n = s->GetBadBlockTable(static_cast<UL>(d), &table);
        std::vector<UL> got;
        for (UL k = 0; k < n; ++k) got.push_back(table[k]);
        EXPECT_EQ(got, want[static_cast<size_t>(d)]) << "DUT " << d;
    }
    EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 2> 3, 230,"));
    const rig::Placement p = r.Translate(*s, 8);
    EXPECT_EQ(p[0], (std::vector<uint32_t>{0, 1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(p[3], (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(RigModels, SkipTakesTheNthGoodBlockFromItsStartWithinItsEnd) {
    struct Case {
        uint32_t start, end;
        std::vector<uint32_t> bad;
        uint32_t blocks;
        std::vector<uint32_t> want;
    };
    const uint32_t X = rig::kNoBlock;
    const Case cases[] = {
        {0, 1024, {}, 4, {0, 1, 2, 3}},
        {0, 1024, {0, 2, 3}, 4, {1, 4, 5, 6}},
        {3, 1024, {1, 4}, 3, {3, 5, 6}},
        {10, 14, {12}, 5, {10, 11, 13, X, X}},
        {0, 1024, {1021, 1022}, 1023, {}},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> got = rig::SkipModel(c.start, c.end)(0, c.bad, c.blocks);
        if (c.want.empty()) {
            EXPECT_EQ(got[1020], 1020u);
            EXPECT_EQ(got[1021], 1023u);
            EXPECT_EQ(got[1022], X);
        } else {
            EXPECT_EQ(got, c.want) << c.start;
        }
    }
}

}  // namespace
