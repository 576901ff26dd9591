// The simulated programmer's bus: a set of address regions, each served by
// one simulated piece of hardware.  Installed as the process-wide bus target.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bus.h"

namespace sim {

class BusRegion {
public:
    virtual ~BusRegion() = default;
    virtual uint32_t Read(bus::Addr addr, unsigned width) = 0;
    virtual void Write(bus::Addr addr, uint32_t value, unsigned width) = 0;
};

class SimBus : public bus::Target {
public:
    // Regions are searched in the order they were mapped; the first that
    // covers the address serves it.
    void Map(bus::Addr base, uint32_t size, BusRegion* region);
    void Unmap(BusRegion* region);
    void SprSet(unsigned spr, uint32_t value);

    uint32_t Read(bus::Addr addr, unsigned width) override;
    void Write(bus::Addr addr, uint32_t value, unsigned width) override;
    uint32_t ReadSpr(unsigned spr) override;
    void ExternalInterruptsMasked(bool masked) override;

    // Observation.
    uint64_t unmapped_accesses = 0;
    bus::Addr last_unmapped = 0;
    uint64_t irq_mask_sections = 0;
    int irq_mask_depth = 0;

private:
    struct Mapping {
        bus::Addr base;
        uint32_t size;
        BusRegion* region;
    };
    BusRegion* Find(bus::Addr addr);
    std::vector<Mapping> m_maps;
    const Mapping* m_last = nullptr;
    struct Spr {
        unsigned number;
        uint32_t value;
    };
    std::vector<Spr> m_sprs;
};

// Plain read-write registers over an address window: every address holds
// what was last written to it (0 before), at any width.
class PlainRegisters : public BusRegion {
public:
    uint32_t Read(bus::Addr addr, unsigned width) override;
    void Write(bus::Addr addr, uint32_t value, unsigned width) override;
    uint32_t Peek(bus::Addr addr) const;
    void Poke(bus::Addr addr, uint32_t value);

private:
    struct Cell {
        bus::Addr addr;
        uint32_t value;
    };
    std::vector<Cell> m_cells;
    Cell* Find(bus::Addr addr);
    const Cell* Find(bus::Addr addr) const;
};

}  // namespace sim
