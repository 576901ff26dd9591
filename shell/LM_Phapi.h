// The programmer-hardware facade: the one object through which the module
// reaches the registered host, the programmer registers, the DUT masks and
// the aligned buffer pool in which the long-lived module objects live.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "platform/bus.h"

class BadBlockMgr;

// Raising through the facade (see LM_Phapi::ExceptionThrow).
void ExcErrorMsg(unsigned code, unsigned short line, const char* file, const char* message);
// Writes a text of any length to the event log, cut at line ends and into
// pieces of at most 85 characters.
void Post2EvtLog(const char* text);
// A printf-style text to the event log through Post2EvtLog (at most 999
// characters).
void Post2EvtLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style text to the event log (when "Debug Messages in Eventlog" is
// on) or to the debug output.  Returns the formatted length.
int hx_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Global forms of facade queries; each initialises the facade first.
unsigned char ActiveDUTMaskGet();
unsigned char ActiveSocketMaskGet();
void ScopePinSet(bool on);
int SysEvtChk();
bus::Addr SingleSktBaseAddrGet();
bus::Addr GangSktBaseAddrGet();

// Allocation tracking.
void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();

class LM_Phapi {
public:
    enum { POOL_SIZE = 14336, POOL_MAX_BUFFERS = 13, MAX_INIT_CALLBACKS = 10 };
    // Buffer sizes are rounded up to this many bytes.  The target rounds to
    // 4; a 64-bit host needs 8 so that objects with pointer members placed in
    // the pool stay aligned.
    static constexpr unsigned POOL_GRANULE = alignof(void*) > 4 ? static_cast<unsigned>(alignof(void*)) : 4u;

    struct SocketFailRecord {
        AlgorithmTypes::DEV_OP_E op;
        uint32_t reserved;
        uint32_t addr_hi;
        uint32_t addr_lo;
    };

    LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api);
    void Initialize();
    // Initialises the facade when it is not yet.
    static void InitIfNeeded();

    void SetFPGAAccessWS(int ws);
    void SetNandLegacyMode(bool on);
    unsigned char ActiveDUTMaskGet();

    static void* AlignedBufGet(unsigned size);
    static void AlignedBufFree(void* p);

    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, unsigned char mask, uint64_t address);
    void SocketFailStatusClear();
    void SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, UL address[2]);

    // With a registered host raises through it (no return); without one
    // writes the error to the debug output and returns.
    static void ExceptionThrow(unsigned code, unsigned short line, const char* file, const char* message);

    // Operations without a caller in this module.
    void SetGangSktMode(unsigned short mask);
    void SetSingleSktMode(unsigned short n);
    bool ActiveReadDUTGet(unsigned short* n);
    bool ActiveReadSocketGet(unsigned short* s);
    unsigned char ActiveSocketMaskGet();
    uint16_t FPGAVerGet();
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    void SetGNGWSBit(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f);
    void ScopePinSet(bool on);
    bus::Addr SingleSktBaseAddrGet() const { return m_SingleSktBase; }
    bus::Addr GangSktBaseAddrGet() const { return m_GangSktBase; }
    static uint32_t ClockMS();
    static void InitCallbackSet(void (*cb)());

    // Returns the facade and its statics to their load-time state (tests).
    static void ResetToLoadState();

    // Members, in declaration order.
    int m_SavedWS;
    int m_BoardType;
    bus::Reg16 m_DUT_SELECT_REG;
    bus::Reg16 m_MODE_REG;
    bus::Reg32 m_OSC_ENABLE_REG;
    bus::Reg32 m_OSC_FREQ_REG;
    bus::Reg16 m_NAND_MODE_REG;
    bus::Reg32 m_FPGA_VERSION_REG;
    bus::Reg16 m_SCOPE_REG;
    bus::Addr m_SingleSktBase;
    bus::Addr m_GangSktBase;
    bus::Addr m_GangCmpBase;
    bus::Addr m_AuxBase;
    bool m_bDebugToEvtLog;
    SocketFailRecord m_SocketFail[MAX_SOCKET_NUM];

    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;
    static BadBlockMgr* m_BBMgr_p;
    static const char* SFDebugMsg;
    static int nNumInitCB;
    static void (*InitializeCallBacks[MAX_INIT_CALLBACKS])();
    static int pPSCurPtrNum;
    static unsigned char* pPsElements[POOL_MAX_BUFFERS + 1];
    alignas(16) static unsigned char PsHeapBuff[POOL_SIZE];

private:
    bus::Addr MemCtrlBlock() const;
};

extern LM_Phapi theLM_Phapi;

// Relative source file names passed with every raise from the shell.
#define LM_PHAPI_FILE "..\\LM_Phapi"
