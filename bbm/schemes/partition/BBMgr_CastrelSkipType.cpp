// "Mixed style Multiple Partition": two fixed partitions, each skipping the
// bad blocks inside itself.  Partition 0, the boot area, is device blocks 0
// to 7 and takes image blocks 0 to 3 (four spare blocks); partition 1, the
// file system, is device blocks 8 to the last and takes image blocks 4 to
// L + 3, L = "Castrel FileSystem Partition Length" (blocks; the device less
// the bad-block maximum and the boot area unless set).  Image blocks from
// L + 4 on take no part in the job.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "HostBuffer.h"
#include "platform/os.h"

#define CASTREL_FILE "..\\BBMgr_CastrelSkipType"

class BBMgr_CastrelSkipType : public BBMgr_Skip {
public:
    BBMgr_CastrelSkipType(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                          UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                          UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                     data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                     mark_offset),
          m_maps{HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p), HostBuffer(flashapi_p)} {
        os::dbgprintf("BBMgr_CastrelSkipType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_CastrelSkipType>(params); }
    ~BBMgr_CastrelSkipType() override { os::dbgprintf("BBMgr_CastrelSkipType: dtor\n"); }

    void Initialize() override {
        os::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
        BadBlockMgr::Initialize();
        const UL D = m_dev_blocks;
        if (D <= 8) {
            Raise(EXC_GENERAL, __LINE__, CASTREL_FILE, "The device is too small for the boot and file system partitions.");
            return;
        }
        UL length = D > m_blk_bad_max + 8 ? D - m_blk_bad_max - 8 : 0;
        m_flashapi_p->SFValueGet("Castrel FileSystem Partition Length", &length);
        if (length > D - 8) {
            Raise(EXC_GENERAL, __LINE__, CASTREL_FILE, "Castrel FileSystem Partition Length exceeds the device.");
            return;
        }
        const UL room = D - 8 - length;
        m_part[0] = {0, 7, 4, 4};
        // The reserve never counts blocks the partition does not have.
        m_part[1] = {8, D - 1, length, room < 20 ? room : std::min(m_blk_bad_max, room)};
        for (UL b = 0; b < D; ++b) m_flashapi_p->BlockFlagSet(1, b, b < length + 4);
        m_flashapi_p->BlockFlagsCommit();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_maps[s].get() != nullptr) continue;
            if (m_maps[s].Allocate(4u * D) == nullptr) {
                Raise(EXC_GENERAL, __LINE__, CASTREL_FILE, "Not Enough Available memory.");
                return;
            }
            std::memset(m_maps[s].get(), 0xFF, 4u * D);
        }
        if (m_data_width == 16)
            m_flashapi_p->EvtLogWrite(
                "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                "function under 16bit mode.\n");
    }

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(UL block, UL* phys) override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = (Map(s) != nullptr && block < m_dev_blocks) ? Map(s)[block] : 0xFFFFFFFFu;
    }
    UL NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    int BadBlocksReadNotify() override {
        int stop = BadBlockMgr::BadBlocksReadNotify();
        if (stop) return stop;
        const UL D = m_dev_blocks;
        std::vector<uint8_t> bad(D);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL* map = Map(s);
            if (map == nullptr) break;
            std::memset(map, 0xFF, 4u * D);
            std::fill(bad.begin(), bad.end(), 0);
            const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
            for (UL k = 0; k < listed; ++k)
                if (m_bad_blk_table[s][k].block_no < D) bad[m_bad_blk_table[s][k].block_no] = 1;
            for (int j = 0; j < 2; ++j) {
                const Part& p = m_part[j];
                UL count = 0;
                for (UL b = p.start; b <= p.end; ++b) count += bad[b];
                if (count > p.spare) {
                    char msg[96];
                    std::snprintf(msg, sizeof msg, "Not enough blocks in partition %d on skt %d \n", j,
                                  static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                    m_flashapi_p->EvtLogWrite(msg);
                    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                        stop = 1;
                }
                // Partition 1's image blocks start 4 below its device blocks.
                UL dev = p.start;
                for (UL L = j == 0 ? p.start : p.start - 4; L <= p.end; ++L, ++dev) {
                    while (dev < D && bad[dev]) ++dev;
                    map[L] = dev;
                }
            }
        }
        return stop;
    }

private:
    struct Part {
        UL start, end, length, spare;
    };
    UL* Map(int s) const { return reinterpret_cast<UL*>(m_maps[s].get()); }

    HostBuffer m_maps[MAX_SOCKET_NUM];
    Part m_part[2] = {};
};

BB_SCHEME_REGISTER(BBMgr_CastrelSkipType, "Mixed style Multiple Partition", 0xcb, CASTREL_FILE)
