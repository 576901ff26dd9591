// "Generic MPF NFC BBT ECC": the i.MX35 table pages, "Bbt0" in job block
// D - 1 and its mirror "1tbB" in D - 2, with "BBT Enabled" choosing whether
// the last used partition holds them.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "imx/ImxSchemes.h"
#include "platform/os.h"

namespace {
#define IMX35_FILE "..\\BBMgr_GMPF_NFC_IMX35_BBT"

const QmpStyle kQmp = {
    IMX35_FILE,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in partition %d on DUT%d \n", false, true,
    QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE,
    {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0},
};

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
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(TablePage(s), 0xFF, m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s)) continue;
        BuildTablePage(s, block, true);
        uint8_t* buf = TablePage(s);
        for (int k = 0; k < 4; ++k) {
            uint8_t* p = buf + 528 * k + 519;
            ComputeNFC_ECC_IMX35(buf, p, 528 * k);
            if (m_debug_level > 0)
                Log("ecc-tbl%dCheck %X %X %X %X %X %X %X %X %X", k, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
                    p[8]);
        }
        data[s] = buf;
    }
    if (m_debug_level > 0)
        Log("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), static_cast<int>(page),
            TablePage(0)[512], TablePage(0)[513]);
}
