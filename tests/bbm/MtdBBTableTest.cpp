// Linux-MTD-style bad-block table: entry layout, patterns, the read-back rule
// (only 11 is good) and the table's capacity.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "MtdBBTable.h"
#include "sim/SimProgrammer.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Table(const std::vector<uint32_t>& bad, size_t bytes = 512) {
    Bytes t(bytes, 0x00);
    MtdBBTable::Build(t.data(), t.size(), bad.data(), bad.size());
    return t;
}

TEST(MtdBBTable, EntriesOfListedBlocks) {
    const struct {
        std::vector<uint32_t> bad;
        size_t byte;
        unsigned char value;
    } rows[] = {
        {{}, 0, 0xFF},
        {{0, 1, 2, 3}, 0, 0x00},
        {{5}, 1, 0xF3},
        {{5, 6, 7}, 1, 0x03},
        {{1023}, 255, 0x3F},
        {{2047}, 511, 0x3F},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "byte " << r.byte);
        const Bytes t = Table(r.bad);
        EXPECT_EQ(r.value, t[r.byte]);
        // Every other byte stays all good.
        for (size_t i = 0; i < t.size(); ++i)
            if (i != r.byte) {
                ASSERT_EQ(0xFF, t[i]) << i;
            }
    }
    // The list handed over as the scheme framework keeps it.
    const BadBlockMgr::BadBlkTable list[] = {{5, 0}, {1023, 7}};
    Bytes t(256, 0);
    MtdBBTable::Build(t.data(), t.size(), list, 2);
    EXPECT_EQ(0xF3, t[1]);
    EXPECT_EQ(0x3F, t[255]);
}

TEST(MtdBBTable, ReadBackCountsEveryPairButElevenAsBad) {
    Bytes t(4, 0xFF);
    // Block 0: 11, block 1: 01, block 2: 10, block 3: 00 (byte 0 = 00 10 01 11).
    t[0] = 0x27;
    EXPECT_FALSE(MtdBBTable::IsBad(t.data(), 0));
    EXPECT_TRUE(MtdBBTable::IsBad(t.data(), 1));
    EXPECT_TRUE(MtdBBTable::IsBad(t.data(), 2));
    EXPECT_TRUE(MtdBBTable::IsBad(t.data(), 3));
    t[2] = 0xBF;  // block 11: 10
    uint32_t out[16];
    ASSERT_EQ(4u, MtdBBTable::ReadBadBlocks(t.data(), t.size(), 16, out));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 11}), std::vector<uint32_t>(out, out + 4));

    // A written table reads back as its list; blocks past the device count
    // are not looked at.
    const std::vector<uint32_t> bad = {0, 7, 8, 500, 1021, 1023};
    const Bytes w = Table(bad, 256);
    std::vector<uint32_t> back(1024);
    ASSERT_EQ(bad.size(), MtdBBTable::ReadBadBlocks(w.data(), w.size(), 1024, back.data()));
    EXPECT_EQ(bad, std::vector<uint32_t>(back.begin(), back.begin() + bad.size()));
    ASSERT_EQ(4u, MtdBBTable::ReadBadBlocks(w.data(), w.size(), 1021, back.data()));
    ASSERT_EQ(0u, MtdBBTable::ReadBadBlocks(w.data(), w.size(), 0, back.data()));
}

TEST(MtdBBTable, Patterns) {
    unsigned char p[4] = {};
    MtdBBTable::WritePattern(p, MtdBBTable::PATTERN_TABLE);
    EXPECT_EQ(0, std::memcmp(p, "Bbt0", 4));
    EXPECT_EQ(MtdBBTable::PATTERN_TABLE, MtdBBTable::PatternAt(p));
    MtdBBTable::WritePattern(p, MtdBBTable::PATTERN_MIRROR);
    EXPECT_EQ(0, std::memcmp(p, "1tbB", 4));
    EXPECT_EQ(MtdBBTable::PATTERN_MIRROR, MtdBBTable::PatternAt(p));
    const unsigned char swapped[4] = {0x62, 0x42, 0x30, 0x74};  // "Bbt0" with 16-bit words exchanged
    EXPECT_EQ(MtdBBTable::PATTERN_NONE, MtdBBTable::PatternAt(swapped));
    const unsigned char masks[4] = {0xFC, 0xF3, 0xCF, 0x3F};
    EXPECT_EQ(0, std::memcmp(masks, MtdBBTable::kClearMask, 4));
}

// A table page in the controller's sector layout: entries in bytes 0-511,
// pattern at 512, version 0x01, two 0xFF, then the Reed-Solomon code of bytes
// 0-518.  Without bad blocks its code is the signature constant.
TEST(MtdBBTable, TablePageOfTheControllerSectorLayout) {
    const struct {
        MtdBBTable::Pattern pattern;
        const unsigned char code[9];
    } rows[] = {
        {MtdBBTable::PATTERN_TABLE, {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
        {MtdBBTable::PATTERN_MIRROR, {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
    };
    for (const auto& r : rows) {
        Bytes page(2112, 0xFF);
        MtdBBTable::Build(page.data(), 512, static_cast<const uint32_t*>(nullptr), 0);
        MtdBBTable::WritePattern(&page[512], r.pattern);
        page[516] = 0x01;
        calc_ecc(page.data(), &page[512]);
        EXPECT_EQ(Bytes(r.code, r.code + 9), Bytes(page.begin() + 519, page.begin() + 528));
        EXPECT_EQ(r.pattern, MtdBBTable::PatternAt(&page[512]));
    }
}

TEST(MtdBBTable, BlocksOutsideTheAreaAreRefused) {
    sim::SimProgrammer programmer;
    programmer.Load();
    LM_Phapi::LMRegisterAPI(&programmer.host());
    Bytes t(512, 0xFF);
    uint32_t out[4];
    const uint32_t outside = 2048;
    const std::vector<std::function<void()>> calls = {
        [&] { MtdBBTable::MarkBad(t.data(), t.size(), outside); },
        [&] { MtdBBTable::Build(t.data(), t.size(), &outside, 1); },
        [&] { MtdBBTable::ReadBadBlocks(t.data(), 1, 5, out); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        programmer.host().errors.clear();
        const auto r = programmer.host().Call([&] {
            calls[i]();
            return 0;
        });
        EXPECT_FALSE(r.has_value());
        ASSERT_EQ(1u, programmer.host().errors.size());
        EXPECT_EQ(unsigned(EXC_BAD_PARAM), programmer.host().errors[0].code);
    }
    ModuleStateReset::RunAll();
}

}  // namespace
