#include "GbbmCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"
#include "ReplacementWalk.h"
#include "platform/os.h"

using namespace gbbm;

namespace {
const char* const kUnlockedSetting = "Unlocked area: Start block";
const uint8_t kUnlockedMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
// Order of the kind buffers in the host work space.
const unsigned kWorkSpaceOrder[7] = {0, 1, 3, 4, 2, 6, 5};
}  // namespace

GbbmCore::GbbmCore(const GbbmStyle& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                   UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                   UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset),
      m_style(style) {
    if (m_style.ctor_line) os::dbgprintf("%s::ctor\n", m_style.class_name);
}

GbbmCore::~GbbmCore() { os::dbgprintf("%s: dtor\n", m_style.class_name); }

void GbbmCore::Log(const char* fmt, ...) const {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    m_flashapi_p->EvtLogWrite(text);
}

UL GbbmCore::Setting(const char* name) {
    UL v = 0;
    SFValueGetPrivate(name, &v, __LINE__, m_style.file);
    return v;
}

bool GbbmCore::SwapGenerated() const { return m_dev_word_size == 2 && !m_flashapi_p->OptionFlagGet(8); }

// ---- Partition settings ----

void GbbmCore::InitializePartInfo() {
    m_partition_num = 0;
    if (m_style.partitions == PartitionRead::kNone) return;
    char names[4][40];
    auto name = [&](int which, size_t i) {
        static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
        std::snprintf(names[which], sizeof names[which], "Partition %u %s", static_cast<unsigned>(i + 1),
                      kField[which]);
        return names[which];
    };
    if (m_style.partitions == PartitionRead::kCounted) {
        const UL count = Setting("NumOfPartEntry");
        if (count > kMaxPartitions) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "NumOfPartEntry %u is above the %u partitions supported.",
                          static_cast<unsigned>(count), static_cast<unsigned>(kMaxPartitions));
            Raise(EXC_GENERAL, __LINE__, m_style.file, msg);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            PartitionEntry& p = m_part_values[i];
            p.id = Setting(name(0, i));
            p.attribute = Setting(name(1, i));
            p.start = Setting(name(2, i));
            p.length = Setting(name(3, i));
        }
        m_partition_num = count;
        return;
    }
    // The list ends at the first partition with a setting missing; the
    // look-ups do not raise.
    size_t read = 0;
    for (; read < kMaxPartitions; ++read) {
        PartitionEntry p = {};
        if (!m_flashapi_p->SFValueGet(name(0, read), &p.id) || !m_flashapi_p->SFValueGet(name(1, read), &p.attribute) ||
            !m_flashapi_p->SFValueGet(name(2, read), &p.start) || !m_flashapi_p->SFValueGet(name(3, read), &p.length))
            break;
        m_part_values[read] = p;
        if (m_style.partitions == PartitionRead::kUntilMissing)
            os::dbgprintf(
                "m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                static_cast<int>(read), p.id, p.attribute, p.start, p.length);
    }
    if (read < kMaxPartitions) {
        Log("Partition info number is %d \n", static_cast<int>(read));
        if (read > 0) {
            const PartitionEntry& p = m_part_values[read - 1];
            Log("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                static_cast<int>(read), p.id, p.attribute, p.start, p.length);
        }
    }
    if (m_style.partitions == PartitionRead::kUntilMissing) {
        // One partition (the first) starts at block 0; the others are
        // counted by a Start of their own.  Never more than were read.
        size_t listed = 1;
        for (size_t i = 0; i < read; ++i)
            if (m_part_values[i].start != 0) ++listed;
        m_partition_num = listed < read ? listed : read;
    } else {
        m_partition_num = read;
    }
    os::dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

// ---- Initialize ----

void GbbmCore::Initialize() {
    if (m_style.ok1_lines) os::dbgprintf("OK1\n");
    if (m_style.adi) os::dbgprintf("%s::Initialize\n", m_style.class_name);
    InitializePartInfo();
    if (m_style.ok1_lines) os::dbgprintf("OK1\n");

    m_unlocked_setting = Setting(kUnlockedSetting);
    const UL n = Setting(m_spec_func_RBA_size);
    if (n < m_style.control_blocks) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "RBA area: Number of blocks must be at least %u.",
                      static_cast<unsigned>(m_style.control_blocks));
        Raise(EXC_GENERAL, __LINE__, m_style.file, msg);
        return;
    }
    m_blk_bad_max = n - m_style.control_blocks;
    BadBlockMgr::Initialize();

    // Page buffers: kinds per socket, an assembly page per socket, the FF page.
    m_page_buf_bytes = m_page_bytes;
    const size_t page = m_page_buf_bytes;
    const size_t heap_kinds = m_style.work_space_pages ? 0 : static_cast<size_t>(m_style.kinds) * MAX_SOCKET_NUM;
    m_storage.assign((heap_kinds + MAX_SOCKET_NUM + 1) * page, 0xFF);
    uint8_t* p = m_storage.data();
    if (m_style.work_space_pages) {
        void* area = nullptr;
        const UL size = m_flashapi_p->WorkSpaceGet(&area);
        const size_t need = static_cast<size_t>(m_style.kinds) * MAX_SOCKET_NUM * page;
        if (area == nullptr || size < need) {
            Raise(EXC_WORKSPACE, __LINE__, m_style.file, "Work Space not large enough, check Database !!!");
            return;
        }
        uint8_t* w = static_cast<uint8_t*>(area);
        std::memset(w, 0xFF, need);
        for (unsigned i = 0; i < m_style.kinds; ++i)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_kinds[s][kWorkSpaceOrder[i]] = w + (i * MAX_SOCKET_NUM + s) * page;
    } else {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (unsigned k = 0; k < m_style.kinds; ++k, p += page) m_kinds[s][k] = p;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s, p += page) m_page_buf[s] = p;
    m_ff_page = p;
    m_pages_built = false;

    m_usRBAStartNo = Setting(m_spec_func_RBA_start);
    m_usRBABlkAmount = Setting(m_spec_func_RBA_size);
    if (m_style.adi) {
        m_dwBootLoaderBlks = Setting("BootCode SizeBlock");
        Log("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d", static_cast<int>(m_usRBAStartNo),
            static_cast<int>(m_usRBABlkAmount), static_cast<int>(m_dwBootLoaderBlks));
        m_usUBAStartNo = 0;
    } else {
        Log("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
            static_cast<int>(m_usRBABlkAmount));
        m_usUBAStartNo = Setting(m_spec_func_UBA_start);
        Log("m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
    }
    if (m_style.os_settings) {
        Setting("OS: Start block");
        Setting("OS: Number of blocks");
    }
    m_UnlockedAreaStartBlk = m_unlocked_setting;
    Log("m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
    if (m_style.lpcb_location) {
        const UL v = Setting("LPCB location in image file");
        if (v == 0)
            Log("m_LPCB_Location=0, Next block after UPCB#2");
        else if (v == 1)
            Log("m_LPCB_Location=1, Last block of device image");
        else if (v == 2)
            Log("m_LPCB_Location=2, Last block of device image (DLL handle)");
        else
            Log("Error: m_LPCB_Location = %d is larger than 2", static_cast<int>(v));
        m_LPCB_Location = v == 1 ? 1 : 0;
    }
    if (m_style.epia) {
        m_epia_id = Setting("EPIAID");
        m_epia_size = Setting("EPIASize");
        static const char* const kText[2] = {"EPIAInf1", "EPIAInf2"};
        for (int t = 0; t < 2; ++t) {
            const char* text = nullptr;
            m_epia_present[t] = m_flashapi_p->SFStringGet(kText[t], &text) && text != nullptr;
            m_epia_text[t] = m_epia_present[t] ? std::string(text) : std::string();
        }
    }
    CheckAreas();

    const UL k = m_style.control_blocks;
    if (m_style.adi) {
        m_data_blocks = m_img_blocks - m_usRBABlkAmount;
        for (UL b = m_dwBootLoaderBlks; b < 8; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
        for (UL b = m_data_blocks; b < m_data_blocks + k; ++b) m_flashapi_p->BlockFlagSet(1, b, true);
        for (UL b = m_usRBAStartNo + k; b < m_dev_blocks; ++b) m_flashapi_p->BlockFlagSet(1, b, false);
    } else {
        m_data_blocks = m_img_blocks - (m_usUBAStartNo + m_usRBABlkAmount);
        // The control blocks take part by their job numbers.
        for (UL b = m_data_blocks; b < m_data_blocks + k; ++b) {
            m_flashapi_p->BlockFlagSet(1, b, true);
            m_flashapi_p->BlockFlagSet(0, b, true);
        }
        // The image's last block is then the LPCB's source, not a job
        // block: its data is written with the LPCB.
        if (LpcbFromLastImageBlock() && m_dev_blocks - 1 >= m_data_blocks + k)
            m_flashapi_p->BlockFlagSet(1, m_dev_blocks - 1, false);
    }
    m_flashapi_p->BlockFlagsCommit();
}

void GbbmCore::CheckAreas() {
    const uint64_t D = m_dev_blocks, U = m_usUBAStartNo, L = m_UnlockedAreaStartBlk, R = m_usRBAStartNo,
                   N = m_usRBABlkAmount;
    struct Check {
        bool fails;
        const char* message;
    };
    if (m_style.adi) {
        const Check checks[] = {
            {m_img_blocks > D, "Image blks exceed device blks"},
            {R + N > D, "RBA area exceeds device size."},
            // The data blocks run up to D - N: a reserved area ending below
            // the device end would have them run over its control and
            // replacement blocks.
            {R + N != D, "RBA area is not at the end of the device"},
            {L < 8, "Start of second partition is below UBA start"},
            {L >= R, "Start of second partition overlaps with RBA area"},
            {m_dwBootLoaderBlks >= 8, "bootloader block size overlaps with XSR area"},
            {m_img_blocks < N + 8, "Image blks are fewer than the boot-loader area and the RBA area"},
        };
        for (const Check& c : checks)
            if (c.fails) Raise(EXC_GENERAL, __LINE__, m_style.file, c.message);
        return;
    }
    const Check checks[] = {
        {D < m_img_blocks, "Image blks exceed device blks"},
        {U >= D, "UBA area exceeds device size."},
        {R + N > D, "RBA area exceeds device size."},
        {R + N != D, "RBA area is not at the end of the device"},
        {R <= U && U <= R + N, "UBA start block is in RBA area."},
        {L < U, "Start of second partition is below UBA start"},
        {L >= R, "Start of second partition overlaps with RBA area"},
        {m_img_blocks < U + N, "Image blks are fewer than UBA start block plus RBA area blocks"},
    };
    for (const Check& c : checks)
        if (c.fails) Raise(EXC_GENERAL, __LINE__, m_style.file, c.message);
}

// ---- Placement ----

bool GbbmCore::CalculateReplacementBlks() {
    const UL R = m_usRBAStartNo, L = m_UnlockedAreaStartBlk, D = m_dev_blocks;
    const bool six = m_style.control_blocks == 6;
    const UL locked_from = m_style.adi ? 8 : 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        ReplacementWalk rba(*this, s, R, D - 1);
        bool ok = true;
        UL* ctl = m_ctl[s];
        if (six) {
            ok = rba.Down(&ctl[4]) && rba.Down(&ctl[5]) && rba.Up(&ctl[0]) && rba.Up(&ctl[1]) && rba.Up(&ctl[2]) &&
                 rba.Up(&ctl[3]);
        } else {
            ok = rba.Down(&ctl[2]) && rba.Up(&ctl[0]) && rba.Up(&ctl[1]);
        }
        BadBlkTable* list = m_bad_blk_table[s];
        for (UL i = 0; ok && list != nullptr && i < m_bad_blk_listed[s]; ++i) {
            const UL b = list[i].block_no;
            if (b >= R)
                list[i].aux = b;
            else if (b >= L)
                ok = rba.Up(&list[i].aux);
            else if (b >= locked_from)
                ok = rba.Down(&list[i].aux);
        }
        if (!ok) {
            Raise(EXC_UNSUPPORTED, __LINE__, m_style.file, "RBA table overflow");
            return true;
        }
        if (six)
            os::dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", s, static_cast<int>(ctl[2]), s,
                          static_cast<int>(ctl[4]));
    }
    return false;
}

void GbbmCore::BlockNumTranslate(UL block, UL* phys) {
    if (block > NumBlocksProgGet()) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
        return;
    }
    if (block >= m_data_blocks) {
        const UL e = block - m_data_blocks;
        if (e >= m_style.control_blocks) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_ctl[s][e];
        return;
    }
    if (m_style.adi && block < 8) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint64_t p = SkipWalk(s, block, 0);
            if (p >= m_dev_blocks) {
                Raise(EXC_GENERAL, __LINE__, m_style.file, "effective block number exceeds device size");
                return;
            }
            phys[s] = static_cast<UL>(p);
        }
        return;
    }
    uint64_t p = static_cast<uint64_t>(m_usUBAStartNo) + block;
    if (!m_style.adi && m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = static_cast<UL>(p);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (p >= m_dev_blocks) {
            Raise(EXC_GENERAL, __LINE__, m_style.file, "effective block number exceeds device size");
            return;
        }
        const BadBlkTable* list = m_bad_blk_table[s];
        for (UL i = 0; list != nullptr && i < m_bad_blk_listed[s]; ++i)
            if (list[i].block_no == p) {
                phys[s] = list[i].aux;
                break;
            }
    }
}

