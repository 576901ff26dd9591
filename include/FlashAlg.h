// Algorithm base classes: VaskAlgorithm (root of every algorithm), FlashAlg
// (flash operations), AlgImagePaging (operations on an image window) and
// Alg64 (64-bit device tables).
//
// Operations an algorithm does not implement raise EXC_NOT_IMPLEMENTED with
// this header's name and a fixed line, and return the value shown when the
// host lets the raise return.  The lines are part of what the host reports,
// so they are constants here, not __LINE__.
#pragma once

#include <cstdint>

#include "AlgorithmTypes.h"
#include "DeviceRecords.h"
#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "platform/bus.h"

// Raises EXC_NOT_IMPLEMENTED for a default operation (no message), through
// the given host or, when there is none, through the facade.
void AlgDefaultNotImplemented(FlashProgAPI* api, uint16_t line, const char* file);

#define FLASHALG_FILE "include\\FlashAlg"

class VaskAlgorithm {
public:
    struct SktGangAddr {
        bus::Addr skt;   // socket window
        bus::Addr gang;  // gang data port
    };

    VaskAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    VaskAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E algo_type,
                  PROG_API_TYPE_E api_type);

    virtual void ProgApiPtrSet(ProgAPI* p);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms() { return m_dev_parms_p; }
    virtual DEVPINS* GetDevPins() { return m_dev_pins_p; }
    virtual AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() { return m_AlgoType; }
    virtual PROG_API_TYPE_E APITypeGet() { return m_APIType; }
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm according to its type.
    static void AlgorithmDestruct(VaskAlgorithm* a);

protected:
    // Algorithms are destroyed through AlgorithmDestruct only.
    ~VaskAlgorithm() = default;

    FlashProgAPI* HostFlashApi() const { return static_cast<FlashProgAPI*>(m_prog_api_p); }

public:
    ProgAPI* m_prog_api_p = nullptr;
    DEVPARMS* m_dev_parms_p = nullptr;
    DEVPINS* m_dev_pins_p = nullptr;
    AlgorithmTypes::ALGO_TYPE_E m_AlgoType;
    PROG_API_TYPE_E m_APIType;
    SktGangAddr m_SktGangAddr[3];
    bus::Reg16 m_CmpValueReg;  // gang compare port: expected value
    bus::Reg16 m_CmpMaskReg;   // compare-mask register: bits set are ignored
};

class FlashAlg : public VaskAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);

    void ProgApiPtrSet(ProgAPI* p) override;

    void PowerUp() override { AlgDefaultNotImplemented(m_flash_api_p, 28, FLASHALG_FILE); }
    void PowerDown() override { AlgDefaultNotImplemented(m_flash_api_p, 34, FLASHALG_FILE); }

    virtual bool IDCheck() { return Raise(40), false; }
    virtual OP_RESULT_E BlankCheck() { return Raise(47), OP_NOT_SUPPORTED; }
    virtual OP_RESULT_E Erase() { return Raise(54), OP_NOT_SUPPORTED; }
    virtual OP_RESULT_E Program() { return Raise(61), OP_NOT_SUPPORTED; }
    virtual OP_RESULT_E Protect() { return Raise(68), OP_NOT_SUPPORTED; }
    virtual OP_RESULT_E Verify() { return Raise(75), OP_NOT_SUPPORTED; }
    virtual DEVSECTORS* GetDevSectors() { return m_dev_sectors_p; }
    virtual UL GetNumSectors() { return m_dev_parms_p ? m_dev_parms_p->NumSectors : 0; }
    virtual OP_RESULT_E Read() { return Raise(82), OP_NOT_SUPPORTED; }
    virtual int Function1(void*, int) { return Raise(115), 0; }
    virtual int Function2(void*, int) { return Raise(124), 0; }
    virtual int Function3(void*, int) { return Raise(133), 0; }
    virtual int Op1(void*, int) { return Raise(142), 0; }
    virtual int Op2(void*, int) { return Raise(151), 0; }
    virtual int Op3(void*, int) { return Raise(160), 0; }
    virtual int EraseBlock(int) { return Raise(90), 0; }
    virtual int ProgramBlock(int) { return Raise(98), 0; }
    virtual int ProtectBlock(int) { return Raise(106), 0; }

protected:
    ~FlashAlg() = default;

public:
    FlashProgAPI* m_flash_api_p = nullptr;
    DEVSECTORS* m_dev_sectors_p = nullptr;

private:
    void Raise(uint16_t line) { AlgDefaultNotImplemented(m_flash_api_p, line, FLASHALG_FILE); }
};

class AlgImagePaging {
public:
    virtual ~AlgImagePaging() = default;
    virtual OP_RESULT_E Program(ImagePageInfo& info) = 0;
    virtual OP_RESULT_E Verify(ImagePageInfo& info) = 0;
    virtual OP_RESULT_E VerifySecProt() = 0;
    virtual OP_RESULT_E Read(ImagePageInfo& info) = 0;
    // Clears *out when given; true for ALG_SUPPORT_IMAGE_PAGING only.
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
        if (out) *out = nullptr;
        return query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING;
    }
};

class Alg64 {
public:
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_dev_sector_groups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_dev_parms64_p; }
    virtual ~Alg64() = default;

    DEVSECTORGROUPS* m_dev_sector_groups_p = nullptr;
    DEVPARMS_64* m_dev_parms64_p = nullptr;
};
