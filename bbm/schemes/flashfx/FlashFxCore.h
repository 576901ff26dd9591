// The FlashFX Pro 3.0 block-map schemes' shared engine.
//
// FlashFX keeps a reserved area of M = D x 24 / 1024 blocks at the top of the
// device.  Image blocks 0 to H - 1 (H = image blocks - M) are programmed at
// their own numbers, a bad one replaced by a free reserved block; image
// blocks H and H + 1 are the two header blocks, whose page 0 holds the map
// page: signature DB C0 95 77 7A 5C F7 2C, odd-parity-protected area fields,
// a copy flag, then one u32 entry per reserved block counted from the top
// (FFFFFFFF free, 7FFFFFFE bad, 7FFFFFFF header, 80000000 + n replacement
// of n).  The map-building rule (where the header pair goes, which free
// blocks replace) and the map page's spare code are the style's.
//
// A replacement or header block never lands on a block the image programs:
// a socket whose reserved area cannot hold its bad blocks and headers is
// reported and left out; the others go on.
#pragma once

#include <cstdint>
#include <vector>

#include "BBMarkTable.h"
#include "BadBlockMgr.h"

namespace flashfx {

enum class MapRule {
    kBottomUp,  // header pair: the highest two adjacent free reserved blocks, not on D - M
    kTopDown,   // header pair from the top; a good block that cannot pair is given up
};
// The top-down rule's replacements cover the listed blocks from
// FirstReplacedBlock() up to the reserved area; the blocks below it belong
// to a scheme of their own (X-Loader partitions).
enum class MapCode {
    kNone,      // spare area FF
    kMonahans6, // ECC_Monahans_6BYTE per 512 bytes at spare 40 + 6 k
};

struct Style {
    const char* cls;   // the class name the traces carry
    const char* file;  // source file text for raised errors
    MapRule rule;
    MapCode code;
    const char* variant = nullptr;  // 4.1: the class name of its own traces
    bool omap = false;              // 4.1: the OMAP header spare area
};

// Map entry values.
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kBad = 0x7FFFFFFEu;
constexpr uint32_t kHeader = 0x7FFFFFFFu;
constexpr uint32_t kReplacementOf = 0x80000000u;

}  // namespace flashfx

class FlashFxCore : public BadBlockMgr {
public:
    FlashFxCore(const flashfx::Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~FlashFxCore() override;

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_uba_blocks + 2; }
    UL NumBlocksReadGet() override { return m_uba_blocks; }
    UL NumWordsProgPerPageGet(UL block, UL page) override;
    UL NumWordsReadPerPageGet(UL block, UL page) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    int HasSpecialBBmark() override { return m_dev_word_size == 2 ? 1 : 0; }
    unsigned short* GetSpecialBBmark() override { return m_special_bb_mark.get(); }

    UL m_rba_start = 0;   // D - M
    UL m_rba_size = 0;    // M
    UL m_uba_blocks = 0;  // H
    UL m_page_buf_bytes = 0;
    UL m_bmp_block[MAX_SOCKET_NUM] = {};  // lower block of the header pair

    bool SocketMapped(int dut) const { return m_valid[dut]; }

protected:
    void Fail(unsigned code, int line, const char* text) const { Raise(code, line, m_style.file, text); }
    // Initialize's second half, after the bad-block allowance and the base
    // Initialize: page buffers, areas and their checks, the header blocks
    // forced into the job.
    void SetUpAreas();
    // The maps of every socket not in `skip` (sockets reported already);
    // the answer of BadBlocksReadNotify.
    int BuildMaps(unsigned skip);
    // Event-log line and failure report of the socket; always false.
    bool Report(int dut, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // What a style changes of the map page: its header fields (the values
    // before the parity bits go in), a replacement's entry, and the first
    // block the top-down rule replaces.
    virtual void HeaderFields(uint32_t& start, uint32_t& size_code, uint32_t& reserve) const;
    virtual uint32_t ReplacementEntry(UL bad) const { return flashfx::kReplacementOf + bad; }
    virtual UL FirstReplacedBlock() const { return 0; }
    // The socket's map page buffer of a copy when page 0 of header block
    // `block` hands it out, else null (a socket left out gets the FF page).
    uint8_t* HeaderMapPage(int dut, UL block, UL page) {
        if (page != 0 || block < m_uba_blocks || block > m_uba_blocks + 1 || !m_valid[dut]) return nullptr;
        return m_bmp_buf[dut][block - m_uba_blocks].data();
    }

private:
    // Fills the work map (entry e = block D - 1 - e) and the replacement
    // words of the socket's list; false when the socket was reported.
    bool BuildMap(int dut, std::vector<uint32_t>& map);
    bool BottomUp(int dut, std::vector<uint32_t>& map);
    bool TopDown(int dut, std::vector<uint32_t>& map);
    void WriteMapPage(int dut, int copy, const std::vector<uint32_t>& map);
    UL MapEntries() const { return (m_mainarea_sz_bytes - 32) / 4; }

    const flashfx::Style& m_style;
    std::vector<uint8_t> m_bmp_buf[MAX_SOCKET_NUM][2];
    std::vector<uint8_t> m_ff_page;
    BBMarkTable m_special_bb_mark;
    bool m_valid[MAX_SOCKET_NUM] = {};
    bool m_stop = false;
};