UL GbbmCore::NumWordsProgPerPageGet(UL block, UL /*page*/) {
    return (m_prog_spare || block >= m_data_blocks) ? m_page_size + m_spare_size : m_page_size;
}

UL GbbmCore::NumWordsReadPerPageGet(UL /*block*/, UL /*page*/) {
    return m_prog_spare == 1 ? m_page_size + m_spare_size : m_page_size;
}

int GbbmCore::BadBlocksReadNotify() {
    if (m_style.adi) os::dbgprintf("%s::Initialize\n", m_style.class_name);
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    if (m_style.adi) {
        bool stop = false;
        const UL padding = 8 - m_dwBootLoaderBlks;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            UL low = 0;
            for (UL i = 0; i < m_bad_blk_listed[s]; ++i)
                if (m_bad_blk_table[s][i].block_no < 8) ++low;
            if (low <= padding) continue;
            Log("There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on DUT%d \n",
                static_cast<int>(padding), 4 - s);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                stop = true;
        }
        if (stop) return 1;
    }
    return PCBBufferGenerate() ? 1 : 0;
}

// ---- Control pages ----

void GbbmCore::RefusePageSize() const {
    if (m_page_size == 256) {
        Raise(EXC_UNSUPPORTED, __LINE__, m_style.file, "Under development.");
        return;
    }
    os::dbgprintf("m_page_size = %d\n", static_cast<int>(m_page_size));
    Raise(EXC_UNSUPPORTED, __LINE__, m_style.file, "Not defined spare area.");
}

