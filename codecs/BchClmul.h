// Carry-less multiplication fold of the BCH encoder (internal to the codec
// library).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bchclmul {

// True when the processor can run Fold.
bool Available();

// Folds a message into K = lanes 128-bit lanes modulo g: first holds the
// message's first 16 K bytes already in the code's byte form (flags applied);
// data then holds blocks of 16 bytes taken with flags (BchEncoder::Flags);
// lsb tells the bit order.  c: x^(128 K) mod g, c2: x^(128 (K + 1)) mod g,
// each 2 (K - 1) 64-bit words, least significant first.  out receives 16 K bytes in the code's byte form whose
// remainder equals that of the whole message.  lanes 2 to 5.
void Fold(const uint8_t* first, const uint8_t* data, size_t blocks, unsigned flags, bool lsb, int lanes, const uint64_t* c,
          const uint64_t* c2, uint8_t* out);

}  // namespace bchclmul
