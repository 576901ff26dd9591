/*
 * Routes each bus access to the region mapped over its address, and keeps the SPR values and the
 * interrupt-mask depth alongside. Read and Write both go through Find, which remembers the last
 * mapping hit so that runs of accesses to one region skip the search. PlainRegisters stores words
 * matched by exact address, with a cell created on the first write.
 */
#include "sim/SimBus.h"

#include <algorithm>

namespace sim {

void SimBus::Map(bus::Addr base, uint32_t size, BusRegion* region) {
    m_maps.push_back({base, size, region});
    // m_last points into m_maps, whose elements push_back may move, so the cached pointer must be
    // dropped.
    m_last = nullptr;
}

void SimBus::Unmap(BusRegion* region) {
    m_maps.erase(std::remove_if(m_maps.begin(), m_maps.end(), [&](const Mapping& m) { return m.region == region; }),
                 m_maps.end());
    m_last = nullptr;
}

void SimBus::SprSet(unsigned spr, uint32_t value) {
    for (auto& s : m_sprs)
        if (s.number == spr) {
            s.value = value;
            return;
        }
    m_sprs.push_back({spr, value});
}

BusRegion* SimBus::Find(bus::Addr addr) {
    // One unsigned comparison checks both bounds: an address below base wraps to a huge difference
    // and fails.
    if (m_last && addr - m_last->base < m_last->size) return m_last->region;
    for (const auto& m : m_maps) {
        if (addr - m.base < m.size) {
            m_last = &m;
            return m.region;
        }
    }
    ++unmapped_accesses;
    last_unmapped = addr;
    return nullptr;
}

uint32_t SimBus::Read(bus::Addr addr, unsigned width) {
    BusRegion* r = Find(addr);
    if (r == nullptr) return width == 4 ? 0xFFFFFFFFu : (width == 2 ? 0xFFFFu : 0xFFu);
    return r->Read(addr, width);
}

void SimBus::Write(bus::Addr addr, uint32_t value, unsigned width) {
    BusRegion* r = Find(addr);
    if (r != nullptr) r->Write(addr, value, width);
}

uint32_t SimBus::ReadSpr(unsigned spr) {
    for (const auto& s : m_sprs)
        if (s.number == spr) return s.value;
    return 0;
}

void SimBus::ExternalInterruptsMasked(bool masked) {
    if (masked) {
        // Only the outermost mask counts as a section: mask, mask, unmask, unmask takes the depth
        // through 1, 2, 1, 0 and adds one.
        if (irq_mask_depth++ == 0) ++irq_mask_sections;
    } else if (irq_mask_depth > 0) {
        --irq_mask_depth;
    }
}

PlainRegisters::Cell* PlainRegisters::Find(bus::Addr addr) {
    for (auto& c : m_cells)
        if (c.addr == addr) return &c;
    return nullptr;
}

const PlainRegisters::Cell* PlainRegisters::Find(bus::Addr addr) const {
    for (const auto& c : m_cells)
        if (c.addr == addr) return &c;
    return nullptr;
}

uint32_t PlainRegisters::Read(bus::Addr addr, unsigned width) {
    uint32_t v = Peek(addr);
    return width == 4 ? v : (width == 2 ? (v & 0xFFFF) : (v & 0xFF));
}

void PlainRegisters::Write(bus::Addr addr, uint32_t value, unsigned width) {
    uint32_t mask = width == 4 ? 0xFFFFFFFFu : (width == 2 ? 0xFFFFu : 0xFFu);
    // A narrow write replaces the whole cell: 0x12345678 written with width 2 leaves 0x00005678.
    Poke(addr, value & mask);
}

uint32_t PlainRegisters::Peek(bus::Addr addr) const {
    const Cell* c = Find(addr);
    return c ? c->value : 0;
}

void PlainRegisters::Poke(bus::Addr addr, uint32_t value) {
    if (Cell* c = Find(addr))
        c->value = value;
    else
        m_cells.push_back({addr, value});
}

}  // namespace sim
