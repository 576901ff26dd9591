#include "imx/ImxTemplate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "LM_Phapi.h"
#include "MtdBBTable.h"
#include "ReplacementWalk.h"
#include "platform/os.h"

namespace {
const UL UNUSED = 0xFFFFFFFFu;
}

BBMgr_GMPF_NFC_BBT_ECC::BBMgr_GMPF_NFC_BBT_ECC(const ImxStyle& imx, BBMGR_SCHEME_CTOR_PARAMS)
    : BBMgr_QmpEngine(*imx.qmp, BBMGR_SCHEME_CTOR_ARGS), m_imx(imx) {
    m_debug_level = imx.debug_default;
}

// The page buffers, the table information and the mark table go back to the
// host with their owners.
BBMgr_GMPF_NFC_BBT_ECC::~BBMgr_GMPF_NFC_BBT_ECC() = default;

void BBMgr_GMPF_NFC_BBT_ECC::Log(const char* fmt, ...) const {
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    m_flashapi_p->EvtLogWrite(text);
}

void BBMgr_GMPF_NFC_BBT_ECC::Debug(const char* fmt, ...) const {
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    os::dbgprintf("%s", text);
}

void BBMgr_GMPF_NFC_BBT_ECC::Report(int s, UL address, UL data) {
    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), address,
                                       static_cast<uint16_t>(data)) == 0)
        m_stop = true;
}

bool BBMgr_GMPF_NFC_BBT_ECC::Active(int s) const { return (::ActiveDUTMaskGet() >> s) & 1u; }

bool BBMgr_GMPF_NFC_BBT_ECC::ListedBad(int s, UL block) const {
    const UL listed = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
    for (UL k = 0; k < listed; ++k)
        if (m_bad_blk_table[s][k].block_no == block) return true;
    return false;
}

unsigned BBMgr_GMPF_NFC_BBT_ECC::DropListedBad(UL block, DATA_MODE_E& mode, uint8_t** data) {
    UL phys[MAX_SOCKET_NUM] = {};
    BlockNumTranslate(block, phys);
    unsigned dropped = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!ListedBad(s, phys[s])) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
        dropped |= 1u << s;
    }
    return dropped;
}

// ---------------------------------------------------------------------------
// Initialize.

void BBMgr_GMPF_NFC_BBT_ECC::Initialize() {
    m_bbt_enabled = 0;
    if (m_imx.reads_bbt_enabled) {
        if (m_imx.bbt_enabled_mandatory)
            SFValueGetPrivate("BBT Enabled", &m_bbt_enabled, __LINE__, m_imx.file);
        else
            m_flashapi_p->SFValueGet("BBT Enabled", &m_bbt_enabled);
        if (m_bbt_enabled > 1) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "BBT Enabled %u is neither 0 (tables on) nor 1 (tables off).",
                          static_cast<unsigned>(m_bbt_enabled));
            Fail(EXC_GENERAL, __LINE__, msg);
            return;
        }
    }
    UL shown = m_bbt_enabled;
    if (m_imx.own_setting != nullptr) {
        m_own_setting = m_imx.own_setting_default;
        if (m_imx.own_setting_mandatory)
            SFValueGetPrivate(m_imx.own_setting, &m_own_setting, __LINE__, m_imx.file);
        else
            m_flashapi_p->SFValueGet(m_imx.own_setting, &m_own_setting);
        shown = m_own_setting;
    }
    m_debug_level = m_imx.debug_default;
    m_flashapi_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
    if (m_imx.banner != nullptr)
        Log(m_imx.banner, __DATE__, __TIME__, static_cast<int>(shown), static_cast<int>(m_debug_level));

    // The table has to fit its page: a device with more blocks than the page
    // describes would have its entries written over the signature.
    if (m_imx.table_blocks != 0 && TableCapacityBlocks() < m_dev_blocks) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "The bad block table page describes %u blocks, the device has %u.",
                      static_cast<unsigned>(TableCapacityBlocks()), static_cast<unsigned>(m_dev_blocks));
        Fail(EXC_GENERAL, __LINE__, msg);
        return;
    }

    CheckPartitions();
    BBMgr_QmpEngine::Initialize();

    const UL page_bytes = m_page_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_table_page[s] != nullptr) continue;
        m_table_page[s] = m_page_buf[s].Allocate(m_flashapi_p, page_bytes);
        if (m_table_page[s] == nullptr) {
            Fail(EXC_GENERAL, __LINE__, "Malloc is not successful.");
            return;
        }
    }
    if (m_bb_info == nullptr) {
        m_bb_info = m_bb_info_buf.Allocate(m_flashapi_p, m_dev_blocks);
        if (m_bb_info == nullptr) {
            Fail(EXC_GENERAL, __LINE__, "Malloc is not successful.");
            return;
        }
        std::memset(m_bb_info, 0, m_dev_blocks);
    }
    SetFlags();
    if (!m_mark.built()) BuildMarkTable();
}

