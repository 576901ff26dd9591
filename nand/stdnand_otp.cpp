// StdNand: the one-time-programmable regions of devices that have them.
// They are reached through an entry command sequence and appear to the host
// as extra sectors of the device's sector table.
#include <optional>

#include "stdnand_devops.h"

namespace ops = stdnand_ops;

namespace {

// Runs program, verify, read and blank check of the one-time-programmable regions through one
// shared routine, so the four differ only where their command, data direction or failure code
// does. For each region the host has selected, it finds the region's data in the image window,
// then resets every present die, sends the entry commands, the page command and the address, and
// moves or compares the data. Comparison is done by the bus hardware, which answers a read with a
// mask of mismatching sockets. Results go back as 0 or an operation failure code; a region that
// does not fit the sector table or window raises an error.
enum OtpOp { OTP_PROGRAM, OTP_VERIFY, OTP_READ, OTP_BLANK };

// Address cycles of a region on every DUT: column, then the row of the
// DUT's die block, all cycles from the first.
void OtpAddress(StdNand& n, const NAND_OTP_Region& region, const UL* dieBlocks) {
    uint8_t bytes[MAX_SOCKET_NUM][6];
    const UL style = n.m_AleStyle;
    const bool shortColumn = style == 0 || style == 1;
    // Style 0 sends one column and two row bytes, style 1 one and three, styles 2 and 4 two and
    // two, and other styles two and three. With style 2, column 0 and row 0x1234 the bus sees 00
    // 00 34 12.
    const UL cycles = style == 0 ? 3 : (style == 1 || style == 2 || style == 4) ? 4 : 5;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        // The row counts pages from the start of the die: with 64 pages per block, block 3 and
        // page 2 give 3 * 64 + 2 = 194, sent as 0xC2 in the low row byte.
        const UL row = dieBlocks[d] * n.m_PagesPerBlock + (region.Page & 0xFFFF);
        int k = 0;
        bytes[d][k++] = static_cast<uint8_t>(region.Column);
        if (!shortColumn) bytes[d][k++] = static_cast<uint8_t>(region.Column >> 8);
        for (int s = 0; k < 6; s += 8) bytes[d][k++] = static_cast<uint8_t>(row >> s);
    }
    const bool quiet = (n.m_dev_parms_p->OptionFlags & 0x100) != 0;
    for (UL c = 0; c < cycles; ++c) {
        uint16_t values[MAX_SOCKET_NUM];
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) values[d] = bytes[d][c];
        // The guard lives for one pass of the loop, so it is released again between address
        // cycles.
        std::optional<bus::ExternalInterruptGuard> guard;
        if (quiet) guard.emplace();
        n.m_nand_api_p->AddrWriteSet(values);
    }
}

