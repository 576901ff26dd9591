// The QJW two-page bad-block table of a device (one socket), written by the
// skip and the partitioned QJW schemes into the two highest good blocks.
//
// Header page (page 0 of a table block), main area, numbers little-endian:
//   0-2 "BBT", 3-7 00, 8-11 table number (0 or 1), 12-15 00 02 00 00,
//   16-19 the number of bad blocks listed, 20-30 00, 31 to the end FF.
// Table page (page 1): 2 bits per device block, block b in byte b / 4 at bits
//   2 (b mod 4) + 1 and 2 (b mod 4); 11 good, 00 bad; every other bit FF.
// Spare area of both pages: bytes 0-15 the eight 16-bit NAND_m_Ecc1Calculate
//   codes, code m over the 256 main bytes from m x main bytes / 8, low byte
//   first at 2m; bytes 16 to the end FF.
//
// A page buffer is the whole programmed page: main bytes, then spare bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlgorithmTypes.h"

class QJWBBTable {
public:
    enum { kHeaderZeroBytes = 31, kCodeBytes = 16, kCodes = 8 };

    QJWBBTable(UL main_bytes, UL spare_bytes) : m_main(main_bytes), m_spare(spare_bytes) {}

    UL PageBytes() const { return m_main + m_spare; }

    // The erased state of a table before the bad blocks are known: header
    // bytes 0-30 zero and the rest FF, the table page all FF.
    void Preset(uint8_t* header, uint8_t* table) const;

    // Header fields of copy `table_number` with `bad_count` blocks listed.
    void WriteHeader(uint8_t* header, UL table_number, UL bad_count) const;

    // Clears the entry of a bad block; a block with no entry on the page
    // (beyond 4 x main bytes) is left alone.
    void MarkBad(uint8_t* table, UL block) const;

    // The eight page codes of the main area into spare bytes 0-15.
    void WriteCodes(uint8_t* page) const;

    // The whole copy from the preset state: header, marks, codes.
    void Build(uint8_t* header, uint8_t* table, UL table_number, const UL* bad_blocks, UL bad_count) const;

private:
    UL m_main;
    UL m_spare;
};
