#include "QJWBBTable.h"

#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"

void QJWBBTable::Preset(uint8_t* header, uint8_t* table) const {
    std::memset(header, 0xFF, PageBytes());
    std::memset(header, 0x00, kHeaderZeroBytes);
    std::memset(table, 0xFF, PageBytes());
}

void QJWBBTable::WriteHeader(uint8_t* header, UL table_number, UL bad_count) const {
    static const uint8_t kVersion[4] = {0x00, 0x02, 0x00, 0x00};
    std::memset(header, 0x00, 20);
    header[0] = 'B';
    header[1] = 'B';
    header[2] = 'T';
    bo::PutLE32(header + 8, table_number);
    std::memcpy(header + 12, kVersion, sizeof kVersion);
    bo::PutLE32(header + 16, bad_count);
}

void QJWBBTable::MarkBad(uint8_t* table, UL block) const {
    if (block / 4 >= m_main) return;
    table[block / 4] &= static_cast<uint8_t>(~(3u << (2 * (block % 4))));
}

void QJWBBTable::WriteCodes(uint8_t* page) const {
    // Each code covers 256 bytes of its eighth of the main area; a page too
    // small for a code (pieces under 256 bytes, a spare area under two bytes
    // a code) gets only the codes that fit.
    const UL piece = m_main / kCodes;
    if (piece < 256) return;
    uint8_t* codes = page + m_main;
    for (UL m = 0; m < kCodes && 2 * (m + 1) <= m_spare; ++m)
        codes = NAND_m_Ecc1Calculate(page + m * piece, codes, 256);
}

void QJWBBTable::Build(uint8_t* header, uint8_t* table, UL table_number, const UL* bad_blocks,
                       UL bad_count) const {
    WriteHeader(header, table_number, bad_count);
    for (UL k = 0; k < bad_count; ++k) MarkBad(table, bad_blocks[k]);
    WriteCodes(header);
    WriteCodes(table);
}
