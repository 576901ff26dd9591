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
#include "BBSchemeRegistration.h"
#include "imx/ImxSchemes.h"
#include "platform/os.h"

#define MECC_FILE "..\\BBMgr_MPF_MECC"

namespace {
const QmpStyle kQmp = ImxPartitionQmp(MECC_FILE);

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
        // A job block that keeps its own device block (the mirror and the
        // other blocks of the table partition) is not written where that
        // block is listed bad.
        DropListedBad(block, mode, data);
    }
    // With tables on, a job block that keeps its own device block (the
    // mirror's) is not written where that block is listed bad: the blank
    // check asks the page data which sockets to check, so it does not read
    // a block the job leaves alone.
    int BBMDisturbBlankCheck() override { return TableOn() ? 1 : 0; }

private:
    void TablePages(UL block, UL page, DATA_MODE_E& mode, uint8_t** data) {
        Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
            static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_bbt_enabled));
        // The two sectors that can hold table entries are coded; the other
        // two stay erased, which is their code as well.
        RsTablePages(block, page, mode, data, 2, 1);
    }
};

BB_SCHEME_REGISTER(BBMgr_MPF_MECC, "MPF MECC", 0xea, MECC_FILE)
