#include "LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"

LM_Phapi theLM_Phapi;

bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
const char* LM_Phapi::SFDebugMsg = "Debug Messages in Eventlog";
int LM_Phapi::nNumInitCB = 0;
void (*LM_Phapi::InitializeCallBacks[LM_Phapi::MAX_INIT_CALLBACKS])() = {};
int LM_Phapi::pPSCurPtrNum = 0;
unsigned char* LM_Phapi::pPsElements[LM_Phapi::POOL_MAX_BUFFERS + 1] = {};
alignas(16) unsigned char LM_Phapi::PsHeapBuff[LM_Phapi::POOL_SIZE];

namespace {

// Special-purpose register holding the internal memory map base.
const unsigned SPR_IMMR = 638;
// Memory controller registers, relative to the internal register block.
const bus::Addr MC_BR0 = 0x100;
const bus::Addr MC_OR0 = 0x104;
const bus::Addr MC_BR3 = 0x118;
const bus::Addr MC_OR3 = 0x11C;
const uint32_t OR_CYCLE_LENGTH_MASK = 0xF0;
const uint32_t OR3_PATCH_BIT = 0x8000;

bool InFpgaWindow(uint32_t br) { return br >= 0xFA400000u && br <= 0xFA4FFFFFu; }

// Clock state of ClockMS.
uint32_t g_last_clock_us = 0;
uint32_t g_clock_wraps = 0;

struct MallocRecord {
    void* p;
    int line;
    char file[101];
};
std::vector<MallocRecord>* g_malloc_info = nullptr;

std::vector<MallocRecord>& MallocList() {
    if (g_malloc_info == nullptr) g_malloc_info = new std::vector<MallocRecord>();
    return *g_malloc_info;
}

// Released at module exit.
struct MallocInfoRelease {
    ~MallocInfoRelease() {
        delete g_malloc_info;
        g_malloc_info = nullptr;
    }
} g_malloc_info_release;

}  // namespace

LM_Phapi::LM_Phapi()
    : m_SavedWS(8),
      m_BoardType(0),
      m_SingleSktBase(0),
      m_GangSktBase(0),
      m_GangCmpBase(0),
      m_AuxBase(0),
      m_bDebugToEvtLog(false),
      m_SocketFail{} {}

void LM_Phapi::ResetToLoadState() {
    theLM_Phapi = LM_Phapi();
    m_initialized = false;
    m_flashapi_p = nullptr;
    m_BBMgr_p = nullptr;
    nNumInitCB = 0;
    for (auto& cb : InitializeCallBacks) cb = nullptr;
    pPSCurPtrNum = 0;
    for (auto& e : pPsElements) e = nullptr;
    g_last_clock_us = 0;
    g_clock_wraps = 0;
    if (g_malloc_info) g_malloc_info->clear();
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
    if (api == nullptr) return;
    m_flashapi_p = api;
    if (!m_initialized) theLM_Phapi.Initialize();
}

void LM_Phapi::InitIfNeeded() {
    if (!m_initialized) theLM_Phapi.Initialize();
}

bus::Addr LM_Phapi::MemCtrlBlock() const { return bus::ReadSpr(SPR_IMMR) & 0xFFFF0000u; }

void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    if (api == nullptr) {
        // Nothing to initialise from; report it as the facade reports errors
        // without a host.
        ExceptionThrow(EXC_ASSERT, __LINE__, LM_PHAPI_FILE, "assert failed: m_flashapi_p");
        return;
    }
    bus::Addr dut_select = api->HWRegAddrGet(6);
    m_DUT_SELECT_REG = bus::Reg16(dut_select);
    m_MODE_REG = bus::Reg16(api->HWRegAddrGet(5));
    m_NAND_MODE_REG = bus::Reg16(api->HWRegAddrGet(26));
    m_FPGA_VERSION_REG = bus::Reg32(api->HWRegAddrGet(12));
    m_SCOPE_REG = bus::Reg16((dut_select & 0xFFFF0000u) | 0xC);
    m_SingleSktBase = api->SingleSktBaseAddrGet();
    m_GangSktBase = api->GangSktBaseAddrGet();
    m_GangCmpBase = api->GangCmpBaseAddrGet();
    m_AuxBase = api->AuxBaseAddrGet();
    m_OSC_ENABLE_REG = bus::Reg32(api->HWRegAddrGet(8));
    m_OSC_FREQ_REG = bus::Reg32(api->HWRegAddrGet(21));

    bus::Addr block = MemCtrlBlock();
    if (InFpgaWindow(bus::Read32(block + MC_BR3))) {
        m_BoardType = 1;
        m_SavedWS = static_cast<int>((bus::Read32(block + MC_OR3) >> 4) & 0xF);
    } else if (InFpgaWindow(bus::Read32(block + MC_BR0))) {
        m_BoardType = 2;
        m_SavedWS = static_cast<int>((bus::Read32(block + MC_OR0) >> 4) & 0xF);
    } else {
        m_BoardType = 0;
        ExceptionThrow(EXC_BOARD_TYPE, __LINE__, LM_PHAPI_FILE, "unable to determine Controller Board type");
    }

    uint32_t value = 0;
    m_bDebugToEvtLog = api->SFValueGet(SFDebugMsg, &value) && value != 0;
    SocketFailStatusClear();
    m_initialized = true;
    for (int i = 0; i < nNumInitCB; ++i) {
        os::dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        if (InitializeCallBacks[i]) InitializeCallBacks[i]();
    }
}

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (m_BoardType == 0) {
        ExceptionThrow(EXC_BOARD_TYPE, __LINE__, LM_PHAPI_FILE, "unknown Controller Board type");
        return;
    }
    int value = (ws == -1) ? m_SavedWS : ws;
    if (value < 0 || value > 15) {
        ExceptionThrow(EXC_BAD_PARAM, __LINE__, LM_PHAPI_FILE, nullptr);
        return;
    }
    bus::Addr block = MemCtrlBlock();
    bus::Reg32 option(block + (m_BoardType == 1 ? MC_OR3 : MC_OR0));
    option.Write((option.Read() & ~OR_CYCLE_LENGTH_MASK) | (static_cast<uint32_t>(value) << 4));
    if (m_BoardType == 1) {
        uint32_t or3 = option.Read();
        if (or3 & OR3_PATCH_BIT) {
            os::dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
            option.Write(or3 & ~OR3_PATCH_BIT);
        }
    }
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    if (on)
        m_NAND_MODE_REG.SetBits(0x10);
    else
        m_NAND_MODE_REG.ClearBits(0x10);
}

