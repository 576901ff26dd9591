// Hardware bus access layer.
//
// Every access the module makes to the programmer's controller or socket
// board goes through this layer: a 32-bit bus address, an access width, and
// program order.  The module never dereferences a bus address.  Whoever
// provides the hardware (the simulation here) installs one process-wide
// target; the register types below are thin, copyable address holders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bus {

using Addr = uint32_t;

// The provider of the hardware behind the bus.
class Target {
public:
    virtual ~Target() = default;
    // width is 1, 2 or 4 bytes; the value is right-aligned.
    virtual uint32_t Read(Addr addr, unsigned width) = 0;
    virtual void Write(Addr addr, uint32_t value, unsigned width) = 0;
    // Special-purpose register read (mfspr).
    virtual uint32_t ReadSpr(unsigned spr) = 0;
    // External interrupts masked (true) or allowed again (false).
    virtual void ExternalInterruptsMasked(bool masked) { (void)masked; }
};

// Installs the process-wide target (nullptr uninstalls).
void Install(Target* target);
Target* Installed();

namespace detail {
extern Target* g_target;
[[noreturn]] void NoTarget();
inline Target& T() {
    if (g_target == nullptr) NoTarget();
    return *g_target;
}
}  // namespace detail

inline uint8_t Read8(Addr a) { return static_cast<uint8_t>(detail::T().Read(a, 1)); }
inline uint16_t Read16(Addr a) { return static_cast<uint16_t>(detail::T().Read(a, 2)); }
inline uint32_t Read32(Addr a) { return detail::T().Read(a, 4); }
inline void Write8(Addr a, uint8_t v) { detail::T().Write(a, v, 1); }
inline void Write16(Addr a, uint16_t v) { detail::T().Write(a, v, 2); }
inline void Write32(Addr a, uint32_t v) { detail::T().Write(a, v, 4); }
inline uint32_t ReadSpr(unsigned spr) { return detail::T().ReadSpr(spr); }

// A register of width sizeof(T) at a bus address.  Accesses are explicit
// (Read, Write); a read-modify-write is a read followed by a write.  Copying
// or assigning a Reg copies its address, never the register's value.
template <typename T>
class Reg {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4, "register width");

public:
    constexpr Reg() = default;
    constexpr explicit Reg(Addr addr) : m_addr(addr) {}

    constexpr Addr addr() const { return m_addr; }
    constexpr bool valid() const { return m_addr != 0; }

    T Read() const { return static_cast<T>(detail::T().Read(m_addr, sizeof(T))); }
    void Write(T v) const { detail::T().Write(m_addr, static_cast<uint32_t>(v), sizeof(T)); }
    void SetBits(T bits) const { Write(static_cast<T>(Read() | bits)); }
    void ClearBits(T bits) const { Write(static_cast<T>(Read() & static_cast<T>(~bits))); }

private:
    Addr m_addr = 0;
};

// A run of registers of the same width, element i at base + i * sizeof(T).
template <typename T>
class RegArray {
public:
    constexpr RegArray() = default;
    constexpr explicit RegArray(Addr base) : m_base(base) {}
    constexpr Addr addr() const { return m_base; }
    constexpr bool valid() const { return m_base != 0; }
    Reg<T> operator[](size_t i) const { return Reg<T>(m_base + static_cast<Addr>(i * sizeof(T))); }

private:
    Addr m_base = 0;
};

using Reg8 = Reg<uint8_t>;
using Reg16 = Reg<uint16_t>;
using Reg32 = Reg<uint32_t>;

// Masks external interrupts for the life of the object (the places where a
// sequence of bus cycles must not be interleaved with interrupt work).
class ExternalInterruptGuard {
public:
    ExternalInterruptGuard() { detail::T().ExternalInterruptsMasked(true); }
    ~ExternalInterruptGuard() { detail::T().ExternalInterruptsMasked(false); }
    ExternalInterruptGuard(const ExternalInterruptGuard&) = delete;
    ExternalInterruptGuard& operator=(const ExternalInterruptGuard&) = delete;
};

}  // namespace bus
