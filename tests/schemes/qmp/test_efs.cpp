// The EFS layouts: "Qualcomm MSM6100 EFS style" (0x9), "Qualcomm MSM6280
// EFS style" (0x38) and "Qualcomm MSM EFS Skip" (0x2b).  The model: the
// boot area skip-mapped from device block 0, the gap unmapped (or, for the
// skip variant, on with the boot walk below the device FS start), the
// file-system area skip-mapped from the device FS start.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t D = rig::kBlocks;
const uint32_t kProg = D - rig::kSkipReserve;  // 1004: the smaller of image and device less the allowance

struct Efs {
    uint32_t boot, image_fs, device_fs;
};

rig::Model EfsModel(Efs e, bool gap_walk, bool data_only) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        uint32_t P = 0, L = 0;
        for (; L < e.boot && L < blocks; ++L, ++P) {
            while (is_bad(P)) ++P;
            out[L] = P;
        }
        for (; L < e.image_fs && L < blocks; ++L) {
            if (!gap_walk) continue;
            while (P < e.device_fs && is_bad(P)) ++P;
            if (P < e.device_fs && !data_only) out[L] = P;
            if (P < e.device_fs) ++P;
        }
        P = e.device_fs;
        for (L = std::max(e.boot, e.image_fs); L < blocks; ++L, ++P) {
            while (is_bad(P)) ++P;
            out[L] = P < D ? P : rig::kNoBlock;
        }
        return out;
    };
}

SchemeCase Row(const std::string& name, uint32_t id, Efs e, std::array<std::vector<uint32_t>, 4> bad) {
    SchemeCase c(name, id);
    c.Set("EFS: Boot/Code Partition Size", e.boot)
        .Set("EFS: Image Start block", e.image_fs)
        .Set("EFS: Device Start block", e.device_fs)
        .Bad(bad)
        .Blocks(kProg)
        .Model(EfsModel(e, id == 0x2b, false))
        .ProgBlocks(kProg)
        .ReadBlocks(kProg);
    for (uint32_t b = e.boot; b < e.image_fs; ++b) c.Flag(1, b, false);
    if (e.boot > 0) c.Flag(1, e.boot - 1, true);
    c.Flag(1, std::max(e.boot, e.image_fs), true);
    return c;
}

std::string Line(const char* fmt, int a, int b) {
    char s[160];
    std::snprintf(s, sizeof s, fmt, a, b);
    return s;
}

const char kPadding[] =
    "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n";