unsigned char LM_Phapi::ActiveDUTMaskGet() {
    return static_cast<unsigned char>((m_DUT_SELECT_REG.Read() >> 12) & 0xF);
}

void* LM_Phapi::AlignedBufGet(unsigned size) {
    if (pPSCurPtrNum == 0) {
        uintptr_t start = reinterpret_cast<uintptr_t>(PsHeapBuff);
        start = (start + POOL_GRANULE - 1) & ~static_cast<uintptr_t>(POOL_GRANULE - 1);
        pPsElements[0] = reinterpret_cast<unsigned char*>(start);
    }
    if (pPSCurPtrNum >= POOL_MAX_BUFFERS) {
        ExceptionThrow(EXC_ALIGNED_BUF, __LINE__, LM_PHAPI_FILE, "too many elements allocated");
        return nullptr;
    }
    size_t need = size == 0 ? 1 : size;
    unsigned char* begin = pPsElements[pPSCurPtrNum];
    size_t offset = static_cast<size_t>(begin - PsHeapBuff);
    size_t end_offset = (offset + need + POOL_GRANULE - 1) & ~static_cast<size_t>(POOL_GRANULE - 1);
    if (end_offset > POOL_SIZE) {
        char text[64];
        std::snprintf(text, sizeof text, "unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(EXC_ALIGNED_BUF, __LINE__, LM_PHAPI_FILE, text);
        return nullptr;
    }
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = PsHeapBuff + end_offset;
    return begin;
}

void LM_Phapi::AlignedBufFree(void*) {
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, unsigned char mask, uint64_t address) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (mask & (1u << d)) {
            m_SocketFail[d].op = op;
            m_SocketFail[d].addr_hi = static_cast<uint32_t>(address >> 32);
            m_SocketFail[d].addr_lo = static_cast<uint32_t>(address);
        }
    }
}

void LM_Phapi::SocketFailStatusClear() {
    for (auto& r : m_SocketFail) {
        r.op = AlgorithmTypes::NO_OP;
        r.reserved = 0;
        r.addr_hi = 0;
        r.addr_lo = 0;
    }
}

void LM_Phapi::SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, UL address[2]) {
    if (nDUT < 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, LM_PHAPI_FILE, "assert failed: nDUT>=0");
        return;
    }
    if (nDUT >= MAX_SOCKET_NUM) {
        ExceptionThrow(EXC_ASSERT, __LINE__, LM_PHAPI_FILE, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = m_SocketFail[nDUT].op;
    address[0] = m_SocketFail[nDUT].addr_hi;
    address[1] = m_SocketFail[nDUT].addr_lo;
}

void LM_Phapi::ExceptionThrow(unsigned code, unsigned short line, const char* file, const char* message) {
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->ExceptionThrow(code, line, file, message);
        return;
    }
    if (message)
        os::dbgprintf("Error at %s line %d: %s\n", file, line, message);
    else
        os::dbgprintf("Error at %s line %d\n", file, line);
}

void LM_Phapi::SetGangSktMode(unsigned short mask) {
    if (mask >= 16) {
        ExceptionThrow(EXC_BAD_PARAM, __LINE__, LM_PHAPI_FILE, nullptr);
        return;
    }
    m_MODE_REG.ClearBits(0x200);
    m_DUT_SELECT_REG.Write(static_cast<uint16_t>((m_DUT_SELECT_REG.Read() & 0x0FFF) | (mask << 12)));
}

