// "YLK NAND Training" (0x94): replacements from the reserved area's start
// and the two table blocks from the top, per DUT against a model; the
// table pages (cursor, bit mask, bad-block table) with their spare code on
// 8- and 16-bit devices; the table overflow and the refused layouts; and a
// job on four devices.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;

const uint32_t kYlk = 0x94;
const uint32_t D = rig::kBlocks;
const uint32_t B = 20;
const uint32_t kRba = D - B - 2;  // 1002, also the user block count

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

struct YlkModel {
    std::vector<uint32_t> place;  // image block -> device block
    uint32_t t0 = D - 1, t1 = D - 2, cursor = kRba;
    std::vector<uint32_t> user_bad;
};

YlkModel Model(const std::vector<uint32_t>& bad, uint32_t rba = kRba) {
    YlkModel m;
    m.cursor = rba;
    m.t0 = D - 1;
    while (Has(bad, m.t0)) --m.t0;
    m.t1 = m.t0 - 1;
    while (Has(bad, m.t1)) --m.t1;
    m.place.resize(D);
    for (uint32_t n = 0; n < D; ++n) m.place[n] = n;
    for (uint32_t b : bad) {
        if (b >= rba) continue;
        while (Has(bad, m.cursor) || m.cursor == m.t0 || m.cursor == m.t1) ++m.cursor;
        m.place[b] = m.cursor++;
        m.user_bad.push_back(b);
    }
    m.place[D - 1] = m.t0;
    m.place[D - 2] = m.t1;
    return m;
}

rig::Model Placement(uint8_t refused = 0) {
    return [=](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> p = Model(bad).place;
        if (refused & (1u << dut))
            for (uint32_t n = 0; n < D; ++n) p[n] = n;
        p.resize(blocks);
        return p;
    };
}

SchemeCase Row(const std::string& name) {
    return SchemeCase(name, kYlk).Set("Bad Block Table Size", B).Set("Bit Mask Table Size", 128);
}

rig::SchemeGeometry Image(uint32_t blocks) {
    rig::SchemeGeometry g;
    g.img_blocks = blocks;
    return g;
}

// User blocks; none; a user block with the reserved area's first block and
// the last device block bad (T0 moves down); three user blocks on the
// reserved area's first good blocks past a bad one and a bad block below
// T0's neighbour.
const Bad4 kFour = {{{5, 9}, {}, {300, 1002, 1023}, {1, 2, 3, 1004, 1021}}};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<SchemeCase> Rows() {
    return {
        Row("YlkFourSockets")
            .Bad(kFour)
            .Blocks(D)
            .Model(Placement())
            .ProgBlocks(D)
            .ReadBlocks(D)
            .Flag(1, kRba, false)
            .Flag(1, D - 3, false)
            .Flag(1, D - 2, true)
            .Flag(1, D - 1, true)
            .Flag(1, kRba - 1, true),
        // Ten user and ten reserved bad blocks fill both the table (20
        // bytes) and the reserved area exactly.
        Row("YlkReserveFull").Bad({{{}, Join(Range(100, 10), Range(1003, 10)), {}, {}}}).Blocks(D).Model(Placement()),
        // Eleven bad user blocks need 22 table bytes of 20: that socket fails.
        Row("YlkTableOverflow")
            .Bad({{{7}, Range(100, 11), {}, {}}})
            .Blocks(D)
            .Model(Placement(0x2))
            .Log("Bad block Table overflow : 11 bad blocks on DUT2 \n")
            .Report(AlgorithmTypes::READ, 0x2),
        Row("YlkHostStops").Bad({{Range(100, 11), {}, {}, {}}}).Answers({0}).ScanStops().Report(AlgorithmTypes::READ, 0x1),
        SchemeCase("YlkNeedsTableSize", kYlk).Fails("Missing parameter: Bad Block Table Size"),
        SchemeCase("YlkNeedsBitMaskSize", kYlk).Set("Bad Block Table Size", B).Fails("Missing parameter: Bit Mask Table Size"),
        Row("YlkReserveCoversDevice").Set("Bad Block Table Size", D - 2).Fails("UBA start block is in RBA area."),
        Row("YlkReserveAboveDevice").Set("Bad Block Table Size", D + 5).Fails("UBA start block is in RBA area."),
        Row("YlkBitMaskShort").Set("Bit Mask Table Size", 125).Fails("Bit Mask Table Size does not cover the user blocks"),
        Row("YlkBitMaskOverPage").Set("Bit Mask Table Size", 2049).Fails("Bit Mask Table Size exceeds the page"),
        // Sizes far beyond the device are refused before anything is sized
        // from them.
        Row("YlkTableSizeHuge").Set("Bad Block Table Size", 0xFFFFFFFFu).Fails("UBA start block is in RBA area."),
        Row("YlkBitMaskHuge").Set("Bit Mask Table Size", 0xFFFFFFFFu).Fails("Bit Mask Table Size exceeds the page"),
        Row("YlkTableOverBlock")
            .Set("Bad Block Table Size", 300)
            .Geometry([] {
                rig::SchemeGeometry g;
                g.page_size = 512;
                g.spare_size = 16;
                g.pages_per_block = 5;
                return g;
            }())
            .Fails("Bad Block Table Size exceeds the table block"),
        Row("YlkImageShort").Geometry(Image(D - 1)).Fails(
            "Image blks fewer than device blks: the tables are its last two blocks"),
        Row("YlkImageLong").Geometry(Image(D + 1)).Fails("Image blks exceed device blks"),
    };
}