void GbbmCore::SpareBytes(uint8_t* page, unsigned kind) {
    uint8_t* spare = page + m_mainarea_sz_bytes;
    const UL ppb = m_pages_per_block;
    const UL number = kind == 0 ? m_usRBAStartNo * ppb
                      : kind == 2 ? (m_dev_blocks - 1) * ppb
                                  : m_usRBAStartNo * ppb + 2;
    if (m_page_size == 512 && m_data_width == 8) {
        XsrSpareArea(page, spare, kind, number);
        return;
    }
    if (m_page_size == 512 && m_data_width == 16) {
        if (m_style.spare16 == Spare16::kXsr) {
            XsrSpareArea(page, spare, kind, number);
        } else if (m_style.spare16 == Spare16::kFe5And21) {
            spare[5] = 0xFE;
            spare[21] = 0xFE;
        }
        return;
    }
    if (m_page_size == 1024 || m_page_size == 2048) {
        if (kind > m_style.large_max_kind) {
            os::dbgprintf("special_block = %d\n", static_cast<int>(kind));
            Raise(EXC_UNSUPPORTED, __LINE__, m_style.file, "Not a special block.");
            return;
        }
        LargeSpareHead(spare);
        if (m_style.large == LargeSpare::kPiaCode)
            BBMgr_GBBM2_PIA_RFS121_GetECC(page, spare + 8);
        else if (m_style.large == LargeSpare::kMakeEcc)
            BBMgr_ADI_XSR_GetECC(page, spare + 8, m_dev_word_size);
        return;
    }
    RefusePageSize();
}

