// NANDHardwareAPI: the driver of the socket board's NAND FPGA.
//
// The FPGA produces the NAND bus cycles of up to four devices under test
// (DUTs) at once.  The driver detects the FPGA variant, self-tests the
// accelerated variants, assigns the strobe pins, and offers three ways to
// drive the devices: processor-driven cycles through the gang data and
// compare ports, the page state machine, and the Super-Boost page engine
// fed by the mass-storage loader.
//
// Every register member holds a bus address; accesses are explicit reads
// and writes in program order (the read-back checks depend on that order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "platform/bus.h"

// Size of the Super-Boost FPGA's page RAM; its two halves are the two page
// buffers of the state machine.
#define SB_PAGE_RAM_SIZE 0x4800

// Configuration of the page state machine for one device.
struct NAND_API_PARMS {
    UL PageSize;         // words per page, main + spare
    UL NumAddrBytes;     // address cycles per page address: 3, 4 or 5
    UL DataWidth;        // bus width in bits: 8 or 16
    UL WaitStates;       // state-machine wait states (3 bits used)
    uint8_t TwoByteReadCmd;  // read uses a second command cycle (0x30)
    UL uSdelayBusyPoll;  // delay before the first busy poll, microseconds
};

class NANDHardwareAPI {
public:
    // Fixed addresses of the programmer's controller.
    static const bus::Addr MS_CTRL_ADDR = 0xFA800218;
    static const bus::Addr SB_PAGE_RAM_WINDOW = 0xFA824000;
    static const bus::Addr CPM_TIMER1_COUNTER = 0xFA20099C;

