// "Generic MPF NFC BBT ECC": the i.MX35 table pages, "Bbt0" in job block
// D - 1 and its mirror "1tbB" in D - 2, with "BBT Enabled" choosing whether
// the last used partition holds them.
#include "BBSchemeRegistration.h"
#include "imx/ImxSchemes.h"
#include "platform/os.h"

namespace {
#define IMX35_FILE "..\\BBMgr_GMPF_NFC_IMX35_BBT"

const QmpStyle kQmp = ImxPartitionQmp(IMX35_FILE);

const ImxStyle kImx = {
    IMX_V35, &kQmp, IMX35_FILE,
    "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
    true, 1, true, "Partition length exceeds partition size.",
    "Too many bad (%d) blocks in partition %d on DUT%d",
    1, 1, "PreProgram (BB-table) Block # %d ", true,
};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX35_BBT, "Generic MPF NFC BBT ECC", 0xdc, IMX35_FILE)

BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT(BBMGR_SCHEME_CTOR_PARAMS)
    : ImxRsTableScheme(kImx, BBMGR_SCHEME_CTOR_ARGS) {}

BBMgr_GMPF_NFC_IMX35_BBT::~BBMgr_GMPF_NFC_IMX35_BBT() { os::dbgprintf("BBMgr_GMPF_NFC_IMX35_BBT: dtor\n"); }

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data,
                                           ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    TablePages(block, page, mode, data);
    KeepTablePartitionOffBadBlocks(block, mode, data);
}

void BBMgr_GMPF_NFC_IMX35_BBT::TablePages(UL block, UL page, DATA_MODE_E& mode, uint8_t** data) {
    const UL D = m_dev_blocks;
    if ((block != D - 1 && block != D - 2) || page != 0) return;
    Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
        static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_bbt_enabled));
    if (!TableOn()) return;
    RsTablePages(block, page, mode, data, 4, 0);
}
