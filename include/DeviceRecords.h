// Records of a device definition.
//
// DEVPARMS, DEVPINS and DEVSECTORS are pointer-free and keep the target's
// sizes (checked below).  Records holding pointers keep their field order;
// their sizes follow the host's pointer width.
#pragma once

#include <cstdint>

#include "AlgorithmTypes.h"

// Device parameter record, 84 bytes.
struct DEVPARMS {
    uint32_t HostWord0;       // 0x00 read by the host only
    uint32_t AdapterNum;      // 0x04 socket adapter catalogue number
    uint8_t HostBytes08[2];   // 0x08 read by the host only
    uint16_t MfgId;           // 0x0A first ID byte
    uint16_t DevId;           // 0x0C second ID byte
    uint8_t DataWidth;        // 0x0E bus width in bits
    uint8_t Reserved0F;       // 0x0F
    uint32_t DevSizeBytes;    // 0x10 size including spare
    uint32_t NumSectors;      // 0x14 records in DEVSECTORS
    uint16_t NumPins;         // 0x18 records in DEVPINS
    uint16_t Supply1Level;    // 0x1A
    uint16_t Supply2Level;    // 0x1C
    uint16_t Supply3Level;    // 0x1E
    uint32_t HostWord20;      // 0x20 read by the host only
    uint32_t EraseBusyPolls;  // 0x24
    uint32_t ProgBusyTimeout; // 0x28
    uint32_t HostWord2C;      // 0x2C read by the host only
    uint32_t BBMarkPos;       // 0x30 bit 15 set: low 15 bits are the offset
    uint32_t OptionFlags;     // 0x34
    uint32_t ResetFlags;      // 0x38
    uint32_t DevFlags;        // 0x3C
    uint32_t HostWords40[5];  // 0x40 read by the host only
};
static_assert(sizeof(DEVPARMS) == 84, "DEVPARMS is 84 bytes");

enum PIN_KIND_E : uint32_t {
    PIN_KIND_NONE = 0,
    PIN_KIND_CONTROL = 1,
    PIN_KIND_DATA = 4,
    PIN_KIND_POWER = 10,
    PIN_KIND_GROUND = 11,
};

// One record per package ball.
struct DEVPINS {
    uint32_t Signal;
    uint32_t Kind;
};
static_assert(sizeof(DEVPINS) == 8, "DEVPINS is 8 bytes");

// One record per sector (here one per NAND block); addresses in bus words.
struct DEVSECTORS {
    uint32_t FirstByte;
    uint32_t LastByte;
};
static_assert(sizeof(DEVSECTORS) == 8, "DEVSECTORS is 8 bytes");

// 64-bit sector table: runs of equal sectors; a record with Count 0 or
// SectorSize 0 ends the list.
struct DEVSECTORGROUPS {
    uint64_t StartAddr;
    uint64_t SectorSize;
    uint32_t Count;
    uint32_t Reserved;
};

// 64-bit device parameters.
struct DEVPARMS_64 {
    uint64_t DevSizeBytes;
    uint32_t NumSectorGroups;
    uint32_t Reserved;
};

// The older StdNand parameter set: the first nine words of StdNandParamsPins.
struct StdNandParams {
    UL DevBlocks;
    UL Blocks;
    UL PagesPerBlock;
    UL BlkBadMax;
    UL PageMainBytes;
    UL PageSpareBytes;
    UL AleStyle;
    UL ReadTimeout;
    UL ResetTimeout;
};
static_assert(sizeof(StdNandParams) == 36, "StdNandParams is nine words");

// The StdNand parameter set of a device definition.
struct StdNandParamsPins {
    UL DevBlocks;        // blocks of the device
    UL Blocks;           // blocks handled (image blocks)
    UL PagesPerBlock;
    UL BlkBadMax;        // default maximum bad blocks
    UL PageMainBytes;    // main area in bus words
    UL PageSpareBytes;   // spare area in bus words
    UL AleStyle;         // address-cycle style 0-7
    UL ReadTimeout;
    UL ResetTimeout;
    UL PinWE;
    UL PinOE;
    UL PinALE;
    UL PinCLE;
    UL PinCE;
    UL PinSE;                   // 0 = none
    const char* BBFeatureName;  // 0 = "Bad block handling type"
    UL StartBlock;              // offset added in host flag queries
    uint8_t Reserved;
    uint8_t SMWaitStates;
};

// One record per die of a multi-die device.
struct NandDieInfo {
    UL DieId;
    UL PinCE;
    UL FirstBlock;
    UL LastBlock;
};

// One-time-programmable region.
struct NAND_OTP_Region {
    UL SectorIndex;  // into the sector table; also the host flag block
    UL Block;        // translated like an image block
    UL Page;
    UL Column;
};

// Description of a device's one-time-programmable regions.
struct NAND_OTP_Info {
    UL NumRegions;
    uint8_t EntryCmdLen;
    uint8_t EntryCmd[14];
    uint8_t CmdFlags;   // bit 0: read command after the address; bit 1: program command after the data
    uint8_t ReadCmd;
    uint8_t ProgramCmd;
    const NAND_OTP_Region* Regions;
};
