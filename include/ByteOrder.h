// Explicit byte-order helpers.  On-flash formats, image words and every value
// the module hands out are built with these, never by relying on the host's
// byte order or on struct layout.  The target controller is big-endian, so
// "native" words of the module are big-endian words (Get32/Put32 with BE).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bo {

inline uint16_t GetBE16(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t GetBE32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}
inline uint64_t GetBE64(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return (static_cast<uint64_t>(GetBE32(b)) << 32) | GetBE32(b + 4);
}
inline uint16_t GetLE16(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t GetLE32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b[0] | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}
inline uint64_t GetLE64(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return GetLE32(b) | (static_cast<uint64_t>(GetLE32(b + 4)) << 32);
}

inline void PutBE16(void* p, uint16_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(void* p, uint32_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}
inline void PutBE64(void* p, uint64_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    PutBE32(b, static_cast<uint32_t>(v >> 32));
    PutBE32(b + 4, static_cast<uint32_t>(v));
}
inline void PutLE16(void* p, uint16_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(void* p, uint32_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutLE64(void* p, uint64_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    PutLE32(b, static_cast<uint32_t>(v));
    PutLE32(b + 4, static_cast<uint32_t>(v >> 32));
}

inline uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }
inline uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// A 32-bit word of the target's memory (big-endian) at element i of a byte
// buffer, and its 16-bit counterpart: how the module reads image and page
// bytes "as words".
inline uint32_t Word32At(const void* base, size_t i) { return GetBE32(static_cast<const uint8_t*>(base) + 4 * i); }
inline uint16_t Word16At(const void* base, size_t i) { return GetBE16(static_cast<const uint8_t*>(base) + 2 * i); }
inline void Word32Put(void* base, size_t i, uint32_t v) { PutBE32(static_cast<uint8_t*>(base) + 4 * i, v); }
inline void Word16Put(void* base, size_t i, uint16_t v) { PutBE16(static_cast<uint8_t*>(base) + 2 * i, v); }

}  // namespace bo
