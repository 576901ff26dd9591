// "Skip MPF VQRR" (0xed): partitions mapped per socket as the QMP engine
// maps them; pages 0 to 2 of image block 0 the socket's bad-block table
// page, page 3 its STAT page, with CRC-16 and BCH-8 parity in the spare.

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kVqqr = 0xed;
const uint32_t UNUSED = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};
const std::vector<Part> kParts = {{0, 99, 90}, {100, 899, 780}, {900, 1023, 100}};

SchemeCase WithParts(SchemeCase c, const std::vector<Part>& parts = kParts, bool attributes = true) {
    for (size_t j = 0; j < 16; ++j) {
        const Part p = j < parts.size() ? parts[j] : Part{UNUSED, UNUSED, 0};
        const std::string n = "QMP Partition " + std::to_string(j + 1);
        c.Set(n + " Start", p.start).Set(n + " End", p.end).Set(n + " Length", p.length);
        if (attributes) c.Set(n + " Attribute", 7);
    }
    return c;
}

// Image block k of a window goes to the next good block from the window's
// start; blocks outside every window have none.
rig::Model Model(const std::vector<Part>& parts = kParts) {
    return [parts](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (const Part& p : parts) {
            uint32_t c = p.start;
            for (uint32_t k = p.start; k <= p.end && k < blocks; ++k, ++c) {
                while (is_bad(c)) ++c;
                out[k] = c < rig::kBlocks ? c : rig::kNoBlock;  // a short window runs past the device
            }
        }
        return out;
    };
}

rig::SchemeGeometry BigPages() {
    rig::SchemeGeometry g;
    g.page_size = 4096;
    g.spare_size = 128;
    return g;
}

const SchemeCase kRows[] = {
    WithParts(SchemeCase("VqqrFourSockets", kVqqr))
        .Bad({{{5, 700}, {99}, {}, {150, 151, 1000}}})
        .Blocks(1024)
        .Model(Model())
        .ProgBlocks(1024)
        .Flag(1, 0, true)
        .Flag(1, 89, true)
        .Flag(1, 90, false)
        .Flag(1, 99, false)
        .Flag(1, 100, true)
        .Flag(1, 879, true)
        .Flag(1, 880, false)
        .Flag(1, 999, true)
        .Flag(1, 1000, false)
        .Flag(1, 1023, false),
    // Partition 1 has room for one bad block: DUT 2 has three.
    WithParts(SchemeCase("VqqrShortPartition", kVqqr), {{0, 9, 9}, {10, 1023, 900}})
        .Bad({{{}, {}, {3, 4, 5}, {}}})
        .Log("Not enough blocks in partition 0 on DUT2 \n")
        .Report(AlgorithmTypes::READ, 0x4),
    // Block 0 carries the table pages: a partition must start there.
    WithParts(SchemeCase("VqqrNoPartitionAtBlockZero", kVqqr), {{1, 99, 90}})
        .Fails("Skip MPF VQRR: no partition starts at block 0, which holds the bad-block table and STAT pages."),
    WithParts(SchemeCase("VqqrAttributeIsMandatory", kVqqr), kParts, false)
        .Fails("Missing parameter: QMP Partition 1 Attribute"),
    WithParts(SchemeCase("VqqrEndBeyondDevice", kVqqr), {{0, 1024, 90}})
        .Fails("Partition End Address exceeds device size."),
    WithParts(SchemeCase("VqqrOtherPageGeometry", kVqqr))
        .Geometry(BigPages())
        .Fails("Skip MPF VQRR needs pages of 2048 + 64 bytes, not 4096 + 128."),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Vqqr, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// CRC-16 0x8005, MSB first, initial 0x4F4E, no reflection or final XOR.
uint16_t Crc16(const uint8_t* d, size_t n) {
    uint16_t crc = 0x4F4E;
    for (size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (d[i] << 8));
        for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

void Spare(std::vector<uint8_t>& p) {
    for (int i = 0; i < 4; ++i) EccGenBch8(&p[512 * static_cast<size_t>(i)], &p[2048 + 4 + 14 * static_cast<size_t>(i)]);
}

std::vector<uint8_t> TablePage(const std::vector<uint32_t>& bad) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    const uint8_t sig[4] = {0xBA, 0xDD, 0xB1, 0x0C};
    std::memcpy(p.data(), sig, 4);
    p[4] = static_cast<uint8_t>(bad.size() >> 8);
    p[5] = static_cast<uint8_t>(bad.size());
    size_t at = 6;
    for (uint32_t b : bad) {
        p[at++] = static_cast<uint8_t>(b >> 8);
        p[at++] = static_cast<uint8_t>(b);
    }
    const uint16_t crc = Crc16(p.data(), at);
    p[at] = static_cast<uint8_t>(crc);
    p[at + 1] = static_cast<uint8_t>(crc >> 8);
    Spare(p);
    return p;
}

std::vector<uint8_t> StatPage(size_t count) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    const uint8_t head[16] = {0x53, 0x54, 0x41, 0x54, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count),
                              0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(p.data(), head, 16);
    std::memset(&p[1266], 0, 4);
    const uint16_t crc = Crc16(p.data(), 2020);
    p[2020] = static_cast<uint8_t>(crc);
    p[2021] = static_cast<uint8_t>(crc >> 8);
    Spare(p);
    return p;
}