// The partition checks in the template's order and words; the engine's own
// checks then find nothing more.
void BBMgr_GMPF_NFC_BBT_ECC::CheckPartitions() {
    const QmpStyle& q = *m_imx.qmp;
    UL prev_end = UNUSED;
    m_num_partitions = 0;
    for (UL j = 0; j < 16; ++j) {
        char name[48];
        UL start = 0, end = 0, length = 0;
        std::snprintf(name, sizeof name, q.start_fmt, static_cast<int>(j + 1));
        SFValueGetPrivate(name, &start, __LINE__, q.file);
        std::snprintf(name, sizeof name, q.end_fmt, static_cast<int>(j + 1));
        SFValueGetPrivate(name, &end, __LINE__, q.file);
        std::snprintf(name, sizeof name, q.length_fmt, static_cast<int>(j + 1));
        SFValueGetPrivate(name, &length, __LINE__, q.file);
        if (end != UNUSED) {
            if (end >= m_dev_blocks) {
                Fail(EXC_GENERAL, __LINE__, "Partition End Address exceeds device size.");
                return;
            }
            if (end < start) {
                Fail(EXC_GENERAL, __LINE__, "Partition Start address exceeds end address.");
                return;
            }
            if (m_imx.length_check && end - start + 1 < length) {
                Fail(EXC_GENERAL, __LINE__, m_imx.length_msg);
                return;
            }
            const bool checked = m_imx.variant != IMX_VECC || start != UNUSED;
            if (j > 0 && checked && start <= prev_end) {
                Fail(EXC_GENERAL, __LINE__, "Partition overlap.");
                return;
            }
        }
        if (start != UNUSED) m_num_partitions = static_cast<int>(j + 1);
        prev_end = end;
    }
}

// Every block off (the engine), each data partition's Length blocks from its
// Start on (the engine), and the table partition's blocks from its End down.
// The table partition's blocks from its Start up that stay out of the job
// are its reserve: the engine's image check refuses data there, as in every
// other partition's reserve, since nothing would be written for it.
void BBMgr_GMPF_NFC_BBT_ECC::SetFlags() {
    const auto& parts = Partitions();
    if (m_num_partitions > 0) {
        const Partition& t = parts[static_cast<size_t>(m_num_partitions - 1)];
        UL top = 0;
        if (m_imx.variant == IMX_V25)
            top = 4;
        else if ((m_imx.variant == IMX_V35 || m_imx.variant == IMX_VMECC) && TableOn())
            top = t.length;
        if (top != 0) {
            for (UL k = 0; k < t.length; ++k) ExcludeBlock(t.start + k);
            for (UL k = 0; k < top && k <= t.end && t.end - k >= t.start; ++k) m_flashapi_p->BlockFlagSet(1, t.end - k, true);
        }
    }
    m_flashapi_p->BlockFlagsCommit();
}

