// NANDHardwareAPI: strobe pin assignment, single pins and the DUT-specific
// external pins.
#include "LM_Phapi.h"
#include "NANDAPI.h"

// The driver's files name themselves in their raises, so that a file and a
// line identify one raise.
namespace {
const char* const NANDAPI_FILE = "..\\NANDAPI_Pins";
}  // namespace

namespace {
// Fixed pins of the legacy chip-enable arrangement.
const UL LEGACY_WE = 166;
const UL LEGACY_OE = 167;
const UL LEGACY_ALE = 165;
const UL LEGACY_CLE = 164;
// InitPins does not check ce against this pin. PinSet compares with it to recognise the chip
// enable in the legacy arrangement.
const UL LEGACY_CE = 8;

// One bit per DUT in the NAND control register. PinSet clears a bit to drive that DUT's chip
// enable low.
const uint32_t LEGACY_CE_BITS = 0x0F;
const uint16_t NAND_MODE_LEGACY_CE = 0x100;
const uint16_t MODE_EXT_PINS_ON = 0x4000;
}  // namespace

// The bit number is the pin's distance from 160, so pin 178 gives 1 << 18 = 0x00040000. A result
// of 0 doubles as "not a strobe pin", which InitPins tests for.
UL NANDHardwareAPI::GetAdxRegValue(PIN_NAME_E pin) {
    const UL p = static_cast<UL>(pin);
    if (p < 160 || p > 191) return 0;
    return 1u << (p - 160);
}

