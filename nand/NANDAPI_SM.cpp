// NANDHardwareAPI: the page state machine and the Super-Boost page engine
// with its mass-storage loader.
#include <cstdio>

#include "ByteOrder.h"
#include "NANDAPI.h"
#include "platform/os.h"

// The driver's files name themselves in their raises, so that a file and a
// line identify one raise.
namespace {
const char* const NANDAPI_FILE = "..\\NANDAPI_SM";
}  // namespace

namespace {
// State-machine control and status register.
const uint32_t SM_STATUS_MASK = 0xFF;
// Part of the status byte, in which 0 means finished without a fault. StatusFailure reads bits 4
// to 7 as one timeout flag per DUT.
const uint32_t SM_BUSY = 0x01;
const uint32_t SM_START_WRITE = 0x100;
const uint32_t SM_START_COMPARE = 0x200;
const uint32_t SM_START_COMPARE2 = 0x400;
const uint32_t SM_RESET = 0x10000;
const uint32_t SM_DATA_INPUT = 0x20000;

const uint32_t SM_CFG_INTERLEAVED = 0x20;
const uint32_t SM_COUNT_SECOND = 0x20000000;

// Mass-storage loader control and status register.
const uint32_t MS_MUX_MASK = 0xC0000000;
const uint32_t MS_MUX_2 = 0x80000000;
const uint32_t MS_SECTORS_MASK = 0x3F000000;
const uint32_t MS_WRAP = 0x800000;
const uint32_t MS_START = 0x20000;
const uint32_t MS_HALF = 0x4000;
const uint32_t MS_BUSY = 0x400;

// A timer that never moves must not hang the reset wait.
const int TIMER_WAIT_LIMIT = 100000;

// The field holds the count less one in six bits: 1 gives 0, 16 gives 0x0F000000 and 64 gives
// 0x3F000000. Counts must lie between 1 and 64, since 65 would wrap to the code for 1.
UL SectorField(int sectors) { return (static_cast<UL>(sectors - 1) << 24) & MS_SECTORS_MASK; }
}  // namespace

bus::RegArray<uint32_t> NANDHardwareAPI::PageBuffer(bool second) const {
    // The first buffer is the same on all variants. The second has a window of its own from
    // revision 4 or with Super-Boost, and otherwise lies 0x1000 bytes after the first.
    if (!second) return m_FPGA_BRAM_p;
    if (m_FPGARevision >= 4 || m_SBRevision > 0) return m_FPGA_BRAM3_p;
    return bus::RegArray<uint32_t>(m_FPGA_BRAM_p.addr() + 0x1000);
}

// Builds the configuration word and stores the width-dependent values that later starts use:
// m_SecondBufOffset, m_SBSecondHalfAddr, m_SwitchMaskData and m_DataWidth. It must therefore run
// before SM_SetSwitchMask and before a start. Five address bytes, a two-byte read, 8-bit data and
// 2 wait states give 0x2315.
void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* parms) {
    m_SwitchMaskData = 0;
    UL config = parms->NumAddrBytes & 7;
    if (parms->TwoByteReadCmd) config |= 0x10;
    m_DataWidth = static_cast<uint8_t>(parms->DataWidth);
    if (parms->DataWidth == 8) {
        m_SwitchMaskData = 0xFF;
        m_SecondBufOffset = m_FPGARevision >= 4 ? 0x4000 : 0x1000;
        // Half of SB_PAGE_RAM_SIZE in bytes. The 16-bit case uses 0x1200, the same place counted
        // in 16-bit words.
        m_SBSecondHalfAddr = 0x2400;
        config |= 0x300;
    } else if (parms->DataWidth == 16) {
        m_SwitchMaskData = 0xFFFF;
        m_SecondBufOffset = m_FPGARevision >= 4 ? 0x1000 : 0x800;
        m_SBSecondHalfAddr = 0x1200;
        config |= 0x400;
    } else {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "unsupported data width");
        return;
    }
    config |= (parms->WaitStates << 12) & 0x7000;
    m_SM_CONFIG_REG.Write(config);
    // Separates the register's write from its read-back. It also overwrites the first word of the
    // first page buffer, so page data has to be loaded after this method.
    m_FPGA_BRAM_p[0].Write(0);
    const UL config_back = m_SM_CONFIG_REG.Read();
    if (config_back != config) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "SM_COUNT_REG verify fail");
        return;
    }
    const UL count = parms->PageSize & 0xFFFF;
    SM_COUNT_REG.Write(count);
    m_FPGA_BRAM_p[0].Write(0);
    const UL count_back = SM_COUNT_REG.Read();
    if (count_back != count) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "m_SM_START_ADDR_REG verify fail");
        return;
    }
    os::dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                  static_cast<int>(count_back & 0xFFFF), static_cast<int>(config_back & 7),
                  static_cast<int>((config_back >> 4) & 1), static_cast<int>((config_back >> 12) & 7));

    const bool accelerated = m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111;
    if (m_bSpeedUp && accelerated && m_FPGARevision >= 6) {
        // Converts microseconds to clocks at 48 MHz, so 10 microseconds become 480.
        m_SM_BUSYWAIT_REG.Write(parms->uSdelayBusyPoll * 48);
        os::dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(m_SM_BUSYWAIT_REG.Read()));
    } else if (parms->uSdelayBusyPoll != 0) {
        // On other variants the delay is only logged and the setup carries on without it.
        os::dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                      static_cast<int>(parms->uSdelayBusyPoll));
    }
}