void BBMgr_GMPF_NFC_BBT_ECC::BuildMarkTable() {
    if (m_data_width != 8 && m_data_width != 16) {
        Fail(EXC_GENERAL, __LINE__,
             m_imx.variant == IMX_V25 ? "device data width specified niether 16 nor 8!?"
                                      : "device data width specified nither 16 nor 8!?");
        return;
    }
    const bool wide = m_data_width == 16;
    const bool small = m_page_size * m_dev_word_size == 512;
    std::vector<bbmark::Entry> e;
    UL offset = 0;
    // The table has 64 entries, the last one its end code.
    auto refused = [&]() {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Bad Block Marker Offset %u lies outside the 63 checked spare words.",
                      static_cast<unsigned>(offset));
        Fail(EXC_GENERAL, __LINE__, msg);
    };
    if (m_imx.variant == IMX_V25) {
        const UL dflt = (!wide && small) ? 5 : 0;
        offset = dflt;
        m_flashapi_p->SFValueGet("Bad Block Marker Offset", &offset);
        if (offset >= 63) return refused();
        const uint16_t code = wide ? bbmark::WORD_GOOD : bbmark::LOW_GOOD;
        e.push_back({dflt, code});
        e.push_back({wide ? offset / 2 : offset, code});
    } else {
        UL special = 0, masks = 0;
        m_flashapi_p->SFValueGet("Special BB Mark Valid", &special);
        m_flashapi_p->SFValueGet("Bad Block Marker Offset", &offset);
        m_flashapi_p->SFValueGet("Bad Block Mark Masks", &masks);
        if (special != 0 && offset >= 63) return refused();
        uint16_t code = wide ? bbmark::WORD_GOOD : bbmark::LOW_GOOD;
        if (wide && masks == 1) code = bbmark::LOW_GOOD;
        if (wide && masks == 2) code = bbmark::HIGH_GOOD;
        if (!wide) {
            e.push_back({small ? 5u : 0u, code});
        } else {
            e.push_back({0, code});
            if (small) e.push_back({5, code});
        }
        if (special != 0) e.push_back({offset, code});
    }
    m_mark.Build(*this, 128, 64, e.data(), e.size(), m_imx.file);
}

// ---------------------------------------------------------------------------
// Power-up: the maps.

const char* BBMgr_GMPF_NFC_BBT_ECC::ShortageFormat(UL index, UL bad, UL reserve) const {
    if (m_imx.variant == IMX_V28 && index < 2) return bad > 3 ? "Not enough good blocks in partition %d on DUT%d \n" : nullptr;
    // The MECC table partition is no skip partition: its own check follows
    // in MapTablePartition.
    if (m_imx.variant == IMX_VMECC && TableOn() && static_cast<int>(index) + 1 == m_num_partitions) return nullptr;
    // Boot partitions keep their blocks in place: short only when no good
    // block is left.
    if (m_imx.variant == IMX_VDAVINCI && index < 2)
        return bad >= Partitions()[index].size ? "Not enough good blocks in partition %d on DUT%d \n" : nullptr;
    return BBMgr_QmpEngine::ShortageFormat(index, bad, reserve);
}

int BBMgr_GMPF_NFC_BBT_ECC::BadBlocksReadNotify() {
    const bool stopped_by_scan = m_stop;
    m_stop = false;
    if (m_imx.variant == IMX_VECC) {
        m_debug_level = 0;
        m_flashapi_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
    }
    if (BadBlockMgr::BadBlocksReadNotify() != 0) return 1;
    if (MapBlocks()) m_stop = true;
    if (m_imx.table_blocks != 0 && TableOn() && m_num_partitions > 0)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapTablePartition(s);
    MapsBuilt();
    const bool print = m_imx.variant != IMX_V25 && (m_imx.print_always || m_debug_level != 0);
    if (print) {
        for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) {
            if (!Active(s)) continue;
            for (int j = 0; j < m_num_partitions; ++j) PrintPartitionTable(s, j);
        }
        for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) PrintMappedBlocks(s);
    }
    return (m_stop || stopped_by_scan) ? 1 : 0;
}

