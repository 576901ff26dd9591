// The codec library: every error-correcting code, checksum and CRC that the
// algorithm and its bad-block schemes write, each a pure function.  This is
// the one header callers include; the families live in the headers below.
#pragma once

#include "EccGen.h"             // Hamming parity set and the shared Hamming packings
#include "Monahans_BCH.h"       // boot-ROM BCH over GF(2^15)
#include "CodecsBch.h"          // binary BCH codes over GF(2^m)
#include "CodecsReedSolomon.h"  // Reed-Solomon codes over GF(2^9) and GF(2^10)
#include "CodecsCrc.h"          // CRCs, checksums and sums
#include "CodecsHamming.h"      // the schemes' Hamming codes and packings
