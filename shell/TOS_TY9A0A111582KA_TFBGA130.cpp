#include "TOS_TY9A0A111582KA_TFBGA130.h"

#include "AdapterCatalogue.h"
#include "stdnand.h"

namespace {
const uint32_t BLOCKS = 1024;
const uint32_t BLOCK_BYTES = 64 * (2048 + 64);  // 135,168

// Sector i covers one block.
struct SectorTable {
    DEVSECTORS s[BLOCKS];
    constexpr SectorTable() : s() {
        for (uint32_t i = 0; i < BLOCKS; ++i) {
            s[i].FirstByte = i * BLOCK_BYTES;
            s[i].LastByte = i * BLOCK_BYTES + BLOCK_BYTES - 1;
        }
    }
};

// Pin map: every ball not listed is {31, PIN_KIND_NONE}.  Entries are
// {record number, signal, kind}; record n is element n of the table,
// numbered from 0 as the sector table numbers its sectors (sector i is
// element i, sector 1023 the last of 1024).
struct PinEntry {
    int record;
    uint32_t signal;
    uint32_t kind;
};
constexpr PinEntry CONNECTED[] = {
    {2, 187, PIN_KIND_CONTROL}, {3, 189, PIN_KIND_CONTROL}, {5, 8, PIN_KIND_CONTROL},
    {6, 10, PIN_KIND_CONTROL},  {12, 12, PIN_KIND_CONTROL}, {13, 188, PIN_KIND_CONTROL},
    {4, 1, PIN_KIND_POWER},     {114, 1, PIN_KIND_POWER},   {14, 3, PIN_KIND_GROUND},
    {125, 3, PIN_KIND_GROUND},  {104, 35, PIN_KIND_DATA},   {105, 37, PIN_KIND_DATA},
    {106, 102, PIN_KIND_DATA},  {107, 39, PIN_KIND_DATA},   {110, 32, PIN_KIND_DATA},
    {111, 33, PIN_KIND_DATA},   {112, 34, PIN_KIND_DATA},   {113, 98, PIN_KIND_DATA},
    {115, 38, PIN_KIND_DATA},   {116, 101, PIN_KIND_DATA},  {117, 103, PIN_KIND_DATA},
    {121, 96, PIN_KIND_DATA},   {122, 97, PIN_KIND_DATA},   {123, 99, PIN_KIND_DATA},
    {124, 100, PIN_KIND_DATA},  {126, 36, PIN_KIND_DATA},
};

struct PinTable {
    DEVPINS p[130];
    constexpr PinTable() : p() {
        for (auto& r : p) r = DEVPINS{31, PIN_KIND_NONE};
        for (const auto& c : CONNECTED) p[c.record] = DEVPINS{c.signal, c.kind};
    }
};

constexpr SectorTable SECTORS{};
constexpr PinTable PINS{};
}  // namespace

DEVPARMS TOS_TY9A0A111582KA_TFBGA130_DevParms = {
    1,                       // read by the host only
    adapter::TFBGA130_NAND,  // AdapterNum
    {0x64, 0x00},            // read by the host only
    0x98,                    // MfgId
    0xA1,                    // DevId
    8,                       // DataWidth
    0,
    0x08400000,  // DevSizeBytes (1024 x 135,168)
    1024,        // NumSectors
    130,         // NumPins
    190,         // Supply1Level
    900,         // Supply2Level
    170,         // Supply3Level
    0,
    10000,       // EraseBusyPolls
    1000,        // ProgBusyTimeout
    3,
    0x8000,      // BBMarkPos: offset 0
    0x1,         // OptionFlags: two-cycle read
    0,           // ResetFlags
    0xC0000014,  // DevFlags
    {0, 0, 0, 0, 0},
};

DEVPINS TOS_TY9A0A111582KA_TFBGA130_DevPins[130];
DEVSECTORS TOS_TY9A0A111582KA_TFBGA130_DevSectors[1024];

namespace {
// Copies the constant-built tables into the records at static
// initialisation (the records are plain arrays so the host can be handed
// their addresses).
struct TablesInit {
    TablesInit() {
        for (int i = 0; i < 130; ++i) TOS_TY9A0A111582KA_TFBGA130_DevPins[i] = PINS.p[i];
        for (uint32_t i = 0; i < BLOCKS; ++i) TOS_TY9A0A111582KA_TFBGA130_DevSectors[i] = SECTORS.s[i];
    }
} g_tables_init;
}  // namespace

StdNandParamsPins TOS_TY9A0A111582KA_TFBGA130_Params = {
    1024,     // DevBlocks
    1024,     // Blocks
    64,       // PagesPerBlock
    20,       // BlkBadMax
    2048,     // PageMainBytes
    64,       // PageSpareBytes
    2,        // AleStyle
    3500,     // ReadTimeout
    5000,     // ResetTimeout
    10,       // PinWE
    187,      // PinOE
    188,      // PinALE
    189,      // PinCLE
    8,        // PinCE
    0,        // PinSE
    nullptr,  // BBFeatureName: "Bad block handling type"
    0,        // StartBlock
    0,
    0,  // SMWaitStates
};

VaskAlgorithm* AlgoCreate() {
    StdNand* obj = StdNand::CreateObj(&TOS_TY9A0A111582KA_TFBGA130_DevParms, TOS_TY9A0A111582KA_TFBGA130_DevPins,
                                      TOS_TY9A0A111582KA_TFBGA130_DevSectors, &TOS_TY9A0A111582KA_TFBGA130_Params, 0,
                                      0, 0, 0, 0, false);
    if (obj == nullptr) return nullptr;
    return static_cast<FlashAlg*>(obj);
}
