// "Skip With Monahans ECC": the plain skip under its own name.
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_Monahans_ECC";
}

class BBMgr_Skip_Monahans_ECC : public SkipShaped<kFile> {
public:
    using SkipShaped<kFile>::SkipShaped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_Monahans_ECC>(p); }
    ~BBMgr_Skip_Monahans_ECC() override { os::dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_Monahans_ECC, "Skip With Monahans ECC", 0xc0, "..\\BBMgr_Skip_Monahans_ECC")
