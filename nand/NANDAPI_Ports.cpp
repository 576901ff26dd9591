// NANDHardwareAPI: per-DUT address cycles and the data write and compare
// ports.
//
// These loops carry every page of the processor-driven path: one or two
// register accesses per element.  The fast forms read the buffer in
// aligned 32-bit words (most significant byte first, the target's memory
// order) and give exactly the bus cycles of the element-by-element forms.
#include <cstdint>

#include "ByteOrder.h"
#include "NANDAPI.h"

namespace {
// The fast loops take four elements per pass from aligned 32-bit words, so they need a 4-byte
// aligned buffer and a count divisible by four. A count of 0 passes the test and the loops then do
// nothing.
bool FastForm(const uint8_t* buffer, UL count) {
    return (reinterpret_cast<uintptr_t>(buffer) & 3) == 0 && (count & 3) == 0;
}

inline unsigned BitCount(uint32_t x) { return static_cast<unsigned>(__builtin_popcount(x)); }
}  // namespace

// Loads each DUT's own address value first, then makes one bus cycle with ALE high. The 0 written
// to the data port only triggers the cycle; the override makes the DUTs take their own registers
// instead.
void NANDHardwareAPI::AddrWriteSet(const uint16_t values[MAX_SOCKET_NUM]) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_DUT_ADDR_REG[d].Write(values[d]);
    const uint16_t saved = m_DUT_OVERRIDE_REG.Read();
    m_DUT_OVERRIDE_REG.Write(0xFFFF);
    SetALE(true);
    m_DATA_REG.Write(0);
    SetALE(false);
    // The override is put back to its earlier value only after ALE is low again, so the whole
    // address cycle runs with the per-DUT values.
    m_DUT_OVERRIDE_REG.Write(saved);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_DUT_ADDR_REG[d].Write(0);
}

void NANDHardwareAPI::DataWriteBuff8(const uint8_t* buffer, UL length) {
    const bus::Reg16 data = m_DATA_REG;
    if (FastForm(buffer, length)) {
        for (UL i = 0; i < length; i += 4) {
            // Bytes 12 34 56 78 become w = 0x12345678 and go out as 0x12, 0x34, 0x56, 0x78, the
            // same order as in the plain loop.
            const uint32_t w = bo::GetBE32(buffer + i);
            data.Write(static_cast<uint16_t>(w >> 24));
            data.Write(static_cast<uint16_t>((w >> 16) & 0xFF));
            data.Write(static_cast<uint16_t>((w >> 8) & 0xFF));
            data.Write(static_cast<uint16_t>(w & 0xFF));
        }
        return;
    }
    for (UL i = 0; i < length; ++i) data.Write(buffer[i]);
}

void NANDHardwareAPI::DataWriteBuff16(const uint8_t* buffer, UL count) {
    const bus::Reg16 data = m_DATA_REG;
    if (FastForm(buffer, count)) {
        for (UL i = 0; i < count; i += 4) {
            // Elements i to i + 3 occupy bytes 2i to 2i + 7, hence two words per pass. For i = 4
            // they are read from bytes 8 and 12.
            const uint32_t a = bo::GetBE32(buffer + 2 * i);
            const uint32_t b = bo::GetBE32(buffer + 2 * i + 4);
            data.Write(static_cast<uint16_t>(a >> 16));
            data.Write(static_cast<uint16_t>(a));
            data.Write(static_cast<uint16_t>(b >> 16));
            data.Write(static_cast<uint16_t>(b));
        }
        return;
    }
    for (UL i = 0; i < count; ++i) data.Write(bo::GetBE16(buffer + 2 * i));
}

// For each element the expected value goes to the compare port, then a read of the data port
// fetches the devices' data and returns the mismatch flags, one bit per DUT. The flags are ORed,
// so one bad element marks a DUT for the whole buffer, and a length of 0 returns 0.
uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buffer, UL length) {
    const bus::Reg16 data = m_DATA_REG;
    const bus::Reg16 cmp = m_COMPARE_REG;
    uint16_t result = 0;
    if (FastForm(buffer, length)) {
        for (UL i = 0; i < length; i += 4) {
            const uint32_t w = bo::GetBE32(buffer + i);
            // Each write must come directly before its read, because the read is judged against
            // the value then in the compare port.
            cmp.Write(static_cast<uint16_t>(w >> 24));
            result |= data.Read();
            cmp.Write(static_cast<uint16_t>((w >> 16) & 0xFF));
            result |= data.Read();
            cmp.Write(static_cast<uint16_t>((w >> 8) & 0xFF));
            result |= data.Read();
            cmp.Write(static_cast<uint16_t>(w & 0xFF));
            result |= data.Read();
        }
        return result;
    }
    for (UL i = 0; i < length; ++i) {
        cmp.Write(buffer[i]);
        result |= data.Read();
    }
    return result;
}

