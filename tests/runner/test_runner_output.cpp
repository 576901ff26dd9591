// The runner's outputs from device contents: nanddump-layout dumps and the
// layout summary.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "dump.h"
#include "geometry.h"
#include "image_file.h"
#include "layout.h"

namespace {

using namespace nandjob;

// A device in memory: pages that were written, everything else erased.
struct FakeDevice {
    Geometry g;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> pages;
    std::vector<uint32_t> bad;

    void Put(uint32_t b, uint32_t p, const uint8_t* data) {
        pages[{b, p}] = std::vector<uint8_t>(data, data + g.page_bytes());
    }
    DeviceView View() const {
        DeviceView v;
        v.geometry = g;
        v.page = [this](uint32_t b, uint32_t p) -> const uint8_t* {
            auto it = pages.find({b, p});
            return it == pages.end() ? nullptr : it->second.data();
        };
        v.factory_bad = [this](uint32_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
        return v;
    }
};

Geometry Small() {
    Geometry g;
    g.blocks = 16;
    g.pages_per_block = 4;
    g.main_bytes = 32;
    g.spare_bytes = 8;
    return g;
}

TEST(RunnerDump, EachPageIsItsMainBytesThenItsSpareBytesErasedPagesAllOnes) {
    FakeDevice d{Small(), {}, {}};
    std::vector<uint8_t> page(d.g.page_bytes());
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i < 32 ? 0x10 + i : 0xE0 + (i - 32));
    d.Put(2, 1, page.data());
    std::ostringstream out;
    WriteNandDump(d.View(), out);
    const std::string dump = out.str();
    ASSERT_EQ(dump.size(), d.g.device_bytes());
    const size_t at = (2 * 4 + 1) * d.g.page_bytes();
    for (size_t i = 0; i < dump.size(); ++i) {
        const uint8_t want = (i >= at && i < at + page.size()) ? page[i - at] : 0xFF;
        ASSERT_EQ(static_cast<uint8_t>(dump[i]), want) << i;
    }
}

// Image block i placed on the i-th good block of a device with bad blocks
// 1 and 4, as a skip scheme lays it out.
struct SkipLayout : ::testing::Test {
    Geometry g = Small();
    Image image;
    FakeDevice dev{g, {}, {1, 4}};
    void SetUp() override {
        image = SampleImageFor(6);
        uint32_t d = 0;
        for (uint32_t b = 0; b < image.blocks; ++b, ++d) {
            while (d == 1 || d == 4) ++d;
            for (uint32_t p = 0; p < g.pages_per_block; ++p) dev.Put(d, p, image.Page(b, p));
        }
    }
    Image SampleImageFor(uint32_t blocks) {
        std::vector<uint8_t> bytes(blocks * g.block_bytes());
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        return ParseImage(bytes.data(), bytes.size(), g, "t");
    }
};

TEST_F(SkipLayout, ShowsWhereEachImageBlockWent) {
    DeviceLayout l = AnalyseLayout(image, dev.View());
    EXPECT_EQ(FormatPlacement(l), "0 -> 0, 1-2 -> 2-3, 3-5 -> 5-7");
    EXPECT_EQ(l.factory_bad, (std::vector<uint32_t>{1, 4}));
    EXPECT_TRUE(l.generated.empty());
    EXPECT_TRUE(l.main_differs.empty());
    EXPECT_TRUE(l.missing_blocks.empty());
}

TEST_F(SkipLayout, FindsGeneratedDifferingAndMissingPages) {
    // A table page in a block of its own, a flipped bit, a rewritten spare
    // byte, and an image block that never arrived.
    std::vector<uint8_t> table(g.page_bytes(), 0x00);
    dev.Put(12, 0, table.data());
    std::vector<uint8_t> page = dev.pages[{2, 3}];
    page[5] ^= 0x10;
    dev.Put(2, 3, page.data());
    page = dev.pages[{3, 0}];
    page[g.main_bytes + 3] = 0x42;
    dev.Put(3, 0, page.data());
    for (uint32_t p = 0; p < g.pages_per_block; ++p) dev.pages.erase({7, p});
    DeviceLayout l = AnalyseLayout(image, dev.View());
    EXPECT_EQ(l.generated, (std::vector<PageRef>{{12, 0}}));
    EXPECT_EQ(l.main_differs, (std::vector<PageRef>{{2, 3}}));
    EXPECT_EQ(l.spare_differs, (std::vector<PageRef>{{3, 0}}));
    EXPECT_EQ(l.missing_blocks, (std::vector<uint32_t>{5}));
    EXPECT_EQ(FormatPlacement(l), "0 -> 0, 1-2 -> 2-3, 3-4 -> 5-6");
    EXPECT_EQ(FormatPageList(l.generated), "1 page: block 12 page 0");
}

TEST(RunnerLayout, ListsOfBlocksAreShortenedToRanges) {
    EXPECT_EQ(FormatBlockList({}), "none");
    EXPECT_EQ(FormatBlockList({7, 3, 4, 5, 9}), "3-5, 7, 9");
    EXPECT_EQ(FormatBlockList({1, 3, 5, 7}, 2), "1, 3, ... (4 in all)");
}

}  // namespace