// Resets the state machine and confirms that control, compare result and bit error registers all
// read 0. It also clears the page count, which the start methods write again for each operation.
void NANDHardwareAPI::SM_Clear() {
    m_SM_CTRL_REG.SetBits(SM_RESET);
    // Hold the reset for one tick of the controller's free-running timer.
    const bus::Reg16 timer(CPM_TIMER1_COUNTER);
    const uint16_t first = timer.Read();
    // Waits for the timer value to change, whatever it started from, so a timer wrap does no harm.
    for (int i = 0; i < TIMER_WAIT_LIMIT; ++i)
        if (timer.Read() != first) break;
    // Ends the reset and clears the other control bits too, including SM_DATA_INPUT. An input
    // selection made earlier has to be repeated after this.
    m_SM_CTRL_REG.Write(0);
    SM_COUNT_REG.Write(0);
    // Busy is tested ahead of the general non-zero test, so that it is reported with its own
    // message.
    if (m_SM_CTRL_REG.Read() & SM_BUSY) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "Clear: SM busy fail");
        return;
    }
    if (m_SM_CTRL_REG.Read() != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "Clear: SM reset failed");
        return;
    }
    if (SM_COMP_Q_REG.Read() != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "Clear: Compare result reset failed");
        return;
    }
    if (m_SM_BITERR_REG.Read() != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "Clear: BitError result reset failed");
        return;
    }
}

// Writes all five words whatever number of address cycles is configured, so set must have five
// entries.
void NANDHardwareAPI::SM_SetNandAddr(const UL set[5], bool second) {
    const UL first_word = second ? 8 : 0;  // address set 2 lies 0x20 bytes on
    for (UL i = 0; i < 5; ++i) m_FPGA_BRAM2_p[first_word + i].Write(set[i]);
}

// SM_InitNandParameters rewrites the whole configuration register without this bit, so the setting
// must be made again after it.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on)
        m_SM_CONFIG_REG.SetBits(SM_CFG_INTERLEAVED);
    else
        m_SM_CONFIG_REG.ClearBits(SM_CFG_INTERLEAVED);
}

// Needs the masks from both InitPins (control and auxiliary) and SM_InitNandParameters (data).
// SM_ResetSwitchMask undoes it by zeroing the registers, while the stored masks remain for the
// next call.
void NANDHardwareAPI::SM_SetSwitchMask(int bramMux, int dataInput) {
    m_SM_SWITCH_REG[0].Write(m_SwitchMaskData);
    m_SM_SWITCH_REG[1].Write(m_SwitchMaskCtrl);
    m_SM_SWITCH_REG[2].Write(m_SwitchMaskAux);
    SB_DataInputSel(dataInput);
    SB_SetBRAM_Mux(bramMux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (auto& r : m_SM_SWITCH_REG) r.Write(0);
    SB_DataInputSel(0);
    SB_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SB_DataInputSel(int n) {
    if (n == 0)
        m_SM_CTRL_REG.ClearBits(SM_DATA_INPUT);
    else if (n == 1)
        m_SM_CTRL_REG.SetBits(SM_DATA_INPUT);
    else
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "assert failed: false");
}

void NANDHardwareAPI::SB_SetBRAM_Mux(int n) {
    // Clears both mux bits first, so that selection 2 replaces the old setting rather than adding
    // to it. For 0 the cleared field is already the wanted value.
    m_MS_CTRL_REG.ClearBits(MS_MUX_MASK);
    if (n == 2)
        m_MS_CTRL_REG.SetBits(MS_MUX_2);
    else if (n != 0)
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "assert failed: false");
}