// Turns the pin assignment into the masks the other methods rely on: m_ALE_Mask and m_CLE_Mask for
// SetALE and SetCLE, and the two switch masks that SM_SetSwitchMask writes out. The choice of
// branch depends on m_bLegacyCE and m_bSpeedUp, so both must be settled before this call.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_PinCE = ce;
    m_PinWE = we;
    m_PinOE = oe;
    m_PinALE = ale;
    m_PinCLE = cle;
    // The branch below builds these masks with |=, so they start from zero. Otherwise the pins of
    // an earlier assignment would stay in them.
    m_SwitchMaskCtrl = 0;
    m_SwitchMaskAux = 0;
    m_PIN_SELECT_REG.Write(0);

    m_flashapi_p->NandCtrlPinsSet(16, we, oe, ale, cle);

    if (m_bLegacyCE) {
        LM_Phapi::InitIfNeeded();
        theLM_Phapi.SetNandLegacyMode(true);
        m_PIN_DRIVE_REG.SetBits(0x0F);
        m_PIN_DRIVE_REG.SetBits(0x30);
        m_PIN_DRIVE_REG.ClearBits(0xC0);
        m_PIN_AUX_REG.ClearBits(0x03);
        // These are the bits GetAdxRegValue would give for pins 164 and 165. The switch mask 0xF0
        // below covers all four legacy strobes, 164 to 167.
        m_CLE_Mask = 0x10;
        m_ALE_Mask = 0x20;
        m_NAND_MODE_REG.SetBits(NAND_MODE_LEGACY_CE);
        m_SwitchMaskCtrl = 0xF0;
        m_SwitchMaskAux = 0;
        // The legacy masks are constants, so they hold only for these four strobe pins.
        if (we != LEGACY_WE || oe != LEGACY_OE || ale != LEGACY_ALE || cle != LEGACY_CLE) {
            ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, nullptr);
            return;
        }
    } else {
        // OE on pin 5 or 9 is selected through the auxiliary mask. Pin 187 instead uses its
        // control register bit, 1 << 27, and needs the pin select and route registers as well.
        if (oe == 5 || oe == 9) {
            m_SwitchMaskAux |= 0x1;
        } else if (oe == 187) {
            m_SwitchMaskCtrl |= 0x08000000;
            m_PIN_SELECT_REG.SetBits(0x00400000);
            m_PIN_ROUTE_REG.Write(static_cast<uint16_t>((m_PIN_ROUTE_REG.Read() & 0xF000) | 0x0800));
        } else {
            ExceptionThrow(EXC_NOT_IMPLEMENTED, __LINE__, NANDAPI_FILE, "unsupported setting for OE pin");
            return;
        }
        if (we == 6 || we == 10) {
            m_SwitchMaskAux |= 0x2;
        } else if (we == 186) {
            m_SwitchMaskCtrl |= 0x04000000;
            m_PIN_SELECT_REG.Write(m_PIN_SELECT_REG.Read());
            // This keeps the upper six bits, so the 0x0800 written for OE on pin 187 survives. The
            // OE step keeps only the upper four bits and would erase this 0x0100, so OE has to be
            // routed before WE.
            m_PIN_ROUTE_REG.Write(static_cast<uint16_t>((m_PIN_ROUTE_REG.Read() & 0xFC00) | 0x0100));
        } else {
            ExceptionThrow(EXC_NOT_IMPLEMENTED, __LINE__, NANDAPI_FILE, "unsupported setting for WE pin");
            return;
        }
        if (!m_bSpeedUp) {
            // Without the accelerator any pin from 160 to 191 will do for ALE and CLE, and a mask
            // of 0 means the pin lies outside that range.
            m_ALE_Mask = GetAdxRegValue(ale);
            if (m_ALE_Mask == 0) {
                ExceptionThrow(EXC_NOT_IMPLEMENTED, __LINE__, NANDAPI_FILE, "unsupported setting for ALE pin");
                return;
            }
            m_CLE_Mask = GetAdxRegValue(cle);
            if (m_CLE_Mask == 0) {
                ExceptionThrow(EXC_NOT_IMPLEMENTED, __LINE__, NANDAPI_FILE, "unsupported setting for CLE pin");
                return;
            }
        } else {
            // The accelerated variants accept only these ALE pins. The mask equals the
            // GetAdxRegValue bit (188 gives 1 << 28 = 0x10000000) and also goes into the switch
            // mask, so that the state machine's routing includes the pin.
            if (ale == 178) {
                m_SwitchMaskCtrl |= 0x00040000;
                m_ALE_Mask = 0x00040000;
            } else if (ale == 188) {
                m_SwitchMaskCtrl |= 0x10000000;
                m_PIN_SELECT_REG.SetBits(0x02000000);
                m_ALE_Mask = 0x10000000;
            } else if (ale == 190) {
                m_SwitchMaskCtrl |= 0x40000000;
                m_PIN_SELECT_REG.SetBits(0x20000000);
                m_ALE_Mask = 0x40000000;
            } else {
                ExceptionThrow(EXC_NOT_IMPLEMENTED, __LINE__, NANDAPI_FILE, "unsupported setting for ALE pin");
                return;
            }
            // CLE follows the same pattern with pins 177 and 189, for example 1 << 29 = 0x20000000
            // for pin 189.
            if (cle == 177) {
                m_SwitchMaskCtrl |= 0x00020000;
                m_CLE_Mask = 0x00020000;
            } else if (cle == 189) {
                m_SwitchMaskCtrl |= 0x20000000;
                m_PIN_SELECT_REG.SetBits(0x0C000000);
                m_CLE_Mask = 0x20000000;
            } else {
                ExceptionThrow(EXC_NOT_IMPLEMENTED, __LINE__, NANDAPI_FILE, "unsupported setting for CLE pin");
                return;
            }
        }
        // Each refused pin returns before this point, so the modes are set only for a complete,
        // accepted assignment.
        m_flashapi_p->PinModeSet(ale, 1, 0);
        m_flashapi_p->PinModeSet(cle, 1, 0);
        m_flashapi_p->PinModeSet(ce, 1, 1);
        m_flashapi_p->PinModeSet(we, 4, 1);
        m_flashapi_p->PinModeSet(oe, 4, 1);
    }
    // Leaves both latch enables low, so that the next write to the data port is not taken as a
    // command or address cycle. It uses the masks chosen above and therefore comes last.
    m_NAND_CTRL_REG.ClearBits(m_CLE_Mask);
    m_NAND_CTRL_REG.ClearBits(m_ALE_Mask);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (m_bLegacyCE && pin == LEGACY_CE) {
        if (level == PIN_LOW) {
            LM_Phapi::InitIfNeeded();
            // Only active DUTs are selected: an active mask of 0x5 clears bits 0 and 2 and leaves
            // DUTs 1 and 3 as they were. The high level below releases all four, whatever the
            // mask.
            const uint32_t active = theLM_Phapi.ActiveDUTMaskGet() & LEGACY_CE_BITS;
            m_NAND_CTRL_REG.ClearBits(active);
        } else if (level == PIN_HIGH) {
            m_NAND_CTRL_REG.SetBits(LEGACY_CE_BITS);
        } else {
            m_flashapi_p->ExceptionThrow(EXC_GENERAL, __LINE__, NANDAPI_FILE, nullptr);
        }
        return;
    }
    m_flashapi_p->PinLevelSet(pin, level, 0, 0);
}