// The table partition: job block D - 1 (IMX25: D - 1 down to D - 4) to the
// highest good blocks of the partition; the engine mapped it as data, so its
// blocks go back to themselves first.
bool BBMgr_GMPF_NFC_BBT_ECC::MapTablePartition(int s) {
    UL* map = MapOf(s);
    if (map == nullptr) return true;
    const UL D = m_dev_blocks;
    const int j = m_num_partitions - 1;
    const Partition& t = Partitions()[static_cast<size_t>(j)];
    for (UL b = t.start; b <= t.end && b < D; ++b) map[b] = b;
    const UL bad = BadCount(s, static_cast<UL>(j));
    auto fail = [&]() {
        Log(m_imx.table_short_fmt, static_cast<int>(bad), j, static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
        Report(s, bad, 0x4444);
        return false;
    };
    ReplacementWalk walk(*this, s, t.start, t.end);
    if (m_imx.variant != IMX_V25) {
        // The other job blocks of the table partition the job writes (the
        // mirror among them) stay on their own device blocks: the table must
        // not land on one of them, or two pages would go to the same page of
        // a block.
        for (UL k = 0; k < t.length && k <= t.end - t.start; ++k) {
            const UL b = KeptTableBlock(t, k);
            if (b != D - 1) walk.Claim(b);
        }
    }
    if (m_imx.variant == IMX_V25) {
        UL done = 0;
        for (UL k = D - 1; done < 4 && k >= t.start && k <= D - 1; --k, ++done) {
            UL c = 0;
            if (!walk.Down(&c)) return fail();
            map[k] = c;
            if (k != c)
                Debug("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", 4 - s, static_cast<int>(k),
                      static_cast<int>(c));
            if (k - c > 4) return fail();
            if (k == 0) break;
        }
        if (done < 4) return fail();
    } else {
        if (t.end <= t.start) return fail();
        UL c = 0;
        if (!walk.Down(&c)) return fail();
        map[D - 1] = c;
        if (c != D - 1) Log("Mapped socket: %d  BB/PP-table blocks to: %d ", 4 - s, static_cast<int>(c));
    }
    // The next power-up reads back only the top four blocks.
    if (map[D - 1] + 4 < D) {
        Log("BB-table block %d on DUT%d lies below the blocks read back at power-up (from %d)",
            static_cast<int>(map[D - 1]), static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)),
            static_cast<int>(D - 4));
        Report(s, map[D - 1], 1);
        return false;
    }
    return true;
}

// The k-th job block of the table partition the job writes besides the
// table block: the top Length blocks where the table pages take them
// (SetFlags), else the partition's data blocks from its Start on.
UL BBMgr_GMPF_NFC_BBT_ECC::KeptTableBlock(const Partition& t, UL k) const {
    const bool top = m_imx.variant == IMX_V35 || m_imx.variant == IMX_VMECC;
    return top ? t.end - k : t.start + k;
}

// Job blocks of the table partition other than the table block keep their
// own device blocks; where a socket lists that block bad it gets no data.
void BBMgr_GMPF_NFC_BBT_ECC::KeepTablePartitionOffBadBlocks(UL block, DATA_MODE_E& mode, uint8_t** data) {
    if (m_imx.table_blocks == 0 || m_imx.variant == IMX_V25 || !TableOn() || m_num_partitions <= 0) return;
    const Partition& t = Partitions()[static_cast<size_t>(m_num_partitions - 1)];
    if (block < t.start || block > t.end || block == m_dev_blocks - 1) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const UL* map = MapOf(s);
        const UL phys = map != nullptr ? map[block] : block;
        if (phys >= m_dev_blocks || !ListedBad(s, phys)) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
    }
}

void BBMgr_GMPF_NFC_BBT_ECC::PrintPartitionTable(int s, int j) {
    if (j == 0) Log("Skt P StartB EndB Size BB");
    const Partition& p = Partitions()[static_cast<size_t>(j)];
    if (!p.used()) return;
    Log("%3X %1X %4d %4d %4d %4d", 4 - s, j, static_cast<int>(p.start), static_cast<int>(p.end),
        static_cast<int>(p.length), static_cast<int>(BadCount(s, static_cast<UL>(j))));
}

void BBMgr_GMPF_NFC_BBT_ECC::PrintMappedBlocks(int s) {
    const UL* map = MapOf(s);
    if (map == nullptr || m_bad_blk_table[s] == nullptr) return;
    for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
        const UL b = m_bad_blk_table[s][k].block_no;
        if (b >= m_dev_blocks) continue;
        const bool plain = m_imx.variant == IMX_VMECC || m_imx.variant == IMX_VIECC;
        if (map[b] == b && m_imx.variant == IMX_VDAVINCI) {
            if (m_debug_level > 1) Log("SKT:%d, Blocks mapped %d --> Not used", 4 - s, static_cast<int>(b));
        } else if (map[b] == b && m_imx.variant != IMX_VECC && !plain)
            Log("SKT:%d, Blocks mapped %d --> Not used", 4 - s, static_cast<int>(b));
        else
            Log("SKT:%d, Blocks mapped %d --> %d", 4 - s, static_cast<int>(b), static_cast<int>(map[b]));
    }
}

