// "Orlenti Bad Block Management": three fixed partitions (boot and DMSS
// code, data 1, data 2) for the QLTFS file system, each filled by skipping
// its own bad blocks; the bad blocks met are listed per drive in a 16 KiB
// system block written into the first eight pages of block 0, with the QLTFS
// signatures, parameters and a Reed-Solomon code per 520-byte unit.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "platform/os.h"

#define ORLENTI_FILE "..\\BBMgr_OrlentiQ7_Skip"

class BBMgr_OrlentiQ7_Skip : public BadBlockMgr {
public:
    enum : UL {
        kPart1End = 384,
        kPart2End = 1024,
        kPart3End = 2047,
        kSysBytes = 16384,
        kSysPages = 8,
        kUnitBytes = 528,
        kImagePageBytes = 4 * kUnitBytes,  // 2112: main and spare of a 2048-byte page
        kMaxDriveEntries = 507,
        kPadding = 0xFFFFFFFFu,
    };

    BBMgr_OrlentiQ7_Skip(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                         UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                         UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_OrlentiQ7_Skip>(p); }
    ~BBMgr_OrlentiQ7_Skip() override { os::dbgprintf("BBMgr_OrlentiQ7_Skip: dtor\n"); }

    void Initialize() override {
        SFValueGetPrivate("Orlenti_Skip: Boot and DMSS Size (in blocks)", &m_boot_size, __LINE__, ORLENTI_FILE);
        SFValueGetPrivate("Orlenti_Skip: Data 1 Size (in blocks)", &m_data1_size, __LINE__, ORLENTI_FILE);
        SFValueGetPrivate("Orlenti_Skip: Data 2 Size (in blocks)", &m_data2_size, __LINE__, ORLENTI_FILE);
        if (m_boot_size > kPart1End) Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Too many bytes in Boot and DMSS Code");
        if (m_data1_size > kPart2End - kPart1End) Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Data 1 Size too large");
        if (m_data2_size > kPart3End - kPart2End) Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Data 2 Size too large");
        // Block 0 carries the system block, so the boot partition holds at
        // least that block.
        if (m_boot_size == 0)
            Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Boot and DMSS Size must be at least 1 block");
        if (m_mainarea_sz_bytes != 2048 || m_page_bytes != kImagePageBytes || m_pages_per_block < kSysPages)
            Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "The system block needs 2048-byte pages with 64 spare bytes");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_map[s].get() == nullptr && m_map[s].Allocate(m_flashapi_p, m_dev_blocks * 4) == nullptr)
                Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Not Enough Available memory.");
        // Only blocks of the device: a smaller device has shorter partitions.
        ClearFlags(m_boot_size, kPart1End);
        ClearFlags(kPart1End + m_data1_size, kPart2End);
        ClearFlags(kPart2End + m_data2_size, kPart3End);
        m_flashapi_p->BlockFlagSet(1, 0, true);
        m_flashapi_p->BlockFlagsCommit();
        BadBlockMgr::Initialize();
        os::dbgprintf("Initialize Function Out\n");
    }

    void BlockNumTranslate(UL block, UL* phys) override {
        if (block >= m_dev_blocks || Map(0) == nullptr) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, ORLENTI_FILE, nullptr);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            phys[s] = Map(s)[block];
            if (phys[s] == kPadding)
                Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "A bad block (unused) padding sector is being translated.");
        }
    }

    UL NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        if (block >= NumBlocksProgGet() || page >= m_pages_per_block)
            Raise(EXC_OUT_OF_RANGE, __LINE__, ORLENTI_FILE, nullptr);
        os::dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(block),
                      static_cast<int>(page));
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (block != 0 || page >= kSysPages) return;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_image[s].get() + page * kImagePageBytes;
    }

    int BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return 1;
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            init_system_block(s);
            fill_q7_system_parameters(s);
            if (!MapBlocks(s)) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "Too many bad blocks for the drive list on Skt%d",
                              static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                m_flashapi_p->EvtLogWrite(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                    stop = 1;
            }
            gen_nand_system_block_image(s);
        }
        return stop;
    }

    // The system block of a socket as built (for checks).
    const uint8_t* SystemBlock(int s) const { return m_sys[s].get(); }