int RunOtp(StdNand& n, ImagePageInfo* window, OtpOp op) {
    // The table is used without a null test, so callers must know that the device has one, as
    // Program does before it calls ProgramOTP.
    const NAND_OTP_Info& otp = *n.m_otp_info_p;
    FlashProgAPI* host = n.m_flash_api_p;
    NANDHardwareAPI* api = n.m_nand_api_p;
    const int resetFail = op == OTP_PROGRAM ? OP_PROGRAM_FAIL : OP_DEVICE_FAIL;
    const bool wide = n.m_DataWidth == 16;
    const UL bpe = ops::BytesPerWord(n);
    if (op == OTP_BLANK) os::dbgprintf("StdNand::BlankCheckOTP()\n");

    // Where the window's data start, in sector-table addresses.
    uint64_t windowFirst = 0;
    if (window != nullptr) {
        uint64_t size = 0;
        n.SectorGeometry(window->beg_block, windowFirst, size);
    }

    bool firstHandled = true;
    for (UL i = 0; i < otp.NumRegions; ++i) {
        const NAND_OTP_Region& region = otp.Regions[i];
        const bool flagged = host->BlockFlagGet(1, region.SectorIndex);
        bool handled;
        if (op == OTP_BLANK) {
            handled = flagged || n.m_bForceOTPBlankCheck;
        } else {
            // Widened to 64 bits so that adding num_blocks cannot wrap and drop a region near the
            // top of the range.
            const uint64_t first = window->beg_block;
            handled = flagged && region.SectorIndex >= first && region.SectorIndex < first + window->num_blocks;
        }
        if (!handled) continue;
        if (op == OTP_PROGRAM) os::dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(i));
        if (op == OTP_VERIFY) os::dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i));
        if (op == OTP_READ) os::dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(i));

        uint64_t sectorFirst = 0, words = 0;
        if (!n.SectorGeometry(region.SectorIndex, sectorFirst, words))
            ops::RaiseError(EXC_OUT_OF_RANGE, __LINE__, "OTP region names a sector the device does not have");
        uint8_t* data = nullptr;
        if (window != nullptr) {
            // The region's bytes must lie inside the window the host handed in.
            const uint64_t span = window->beg_data_p != nullptr && window->end_data_p >= window->beg_data_p
                                      ? static_cast<uint64_t>(window->end_data_p - window->beg_data_p) + 1
                                      : 0;
            // Sector addresses count device words, hence the factor. With windowFirst 0x1000,
            // sectorFirst 0x1800 and 2 bytes per word the offset is 0x1000. A sector before the
            // window makes the subtraction wrap, which is why the next test looks at that case
            // first.
            const uint64_t offset = (sectorFirst - windowFirst) * bpe;
            if (sectorFirst < windowFirst || offset + words * bpe > span)
                ops::RaiseError(EXC_OUT_OF_RANGE, __LINE__, "OTP region lies outside the image window");
            data = window->beg_data_p + offset;
        }

        UL dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
        n.BlockNumTranslate(region.Block, nullptr, dieBlocks, dieIndex);
        // Mismatches are reported with the block above bit 12 and the page below it: block 2, page
        // 3, column 0 gives 0x2003. The word index is added at the report.
        const UL report = region.Column + ((dieBlocks[0] << 12) | region.Page);
        const UL dies = ops::DieCount(n);
        for (UL d = 0; d < dies; ++d) {
            if (!n.CheckDieExist(d, dieIndex) || !n.SwitchToDie(d, dieIndex)) continue;
            ops::CeLow(n);
            if (n.ResetDie() != 0) return resetFail;
            // The flag falls only after a whole region is done, so the first region read gets this
            // wait on each of its dies and later regions do not.
            if (op == OTP_READ && firstHandled) host->WaitA(50000);
            ops::CeLow(n);
            // Clamped to the size of the command array, so a larger length in the table cannot
            // read past it.
            const UL entries = otp.EntryCmdLen < sizeof otp.EntryCmd ? otp.EntryCmdLen : sizeof otp.EntryCmd;
            for (UL k = 0; k < entries; ++k) ops::Command(n, otp.EntryCmd[k]);
            ops::Command(n, op == OTP_PROGRAM ? 0x80 : 0x00);
            if ((n.m_dev_parms_p->OptionFlags & 0x10000) != 0) {
                ops::CeHigh(n);
                ops::CeLow(n);
            }
            OtpAddress(n, region, dieBlocks);
            if (op == OTP_PROGRAM) {
                if (wide)
                    api->DataWriteBuff16(data, static_cast<UL>(words));
                else
                    api->DataWriteBuff8(data, static_cast<UL>(words));
                // The closing command is sent only if the region table asks for it: bit 1 for
                // program, bit 0 for the three reading operations.
                if ((otp.CmdFlags & 0x2) != 0) ops::Command(n, otp.ProgramCmd);
            } else if ((otp.CmdFlags & 0x1) != 0) {
                ops::Command(n, otp.ReadCmd);
            }
            ops::CeLow(n);
            host->WaitB(5);

            if (op == OTP_READ) {
                const bus::Reg16 port = api->m_SingleSktBase;
                for (UL k = 0; k < words; ++k) {
                    const uint16_t v = port.Read();
                    if (wide) {
                        // A 16-bit word is stored high byte first: 0x1234 becomes 0x12, 0x34.
                        data[2 * k] = static_cast<uint8_t>(v >> 8);
                        data[2 * k + 1] = static_cast<uint8_t>(v);
                    } else {
                        data[k] = static_cast<uint8_t>(v);
                    }
                }
            } else if (op == OTP_VERIFY || op == OTP_BLANK) {
                n.m_CmpMaskReg.Write(n.m_DefaultBBMarkCompMask);
                // Blank check expects the same value for every word, so one write before the loop
                // is enough; verify has to load the register before each read.
                if (op == OTP_BLANK) n.m_CmpValueReg.Write(0xFFFF);
                for (UL k = 0; k < words; ++k) {
                    uint16_t expected = 0xFFFF;
                    if (op == OTP_VERIFY) {
                        expected = data[k * bpe];
                        n.m_CmpValueReg.Write(expected);
                    }
                    const uint16_t mask = api->m_DATA_REG.Read();
                    if (mask == 0) continue;
                    const AlgorithmTypes::DEV_OP_E what =
                        op == OTP_VERIFY ? AlgorithmTypes::VERIFY : AlgorithmTypes::BLANK_CHECK;
                    // A nonzero answer from MisCompare lets the loop carry on with the next word;
                    // 0 ends the whole operation, leaving later dies and regions untouched.
                    if (n.MisCompare(what, static_cast<unsigned char>(mask & 0xFF), report + k, expected) == 0)
                        return op == OTP_VERIFY ? OP_VERIFY_FAIL : OP_BLANK_FAIL;
                }
            }
        }
        firstHandled = false;
    }
    if (op == OTP_BLANK) os::dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return 0;
}

}  // namespace

int StdNand::ProgramOTP(ImagePageInfo& info) { return RunOtp(*this, &info, OTP_PROGRAM); }
int StdNand::VerifyOTP(ImagePageInfo& info) { return RunOtp(*this, &info, OTP_VERIFY); }
int StdNand::ReadOTP(ImagePageInfo& info) { return RunOtp(*this, &info, OTP_READ); }
// Without a window there is no sector range to test and no buffer, so a region is checked when the
// host flagged it or the check is forced.
int StdNand::BlankCheckOTP() { return RunOtp(*this, nullptr, OTP_BLANK); }
