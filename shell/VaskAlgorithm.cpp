// Bodies of the algorithm root classes that are not inline defaults.
#include "FlashAlg.h"
#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "platform/os.h"

void AlgDefaultNotImplemented(FlashProgAPI* api, uint16_t line, const char* file) {
    if (api != nullptr)
        api->ExceptionThrow(EXC_NOT_IMPLEMENTED, line, file, nullptr);
    else
        LM_Phapi::ExceptionThrow(EXC_NOT_IMPLEMENTED, line, file, nullptr);
}

VaskAlgorithm::VaskAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : VaskAlgorithm(parms, pins, static_cast<AlgorithmTypes::ALGO_TYPE_E>(1), static_cast<PROG_API_TYPE_E>(1)) {}

VaskAlgorithm::VaskAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E algo_type,
                             PROG_API_TYPE_E api_type)
    : m_dev_parms_p(parms), m_dev_pins_p(pins), m_AlgoType(algo_type), m_APIType(api_type), m_SktGangAddr{} {
    os::dbgprintf("VaskAlgorithm Constructed\n");
}

void VaskAlgorithm::ProgApiPtrSet(ProgAPI* p) {
    m_prog_api_p = p;
    if (APITypeGet() == PROG_API_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(p));
}

void VaskAlgorithm::Initialize() {
    FlashProgAPI* api = HostFlashApi();
    if (api == nullptr) return;
    for (auto& pair : m_SktGangAddr) {
        pair.skt = api->SktBaseAddrGet();
        pair.gang = api->GangSktBaseAddrGet();
    }
    m_CmpValueReg = bus::Reg16(api->GangCmpBaseAddrGet());
    m_CmpMaskReg = bus::Reg16(api->AuxBaseAddrGet());
    os::dbgprintf("VaskAlgorithm Initialized\n");
}

void VaskAlgorithm::PowerUp() {
    FlashProgAPI* api = HostFlashApi();
    if (api == nullptr || m_dev_parms_p == nullptr) return;
    api->Supply1Set(m_dev_parms_p->Supply1Level, 1);
    api->Supply2Set(m_dev_parms_p->Supply2Level, 1);
    api->Supply3Set(m_dev_parms_p->Supply3Level, 1);
}

void VaskAlgorithm::PowerDown() {
    FlashProgAPI* api = HostFlashApi();
    if (api == nullptr) return;
    api->Supply1Set(0, 1);
    api->Supply2Set(0, 1);
    api->Supply3Set(0, 1);
}

void VaskAlgorithm::AlgorithmDestruct(VaskAlgorithm* a) {
    if (a == nullptr) return;
    // The type as the algorithm answers it: a type that still carries the
    // aligned-buffer flag is none of the known families.
    const uint32_t type = a->AlgoTypeGet();
    switch (type) {
        case 5:
        case 8:
        case 9: {
            // The whole object starts with its paging part; reach it from the
            // VaskAlgorithm part the host holds.
            FlashAlg64* whole = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(a));
            if (a->m_AlgoType & AlgorithmTypes::ALGO_TYPE_ALIGNED_BUF) {
                os::dbgprintf("VaskAlg Destruct: manual delete from LM_Phapi buffer\n");
                whole->~FlashAlg64();
                LM_Phapi::AlignedBufFree(whole);
            } else {
                delete whole;
            }
            break;
        }
        default:
            // Families 3, 4 and 6 belong to other algorithm modules; no class
            // of this module has those types.
            break;
    }
}

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : VaskAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_FLASH), m_dev_sectors_p(sectors) {}

void FlashAlg::ProgApiPtrSet(ProgAPI* p) {
    VaskAlgorithm::ProgApiPtrSet(p);
    m_flash_api_p = static_cast<FlashProgAPI*>(p);
}
