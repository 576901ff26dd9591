// The programmer host's interface, as the algorithm sees it.
//
// The host owns one object and hands its ProgAPI pointer over with the
// hand-over signal; the flash-programming view FlashProgAPI is the same
// object.  The module calls only the operations below; their order is the
// order of the host's table of operations.
#pragma once

#include <cstdint>

#include "AlgorithmTypes.h"
#include "platform/bus.h"

class ProgAPI {
public:
    virtual ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
public:
    // Supplies and pins.  level 0 = off.
    virtual void Supply1Set(uint16_t level, int apply) = 0;
    virtual void Supply2Set(uint16_t level, int apply) = 0;
    virtual void Supply3Set(uint16_t level, int apply) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;
    // Nonzero = the user asked to stop.
    virtual int SysEvtChk() = 0;
    virtual void PinModeSet(PIN_NAME_E pin, int mode, int flag) = 0;
    virtual void WaitA(uint32_t count) = 0;
    virtual void WaitB(uint32_t count) = 0;

    // Address windows: socket window, gang data port, gang compare port,
    // compare-mask register.
    virtual bus::Addr SktBaseAddrGet() = 0;
    virtual bus::Addr GangSktBaseAddrGet() = 0;
    virtual bus::Addr GangCmpBaseAddrGet() = 0;
    virtual bus::Addr AuxBaseAddrGet() = 0;

    // Information text by index; 18 = image size in decimal.
    virtual const char* InfoStrGet(int index) = 0;
    // Option flag by index; 8 = byte order of 16-bit image words.
    virtual bool OptionFlagGet(int index) = 0;
    // Read-back port (the one socket selected for reading).
    virtual bus::Addr SingleSktBaseAddrGet() = 0;
    virtual void NandCtrlPinsSet(int kind, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) = 0;

    // Reports failing sockets; 0 = end the operation failed, else go on with
    // the other sockets.
    virtual int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data) = 0;

    // Job block flags by image block.  List 1: program, verify, read and
    // blank check; list 0: erase.
    virtual bool BlockFlagGet(int list, uint32_t block) = 0;
    virtual bool BlockFlagSet(int list, uint32_t block, bool flag) = 0;

    virtual void BusTimingSet(int timing) = 0;

    virtual void* MemAlloc(uint32_t size) = 0;
    virtual void MemFree(void* p) = 0;

    // Settings by display name.  The value is written only when found.
    virtual bool SFValueGet(const char* name, uint32_t* value) = 0;
    virtual bool SFStringGet(const char* name, const char** text) = 0;

    virtual void EvtLogWrite(const char* text) = 0;
    virtual bool PinAvailableGet(PIN_NAME_E pin) = 0;

    // Raises an error.  The host does not return from it: it unwinds to its
    // own call into the algorithm.
    virtual void ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* text) = 0;

    // 4 = take the socket out, 1 = put it back.
    virtual void SocketStateSet(int state, int socket) = 0;
    virtual const uint32_t* CurOpCodePtrGet() = 0;
    // Socket 1-4; 1 = active.
    virtual int SocketActiveGet(int socket) = 0;
    virtual uint32_t WorkSpaceGet(void** area) = 0;
    // Copies image bytes; returns the number copied (fewer = failure).
    virtual uint32_t ImageBufGet(uint64_t offset, void* buffer, uint32_t length) = 0;
    // 1 = all sockets, 2 = the read socket.
    virtual void SktAccessModeSet(int mode) = 0;
    virtual bus::Addr HWRegAddrGet(int index) = 0;
    // 0 = scan starts, 1 = scan ends.
    virtual void BBScanStateSet(int state) = 0;
    virtual void DevicePoweredSet(int on) = 0;
    virtual void BlockFlagsCommit() = 0;
    // 1 = program job.
    virtual int JobTypeGet() = 0;
    // Mass-storage image stream: 1 query, 2 advance, 3 seek.  0 = refused.
    virtual int ImageStreamCtrl(int command, uint64_t* status, uint64_t* position, uint64_t* aux) = 0;
};

// Commands of FlashProgAPI::ImageStreamCtrl.
enum IMAGE_STREAM_CMD_E {
    IMAGE_STREAM_QUERY = 1,
    IMAGE_STREAM_ADVANCE = 2,
    IMAGE_STREAM_SEEK = 3,
};
