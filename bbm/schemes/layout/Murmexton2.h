// Murmexton2: fixed zones of the device for a firmware that reads, from a
// management page in page 0 of blocks 0 and 65, where each zone and region
// really begins on the device and which blocks are bad.  Short zones skip
// bad blocks up to a clamp, small dynamic regions near block 65 consist of
// consecutive good blocks, and 398-block language regions at the device's
// top start with two pairs of good blocks.  Tables of byte addresses in some
// image blocks are rewritten per socket to follow the moved blocks.
//
// The two classes share this core; their zone tables, dynamic region sizes,
// management slots and patched tables are rows of data (Murmexton2Style).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "BBMgr_Skip.h"

// A block number k + (d ? D : 0) + l x 398 L.
struct MurmBlock {
    int32_t k;
    bool d;
    int8_t l;
};

struct MurmZone {
    enum Kind {
        kSkip0,      // plain skip from block 0, no clamp
        kSkip,       // skip from `first`, clamp `last`
        kDynamic,    // the dynamic regions, in order
        kOutside,    // not part of the layout: out of the job
        kLanguage,   // the language regions, 398 blocks each
    };
    Kind kind;
    MurmBlock first;
    MurmBlock last;
};

struct MurmSlot {
    enum Kind {
        kFixed,      // the block itself (written at every new device)
        kFirstGood,  // the first good block at or above it
        kDynamic,    // dynamic region `region` + `add`
    };
    uint8_t slot;
    Kind kind;
    MurmBlock block;  // kFixed, kFirstGood
    uint8_t region;   // kDynamic
    uint8_t add;
};

// A patched dynamic-region table: address block, its code block, the work
// space block of the pair and the region whose block + 2 every entry moves to.
struct MurmDynTable {
    uint32_t address_block;
    uint32_t ws_block;
    uint8_t region;
};

struct Murmexton2Style {
    const char* name;  // class name in the debug output
    const char* file;  // file name text of raises
    bool language_setting;  // L from "Murmexton2 - language cnt" (4 or 5), else 3
    const MurmZone* zones;
    int zone_count;
    const uint8_t* region_sizes;
    int regions;
    const MurmSlot* slots;
    int slot_count;
    const MurmDynTable* dyn_tables;
    int dyn_table_count;
    uint32_t language_ws_base;  // work-space block of region 0's sources
    uint32_t layout_end;        // the dynamic regions must end below it
    MurmBlock language_base;    // base of language region 0
    MurmBlock min_blocks;       // the smallest device served
};

extern const Murmexton2Style kMurmexton2;
extern const Murmexton2Style kMurmexton2_1;

// One address table of a block rewritten: every entry v (u32 big-endian at a
// multiple of 4 of `bytes`; FFFFFFFF unused) addresses block v / A; where
// `target` gives another device block t, the copy gets v + A (t - blk) and
// the code copy its 4-byte code.  `target` answers blk for an entry it
// leaves as the image has it (one naming no device block).
typedef uint32_t (*MurmTargetFn)(void* context, uint32_t blk);
void Murmexton2PatchTable(const uint8_t* source, uint8_t* address_copy, uint8_t* code_copy, uint32_t bytes,
                          uint32_t A, MurmTargetFn target, void* context);

class BBMgr_Murmexton2Core : public BBMgr_Skip {
public:
    BBMgr_Murmexton2Core(const Murmexton2Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block,
                         UL blk_bad_max, UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width,
                         UL die_avail_start, UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                         UL mark_offset);
    ~BBMgr_Murmexton2Core() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_dev_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;

    static const char* m_spec_func_language;  // "Murmexton2 - language cnt"

    const uint8_t* ManagementPage(int dut) const { return m_ManagementPage[static_cast<size_t>(dut)].get(); }
    UL DynamicRegion(int dut, int r) const { return m_DynamicRegion[static_cast<size_t>(dut)][static_cast<size_t>(r)]; }
    UL LanguageCount() const { return m_LanguageCnt; }

private:
    enum : UL { kMaxRegions = 10, kMaxLanguages = 5, kRegionBlocks = 398, kNone = 0xFFFFFFFFu };

    UL Eval(const MurmBlock& b) const;
    // The device block of one image block on one DUT (>= D: none).
    uint64_t TranslateOne(int dut, UL block) const;
    const MurmZone* ZoneOf(UL block) const;
    UL SearchValidBlock(int dut, UL block) const;
    UL AssignDynamicRegion(int dut, UL block, UL count) const;
    bool IsBad(int dut, UL block) const;
    void StoreAddress(int dut, UL slot, UL block);
    void StoreEcc(int dut, int half);
    uint8_t* WsBlock(UL index) const { return m_WorkSpace + static_cast<uint64_t>(index) * m_BlockBytes; }
    // The image blocks the work space holds: groups of n source blocks at
    // work-space block `ws`, socket s's copy of source i at ws + n (s + 1) + i.
    struct Group {
        UL ws;
        UL n;
        UL image[6];
    };
    std::vector<Group> Groups() const;
    // The group and index of a source image block; false when it is none.
    bool SourceOf(UL block, Group* group, UL* index) const;
    bool FailSocket(int dut, const char* text);
    // Why a DUT's zones cannot hold the image (a format with the socket
    // number), or null.
    const char* LayoutProblem(int dut) const;
    // The block's skip result lies past its zone's clamp on the DUT.
    bool Clamped(int dut, UL block) const;
    bool ImageBlockBlank(UL block) const;
    void PatchTables();

    const Murmexton2Style& m_style;
    std::array<HostBuffer, MAX_SOCKET_NUM> m_ManagementPage;
    UL m_DynamicRegion[MAX_SOCKET_NUM][kMaxRegions] = {};
    UL m_LanguageRegion[MAX_SOCKET_NUM][kMaxLanguages][2] = {};
    UL m_LanguageCnt = 3;
    uint8_t* m_WorkSpace = nullptr;
    HostBuffer m_scratch;  // one image block
    UL m_MainBytes, m_SpareBytes, m_PageBytes;
    UL m_BlockBytes;  // B
    UL m_AddrBytes;   // A
};

template <const Murmexton2Style& S>
class BBMgr_Murmexton2Of : public BBMgr_Murmexton2Core {
public:
    BBMgr_Murmexton2Of(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                       UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                       UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Murmexton2Core(S, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,
                               flashapi_p, data_width, die_avail_start, die_img_start, die_avail_end, die_img_end,
                               dev_avail_size, mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Murmexton2Of<S>>(p); }
};
