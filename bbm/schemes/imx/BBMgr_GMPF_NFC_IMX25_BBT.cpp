// "Generic MPF NFC IMX25 BBT": the i.MX25 form of the Reed-Solomon table
// pages; the table partition always exists and its top four job blocks go
// to the partition's highest good blocks.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "imx/ImxSchemes.h"
#include "platform/os.h"

namespace {
#define IMX25_FILE "..\\BBMgr_GMPF_NFC_IMX25_BBT"

const QmpStyle kQmp = {
    IMX25_FILE,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
    1, 16, nullptr, nullptr, 0, false,
    "Not enough blocks in part %d on DUT%d \n", false, true,
    QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE,
    {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0},
};

const ImxStyle kImx = {
    IMX_V25, &kQmp, IMX25_FILE,
    nullptr,
    false, 1, true, "Partition length exceeds part size.",
    "Too many bad (%d) blocks in part %d on DUT%d",
    4, 0, "", false,
};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX25_BBT, "Generic MPF NFC IMX25 BBT", 0xfc, IMX25_FILE)

BBMgr_GMPF_NFC_IMX25_BBT::BBMgr_GMPF_NFC_IMX25_BBT(BBMGR_SCHEME_CTOR_PARAMS)
    : ImxRsTableScheme(kImx, BBMGR_SCHEME_CTOR_ARGS) {}

BBMgr_GMPF_NFC_IMX25_BBT::~BBMgr_GMPF_NFC_IMX25_BBT() { os::dbgprintf("BBMgr_GMPF_NFC_IMX25_BBT: dtor\n"); }

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data,
                                           ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const UL D = m_dev_blocks;
    if (block != D - 1 && block != D - 2) return;
    // The table blocks' other pages are written erased.
    if (page != 0) {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::memset(TablePage(s), 0xFF, m_page_sz_bytes);
            data[s] = TablePage(s);
        }
        return;
    }
    Debug("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(block), static_cast<int>(page),
          static_cast<int>(m_page_sz_bytes));
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = TablePage(s);
        std::memset(buf, 0xFF, m_page_sz_bytes);
        if (Active(s)) {
            BuildTablePage(s, block, false);
            for (UL k = 0; k < TableSectors(); ++k) {
                uint8_t* p = buf + 528 * k + 519;
                ComputeNFC_ECC_IMX25(buf, p, static_cast<int>(528 * k));
            }
        }
        data[s] = buf;
    }
    Debug("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(block), static_cast<int>(page), TablePage(0)[512],
          TablePage(0)[513]);
}