// A job block maps to a device block of the socket's map; one that ran past
// the device (a partition short of good blocks) has none.
void BBMgr_GMPF_NFC_BBT_ECC::BlockNumTranslate(UL block, UL* phys) {
    if (block > m_dev_blocks - 1) {
        Fail(EXC_UNSUPPORTED, __LINE__, "Wrong Block # Passed In");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const UL* map = MapOf(s);
        phys[s] = map != nullptr ? map[block] : block;
        if (phys[s] >= m_dev_blocks && Active(s)) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "No device block for block %u on Skt%d", static_cast<unsigned>(block),
                          4 - s);
            Fail(EXC_OUT_OF_RANGE, __LINE__, msg);
            return;
        }
    }
}

UL BBMgr_GMPF_NFC_BBT_ECC::GetPreProgBlock(UL /*index*/, UL* phys) {
    const UL D = m_dev_blocks;
    BlockNumTranslate(D - 1, phys);
    Log(m_imx.preprog_fmt, static_cast<int>(D - 1));
    return D - 1;
}

// ---------------------------------------------------------------------------
// Power-up: the table scan.

int BBMgr_GMPF_NFC_BBT_ECC::BB_InitialHandleBBMark() {
    m_bbt_index = -1;
    if (m_bb_info != nullptr) std::memset(m_bb_info, 0, m_dev_blocks);
    // Every scan decides afresh which sockets carry a table.
    for (UL& b : m_bbt_block) b = kNoTable;
    m_stop = false;
    return 1;
}

int BBMgr_GMPF_NFC_BBT_ECC::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || index > 3) return 0;
    block = static_cast<int>(m_dev_blocks) - 4 + index;
    page = 0;
    return 1;
}

int BBMgr_GMPF_NFC_BBT_ECC::BB_TableAnalyzeResult(int index, uint16_t** buffers) {
    if (index < 0 || index > 3) return 0;
    if (m_imx.variant == IMX_VECC) {
        m_debug_level = 0;
        m_flashapi_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
    }
    const UL D = m_dev_blocks;
    const UL T = D - 4 + static_cast<UL>(index);
    if (m_debug_level > 0 && index == 0) {
        if (m_imx.variant == IMX_VECC)
            Log("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index, static_cast<unsigned>(T));
        else
            Log("%s- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", m_imx.trace_name, index, static_cast<unsigned>(T),
                static_cast<unsigned>(m_page_size));
    }
    if (m_debug_level > 2 && index < 10 && m_imx.variant != IMX_VECC)
        Log("%s- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", m_imx.trace_name, index, static_cast<unsigned>(T),
            static_cast<unsigned>(m_page_size));
    std::vector<uint8_t> raw(m_page_sz_bytes);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s) || buffers == nullptr || buffers[s] == nullptr || m_table_page[s] == nullptr) continue;
        uint8_t* page = m_table_page[s];
        ReadPortCopy(page, buffers[s], m_page_size + m_spare_size);
        std::memcpy(raw.data(), page, m_page_sz_bytes);
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
        if (m_debug_level > 1)
            Log("%s- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", m_imx.trace_name, s,
                static_cast<unsigned>(T), index, static_cast<unsigned>(m_page_size),
                static_cast<unsigned>(::ActiveDUTMaskGet()), s, page[512 % m_page_sz_bytes],
                page[513 % m_page_sz_bytes]);
        // A page counts only with its signature and a good code: a damaged
        // copy contributes nothing.
        if (!TablePageValid(raw.data(), page)) continue;
        if (m_debug_level > 0) Log("BB-Signature found in device: %d  block: %d  index: %d", 4 - s, static_cast<int>(T), index);
        for (UL u = 0; u < m_page_sz_bytes && 4 * u < D; ++u) {
            const UL at = TableByteOffset(u);
            if (at == kNoTableByte || at >= m_page_sz_bytes) break;
            const uint8_t byte = page[at];
            if (byte == 0xFF) continue;
            for (UL e = 0; e < 4 && 4 * u + e < D; ++e) {
                if (MtdBBTable::Entry(&byte, e) == 3u) continue;
                const UL b = 4 * u + e;
                if (b != T) {
                    m_bb_info[b] |= static_cast<uint8_t>(1u << s);
                    continue;
                }
                // The table marks its own block bad.
                const UL ofst = (u / 512) * 16;
                if (m_imx.variant == IMX_VMECC) {
                    // The table block (job block D - 1) is erased and
                    // written again, whatever the debug level.
                    if (m_debug_level >= 1)
                        Log("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", 4 - s,
                            static_cast<int>(T), index);
                    m_flashapi_p->BlockFlagSet(0, D - 1, true);
                    m_flashapi_p->BlockFlagSet(1, D - 1, true);
                    m_flashapi_p->BlockFlagsCommit();
                } else if (m_imx.variant == IMX_V25) {
                    Debug("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n", 4 - s,
                          static_cast<int>(T), index);
                    m_flashapi_p->BlockFlagSet(0, T, true);
                    m_flashapi_p->BlockFlagSet(1, T, true);
                    m_flashapi_p->BlockFlagsCommit();
                } else if (m_debug_level == 1) {
                    Log("BBmark found: s:%d b:%d i:%d ofst:%x, Disabling Erase & Program for BBTABLE block.", 4 - s,
                        static_cast<int>(T), index, static_cast<unsigned>(ofst));
                    m_flashapi_p->BlockFlagSet(0, D - 1, false);
                    m_flashapi_p->BlockFlagSet(1, D - 1, false);
                    m_flashapi_p->BlockFlagsCommit();
                } else if (m_debug_level >= 2) {
                    Log("BBmark found: s:%d b:%d i:%d ofst:%x, Enabling Erase & Program for BBTABLE block.", 4 - s,
                        static_cast<int>(T), index, static_cast<unsigned>(ofst));
                    m_flashapi_p->BlockFlagSet(0, D - 1, true);
                    m_flashapi_p->BlockFlagSet(1, D - 1, true);
                    m_flashapi_p->BlockFlagsCommit();
                }
            }
        }
        m_bbt_block[s] = T;
        m_bbt_index = index;
    }
    return 1;
}

