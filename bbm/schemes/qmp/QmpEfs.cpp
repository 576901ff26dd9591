#include "qmp/QmpEfs.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ImageData.h"

namespace {
const UL UNMAPPED = 0xFFFFFFFFu;
}

BBMgr_EfsLayout::BBMgr_EfsLayout(const EfsStyle& style, BBMGR_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BBMGR_SCHEME_CTOR_ARGS), m_style(style) {}

// The maps go back to the host with their owners.
BBMgr_EfsLayout::~BBMgr_EfsLayout() = default;

void BBMgr_EfsLayout::Initialize() {
    BadBlockMgr::Initialize();
    m_flashapi_p->SFValueGet("EFS: Device Start block", &m_device_fs_start);
    m_flashapi_p->SFValueGet("EFS: Image Start block", &m_image_fs_start);
    m_flashapi_p->SFValueGet("EFS: Boot/Code Partition Size", &m_boot_size);
    if (m_image_fs_start > m_device_fs_start) {
        Fail(__LINE__, "Device FS start is less than the Image FS start.");
        return;
    }
    // The padding and the gap are counted from these: a device FS start
    // past the device, or a boot area reaching above it, would walk the
    // maps past their end.
    if (m_device_fs_start >= m_dev_blocks) {
        Fail(__LINE__, "Device FS start lies beyond the device.");
        return;
    }
    if (m_boot_size > m_device_fs_start) {
        Fail(__LINE__, "Boot/Code Partition Size exceeds the device FS start.");
        return;
    }
    m_padding = m_device_fs_start - m_boot_size;

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_map[s] != nullptr) continue;
        uint8_t* p = m_map_buf[s].Allocate(m_flashapi_p, 4u * m_dev_blocks);
        if (p == nullptr && m_dev_blocks != 0) {
            Fail(__LINE__, "Not Enough Available memory.");
            return;
        }
        m_map[s] = reinterpret_cast<UL*>(p);
        for (UL b = 0; b < m_dev_blocks; ++b) m_map[s][b] = UNMAPPED;
    }

    // The gap between the boot area and the file-system area of the image
    // takes no part in the job: image data there would be lost while the
    // job passes.
    for (UL b = m_boot_size; b < m_image_fs_start; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    const UL gap_end = std::min(m_image_fs_start, m_img_blocks);
    const UL b = FirstImageBlockWithData(*this, gap_end, [&](UL k) { return k >= m_boot_size; });
    if (b < gap_end) {
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "Image block %u lies between the boot/code area and the file-system area and holds data",
                      static_cast<unsigned>(b));
        Fail(__LINE__, msg);
    }
}

void BBMgr_EfsLayout::BlockNumTranslate(UL block, UL* phys) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = (m_map[s] != nullptr && block < m_dev_blocks) ? m_map[s][block] : UNMAPPED;
}

void BBMgr_EfsLayout::BadOf(int s, std::vector<uint8_t>& bad) const {
    std::fill(bad.begin(), bad.end(), 0);
    const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
    for (UL k = 0; k < listed; ++k) {
        const UL b = m_bad_blk_table[s][k].block_no;
        if (b < bad.size()) bad[b] = 1;
    }
}

std::string BBMgr_EfsLayout::SocketCheck(int s, const std::vector<uint8_t>& bad) {
    const int socket = static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1));
    const UL D = m_dev_blocks;
    const UL fs = m_device_fs_start;
    UL below = 0, above = 0;  // listed bad blocks below the FS start, at or above it
    for (UL b = 0; b < D; ++b) (b < fs ? below : above) += bad[b];
    char msg[160];
    switch (m_style.check) {
        case EFS_CHECK_START_AND_BELOW:
            if (bad[fs]) {
                std::snprintf(msg, sizeof msg, "Device FS Start block is bad on DUT %d.", socket);
                return msg;
            }
            if (below > m_padding) {
                std::snprintf(msg, sizeof msg,
                              "There are too many bad blocks before the FS start on the device need:%d blocks of "
                              "padding on DUT%d \n",
                              static_cast<int>(below), socket);
                return msg;
            }
            break;
        case EFS_CHECK_UP_TO_START: {
            const UL n = below + bad[fs];
            if (n > m_padding) {
                std::snprintf(msg, sizeof msg,
                              "There are too many bad blocks before the FS start on the device need:%d blocks of "
                              "padding on DUT%d \n",
                              static_cast<int>(n), socket);
                return msg;
            }
            break;
        }
        case EFS_CHECK_ALL_LISTED: {
            const UL n = below + above;
            if (n > m_padding) {
                std::snprintf(msg, sizeof msg, "Reserved block array too small, need:%d blocks on DUT%d \n",
                              static_cast<int>(n), socket);
                return msg;
            }
            break;
        }
    }
    // The file-system area must fit in the good blocks from the FS start.
    const UL first = std::max(m_boot_size, m_image_fs_start);
    const UL n = NumBlocksProgGet();
    const UL need = n > first ? n - first : 0;
    const UL good = D - fs - above;
    if (need > good) {
        std::snprintf(msg, sizeof msg,
                      "The file system area needs %d good blocks from the device FS start, there are %d on DUT%d \n",
                      static_cast<int>(need), static_cast<int>(good), socket);
        return msg;
    }
    return "";
}

int BBMgr_EfsLayout::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    int result = 0;
    std::vector<uint8_t> bad(m_dev_blocks);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BadOf(s, bad);
        const std::string msg = SocketCheck(s, bad);
        if (msg.empty()) continue;
        m_flashapi_p->EvtLogWrite(msg.c_str());
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            result = 1;
    }
    if (result == 0) MapBlocks();
    return result;
}

void BBMgr_EfsLayout::MapBlocks() {
    const UL D = m_dev_blocks;
    const UL n = std::min(NumBlocksProgGet(), D);
    std::vector<uint8_t> bad(D);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        UL* map = m_map[s];
        if (map == nullptr) return;
        BadOf(s, bad);
        for (UL b = 0; b < D; ++b) map[b] = UNMAPPED;
        // Boot/code area from device block 0.
        UL P = 0;
        UL L = 0;
        for (; L < m_boot_size && L < n; ++L, ++P) {
            while (P < D && bad[P]) ++P;
            map[L] = P < D ? P : UNMAPPED;
        }
        // The gap: unmapped, or on with the boot walk below the FS start.
        for (; L < m_image_fs_start && L < n; ++L) {
            if (!m_style.gap_walk) continue;
            while (P < m_device_fs_start && bad[P]) ++P;
            if (P >= m_device_fs_start) continue;
            map[L] = P++;
        }
        // File-system area from the device FS start.
        P = m_device_fs_start;
        for (L = std::max(m_boot_size, m_image_fs_start); L < n; ++L, ++P) {
            while (P < D && bad[P]) ++P;
            map[L] = P < D ? P : UNMAPPED;
        }
    }
}
