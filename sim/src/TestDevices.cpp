#include "sim/TestDevices.h"

#include "AdapterCatalogue.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"

namespace sim {
namespace testdev {

DEVPARMS SmPathDevParms = {
    1,
    adapter::TFBGA130_NAND,
    {0x64, 0x00},
    0x98,
    0xA1,
    8,
    0,
    0x08400000,
    1024,
    130,
    190,
    900,
    170,
    0,
    10000,
    1000,
    3,
    0x8000,
    0x1,
    0,
    0xC0000010,  // DevFlags: bit 0x4 clear, so the accelerated paths are taken
    {0, 0, 0, 0, 0},
};

StdNandParamsPins SmPathParams = {
    1024, 1024, 64, 20, 2048, 64, 2, 3500, 5000, 10, 187, 188, 189, 8, 0, nullptr, 0, 0, 0,
};

DEVPARMS SmPathX16DevParms = {
    1,
    adapter::TFBGA130_NAND,
    {0x64, 0x00},
    0x98,
    0xA1,
    16,
    0,
    0x08400000,  // still in bus words of 16 bits: 1024 x 64 x 2112 words
    1024,
    130,
    190,
    900,
    170,
    0,
    10000,
    1000,
    3,
    0x8000,
    0x1,
    0,
    0xC0000010,
    {0, 0, 0, 0, 0},
};

StdNandParamsPins SmPathX16Params = {
    1024, 1024, 64, 20, 2048, 64, 2, 3500, 5000, 10, 187, 188, 189, 8, 0, nullptr, 0, 0, 0,
};

DEVPINS* DevPins() { return TOS_TY9A0A111582KA_TFBGA130_DevPins; }
DEVSECTORS* DevSectors() { return TOS_TY9A0A111582KA_TFBGA130_DevSectors; }

}  // namespace testdev
}  // namespace sim
