// "Generic MPF NFC_IMX_ECC & BBT": the image's own table page in page 0 of
// job block D - 1, its table area rewritten with the socket's bad blocks
// and its two Hamming codes recomputed.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "MtdBBTable.h"
#include "imx/ImxSchemes.h"
#include "platform/os.h"

namespace {
#define IMX_ECC_FILE "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT"

const QmpStyle kQmp = ImxPartitionQmp(IMX_ECC_FILE);

const ImxStyle kImx = {
    IMX_VECC, &kQmp, IMX_ECC_FILE,
    "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
    false, 0, false, nullptr,
    "Too many bad (%d) blocks in partition %d on DUT%d",
    1, 1, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", false,
};
}  // namespace

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX_ECC_BBT, "Generic MPF NFC_IMX_ECC & BBT", 0xad, IMX_ECC_FILE)

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(BBMGR_SCHEME_CTOR_PARAMS)
    : BBMgr_GMPF_NFC_BBT_ECC(kImx, BBMGR_SCHEME_CTOR_ARGS) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() { os::dbgprintf("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n"); }

// The table runs from byte 0 up to the signature.
UL BBMgr_GMPF_NFC_IMX_ECC_BBT::TableByteOffset(UL u) const { return u < SignatureAt() ? u : kNoTableByte; }

// The signature and both codes must fit the page and the first sector.
UL BBMgr_GMPF_NFC_IMX_ECC_BBT::TableCapacityBlocks() const {
    if (SignatureAt() + 11 > m_page_sz_bytes || m_page_sz_bytes < 512) return 0;
    return 4 * SignatureAt();
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::TablePageValid(const uint8_t* raw, const uint8_t* page) const {
    const UL at = SignatureAt();
    if (MtdBBTable::PatternAt(page + at) != MtdBBTable::PATTERN_TABLE || page[at + 4] != 0x01 || page[at + 5] != 0xFF)
        return false;
    // The codes as stored, over the page as the device holds it.
    const uint32_t data = make_ecc_512byte(raw);
    const uint32_t sig = make_ecc_3byte(raw + at);
    const uint8_t* c = raw + at + 6;
    return c[0] == static_cast<uint8_t>(data) && c[1] == static_cast<uint8_t>(data >> 8) &&
           c[2] == static_cast<uint8_t>(data >> 16) && c[3] == static_cast<uint8_t>(sig) &&
           c[4] == static_cast<uint8_t>(sig >> 8);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data,
                                             ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != m_dev_blocks - 1 || page != 0) {
        KeepTablePartitionOffBadBlocks(block, mode, data);
        return;
    }
    const uint8_t* image = data[0];
    const UL at = SignatureAt();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(TablePage(s), image, m_page_sz_bytes);
    static const uint8_t kSig[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    if (std::memcmp(image, kSig, 6) != 0) {
        Log("BB-TABLE not found in image.bin - %d", static_cast<int>(page));
        Fail(EXC_UNSUPPORTED, __LINE__, "Bbt0 Signature not found in image.bin");
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = TablePage(s);
        std::memset(buf, 0xFF, at);
        std::memcpy(buf + at, kSig, 6);
        const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        for (UL k = 0; k < listed; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            if (b / 4 < at) buf[b / 4] &= MtdBBTable::kClearMask[b % 4];
        }
        if (m_data_width == 16) SwapEndianBuff(buf, m_page_sz_bytes);
        const uint32_t code = make_ecc_512byte(buf);
        const uint32_t sig = make_ecc_3byte(buf + at);
        buf[at + 6] = static_cast<uint8_t>(code);
        buf[at + 7] = static_cast<uint8_t>(code >> 8);
        buf[at + 8] = static_cast<uint8_t>(code >> 16);
        buf[at + 9] = static_cast<uint8_t>(sig);
        buf[at + 10] = static_cast<uint8_t>(sig >> 8);
        data[s] = buf;
    }
}
