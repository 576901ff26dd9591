// Image and settings input: what the runner accepts, how it lays an image
// out, and the message a bad file gets.
#include <gtest/gtest.h>

#include <set>

#include "RunnerSupport.h"
#include "geometry.h"
#include "image_file.h"
#include "job_errors.h"
#include "settings_input.h"

namespace {

using namespace nandjob;

const Geometry G = ServedGeometry();

TEST(RunnerImage, TheServedDeviceGeometry) {
    EXPECT_EQ(G.blocks, 1024u);
    EXPECT_EQ(G.pages_per_block, 64u);
    EXPECT_EQ(G.main_bytes, 2048u);
    EXPECT_EQ(G.spare_bytes, 64u);
    EXPECT_EQ(G.page_bytes(), 2112u);
}

TEST(RunnerImage, AFileEndingInsideABlockIsPaddedWithErasedPages) {
    std::vector<uint8_t> data(3 * G.page_bytes());
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    Image image = ParseImage(data.data(), data.size(), G, "x.bin");
    EXPECT_EQ(image.blocks, 1u);
    EXPECT_EQ(image.data_bytes, data.size());
    ASSERT_EQ(image.bytes.size(), G.block_bytes());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.bytes.begin()));
    for (size_t i = data.size(); i < image.bytes.size(); ++i) ASSERT_EQ(image.bytes[i], 0xFF) << i;
    EXPECT_EQ(image.Page(0, 2), image.bytes.data() + 2 * G.page_bytes());
}

struct BadImage {
    uint64_t size;
    const char* message;
};

void PrintTo(const BadImage& c, std::ostream* os) { *os << c.size << " bytes"; }

class RunnerBadImage : public ::testing::TestWithParam<BadImage> {};

TEST_P(RunnerBadImage, IsRefusedWithAClearMessage) {
    std::vector<uint8_t> data(static_cast<size_t>(GetParam().size), 0x5A);
    try {
        ParseImage(data.data(), data.size(), G, "img.bin");
        FAIL() << "accepted";
    } catch (const JobError& e) {
        EXPECT_EQ(e.status(), kExitBadInput);
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunnerBadImage,
    ::testing::Values(BadImage{0, "image img.bin is empty"},
                      BadImage{2048, "2048 bytes are not a whole number of pages (a page is 2112 bytes: 2048 main then 64 spare"},
                      BadImage{2113, "the last page is 1 bytes short of 2112"},
                      BadImage{1025ull * 64 * 2112, "65600 pages do not fit the device (1024 blocks of 64 pages"}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return std::to_string(info.param.size) + "bytes"; });

TEST(RunnerImage, ABadImageFileEndsTheRunBeforeTheModuleIsLoaded) {
    runnertest::ScratchDir dir;
    runnertest::WriteBytes(dir.File("short.bin"), std::vector<uint8_t>(5000, 0));
    auto r = runnertest::RunNandJob({"--image", dir.File("short.bin")});
    EXPECT_EQ(r.status, kExitBadInput);
    EXPECT_NE(r.err.find("short.bin: 5000 bytes are not a whole number of pages"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(RunnerImage, AnEndlessFileIsTooLargeNotAHang) {
    try {
        LoadImageFile("/dev/zero", G);
        FAIL() << "accepted";
    } catch (const JobError& e) {
        EXPECT_EQ(e.status(), kExitBadInput);
        EXPECT_NE(std::string(e.what()).find("do not fit the device"), std::string::npos) << e.what();
    }
    try {
        LoadSettingsFile("/dev/zero");
        FAIL() << "accepted";
    } catch (const JobError& e) {
        EXPECT_EQ(e.status(), kExitBadInput);
        EXPECT_EQ(std::string(e.what()), "settings file /dev/zero is larger than 1 MiB");
    }
}

TEST(RunnerImage, LoadedFromAFileAsGiven) {
    runnertest::ScratchDir dir;
    std::vector<uint8_t> data(G.block_bytes() + G.page_bytes());
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ (i >> 8));
    runnertest::WriteBytes(dir.File("img.bin"), data);
    Image image = LoadImageFile(dir.File("img.bin"), G);
    EXPECT_EQ(image.blocks, 2u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.bytes.begin()));
}

TEST(RunnerImage, TheSampleImageIsFixedAndEveryPageDiffers) {
    Image a = SampleImage(G, 8), b = SampleImage(G, 8);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.bytes.size(), 8 * G.block_bytes());
    std::set<std::string> mains;
    for (uint32_t blk = 0; blk < 8; ++blk)
        for (uint32_t p = 0; p < G.pages_per_block; ++p) {
            const uint8_t* page = a.Page(blk, p);
            mains.insert(std::string(reinterpret_cast<const char*>(page), G.main_bytes));
            // The bad-block mark bytes of the spare area stay erased.
            ASSERT_EQ(page[G.main_bytes], 0xFF);
            ASSERT_EQ(page[G.main_bytes + 1], 0xFF);
        }
    EXPECT_EQ(mains.size(), 8u * G.pages_per_block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Page(3, 17)), 30), "nandjob sample blk 0003 pg 17\n");
}

