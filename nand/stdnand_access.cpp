// StdNand device access primitives: block translation per socket and die,
// die and socket selection, commands with their address cycles, page data
// writes, busy waits and the failure reports to the host.
#include <cstdarg>
#include <cstdio>

#include "ByteOrder.h"
#include "LM_Phapi.h"
#include "platform/os.h"
#include "stdnand.h"

namespace {

// Address bytes of one DUT by address-cycle style: the byte layout (columns
// first, then the row from its low byte), the number of cycles sent and the
// first cycle sent when only the row is wanted.
struct AleLayout {
    unsigned columns;  // column bytes before the row
    unsigned cycles;
    unsigned rowOnlyFirst;
};

const AleLayout ALE_LAYOUT[8] = {
    {1, 3, 1}, {1, 4, 1}, {2, 4, 2}, {2, 5, 2}, {2, 4, 2}, {2, 5, 2}, {2, 5, 2}, {2, 5, 2},
};

// The short fixed pause of the target between bus steps.  On the target it
// is an empty loop; every limit here counts polls, not time, so the host
// build needs no pause at all.
inline void ShortPause(int /*rounds*/) {}

}  // namespace

// ---------------------------------------------------------------------------
// Small bus steps.

UL StdNand::NumDies() const { return ((m_dev_parms_p->DevFlags >> 8) & 0xF) + 1; }

void StdNand::ChipEnableHigh() { m_nand_api_p->PinSet(m_pinCE, PIN_HIGH); }
void StdNand::ChipEnableLow() { m_nand_api_p->PinSet(m_pinCE, PIN_LOW); }

void StdNand::Cmd(unsigned char c) {
    m_nand_api_p->SetCLE(true);
    m_nand_api_p->m_DATA_REG.Write(c);
    m_nand_api_p->SetCLE(false);
}

void StdNand::Addr(unsigned char a) {
    m_nand_api_p->SetALE(true);
    m_nand_api_p->m_DATA_REG.Write(a);
    m_nand_api_p->SetALE(false);
}

void StdNand::AddrCycle(uint16_t values[MAX_SOCKET_NUM]) {
    if (m_dev_parms_p->OptionFlags & 0x100) {
        // The four register writes, the latch pulse and the restore belong
        // together on adapters that need it.
        bus::ExternalInterruptGuard masked;
        m_nand_api_p->AddrWriteSet(values);
    } else {
        m_nand_api_p->AddrWriteSet(values);
    }
}

void StdNand::IdCommand() {
    Cmd(0x90);
    Addr(0x00);
    if (m_dev_parms_p->DevFlags & 0x2) {
        m_CmpValueReg.Write(m_dev_parms_p->MfgId);
        Cmd(0x90);
        Addr(0x00);
    }
}

void StdNand::RaiseFmt(unsigned code, unsigned short line, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LM_Phapi::ExceptionThrow(code, line, STDNAND_FILE, text);
}

// ---------------------------------------------------------------------------
// Translation and selection.

int StdNand::BlockNumTranslate(UL block, UL* phys, UL* dieBlocks, UL* dieIndex) {
    bool inRange = false;
    if (m_bb_mgr_p != nullptr)
        inRange = block < m_bb_mgr_p->NumBlocksProgGet() || block < m_bb_mgr_p->NumBlocksReadGet();

    UL value[MAX_SOCKET_NUM];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        value[s] = (phys != nullptr && !inRange) ? phys[s] : block;
        dieBlocks[s] = value[s];
        if (phys) phys[s] = value[s];
        if (dieIndex) dieIndex[s] = 0;
    }
    if (phys != nullptr && inRange) {
        m_bb_mgr_p->BlockNumTranslate(block, phys);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) value[s] = phys[s];
    }

    const UL dies = NumDies();
    const bool subtract = (m_dev_parms_p->DevFlags & 0x1000) != 0;
    // Sockets that take part in the operation now or that the algorithm
    // only holds out for a moment.
    const UL engaged = (ActiveDUTMaskGet() | m_DisabledDuts) & 0xF;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys) phys[s] = value[s];
        bool found = false;
        for (UL d = 0; m_die_info_p != nullptr && d < dies; ++d) {
            const NandDieInfo& die = m_die_info_p[d];
            if (die.FirstBlock <= value[s] && value[s] <= die.LastBlock) {
                if (dieIndex) dieIndex[s] = d;
                dieBlocks[s] = subtract ? value[s] - die.FirstBlock : value[s];
                found = true;
                break;
            }
        }
        // A block that lies on no die of a socket in the job would be
        // addressed as some other block: the data would land where it does
        // not belong.  Refuse it.
        if (!found && m_die_info_p != nullptr && (engaged & (1u << s)))
            RaiseFmt(EXC_OUT_OF_RANGE, __LINE__, "No device block for block %u on Skt%u (translated to 0x%X)",
                     static_cast<unsigned>(block), static_cast<unsigned>(4 - s), static_cast<unsigned>(value[s]));
    }
    return 1;
}

