// NANDHardwareAPI: object, variant detection, self-tests and defaults.
#include "NANDAPI.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "platform/os.h"

// The driver's files name themselves in their raises, so that a file and a
// line identify one raise.
namespace {
const char* const NANDAPI_FILE = "..\\NANDAPI";
}  // namespace

uint16_t NANDHardwareAPI::s_RegTestPatterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                                    0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

namespace {
ModuleStateReset g_nandapi_reset(&NANDHardwareAPI::ResetModuleState);

const uint16_t VERSION_X16_TSOP = 0xF019;
const uint16_t VERSION_ACCEL_A = 0xF110;
const uint16_t VERSION_ACCEL_B = 0xF111;
const uint16_t VERSION_SUPER_BOOST = 0xF112;

// Block-RAM windows, relative to the FPGA base.
const bus::Addr BRAM1_OFFSET = 0x10000;
const bus::Addr BRAM2_OFFSET = 0x12000;
const bus::Addr BRAM3_OFFSET = 0x14000;
const bus::Addr SB_PAGE_RAM_OFFSET = 0x18000;

const UL BRAM_WORDS = 2048;
const UL BRAM2_TEST_WORDS = 16;
const UL SB_PAGE_RAM_WORDS = SB_PAGE_RAM_SIZE / 4;

// Fixed addresses of the further mass-storage loader registers.
const bus::Addr MS_REG_ADDR[8] = {0xFA800224, 0xFA800228, 0xFA800230, 0xFA800234,
                                  0xFA80023C, 0xFA800240, 0xFA800248, 0xFA80024C};

const uint32_t BRAM_PATTERN[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                  0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};

// Host memory held for the life of a scope.
}  // namespace

