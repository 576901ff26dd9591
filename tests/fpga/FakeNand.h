// A small NAND device for the driver and board tests: a few pages in
// memory, the commands the driver's cycle forms need, and a log of every
// cycle it saw.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/NandBusDevice.h"

namespace fpgatest {

// Models a NAND device as a state machine driven by bus cycles. A set-up command clears the
// collected address, address cycles refill it, and a confirm command (0x30, 0x10 or 0xD0) uses it
// to load, program or erase. The mode then decides what a data read returns: ID bytes, status or
// page data. Loads, programs and erases leave the device in status mode and busy for busy_reads
// status reads; after a load, command 0x00 switches to the data. Tests reach the stored cells
// through Page and can inject faults through the public fields.
class FakeNand : public sim::NandBusDevice {
public:
    struct Event {
        char kind;  // 'C' command, 'A' address, 'W' data write, 'R' data read, 'E' chip enable
        uint16_t value;
        bool operator==(const Event& o) const { return kind == o.kind && value == o.value; }
    };

    explicit FakeNand(unsigned width = 8, uint32_t page_words = 2112, uint32_t pages_per_block = 64)
        : m_width(width), m_page_words(page_words), m_pages_per_block(pages_per_block) {}

    // ---- Set-up and faults ----
    std::vector<uint16_t>& Page(uint32_t row) {
        auto it = m_pages.find(row);
        // A page comes into being, fully erased, on first access. The reference stays valid while
        // other pages are added, but not after an erase of its block.
        if (it == m_pages.end()) it = m_pages.emplace(row, std::vector<uint16_t>(m_page_words, Erased())).first;
        return it->second;
    }
    void SetPageBytes(uint32_t row, const std::vector<uint8_t>& bytes) {
        auto& p = Page(row);
        // Bytes past the page end are dropped, and cells past the end of a short input keep their
        // contents. Each byte fills one element, so on a 16-bit device the upper half becomes 0.
        for (size_t i = 0; i < bytes.size() && i < p.size(); ++i) p[i] = bytes[i];
    }
    unsigned busy_reads = 1;      // status reads a read or program stays busy
    bool stuck_busy = false;
    // Only sets the fail bit in the status; the data still reach the page.
    bool program_fails = false;
    std::vector<uint8_t> id = {0x98, 0xA1, 0x00, 0x15};
    bool log_enabled = true;

    // ---- Observation ----
    std::vector<Event> log;
    bool ce_low = false;
    uint64_t programs = 0;

    // ---- NandBusDevice ----
    void ChipEnable(bool low) override {
        ce_low = low;
        Log('E', low ? 1 : 0);
    }
    void CommandCycle(uint8_t c) override {
        Log('C', c);
        switch (c) {
            // The confirm commands return before the reset below, because they still need the
            // address collected since the set-up command.
            case 0x30: Load(); return;      // the address came with the 0x00 set-up
            case 0x10: Program(); return;
            case 0xD0: Erase(); return;
            default: break;
        }
        m_addr.clear();
        m_latched = false;
        m_cmd = c;
        switch (c) {
            case 0xFF: m_mode = Mode::Status; m_busy = busy_reads; m_fail = false; break;
            case 0x90: m_mode = Mode::Id; m_index = 0; break;
            case 0x70: m_mode = Mode::Status; break;
            case 0x00:
                // Re-entry into data output after a status read.
                if (m_mode == Mode::Status && m_loaded) m_mode = Mode::Data;
                break;
            // Elements the caller never writes stay erased, so the AND in Program leaves their
            // cells unchanged.
            case 0x80: m_program.assign(m_page_words, Erased()); break;
            default: break;
        }
    }
    void AddressCycle(uint8_t a) override {
        Log('A', a);
        m_addr.push_back(a);
        if (m_cmd == 0x90) m_index = 0;
    }
    void DataWriteCycle(uint16_t v) override {
        Log('W', v);
        if (m_cmd != 0x80) return;
        // The first data cycle fixes the start position from the address; later ones only advance
        // the column.
        if (!m_latched) {
            m_row = Row();
            m_column = Column();
            m_latched = true;
        }
        // Data past the page end are dropped instead of wrapping to the start.
        if (m_column < m_program.size()) m_program[m_column++] = static_cast<uint16_t>(v & Erased());
    }
    uint16_t DataReadCycle() override {
        uint16_t v = 0xFFFF;
        switch (m_mode) {
            case Mode::Id: v = m_index < id.size() ? id[m_index] : 0; ++m_index; break;
            case Mode::Status: {
                // Busy is sampled before the count drops, so busy_reads = 1 gives one busy read.
                // The status is 0x80 while busy, 0xC0 when ready and 0xC1 when ready after a
                // failed program.
                bool busy = stuck_busy || m_busy > 0;
                if (m_busy > 0) --m_busy;
                v = static_cast<uint16_t>((busy ? 0 : 0x40) | 0x80 | (m_fail ? 1 : 0));
                break;
            }
            case Mode::Data: v = m_column < m_reg.size() ? m_reg[m_column++] : Erased(); break;
            default: break;
        }
        if (m_width == 8) v = static_cast<uint16_t>(v & 0xFF);
        Log('R', v);
        return v;
    }
    // Asking does not use up the busy count; only status reads in DataReadCycle lower it.
    bool Busy() const override { return stuck_busy || m_busy > 0; }
    unsigned BusWidth() const override { return m_width; }