private:
    UL* Map(int s) const { return reinterpret_cast<UL*>(m_map[s].get()); }
    void ClearFlags(UL from, UL to) {
        for (UL b = from; b < std::min<UL>(to, m_dev_blocks); ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    }

    void init_system_block(int s) {
        if (m_sys[s].get() == nullptr && m_sys[s].Allocate(m_flashapi_p, kSysBytes) == nullptr)
            Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Not Enough Available memory.");
        if (m_image[s].get() == nullptr && m_image[s].Allocate(m_flashapi_p, kSysPages * kImagePageBytes) == nullptr)
            Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Not Enough Available memory.");
        std::memset(m_sys[s].get(), 0xFF, kSysBytes);
        std::memset(m_image[s].get(), 0xFF, kSysPages * kImagePageBytes);
    }

    void fill_q7_system_parameters(int s) {
        uint8_t* b = m_sys[s].get();
        static const char kSig[] = "QLTFS_SYS_FAT_100S";
        std::memcpy(b, kSig, sizeof kSig);
        std::memcpy(b + 15872, kSig, sizeof kSig);
        const struct {
            UL at, value;
        } words[] = {{512, 3},          {516, 13},  {520, 11},    {528, 0x00010001}, {532, 16},
                     {536, 6128},       {692, 0x00010001}, {696, 6144}, {700, 10240}, {856, 0x00010001},
                     {860, 0x4000},     {864, 0x4000}};
        for (const auto& w : words) bo::PutLE32(b + w.at, w.value);
        for (UL d = 0; d < 3; ++d) {
            std::memcpy(b + 2560 + 2048 * d, "QLTFS1S0", 8);
            bo::PutLE32(b + 2568 + 2048 * d, 0);
            std::memcpy(b + 4600 + 2048 * d, "QLTFS1S0", 8);
        }
    }

    static UL getLogicalPartion(UL block) { return block < kPart1End ? 0 : block < kPart2End ? 1 : 2; }

    // false when a drive's list is full.
    bool add_bad_block(int s, UL block) {
        const UL drive = getLogicalPartion(block);
        uint8_t* b = m_sys[s].get();
        const UL n = bo::GetLE32(b + 2568 + 2048 * drive);
        os::dbgprintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(drive), static_cast<int>(block));
        if (n >= kMaxDriveEntries) return false;
        bo::PutLE32(b + 2572 + 2048 * drive + 4 * n, block * 16);
        bo::PutLE32(b + 2568 + 2048 * drive, n + 1);
        return true;
    }

    bool IsListed(int s, UL block) const {
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_table[s][k].block_no == block) return true;
        return false;
    }

    // Logical [first, first + count) on the good blocks from `phys`, the
    // bad blocks passed listed; the last block used must lie below `limit`;
    // logical blocks from first + count to `pad_end` become padding.
    void Fill(int s, UL first, UL count, UL phys, UL limit, UL pad_end, bool& lists_ok) {
        UL* map = Map(s);
        UL l = first;
        for (; l < first + count && l < m_dev_blocks; ++l, ++phys) {
            while (phys < limit && IsListed(s, phys)) {
                if (!add_bad_block(s, phys)) lists_ok = false;
                ++phys;
            }
            if (phys >= limit)
                Raise(EXC_GENERAL, __LINE__, ORLENTI_FILE, "Device Block in block map exceeds device FS start.");
            map[l] = phys;
        }
        for (; l < pad_end && l < m_dev_blocks; ++l) map[l] = kPadding;
    }

    bool MapBlocks(int s) {
        os::dbgprintf("MapBlocks Function In Socket Count = %d\n", s);
        bool lists_ok = true;
        const UL d = m_dev_blocks;
        for (UL l = 0; l < d; ++l) Map(s)[l] = kPadding;
        Fill(s, 0, m_boot_size, 0, std::min<UL>(kPart1End, d), kPart1End, lists_ok);
        Fill(s, kPart1End, m_data1_size, kPart1End, std::min<UL>(kPart2End, d), kPart2End, lists_ok);
        const UL n = NumBlocksProgGet();
        Fill(s, kPart2End, n > kPart2End ? n - kPart2End : 0, kPart2End, d, d, lists_ok);
        return lists_ok;
    }

    void gen_nand_system_block_image(int s) {
        const uint8_t* sys = m_sys[s].get();
        uint8_t* out = m_image[s].get();
        uint8_t unit[kUnitBytes];
        for (UL i = 0; i < kSysPages; ++i)
            for (UL u = 0; u < 4; ++u) {
                std::memset(unit, 0xFF, sizeof unit);
                std::memcpy(unit, sys + 2048 * i + 512 * u, 512);
                if (i < 2) {
                    if (u == 0) std::memcpy(unit + 512, sys + 2048 * i + 2000, 4);
                    if (u == 3) std::memset(unit + (2000 - 1536), 0xFF, 4);
                }
                uint8_t* o = out + i * kImagePageBytes + u * kUnitBytes;
                for (UL k = 0; k < 520; k += 4)
                    for (UL j = 0; j < 4; ++j) o[k + j] = unit[k + 3 - j];
                shm_gen_ecc520(o, o + 520);
            }
    }

    UL m_boot_size = 0;
    UL m_data1_size = 0;
    UL m_data2_size = 0;
    HostBuffer m_map[MAX_SOCKET_NUM];
    HostBuffer m_sys[MAX_SOCKET_NUM];
    HostBuffer m_image[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_OrlentiQ7_Skip, "Orlenti Bad Block Management", 0x76, "..\\BBMgr_OrlentiQ7_Skip")