void NANDHardwareAPI::CopyData2BRAM(const uint8_t* data, bool second, UL bytes) {
    const bus::RegArray<uint32_t> dest = PageBuffer(second);
    const UL whole = bytes / 4;
    // Page RAM is filled in 32-bit words with the first byte in the most significant position, the
    // order the fast port loops also use.
    for (UL i = 0; i < whole; ++i) dest[i].Write(bo::GetBE32(data + 4 * i));
    const UL rest = bytes & 3;
    if (rest != 0) {
        // The last word carries the page's final bytes; the state machine
        // never sends the filler beyond them.
        uint8_t tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        // For bytes = 6, one whole word is copied and the second becomes data[4], data[5], 0xFF,
        // 0xFF.
        for (UL k = 0; k < rest; ++k) tail[k] = data[4 * whole + k];
        dest[whole].Write(bo::GetBE32(tail));
    }
}

// Starts programming from a page buffer filled beforehand by CopyData2BRAM and returns at once;
// SM_ProgData_GetResult waits for the outcome. The start bit is set last because the count and
// start address must already be in place.
void NANDHardwareAPI::SM_DataWriteBuff8(UL words, bool second) {
    UL count = words & 0xFFFF;
    // The upper half carries the second buffer's flag and offset. With 0x840 words and an offset
    // of 0x4000 the register gets 0x60000840.
    if (second) count |= SM_COUNT_SECOND | (m_SecondBufOffset << 16);
    SM_COUNT_REG.Write(count);
    if (m_SBRevision > 0) m_SM_START_ADDR_REG.Write(second ? m_SBSecondHalfAddr : 0);
    m_SM_CTRL_REG.SetBits(SM_START_WRITE);
}

// Sets up the buffer as SM_DataWriteBuff8 does, then starts one of two compare forms. The returned
// 0 says nothing about the data; the verdict comes from SM_VerData_GetResult.
int NANDHardwareAPI::SM_DataCompareBuff8(UL words, bool second, bool firstForm) {
    UL count = words & 0xFFFF;
    if (second) count |= SM_COUNT_SECOND | (m_SecondBufOffset << 16);
    SM_COUNT_REG.Write(count);
    if (m_SBRevision > 0) m_SM_START_ADDR_REG.Write(second ? m_SBSecondHalfAddr : 0);
    m_SM_CTRL_REG.SetBits(firstForm ? SM_START_COMPARE : SM_START_COMPARE2);
    return 0;
}

namespace {
// The failure mask of a state machine whose status did not clear.
uint32_t StatusFailure(uint32_t status, const char* prefix) {
    // A machine still busy gives no usable per-DUT information, so all DUTs are reported as
    // failed.
    if (status & SM_BUSY) {
        os::dbgprintf("%s SM timeout\n", prefix);
        return 0xFF;
    }
    if (status & 0xF0) {
        const uint32_t t = (status >> 4) & 0xF;
        os::dbgprintf("%s DUT timeout, mask 0x%X\n", prefix, static_cast<unsigned>(t));
        // The mask is repeated in both halves of the byte: status 0x20 gives t = 2 and a result of
        // 0x22.
        return t | (t << 4);
    }
    os::dbgprintf("%s unexpected failure \n", prefix);
    return 0xFF;
}
}  // namespace