bool StdNand::SwitchToDie(UL die, UL* dieOfDut) {
    const UL dies = NumDies();
    if (dies == 1) return true;
    // A die the device does not have, or no driver yet, selects nothing.
    if (die >= dies || m_die_info_p == nullptr || m_nand_api_p == nullptr) return false;
    ChipEnableHigh();
    UL wanted = 0xF;
    if (dieOfDut != nullptr) {
        wanted = 0;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            if (dieOfDut[d] == die) wanted |= 1u << d;
    }
    if (!SetDutsState(wanted)) return false;
    m_pinCE = PinName(m_die_info_p[die].PinCE);
    ChipEnableLow();
    m_dev_parms_p->DevId = static_cast<uint16_t>(m_die_info_p[die].DieId);
    return true;
}

bool StdNand::SetDutsState(UL wanted) {
    // 0xFF on the data bus without a write strobe: a strobed write of the
    // gang data port would hand every selected device a stray data byte.
    // Only the legacy CE arrangement can drive the bus without a strobe; the
    // FPGA's own strobes always pulse WE, so there the cycle is left out.
    if (m_dev_parms_p->ResetFlags & 0x20) m_nand_api_p->SetDataPins(0xFF, true);
    const UL active = ActiveDUTMaskGet();
    int count = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (active & (1u << d)) ++count;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const UL bit = 1u << d;
        const int socket = GetSocketEnumFromWord(static_cast<unsigned short>(4 - d));
        if (!(wanted & bit) && (active & bit)) {
            m_flash_api_p->SocketStateSet(SOCKET_STATE_DISABLED, socket);
            m_DisabledDuts |= bit;
            --count;
            if (m_bLegacyCEAdapter) {
                ChipEnableHigh();
                ChipEnableLow();
            }
        } else if ((wanted & bit) && !(active & bit) && (m_DisabledDuts & bit)) {
            // Only sockets the algorithm took out come back; the host's own
            // choices stand.
            m_flash_api_p->SocketStateSet(SOCKET_STATE_ACTIVE, socket);
            m_DisabledDuts &= ~bit;
            ++count;
            if (m_bLegacyCEAdapter) ChipEnableLow();
        }
    }
    return count > 0;
}

int StdNand::GetSocketEnumFromWord(unsigned short socket) { return socket <= 4 ? static_cast<int>(socket) : static_cast<int>(SOCKET_NONE); }

int StdNand::DisableAllDutsExcept(int dut, bool taken[MAX_SOCKET_NUM]) {
    int answer = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        taken[i] = false;
        const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<UL>(i + 1)));
        if (i == dut) continue;
        answer = m_flash_api_p->SocketActiveGet(socket);
        if (answer == 1) {
            m_flash_api_p->SocketStateSet(SOCKET_STATE_DISABLED, GetSocketEnumFromWord(static_cast<unsigned short>(socket)));
            taken[i] = true;
        }
    }
    return answer;
}

void StdNand::EnableDutsExcept(int dut, const bool taken[MAX_SOCKET_NUM]) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (i == dut || !taken[i]) continue;
        const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<UL>(i + 1)));
        m_flash_api_p->SocketStateSet(SOCKET_STATE_ACTIVE, GetSocketEnumFromWord(static_cast<unsigned short>(socket)));
    }
}

