// The table-driven CRC engine.
//
// Slicing-by-16: table k holds the register change of one byte followed by k
// zero bytes, so sixteen input bytes are folded into the register with
// sixteen look-ups and no dependency between them.  Byte order of the loads
// is fixed by the bit order (little-endian words for the reflected form,
// big-endian for the MSB-first form), never by the host's.

#include "CodecsCrc.h"

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "LM_Phapi.h"

#define CRCENGINE_FILE "..\\CrcEngine"

namespace {

uint32_t ReflectBits(uint32_t v, unsigned width) {
    uint32_t r = 0;
    for (unsigned i = 0; i < width; ++i) r |= ((v >> i) & 1u) << (width - 1 - i);
    return r;
}

}  // namespace

CrcEngine::CrcEngine(unsigned width, uint32_t poly, bool reflected)
    : width_(width), reflected_(reflected), mask_(0), table_{} {
    if (width < 8 || width > 32) {
        ExcErrorMsg(EXC_BAD_PARAM, __LINE__, CRCENGINE_FILE, "CRC width out of range");
        return;
    }
    mask_ = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    poly &= mask_;
    if (reflected) {
        const uint32_t rpoly = ReflectBits(poly, width);
        for (unsigned i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (unsigned b = 0; b < 8; ++b) c = (c & 1u) ? (c >> 1) ^ rpoly : c >> 1;
            table_[0][i] = c;
        }
        for (unsigned k = 1; k < kSlices; ++k)
            for (unsigned i = 0; i < 256; ++i) {
                const uint32_t p = table_[k - 1][i];
                table_[k][i] = (p >> 8) ^ table_[0][p & 0xFFu];
            }
    } else {
        const uint32_t lpoly = poly << (32 - width);
        for (unsigned i = 0; i < 256; ++i) {
            uint32_t c = static_cast<uint32_t>(i) << 24;
            for (unsigned b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ lpoly : c << 1;
            table_[0][i] = c;
        }
        for (unsigned k = 1; k < kSlices; ++k)
            for (unsigned i = 0; i < 256; ++i) {
                const uint32_t p = table_[k - 1][i];
                table_[k][i] = (p << 8) ^ table_[0][p >> 24];
            }
    }
}

uint32_t CrcEngine::TableEntry(unsigned i) const {
    const uint32_t t = table_[0][i & 0xFFu];
    return reflected_ ? t : t >> (32 - width_);
}

uint32_t CrcEngine::Update(uint32_t reg, const void* data, size_t size) const {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t(*t)[256] = table_;
    if (reflected_) {
        uint32_t c = reg & mask_;
        while (size >= 16) {
            const uint32_t w0 = c ^ bo::GetLE32(p);
            const uint32_t w1 = bo::GetLE32(p + 4);
            const uint32_t w2 = bo::GetLE32(p + 8);
            const uint32_t w3 = bo::GetLE32(p + 12);
            c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
                t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
                t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
                t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
            p += 16;
            size -= 16;
        }
        while (size--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
        return c;
    }
    const unsigned shift = 32 - width_;
    uint32_t c = (reg & mask_) << shift;
    while (size >= 16) {
        const uint32_t w0 = c ^ bo::GetBE32(p);
        const uint32_t w1 = bo::GetBE32(p + 4);
        const uint32_t w2 = bo::GetBE32(p + 8);
        const uint32_t w3 = bo::GetBE32(p + 12);
        c = t[15][w0 >> 24] ^ t[14][(w0 >> 16) & 0xFF] ^ t[13][(w0 >> 8) & 0xFF] ^ t[12][w0 & 0xFF] ^
            t[11][w1 >> 24] ^ t[10][(w1 >> 16) & 0xFF] ^ t[9][(w1 >> 8) & 0xFF] ^ t[8][w1 & 0xFF] ^
            t[7][w2 >> 24] ^ t[6][(w2 >> 16) & 0xFF] ^ t[5][(w2 >> 8) & 0xFF] ^ t[4][w2 & 0xFF] ^
            t[3][w3 >> 24] ^ t[2][(w3 >> 16) & 0xFF] ^ t[1][(w3 >> 8) & 0xFF] ^ t[0][w3 & 0xFF];
        p += 16;
        size -= 16;
    }
    while (size--) c = (c << 8) ^ t[0][(c >> 24) ^ *p++];
    return c >> shift;
}

const CrcEngine& Crc16Mcrf4xxEngine() {
    static const CrcEngine e(16, 0x1021, true);
    return e;
}
const CrcEngine& Crc16ArcEngine() {
    static const CrcEngine e(16, 0x8005, true);
    return e;
}
const CrcEngine& Crc16Ibm8005MsbEngine() {
    static const CrcEngine e(16, 0x8005, false);
    return e;
}
const CrcEngine& Crc32IeeeEngine() {
    static const CrcEngine e(32, 0x04C11DB7, true);
    return e;
}
const CrcEngine& Crc32MsbEngine() {
    static const CrcEngine e(32, 0x04C11DB7, false);
    return e;
}

uint16_t Crc16Mcrf4xx(const unsigned char* data, size_t size, uint16_t seed) {
    return static_cast<uint16_t>(Crc16Mcrf4xxEngine().Update(seed, data, size));
}