const std::vector<SchemeCase> kRows = Rows();

}  // namespace

INSTANTIATE_TEST_SUITE_P(Ylk, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// The built page of a table block from the image page: the content in
// device byte order, then the spare code, as the rules state.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& image, const YlkModel& m, uint32_t page, bool x16) {
    std::vector<uint8_t> p = image;
    auto swap = [&] {
        if (x16)
            for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    };
    swap();
    if (page == 0) {
        p[12] = static_cast<uint8_t>(m.cursor);
        p[13] = static_cast<uint8_t>(m.cursor >> 8);
    } else if (page == 3) {
        std::fill(p.begin(), p.begin() + 128, 0xFF);
        for (uint32_t b : m.user_bad) p[b / 8] = static_cast<uint8_t>(p[b / 8] & ~(1u << (b % 8)));
    } else {
        std::fill(p.begin(), p.begin() + B, 0xFF);
        for (size_t i = 0; i < m.user_bad.size(); ++i) {
            p[2 * i] = static_cast<uint8_t>(m.user_bad[i]);
            p[2 * i + 1] = static_cast<uint8_t>(m.user_bad[i] >> 8);
        }
    }
    UpdateECCLargeBlk(p.data(), 2048, p.data() + 2048, 64);
    swap();
    return p;
}

TEST(Ylk, TablePages) {
    for (bool x16 : {false, true}) {
        SCOPED_TRACE(x16 ? "x16" : "x8");
        rig::Options o;
        o.bad = kFour;
        o.settings = {{"Bad Block Table Size", B}, {"Bit Mask Table Size", 128}};
        rig::Rig r(o);
        rig::SchemeGeometry g;
        if (x16) {
            g.width = 16;
            g.page_size = 1024;
            g.spare_size = 32;
        }
        BBMgrPtr s = r.SchemeUp(kYlk, g);
        ASSERT_TRUE(s) << r.Errors();
        std::vector<uint8_t> image(rig::kPageBytes);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.stream_pos = IPI_STREAM_POS_NONE;
        for (uint32_t block : {D - 2, D - 1})
            for (uint32_t page : {0u, 3u, 4u, 5u}) {
                SCOPED_TRACE(testing::Message() << "block " << block << " page " << page);
                w.ImageOffsetSet(rig::Rig::Offset(block, page));
                BadBlockMgr::DATA_MODE_E mode;
                uint8_t* data[4] = {};
                ASSERT_TRUE(r.Run([&] { s->PageDataGet(block, page, mode, data, w); })) << r.Errors();
                if (page == 5) {  // past the table pages: the image's page
                    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
                    EXPECT_EQ(image.data(), data[0]);
                    continue;
                }
                ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
                for (int d = 0; d < 4; ++d) {
                    const YlkModel m = Model(kFour[static_cast<size_t>(d)]);
                    const std::vector<uint8_t> want = Expected(image, m, page, x16);
                    EXPECT_EQ(0, std::memcmp(want.data(), data[d], want.size())) << "DUT " << d;
                }
            }
        EXPECT_TRUE(r.DebugHas("Make BitMaskTable : blk = 1023, page = 3\n"));
        EXPECT_TRUE(r.DebugHas("Make BadBlkTable : blk = 1022, page = 4\n"));
        EXPECT_TRUE(r.DebugHas("m_usBBTSize = 20\nm_usBitMaskSize = 128\n"));
    }
    // The worked values: DUT 3's bit mask byte 0 (blocks 1, 2, 3 bad) and
    // cursor (1002, 1003, 1005 handed out: 1006); a DUT without bad blocks
    // keeps the cursor at the reserved area's start.
    const YlkModel m = Model(kFour[3]);
    EXPECT_EQ(1006u, m.cursor);
    EXPECT_EQ(1005u, m.place[3]);
    EXPECT_EQ(kRba, Model({}).cursor);
}

TEST(YlkJob, FourDevices) {
    rig::Options o;
    o.scheme = kYlk;
    o.bad = kFour;
    o.settings = {{"Bad Block Table Size", B}, {"Bit Mask Table Size", 128}};
    rig::Rig r(o);
    r.MakeImage(D, 9);
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (const auto& win : {std::make_pair(0u, 12u), std::make_pair(296u, 8u), std::make_pair(D - 2, 2u)}) {
        ASSERT_EQ(OP_PASS, r.Program(r.Window(win.first, win.second))) << r.Errors();
        ASSERT_EQ(OP_PASS, r.Verify(r.Window(win.first, win.second))) << r.Errors();
    }
    const rig::Placement want = rig::Expected(Placement(), kFour, D);
    EXPECT_EQ("", r.CompareDevices(0, 12, 0xF, &want));
    EXPECT_EQ("", r.CompareDevices(296, 304, 0xF, &want));
    for (int d = 0; d < 4; ++d) {
        const YlkModel m = Model(kFour[static_cast<size_t>(d)]);
        for (uint32_t n : {D - 1, D - 2}) {
            const uint8_t* p = r.dev(d).PageData(n == D - 1 ? m.t0 : m.t1, 3);
            ASSERT_NE(nullptr, p) << d;
            std::vector<uint8_t> img(r.ImagePage(n, 3), r.ImagePage(n, 3) + rig::kPageBytes);
            EXPECT_EQ(0, std::memcmp(Expected(img, m, 3, false).data(), p, rig::kPageBytes)) << d;
        }
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
