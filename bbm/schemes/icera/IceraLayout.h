// The Icera layouts: at the start of the device HC header copies (page 0 a
// header naming the device blocks of four boot-code copies on this socket,
// page 1 a bitmap of the socket's bad blocks, both with a code per 528-byte
// fragment in the spare area), then BC boot-code copies of BB blocks each,
// skip-mapped from block HC, a reserve up to the file-system start FS, and
// up to five file-system partitions, each skip-mapped from its start with
// its own reserve up to the next partition.  Each region is checked against
// its reserve at power-up.  The power-up scan reads the bitmap pages back:
// when every copy's codes hold on every socket, the bitmaps are the bad-block
// information and the factory marks are not read.
//
// The two schemes differ by a row: the fragment code (a 14-bit Hamming-like
// code, or the 4-bit BCH parity of the codec library) and whether the
// header names the last block of boot-code copy 3.
#pragma once

#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "HostBuffer.h"
#include "qmp/QmpEngine.h"

struct IceraStyle {
    const char* file;         // source file text of the raises
    const char* class_name;   // the debug texts' class name
    bool bch4;                // fragment code: 4-bit BCH parity (else the 14-bit code)
    int line_shift;           // added to the source line of every raise (see the schemes)
};

class BBMgr_IceraLayout : public BadBlockMgr {
public:
    enum { MAX_FS_PARTITIONS = 5 };

    BBMgr_IceraLayout(const IceraStyle& style, BBMGR_SCHEME_CTOR_PARAMS);
    ~BBMgr_IceraLayout() override;

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override;
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_max_bb_header != 0; }
    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_header_copies); }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** pages) override;
    int BB_GetBadBlockInfo(uint8_t* info) override;

    // The used partition whose data blocks hold `block`, or -1.
    int FindFSPartition(UL block) const;

    bool FsUsed(int p) const;

private:
    void Fail(int line, const char* text) const { Raise(EXC_GENERAL, line + m_style.line_shift, m_style.file, text); }
    void Debug(const char* fmt, ...) const;
    bool Listed(int s, UL block) const;
    // Skip translation of an image block from `start` on every socket, with
    // a result past the device given as 0xFFFFFFFF.
    void Skip(UL block, UL start, UL* phys);
    void BuildHeader(int s, UL copy, const uint8_t* image, const UL* copies);
    void BuildBitmap(int s);
    void AddCodes(uint8_t* page);
    // The 4-bit BCH parity of every fragment of one page, in place; a page
    // the code cannot serve raises (not whole 32-bit units: the byte
    // exchange's own error) and is left as it was.
    int Calculate4bitECC(uint8_t* page);
    bool CodesHold(uint8_t* page, int s, int index);
    void Swap16(uint8_t* page) const;

    const IceraStyle& m_style;
    int m_last_table_page = -1;
    HostBuffer m_info_buf;
    uint8_t* m_info = nullptr;
    UL m_header_copies = 4;
    UL m_max_bb_header = 0;
    UL m_boot_blocks = 1;
    UL m_boot_copies = 4;
    UL m_fs_image_start = 16;
    UL m_fs_start[MAX_FS_PARTITIONS] = {};
    UL m_fs_blocks[MAX_FS_PARTITIONS] = {};
    UL m_fs_max_bb[MAX_FS_PARTITIONS] = {};
    UL m_boot_reserve = 0;
    HostBuffer m_header_buf[MAX_SOCKET_NUM];
    HostBuffer m_bitmap_buf[MAX_SOCKET_NUM];
    HostBuffer m_work_buf[MAX_SOCKET_NUM];
};