    // Builds the driver in an aligned buffer of the facade (0 when the
    // facade refused the buffer without a host to raise through).
    static NANDHardwareAPI* CreateObj();
    // Destroys the driver and returns its aligned buffer.  The pool is
    // last-in first-out: nothing allocated after the driver may be held.
    void DeleteObj();

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}
    // The driver lives in the facade's pool and is never deleted; the
    // virtual destructor still needs an ordinary deallocation function.
    static void operator delete(void* p) { ::operator delete(p); }

    // ---- Detection, self-tests, defaults ----
    // 1 for a null host; otherwise 0 (failures raise).
    int Initialize(FlashProgAPI* api, bool legacyCE);
    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsSBSupported() const { return m_SBRevision >= 2; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_FPGARevision >= 5; }
    void SetFPGADefaults();
    void RestoreHWDefaults();
    void FPGARegisterTest();
    void FPGATest_BRAM();
    // Raises through the host (does not return while a host is registered).
    void ExceptionThrow(unsigned code, unsigned short line, const char* file, const char* message);

    // ---- Control pins ----
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void SetDataPins(uint16_t value, bool drive);
    void ExtPinEnable(bool on);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dutMask);
    // Bit of a strobe pin in the NAND control register (pins 160-191), else 0.
    static UL GetAdxRegValue(PIN_NAME_E pin);

    // ---- Cycles and the data write and compare ports ----
    void SetCLE(bool on) {
        if (on)
            m_NAND_CTRL_REG.SetBits(m_CLE_Mask);
        else
            m_NAND_CTRL_REG.ClearBits(m_CLE_Mask);
    }
    void SetALE(bool on) {
        if (on)
            m_NAND_CTRL_REG.SetBits(m_ALE_Mask);
        else
            m_NAND_CTRL_REG.ClearBits(m_ALE_Mask);
    }
    // One address cycle with its own byte on each DUT.
    void AddrWriteSet(const uint16_t values[MAX_SOCKET_NUM]);

    // Buffers are the target's memory: bytes in order, and for the 16-bit
    // forms word j is the big-endian 16-bit value at byte 2j.
    void DataWriteBuff8(const uint8_t* buffer, UL length);
    void DataWriteBuff16(const uint8_t* buffer, UL count);
    uint16_t DataCompareBuff8(const uint8_t* buffer, UL length);
    uint16_t DataCompareBuff16(const uint8_t* buffer, UL count);
    // Counting compares: result bit d set when DUT d has more than maxBits
    // differing bits; records[d] (when given) = element index | count << 24
    // at the element where the count first went above maxBits.
    uint16_t DataCompareBuff8(const uint8_t* buffer, UL length, int maxBits, UL records[MAX_SOCKET_NUM]);
    uint16_t DataCompareBuff16(const uint8_t* buffer, UL count, int maxBits, UL records[MAX_SOCKET_NUM]);

    // ---- Page state machine ----
    void SM_InitNandParameters(const NAND_API_PARMS* parms);
    void SM_Clear();
    void SM_SetNandAddr(const UL set[5], bool second);
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int bramMux, int dataInput);
    void SM_ResetSwitchMask();
    void SB_DataInputSel(int n);
    void SB_SetBRAM_Mux(int n);
    void CopyData2BRAM(const uint8_t* data, bool second, UL bytes);
    void SM_DataWriteBuff8(UL words, bool second);
    int SM_DataCompareBuff8(UL words, bool second, bool firstForm);
    uint8_t SM_ProgData_GetResult();
    uint8_t SM_VerData_GetResult();

    // ---- Super-Boost page engine ----
    void SB_StartOp(AlgorithmTypes::DEV_OP_E op, UL words, UL address, bool firstForm, bool setSizes, bool second);
    void SB_Reset();
    void SB_CopyBRAMBuffer(uint8_t* destination, UL bytes, UL address, bool setSizes);
    void SB_MassStorageSetBRAMAddr(UL address);
    void SB_MassStorageSetAddrWrapMode(int on);
    int SB_MassStorageGetCurrentBRAMBuffer();
    void SD_MassStorageLoad(int sectors);
    void SD_MassStorageLoad(bool half);
    void SD_MassStorageSetNumPages(int sectors);
    void SD_MassStorageWaitDone();

    // Returns the module-wide state of the driver (the register-test pattern
    // table) to its load-time values.
    static void ResetModuleState();

    // ---- Members, in declaration order ----
    bus::Reg16 m_SingleSktBase;
    bus::Reg16 m_DATA_REG;
    bus::Reg16 m_COMPARE_REG;
    bus::Reg32 m_NAND_CTRL_REG;
    bus::Reg16 m_DUT_ADDR_REG[MAX_SOCKET_NUM];
    bus::Reg16 m_DUT_DATA_REG[MAX_SOCKET_NUM];
    bus::Reg16 m_DUT_OVERRIDE_REG;
    bus::Reg16 m_NAND_MODE_REG;
    bus::Reg16 m_PIN_ROUTE_REG;
    bus::Reg32 m_PIN_DRIVE_REG;
    bus::Reg16 m_PIN_AUX_REG;
    bus::Reg16 m_MODE_REG;
    bus::Reg32 m_EXT_PIN_REG;
    bus::RegArray<uint32_t> m_FPGA_BRAM_p;
    bus::RegArray<uint32_t> m_FPGA_BRAM2_p;
    bus::RegArray<uint32_t> m_FPGA_BRAM3_p;
    bus::Reg32 m_SM_CTRL_REG;
    bus::Reg32 m_SM_CONFIG_REG;
    bus::Reg32 SM_COUNT_REG;
    bus::Reg32 SM_COMP_Q_REG;
    bus::Reg32 m_SM_SWITCH_REG[3];
    bus::Reg32 m_PIN_SELECT_REG;
    bus::Reg32 m_SM_BITERR_REG;
    bus::Reg32 m_SM_BUSYWAIT_REG;
    bus::Reg32 m_MS_CTRL_REG;
    bus::Reg32 m_MS_REG[8];
    bus::Reg32 m_MS_BRAM_ADDR_REG;
    bus::Reg32 m_SM_START_ADDR_REG;
    UL m_SBSecondHalfAddr;
    UL m_SwitchMaskData;
    UL m_SwitchMaskCtrl;
    UL m_SwitchMaskAux;
    UL m_ALE_Mask;
    UL m_CLE_Mask;
    UL m_SecondBufOffset;
    FlashProgAPI* m_flashapi_p;
    PIN_NAME_E m_PinCE;
    PIN_NAME_E m_PinWE;
    PIN_NAME_E m_PinOE;
    PIN_NAME_E m_PinALE;
    PIN_NAME_E m_PinCLE;
    uint16_t m_FPGAVersion;
    uint8_t m_FPGARevision;
    uint8_t m_SBRevision;
    uint8_t m_DataWidth;
    bool m_bLegacyCE;
    bool m_bSpeedUp;

    // The register-test patterns; they keep their increments from one test
    // to the next.
    static uint16_t s_RegTestPatterns[11];

private:
    bus::RegArray<uint32_t> PageBuffer(bool second) const;
    uint16_t CountingCompare(const uint8_t* buffer, UL count, bool wide, int maxBits, UL records[MAX_SOCKET_NUM]);
};
