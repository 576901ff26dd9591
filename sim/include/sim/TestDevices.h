// Device definitions the simulated programmer offers besides the served one.
//
// The served device sets DevFlags bit 0x4 and so always takes the
// processor-driven path.  The "test" definitions have the same geometry with
// that bit clear, so that the page state machine and the Super-Boost engine
// are used on an accelerated or Super-Boost FPGA; one is 16 bits wide.  The
// other definitions are parts of other geometries: larger devices, 4096-byte
// pages, 512-byte pages and 16-bit buses, each with the four records a
// definition has (parameters, pins, sectors, the StdNand parameter set) and
// the device model that answers as such a part does.  They all sit on the
// served device's 130-ball adapter and share its pin map, which wires all
// sixteen data lines.
#pragma once

#include <string>
#include <vector>

#include "DeviceRecords.h"
#include "sim/SimNandDevice.h"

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

// One device definition: its name, what it is, its records and the ID
// bytes its parts answer after the two the records hold.
struct Definition {
    std::string name;
    std::string summary;
    bool served = false;  // the load module's own definition (built by loading the module)
    DEVPARMS* parms = nullptr;
    DEVPINS* pins = nullptr;
    DEVSECTORS* sectors = nullptr;
    StdNandParamsPins* params = nullptr;
    std::vector<uint8_t> extra_id;

    unsigned width() const { return parms->DataWidth; }
    unsigned word_bytes() const { return parms->DataWidth / 8; }
    // Bytes of a page's main and spare areas.
    uint32_t main_bytes() const { return params->PageMainBytes * word_bytes(); }
    uint32_t spare_bytes() const { return params->PageSpareBytes * word_bytes(); }
    // Only the processor-driven path (DevFlags bit 0x4).
    bool processor_only() const { return (parms->DevFlags & 0x4) != 0; }
    // The factory mark's place in the spare area, in bus words, as the
    // algorithm takes it from BBMarkPos (bit 15 clear: the width's default).
    uint32_t mark_offset() const;
    // The pages of a block the algorithm reads the mark from (DevFlags 0x70).
    std::vector<uint32_t> mark_pages() const;
};

// Every definition, the served one first, then "test".
const std::vector<Definition>& Definitions();
const Definition& Served();
// By name, ignoring case; null when there is none.
const Definition* FindDefinition(const std::string& name);

// A device model of the definition's part: geometry, bus width, address
// cycles, ID bytes, ready bit and factory marks (on pages 0, 1 and the last
// two pages of a bad block, at the definition's mark position).  The model's
// factory bad blocks, presence, busy times and faults are left as they are.
void ApplyDefinition(const Definition& d, SimNandConfig& c);

}  // namespace testdev
}  // namespace sim
