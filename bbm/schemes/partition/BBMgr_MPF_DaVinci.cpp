// "MPF - Davinci": 16 partitions on the NFC partition template.  Partitions
// 1 and 2 are boot partitions: their blocks stay on the device blocks of
// the same number, and a boot block is not written on a socket where that
// block is bad.  The others skip their bad blocks.  Image block 1 (the
// boot image below "Kernel Block #") must start with the signature
// ED AC A1 at bytes 1 to 3 of its page 0.
//
// The signature is checked from the image itself as soon as block 0 or
// block 1 is handed out, so a wrong image is refused before anything of it
// reaches a device.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "imx/ImxTemplate.h"
#include "platform/os.h"

#define DAVINCI_FILE "..\\BBMgr_MPF_DaVinci"

namespace {
const QmpStyle kQmp = ImxPartitionQmp(DAVINCI_FILE);

ImxStyle DaVinciStyle() {
    ImxStyle s = {
        IMX_VDAVINCI, &kQmp, DAVINCI_FILE,
        "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d",
        false, 1, true, "Partition length exceeds partition size.",
        nullptr, 0, 0, nullptr, true,
    };
    s.trace_name = "BBMgr_MPF_DaVinci";
    s.own_setting = "Kernel Block #";
    s.own_setting_default = 50;
    return s;
}
const ImxStyle kImx = DaVinciStyle();

const uint8_t kSignature[3] = {0xED, 0xAC, 0xA1};
}  // namespace

class BBMgr_MPF_DaVinci : public BBMgr_GMPF_NFC_BBT_ECC {
public:
    explicit BBMgr_MPF_DaVinci(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_GMPF_NFC_BBT_ECC(kImx, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_MPF_DaVinci>(p); }
    ~BBMgr_MPF_DaVinci() override { os::dbgprintf("BBMgr_MPF_DaVinci: dtor\n"); }

    UL GetNumBlocksPreProg() override { return 0; }
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_TableGetNumPages() override { return 0; }
    int BB_GetBadBlockInfo(uint8_t*) override { return 0; }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        const UL kernel = OwnSetting();
        if (page == 0 && block <= 1 && kernel > 1) CheckSignature();
        // A block that stays on a bad device block (a boot block) is left
        // alone on that socket; blocks placed on good blocks are written.
        const unsigned dropped = DropListedBad(block, mode, data);
        if (page != 0 || m_debug_level < 1) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if ((dropped >> s) & 1u)
                Log("Device bad block igored DUT %x block#: %x", 4 - s, static_cast<unsigned>(block));
    }

protected:
    UL TableByteOffset(UL) const override { return kNoTableByte; }
    bool TablePageValid(const uint8_t*, const uint8_t*) const override { return false; }
    UL TableCapacityBlocks() const override { return 0; }

    // The boot partitions go back to their own blocks.
    void MapsBuilt() override {
        const auto& parts = Partitions();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL* map = MapOf(s);
            if (map == nullptr) continue;
            for (UL j = 0; j < 2 && j < parts.size(); ++j) {
                const Partition& p = parts[j];
                if (!p.used()) continue;
                for (UL b = p.start; b <= p.end && b < m_dev_blocks; ++b) {
                    map[b] = b;
                    if (m_debug_level > 1 && ListedBad(s, b))
                        Log("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", 4 - s,
                            static_cast<int>(j), static_cast<int>(b - p.start), static_cast<int>(b),
                            static_cast<int>(map[b]), static_cast<int>(p.end));
                }
            }
        }
    }

private:
    // Bytes 1 to 3 of page 0 of image block 1, read from the image.
    void CheckSignature() {
        uint8_t head[5] = {};
        const uint64_t at = static_cast<uint64_t>(m_pages_per_block) * m_page_sz_bytes;
        // An image without a block 1 has no boot image to check.
        if (m_flashapi_p->ImageBufGet(at, head, sizeof head) < sizeof head) return;
        if (std::memcmp(head + 1, kSignature, sizeof kSignature) == 0) return;
        Log("Image does not have proper Signature- %2X %2X %2X %2X!", head[1], head[2], head[3], head[4]);
        Fail(EXC_UNSUPPORTED, __LINE__, "Signature missing in image.");
    }
};

BB_SCHEME_REGISTER(BBMgr_MPF_DaVinci, "MPF - Davinci", 0x11c, DAVINCI_FILE)