// Works like the 8-bit compare, but count is in 16-bit elements, so the buffer holds 2 * count
// bytes.
uint16_t NANDHardwareAPI::DataCompareBuff16(const uint8_t* buffer, UL count) {
    const bus::Reg16 data = m_DATA_REG;
    const bus::Reg16 cmp = m_COMPARE_REG;
    uint16_t result = 0;
    if (FastForm(buffer, count)) {
        for (UL i = 0; i < count; i += 4) {
            const uint32_t a = bo::GetBE32(buffer + 2 * i);
            const uint32_t b = bo::GetBE32(buffer + 2 * i + 4);
            cmp.Write(static_cast<uint16_t>(a >> 16));
            result |= data.Read();
            cmp.Write(static_cast<uint16_t>(a));
            result |= data.Read();
            cmp.Write(static_cast<uint16_t>(b >> 16));
            result |= data.Read();
            cmp.Write(static_cast<uint16_t>(b));
            result |= data.Read();
        }
        return result;
    }
    for (UL i = 0; i < count; ++i) {
        cmp.Write(bo::GetBE16(buffer + 2 * i));
        result |= data.Read();
    }
    return result;
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buffer, UL length, int maxBits,
                                           UL records[MAX_SOCKET_NUM]) {
    return CountingCompare(buffer, length, false, maxBits, records);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint8_t* buffer, UL count, int maxBits,
                                            UL records[MAX_SOCKET_NUM]) {
    return CountingCompare(buffer, count, true, maxBits, records);
}

// Serves both counting overloads; wide selects 16-bit elements. It totals the differing bits per
// DUT over the whole buffer, not per element.
uint16_t NANDHardwareAPI::CountingCompare(const uint8_t* buffer, UL count, bool wide, int maxBits,
                                          UL records[MAX_SOCKET_NUM]) {
    const bus::Reg16 data = m_DATA_REG;
    const bus::Reg16 cmp = m_COMPARE_REG;
    // On an 8-bit bus the upper byte is masked off, so that it cannot add to the count.
    const uint32_t bits = wide ? 0xFFFFu : 0xFFu;
    int c[MAX_SOCKET_NUM] = {0, 0, 0, 0};

    // One element: compare, and count the differing bits of the DUTs that
    // are flagged and still within the limit.
    auto element = [&](UL i, uint16_t value) {
        cmp.Write(value);
        const uint16_t m = data.Read();
        // A matching element costs just two bus accesses. The per-DUT data registers are read only
        // when a DUT is flagged.
        if ((m & 0xF) == 0) return;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            // A DUT above the limit is no longer counted. Its record therefore keeps the element
            // where the limit was first passed, and its total stays within maxBits + 16.
            if (!(m & (1u << d)) || c[d] > maxBits) continue;
            // The compare port reads back the expected value, and the DUT's register holds what
            // that device returned. Expected 0xF0 against 0xF1 leaves 0x01, one differing bit.
            const uint32_t x = static_cast<uint32_t>(cmp.Read() ^ m_DUT_DATA_REG[d].Read()) & bits;
            c[d] += static_cast<int>(BitCount(x));
            // With maxBits = 1, three wrong bits at element 5 store 0x03000005. The record of a
            // DUT that stays within the limit is not written, so callers must go by the result bit
            // or preset the array.
            if (records != nullptr && c[d] > maxBits)
                records[d] = (i & 0xFFFFFF) | (static_cast<UL>(c[d] & 0xFF) << 24);
        }
    };

    // The fast form changes only how values are fetched; each element still passes its own index,
    // which the records need.
    if (FastForm(buffer, count)) {
        if (wide) {
            for (UL i = 0; i < count; i += 4) {
                const uint32_t a = bo::GetBE32(buffer + 2 * i);
                const uint32_t b = bo::GetBE32(buffer + 2 * i + 4);
                element(i, static_cast<uint16_t>(a >> 16));
                element(i + 1, static_cast<uint16_t>(a));
                element(i + 2, static_cast<uint16_t>(b >> 16));
                element(i + 3, static_cast<uint16_t>(b));
            }
        } else {
            for (UL i = 0; i < count; i += 4) {
                const uint32_t w = bo::GetBE32(buffer + i);
                element(i, static_cast<uint16_t>(w >> 24));
                element(i + 1, static_cast<uint16_t>((w >> 16) & 0xFF));
                element(i + 2, static_cast<uint16_t>((w >> 8) & 0xFF));
                element(i + 3, static_cast<uint16_t>(w & 0xFF));
            }
        }
    } else if (wide) {
        for (UL i = 0; i < count; ++i) element(i, bo::GetBE16(buffer + 2 * i));
    } else {
        for (UL i = 0; i < count; ++i) element(i, buffer[i]);
    }

    // With maxBits = 2 and totals 0, 3, 0 and 5, the result is 0x0A, for DUTs 1 and 3.
    uint16_t result = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (c[d] > maxBits) result = static_cast<uint16_t>(result | (1u << d));
    return result;
}
