/*
 * Fills the GBBM control pages byte by byte and turns the text rules of the page maps into slots
 * that an assembler can follow. The builders write into a page that the caller has already filled
 * with FF, and they leave alone the bytes they do not name. XsrSpareArea needs the finished 512
 * main bytes, so it comes after the builder of its page. CompileRule sits apart from them: it
 * parses both token lists of a rule and notes whether an image page is needed.
 */
#include "GbbmPages.h"

#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"

namespace gbbm {

void BuildHeader(uint8_t* page, const char* signature, UL block) {
    std::memcpy(page, signature, 8);
    bo::PutLE16(page + 8, 1);
    bo::PutLE16(page + 10, static_cast<uint16_t>(block));
    std::memset(page + 12, 0, 8);
}

// The entry index k runs on across the sectors, so 130 entries with two quarters put 127 in the
// first and 3 in the second, and 130 is returned. A result below count tells the caller that the
// map did not fit.
size_t BuildMap(uint8_t* page, const uint8_t header[4], const MapEntry* entries, size_t count, UL rba_start,
                unsigned quarters) {
    size_t k = 0;
    for (unsigned q = 0; q < quarters; ++q) {
        uint8_t* sector = page + q * kSector;
        // Each quarter gets the header, also one that receives no entries; its unused entry bytes
        // keep their former content.
        std::memcpy(sector, header, 4);
        for (size_t i = 0; i < kMapEntriesPerSector && k < count; ++i, ++k) {
            bo::PutLE16(sector + 4 + 4 * i, static_cast<uint16_t>(entries[k].bad));
            bo::PutLE16(sector + 6 + 4 * i, static_cast<uint16_t>(entries[k].replacement - rba_start));
        }
    }
    return k;
}

void BuildPartitionPage(uint8_t* page, size_t main_bytes, const uint8_t signature[8], UL version,
                        const PartitionEntry* entries, size_t count, bool fill_rest, uint8_t fill) {
    // 31 entries end exactly at byte 16 + 16 x 31 = 512, so the limit keeps the table within one
    // sector.
    if (count > kMaxPartitions) count = kMaxPartitions;
    // The fill has to come first, because it covers the signature and entry bytes written below.
    if (fill_rest) std::memset(page, fill, main_bytes);
    std::memcpy(page, signature, 8);
    bo::PutLE32(page + 8, version);
    bo::PutLE32(page + 12, static_cast<UL>(count));
    for (size_t k = 0; k < count; ++k) {
        bo::PutLE32(page + 16 + 16 * k, entries[k].id);
        bo::PutLE32(page + 20 + 16 * k, entries[k].attribute);
        bo::PutLE32(page + 24 + 16 * k, entries[k].start);
        bo::PutLE32(page + 28 + 16 * k, entries[k].length);
    }
}

void BuildEpiaPage(uint8_t* page, UL id, UL size, const char* text1, const char* text2) {
    bo::PutLE32(page, id);
    bo::PutLE32(page + 4, size);
    std::memset(page + 8, 0xFF, 504);
    const char* texts[2] = {text1, text2};
    for (int t = 0; t < 2; ++t) {
        if (texts[t] == nullptr) continue;
        size_t n = 0;
        while (n < 252 && texts[t][n] != '\0') ++n;
        // The text is copied without its terminating zero, and one longer than 252 characters is
        // cut so that it cannot run from byte 8 into the second text at byte 260.
        std::memcpy(page + 8 + 252 * t, texts[t], n);
    }
}

void XsrSpareArea(const uint8_t* main, uint8_t* spare, unsigned kind, UL page_number) {
    // EccGen3 leaves its three bytes in the shared ecc_gen, which must be read before another call
    // replaces them.
    EccGen3(main, false);
    if (kind == 1) return;
    uint8_t* p = spare;
    if (kind == 0 || kind == 2 || kind == 3) {
        p[0] = static_cast<uint8_t>(page_number);
        p[1] = static_cast<uint8_t>(page_number >> 8);
        p[2] = static_cast<uint8_t>(page_number >> 16);
        p += 3;
    }
    p[0] = 0xFE;
    p[1] = 0xFF;
    p[2] = 0xFF;
    p[3] = ecc_gen[0];
    p[4] = ecc_gen[1];
    p[5] = ecc_gen[2];
    p[6] = 0x00;
    p[7] = 0x00;
    // The fill length follows p: 5 bytes when the page number moved the fields up by three,
    // otherwise 8.
    std::memset(p + 8, 0xFF, static_cast<size_t>(spare + 16 - (p + 8)));
}

void LargeSpareHead(uint8_t* spare) {
    static const uint8_t kHead[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::memcpy(spare, kHead, 8);
}

namespace {
// Sector and piece lists have different vocabularies: "M", "kNc" and "kNu" count only as sectors
// and "Mp" only as a piece. On false the slot may already be partly written.
bool ParseToken(const char* t, size_t n, bool piece, Slot* s) {
    s->kind = 0;
    s->part = 0;
    if (n == 2 && t[0] == 'F' && t[1] == 'F') { s->what = Slot::kFF; return true; }
    if (n == 2 && t[0] == 'I' && t[1] == 'M') { s->what = Slot::kImage; return true; }
    if (!piece && n == 1 && t[0] == 'M') { s->what = Slot::kMark; return true; }
    if (piece && n == 2 && t[0] == 'M' && t[1] == 'p') { s->what = Slot::kMark; return true; }
    if (n < 2 || t[0] != 'k' || t[1] < '0' || t[1] > '6') return false;
    s->what = Slot::kKind;
    s->kind = static_cast<uint8_t>(t[1] - '0');
    if (n == 2) return true;
    if (!piece && n == 3 && t[2] == 'c') { s->what = Slot::kCont; return true; }
    if (!piece && n == 3 && t[2] == 'u') { s->what = Slot::kUpcb; return true; }
    if (n == 4 && t[2] == '.' && t[3] >= '0' && t[3] <= '3') {
        s->part = static_cast<uint8_t>(t[3] - '0');
        return true;
    }
    return false;
}

bool ParseList(const char* text, bool piece, Slot* slots, uint8_t* count) {
    *count = 0;
    const char* p = text;
    while (*p != '\0') {
        const char* e = p;
        while (*e != '\0' && *e != ' ') ++e;
        // A fifth token is refused, and so is a double space, since it yields a token of length 0.
        // A single trailing space is accepted.
        if (*count >= 4 || !ParseToken(p, static_cast<size_t>(e - p), piece, &slots[*count])) return false;
        ++*count;
        p = *e == ' ' ? e + 1 : e;
    }
    return *count > 0;
}
}  // namespace

bool CompileRule(const GbbmPageRule& rule, CompiledRule* out) {
    out->control = rule.control;
    out->first_page = rule.first_page;
    out->last_page = rule.last_page;
    if (!ParseList(rule.sectors, false, out->sectors, &out->nsectors) ||
        !ParseList(rule.pieces, true, out->pieces, &out->npieces))
        return false;
    out->needs_image = false;
    for (unsigned j = 0; j < out->nsectors; ++j) out->needs_image |= out->sectors[j].what == Slot::kImage;
    for (unsigned j = 0; j < out->npieces; ++j) out->needs_image |= out->pieces[j].what == Slot::kImage;
    return true;
}

}  // namespace gbbm
