// Device definitions for tests besides the served one.
//
// The served device sets DevFlags bit 0x4 and so always takes the
// processor-driven path.  These definitions have the same geometry with that
// bit clear, so that the page state machine and the Super-Boost engine are
// used on an accelerated or Super-Boost FPGA; one is 16 bits wide.  The pin
// map and the sector table are those of the served device.
#pragma once

#include "DeviceRecords.h"

namespace sim {
namespace testdev {

// 8 bits wide, 1024 blocks of 64 pages of 2048 + 64 bytes, DevFlags 0xC0000010.
extern DEVPARMS SmPathDevParms;
extern StdNandParamsPins SmPathParams;

// The same array of blocks and pages, 16 bits wide (2048 + 64 words a page).
extern DEVPARMS SmPathX16DevParms;
extern StdNandParamsPins SmPathX16Params;

// The served device's pin map (130 records) and sector table (1024 records).
DEVPINS* DevPins();
DEVSECTORS* DevSectors();

}  // namespace testdev
}  // namespace sim
