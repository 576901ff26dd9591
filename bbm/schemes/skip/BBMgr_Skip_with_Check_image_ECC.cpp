// "Skip with Check image ECC": image block 0 always on device block 0 (where
// the target's boot ROM reads it), the others skip from there, a bad block 0
// counted like every listed block; the erase covers the translated blocks.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "SkipShaped.h"
#include "platform/os.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_with_Check_image_ECC>(p); }

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys, UL start) override {
        if (block == 0) {
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
            return;
        }
        BBMgr_Skip::BlockNumTranslate(block, phys, start);
    }

    // BadBlocksReadNotify is the base check.  Image block 0 has no other
    // place than device block 0, so a socket whose block 0 is bad cannot be
    // served: the base check fails it ("Block 0 is bad on Skt%d") rather
    // than let the erase and the program reach a factory-bad block.
    int NeedBBMStyleErase() override { return 1; }
    ~BBMgr_Skip_with_Check_image_ECC() override { os::dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_with_Check_image_ECC, "Skip with Check image ECC", 0xfe,
                   "..\\BBMgr_Skip_with_Check_image_ECC")