int BBMgr_GMPF_NFC_BBT_ECC::BB_GetBadBlockInfo(uint8_t* info) {
    if (info == nullptr || m_bbt_index == -1 || m_bb_info == nullptr) return 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s) || m_bbt_block[s] != kNoTable) continue;
        Log("Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_bbt_index));
        // Answer 0 ends the power-up (BadBlocksReadNotify answers stop).
        Report(s, 0x4242, 1);
    }
    std::memcpy(info, m_bb_info, m_dev_blocks);
    return 1;
}

void BBMgr_GMPF_NFC_BBT_ECC::SwapEndianBuff(uint8_t* buffer, UL length) {
    for (UL k = 0; k + 1 < length; k += 2) {
        const uint8_t t = buffer[k];
        buffer[k] = buffer[k + 1];
        buffer[k + 1] = t;
    }
}

// The scan hands over the words the read port gave, as values: on an 8-bit
// device the data byte is each word's low byte; a 16-bit word is laid out
// high byte first, as the controller's memory holds it, for the swap that
// follows to give the device's byte order.
void BBMgr_GMPF_NFC_BBT_ECC::ReadPortCopy(uint8_t* dst, const uint16_t* words, UL count) {
    if (m_dev_word_size == 2) {
        for (UL k = 0; k < count; ++k) {
            dst[2 * k] = static_cast<uint8_t>(words[k] >> 8);
            dst[2 * k + 1] = static_cast<uint8_t>(words[k]);
        }
    } else {
        for (UL k = 0; k < count; ++k) dst[k] = static_cast<uint8_t>(words[k]);
    }
}

// The shared table-page copy (read-port words as values; width 8 the low
// byte of each word, width 16 high byte first), under this family's own
// error text for a width that is neither.
void BBMgr_GMPF_NFC_BBT_ECC::Flexmemcpy(uint8_t* dst, uint8_t* src, UL words, uint8_t width) {
    if (width == 0) width = static_cast<uint8_t>(m_dev_word_size * 8);
    if (width != 8 && width != 16) {
        Fail(EXC_GENERAL, __LINE__, "Flexmemcpy Error\n");
        return;
    }
    BBTable_Flexmemcpy(dst, src, words, width);
}