// Polls until the status byte is 0 or the reads run out, and returns 0 for success or a failure
// mask. The loop is bounded by a count of reads, not by time.
uint8_t NANDHardwareAPI::SM_ProgData_GetResult() {
    uint32_t status = 0;
    for (int i = 0; i < 1000001; ++i) {
        status = m_SM_CTRL_REG.Read() & SM_STATUS_MASK;
        if (status == 0) return 0;
    }
    const uint32_t result = StatusFailure(status, "ProgData_GetResult:");
    // Pulses the reset so that the stuck operation does not keep the machine busy for the next
    // start. Unlike SM_Clear, this leaves the other control bits alone.
    m_SM_CTRL_REG.SetBits(SM_RESET);
    m_SM_CTRL_REG.ClearBits(SM_RESET);
    return static_cast<uint8_t>(result);
}

uint8_t NANDHardwareAPI::SM_VerData_GetResult() {
    uint32_t status = 0;
    bool done = false;
    for (int i = 0; i < 100001; ++i) {
        status = m_SM_CTRL_REG.Read() & SM_STATUS_MASK;
        if (status == 0) {
            done = true;
            break;
        }
    }
    uint32_t result;
    if (done) {
        // The machine finishing only means that the compare ran; the mismatches are in this
        // register.
        result = SM_COMP_Q_REG.Read();
    } else {
        result = StatusFailure(status, "VerData_GetResult:");
        // The compare result is collected before the reset as well, since a reset can clear it,
        // and is added to the timeout mask. Mismatches already found are thus not lost.
        result |= SM_COMP_Q_REG.Read();
        m_SM_CTRL_REG.SetBits(SM_RESET);
        m_SM_CTRL_REG.ClearBits(SM_RESET);
        result |= SM_COMP_Q_REG.Read();
    }
    // A valid result fits in eight bits. If the raise returns, the low byte is still handed back.
    if (result > 0xFF) {
        os::dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(result));
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<uint8_t>(result & 0xFF);
}

// ---------------------------------------------------------------------------
// Super-Boost.

void NANDHardwareAPI::SB_StartOp(AlgorithmTypes::DEV_OP_E op, UL words, UL address, bool firstForm, bool setSizes,
                                 bool second) {
    // The registers below belong to the running operation, so nothing is written while the machine
    // is busy.
    if (m_SM_CTRL_REG.Read() & SM_BUSY) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "SB_StartOp: SM is busy!");
        return;
    }
    const bool wide = m_DataWidth == 16;
    if (setSizes) {
        // The loader's sizes are in bytes, while words counts bus elements: 1056 elements on a
        // 16-bit bus give 2112.
        const UL size = wide ? 2 * words : words;
        m_MS_REG[1].Write(size);
        m_MS_REG[5].Write(size);
    }
    UL count = words & 0xFFFF;
    // Only the flag is set here, without m_SecondBufOffset; the position in page RAM comes from
    // the start address register.
    if (second) count |= SM_COUNT_SECOND;
    SM_COUNT_REG.Write(count);
    // The byte address wraps at the end of page RAM, then is halved for a 16-bit bus. 0x6C00
    // becomes 0x2400, and 0x1200 when wide, which matches m_SBSecondHalfAddr.
    UL start = address % SB_PAGE_RAM_SIZE;
    if (wide) start /= 2;
    m_SM_START_ADDR_REG.Write(start);
    switch (op) {
        case AlgorithmTypes::PROGRAM: m_SM_CTRL_REG.SetBits(SM_START_WRITE); break;
        case AlgorithmTypes::VERIFY:
        case AlgorithmTypes::BLANK_CHECK:
            m_SM_CTRL_REG.SetBits(firstForm ? SM_START_COMPARE : SM_START_COMPARE2);
            break;
        // Other operations leave the sizes, count and address set but start nothing.
        default: break;
    }
}

// Returns the page engine to address wrap off, no pins switched, both selectors at 0 and 16
// sectors per load. It does not wait for or stop a running operation.
void NANDHardwareAPI::SB_Reset() {
    SB_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}

void NANDHardwareAPI::SB_CopyBRAMBuffer(uint8_t* destination, UL bytes, UL address, bool setSizes) {
    if (bytes % 4 != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "assert failed: (nBytes%4)==0");
        return;
    }
    if (address % 4 != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "assert failed: (byte_addr%4)==0");
        return;
    }
    // Writes the same two loader size registers as SB_StartOp, here directly in bytes.
    if (setSizes) {
        m_MS_REG[1].Write(bytes);
        m_MS_REG[5].Write(bytes);
    }
    for (UL i = 0; i < bytes / 4; ++i) {
        // Wraps before each read, so a copy may run across the end of page RAM: after 0x47FC the
        // next word comes from 0. The multiple-of-4 checks above keep each access on a whole word.
        address %= SB_PAGE_RAM_SIZE;
        // Stores the word most significant byte first, which restores the byte order CopyData2BRAM
        // packs.
        bo::PutBE32(destination + 4 * i, bus::Reg32(SB_PAGE_RAM_WINDOW + address).Read());
        address += 4;
    }
}

