// "Skip BCH24-EC": "Skip Bad Blocks" under its own name.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "platform/os.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_BCH24EC>(p); }
    ~BBMgr_Skip_BCH24EC() override { os::dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_BCH24EC, "Skip BCH24-EC", 0xfb, "..\\BBMgr_Skip_BCH24EC")
