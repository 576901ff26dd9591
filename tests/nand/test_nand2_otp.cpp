// One-time-programmable regions with a test definition that carries
// NAND_OTP_Info: the region is an extra sector after the device's blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "KnobScheme.h"
#include "stdnand.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/TestDevices.h"
#include "rig/Rig.h"

using namespace nand2test;
using rig::Path;
using rig::PathName;
using rig::Rig;

namespace {

const uint32_t OTP_SECTOR = rig::kBlocks;  // the sector after the last block
const uint32_t OTP_PAGE = 5;         // page 5 of block 0
const uint32_t OTP_BYTES = rig::kPageBytes;

// Holds its own copies of the device tables, extended by the extra sector. info.Regions points at
// the region member and the tests pass on pointers to the other members, so an object has to stay
// where it was built and outlive the Rig that uses it; a copy would still point into the original.
struct OtpDefinition {
    DEVPARMS parms;
    StdNandParamsPins params;
    std::vector<DEVSECTORS> sectors;
    NAND_OTP_Region region;
    NAND_OTP_Info info;

    // Both entry command bytes are stored whatever entries is; with 0, EntryCmdLen tells the
    // driver that there are none to send.
    explicit OtpDefinition(uint8_t entries) {
        parms = TOS_TY9A0A111582KA_TFBGA130_DevParms;
        params = TOS_TY9A0A111582KA_TFBGA130_Params;
        const DEVSECTORS* base = sim::testdev::DevSectors();
        sectors.assign(base, base + rig::kBlocks);
        const uint32_t first = rig::kBlocks * rig::kBlockBytes;
        // The second value is the sector's last byte, not one past it, hence the - 1.
        sectors.push_back(DEVSECTORS{first, first + OTP_BYTES - 1});
        // Has to stay in step with the vector above, which now has one element more than the
        // device has blocks.
        parms.NumSectors = rig::kBlocks + 1;
        region = NAND_OTP_Region{OTP_SECTOR, 0, OTP_PAGE, 0};
        // Cleared first, so that each field not set below is zero.
        std::memset(&info, 0, sizeof info);
        info.NumRegions = 1;
        info.EntryCmdLen = entries;
        info.EntryCmd[0] = 0x29;
        info.EntryCmd[1] = 0x17;
        info.CmdFlags = 0x3;
        info.ReadCmd = 0x30;
        info.ProgramCmd = 0x10;
        info.Regions = &region;
    }
};

// Driver definition and simulated device describe the same region here; each test starts from
// powered, erased devices with otp_data ready.
class Otp : public ::testing::Test {
protected:
    void SetUp() override {
        rig::Options o;
        o.path = Path::kProcessor;
        o.scheme = rig::kSchemeNone;
        o.parms = &def.parms;
        o.params = &def.params;
        o.sectors = def.sectors.data();
        o.otp = &def.info;
        // The device's side of the region. Its command bytes and row repeat those in
        // OtpDefinition; if one is changed alone, the driver's commands no longer match what the
        // simulated area expects.
        sim::SimNandOtpArea area;
        area.entry_commands = {0x29, 0x17};
        area.read_confirm = 0x30;
        area.program_confirm = 0x10;
        area.rows = {OTP_PAGE};
        // The area is captured by copy, so the callback does not depend on this local variable.
        // The device index is ignored: all DUTs get the same area.
        o.configure = [area](int, sim::SimNandConfig& c) { c.otp = {area}; };
        rig = std::make_unique<Rig>(o);
        // One flag more than there are blocks, so that the OTP sector has a flag of its own.
        rig->host().SetBlockFlagCount(rig::kBlocks + 1);
        ASSERT_TRUE(rig->Start()) << rig->LastError();
        otp_data.resize(OTP_BYTES);
        // Runs 3, 10, 17 and so on, and repeats only after 256 bytes, so data shifted by a few
        // columns would not match.
        for (size_t i = 0; i < otp_data.size(); ++i) otp_data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // Blank check and the job take part on a few blocks and the OTP sector.
    void FewBlocks() {
        // Leaves the OTP sector's flag as it is, since the loop ends at the last real block.
        for (uint32_t b = 0; b < rig::kBlocks; ++b) rig->host().BlockFlagSet(1, b, b < 3);
    }
    // A window over the OTP sector alone.
    ImagePageInfo OtpWindow(std::vector<uint8_t>& data) {
        // The window keeps raw pointers into data, so the vector must live on and keep its size
        // while the window is used. Read writes through the same pointers.
        ImagePageInfo w;
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = data.data();
        w.end_data_p = data.data() + data.size() - 1;
        // Widened before the multiplication, so the product is formed in 64 bits.
        w.ImageOffsetSet(static_cast<uint64_t>(rig::kBlocks) * rig::kBlockBytes);
        w.beg_block = OTP_SECTOR;
        w.num_blocks = 1;
        w.src_kind = IPI_SRC_BUFFER;
        w.stream_pos = IPI_STREAM_POS_NONE;
        return w;
    }

    // Declared before rig: members are destroyed in reverse order, so the Rig goes while the
    // tables it was given pointers to still exist.
    OtpDefinition def{2};
    std::unique_ptr<Rig> rig;
    std::vector<uint8_t> otp_data;
};

}  // namespace

// The steps build on each other: the first blank check needs the untouched region, verify and read
// need the programmed one, and the last blank check has to fail because of it.
TEST_F(Otp, ProgramVerifyAndReadTheRegion) {
    FewBlocks();
    EXPECT_EQ(rig->BlankCheck(), OP_PASS) << rig->LastError();
    EXPECT_TRUE(rig->DebugHas("StdNand::BlankCheckOTP()\n"));
    EXPECT_TRUE(rig->DebugHas("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"));

    EXPECT_EQ(rig->Program(OtpWindow(otp_data)), OP_PASS) << rig->LastError();
    EXPECT_TRUE(rig->DebugHas("StdNand::ProgramOTP() sector #0\n"));
    for (int d = 0; d < 4; ++d) EXPECT_EQ(rig->dev(d).ReadOtpPage(0, OTP_PAGE), otp_data) << "DUT " << d;
    // The page with the same number in the normal array is still erased, so the data went to the
    // OTP area and not to block 0.
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig->dev(d).IsPageErased(0, OTP_PAGE));