bool GbbmCore::BuildSocketPages(int s) {
    const UL L = m_UnlockedAreaStartBlk, R = m_usRBAStartNo;
    const UL locked_from = m_style.adi ? 8 : 0;
    std::vector<MapEntry> unlocked, locked;
    for (UL i = 0; i < m_bad_blk_listed[s]; ++i) {
        const BadBlkTable& e = m_bad_blk_table[s][i];
        if (e.block_no >= L && e.block_no < R) unlocked.push_back({e.block_no, e.aux});
        if (e.block_no >= locked_from && e.block_no < L) locked.push_back({e.block_no, e.aux});
    }
    const unsigned quarters = m_mainarea_sz_bytes == 2048 ? m_style.map_quarters : 1;
    const size_t room = quarters * kMapEntriesPerSector;
    if (m_bad_blk_listed[s] >= m_style.map_limit || unlocked.size() > room || locked.size() > room) {
        Log("Map table is too small for %d blocks on DUT%d \n", static_cast<int>(m_bad_blk_listed[s]), s + 1);
        return false;
    }
    for (unsigned kind = 0; kind < m_style.kinds; ++kind) {
        uint8_t* page = KindBuffer(s, kind);
        std::memset(page, 0xFF, m_page_buf_bytes);
        switch (kind) {
            case 0: BuildHeader(page, "ULOCKPCH", m_ctl[s][m_style.upcb_header_slot]); break;
            case 1:
                if (m_style.partitions == PartitionRead::kNone) continue;  // a blank page, never written
                BuildPartitionPage(page, m_mainarea_sz_bytes,
                                   reinterpret_cast<const uint8_t*>(m_style.partition_signature),
                                   m_style.partition_version, m_part_table, m_partition_num,
                                   m_style.partition_fill_zero, 0x00);
                break;
            case 2: BuildHeader(page, "LOCKPCHD", m_ctl[s][m_style.lpcb_header_slot]); break;
            case 3: BuildMap(page, kUnlockedMapHeader, unlocked.data(), unlocked.size(), R, quarters); break;
            case 4: {
                const uint8_t header[4] = {0xFE, 0xFC, m_style.locked_map_flag, 0x00};
                BuildMap(page, header, locked.data(), locked.size(), R, quarters);
                break;
            }
            case 5:
                if (m_style.kind5_empty_map)
                    BuildMap(page, kUnlockedMapHeader, nullptr, 0, R, 1);
                else
                    BuildHeader(page, "ULOCKPCH", m_ctl[s][2]);
                break;
            case 6:
                BuildEpiaPage(page, m_epia_id, m_epia_size, m_epia_present[0] ? m_epia_text[0].c_str() : nullptr,
                              m_epia_present[1] ? m_epia_text[1].c_str() : nullptr);
                break;
        }
        SpareBytes(page, kind);
        if (SwapGenerated()) BBMgr_SwapEndian(page, m_page_buf_bytes, nullptr, 16);
    }
    return true;
}

