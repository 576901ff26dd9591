// The Monahans relocation-table schemes' shared engine.
//
// The image is programmed at its own block numbers; a block that is bad on a
// socket is replaced by a good block of the reserved area, taken downwards
// from the reserved top (or, in the boot-ROM form, upwards from the reserved
// start if the user asks), and the socket's relocation table goes into the
// last page of block 0:
//   bytes 0-1  4E 52        bytes 2-3  listed bad blocks L
//   then L x {bad block, replacement}, FFFF for a bad block of the reserved
//   area, every field a little-endian u16 (bytes exchanged on x16 devices),
//   FF up to byte 3 + 4 N, then the image's own bytes of that page.
// The variants differ only in the code they put into the table page's spare
// area (a row of Style) and, two of them, in their on-chip ECC answer.
//
// A replacement never lands on a block the job programs from the image:
// when the reserved area has no good block left for a programmed bad block
// the socket is reported and left out, the others go on.
#pragma once

#include <cstdint>

#include "BadBlockMgr.h"
#include "HostBuffer.h"

namespace monahans {

enum class TableCode {
    kHamming6,     // ECC_Monahans_6BYTE per 512 bytes at spare 40 + 6 k
    kAtmel,        // ECC_Monahans_2_3BByte per 512 bytes at spare 40 + 6 k
    kOnChip,       // FF at spare 8 + 16 k .. 15 + 16 k, left to the device
    kOnChipFrom,   // kHamming6 below "OMAP ECC Block Cnt", else kOnChip
    kBootRomBch,   // CalBootRomEcc of the first 2080 bytes, reversed, spare 32..61
};

// The source lines a scheme's errors hand the host, which shows them with
// the file name; 0: the engine's own line.
struct RaiseLines {
    int page_geometry;     // spare area other than 64 bytes
    int count_missing;     // the reserved-block count setting absent
    int count_over_range;  // the reserved-block count above the device
    int reloc_alloc;       // no host memory for a relocation table
    int page_alloc;        // no host memory for a table page
    int data_width;        // device word neither 8 nor 16 bits
    int page_range;        // page request outside the program range
    int translate;         // translation beyond the device
};

struct Style {
    const char* cls;   // the class name the traces carry
    const char* file;  // source file text for raised errors
    TableCode code;
    bool boot_rom;     // "RBA area" settings, direction, code always written, no FF region
    const RaiseLines* lines = nullptr;
};

}  // namespace monahans

class MonahansCore : public BadBlockMgr {
public:
    MonahansCore(const monahans::Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                 UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                 UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~MonahansCore() override;

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override { BlockNumTranslate(block, phys, 0); }
    virtual void BlockNumTranslate(UL block, UL* phys, UL start);
    UL NumBlocksProgGet() override;
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int QueryExpOnChipECCState(int block) override;

    UL m_reserved_blocks;  // N
    UL m_reserved_top;     // T: downward replacements start at T - 1
    UL m_rba_start;        // boot-ROM form: upward replacements start here
    bool m_update_ecc;
    bool m_reserve_downward = true;
    bool m_ecc_byte_swap = false;  // AtmelECC: x16 code bytes in order
    bool m_force_ff = false;
    int32_t m_onchip_ecc_start = 1;  // first block with the device's on-chip ECC
    UL* m_reloc_table[MAX_SOCKET_NUM] = {};
    uint8_t* m_table_page[MAX_SOCKET_NUM] = {};

protected:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, m_style.file, text); }
    // The scheme's line for an error of that kind, else the engine's own.
    int LineOf(int monahans::RaiseLines::*kind, int own) const {
        return m_style.lines != nullptr && m_style.lines->*kind != 0 ? m_style.lines->*kind : own;
    }

private:
    void ReadSettings();
    bool BuildSocket(int dut);  // false: the socket was reported (answer in m_stop)
    void WriteTable(int dut);
    void StoreCode(uint8_t* page);
    void StoreHamming6(uint8_t* page);
    void Put16(uint8_t* p, UL value) const;

    const monahans::Style& m_style;
    bool m_valid[MAX_SOCKET_NUM] = {};  // table built for the socket
    bool m_stop = false;
    HostBuffer m_reloc_buf[MAX_SOCKET_NUM];
    HostBuffer m_page_buf[MAX_SOCKET_NUM];
};