void NANDHardwareAPI::ResetModuleState() {
    static const uint16_t initial[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                         0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
    for (int i = 0; i < 11; ++i) s_RegTestPatterns[i] = initial[i];
}

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* place = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    if (place == nullptr) return nullptr;
    return new (place) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::NANDHardwareAPI()
    : m_SBSecondHalfAddr(0),
      m_SwitchMaskData(0),
      m_SwitchMaskCtrl(0),
      m_SwitchMaskAux(0),
      m_ALE_Mask(0),
      m_CLE_Mask(0),
      m_SecondBufOffset(0),
      m_flashapi_p(nullptr),
      m_PinCE(PIN_NONE),
      m_PinWE(PIN_NONE),
      m_PinOE(PIN_NONE),
      m_PinALE(PIN_NONE),
      m_PinCLE(PIN_NONE),
      m_FPGAVersion(12),
      m_FPGARevision(0),
      m_SBRevision(0),
      m_DataWidth(8),
      m_bLegacyCE(false),
      m_bSpeedUp(false) {}

NANDHardwareAPI::~NANDHardwareAPI() {
    // A destructor must not let a raise escape: it may run while the host's
    // raise unwinds through the owner, and the pool must get its buffer back.
    try {
        RestoreHWDefaults();
    } catch (...) {
        os::dbgprintf("NANDHardwareAPI: dtor: hardware restore failed\n");
    }
}

void NANDHardwareAPI::ExceptionThrow(unsigned code, unsigned short line, const char* file, const char* message) {
    if (m_flashapi_p != nullptr)
        m_flashapi_p->ExceptionThrow(code, line, file, message);
    else
        LM_Phapi::ExceptionThrow(code, line, file, message);
}

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacyCE) {
    m_bLegacyCE = legacyCE;
    m_flashapi_p = api;
    if (api == nullptr) return 1;

    m_SingleSktBase = bus::Reg16(api->SingleSktBaseAddrGet());
    m_DATA_REG = bus::Reg16(api->GangSktBaseAddrGet());
    m_COMPARE_REG = bus::Reg16(api->GangCmpBaseAddrGet());
    m_NAND_CTRL_REG = bus::Reg32(api->HWRegAddrGet(4));
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_DUT_ADDR_REG[i] = bus::Reg16(api->HWRegAddrGet(i));
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_DUT_DATA_REG[i] = bus::Reg16(api->HWRegAddrGet(13 + i));
    m_DUT_OVERRIDE_REG = bus::Reg16(api->HWRegAddrGet(7));
    m_NAND_MODE_REG = bus::Reg16(api->HWRegAddrGet(26));
    m_PIN_ROUTE_REG = bus::Reg16(api->HWRegAddrGet(21));
    m_PIN_DRIVE_REG = bus::Reg32(api->HWRegAddrGet(8));
    m_PIN_AUX_REG = bus::Reg16(api->HWRegAddrGet(9));
    m_MODE_REG = bus::Reg16(api->HWRegAddrGet(5));

    const bus::Addr base = m_NAND_CTRL_REG.addr() & 0xFFFF0000u;
    m_EXT_PIN_REG = bus::Reg32(base + 0xA8);
    m_FPGA_BRAM_p = bus::RegArray<uint32_t>(base + BRAM1_OFFSET);
    m_FPGA_BRAM2_p = bus::RegArray<uint32_t>(base + BRAM2_OFFSET);
    m_FPGA_BRAM3_p = bus::RegArray<uint32_t>(base + BRAM3_OFFSET);
    m_SM_CTRL_REG = bus::Reg32(base + 0x80);
    m_SM_CONFIG_REG = bus::Reg32(base + 0x84);
    SM_COUNT_REG = bus::Reg32(base + 0x88);
    SM_COMP_Q_REG = bus::Reg32(base + 0x8C);
    m_SM_SWITCH_REG[0] = bus::Reg32(base + 0x90);
    m_SM_SWITCH_REG[1] = bus::Reg32(base + 0x94);
    m_SM_SWITCH_REG[2] = bus::Reg32(base + 0x98);
    m_PIN_SELECT_REG = bus::Reg32(base + 0xA0);
    m_SM_BITERR_REG = bus::Reg32(base + 0xA4);
    m_SM_BUSYWAIT_REG = bus::Reg32(base + 0xAC);
    m_SM_START_ADDR_REG = bus::Reg32(base + 0xB0);
    m_MS_BRAM_ADDR_REG = bus::Reg32(base + 0x250);
    m_MS_CTRL_REG = bus::Reg32(MS_CTRL_ADDR);
    for (int i = 0; i < 8; ++i) m_MS_REG[i] = bus::Reg32(MS_REG_ADDR[i]);

    const uint32_t word = bus::Reg32(api->HWRegAddrGet(12)).Read();
    m_FPGAVersion = static_cast<uint16_t>(word & 0xFFFF);
    m_FPGARevision = static_cast<uint8_t>(word >> 24);
    char text[128];
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision);
    os::dbgprintf("%s", text);
    api->EvtLogWrite(text);

    const uint16_t v = m_FPGAVersion;
    if ((v & 0xF000) == 0) {
        if (v < 8) {
            std::snprintf(text, sizeof text,
                          "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", v);
            api->EvtLogWrite(text);
            ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, "wrong FPGA version");
            return 1;
        }
        std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", v);
        api->EvtLogWrite(text);
    } else if (v == VERSION_X16_TSOP) {
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", v);
        api->EvtLogWrite(text);
    } else if (v == VERSION_ACCEL_A || v == VERSION_ACCEL_B) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", v, m_FPGARevision);
        api->EvtLogWrite(text);
        m_bSpeedUp = true;
        if (m_FPGARevision <= 2) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_FPGARevision);
            os::dbgprintf("%s\n", text);
            m_bSpeedUp = false;
            ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, text);
            return 1;
        }
    } else if (v == VERSION_SUPER_BOOST) {
        m_SBRevision = m_FPGARevision;
        m_FPGARevision = 0;
        std::snprintf(text, sizeof text, "Using Nand-SB FPGA (0x%X; revision %d)\n", v, m_SBRevision);
        api->EvtLogWrite(text);
        m_bSpeedUp = true;
        if (m_SBRevision <= 1) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_SBRevision);
            os::dbgprintf("%s\n", text);
            ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, text);
            return 1;
        }
        m_FPGA_BRAM_p = bus::RegArray<uint32_t>(base + SB_PAGE_RAM_OFFSET);
        m_FPGA_BRAM3_p = bus::RegArray<uint32_t>(m_FPGA_BRAM_p.addr() + SB_PAGE_RAM_SIZE / 2);
        if (m_FPGA_BRAM3_p.addr() - m_FPGA_BRAM_p.addr() != SB_PAGE_RAM_SIZE / 2) {
            ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE,
                           "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == SB_PAGE_RAM_SIZE/2");
            return 1;
        }
    }

    LM_Phapi::InitIfNeeded();
    theLM_Phapi.SetFPGAAccessWS(-1);

    if (m_bSpeedUp) FPGARegisterTest();
    return 0;
}

