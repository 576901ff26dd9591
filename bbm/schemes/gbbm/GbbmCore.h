// GbbmCore: the one engine of the Samsung GBBM2, XSR and GBBM v2.2 schemes.
//
// The device is cut into a locked user area [U, L), an unlocked user area
// [L, R) and a reserved area [R, D) at the end of the device (U "UBA area:
// Start block", L "Unlocked area: Start block", R and N = D - R the "RBA
// area" settings).  Image block n goes to device block U + n; a block that is
// bad on a socket goes to a replacement from the reserved area: locked
// blocks from the top down, unlocked blocks from the bottom up (the shared
// ReplacementWalk).  A few good reserved blocks per socket are control
// blocks (three: UPCB, its copy, LPCB; six: two blank blocks, two UPCBs, two
// LPCBs), served to the algorithm as job blocks B, B + 1, ... after the B
// data blocks, and written with the control pages of GbbmPages.h.
//
// The classes differ only by a GbbmStyle row: how many control blocks and
// where, the limits, which settings, the page kinds and their spare form,
// and the page maps (one table of rules per page size).  The ADI XSR class
// is the six-block layout without a UBA offset plus a boot-loader area of
// blocks 0-7 laid out by skipping bad blocks.
//
// A scheme file holds only its style row and its registration:
//   class BBMgr_Foo : public GbbmCore {
//   public:
//       BBMgr_Foo(<the fourteen base arguments>) : GbbmCore(kFooStyle, ...) {}
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Foo>(p); }
//   };
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "GbbmPages.h"

namespace gbbm {

enum class PartitionRead : uint8_t {
    kNone,         // no partition page of settings
    kUntilMissing, // "Partition %d ID" .. until the first missing one; count as in the PIA and XSR schemes
    kUntilMissingExact,  // the same, count = partitions read (ADI XSR)
    kCounted,      // "NumOfPartEntry" partitions, each setting mandatory
};
enum class Spare16 : uint8_t { kFF, kXsr, kFe5And21 };
enum class LargeSpare : uint8_t { kPlain, kPiaCode, kMakeEcc };

struct GbbmStyle {
    const char* class_name;  // debug lines
    const char* file;        // source file text of the raises
    bool ctor_line;
    uint8_t control_blocks;  // 3 or 6
    bool read_covers_control;
    bool adi;              // no UBA; boot-loader area 0-7; "BootCode SizeBlock"
    bool os_settings;      // reads "OS: Start block" and "OS: Number of blocks"
    bool ok1_lines;        // debug "OK1\n" around the partition reader
    bool lpcb_location;    // "LPCB location in image file"
    bool rebuild_at_start; // PageDataGet(0, 0) rebuilds the control pages
    bool block511_line;
    bool epia;
    bool work_space_pages; // kind buffers in the host work space
    PartitionRead partitions;
    bool partition_units;  // "Partition Table Format start size"
    const char* partition_signature;  // 8 bytes
    UL partition_version;
    bool partition_fill_zero;  // main bytes after the entries 00 (else FF)
    uint8_t kinds;             // kinds built: 5, 6 or 7
    uint8_t upcb_header_slot;  // control slot named by kind 0
    uint8_t lpcb_header_slot;  // by kind 2
    uint8_t locked_map_flag;   // byte 2 of the locked map header
    bool kind5_empty_map;      // kind 5 is an empty map (else a UPCB header naming slot 2)
    Spare16 spare16;
    LargeSpare large;
    uint8_t large_max_kind;
    unsigned map_limit;        // a socket with this many listed bad blocks is refused
    unsigned map_quarters;     // map sectors on 2048-byte pages
    GbbmPageMap map512x8, map512x16, map2048x16, map2048x8;
};

}  // namespace gbbm

class GbbmCore : public BadBlockMgr {
public:
    GbbmCore(const gbbm::GbbmStyle& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
             UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
             UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~GbbmCore() override;

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_data_blocks + m_style.control_blocks; }
    UL NumBlocksReadGet() override {
        return m_style.read_covers_control ? NumBlocksProgGet() : m_data_blocks;
    }
    UL NumWordsProgPerPageGet(UL block, UL page) override;
    UL NumWordsReadPerPageGet(UL block, UL page) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    virtual bool PCBBufferGenerate();
    virtual bool CalculateReplacementBlks();

    // The image page (block, page) of the whole image, also outside the
    // window (all four pointers; DATA_MODE_COMMON).
    void PageDataGetExtra(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window);

    // ---- State for the page builder and the tests ----
    UL m_usRBAStartNo = 0;
    UL m_usRBABlkAmount = 0;
    UL m_usUBAStartNo = 0;
    UL m_data_blocks = 0;
    UL m_UnlockedAreaStartBlk = 0;
    UL m_unlocked_setting = 13;
    UL m_dwBootLoaderBlks = 0;
    UL m_LPCB_Location = 0;
    // Control blocks per socket by slot (three: UPCB, copy, LPCB; six: two
    // blank blocks, first and second UPCB, first and second LPCB).
    UL m_ctl[MAX_SOCKET_NUM][6] = {};
    UL m_page_buf_bytes = 0;
    size_t m_partition_num = 0;
    gbbm::PartitionEntry m_part_values[gbbm::kMaxPartitions] = {};
    gbbm::PartitionEntry m_part_table[gbbm::kMaxPartitions] = {};
    UL m_epia_id = 0;
    UL m_epia_size = 0;
    std::string m_epia_text[2];
    bool m_epia_present[2] = {false, false};

    uint8_t* KindBuffer(int s, unsigned kind) const { return m_kinds[static_cast<size_t>(s)][kind]; }

protected:
    const gbbm::GbbmStyle& m_style;

private:
    // "LPCB location in image file" 1 on 2048-byte pages: the LPCB's image
    // data comes from the image's last block.  On 512-word pages the LPCB
    // keeps the image's pages of its own job block whatever the location.
    bool LpcbFromLastImageBlock() const {
        return m_style.lpcb_location && m_LPCB_Location == 1 && m_mainarea_sz_bytes == 2048;
    }
    void InitializePartInfo();
    void ReadUnlockedAndRba();
    void CheckAreas();
    bool BuildSocketPages(int s);  // false: the socket's maps do not fit
    void SpareBytes(uint8_t* page, unsigned kind);
    const gbbm::GbbmPageMap* PageMap() const;
    void RefusePageSize() const;
    uint8_t* Assemble(int s, const gbbm::CompiledRule& rule, const uint8_t* image) ;
    bool SwapGenerated() const;
    UL Setting(const char* name);
    void Log(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    std::vector<uint8_t> m_storage;       // kind buffers (heap form), assembly buffers, FF page
    uint8_t* m_kinds[MAX_SOCKET_NUM][7] = {};
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {};
    uint8_t* m_ff_page = nullptr;
    std::vector<uint8_t> m_extra_page;    // image page fetched outside the window
    std::vector<gbbm::CompiledRule> m_rules;
    const gbbm::GbbmPageMap* m_rules_of = nullptr;
    bool m_pages_built = false;
};

namespace gbbm {
// The style rows the classes start from: three control blocks as the GBBM2
// scheme, six as the v2.2 schemes.
GbbmStyle ThreeBlockStyle(const char* class_name, const char* file);
GbbmStyle SixBlockStyle(const char* class_name, const char* file);
}  // namespace gbbm

// A registered GBBM class: the core with its style row.
template <const gbbm::GbbmStyle& Style>
class GbbmScheme : public GbbmCore {
public:
    GbbmScheme(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
               FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
               UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : GbbmCore(Style, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                   data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                   mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<GbbmScheme>(p); }
};