const char kReserved[] = "Reserved block array too small, need:%d blocks on DUT%d \n";

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    const Efs small = {10, 10, 14};
    for (uint32_t id : {0x9u, 0x38u, 0x2bu}) {
        const std::string tag = id == 0x9 ? "Efs6100" : id == 0x38 ? "Efs6280" : "EfsSkip";
        // Defaults: the boot area 0..899, image blocks 900..1003 excluded
        // and unmapped, no file-system block reached.
        SchemeCase def(tag + "_Defaults", id);
        def.Bad({{{3}, {}, {899, 900}, {}}}).Blocks(kProg).Model(EfsModel({900, 1023, 1023}, id == 0x2b, false));
        for (uint32_t b : {900u, 950u, 1022u}) def.Flag(1, b, false);
        rows.push_back(def.Flag(1, 899, true).Flag(1, 1023, true).ProgBlocks(kProg));
        // Boot 10, FS at image 10 and device 14: block 3 bad moves image
        // blocks 3..9 to 4..10; image block 10 is on device block 14.
        rows.push_back(Row(tag + "_SmallBoot", id, small, {{{3}, {}, {13, 20}, {1, 2, 3, 4}}}));
        // A gap in the image as well.
        rows.push_back(Row(tag + "_ImageGap", id, {20, 30, 40}, {{{}, {5, 6}, {35, 45}, {19, 20, 21}}}));
        // The gap takes no part in the job: an image holding data there is
        // refused; one holding data around it passes.
        // (The images are made when the row runs.)
        auto around = [] {
            std::vector<uint8_t> image(40 * rig::kBlockBytes, 0xFF);
            for (uint32_t b : {19u, 30u}) image[rig::Rig::Offset(b, 0) + 7] = 0x00;
            return image;
        };
        auto in_gap = [around] {
            std::vector<uint8_t> image = around();
            image[rig::Rig::Offset(25, 63) + 2000] = 0x00;
            return image;
        };
        rows.push_back(Row(tag + "_DataAroundTheGap", id, {20, 30, 40}, {{{}, {}, {}, {}}}).HostImage(around));
        SchemeCase gap(tag + "_RefusesDataInTheGap", id);
        rows.push_back(gap.Set("EFS: Boot/Code Partition Size", 20)
                           .Set("EFS: Image Start block", 30)
                           .Set("EFS: Device Start block", 40)
                           .HostImage(in_gap)
                           .Fails("Image block 25 lies between the boot/code area and the file-system area and holds data"));
    }
    // Five bad blocks below the FS start: one more than the padding.
    rows.push_back(Row("Efs6100_PaddingShort", 0x9, small, {{{1, 2, 3, 4, 13}, {}, {}, {}}})
                       .Log(Line(kPadding, 5, 4))
                       .Report(AlgorithmTypes::READ, 0x1));
    rows.push_back(Row("Efs6100_FsStartBad", 0x9, small, {{{}, {14}, {}, {}}})
                       .Log("Device FS Start block is bad on DUT 3.")
                       .Report(AlgorithmTypes::READ, 0x2));
    // The skip variant counts the FS start block with the padding, and
    // skips it when there is room.
    rows.push_back(Row("EfsSkip_FsStartCounts", 0x2b, small, {{{1, 2, 3, 14}, {14}, {}, {1, 2, 3, 4, 14}}})
                       .Log(Line(kPadding, 5, 1))
                       .Report(AlgorithmTypes::READ, 0x8));
    // 6280: every listed bad block counts, wherever it lies.
    rows.push_back(Row("Efs6280_AllListedCount", 0x38, small, {{{500, 501, 502, 503, 504}, {1, 2, 600, 700}, {}, {}}})
                       .Log(Line(kReserved, 5, 4))
                       .Report(AlgorithmTypes::READ, 0x1));
    // The host's answer 0 fails the power-up.
    rows.push_back(Row("Efs6100_AnsweredStop", 0x9, small, {{{}, {}, {1, 2, 3, 4, 5}, {}}})
                       .Answers({0})
                       .ScanStops()
                       .Log(Line(kPadding, 5, 2))
                       .Report(AlgorithmTypes::READ, 0x4)
                       .Blocks(0));
    // The file-system area must fit in the good blocks from the FS start:
    // with the FS at device block 30, 994 image blocks need all 994 blocks
    // from there; a bad one above fails its socket, one below does not.
    for (uint32_t id : {0x9u, 0x2bu}) {
        SchemeCase c = Row(std::string(id == 0x9 ? "Efs6100" : "EfsSkip") + "_FsAreaMustFit", id, {10, 10, 30},
                           {{{3}, {500}, {}, {1023}}});
        c.Log("The file system area needs 994 good blocks from the device FS start, there are 993 on DUT3 \n")
            .Log("The file system area needs 994 good blocks from the device FS start, there are 993 on DUT1 \n")
            .Report(AlgorithmTypes::READ, 0x2)
            .Report(AlgorithmTypes::READ, 0x8);
        rows.push_back(c);
    }
    // Settings out of range are refused.
    const struct {
        const char* name;
        Efs e;
        const char* message;
    } refused[] = {
        {"ImageFsAboveDeviceFs", {10, 20, 14}, "Device FS start is less than the Image FS start."},
        {"DeviceFsPastDevice", {10, 10, 1024}, "Device FS start lies beyond the device."},
        {"BootAboveDeviceFs", {15, 10, 14}, "Boot/Code Partition Size exceeds the device FS start."},
    };
    for (uint32_t id : {0x9u, 0x38u, 0x2bu})
        for (const auto& r : refused) {
            SchemeCase c(std::string(id == 0x9 ? "Efs6100" : id == 0x38 ? "Efs6280" : "EfsSkip") + "_Refuses" + r.name,
                         id);
            rows.push_back(c.Set("EFS: Boot/Code Partition Size", r.e.boot)
                               .Set("EFS: Image Start block", r.e.image_fs)
                               .Set("EFS: Device Start block", r.e.device_fs)
                               .Fails(r.message));
        }
    return rows;
}

