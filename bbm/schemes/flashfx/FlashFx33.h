// The FlashFX Pro 3.3 and FlashFX Tera reserved-area table schemes.
//
// The image is programmed at its own block numbers; the top M blocks are
// withheld from the job and hold the two header blocks (the highest good
// blocks) and the replacement blocks, handed out from the top down below
// the headers.  One header block receives image block H, whose first pages
// carry in their main area the socket's "dBBM5.00" table: a 48-byte header
// (CRC-32 at bytes 44-47) and one u32 entry per reserved block from the top.
// The BCM5892 form adds a spare marker, the sector codes and a spare code;
// the Tera form its own marker and the sector codes.
#pragma once

#include <cstdint>
#include <vector>

#include "BadBlockMgr.h"

namespace flashfx {

enum class Fx33Kind { kPlain, kBcm5892, kTera };

struct Fx33Style {
    const char* cls;   // the class name the traces carry
    const char* file;  // source file text for raised errors
    Fx33Kind kind;
};

}  // namespace flashfx

class FlashFx33 : public BadBlockMgr {
public:
    FlashFx33(const flashfx::Fx33Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
              UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
              UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~FlashFx33() override;

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_img_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    UL m_TableBytes = 0;  // L
    UL m_ReservedAreaBlocks = 0;  // R = M + 2
    UL m_SerialNumber = 0;
    UL m_HeaderPhyBlock[MAX_SOCKET_NUM];      // second header block
    UL m_HeaderPhyBlockNext[MAX_SOCKET_NUM];  // first header block
    UL m_ECCStoreFrom_Byte = 32;

    // Image block that carries the table.
    UL HeaderImageBlock() const { return m_img_blocks - (Tera() ? 1 : 2); }
    // The socket's table (L bytes), null before Initialize.
    const uint8_t* Table(int dut) const { return m_table[dut].empty() ? nullptr : m_table[dut].data(); }

private:
    bool Tera() const { return m_style.kind == flashfx::Fx33Kind::kTera; }
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, m_style.file, text); }
    bool FindHeaders(int dut);
    bool Replace(int dut);
    void BuildTable(int dut);
    void PatchBcm(uint8_t* page);
    void PatchTera(uint8_t* page);
    void StoreSectorCodes(uint8_t* page);
    bool FailSocket(int dut, const char* line);

    const flashfx::Fx33Style& m_style;
    std::vector<uint8_t> m_table[MAX_SOCKET_NUM];  // the table and one page of FF
    std::vector<uint8_t> m_page[MAX_SOCKET_NUM];
    bool m_valid[MAX_SOCKET_NUM] = {};
    bool m_stop = false;
};