void LM_Phapi::SetSingleSktMode(unsigned short n) {
    if (n >= 5) {
        ExceptionThrow(EXC_BAD_PARAM, __LINE__, LM_PHAPI_FILE, nullptr);
        return;
    }
    m_MODE_REG.SetBits(0x200);
    uint16_t v = static_cast<uint16_t>(m_DUT_SELECT_REG.Read() & 0x0CFF);
    if (n >= 1) v = static_cast<uint16_t>(v | ((n - 1) << 8) | (1u << (12 + n - 1)));
    m_DUT_SELECT_REG.Write(v);
}

bool LM_Phapi::ActiveReadDUTGet(unsigned short* n) {
    if (n) *n = static_cast<unsigned short>(((m_DUT_SELECT_REG.Read() >> 8) & 0x3) + 1);
    return (m_MODE_REG.Read() & 0x200) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(unsigned short* s) {
    unsigned short dut = 0;
    bool single = ActiveReadDUTGet(&dut);
    if (s) *s = static_cast<unsigned short>(5 - dut);
    return single;
}

unsigned char LM_Phapi::ActiveSocketMaskGet() {
    unsigned char duts = ActiveDUTMaskGet();
    unsigned char sockets = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (duts & (1u << i)) sockets = static_cast<unsigned char>(sockets | (1u << (3 - i)));
    return sockets;
}

uint16_t LM_Phapi::FPGAVerGet() { return static_cast<uint16_t>(m_FPGA_VERSION_REG.Read() & 0xFFFF); }

void LM_Phapi::EnableHWByteSwap(bool on) {
    if (on)
        m_DUT_SELECT_REG.SetBits(0x800);
    else
        m_DUT_SELECT_REG.ClearBits(0x800);
}

void LM_Phapi::EnableAddressShift(bool on) {
    bool swap = (m_DUT_SELECT_REG.Read() & 0x800) != 0;
    if (swap ? on : !on)
        m_NAND_MODE_REG.SetBits(0x2);
    else
        m_NAND_MODE_REG.ClearBits(0x2);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
    m_NAND_MODE_REG.ClearBits(0x402);
    if (mode == 1) m_NAND_MODE_REG.SetBits(0x400);
    if (mode == 0) m_NAND_MODE_REG.SetBits(0x2);
}

void LM_Phapi::SetGNGWSBit(bool on) {
    if (on)
        m_MODE_REG.SetBits(0x80);
    else
        m_MODE_REG.ClearBits(0x80);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f) {
    if (on) {
        m_OSC_ENABLE_REG.ClearBits(0x80000000u);
        m_OSC_FREQ_REG.Write((m_OSC_FREQ_REG.Read() & ~0x00FF0000u) | ((static_cast<uint32_t>(f) & 0xFF) << 16));
        m_MODE_REG.SetBits(0x1000);
    } else {
        m_MODE_REG.ClearBits(0x1000);
        m_OSC_ENABLE_REG.SetBits(0x80000000u);
    }
}

void LM_Phapi::ScopePinSet(bool on) {
    if (on)
        m_SCOPE_REG.SetBits(0x80);
    else
        m_SCOPE_REG.ClearBits(0x80);
}

uint32_t LM_Phapi::ClockMS() {
    uint32_t now = os::clock_us();
    if (now < g_last_clock_us) ++g_clock_wraps;
    g_last_clock_us = now;
    return now / 1000 + g_clock_wraps * 4294967u;
}

void LM_Phapi::InitCallbackSet(void (*cb)()) {
    if (nNumInitCB >= MAX_INIT_CALLBACKS) {
        os::dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = cb;
}

// ---------------------------------------------------------------------------
// Global forms.

unsigned char ActiveDUTMaskGet() {
    LM_Phapi::InitIfNeeded();
    return theLM_Phapi.ActiveDUTMaskGet();
}

unsigned char ActiveSocketMaskGet() {
    LM_Phapi::InitIfNeeded();
    return theLM_Phapi.ActiveSocketMaskGet();
}

void ScopePinSet(bool on) {
    LM_Phapi::InitIfNeeded();
    theLM_Phapi.ScopePinSet(on);
}

int SysEvtChk() {
    LM_Phapi::InitIfNeeded();
    return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

bus::Addr SingleSktBaseAddrGet() {
    LM_Phapi::InitIfNeeded();
    return theLM_Phapi.SingleSktBaseAddrGet();
}

bus::Addr GangSktBaseAddrGet() {
    LM_Phapi::InitIfNeeded();
    return theLM_Phapi.GangSktBaseAddrGet();
}

void AddMallocInfo(void* p, int line, const char* file) {
    MallocRecord r{};
    r.p = p;
    r.line = line;
    std::snprintf(r.file, sizeof r.file, "%.100s", file ? file : "");
    MallocList().push_back(r);
}

void RemoveMallocInfo(void* p) {
    auto& list = MallocList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->p == p) {
            list.erase(it);
            return;
        }
    }
}

void DumpMallocInfo() {
    os::dbgprintf("DumpMallocInfo:\n");
    for (const auto& r : MallocList())
        os::dbgprintf("MALLOC: p=0x%X, %s line %d\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(r.p)), r.file,
                      r.line);
}