TEST(RunnerSettings, Numbers) {
    struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {{"0", true, 0},          {"100", true, 100},   {"0x1F", true, 31},       {"0XfF", true, 255},
                 {"4294967295", true, 0xFFFFFFFFu},           {"4294967296", false, 0}, {"0x100000000", false, 0},
                 {"on", true, 1},         {"OFF", true, 0},     {"yes", true, 1},         {"false", true, 0},
                 {"", false, 0},          {"-1", false, 0},     {"12a", false, 0},        {"0x", false, 0},
                 {" 25 ", true, 25}};
    for (const auto& c : cases) {
        uint32_t v = 12345;
        EXPECT_EQ(ParseSettingNumber(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(RunnerSettings, AFileHoldsOneAssignmentALine) {
    const std::string text =
        "# job settings\n"
        "Verify Level = 50\r\n"
        "\n"
        "   Error bits allowed in one page=2\n"
        "Spare area=ecc linux\n";
    std::vector<Setting> s = ParseSettingsText(text, "job.txt");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, "Verify Level");
    EXPECT_TRUE(s[0].numeric);
    EXPECT_EQ(s[0].value, 50u);
    EXPECT_EQ(s[0].origin, "job.txt line 2");
    EXPECT_EQ(s[1].name, "Error bits allowed in one page");
    EXPECT_EQ(s[1].value, 2u);
    EXPECT_EQ(s[2].text, "ecc linux");
    EXPECT_FALSE(s[2].numeric);
}

TEST(RunnerSettings, ABadLineNamesTheFileAndTheLine) {
    try {
        ParseSettingsText("Verify Level=50\n\nno assignment here\n", "job.txt");
        FAIL();
    } catch (const JobError& e) {
        EXPECT_EQ(e.status(), kExitBadInput);
        EXPECT_EQ(std::string(e.what()), "job.txt line 3: \"no assignment here\" is not NAME=VALUE");
    }
}

TEST(RunnerSettings, ASettingsFileFeedsTheCheck) {
    runnertest::ScratchDir dir;
    const std::string path = dir.File("job.txt");
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("Verify Level=33\n", f);
    std::fclose(f);
    auto r = runnertest::RunNandJob({"--settings", path});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(path + " line 1: setting \"Verify Level\" = 33 is not one of 10, 25, 50 or 100"),
              std::string::npos)
        << r.err;
}

TEST(RunnerSettings, KnownNamesPassUnknownOnesAreRefusedWithTheNearest) {
    CheckSettings({ParseSettingAssignment("Verify Level=25", "a"), ParseSettingAssignment("Hardware ECC=1", "b")});
    EXPECT_NE(FindKnownSetting("extra ID: 10th ID value"), nullptr);
    EXPECT_EQ(FindKnownSetting("extra ID: 11th ID value"), nullptr);
    EXPECT_EQ(NearestSettingNames("extra ID: 11th ID value", 2),
              (std::vector<std::string>{"extra ID: 1th ID value", "extra ID: 10th ID value"}));
    EXPECT_EQ(NearestSettingNames("Verify Levle", 3), (std::vector<std::string>{"Verify Level"}));
    // (Not "MON: Partition": it is four edits from the MediaTek "Max Partitions".)
    EXPECT_TRUE(NearestSettingNames("MON: Partition Zone", 3).empty());
}

TEST(RunnerSettings, ABinaryFileIsRefusedWhole) {
    struct {
        std::string text;
        const char* message;
    } cases[] = {
        {std::string("Verify Level=50\n\0\x01\x02", 19), "is not a text file (byte 0x00 at offset 16, line 2)"},
        {"Verify Level=50\nSkip Free Pages=1\x1b[0m\n", "byte 0x1B at offset 33, line 2"},
        {"Verify Level=50 \xff\xfe\n", "byte 0xFF at offset 16, line 1"},
    };
    for (const auto& c : cases) {
        try {
            ParseSettingsText(c.text, "job.bin");
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const JobError& e) {
            EXPECT_EQ(e.status(), kExitBadInput);
            EXPECT_EQ(std::string(e.what()).rfind("settings file job.bin is not a text file (", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // UTF-8 text is text.
    EXPECT_EQ(ParseSettingsText("# caf\xc3\xa9\nVerify Level=50\n", "ok.txt").size(), 1u);
}

}  // namespace
