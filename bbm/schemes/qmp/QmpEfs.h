// The EFS layouts: an image of a boot/code area and a file-system area.
// The boot/code area (image blocks 0 to boot size - 1) is skip-mapped from
// device block 0; the file-system area (image blocks from the image FS
// start, or from the boot size when that is larger) starts at a fixed
// device block, the device FS start, whatever the bad blocks below it, and
// is skip-mapped from there.  The device blocks between the boot area and
// the device FS start are padding that absorbs the boot area's bad blocks;
// the image blocks between the boot area and the image FS start are not
// programmed, and an image holding data there is refused.
//
// The schemes differ by a row: how the padding is checked at power-up and
// whether the image blocks of the gap go on with the boot area's walk.
//
// Settings ("EFS: Device Start block", "EFS: Image Start block", "EFS:
// Boot/Code Partition Size", optional, defaults 1023, 1023, 900) must give
// boot size <= device FS start < device blocks and image FS start <=
// device FS start; others are refused.  A socket whose good blocks from the
// device FS start cannot hold the file-system area is reported at power-up
// like a socket short of padding.
#pragma once

#include <string>
#include <vector>

#include "BBMgr_Qualcomm.h"
#include "HostBuffer.h"
#include "qmp/QmpEngine.h"

enum EfsCheck {
    // The device FS start block must be good, and the bad blocks below it
    // must fit in the padding.
    EFS_CHECK_START_AND_BELOW,
    // Every listed bad block, wherever it lies, counts against the padding.
    EFS_CHECK_ALL_LISTED,
    // The bad blocks at or below the device FS start must fit in the padding.
    EFS_CHECK_UP_TO_START,
};

struct EfsStyle {
    const char* file;  // source file text of the scheme's raises
    EfsCheck check;
    // The gap's image blocks go on with the boot area's walk, up to the
    // device FS start (else they are unmapped).
    bool gap_walk;
};

class BBMgr_EfsLayout : public BBMgr_Qualcomm {
public:
    BBMgr_EfsLayout(const EfsStyle& style, BBMGR_SCHEME_CTOR_PARAMS);
    ~BBMgr_EfsLayout() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    // The map of the last power-up; 0xFFFFFFFF where no device block is given.
    void BlockNumTranslate(UL block, UL* phys) override;
    int BadBlocksReadNotify() override;

    void MapBlocks();

private:
    void Fail(int line, const char* text) const { Raise(EXC_GENERAL, line, m_style.file, text); }
    // The first check a socket fails, as its event-log line; "" when none.
    std::string SocketCheck(int s, const std::vector<uint8_t>& bad);
    void BadOf(int s, std::vector<uint8_t>& bad) const;

    const EfsStyle& m_style;
    UL m_image_fs_start = 1023;
    UL m_device_fs_start = 1023;
    UL m_padding = 0;
    UL m_boot_size = 900;
    HostBuffer m_map_buf[MAX_SOCKET_NUM];
    UL* m_map[MAX_SOCKET_NUM] = {};
};