void SetParts(rig::Rig& r, const std::vector<Part>& parts = kParts) {
    const SchemeCase c = WithParts(SchemeCase("x", kVqqr), parts);
    for (const auto& s : c.settings) r.host().SetSetting(s.first, s.second);
}

struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes_) : bytes(bytes_) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

TEST(Vqqr, CrcModelWorkedExample) {
    const uint8_t head[6] = {0xBA, 0xDD, 0xB1, 0x0C, 0, 0};
    EXPECT_EQ(0xF734, Crc16(head, 6));  // stored 34 F7
}

TEST(Vqqr, TableAndStatPagesPerSocket) {
    rig::Options o;
    o.bad = {{{5, 700}, {}, {0x123, 0x2FF, 0x3FE}, {999}}};
    rig::Rig r(o);
    SetParts(r);
    BBMgrPtr s = r.SchemeUp(kVqqr);
    ASSERT_TRUE(s) << r.Errors();
    std::vector<uint8_t> image(rig::kPageBytes, 0x5A);
    for (uint32_t page = 0; page < 5; ++page) {
        OnePageWindow w(0, page, image);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, page, mode, data, w.w); })) << r.Errors();
        if (page == 4) {
            EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
            EXPECT_EQ(0, std::memcmp(image.data(), data[0], image.size()));
            continue;
        }
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
        for (int d = 0; d < 4; ++d) {
            const std::vector<uint8_t> want = page < 3 ? TablePage(r.Bad(d)) : StatPage(r.Bad(d).size());
            EXPECT_EQ(0, std::memcmp(want.data(), data[d], want.size())) << "DUT " << d << " page " << page;
        }
    }
    // The socket without bad blocks, as the worked example gives it.
    OnePageWindow w(0, 0, image);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 0, mode, data, w.w); }));
    const uint8_t empty[8] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7};
    EXPECT_EQ(0, std::memcmp(empty, data[1], 8));
    EXPECT_EQ(0xFF, data[1][8]);
    // DUT 2: three blocks, big-endian.
    const uint8_t three[12] = {0, 3, 0x01, 0x23, 0x02, 0xFF, 0x03, 0xFE};
    EXPECT_EQ(0, std::memcmp(three, data[2] + 4, 8));
}

TEST(Vqqr, SmallWorkSpaceIsRefused) {
    rig::Rig r;
    SetParts(r);
    r.host().SetWorkSpaceSize(0x4200 - 1);
    EXPECT_FALSE(r.SchemeUp(kVqqr));
    EXPECT_EQ("Work Space not large enough, check Database !!!", r.LastError());
    EXPECT_EQ(unsigned(EXC_WORKSPACE), r.LastErrorCode());
}

// A whole job: each socket's device block of image block 0 holds the three
// table pages and the STAT page, then the image; the other data blocks the
// image as the partitions place it.
TEST(Vqqr, JobWritesTablePagesOnEachSocket) {
    rig::Options o;
    o.scheme = kVqqr;
    o.bad = {{{3}, {}, {1, 2}, {12}}};
    const std::vector<Part> parts = {{0, 11, 8}, {12, 1023, 4}};
    const SchemeCase c = WithParts(SchemeCase("x", kVqqr), parts);
    o.settings = c.settings;
    rig::Rig r(o);
    ASSERT_TRUE(r.Start()) << r.Errors();
    r.MakeImage(16, 9);
    ASSERT_EQ(OP_PASS, r.Erase()) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Program(r.Window(0, 16))) << r.Errors();
    ASSERT_EQ(OP_PASS, r.Verify(r.Window(0, 16))) << r.Errors();
    rig::Placement want = rig::Expected(Model(parts), r, 16);
    for (int d = 0; d < 4; ++d) {
        const uint32_t b0 = want[static_cast<size_t>(d)][0];
        ASSERT_EQ(0u, b0);
        for (uint32_t p = 0; p < 4; ++p) {
            const std::vector<uint8_t> page = p < 3 ? TablePage(r.Bad(d)) : StatPage(r.Bad(d).size());
            const uint8_t* have = r.dev(d).PageData(b0, p);
            ASSERT_NE(nullptr, have);
            EXPECT_EQ(0, std::memcmp(page.data(), have, page.size())) << "DUT " << d << " page " << p;
        }
        for (uint32_t p = 4; p < rig::kPages; ++p) {
            const uint8_t* have = r.dev(d).PageData(b0, p);
            ASSERT_NE(nullptr, have);
            EXPECT_EQ(0, std::memcmp(r.ImagePage(0, p), have, rig::kPageBytes)) << "DUT " << d << " page " << p;
        }
        // Only the data blocks take part: 0-7 and 12-15.
        for (uint32_t b = 8; b < 12; ++b) want[static_cast<size_t>(d)][b] = rig::kNoBlock;
        want[static_cast<size_t>(d)][0] = rig::kNoBlock;
    }
    EXPECT_EQ("", r.CompareDevices(1, 16, 0xF, &want));
    std::vector<std::pair<int, uint32_t>> own;
    for (int d = 0; d < 4; ++d) own.emplace_back(d, 0);
    EXPECT_EQ("", r.WrittenOutside(want, 0xF, own));
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
