// The QMP partition engine with a mark table of 64 entries whatever the page.
#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"
#include "qmp/QuilletStyle.h"

namespace {
const QmpStyle kStyle = QuilletStyle("..\\BBMgr_QuilletMPF");
}  // namespace

class BBMgr_QuilletMPF : public BBMgr_QmpEngine {
public:
    explicit BBMgr_QuilletMPF(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QuilletMPF>(params); }
    ~BBMgr_QuilletMPF() override { os::dbgprintf("BBMgr_QuilletMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_QuilletMPF, "Quillet Multiple Partition style", 0xbe, "..\\BBMgr_QuilletMPF")
