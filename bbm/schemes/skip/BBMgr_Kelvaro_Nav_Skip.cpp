// "Kelvaro Navigation large blocks": the plain skip with a mark table that
// names the low byte of spare word 5 - and the device's own mark position.
#include "BBMarkTable.h"
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Kelvaro_Nav_Skip";
const UL kTableCodes = 64;  // 128 bytes
}  // namespace

class BBMgr_Kelvaro_Nav_Skip : public SkipCore<kFile> {
public:
    using SkipCore<kFile>::SkipCore;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Kelvaro_Nav_Skip>(p); }

    void Initialize() override {
        if (!m_mark_table.built()) {
            if (m_dev_word_size != 1) {
                RaiseText(EXC_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
                return;
            }
            const bbmark::Entry entries[] = {{5, bbmark::LOW_GOOD}};
            m_mark_table.Build(*this, 2 * kTableCodes, kTableCodes, entries, 1, kFile);
        }
        BadBlockMgr::Initialize();
    }
    void BlockNumTranslate(UL block, UL* phys) override { SkipTranslate(block, phys, 0); }
    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_mark_table.get(); }
    ~BBMgr_Kelvaro_Nav_Skip() override { os::dbgprintf("BBMgr_Kelvaro_Nav_Skip: dtor\n"); }

private:
    BBMarkTable m_mark_table;
};

BB_SCHEME_REGISTER(BBMgr_Kelvaro_Nav_Skip, "Kelvaro Navigation large blocks", 0x96, "..\\BBMgr_Kelvaro_Nav_Skip")
