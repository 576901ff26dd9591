// "Skip with Specail Bad Block Mark": the plain skip with a mark table
// naming spare words 0 and 5 and the word the user gives.
#include <vector>

#include "BBMarkTable.h"
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_BBMark";
const UL kTableCodes = 32;  // 64 bytes; the last holds the end code
}  // namespace

class BBMgr_Skip_BBMark : public SkipShaped<kFile> {
public:
    using SkipShaped<kFile>::SkipShaped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_BBMark>(p); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_mark_table.built()) return;
        UL offset = 0, mask = 0;
        SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, kFile);
        m_flashapi_p->SFValueGet("Bad Block Mark Masks", &mask);
        // The last word of the table holds its end code: an offset there
        // adds no code, one beyond names no word of the table at all.
        if (offset >= kTableCodes) {
            RaiseText(EXC_GENERAL, __LINE__, "'Bad Block Marker Offset' is beyond the bad block mark table");
            return;
        }
        const bool named = offset < kTableCodes - 1;
        std::vector<bbmark::Entry> entries;
        if (m_dev_word_size == 1) {
            entries = {{0, bbmark::LOW_GOOD}, {5, bbmark::LOW_GOOD}};
            if (named) entries.push_back({offset, bbmark::LOW_GOOD});
        } else if (m_dev_word_size == 2) {
            const uint16_t c = mask == 0 ? bbmark::WORD_GOOD
                               : mask == 1 ? bbmark::LOW_GOOD
                               : mask == 2 ? bbmark::HIGH_GOOD
                                           : bbmark::IGNORE;
            // Words 1 to 4 carry no code, the user's word included.
            for (UL w : {UL(0), UL(5), offset})
                if (c != bbmark::IGNORE && !(1 <= w && w <= 4) && (w != offset || named)) entries.push_back({w, c});
        } else {
            RaiseText(EXC_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
            return;
        }
        m_mark_table.Build(*this, 2 * kTableCodes, kTableCodes, entries.data(), entries.size(), kFile);
    }
    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_mark_table.get(); }
    ~BBMgr_Skip_BBMark() override { os::dbgprintf("BBMgr_Skip_BBMark: dtor\n"); }

private:
    BBMarkTable m_mark_table;
};

BB_SCHEME_REGISTER(BBMgr_Skip_BBMark, "Skip with Specail Bad Block Mark", 0x3c, "..\\BBMgr_Skip_BBMark")