unsigned char StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, const unsigned char* const* data) {
    if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] != nullptr ? 0xFF : 0;
    UL missing = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (data[d] == nullptr) missing |= 1u << d;
    if (missing == 0xF) return 0;
    if (missing == 0) return 0xFF;
    const unsigned char active = ActiveDUTMaskGet();
    const unsigned char mask = static_cast<unsigned char>(active & ~missing);
    return mask == active ? 0xFF : mask;
}

// ---------------------------------------------------------------------------
// Commands and waits.

UL StdNand::DeviceAddrCompute(UL block, UL page) { return (block << 12) | page; }

void StdNand::GenerateDevAddr(const UL* dieBlocks, UL page, UL* out) {
    for (int w = 0; w < 5; ++w) out[w] = 0;
    const unsigned first = (m_AleStyle <= 1) ? 1 : 2;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const UL row = dieBlocks[d] * m_PagesPerBlock + page;
        for (unsigned k = 0; k < 3; ++k) out[first + k] |= ((row >> (8 * k)) & 0xFF) << (8 * d);
    }
}

int StdNand::BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, int address, bool report) {
    m_CmpValueReg.Write(m_ReadyBit);
    m_CmpMaskReg.Write(static_cast<uint16_t>(~m_ReadyBit));
    Cmd(0x70);
    if (polls <= 0) return 0;
    const bool repeatStatus = (m_dev_parms_p->DevFlags & 0x2) != 0;
    unsigned char busy = 0;
    for (int i = 0; i < polls; ++i) {
        busy = static_cast<unsigned char>(m_nand_api_p->m_DATA_REG.Read() & 0xFF);
        if (busy == 0) return 0;
        if (repeatStatus) Cmd(0x70);
        ShortPause(10);
    }
    if (!report) return 0;
    return MisCompare(op, busy, static_cast<UL>(address), 0) == 0 ? 1 : 0;
}

int StdNand::BlkAddSet(unsigned char cmd, bool readMode, UL block, UL* dieBlocks, UL page, UL timeout,
                       bool rowOnly) {
    const UL address = DeviceAddrCompute(block, page);
    const int polls = static_cast<int>(timeout);
    if (BusyWait(polls, AlgorithmTypes::READ, static_cast<int>(address), true)) return 1;
    if ((m_bResetBeforeProg && cmd == 0x80) || (m_bResetBeforeRead && (cmd == 0x00 || cmd == 0x30))) {
        ChipEnableHigh();
        ChipEnableLow();
        Cmd(0xFF);
        if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    }

    const AleLayout& layout = ALE_LAYOUT[m_AleStyle & 7];
    uint16_t bytes[MAX_SOCKET_NUM][6] = {};
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const UL row = dieBlocks[d] * m_PagesPerBlock + (page & 0xFFFF);
        for (unsigned k = 0; k < 4; ++k)
            bytes[d][layout.columns + k] = static_cast<uint16_t>((row >> (8 * k)) & 0xFF);
    }

    Cmd(cmd);
    if (m_dev_parms_p->OptionFlags & 0x10000) {
        ChipEnableHigh();
        ChipEnableLow();
    }
    for (unsigned c = rowOnly ? layout.rowOnlyFirst : 0; c < layout.cycles; ++c) {
        uint16_t values[MAX_SOCKET_NUM];
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) values[d] = bytes[d][c];
        AddrCycle(values);
    }
    if (readMode) {
        if (BusyWait(polls, AlgorithmTypes::READ, static_cast<int>(address), true)) return 1;
        // Back from status output to data output.
        Cmd(cmd);
    }
    return 0;
}

int StdNand::BlkAddSet(unsigned char cmd, bool readMode, UL block, UL page, UL timeout, bool rowOnly) {
    UL phys[MAX_SOCKET_NUM];
    UL dieBlocks[MAX_SOCKET_NUM];
    for (auto& p : phys) p = block;
    BlockNumTranslate(block, phys, dieBlocks, nullptr);
    return BlkAddSet(cmd, readMode, block, dieBlocks, page, timeout, rowOnly);
}

