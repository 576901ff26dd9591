// The table page of the mixed-style partition scheme: a raw page of
// P / 528 sectors of 512 data bytes and 16 spare bytes.  The data bytes of
// sector k of page r of a copy hold the 2-bit entries (MtdBBTable: 11 good,
// 00 bad) of blocks r x 4M + 2048 k onwards (M the main bytes of a page);
// sector 0's spare bytes 2-5 hold "Bbt0" or "1tbB"; sector 1's spare byte 0
// is 01; spare bytes 6-15 of every sector the Reed-Solomon parity of its
// data bytes (codec library).
#pragma once

#include <cstdint>

#include "BadBlockMgr.h"

namespace mixedstyle {

enum : uint32_t { kSector = 528, kEntriesPerSector = 2048 };

// Rebuilds the table sectors of page `r` of a copy in `page` (P bytes, the
// image's page already in it): the entries of the listed bad blocks, the
// signature ("Bbt0" when `table` is set, else "1tbB") and the parity.
void BuildPage(uint8_t* page, uint32_t page_bytes, uint32_t r, uint32_t main_bytes, uint32_t dev_blocks,
               const BadBlockMgr::BadBlkTable* list, uint32_t listed, bool table);

// Why a page was not read: no signature, or a sector's parity differs.
enum ParseFailure { kParsed, kNoSignature, kBadParity };

// Reads page `r` of a copy: true when sector 0 carries a signature and every
// sector that describes blocks below D has a good parity; then (and only
// then) bit `dut_bit` is set in info[b] for every block b < D the page marks
// bad.  info holds dev_blocks bytes.  `why`, when given, tells which check
// failed.
bool ParsePage(const uint8_t* page, uint32_t page_bytes, uint32_t r, uint32_t main_bytes, uint32_t dev_blocks,
               uint8_t* info, uint8_t dut_bit, ParseFailure* why = nullptr);

}  // namespace mixedstyle
