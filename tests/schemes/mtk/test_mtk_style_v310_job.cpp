// "MTK RUV/PA4/NO7 Style V310" (0xe8) through the whole algorithm on the
// served device: the first power-up of blank devices falls back to the
// factory marks, program and verify pass, and the next power-ups find the
// re-mark block by its indicator and the bad blocks by its map, so the maps
// stay the same and the devices are programmed again with no erase or
// program of a factory bad block.
#include <array>
#include <cstring>

#include "rig/RigTest.h"
#include "MtkStyleTestSupport.h"

namespace {

using namespace mtkstyle;

void Put(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// An IM file for 64-page blocks: boot regions 1-2 and 3-4, code images 5-7,
// 8-9 (block map) and 10-11 (B-Image), one file-system image of one region
// at 20 (lead block 20, table block 21, data 22-31 on device blocks 600-609,
// reserves 610-615).
std::vector<uint8_t> ImFile() {
    const uint32_t blocks = 33;
    std::vector<uint8_t> img = Pattern(blocks, rig::kPages);
    std::fill(img.begin(), img.begin() + rig::kBlockBytes, 0xFF);
    // The indicator of a good block: spare bytes 0 and 1 of page 0, which the
    // sector layout puts at device bytes 512 and 513.
    for (uint32_t b = 0; b < blocks; ++b) img[rig::Rig::Offset(b, 0) + 2048] = img[rig::Rig::Offset(b, 0) + 2049] = 0xFF;
    const uint32_t h[12] = {(128u << 16) | 2048, 0, 8, (3u << 16) | 0x500, 1, 0, 0, 0, 64, 256, 1024, (4u << 16) | 2};
    for (int k = 0; k < 12; ++k) Put(img, 4 * k, h[k]);
    const uint32_t boot[2][4] = {{1, 2, 0, 0}, {3, 2, 0, 4}};
    const uint32_t images[4][4] = {{5, 3, 0, 0}, {8, 2, 0x01, 0}, {10, 2, 0x80, 0}, {20, 12, 0x04, 0}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k) Put(img, 64 + 16 * i + 4 * k, boot[i][k]);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) Put(img, 256 + 16 * i + 4 * k, images[i][k]);
    Put(img, 1024, 200);
    for (uint32_t n = 0; n < 200; ++n) {
        const size_t o = 1028 + 4 * n;
        for (int k = 0; k < 4; ++k) img[(o + k) + ((o + k) / 2048) * 64] = static_cast<uint8_t>(n >> (8 * k));
    }
    const size_t at = rig::Rig::Offset(20, 0);
    const uint32_t hd[8] = {1, 1, 16, 10, 0, 10, 0, 64};
    for (int k = 0; k < 8; ++k) Put(img, at + 4 * k, hd[k]);
    for (uint32_t k = 0; k < 16; ++k) Put(img, at + 48 + 4 * k, (600 + k) << 8);
    return img;
}

// Devices with the served part's own factory marks (a zero at spare byte 0
// of pages 0, 1 and 63; the indicator at byte 512 reads FF FF): the first
// job reads the factory marks, every later power-up finds each re-mark block
// and its bad-block map, and the devices are erased and programmed again
// without touching a factory bad block.  Once with factory bad blocks at the
// top of two devices (above their re-mark blocks), once below only.
TEST(MtkV310Job, SecondPowerUpTellsTheProgrammedDeviceFromABlankOne) {
    struct Case {
        std::array<std::vector<uint32_t>, 4> bad;
        uint32_t remark[4];  // the highest good block of each device
    };
    const Case cases[] = {
        {{{{7, 1023}, {600}, {12, 1022}, {}}}, {1022, 1023, 1023, 1023}},
        {{{{7}, {600}, {12}, {}}}, {1023, 1023, 1023, 1023}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remark[0]);
        rig::Options o;
        o.scheme = 0xe8;
        // The sector layout puts main bytes where the factory mark of a page
        // would sit, so the data file holds no marks to check.
        o.settings = {{"bad block detection", 2}, {"Check BB Marker In DataFile", 0}};
        o.bad = c.bad;
        rig::Rig r(o);
        r.SetImage(ImFile());
        ASSERT_TRUE(r.Start()) << r.Errors();
        EXPECT_EQ(r.LogLines("Use BBMARK_DEFAULT BB mark style As error met").size(), 1u);
        std::vector<std::string> summary;
        for (int skt = 1; skt <= 4; ++skt) {
            const auto lines = r.LogLines("Skt" + std::to_string(skt) + " bad blocks=");
            ASSERT_EQ(lines.size(), 1u);
            summary.push_back(lines[0]);
        }
        const ImagePageInfo w = r.Window(0, 33);
        ASSERT_EQ(r.Erase(), 0) << r.Errors();
        ASSERT_EQ(r.Program(w), 0) << r.Errors();
        ASSERT_EQ(r.Verify(w), 0) << r.Errors();
        EXPECT_EQ(r.UnexpectedViolations(), "");
        // The re-mark block with its bad-block map in page 1.
        auto check_remark = [&] {
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(d);
                const std::vector<uint8_t> pg = r.dev(d).ReadPage(c.remark[d], 0);
                EXPECT_EQ(0, std::memcmp(pg.data(), "REMARKED BLOCK", 14));
                EXPECT_EQ(pg[512], 0x34);
                EXPECT_EQ(pg[513], 0x12);
                EXPECT_EQ(pg[14], 0xFF);
                std::vector<uint8_t> map(rig::kPageBytes, 0xFF);
                for (uint32_t b : c.bad[static_cast<size_t>(d)]) map[b] = 0;
                EXPECT_EQ(r.dev(d).ReadPage(c.remark[d], 1), map);
            }
        };
        check_remark();
        // Power up again, twice: the bad blocks from each map, the same
        // summary, no socket failed; a whole job again, erase included.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(r.PowerDown());
            ASSERT_TRUE(r.PowerUp()) << r.Errors();
            EXPECT_EQ(r.LogLines("Use BBMARK_DEFAULT BB mark style As error met").size(), 1u);
            EXPECT_TRUE(r.DebugHas("BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE"));
            for (int skt = 1; skt <= 4; ++skt) {
                const auto lines = r.LogLines("Skt" + std::to_string(skt) + " bad blocks=");
                ASSERT_EQ(lines.size(), static_cast<size_t>(round + 2));
                EXPECT_EQ(lines.back(), summary[static_cast<size_t>(skt - 1)]);
            }
            EXPECT_TRUE(r.host().fail_reports.empty());
            EXPECT_EQ(r.Verify(w), 0) << r.Errors();
            ASSERT_EQ(r.Erase(), 0) << r.Errors();
            ASSERT_EQ(r.Program(w), 0) << r.Errors();
            ASSERT_EQ(r.Verify(w), 0) << r.Errors();
            EXPECT_EQ(r.UnexpectedViolations(), "");
            check_remark();
        }
    }
}

}  // namespace