bool GbbmCore::PCBBufferGenerate() {
    UL unit_bytes = 0;
    if (m_style.partition_units && m_partition_num > 0) {
        if (Setting("Partition Table Format start size") != 0) unit_bytes = m_pages_per_block * m_mainarea_sz_bytes;
    }
    for (size_t j = 0; j < m_partition_num; ++j) {
        m_part_table[j] = m_part_values[j];
        if (unit_bytes != 0) {
            m_part_table[j].start /= unit_bytes;
            m_part_table[j].length /= unit_bytes;
        }
    }
    if (CalculateReplacementBlks()) return true;
    bool stop = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!BuildSocketPages(s) &&
            m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            stop = true;
    }
    m_pages_built = true;
    return stop;
}

const GbbmPageMap* GbbmCore::PageMap() const {
    if (m_page_size == 512 && m_data_width == 8) return &m_style.map512x8;
    if (m_page_size == 512 && m_data_width == 16) return &m_style.map512x16;
    if (m_page_size == 1024 && m_data_width == 16) return &m_style.map2048x16;
    if (m_page_size == 2048 && m_data_width == 8) return &m_style.map2048x8;
    return nullptr;
}

uint8_t* GbbmCore::Assemble(int s, const CompiledRule& rule, const uint8_t* image) {
    uint8_t* buf = m_page_buf[s];
    std::memset(buf, 0xFF, m_page_buf_bytes);
    const size_t main = m_mainarea_sz_bytes;
    for (unsigned j = 0; j < rule.nsectors; ++j) {
        const Slot& x = rule.sectors[j];
        uint8_t* to = buf + j * kSector;
        switch (x.what) {
            case Slot::kFF: break;
            case Slot::kImage: std::memcpy(to, image + j * kSector, kSector); break;
            case Slot::kKind: std::memcpy(to, KindBuffer(s, x.kind) + x.part * kSector, kSector); break;
            case Slot::kCont: std::memcpy(to, KindBuffer(s, x.kind), 4); break;
            case Slot::kUpcb: {
                std::memcpy(to, KindBuffer(s, x.kind), kSector);
                // The block field as the swapped kind buffer holds it.
                const uint16_t upcb = static_cast<uint16_t>(m_ctl[s][0]);
                if (SwapGenerated())
                    bo::PutBE16(to + 10, upcb);
                else
                    bo::PutLE16(to + 10, upcb);
                break;
            }
            case Slot::kMark: to[4] = 0x01; to[5] = 0xF8; to[6] = 0x00; to[7] = 0x00; break;
        }
    }
    for (unsigned j = 0; j < rule.npieces; ++j) {
        const Slot& x = rule.pieces[j];
        uint8_t* to = buf + main + j * kPiece;
        switch (x.what) {
            case Slot::kImage: std::memcpy(to, image + main + j * kPiece, kPiece); break;
            case Slot::kKind: std::memcpy(to, KindBuffer(s, x.kind) + main + x.part * kPiece, kPiece); break;
            case Slot::kMark: to[4] = 0xFE; break;
            default: break;
        }
        const PieceCode code = m_rules_of->code;
        if (code == PieceCode::kEccGen3 && x.what != Slot::kFF) {
            EccGen3(buf + j * kSector, true);
            std::memcpy(to + 8, ecc_gen, 3);
        } else if (code == PieceCode::kGenM) {
            uint8_t e[3];
            ECC_GenM(e, buf + j * kSector, 16);
            to[8] = e[1];
            to[9] = e[0];
            to[10] = to[11];
            to[11] = e[2];
        }
    }
    return buf;
}

