// The MediaTek style engine of "MTK RUV/PA4/NO7 Style" and its V306 form:
// FDM 4 ("FMD Version" other than 0x500) and FDM 5 (0x500) block maps from
// the job settings and the image, and the pages that carry each socket's
// maps to the target (header page, list, list-header and space pages,
// block-map tables, ex-header, FDM 4 region pages, FDM 5 mapping tables).
//
// Settings (all required where they decide the layout): "FMD Version",
// "ECC Version", "Feature set" (bits 1-0 the format code F: 3, 2 or 1),
// "Map Table Offset", F = 1: "Ex-Header Block" and "Ex-Header Addr";
// otherwise "FielSystem Start Block" (0xFFFFFFFF: none) and with a file
// system "FielSystem Start Physical Block" and "FileSystem Physical number
// of Blocks"; "Max Partitions" P (1 to 16) and "MTK Partition %d Start",
// "... Size", "... Attribute", "... Max Blks" for partitions 0 to P - 1.
//
// Code area: header blocks 0 to H - 1 (H = Start[0]) are never programmed;
// code blocks go by plain skip from device block 0, partitions with max
// blocks each from the end of its predecessor's extent (FDM 5: through the
// image's block table of device blocks).  File system: FDM 4 in 256-block
// regions (244 data blocks each, logical blocks by the image's table of
// data-block indices), FDM 5 as the image's own regions (MtkImage.h) with
// bad data blocks remapped to reserve blocks of their group.
//
// Every socket either gets a device block for every image block of the job,
// no two on the same device block, or fails with an event-log line and a
// report; the layout itself is checked once in Initialize.
#pragma once

#include <array>
#include <vector>

#include "HostBuffer.h"
#include "MtkBase.h"
#include "MtkImage.h"
#include "MtkPages.h"

// Where the two style schemes differ.
struct MtkStyleRow {
    const char* file;      // source file text of the raises
    const char* dbg_name;  // class name of the trace lines
    bool trace;            // debug lines of the steps
    bool c_all_without_fs;  // F = 1 and no attribute 0x04: every partition is code (else none)
    bool commit_each_step;  // flags committed after each step (else after each code partition and at the end)
    UL last_image_attr;     // attribute marking the last code partition on list and space pages
    UL table_attrs_f1;      // attributes asking for a block-map table with F = 1
    bool split_at_end;      // ex-header page q1 + 1 rebuilt when the ex-header ends at a page end
    bool uimage_record;     // U-Image record left out of the list and space pages, B-Image in the slot
    UL rotate_attr;         // FDM 5: partitions whose blocks rotate by one (0: none)
};

class BBMgr_MtkStyle : public BBMgr_MtkBase {
public:
    BBMgr_MtkStyle(const MtkStyleRow& row, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                   UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                   UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~BBMgr_MtkStyle() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    struct RemapEntry {
        UL region, k, group, row;
    };

private:
    bool Fdm5() const { return m_fmd == 0x500; }
    UL Map(int s, UL b) const;
    UL Idx(int s, UL b) const;
    UL BlockNo(int s, UL b) const { return Fdm5() ? Idx(s, b) : Map(s, b); }
    void Put(int s, UL b, UL dev, UL idx = kUnused);
    bool Bad(int s, UL dev) const { return dev >= m_dev_blocks || m_bad[s][dev] != 0; }
    UL GoodFrom(int s, UL from, UL limit) const;  // first good block in [from, limit), kUnused when none
    bool FailSocket(int s, const char* fmt, ...);
    void Commit(bool step);
    void Disable(UL first, UL end);
    UL CodeEnd(UL i) const;  // first block after code partition i's room

    bool MapFdm4(int s);
    bool MapFdm5(int s);
    bool MapFs5(int s);
    bool CheckMap(int s);
    void BuildExHeader(int s);

    void SpareCodes(uint8_t* page, bool region_page, uint32_t value) const;
    void ListPage(int s, uint8_t* page) const;
    void SpacePage(int s, uint8_t* page) const;
    void HeaderPage(int s, uint8_t* page) const;
    void MappingTablePage(int s, uint8_t* page, UL p, UL region) const;

    MtkStyleRow m_row;
    MtkImageGeometry m_img;
    UL m_fmd = 0, m_ecc = 0, m_F = 0, m_map_offset = 0;
    UL m_ex_header0 = 0, m_ex_header1 = 0, m_ex_addr = 0;
    UL m_FS_Start_L = 0, m_FS_Start_P = 0, m_fs_phys = 0, m_R = 0;
    UL m_P = 0, m_C = 0, m_H = 0, m_N = 0;
    bool m_fs = false;
    long m_uimage = -1;  // V306: U-Image partition index
    UL m_start[kParts], m_size[kParts], m_attr[kParts], m_max[kParts];
    std::vector<uint8_t> m_pattern;       // FDM 4 region page
    std::vector<uint32_t> m_values;       // FDM 4 logical block table
    std::vector<uint32_t> m_table;        // FDM 5 block table
    std::vector<MtkFsRegion> m_regions;   // FDM 5, all disks
    UL m_first_disk_regions = 0;
    HostBuffer m_map[MAX_SOCKET_NUM], m_idx[MAX_SOCKET_NUM];
    std::vector<uint8_t> m_bad[MAX_SOCKET_NUM];
    std::vector<uint8_t> m_page[MAX_SOCKET_NUM];
    std::vector<UL> m_bad_in_region[MAX_SOCKET_NUM];
    std::vector<RemapEntry> m_remap[MAX_SOCKET_NUM];
    std::array<uint8_t, 128> m_ex[MAX_SOCKET_NUM];
    uint8_t m_failed = 0;
};