    uint16_t Erased() const { return m_width == 8 ? 0xFF : 0xFFFF; }

private:
    enum class Mode { Idle, Id, Status, Data };
    void Log(char k, uint16_t v) {
        // The cap bounds memory in long runs; later cycles are not recorded.
        if (log_enabled && log.size() < 200000) log.push_back({k, v});
    }
    // Two column cycles, then the row (the address style of the served device).
    uint32_t Row() const {
        uint32_t row = 0;
        // Takes up to three row cycles, low byte first: addresses 0, 0, 0x05, 0x19 give 0x1905 =
        // 6405.
        for (size_t i = 2; i < m_addr.size() && i < 5; ++i) row |= static_cast<uint32_t>(m_addr[i]) << (8 * (i - 2));
        return row;
    }
    uint32_t Column() const {
        return m_addr.size() >= 2 ? static_cast<uint32_t>(m_addr[0] | (m_addr[1] << 8)) : 0;
    }
    void Load() {
        m_row = Row();
        m_column = Column();
        // Looks the page up without creating it, so reading an untouched row does not grow the
        // map.
        auto it = m_pages.find(m_row);
        m_reg = it != m_pages.end() ? it->second : std::vector<uint16_t>(m_page_words, Erased());
        m_loaded = true;
        m_mode = Mode::Status;  // busy until the load is done; data after 0x00
        m_busy = busy_reads;
    }
    void Program() {
        ++programs;
        // With no data cycle nothing was latched, so the row comes straight from the address.
        if (!m_latched) m_row = Row();
        auto& p = Page(m_row);
        // Programming can only clear bits: 0xF0 programmed with 0x3C becomes 0x30.
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint16_t>(p[i] & m_program[i]);
        m_fail = program_fails;
        m_mode = Mode::Status;
        m_busy = busy_reads;
        m_loaded = false;
    }
    void Erase() {
        uint32_t row = 0;
        // An erase address has no column cycles, so the row starts at the first byte, unlike in
        // Row().
        for (size_t i = 0; i < m_addr.size() && i < 3; ++i) row |= static_cast<uint32_t>(m_addr[i]) << (8 * i);
        // Rounds down to the start of the block: with 64 pages per block, row 6405 erases 6400 to
        // 6463. Removed pages read as erased again.
        const uint32_t first = row - row % m_pages_per_block;
        for (uint32_t r = first; r < first + m_pages_per_block; ++r) m_pages.erase(r);
        m_mode = Mode::Status;
        m_busy = busy_reads;
    }

    unsigned m_width;
    uint32_t m_page_words;
    uint32_t m_pages_per_block;
    std::map<uint32_t, std::vector<uint16_t>> m_pages;
    std::vector<uint8_t> m_addr;
    std::vector<uint16_t> m_program, m_reg;
    uint8_t m_cmd = 0;
    Mode m_mode = Mode::Idle;
    size_t m_index = 0;
    uint32_t m_row = 0, m_column = 0;
    unsigned m_busy = 0;
    bool m_fail = false;
    bool m_loaded = false;
    bool m_latched = false;
};

}  // namespace fpgatest