// Has an effect only in the legacy arrangement. Bit 0x40 is set around a single data port access;
// for drive == false the value read is dropped, because only the access itself matters.
void NANDHardwareAPI::SetDataPins(uint16_t value, bool drive) {
    if (!m_bLegacyCE) return;
    m_NAND_CTRL_REG.SetBits(0x40);
    m_PIN_DRIVE_REG.SetBits(0x40);
    if (drive)
        m_DATA_REG.Write(value);
    else
        (void)m_DATA_REG.Read();
    m_PIN_DRIVE_REG.ClearBits(0x40);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported()) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    if (on) {
        // The pin register holds one group of four bits per pin, one bit per DUT. Each mode bit
        // that is set makes its whole group start high, so a mode of 0x0018 gives 0x0000FF.
        const uint16_t mode = m_MODE_REG.Read();
        uint32_t mask = 0;
        if (mode & 0x0008) mask |= 0x00000F;
        if (mode & 0x0010) mask |= 0x0000F0;
        if (mode & 0x0020) mask |= 0x000F00;
        if (mode & 0x0040) mask |= 0x00F000;
        if (mode & 0x0004) mask |= 0x0F0000;
        if (mode & 0x8000) mask |= 0xF00000;
        m_EXT_PIN_REG.Write(mask);
        // The enable follows the levels, so the pins do not come on with stale register contents.
        m_MODE_REG.SetBits(MODE_EXT_PINS_ON);
    } else {
        m_MODE_REG.ClearBits(MODE_EXT_PINS_ON);
    }
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dutMask) {
    if (!IsDUTSpecificCESupported()) {
        ExceptionThrow(EXC_ASSERT, __LINE__, NANDAPI_FILE, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    // Finds the pin's group in the register, in the layout ExtPinEnable fills. Pins 4 and 8 share
    // one group.
    unsigned shift = 0;
    switch (static_cast<UL>(pin)) {
        case 225: shift = 0; break;
        case 226: shift = 4; break;
        case 227: shift = 8; break;
        case 228: shift = 12; break;
        case 4:
        case 8: shift = 16; break;
        case 26: shift = 20; break;
        default: ExceptionThrow(EXC_BAD_PARAM, __LINE__, NANDAPI_FILE, nullptr); return;
    }
    // For pin 227 and dutMask 0x3 this gives 0x300. Only the low four bits of dutMask belong to
    // the pin; 0x10 with pin 225 would reach DUT 0 of pin 226.
    const uint32_t bits = static_cast<uint32_t>(dutMask) << shift;
    if (level == PIN_LOW)
        m_EXT_PIN_REG.ClearBits(bits);
    else if (level == PIN_HIGH)
        m_EXT_PIN_REG.SetBits(bits);
    else
        ExceptionThrow(EXC_BAD_PARAM, __LINE__, NANDAPI_FILE, nullptr);
}