std::vector<SchemeCase> Jobs() {
    std::vector<SchemeCase> jobs;
    const Efs e = {10, 12, 16};
    for (uint32_t id : {0x9u, 0x38u, 0x2bu}) {
        SchemeCase c(std::string(id == 0x9 ? "Efs6100" : id == 0x38 ? "Efs6280" : "EfsSkip") + "_Job", id);
        c.Set("EFS: Boot/Code Partition Size", e.boot)
            .Set("EFS: Image Start block", e.image_fs)
            .Set("EFS: Device Start block", e.device_fs)
            .Bad({{{3}, {}, {1, 2, 17}, {9, 10}}})
            .Model(EfsModel(e, id == 0x2b, true))
            .EndToEnd(30)
            .JobErased(e.boot, e.image_fs - 1);  // the gap takes no part in the job
        jobs.push_back(c);
    }
    return jobs;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Efs, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Efs, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

// The worked numbers, and the traces of the three classes.
TEST(Efs, SmallBootNumbersAndTraces) {
    const struct {
        uint32_t id;
        const char* trace;
    } cases[] = {{0x9, "BBMgr_QualcommEFS: dtor\nBBMgr_Qualcomm: dtor\n"},
                 {0x38, "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\nBBMgr_Qualcomm: dtor\n"},
                 {0x2b, "BBMgr_QualcommSkipEFS: dtor\nBBMgr_Qualcomm: dtor\n"}};
    for (const auto& c : cases) {
        rig::Options o;
        o.bad = {{{3}, {}, {}, {}}};
        rig::Rig r(o);
        r.Set("EFS: Boot/Code Partition Size", 10);
        r.Set("EFS: Image Start block", 10);
        r.Set("EFS: Device Start block", 14);
        const size_t live = r.host().LiveAllocations();
        BBMgrPtr s = r.SchemeUp(c.id);
        ASSERT_TRUE(s) << r.Errors();
        const rig::Placement p = r.Translate(*s, 12);
        EXPECT_EQ(p[0][2], 2u);
        EXPECT_EQ(p[0][3], 4u);
        EXPECT_EQ(p[0][9], 10u);
        EXPECT_EQ(p[0][10], 14u);
        EXPECT_EQ(p[1][10], 14u);
        EXPECT_EQ(r.host().LiveAllocations(), live + 4);
        const size_t before = r.DebugText().size();
        s.reset();
        EXPECT_EQ(r.DebugText().find(c.trace, before), before) << c.id;
        EXPECT_EQ(r.host().LiveAllocations(), live);
    }
}

// The skip variant: with three bad blocks in the boot area of DUT 0, the
// boot data reaches device block 12 and the gap's image blocks 11 to 13
// have no block below the FS start.  Device blocks 11 and 12 hold old data
// before the job: the erase still clears them, so no page is programmed
// over old data.
TEST(Efs, SkipVariantErasesEveryBlockTheBootAreaUses) {
    rig::Options o;
    o.scheme = 0x2b;
    o.bad = {{{1, 2, 3}, {}, {}, {}}};
    o.settings = {{"EFS: Boot/Code Partition Size", 10},
                  {"EFS: Image Start block", 14},
                  {"EFS: Device Start block", 14},
                  {"Check BB Marker In DataFile", 0}};
    rig::Rig r(o);
    std::vector<uint8_t> old(rig::kPageBytes, 0x5A);
    for (uint32_t b : {11u, 12u, 13u}) r.dev(0).WritePage(b, 0, old);
    ASSERT_TRUE(r.Start()) << r.Errors();
    const rig::Placement p = r.Translate(*LM_Phapi::m_BBMgr_p, 16);
    EXPECT_EQ(p[0][9], 12u);
    EXPECT_EQ(p[0][10], 13u);
    for (uint32_t b : {11u, 12u, 13u}) {
        EXPECT_EQ(p[0][b], rig::kNoBlock) << b;
        EXPECT_TRUE(r.host().Flag(0, b)) << "image block " << b << " stays on the erase list";
    }
    EXPECT_EQ(p[1][13], 13u);
    r.MakeImage(20, 9);
    rigtest::EraseImageBlocks(r, 10, 13);  // the gap holds no data
    ASSERT_EQ(r.Erase(), OP_PASS) << r.Errors();
    ASSERT_EQ(r.Program(r.Window(0, 20)), OP_PASS) << r.Errors();
    ASSERT_EQ(r.Verify(r.Window(0, 20)), OP_PASS) << r.Errors();
    rig::Placement want = rig::Expected(EfsModel({10, 14, 14}, true, true), r, 20);
    EXPECT_EQ(r.CompareDevices(0, 20, 0xF, &want), "");
    EXPECT_EQ(r.UnexpectedViolations(), "");
}

}  // namespace