    EXPECT_EQ(rig->Verify(OtpWindow(otp_data)), OP_PASS);
    EXPECT_TRUE(rig->DebugHas("StdNand_MT29FOTP::VerifyOTP() sector #0\n"));
    EXPECT_TRUE(rig->host().fail_reports.empty());

    std::vector<uint8_t> back(OTP_BYTES, 0);
    rig->host().read_socket = 2;
    EXPECT_EQ(rig->Read(OtpWindow(back)), OP_PASS);
    EXPECT_EQ(back, otp_data);
    EXPECT_TRUE(rig->DebugHas("StdNand::ReadOTP() sector #0\n"));
    EXPECT_GE(rig->host().wait_a_total, 50000u);

    // Programmed regions are no longer blank.
    rig->host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    // Under the default policy a failing socket is only reported and the run can still return
    // OP_PASS; kStop makes the failure show in the result.
    EXPECT_EQ(rig->BlankCheck(), OP_BLANK_FAIL);
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].op, AlgorithmTypes::BLANK_CHECK);
    // Block 0, page 5 gives (0 << 12) | 5, which is just 5.
    EXPECT_EQ(rig->host().fail_reports[0].address, OTP_PAGE);
}

TEST_F(Otp, VerifyReportsADifferingByteAtItsColumn) {
    ASSERT_EQ(rig->Program(OtpWindow(otp_data)), OP_PASS);
    std::vector<uint8_t> other = otp_data;
    // Byte 100 was programmed as 703 mod 256 = 0xBF; the image to compare with now has 0xBE there.
    other[100] ^= 0x01;
    rig->host().SetFailPolicy(sim::SimHost::FailPolicy::kStop);
    EXPECT_EQ(rig->Verify(OtpWindow(other)), OP_VERIFY_FAIL);
    ASSERT_EQ(rig->host().fail_reports.size(), 1u);
    EXPECT_EQ(rig->host().fail_reports[0].op, AlgorithmTypes::VERIFY);
    // All four devices hold the same original data, so all four differ and share one report.
    EXPECT_EQ(rig->host().fail_reports[0].mask, 0xFu);
    EXPECT_EQ(rig->host().fail_reports[0].address, OTP_PAGE + 100);
    // The reported data is the expected byte, 0xBE, not the 0xBF found in the device.
    EXPECT_EQ(rig->host().fail_reports[0].data, other[100]);
}

// A region outside the window is left alone by program, verify and read;
// the blank check takes it when its flag is set or the setting forces it.
TEST_F(Otp, RegionOutsideTheWindowIsSkippedButBlankChecked) {
    FewBlocks();
    rig->MakeImage(2, 1);
    EXPECT_EQ(rig->Program(rig->Window(0, 2)), OP_PASS);
    EXPECT_EQ(rig->Verify(rig->Window(0, 2)), OP_PASS);
    // This text is common to the debug lines that the OTP program, verify and read write for a
    // sector.
    EXPECT_FALSE(rig->DebugHas("OTP() sector"));
    EXPECT_EQ(rig->dev(0).counters().otp_programs, 0u);

    // Blocks 0 and 1 were just programmed and would fail the blank check, so they are taken out of
    // it.
    for (uint32_t b = 0; b < 2; ++b) rig->host().BlockFlagSet(1, b, false);
    EXPECT_EQ(rig->BlankCheck(), OP_PASS);
    EXPECT_EQ(rig->dev(0).counters().otp_reads, 1u);
    rig->host().BlockFlagSet(1, OTP_SECTOR, false);
    EXPECT_EQ(rig->BlankCheck(), OP_PASS);
    // The counter adds up over runs; still 1 means that the second check did not read the region.
    EXPECT_EQ(rig->dev(0).counters().otp_reads, 1u);
}

TEST(OtpForce, ForceOtpBlankCheckTakesAnUnflaggedRegion) {
    OtpDefinition def(0);  // no entry command cycles
    rig::Options o;
    o.scheme = rig::kSchemeNone;
    o.parms = &def.parms;
    o.params = &def.params;
    o.sectors = def.sectors.data();
    o.otp = &def.info;
    Rig rig(o);
    rig.host().SetBlockFlagCount(rig::kBlocks + 1);
    rig.host().SetSetting("Force OTP Blank Check", 1);
    ASSERT_TRUE(rig.Start()) << rig.LastError();
    // Runs up to and including the OTP sector, so no flag is left set and only the setting can
    // bring the region in.
    for (uint32_t b = 0; b <= rig::kBlocks; ++b) rig.host().BlockFlagSet(1, b, false);
    const uint64_t commands = rig.dev(0).counters().commands;
    EXPECT_EQ(rig.BlankCheck(), OP_PASS);
    EXPECT_TRUE(rig.DebugHas("StdNand::BlankCheckOTP()\n"));
    EXPECT_TRUE(rig.DebugHas("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"));
    EXPECT_GT(rig.dev(0).counters().commands, commands);
}
