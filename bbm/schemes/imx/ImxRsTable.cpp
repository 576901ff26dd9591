/*
 * Builds the bad-block table page for each socket and checks the pages read back at power-up.
 * RsTablePages erases all socket buffers, has BuildTablePage fill those of the active sockets and
 * then stores the parity of the finished sectors. TableByteOffset gives the place of a table byte
 * both here and in the base class's scan, so writer and reader must keep using the same layout.
 * Initialize has to pass first, because the base class allocates the page buffers there.
 */
#include <cstdio>
#include <cstring>

#include "Codecs.h"
#include "MtdBBTable.h"
#include "imx/ImxSchemes.h"

const uint8_t ImxRsTableScheme::kTableConstant[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const uint8_t ImxRsTableScheme::kMirrorConstant[9] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

namespace {
const UL kSector = 528;
}

// The controller reads four 528-byte sectors: smaller pages have no room
// for the table's sectors.
void ImxRsTableScheme::Initialize() {
    // 4 * 528 = 2112 bytes; the parity check reads up to byte 2111, so a smaller page is refused
    // before the base class allocates buffers of that size.
    if (m_page_sz_bytes < 4 * kSector) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "The table page needs 2112 bytes a page, the device has %u.",
                      static_cast<unsigned>(m_page_sz_bytes));
        Fail(EXC_GENERAL, __LINE__, msg);
        return;
    }
    BBMgr_GMPF_NFC_BBT_ECC::Initialize();
}

UL ImxRsTableScheme::TableSectors() const {
    if (m_imx.variant == IMX_V35) return 4;
    // At four blocks a byte, 512 table bytes describe 2048 blocks; block 2048 is the first to need
    // the second sector.
    return m_dev_blocks > 2048 ? 2 : 1;
}

// Four blocks a byte: 4 * 512 * 4 = 8192 blocks for IMX_V35, 4 * 512 * 2 = 4096 otherwise.
UL ImxRsTableScheme::TableCapacityBlocks() const { return 4 * 512 * (m_imx.variant == IMX_V35 ? 4 : 2); }

UL ImxRsTableScheme::TableByteOffset(UL u) const {
    const UL sectors = m_imx.variant == IMX_V35 ? 4 : 2;
    if (u >= 512 * sectors) return kNoTableByte;
    // Steps over the 16 spare bytes of each sector passed: table byte 511 stays at 511, byte 512
    // goes to 528.
    return u + (u / 512) * 16;
}

// Signature "Bbt0", version 0x01 and 0xFF in the converted page; every
// sector's parity as stored on the device.
bool ImxRsTableScheme::TablePageValid(const uint8_t* raw, const uint8_t* page) const {
    if (MtdBBTable::PatternAt(page + 512) != MtdBBTable::PATTERN_TABLE || page[516] != 0x01 || page[517] != 0xFF)
        return false;
    // One mismatch rejects the copy, even in a sector that carries no table bytes.
    for (UL k = 0; k < 4; ++k) {
        uint8_t parity[9];
        ComputeNFC_ECC_IMX35(raw, parity, static_cast<int>(kSector * k));
        if (std::memcmp(parity, raw + kSector * k + 519, 9) != 0) return false;
    }
    return true;
}

void ImxRsTableScheme::BuildTablePage(int s, UL block, bool to_log) {
    uint8_t* buf = TablePage(s);
    const bool mirror = block == m_dev_blocks - 2;
    const uint8_t* constant = mirror ? kMirrorConstant : kTableConstant;
    MtdBBTable::WritePattern(buf + 512, mirror ? MtdBBTable::PATTERN_MIRROR : MtdBBTable::PATTERN_TABLE);
    buf[516] = 0x01;
    buf[517] = 0xFF;
    buf[518] = 0xFF;
    std::memcpy(buf + 519, constant, 9);
    // The codec must give the pattern's own constant before any page is
    // trusted to it.
    uint8_t parity[9];
    // This must run before bad blocks are entered, since the constant holds only while the table
    // bytes are still 0xFF.
    ComputeNFC_ECC_IMX35(buf, parity, 0);
    for (int k = 0; k < 9; ++k) {
        if (parity[k] == constant[k]) continue;
        Log("BB-TABLE ECC Calculation Error! %X %X %X ", k, constant[k], parity[k]);
        Fail(EXC_UNSUPPORTED, __LINE__, "Bbt0 Signature has wrong ECC value.");
        return;
    }
    if (m_debug_level > 0 && to_log)
        Log("ecc-SanityChk %X %X %X %X %X %X %X %X %X", parity[0], parity[1], parity[2], parity[3], parity[4],
            parity[5], parity[6], parity[7], parity[8]);
    const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
    for (UL k = 0; k < listed; ++k) {
        const UL b = m_bad_blk_table[s][k].block_no;
        const UL at = TableByteOffset(b / 4);
        if (b >= m_dev_blocks || at == kNoTableByte) continue;
        // Block 2050 is entry 2 of table byte 512, at page byte 528. The AND keeps entries already
        // cleared in the same byte, and relies on the caller's 0xFF fill.
        buf[at] &= MtdBBTable::kClearMask[b % 4];
        if (m_debug_level > 1 && to_log)
            Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", 4 - s,
                static_cast<unsigned>(m_dev_blocks - block), static_cast<int>(b), static_cast<unsigned>(at), buf[at],
                static_cast<unsigned>(b % 4));
        else if (!to_log)
            Debug("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", 4 - s,
                  static_cast<unsigned>(m_dev_blocks - block), static_cast<int>(b), static_cast<unsigned>(at), buf[at],
                  static_cast<unsigned>(b % 4));
    }
    // Swapped last, so that RsTablePages computes parity over the bytes in device order, as
    // TablePageValid does on the raw page.
    if (m_data_width == 16) SwapEndianBuff(buf, m_page_sz_bytes);
}

void ImxRsTableScheme::RsTablePages(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, int coded,
                                    UL first_log_level) {
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(TablePage(s), 0xFF, m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // An inactive socket keeps the data pointer the caller passed in.
        if (!Active(s)) continue;
        BuildTablePage(s, block, true);
        uint8_t* buf = TablePage(s);
        for (int k = 0; k < coded; ++k) {
            const int at = static_cast<int>(kSector) * k;
            uint8_t* p = buf + at + 519;
            ComputeNFC_ECC_IMX35(buf, p, at);
            if (m_debug_level > (k == 0 ? first_log_level : 0u))
                Log("ecc-tbl%dCheck %X %X %X %X %X %X %X %X %X", k, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
                    p[8]);
        }
        data[s] = buf;
    }
    if (m_debug_level > 0)
        Log("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), static_cast<int>(page),
            TablePage(0)[512], TablePage(0)[513]);
}