void GbbmCore::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    if (block > NumBlocksProgGet() || page >= m_pages_per_block) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
        return;
    }
    if (m_style.rebuild_at_start && block == 0 && page == 0 && m_is_initialized) PCBBufferGenerate();
    if (block < m_data_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    const UL e = block - m_data_blocks;
    if (e >= m_style.control_blocks) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
        return;
    }
    if (m_style.block511_line && block == 511) os::dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(e));
    const GbbmPageMap* map = PageMap();
    if (map == nullptr) {
        RefusePageSize();
        return;
    }
    if (map->rules == nullptr) {
        Raise(EXC_UNSUPPORTED, __LINE__, m_style.file, map->refusal);
        return;
    }
    if (m_rules_of != map) {
        m_rules.clear();
        const size_t nsectors = m_mainarea_sz_bytes / kSector;
        for (size_t i = 0; i < map->count; ++i) {
            CompiledRule r;
            if (!CompileRule(map->rules[i], &r) || r.nsectors != nsectors || r.npieces * kPiece > m_spare_sz_bytes) {
                Raise(EXC_ASSERT, __LINE__, m_style.file, "assert failed: page map rule");
                return;
            }
            m_rules.push_back(r);
        }
        m_rules_of = map;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (const CompiledRule& r : m_rules) {
        if (r.control != e || page < r.first_page || (r.last_page != kLastPage && page > r.last_page)) continue;
        const uint8_t* image = nullptr;
        if (r.needs_image) {
            DATA_MODE_E m = DATA_MODE_COMMON;
            uint8_t* d[MAX_SOCKET_NUM] = {};
            if (LpcbFromLastImageBlock() && e == 2)
                PageDataGetExtra(m_dev_blocks - 1, page, m, d, window);
            else
                BadBlockMgr::PageDataGet(block, page, m, d, window);
            image = d[0];
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Assemble(s, r, image);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_ff_page;
}

void GbbmCore::PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) {
    if (!m_style.lpcb_location) {
        BadBlockMgr::PageDataGetRead(block, page, data, window);
        return;
    }
    DATA_MODE_E mode = DATA_MODE_COMMON;
    uint8_t* d[MAX_SOCKET_NUM] = {};
    // A read-back stores the LPCB where its data comes from.
    if (LpcbFromLastImageBlock() && block == m_data_blocks + 2)
        PageDataGetExtra(m_dev_blocks - 1, page, mode, d, window);
    else
        BadBlockMgr::PageDataGet(block, page, mode, d, window);
    data = d[0];
}

void GbbmCore::PageDataGetExtra(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    const uint64_t bytes = m_page_bytes;
    const uint64_t o = (static_cast<uint64_t>(block) * m_pages_per_block + page) * bytes;
    if (o >= static_cast<uint64_t>(m_img_blocks) * m_pages_per_block * bytes || page >= m_pages_per_block) {
        Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
        return;
    }
    mode = DATA_MODE_COMMON;
    uint8_t* p = nullptr;
    const uint64_t first = window.ImageOffset();
    const uint64_t window_bytes =
        window.end_data_p >= window.beg_data_p ? static_cast<uint64_t>(window.end_data_p - window.beg_data_p) + 1 : 0;
    if (window.beg_data_p != nullptr && o >= first && o + bytes <= first + window_bytes) {
        p = window.beg_data_p + (o - first);
    } else {
        m_extra_page.assign(m_page_bytes, 0xFF);
        if (m_flashapi_p->ImageBufGet(o, m_extra_page.data(), m_page_bytes) < m_page_bytes) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
            return;
        }
        p = m_extra_page.data();
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
}

// ---- Style rows ----

#include "GbbmMaps.h"

namespace gbbm {

GbbmStyle ThreeBlockStyle(const char* class_name, const char* file) {
    GbbmStyle s{};
    s.class_name = class_name;
    s.file = file;
    s.control_blocks = 3;
    s.os_settings = true;
    s.partitions = PartitionRead::kNone;
    s.partition_signature = "XSRPARTI";
    s.partition_version = 0x00011000;
    s.kinds = 5;
    s.upcb_header_slot = 1;
    s.lpcb_header_slot = 2;
    s.locked_map_flag = 1;
    s.spare16 = Spare16::kFF;
    s.large = LargeSpare::kPlain;
    s.large_max_kind = 4;
    s.map_limit = 128;
    s.map_quarters = 1;
    s.map512x8 = maps::Map(maps::kGbbm2x8);
    s.map512x16 = maps::Map(maps::kGbbm2x16);
    s.map2048x16 = maps::Map(maps::kGbbm2Large);
    s.map2048x8 = maps::Refused("Under development.");
    return s;
}

GbbmStyle SixBlockStyle(const char* class_name, const char* file) {
    GbbmStyle s = ThreeBlockStyle(class_name, file);
    s.ctor_line = true;
    s.control_blocks = 6;
    s.os_settings = false;
    s.block511_line = true;
    s.upcb_header_slot = 3;
    s.lpcb_header_slot = 4;
    s.spare16 = Spare16::kFe5And21;
    s.map512x8 = maps::Map(maps::kSixx8);
    s.map512x16 = maps::Map(maps::kSixx16);
    s.map2048x16 = maps::Map(maps::kPiaLarge);
    s.map2048x8 = maps::Map(maps::kPiaLarge);
    return s;
}

}  // namespace gbbm
