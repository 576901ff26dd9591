// "MPF MECC": 16 partitions on the NFC partition template, and with "BBT
// Enabled" 0 the last used partition holds a Linux-style bad-block table
// "Bbt0" in page 0 of job block D - 1 (placed on the partition's highest
// good block) and its mirror "1tbB" in page 0 of job block D - 2, in the
// controller's four 528-byte sectors with the Reed-Solomon code of each
// sector in its bytes 519 to 527.  The table block is written before the
// image (pre-programmed) and read back at power-up from the four top
// blocks: a socket whose device carries a table takes its bad blocks from it.
//
// The code fields hold EccGenRs9 of their sector, the code the controller
// checks and the one the signature constants are made of; the read-back
// trusts a page only when every sector's code is right.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "imx/ImxSchemes.h"
#include "platform/os.h"

#define MECC_FILE "..\\BBMgr_MPF_MECC"

namespace {
const QmpStyle kQmp = {
    MECC_FILE,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on DUT%d \n", false, true,
    QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE,
    {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0},
};

ImxStyle MeccStyle() {
    ImxStyle s = {
        IMX_VMECC, &kQmp, MECC_FILE,
        "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
        true, 1, true, "Partition length exceeds partition size.",
        "Too many bad (%d) blocks in partition %d on DUT%d",
        1, 1, "PreProgram (BB-table) Block # %d ", true,
    };
    s.trace_name = "BBMgr_MPF_MECC";
    s.bbt_enabled_mandatory = true;
    return s;
}
const ImxStyle kImx = MeccStyle();
}  // namespace

class BBMgr_MPF_MECC : public ImxRsTableScheme {
public:
    explicit BBMgr_MPF_MECC(BBMGR_SCHEME_CTOR_PARAMS) : ImxRsTableScheme(kImx, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_MPF_MECC>(p); }
    ~BBMgr_MPF_MECC() override { os::dbgprintf("BBMgr_MPF_MECC: dtor\n"); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        const UL D = m_dev_blocks;
        if (TableOn() && (block == D - 1 || block == D - 2) && page == 0) TablePages(block, page, mode, data);
        KeepOffBadBlocks(block, mode, data);
    }

private:
    void TablePages(UL block, UL page, DATA_MODE_E& mode, uint8_t** data) {
        Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
            static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_bbt_enabled));
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(TablePage(s), 0xFF, m_page_sz_bytes);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!Active(s)) continue;
            BuildTablePage(s, block, true);
            uint8_t* buf = TablePage(s);
            // The two sectors that can hold table entries; the other two
            // stay erased, which is their code as well.
            for (int k = 0; k < 2; ++k) {
                uint8_t* p = buf + 528 * k + 519;
                ComputeNFC_ECC_IMX35(buf, p, 528 * k);
                if (m_debug_level > (k == 0 ? 1u : 0u))
                    Log("ecc-tbl%dCheck %X %X %X %X %X %X %X %X %X", k, p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                        p[7], p[8]);
            }
            data[s] = buf;
        }
        if (m_debug_level > 0)
            Log("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), static_cast<int>(page),
                TablePage(0)[512], TablePage(0)[513]);
    }

    // A job block that keeps its own device block (the mirror and the other
    // blocks of the table partition) is not written where that block is
    // listed bad.
    void KeepOffBadBlocks(UL block, DATA_MODE_E& mode, uint8_t** data) {
        UL phys[MAX_SOCKET_NUM] = {};
        BlockNumTranslate(block, phys);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!ListedBad(s, phys[s])) continue;
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_MPF_MECC, "MPF MECC", 0xea, MECC_FILE)
