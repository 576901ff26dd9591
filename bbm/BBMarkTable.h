// Bad-block mark position tables (BBMarkPositionTable): the 16-bit codes a
// scheme hands out through GetSpecialBBmark, one per spare-area word from the
// first, ended by the code 15.  The power-up scan compares the words of each
// mark page with it, and the program path checks the image pages against it.
//
// A scheme describes its table as a few {spare word, code} entries and a
// table length; BuildBBMarkTable lays the table out:
//   - every code 0 (the word is read past), then the entries in order (a
//     later entry for the same word joins the earlier one);
//   - the device's own factory mark position, as the algorithm told the
//     scheme (BadBlockMgr::DeviceMarkSet), counts (unless the scheme's
//     user names the mark word in its place, as the read-back scheme's
//     mark style does): a block its maker
//     marked there is bad whatever else the table names.  The table's codes
//     are then all of the "must be erased" kind (2, 4, 6), so that any
//     coded word that is not erased marks the block bad: with the codes of
//     the "erased proves good" kind (1, 3, 5) a single erased word among
//     them would pass a block the maker marked at its own position;
//   - with Combine::kAllOwn (a scheme whose own codes mark a block bad
//     only when all of them differ) the device's mark still counts alone,
//     and the scheme's codes keep their rule where one table can say both:
//     when a coded word of the scheme is the device's mark word, compared
//     in no more bytes than the device's mark, the device's mark decides
//     (a block bad at every coded word is bad at the device's word too),
//     and when the scheme codes only the device's word, in more bytes,
//     that one code decides.  Elsewhere (the device's mark on a word of
//     its own) the table falls back to every code "must be erased";
//   - the end code 15 in the last slot, or, with end_fill, in every slot
//     after the last coded word.
// Tables live in host memory (BBMarkTable, a HostBuffer owner).
#pragma once

#include <cstddef>
#include <cstdint>

#include "BadBlockMgr.h"
#include "HostBuffer.h"

namespace bbmark {

// The codes.  Odd: an erased word proves the block good; even: the word
// must be erased.  WORD compares the whole 16-bit word, LOW its low byte
// (the byte of an 8-bit device), HIGH its high byte.
enum Code : uint16_t {
    IGNORE = 0,
    WORD_GOOD = 1,
    WORD_BAD = 2,
    LOW_GOOD = 3,
    LOW_BAD = 4,
    HIGH_GOOD = 5,
    HIGH_BAD = 6,
    END = 15,
};

// How the device's own mark joins a scheme's codes (above).
enum class Combine : uint8_t { kAny, kAllOwn };

// One coded spare word of a table description.
struct Entry {
    UL word;
    uint16_t code;
};

// The "must be erased" form of a code (1 -> 2, 3 -> 4, 5 -> 6).
uint16_t MustBeErased(uint16_t code);

// Two codes on the same word as one: the same code stays; both bytes make
// the whole word; the "must be erased" kind wins.
uint16_t Join(uint16_t a, uint16_t b);

// The table code of a device's factory mark, from the compare mask the
// algorithm reads the mark with (bits set are not compared): 0xFF00 the
// low byte, 0x00FF the high byte, anything else the whole word.
uint16_t DeviceMarkCode(uint16_t compare_mask);

// Result of a build: OK, or the word that does not fit the table.
struct BuildResult {
    bool ok;
    UL word;        // the offending word when !ok
    bool device;    // true when it is the device's own mark position
};

// Lays out `length` codes into table (length >= 1).  A word at or past the
// last slot (which holds the end code) does not fit: nothing is promised
// about the table then.  dev_word BadBlockMgr::NO_DEVICE_MARK leaves the
// device's position out (a scheme built without the algorithm).
BuildResult Build(uint16_t* table, UL length, const Entry* entries, size_t count, UL dev_word, uint16_t dev_code,
                  bool end_fill = false, Combine combine = Combine::kAny);

}  // namespace bbmark

// A scheme's mark table in host memory, released with its owner.
class BBMarkTable {
public:
    BBMarkTable() = default;

    // Takes `alloc_bytes` of host memory (at least 2 x length) and builds the table there for the scheme's
    // device.  A null MemAlloc raises EXC_GENERAL "Not enough host memory for
    // the bad block mark table"; a word past the table raises EXC_GENERAL
    // "The bad block mark position %u lies outside the mark table of %u
    // words" ("Device bad block mark position ..." for the device's own
    // position); both with the scheme's
    // source file text.  Nothing is kept when it raises.  With
    // `device_mark` false the table holds the given entries alone (a scheme
    // whose user names the mark in place of the device's own).
    void Build(BadBlockMgr& scheme, UL alloc_bytes, UL length, const bbmark::Entry* entries, size_t count,
               const char* file, bool end_fill = false, bool device_mark = true,
               bbmark::Combine combine = bbmark::Combine::kAny);

    bool built() const { return m_buf.get() != nullptr; }
    unsigned short* get() const { return reinterpret_cast<unsigned short*>(m_buf.get()); }
    UL length() const { return m_length; }
    void Release() {
        m_buf.Release();
        m_length = 0;
    }

private:
    HostBuffer m_buf;
    UL m_length = 0;
};