// Sets where the loader writes in page RAM, and raises unless the loader is idle and stays idle.
void NANDHardwareAPI::SB_MassStorageSetBRAMAddr(UL address) {
    if (m_MS_CTRL_REG.Read() & MS_BUSY) {
        ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, "SM_BUSY\n");
        return;
    }
    // The register takes twice the address, so 0x2400 is written as 0x4800. The read-back ignores
    // the low three bits, so address must be a multiple of 4 for the comparison to hold.
    const UL value = 2 * address;
    m_MS_BRAM_ADDR_REG.Write(value);
    char text[32];
    for (int i = 0; i < 10; ++i) {
        if (m_MS_CTRL_REG.Read() & MS_BUSY) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
            ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, text);
            return;
        }
    }
    // This is not a wait for the value to settle: each of the 10000 reads must match, and the
    // first that differs raises.
    for (int i = 0; i < 10000; ++i) {
        if ((m_MS_BRAM_ADDR_REG.Read() & ~7u) != value) {
            std::snprintf(text, sizeof text, "i=%03d\n", i);
            ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, text);
            return;
        }
    }
}

void NANDHardwareAPI::SB_MassStorageSetAddrWrapMode(int on) {
    if (on)
        m_MS_CTRL_REG.SetBits(MS_WRAP);
    else
        m_MS_CTRL_REG.ClearBits(MS_WRAP);
}

// Reports the same bit that SD_MassStorageLoad(bool) sets, as buffer 0 or 1.
int NANDHardwareAPI::SB_MassStorageGetCurrentBRAMBuffer() { return (m_MS_CTRL_REG.Read() & MS_HALF) ? 1 : 0; }

void NANDHardwareAPI::SD_MassStorageLoad(int sectors) {
    if (m_MS_CTRL_REG.Read() & MS_BUSY) {
        ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, nullptr);
        return;
    }
    // A single write carries both the sector count and the start bit, while the mux, wrap and half
    // bits keep their values. Four sectors put 0x03000000 in the field.
    m_MS_CTRL_REG.Write((m_MS_CTRL_REG.Read() & ~MS_SECTORS_MASK) | SectorField(sectors) | MS_START);
}

// The argument's type picks the overload: true loads with the half bit set, whereas 1 loads one
// sector. This form uses the sector count already in the register, so SD_MassStorageSetNumPages or
// an earlier load must have set it.
void NANDHardwareAPI::SD_MassStorageLoad(bool half) {
    if (half)
        m_MS_CTRL_REG.SetBits(MS_HALF);
    else
        m_MS_CTRL_REG.ClearBits(MS_HALF);
    // The half is chosen before the start bit is set, so the load begins with the right one.
    m_MS_CTRL_REG.SetBits(MS_START);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int sectors) {
    m_MS_CTRL_REG.Write((m_MS_CTRL_REG.Read() & ~MS_SECTORS_MASK) | SectorField(sectors));
}

// Waits for a load started by either SD_MassStorageLoad form and raises on timeout or on an error
// flag. A normal return means that the loader is idle and none of the three flags was set.
void NANDHardwareAPI::SD_MassStorageWaitDone() {
    bool busy = true;
    for (int i = 0; i < 750002; ++i) {
        if ((m_MS_CTRL_REG.Read() & MS_BUSY) == 0) {
            busy = false;
            break;
        }
    }
    if (busy) {
        ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, nullptr);
        return;
    }
    // The three error flags are told apart by the line of the raise.
    if (m_MS_CTRL_REG.Read() & 0x800) {
        ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, nullptr);
        return;
    }
    if (m_MS_CTRL_REG.Read() & 0x1000) {
        ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, nullptr);
        return;
    }
    if (m_MS_CTRL_REG.Read() & 0x2000) {
        ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, nullptr);
        return;
    }
}
