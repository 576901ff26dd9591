// "BroadCom XOR Remapping": the QMP partition layout for a target that sees
// the flash through an address window.  The image is in the target's order:
// a device block b has the number R(b) = ((b x B) XOR 0x1FC00000 - offset)
// / B there (B the main bytes of a block, offset 0x18000000 for 128 MiB of
// main data, 0x10000000 for 256 MiB, 0 for 512 MiB), and the partitions'
// bad blocks are counted and skipped in that numbering; each mapped number
// P goes back to the device block A(P) = ((P x B + offset) XOR 0x1FC00000)
// / B.  On a 128 MiB device with 128 KiB blocks R(b) = A(b) = b XOR 0x3E0:
// the 4 MiB groups of blocks in reverse order, each group in order.
//
// Only those three sizes give a numbering inside the device (and only
// with blocks that divide 4 MiB): other devices are refused.  So every
// partition starts below 0x20000000 / B.
#include <cstdio>

#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"

#define KX310_FILE "..\\BBMgr_KX310_Broadcom"

namespace {
const QmpStyle kStyle = {
    KX310_FILE,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on DUT%d \n", false, false,
    QMP_EXCLUDE_GAPS, QMP_COMMIT_PER_PARTITION,
    {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0},
};
const UL kXor = 0x1FC00000u;
}  // namespace

class BBMgr_KX310_Broadcom : public BBMgr_QmpEngine {
public:
    explicit BBMgr_KX310_Broadcom(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_KX310_Broadcom>(params); }
    ~BBMgr_KX310_Broadcom() override { os::dbgprintf("BBMgr_KX310_Broadcom: dtor\n"); }

protected:
    void PartitionsRead() override {
        SetStartOffset();
        os::dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                      static_cast<unsigned>(m_dwStartOffset));
        const uint64_t total = BlockBytes() * m_dev_blocks;
        const uint64_t block = BlockBytes();
        if ((total != 0x08000000u && total != 0x10000000u && total != 0x20000000u) || block == 0 ||
            0x00400000u % block != 0) {
            char msg[120];
            std::snprintf(msg, sizeof msg,
                          "XOR remapping needs 128, 256 or 512 MiB of main data in blocks dividing 4 MiB (device: %u "
                          "blocks of %u bytes).",
                          static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(block));
            Fail(EXC_UNSUPPORTED, __LINE__, msg);
        }
    }

    UL WalkNumber(UL b) const override { return (((b * BlockBytesU()) ^ kXor) - m_dwStartOffset) / BlockBytesU(); }
    UL DeviceNumber(UL p) const override { return ((p * BlockBytesU() + m_dwStartOffset) ^ kXor) / BlockBytesU(); }

private:
    uint64_t BlockBytes() const { return static_cast<uint64_t>(m_page_size) * m_dev_word_size * m_pages_per_block; }
    UL BlockBytesU() const { return static_cast<UL>(BlockBytes()); }
    void SetStartOffset() {
        const uint64_t total = BlockBytes() * m_dev_blocks;
        m_dwStartOffset = 0;
        if (total <= 0x08000000u) m_dwStartOffset = 0x18000000u;
        else if (total <= 0x10000000u) m_dwStartOffset = 0x10000000u;
    }

    UL m_dwStartOffset = 0;
};

BB_SCHEME_REGISTER(BBMgr_KX310_Broadcom, "BroadCom XOR Remapping", 0x56, KX310_FILE)
