// The FDM 4.x engine of the MediaTek schemes "MTK File Trans format" and
// "MTK NAND FDM 4.5".
//
// Up to 16 partitions come from the settings "MTK Partition N Start", "...
// Size", "... CodeFlag" and, by variant, "... MFlag" (4.x) or "... MRFlag"
// and "... Max blocks" (4.5).  The partitions before the first one with
// CodeFlag 0 are code partitions; that one is the file-system partition,
// cut into regions of 256 device blocks (a region block, 11 spares and 244
// data blocks each).  Image layout from the file-system start F:
//   F .. F + M - 1          logical file-system blocks (M of them)
//   F + M + r, r < R        region block of region r
//   F + M + R               the logical block table: M little-endian u32
//                           data-block indices, read here, never programmed
// Code blocks go by the linear skip from block 0 (4.5 without the 4.x
// feature bit: partition by partition, each from the physical start its
// predecessor's extent gives).  Logical block l goes to good block n of the
// region its table value falls in (regions by cumulative data capacity),
// n counting the logical blocks placed in that region from 1.
//
// Pages built per socket: block 0 page 0 (device blocks of logical blocks 1
// to 6 in each 64-byte chunk), the partition table page (4.x) or the FOTA
// super block (4.5: header, partition-info page with its sum, partition
// table), block-map pages at the start of flagged code partitions, and page
// 0 of every region block with the region's bad-block count + 12.  Every
// built page but the FOTA header gets its spare codes (MtkPages.h).
//
// Placement faults never collide silently: a code block past the device end
// or into the next partition's fixed start or into the file-system area, or
// a table value past a socket's capacity, fails that socket with a report;
// a table out of order, short, or settings whose regions or logical blocks
// do not fit are errors; image blocks the layout gives no device block leave
// the job, and one holding data is an error.
#pragma once

#include <vector>

#include "HostBuffer.h"
#include "MtkBase.h"
#include "MtkPages.h"

struct MtkFdmVariant {
    const char* file;      // source file text of the raises
    const char* dbg_name;  // class name of the ctor and dtor debug lines
    bool fdm45;            // the 4.5 settings, marks, spare choice and FOTA block
};

class BBMgr_MtkFdm : public BBMgr_MtkBase {
public:
    BBMgr_MtkFdm(const MtkFdmVariant& variant, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                 UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                 UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~BBMgr_MtkFdm() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    bool IsPartitionUsed(UL index) const { return index < kParts && m_start[index] != kUnused; }

protected:
    int MapBlocks();
    // The socket's device block of an image block; kUnused when none.
    UL MapAt(int s, UL block) const { return TableAt(m_maps[s], block); }
    bool PartitionWise() const { return m_variant.fdm45 && (m_features & 1u) == 0; }
    void SpareCodes(uint8_t* page, bool region_page, uint32_t value) const;
    // Fails socket s with an event-log line; true when the host ends the power-up.
    bool FailSocket(int s, const char* text);
    void BuildBlock0(int s, uint8_t* page) const;
    void BuildTable(int s, uint8_t* page) const;
    void BuildFotaInfo(int s, uint8_t* page) const;
    void BuildFotaTable(int s, uint8_t* page) const;
    // 0: not a block-map page; 1: built; 2: the image page with its codes.
    int BuildBlockMap(int s, UL block, UL page, uint8_t* buffer) const;
    void CheckGapsHoldNoData();

    MtkFdmVariant m_variant;
    UL m_start[kParts], m_size[kParts], m_code[kParts], m_flag[kParts], m_max[kParts];
    UL m_version = 0;
    UL m_features = 1;
    bool m_fs_present = false;
    UL m_fs_index = kParts;  // the file-system partition, kParts when none
    UL m_FS_Start;
    UL m_Codepart_num = 0;
    UL m_region_num = 0;
    UL m_logical_blk_num = 0;
    // Code area: blocks below m_linear_end by the linear skip, then the
    // partition-wise ones (4.5), partitions m_pw_first .. m_pw_end - 1.
    UL m_linear_end = 0;
    UL m_pw_first = 0, m_pw_end = 0;
    UL m_code_end = 0;                  // code job blocks lie below it
    std::vector<std::pair<UL, UL>> m_gaps;  // image blocks [first, end) without a device block
    HostBuffer m_maps[MAX_SOCKET_NUM];
    std::vector<uint8_t> m_page[MAX_SOCKET_NUM];
    std::vector<UL> m_BadBlksInRegion[MAX_SOCKET_NUM];
    uint8_t m_reported = 0;  // sockets reported in this power-up
};