void NANDHardwareAPI::FPGARegisterTest() {
    os::dbgprintf("FPGARegisterTest\n");
    const bus::Reg16 regs[7] = {m_COMPARE_REG,      m_DUT_ADDR_REG[0], m_DUT_ADDR_REG[1], m_DUT_ADDR_REG[2],
                                m_DUT_ADDR_REG[3], m_DUT_OVERRIDE_REG, m_PIN_AUX_REG};
    uint16_t saved[7];
    for (int j = 0; j < 7; ++j) saved[j] = regs[j].Read();

    int code = 0;
    for (int round = 0; round < 1000; ++round) {
        for (int k = 0; k < 4; ++k) {
            for (int j = 1; j <= 7; ++j) regs[j - 1].Write(s_RegTestPatterns[k + j - 1]);
            for (int j = 1; j <= 7; ++j) {
                uint16_t expected = s_RegTestPatterns[k + j - 1];
                uint16_t got = regs[j - 1].Read();
                // The pin auxiliary register is 8 bits wide.
                if (j == 7) {
                    expected &= 0xFF;
                    got &= 0xFF;
                }
                if (got != expected) code = j;
            }
        }
        for (auto& w : s_RegTestPatterns) w = static_cast<uint16_t>(w + 1);
    }

    for (int j = 0; j < 7; ++j) regs[j].Write(saved[j]);

    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, text);
        return;
    }
    FPGATest_BRAM();
}

namespace {
// First wrong word of a block-RAM run against the expected values; true
// when all match.
template <typename Expected>
bool RamMatches(const bus::RegArray<uint32_t>& ram, UL words, Expected expected) {
    for (UL i = 0; i < words; ++i)
        if (ram[i].Read() != expected(i)) return false;
    return true;
}
}  // namespace

