// "Generic MPF NFC IMX28 BBT": every partition a data partition, the first
// two losing at most three blocks; the image's FCB is checked and its DBBT
// completed per socket.  At power-up a socket counts as reprogrammed when
// its DBBT bad-block page (page 4 of block 4) holds a list that fits the
// page and the device; that list is its bad blocks.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "imx/ImxSchemes.h"
#include "platform/os.h"

namespace {
#define IMX28_FILE "..\\BBMgr_GMPF_NFC_IMX28_BBT"

const QmpStyle kQmp = ImxPartitionQmp(IMX28_FILE);

const ImxStyle kImx = {
    IMX_V28, &kQmp, IMX28_FILE,
    "BBMgr_GMPF_NFC_IMX28_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    true, 1, true, "Partition length exceeds partition size.",
    "Too many bad (%d) blocks in partition %d on DUT%d",
    0, 0, "", true,
};

const UL kBoot = 12;     // control block bytes from page byte 12
const UL kBootLen = 512;
}  // namespace

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX28_BBT, "Generic MPF NFC IMX28 BBT", 0x119, IMX28_FILE)

BBMgr_GMPF_NFC_IMX28_BBT::BBMgr_GMPF_NFC_IMX28_BBT(BBMGR_SCHEME_CTOR_PARAMS)
    : BBMgr_GMPF_NFC_BBT_ECC(kImx, BBMGR_SCHEME_CTOR_ARGS) {}

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT() { os::dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT: dtor\n"); }

int BBMgr_GMPF_NFC_IMX28_BBT::BadBlocksReadNotify() {
    m_once = true;
    return BBMgr_GMPF_NFC_BBT_ECC::BadBlocksReadNotify();
}

// Debug level 2 and up shows the checksum and its bytes; above 2 also the
// parity bytes of the control block, sixteen to a line.
void BBMgr_GMPF_NFC_IMX28_BBT::CheckSum32(const uint8_t* page, uint8_t out[4]) {
    ComputeCheckSum_IMX28(page, out, 16, 508);
    if (m_debug_level < 2) return;
    Log("CheckSum32 : %4x %2x %2x %2x %2x ", static_cast<unsigned>(bo::GetLE32(out)), out[0], out[1], out[2], out[3]);
    if (m_debug_level <= 2) return;
    uint8_t parity[kBootLen];
    Imx28ParityBytes(page + kBoot, kBootLen, parity);
    for (UL k = 0; k < kBootLen; k += 16) {
        const uint8_t* q = parity + k;
        Log("Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x",
            static_cast<unsigned>(k), q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11], q[12],
            q[13], q[14], q[15]);
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::CheckFcb(UL block, UL page, const uint8_t* image) {
    uint8_t sum[4];
    CheckSum32(image, sum);
    const int b = static_cast<int>(block), p = static_cast<int>(page), n = static_cast<int>(m_page_sz_bytes);
    if (std::memcmp(sum, image + kBoot, 4) != 0) {
        Log("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X does not match image!", b, p, n, sum[0], sum[1], sum[2], sum[3]);
        Fail(EXC_UNSUPPORTED, __LINE__, "FCB CheckSum32 error in Image!");
        return;
    }
    Log("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X matched image.", b, p, n, sum[0], sum[1], sum[2], sum[3]);
    for (UL k = 0; k < kBootLen; ++k) {
        const uint8_t want = Imx28ParityByte(image[kBoot + k]);
        if (want != image[kBoot + kBootLen + k]) {
            Log("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", b, p, n, want,
                image[kBoot + kBootLen + k]);
            Fail(EXC_UNSUPPORTED, __LINE__, "FCB ECC error in Image!");
            return;
        }
    }
    Log("FCB  Blk:%d P:%d S:%x ECC: Verified with image.", b, p, n);
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data,
                                           ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    // Both control blocks and their parity must lie in the page.
    if (m_page_sz_bytes < kBoot + 2 * kBootLen) return;
    if (block == 0 && page == 0) {
        CheckFcb(block, page, data[0]);
        return;
    }
    if (block < 4 || block > 7 || (page != 0 && page != 4)) return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(TablePage(s), image, m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s)) continue;
        uint8_t* buf = TablePage(s);
        const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        if (page == 0) {
            if (std::memcmp(buf + 16, "DBBT", 4) != 0) {
                Log("Image does not have proper DBBT Signature-%x  %2X %2X %2X %2X!", s, buf[16], buf[17], buf[18],
                    buf[19]);
                Fail(EXC_UNSUPPORTED, __LINE__, "DBBT Signature missing in image.");
                return;
            }
            bo::PutLE32(buf + 24, listed);
            bo::PutLE32(buf + 28, listed * m_pages_per_block);
            CheckSum32(buf, buf + kBoot);
            Imx28ParityBytes(buf + kBoot, kBootLen, buf + kBoot + kBootLen);
            if (m_once) {
                m_once = false;
                Log("DBBT Blk:%d P:%d S:%x Chksum32: %X%X%X%X added to image.", static_cast<int>(block),
                    static_cast<int>(page), static_cast<unsigned>(m_page_sz_bytes), buf[12], buf[13], buf[14], buf[15]);
            }
        } else {
            // The list must fit the page: 4-byte entries from byte 8.
            const UL room = (m_page_sz_bytes - 8) / 4;
            const UL n = listed < room ? listed : room;
            bo::PutLE32(buf + 4, listed);
            for (UL k = 0; k < n; ++k) bo::PutLE32(buf + 8 + 4 * k, m_bad_blk_table[s][k].block_no);
        }
        if (m_data_width == 16) SwapEndianBuff(buf, m_page_sz_bytes);
        data[s] = buf;
    }
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || index > 19) return 0;
    Log("TableQuery  pI, bchkI, pchkI  %X %X %X", static_cast<unsigned>(index), static_cast<unsigned>(block),
        static_cast<unsigned>(page));
    block = 4;
    page = index + 4;
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int index, uint16_t** buffers) {
    if (index < 0 || index > 19) return 0;
    const UL D = m_dev_blocks;
    if (m_debug_level > 0 && index == 0)
        Log("GMPF_IMX28- Searching DBBT pageindex:#%d Blk#:%x Psize:%X", index, 4u, static_cast<unsigned>(m_page_size));
    if (m_debug_level > 2 && index < 10)
        Log("GMPF_iMX28- Searching DBBT pageindex:#%d Blk#:%x Psize:%X", index, 4u, static_cast<unsigned>(m_page_size));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s) || buffers == nullptr || buffers[s] == nullptr) continue;
        uint8_t* page = TablePage(s);
        ReadPortCopy(page, buffers[s], m_page_size + m_spare_size);
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
        if (m_debug_level > 0)
            Log("GMPF_imx28 Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", s, static_cast<unsigned>(index + 4),
                index, static_cast<unsigned>(m_page_size), static_cast<unsigned>(::ActiveDUTMaskGet()), s,
                bo::GetLE32(page + 16), 0u);
        if (std::memcmp(page + 16, "DBBT", 4) == 0 && m_debug_level > 0)
            Log("BB-Signature found in device: %d  block: %d  index: %d", s, 4, index);
        // Only the bad-block page gives blocks: its count and its list must
        // fit the page and the device; a signature alone says nothing.
        if (index != 0) continue;
        const UL count = bo::GetLE32(page + 4);
        if (count > m_blk_bad_max || count > (m_page_sz_bytes - 8) / 4) continue;
        bool ok = true;
        for (UL k = 0; k < count && ok; ++k) {
            const UL b = bo::GetLE32(page + 8 + 4 * k);
            ok = b < D && (k == 0 || b > bo::GetLE32(page + 4 + 4 * k));
        }
        if (!ok) continue;
        for (UL k = 0; k < count; ++k) TableInfo()[bo::GetLE32(page + 8 + 4 * k)] |= static_cast<uint8_t>(1u << s);
        m_bbt_block[s] = 4;
        m_bbt_index = index;
    }
    return 1;
}
