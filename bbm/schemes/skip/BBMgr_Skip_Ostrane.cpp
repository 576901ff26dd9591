// "Skip_Ostrane": blocks 0 to 9 must be good; the target reads the marks in
// the low bytes of spare words 5, 21, 37 and 53 (the algorithm marks the
// bad blocks there before the first program).
#include "BBSchemeRegistration.h"
#include "RequiredAreaSkip.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_Ostrane";
constexpr char kName[] = "BBMgr_Skip_Ostrane";
}  // namespace

class BBMgr_Skip_Ostrane : public RequiredAreaSkip<kFile, kName> {
public:
    using RequiredAreaSkip<kFile, kName>::RequiredAreaSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_Ostrane>(p); }

    void Initialize() override {
        InitializeBase();
        m_area_start = 0;
        m_area_size = 10;
        BuildTable({{5, bbmark::LOW_BAD}, {21, bbmark::LOW_BAD}, {37, bbmark::LOW_BAD}, {53, bbmark::LOW_BAD}});
    }
    ~BBMgr_Skip_Ostrane() override { os::dbgprintf("BBMgr_Skip_Ostrane: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_Ostrane, "Skip_Ostrane", 0x58, "..\\BBMgr_Skip_Ostrane")