void NANDHardwareAPI::FPGATest_BRAM() {
    os::dbgprintf("FPGATest_BRAM\n");
    const bool sb = m_FPGAVersion == VERSION_SUPER_BOOST;
    const bool bram3 = m_FPGARevision >= 4;
    const UL buffer_words = sb ? SB_PAGE_RAM_WORDS : 2 * BRAM_WORDS;

    HostBuffer holder(m_flashapi_p, buffer_words * 4);
    uint32_t* buffer = reinterpret_cast<uint32_t*>(holder.get());
    if (buffer == nullptr) {
        ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, "FPGATest_BRAM: no memory for the test patterns");
        return;
    }
    for (UL i = 0; i < buffer_words; ++i) buffer[i] = BRAM_PATTERN[i % 8];

    int code = 0;
    // Address phase: address-dependent values.
    for (uint32_t r = 0; r < 1000 && code == 0; ++r) {
        if (sb) {
            for (UL i = 0; i < SB_PAGE_RAM_WORDS; ++i) m_FPGA_BRAM_p[i].Write(i * r);
            if (!RamMatches(m_FPGA_BRAM_p, SB_PAGE_RAM_WORDS, [r](UL i) { return i * r; })) code = 2;
        } else {
            for (UL i = 0; i < BRAM_WORDS; ++i) m_FPGA_BRAM_p[i].Write(i * r);
            if (bram3)
                for (UL i = 0; i < BRAM_WORDS; ++i) m_FPGA_BRAM3_p[i].Write(i * (r + 1));
            if (!RamMatches(m_FPGA_BRAM_p, BRAM_WORDS, [r](UL i) { return i * r; }))
                code = 1;
            else if (bram3 && !RamMatches(m_FPGA_BRAM3_p, BRAM_WORDS, [r](UL i) { return i * (r + 1); }))
                code = 2;
        }
    }
    // Pattern phase: data patterns that change every round.
    for (int r = 0; r < 100 && code == 0; ++r) {
        if (sb) {
            for (UL i = 0; i < SB_PAGE_RAM_WORDS; ++i) m_FPGA_BRAM_p[i].Write(buffer[i]);
            if (!RamMatches(m_FPGA_BRAM_p, SB_PAGE_RAM_WORDS, [buffer](UL i) { return buffer[i]; })) code = 3;
        } else {
            for (UL i = 0; i < BRAM_WORDS; ++i) m_FPGA_BRAM_p[i].Write(buffer[i]);
            for (UL i = 0; i < BRAM2_TEST_WORDS; ++i) m_FPGA_BRAM2_p[i].Write(buffer[i]);
            if (bram3)
                for (UL i = 0; i < BRAM_WORDS; ++i) m_FPGA_BRAM3_p[i].Write(buffer[BRAM_WORDS + i]);
            if (!RamMatches(m_FPGA_BRAM_p, BRAM_WORDS, [buffer](UL i) { return buffer[i]; }))
                code = 50;
            else if (!RamMatches(m_FPGA_BRAM2_p, BRAM2_TEST_WORDS, [buffer](UL i) { return buffer[i]; }))
                code = 51;
            else if (bram3 &&
                     !RamMatches(m_FPGA_BRAM3_p, BRAM_WORDS, [buffer](UL i) { return buffer[BRAM_WORDS + i]; }))
                code = 52;
        }
        if (code != 0) break;
        for (UL i = 0; i < buffer_words; ++i) buffer[i] += static_cast<uint32_t>(std::rand());
    }

    // Clean up in every case; the buffer goes back to the host before the
    // raise, so that the host's handler finds its memory returned.
    const UL bram1_words = sb ? SB_PAGE_RAM_WORDS : BRAM_WORDS;
    for (UL i = 0; i < bram1_words; ++i) m_FPGA_BRAM_p[i].Write(0);
    for (UL i = 0; i < BRAM2_TEST_WORDS; ++i) m_FPGA_BRAM2_p[i].Write(0);
    if (bram3)
        for (UL i = 0; i < BRAM_WORDS; ++i) m_FPGA_BRAM3_p[i].Write(0);

    holder.Release();

    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, text);
    }
}

void NANDHardwareAPI::SetFPGADefaults() {
    m_SM_CONFIG_REG.Write(0);
    SM_COUNT_REG.Write(0);
    for (auto& r : m_SM_SWITCH_REG) r.Write(0);
    SM_COUNT_REG.Write(0);
    m_PIN_SELECT_REG.Write(0);
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    const bus::Reg32 check[7] = {m_SM_CONFIG_REG,    SM_COUNT_REG,     m_SM_SWITCH_REG[0], m_SM_SWITCH_REG[2],
                                 m_SM_SWITCH_REG[1], m_PIN_SELECT_REG, SM_COUNT_REG};
    bool nonzero = false;
    for (const auto& r : check)
        if (r.Read() != 0) nonzero = true;
    if (nonzero) ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::RestoreHWDefaults() {
    // Nothing to hand back before Initialize found the hardware.
    if (m_flashapi_p == nullptr) return;
    LM_Phapi::InitIfNeeded();
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_flashapi_p->BusTimingSet(0);
    m_NAND_MODE_REG.ClearBits(0x100);
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}
