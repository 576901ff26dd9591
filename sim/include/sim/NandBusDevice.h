// What the simulated socket board sees of the device in one socket: the
// NAND bus cycles.  The board calls these only while the device's chip
// enable is low (except ChipEnable itself), one call per bus cycle.
#pragma once

#include <cstdint>

namespace sim {

class NandBusDevice {
public:
    virtual ~NandBusDevice() = default;

    // Chip enable driven low (true) or high (false).  Raising CE ends a
    // command sequence as on a real device.
    virtual void ChipEnable(bool low) = 0;
    // A write cycle with CLE high.
    virtual void CommandCycle(uint8_t command) = 0;
    // A write cycle with ALE high (the low byte of the bus).
    virtual void AddressCycle(uint8_t address) = 0;
    // A write cycle with neither latch: data (8-bit devices take the low byte).
    virtual void DataWriteCycle(uint16_t value) = 0;
    // A read cycle: the value the device drives.  A device that does not
    // drive the bus (empty socket) answers what the pull-ups give, all ones.
    virtual uint16_t DataReadCycle() = 0;
    // Ready/busy line: true while the device is busy.
    virtual bool Busy() const = 0;
    // Bus width in bits (8 or 16).
    virtual unsigned BusWidth() const = 0;
};

}  // namespace sim
