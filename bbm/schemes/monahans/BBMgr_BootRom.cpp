// "Boot Rom": reserved area from the "RBA area" settings, either direction, the boot-ROM BCH parity always.
#include "BBSchemeRegistration.h"
#include "monahans/MonahansCore.h"

namespace {
// The source line each error hands the host, which shows it with the file
// name ("error 553 at ..\BBMgr_BootRom line 170"): the numbers these errors
// are known by.  Errors not listed carry the engine's own line.
const monahans::RaiseLines kLines = {
    168,  // page_geometry
    170,  // count_missing
    172,  // count_over_range
    209,  // reloc_alloc
    214,  // page_alloc
    382,  // data_width
    433,  // page_range
    554,  // translate
};
const monahans::Style kStyle = {"BBMgr_BootRom", "..\\BBMgr_BootRom", monahans::TableCode::kBootRomBch, true, &kLines};
}

class BBMgr_BootRom : public MonahansCore {
public:
    template <class... A>
    explicit BBMgr_BootRom(A... a) : MonahansCore(kStyle, a...) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_BootRom>(p); }
};

BB_SCHEME_REGISTER(BBMgr_BootRom, "Boot Rom", 0xe1, "..\\BBMgr_BootRom")
