// The control pages of the GBBM schemes, built once for every class.
//
// A page buffer is one page of main bytes followed by its spare bytes, filled
// with FF before a page is built; every multi-byte field is little-endian.
// Page kinds: 0 UPCB header, 1 partition page, 2 LPCB header, 3 unlocked
// map, 4 locked map, 5 second UPCB header (or an empty map), 6 EPIA page.
//
// Control pages reach the flash through a page map: per control block and
// page, the sources of the page's 512-byte sectors and of its 16-byte spare
// pieces (GbbmPageRule, tokens below).  A class's page maps are tables of
// rules; GbbmCore assembles the page a rule names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlgorithmTypes.h"

namespace gbbm {

// One entry of a replacement map: a listed bad block and the block that
// stands in for it.
struct MapEntry {
    UL bad;
    UL replacement;
};

// One partition of the partition page.
struct PartitionEntry {
    UL id;
    UL attribute;
    UL start;
    UL length;
};

enum : size_t { kSector = 512, kPiece = 16, kMapEntriesPerSector = 127, kMaxPartitions = 31 };

// Header page of a control block: the 8-character signature, u16 version 1,
// u16 block (its low 16 bits), four zero u16; the rest stays as it is (FF).
void BuildHeader(uint8_t* page, const char* signature, UL block);

// Map page: `quarters` 512-byte sectors from `page`, each beginning with the
// four header bytes; entries {u16 bad, u16 replacement - rba_start} go into
// quarter 0 until it holds 127, then quarter 1, ...  Answers the entries
// written (never more than 127 x quarters).
size_t BuildMap(uint8_t* page, const uint8_t header[4], const MapEntry* entries, size_t count, UL rba_start,
                unsigned quarters);

// Partition page: the 8 signature bytes, u32 version, u32 count, then
// {ID, Attribute, Start, Length} per entry (at most 31).  The main bytes
// after the entries are set to `fill` when `fill_rest` holds.
void BuildPartitionPage(uint8_t* page, size_t main_bytes, const uint8_t signature[8], UL version,
                        const PartitionEntry* entries, size_t count, bool fill_rest, uint8_t fill);

// EPIA page: u32 id, u32 size, two 252-byte texts (FF where a text is
// shorter or absent).
void BuildEpiaPage(uint8_t* page, UL id, UL size, const char* text1, const char* text2);

// The 16-byte spare area of a 512-byte control page: for kinds 0, 2 and 3 a
// u24 page number, then FE FF FF, the EccGen3 bytes of the 512 main bytes
// (not inverted), 00 00, FF...; kind 1 leaves the spare FF; other kinds the
// same bytes from byte 0.  page_number is used only for kinds 0, 2, 3.
void XsrSpareArea(const uint8_t* main, uint8_t* spare, unsigned kind, UL page_number);

// Spare bytes 0-7 of a 2048-byte control page: FF FF FF FF FF FE FF FF.
void LargeSpareHead(uint8_t* spare);

// ---- Page maps ----

// Sector tokens: "FF" blank; "IM" the image's sector at that position;
// "kN" the first 512 bytes of kind N; "kN.m" its 512-byte part m (a map
// quarter); "kNc" a map continuation (a blank sector beginning with kind N's
// first four bytes); "kNu" kind N's first sector with the header's block
// field set to the socket's UPCB; "M" a blank sector with bytes 4-7
// 01 F8 00 00.  Piece tokens: "FF", "IM", "kN" (kind N's spare bytes 0-15),
// "kN.m" (its spare bytes 16m to 16m + 15), "Mp" a blank piece with FE at
// byte 4.  Tokens are separated by single spaces.
struct GbbmPageRule {
    uint8_t control;  // control block index from the first control block
    uint16_t first_page;
    uint16_t last_page;  // kLastPage: to the end of the block
    const char* sectors;
    const char* pieces;
};
enum : uint16_t { kLastPage = 0xFFFF };

// How the spare pieces of an assembled page are finished.
enum class PieceCode : uint8_t {
    kNone,     // as the sources give them
    kEccGen3,  // bytes 8-10 of every non-blank piece: the inverted EccGen3 of its sector
    kGenM,     // bytes 8-11 of every piece: E1, E0, old byte 11, E2 of ECC_GenM of its sector
};

struct GbbmPageMap {
    const GbbmPageRule* rules;  // null: the page size is not served
    size_t count;
    PieceCode code;
    const char* refusal;  // the message when rules is null
};

// The rules' tokens parsed once.
struct Slot {
    enum Kind : uint8_t { kFF, kImage, kKind, kCont, kUpcb, kMark } what;
    uint8_t kind;
    uint8_t part;
};
struct CompiledRule {
    uint8_t control;
    uint16_t first_page;
    uint16_t last_page;
    Slot sectors[4];
    Slot pieces[4];
    uint8_t nsectors;
    uint8_t npieces;
    bool needs_image;  // a sector or piece comes from the image page
};
// Parses a rule; false on a token it does not know.
bool CompileRule(const GbbmPageRule& rule, CompiledRule* out);

}  // namespace gbbm