int StdNand::ResetDie() {
    ChipEnableHigh();
    ChipEnableLow();
    Cmd(0xFF);
    if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    UL zeros[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    const int result = BlkAddSet(0x00, true, 0, zeros, 0, m_read_timeout, false) ? 1 : 0;
    ChipEnableHigh();
    return result;
}

int StdNand::ResetDevice() {
    int result = 0;
    const UL dies = NumDies();
    for (UL d = 0; d < dies && result == 0; ++d) {
        SwitchToDie(d, nullptr);
        result |= ResetDie();
    }
    SwitchToDie(0, nullptr);
    ChipEnableHigh();
    return result;
}

unsigned char StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, unsigned char mask, UL address, unsigned short data) {
    if (mask == 0) return m_DisabledDuts != 0 ? 1 : 0;
    theLM_Phapi.SocketFailStatusSet(op, mask, static_cast<uint64_t>(address));
    const int answer = m_flash_api_p->SocketFailReport(op, mask, address, data);
    if (answer != 0) return 1;
    // The host ends the operation.  Only when it did so because no socket is
    // left at all, while sockets the algorithm holds out for a moment will
    // come back, does the operation go on with those.
    const UL comeBack = m_DisabledDuts & ~static_cast<UL>(mask) & 0xF;
    if (comeBack != 0 && ActiveDUTMaskGet() == 0) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Page data writes.

void StdNand::PageProgramGang(const unsigned char* data, UL words) {
    if (m_DataWidth == 16) {
        m_nand_api_p->DataWriteBuff16(data, words);
    } else if (m_dev_parms_p->OptionFlags & 0x10) {
        bus::ExternalInterruptGuard masked;
        m_nand_api_p->DataWriteBuff8(data, words);
    } else {
        m_nand_api_p->DataWriteBuff8(data, words);
    }
}

void StdNand::PageProgramSet(const unsigned char* const* data, UL words) {
    NANDHardwareAPI& api = *m_nand_api_p;
    const bool wide = m_DataWidth == 16;
    for (UL j = 0; j < words; ++j) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            uint16_t v = 0xFFFF;
            if (data[d] != nullptr) v = wide ? bo::Word16At(data[d], j) : data[d][j];
            api.m_DUT_ADDR_REG[d].Write(v);
        }
        const uint16_t saved = api.m_DUT_OVERRIDE_REG.Read();
        api.m_DUT_OVERRIDE_REG.Write(0xFFFF);
        api.m_DATA_REG.Write(0);
        api.m_DUT_OVERRIDE_REG.Write(saved);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) api.m_DUT_ADDR_REG[d].Write(0);
    }
}

unsigned char StdNand::PageProgramDut(int dut, UL block, UL* dieBlocks, UL page, unsigned char* data, UL words) {
    // The other sockets are out for this one page only, also when a raise
    // unwinds through here.
    struct PutBack {
        StdNand* self;
        int dut;
        bool taken[MAX_SOCKET_NUM];
        ~PutBack() {
            self->EnableDutsExcept(dut, taken);
            self->ChipEnableHigh();
            self->ChipEnableLow();
        }
    };
    ChipEnableHigh();
    PutBack guard{this, dut, {false, false, false, false}};
    DisableAllDutsExcept(dut, guard.taken);
    ChipEnableHigh();
    ChipEnableLow();

    const UL timeout = m_dev_parms_p->ProgBusyTimeout;
    if (BlkAddSet(0x80, false, block, dieBlocks, page, timeout, false) != 0) return 2;
    if (m_flash_api_p->SysEvtChk() != 0) return 1;
    PageProgramGang(data, words);
    Cmd(0x10);
    ShortPause(10);
    BusyWait(static_cast<int>(timeout), AlgorithmTypes::PROGRAM, static_cast<int>(DeviceAddrCompute(block, page)),
             false);
    return 0;
}

// ---------------------------------------------------------------------------
// Host operations that only select die 0.

OP_RESULT_E StdNand::Protect() {
    os::dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return OP_PASS;
}

OP_RESULT_E StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return OP_PASS;
}

OP_RESULT_E StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return OP_PASS;
}
