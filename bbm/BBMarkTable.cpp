#include "BBMarkTable.h"

#include <cstdio>
#include <cstring>

namespace bbmark {

namespace {
bool IsMark(uint16_t c) { return c >= WORD_GOOD && c <= HIGH_BAD; }
// Which bytes a code compares: bit 0 the low byte, bit 1 the high byte.
unsigned Bytes(uint16_t c) {
    switch (c) {
        case WORD_GOOD:
        case WORD_BAD: return 3;
        case LOW_GOOD:
        case LOW_BAD: return 1;
        case HIGH_GOOD:
        case HIGH_BAD: return 2;
        default: return 0;
    }
}
uint16_t FromBytes(unsigned bytes, bool must_be_erased) {
    uint16_t c = bytes == 3 ? WORD_GOOD : bytes == 1 ? LOW_GOOD : HIGH_GOOD;
    return must_be_erased ? static_cast<uint16_t>(c + 1) : c;
}
}  // namespace

uint16_t MustBeErased(uint16_t code) {
    return (IsMark(code) && (code & 1)) ? static_cast<uint16_t>(code + 1) : code;
}

uint16_t Join(uint16_t a, uint16_t b) {
    if (!IsMark(a)) return b;
    if (!IsMark(b)) return a;
    const bool even = !(a & 1) || !(b & 1);
    return FromBytes(Bytes(a) | Bytes(b), even);
}

uint16_t DeviceMarkCode(uint16_t compare_mask) {
    if (compare_mask == 0xFF00) return LOW_BAD;
    if (compare_mask == 0x00FF) return HIGH_BAD;
    return WORD_BAD;
}

namespace {
// Combine::kAllOwn: lays out the one code that decides, or answers false
// when no single code can (the device's mark on a word of its own, or a
// scheme code at the device's word that compares more bytes while other
// words are coded too).
bool DeviceOrAllOwn(uint16_t* table, UL last, UL dev_word, uint16_t dev_code) {
    const uint16_t own = table[dev_word];
    if (!IsMark(own)) return false;
    UL coded = 0;
    for (UL i = 0; i < last; ++i)
        if (IsMark(table[i])) ++coded;
    const unsigned own_bytes = Bytes(own), dev_bytes = Bytes(dev_code);
    uint16_t decides;
    if ((own_bytes & ~dev_bytes) == 0)
        decides = MustBeErased(dev_code);  // every own word differing implies the device's differs
    else if (coded == 1)
        decides = MustBeErased(own);  // the device's mark differing implies the own word differs
    else
        return false;
    for (UL i = 0; i < last; ++i) table[i] = IGNORE;
    table[dev_word] = decides;
    return true;
}
}  // namespace

BuildResult Build(uint16_t* table, UL length, const Entry* entries, size_t count, UL dev_word, uint16_t dev_code,
                  bool end_fill, Combine combine) {
    BuildResult r{true, 0, false};
    if (length == 0) return BuildResult{false, 0, false};
    for (UL i = 0; i < length; ++i) table[i] = IGNORE;
    const UL last = length - 1;  // the end code's slot
    for (size_t k = 0; k < count; ++k) {
        if (!IsMark(entries[k].code)) continue;
        if (entries[k].word >= last) return BuildResult{false, entries[k].word, false};
        table[entries[k].word] = Join(table[entries[k].word], entries[k].code);
    }
    if (dev_word != BadBlockMgr::NO_DEVICE_MARK) {
        if (dev_word >= last) return BuildResult{false, dev_word, true};
        if (combine != Combine::kAllOwn || !DeviceOrAllOwn(table, last, dev_word, dev_code)) {
            table[dev_word] = Join(table[dev_word], MustBeErased(dev_code));
            for (UL i = 0; i < last; ++i) table[i] = MustBeErased(table[i]);
        }
    }
    UL end = last;
    if (end_fill) {
        end = 0;
        for (UL i = 0; i < last; ++i)
            if (IsMark(table[i])) end = i + 1;
    }
    for (UL i = end; i < length; ++i) table[i] = END;
    return r;
}

}  // namespace bbmark

void BBMarkTable::Build(BadBlockMgr& scheme, UL alloc_bytes, UL length, const bbmark::Entry* entries, size_t count,
                        const char* file, bool end_fill, bool device_mark, bbmark::Combine combine) {
    FlashProgAPI* api = scheme.m_flashapi_p;
    Release();
    // The table never reaches past what was allocated for it.
    if (alloc_bytes < 2 * static_cast<uint64_t>(length)) alloc_bytes = 2 * length;
    if (m_buf.Allocate(api, alloc_bytes) == nullptr) {
        api->ExceptionThrow(EXC_GENERAL, __LINE__, file, "Not enough host memory for the bad block mark table");
        return;
    }
    std::memset(m_buf.get(), 0, alloc_bytes);
    const UL dev_word = device_mark ? scheme.m_dev_mark_word : static_cast<UL>(BadBlockMgr::NO_DEVICE_MARK);
    const bbmark::BuildResult r =
        bbmark::Build(get(), length, entries, count, dev_word, scheme.m_dev_mark_code, end_fill, combine);
    if (!r.ok) {
        Release();
        char text[128];
        std::snprintf(text, sizeof text, "%s bad block mark position %u lies outside the mark table of %u words",
                      r.device ? "Device" : "The", static_cast<unsigned>(r.word),
                      static_cast<unsigned>(length ? length - 1 : 0));
        api->ExceptionThrow(EXC_GENERAL, __LINE__, file, text);
        return;
    }
    m_length = length;
}
