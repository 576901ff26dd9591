// The special marks of "EMP File System for SDKR2A" (0x92: spare bytes 0, 1
// and 5) and "Brevane NAND" (0xae: byte 0 and "Bad Block Marker Offset")
// through the whole algorithm: a block is bad when all the scheme's marked
// bytes differ, or when the device's own factory mark (byte 0) does; the
// image mark check accepts the same images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/Rig.h"
#include "stdnand.h"

namespace {

const uint32_t kEmp = 0x92, kBrevane = 0xae;
const uint32_t kMarked = 9;  // the block each DUT carries its marks on

struct MarkCase {
    const char* name;
    uint32_t scheme;
    std::vector<std::pair<std::string, uint32_t>> settings;
    // Spare bytes written 00 on the mark pages of block kMarked, by DUT.
    std::array<std::vector<uint32_t>, 4> bytes;
    // Whether the scan lists block kMarked bad, by DUT.
    std::array<bool, 4> bad;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::pair<std::string, uint32_t>> kBrevaneByte1 = {{"Special BB Mark Valid", 1},
                                                                     {"Bad Block Marker Offset", 1}};

const MarkCase kCases[] = {
    // The device's own mark alone; byte 1 alone; byte 5 alone; all three.
    {"EmpOneByteEach", kEmp, {}, {{{0}, {1}, {5}, {0, 1, 5}}}, {{true, false, false, true}}},
    // Bytes 1 and 5 without 0; 0 and 1; none; 0 and 5.
    {"EmpTwoBytes", kEmp, {}, {{{1, 5}, {0, 1}, {}, {0, 5}}}, {{false, true, false, true}}},
    {"BrevaneMarkerAtByte1", kBrevane, kBrevaneByte1, {{{0}, {1}, {0, 1}, {5}}}, {{true, false, true, false}}},
    {"BrevaneDefault", kBrevane, {}, {{{0}, {1}, {}, {1, 5}}}, {{true, false, false, false}}},
    // The device's mark on a byte the scheme does not code (2): no single
    // table says "byte 2, or all of 0, 1 and 5", so every coded byte must
    // be erased.
    {"EmpDeviceMarkAtByte2", kEmp, {{"BB: mark position", 2}}, {{{2}, {1}, {}, {0, 1, 5}}}, {{true, true, false, true}}},
};

class SpecialMarkRules : public ::testing::TestWithParam<MarkCase> {};

rig::Options OptionsOf(const MarkCase& c) {
    rig::Options o;
    o.scheme = c.scheme;
    o.settings = c.settings;
    return o;
}

void WriteMarks(rig::Rig& r, const MarkCase& c) {
    for (int d = 0; d < 4; ++d) {
        if (c.bytes[size_t(d)].empty()) continue;
        std::vector<uint8_t> page(rig::kPageBytes, 0xFF);
        for (uint32_t b : c.bytes[size_t(d)]) page[rig::kMainBytes + b] = 0x00;
        for (uint32_t p : {0u, 1u, rig::kPages - 1}) r.dev(d).WritePage(kMarked, p, page);
    }
}

TEST_P(SpecialMarkRules, Scan) {
    const MarkCase& c = GetParam();
    rig::Rig r(OptionsOf(c));
    WriteMarks(r, c);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(c.bad[size_t(d)], r.nand()->IsBlockBad(static_cast<UL>(d), kMarked)) << "DUT " << d;
        const std::string line = "Skt" + std::to_string(rig::SocketOfDut(d)) + " bad blocks= " +
                                 (c.bad[size_t(d)] ? "< 1> 9," : "< 0>");
        EXPECT_TRUE(r.Logged(line)) << line;
    }
}

// A program job whose image pages hold data at every spare byte but the
// device's mark (and, under the byte-2 device mark, every coded byte):
// accepted; the same with data at the device's mark byte on the mark page
// (the last) of one block: refused.
TEST_P(SpecialMarkRules, ImageMarkCheck) {
    const MarkCase& c = GetParam();
    const bool device_at_2 = c.settings.size() == 1 && c.settings[0].first == "BB: mark position";
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "data at the device's mark" : "the device's mark erased");
        rig::Rig r(OptionsOf(c));
        r.MakeImage(4, 7);
        std::vector<uint8_t> image = r.image;
        for (uint32_t b = 0; b < 4; ++b)
            for (uint32_t p = 0; p < rig::kPages; ++p) {
                uint8_t* spare = &image[rig::Rig::Offset(b, p) + rig::kMainBytes];
                for (uint32_t i = 0; i < 8; ++i) spare[i] = 0x5A;
                if (device_at_2) {
                    for (uint32_t i : {0u, 1u, 2u, 5u}) spare[i] = 0xFF;
                } else {
                    spare[0] = 0xFF;
                }
            }
        if (marked) image[rig::Rig::Offset(2, rig::kPages - 1) + rig::kMainBytes + (device_at_2 ? 2 : 0)] = 0x00;
        r.SetImage(image);
        ASSERT_TRUE(r.Start()) << r.Errors();
        if (!marked) {
            EXPECT_EQ(OP_PASS, r.Program(r.Window(0, 4))) << r.Errors();
            EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, 4))) << r.Errors();
            EXPECT_EQ("", r.CompareDevices(0, 4));
            EXPECT_EQ("", r.UnexpectedViolations());
            continue;
        }
        EXPECT_EQ(-1, r.Program(r.Window(0, 4)));
        const std::string want =
            std::string("Datafile has invalid bad block mark: blk=2, page=63 BBmark != NULL i =  ") +
            (device_at_2 ? "2" : "0") + "\n";
        EXPECT_EQ(want, r.LastError());
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SpecialMarkRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

}  // namespace
