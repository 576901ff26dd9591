// "MPF IECC": 16 partitions on the NFC partition template, every partition
// skipping its bad blocks, and the device's internal ECC expected on from
// "Internal ECC Starting Block #" up.  The table-style scan reads no page,
// so the algorithm falls back to the factory marks (or fails, as "bad block
// detection" says).
#include "BBSchemeRegistration.h"
#include "imx/ImxTemplate.h"
#include "platform/os.h"

#define IECC_FILE "..\\BBMgr_MPF_IECC"

namespace {
const QmpStyle kQmp = ImxPartitionQmp(IECC_FILE);

ImxStyle IeccStyle() {
    ImxStyle s = {
        IMX_VIECC, &kQmp, IECC_FILE,
        "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
        false, 1, true, "Partition length exceeds partition size.",
        nullptr, 0, 0, nullptr, true,
    };
    s.trace_name = "BBMgr_MPF_IECC";
    // No default: where the device's ECC starts is the user's to say.
    s.own_setting = "Internal ECC Starting Block #";
    s.own_setting_mandatory = true;
    return s;
}
const ImxStyle kImx = IeccStyle();
}  // namespace

class BBMgr_MPF_IECC : public BBMgr_GMPF_NFC_BBT_ECC {
public:
    explicit BBMgr_MPF_IECC(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_GMPF_NFC_BBT_ECC(kImx, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_MPF_IECC>(p); }
    ~BBMgr_MPF_IECC() override { os::dbgprintf("BBMgr_MPF_IECC: dtor\n"); }

    int QueryExpOnChipECCState(int block) override {
        return block >= 0 && static_cast<UL>(block) >= OwnSetting() ? 15 : 0;
    }
    int BB_TableGetNumPages() override { return 0; }
    int BB_GetBadBlockInfo(uint8_t*) override { return 0; }

protected:
    UL TableByteOffset(UL) const override { return kNoTableByte; }
    bool TablePageValid(const uint8_t*, const uint8_t*) const override { return false; }
    UL TableCapacityBlocks() const override { return 0; }
};

BB_SCHEME_REGISTER(BBMgr_MPF_IECC, "MPF IECC", 0x101, IECC_FILE)
