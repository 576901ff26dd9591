#include "Murmexton2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "Codecs.h"
#include "platform/os.h"

namespace {

using Z = MurmZone;
using S = MurmSlot;

constexpr MurmBlock B(int32_t k) { return {k, false, 0}; }
constexpr MurmBlock BD(int32_t k) { return {k, true, 0}; }
constexpr MurmBlock BDL(int32_t k) { return {k, true, -1}; }  // D - 398 L + k

const MurmZone kZones0[] = {
    {Z::kSkip0, B(0), B(0)},          {Z::kSkip, B(1), B(64)},          {Z::kDynamic, B(65), B(81)},
    {Z::kOutside, B(82), B(192)},     {Z::kSkip, B(193), B(448)},       {Z::kSkip, B(449), B(512)},
    {Z::kSkip, B(513), BD(-1525)},    {Z::kLanguage, BD(-1524), BD(-331)}, {Z::kSkip, BD(-330), BD(-1)},
};
const uint8_t kSizes0[] = {2, 2, 2, 2, 2, 2, 2, 3};
const MurmSlot kSlots0[] = {
    {0, S::kFirstGood, B(1), 0, 0},   {1, S::kFixed, B(65), 0, 0},      {2, S::kDynamic, B(0), 0, 0},
    {3, S::kDynamic, B(0), 0, 2},     {4, S::kDynamic, B(0), 1, 0},     {5, S::kDynamic, B(0), 1, 2},
    {6, S::kDynamic, B(0), 2, 0},     {7, S::kDynamic, B(0), 2, 2},     {8, S::kDynamic, B(0), 3, 0},
    {9, S::kDynamic, B(0), 3, 2},     {10, S::kDynamic, B(0), 4, 0},    {11, S::kDynamic, B(0), 4, 2},
    {12, S::kDynamic, B(0), 5, 0},    {13, S::kDynamic, B(0), 5, 2},    {14, S::kDynamic, B(0), 6, 0},
    {15, S::kDynamic, B(0), 6, 2},    {16, S::kDynamic, B(0), 7, 0},    {17, S::kDynamic, B(0), 7, 3},
    {18, S::kDynamic, B(0), 7, 3},    {19, S::kFixed, B(193), 0, 0},    {20, S::kFirstGood, B(193), 0, 0},
    {21, S::kFixed, B(449), 0, 0},    {22, S::kFirstGood, B(449), 0, 0}, {23, S::kFixed, B(513), 0, 0},
    {24, S::kFixed, BD(-330), 0, 0},  {25, S::kFixed, BD(0), 0, 0},
};
const MurmDynTable kDyn0[] = {{79, 90, 7}};

const MurmZone kZones1[] = {
    {Z::kSkip0, B(0), B(0)},          {Z::kSkip, B(1), B(64)},         {Z::kDynamic, B(65), B(87)},
    {Z::kOutside, B(88), B(128)},     {Z::kSkip, B(129), B(384)},      {Z::kSkip, B(385), B(448)},
    {Z::kSkip, B(449), BDL(-1)},      {Z::kLanguage, BDL(0), BD(-1)},
};
const uint8_t kSizes1[] = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4};
const MurmSlot kSlots1[] = {
    {0, S::kFirstGood, B(1), 0, 0},   {1, S::kFixed, B(65), 0, 0},      {2, S::kDynamic, B(0), 0, 0},
    {3, S::kDynamic, B(0), 1, 0},     {4, S::kDynamic, B(0), 1, 2},     {5, S::kDynamic, B(0), 2, 0},
    {6, S::kDynamic, B(0), 2, 2},     {7, S::kDynamic, B(0), 3, 0},     {8, S::kDynamic, B(0), 3, 2},
    {9, S::kDynamic, B(0), 4, 0},     {10, S::kDynamic, B(0), 4, 2},    {11, S::kDynamic, B(0), 5, 0},
    {12, S::kDynamic, B(0), 5, 2},    {13, S::kDynamic, B(0), 6, 0},    {14, S::kDynamic, B(0), 6, 2},
    {15, S::kDynamic, B(0), 7, 0},    {16, S::kDynamic, B(0), 7, 2},    {17, S::kDynamic, B(0), 8, 0},
    {18, S::kDynamic, B(0), 8, 4},    {19, S::kDynamic, B(0), 9, 0},    {20, S::kDynamic, B(0), 9, 4},
    {21, S::kDynamic, B(0), 9, 4},    {22, S::kFixed, B(129), 0, 0},    {23, S::kFirstGood, B(129), 0, 0},
    {24, S::kFixed, B(385), 0, 0},    {25, S::kFirstGood, B(385), 0, 0}, {26, S::kFixed, B(449), 0, 0},
};
const MurmDynTable kDyn1[] = {{80, 0, 8}, {84, 10, 9}};

// Offsets of a language region's source blocks: the three address blocks
// (0, 1, 68) and their code blocks (2, 3, 69).
const UL kLangSources[6] = {0, 1, 2, 3, 68, 69};

}  // namespace

const Murmexton2Style kMurmexton2 = {"BBMgr_Murmexton2", "..\\BBMgr_Murmexton2", false,
                                     kZones0, 9, kSizes0, 8, kSlots0, 26, kDyn0, 1, 0, 193, BD(-1524), B(2037)};
const Murmexton2Style kMurmexton2_1 = {"BBMgr_Murmexton2_1", "..\\BBMgr_Murmexton2_1_27", true,
                                       kZones1, 8, kSizes1, 10, kSlots1, 27, kDyn1, 2, 20, 129, BDL(0), {449, false, 1}};

const char* BBMgr_Murmexton2Core::m_spec_func_language = "Murmexton2 - language cnt";

void Murmexton2PatchTable(const uint8_t* source, uint8_t* address_copy, uint8_t* code_copy, uint32_t bytes,
                          uint32_t A, MurmTargetFn target, void* context) {
    if (A == 0) return;
    for (uint32_t o = 0; o + 4 <= bytes; o += 4) {
        const uint32_t v = bo::GetBE32(source + o);
        if (v == 0xFFFFFFFFu) continue;
        const uint32_t blk = v / A;
        const uint32_t t = target(context, blk);
        if (t == blk) continue;
        const uint32_t nv = v + A * (t - blk);  // modulo 2^32 as the target's u32
        bo::PutBE32(address_copy + o, nv);
        uint8_t raw[4];
        bo::PutBE32(raw, nv);
        bo::PutBE32(code_copy + o, tools_calculate_ecc(raw, 4));
    }
}

BBMgr_Murmexton2Core::BBMgr_Murmexton2Core(const Murmexton2Style& style, UL dev_blocks, UL img_blocks,
                                           UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                                           FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                                           UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size,
                                           UL mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                 data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                 mark_offset),
      m_style(style) {
    m_MainBytes = m_mainarea_sz_bytes;
    m_SpareBytes = m_spare_sz_bytes;
    m_PageBytes = m_page_bytes;
    m_BlockBytes = m_PageBytes * m_pages_per_block;
    m_AddrBytes = m_MainBytes * m_pages_per_block;
}

BBMgr_Murmexton2Core::~BBMgr_Murmexton2Core() { os::dbgprintf("%s: dtor\n", m_style.name); }

UL BBMgr_Murmexton2Core::Eval(const MurmBlock& b) const {
    int64_t v = b.k;
    if (b.d) v += m_dev_blocks;
    v += static_cast<int64_t>(b.l) * kRegionBlocks * m_LanguageCnt;
    return static_cast<UL>(v);
}

std::vector<BBMgr_Murmexton2Core::Group> BBMgr_Murmexton2Core::Groups() const {
    std::vector<Group> g;
    const UL base = Eval(m_style.language_base);
    for (UL m = 0; m < m_LanguageCnt; ++m) {
        Group x{m_style.language_ws_base + 30 * m, 6, {}};
        for (int i = 0; i < 6; ++i) x.image[i] = base + kRegionBlocks * m + kLangSources[i];
        g.push_back(x);
    }
    for (int t = 0; t < m_style.dyn_table_count; ++t) {
        const MurmDynTable& d = m_style.dyn_tables[t];
        g.push_back(Group{d.ws_block, 2, {d.address_block, d.address_block + 1, 0, 0, 0, 0}});
    }
    return g;
}

bool BBMgr_Murmexton2Core::SourceOf(UL block, Group* group, UL* index) const {
    for (const Group& g : Groups())
        for (UL i = 0; i < g.n; ++i)
            if (g.image[i] == block) {
                *group = g;
                *index = i;
                return true;
            }
    return false;
}

void BBMgr_Murmexton2Core::Initialize() {
    for (auto& page : m_ManagementPage)
        if (page.get() == nullptr && page.Allocate(m_flashapi_p, m_page_bytes) == nullptr)
            Raise(EXC_GENERAL, __LINE__, m_style.file, "Not Enough Available memory.");
    if (m_style.language_setting) {
        UL n = 0;
        SFValueGetPrivate(m_spec_func_language, &n, __LINE__, m_style.file);
        if (n != 4 && n != 5)
            Raise(EXC_GENERAL, __LINE__, m_style.file, "Parameter out of range: Murmexton2 - language cnt ");
        m_LanguageCnt = n;
    }
    // The zone constants need a large device, and the management page its
    // two coded halves.
    const UL need = Eval(m_style.min_blocks);
    if (m_dev_blocks < need || m_page_bytes < 256) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Murmexton2 needs a device of at least %u blocks",
                      static_cast<unsigned>(need));
        Raise(EXC_GENERAL, __LINE__, m_style.file, msg);
    }
    // The work space holds every source block and four copies of it.
    void* area = nullptr;
    const UL have = m_flashapi_p->WorkSpaceGet(&area);
    uint64_t blocks = 0;
    for (const Group& g : Groups()) blocks = std::max<uint64_t>(blocks, g.ws + 5 * g.n);
    if (area == nullptr || have < blocks * m_BlockBytes) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Murmexton2 needs a work space of %llu bytes",
                      static_cast<unsigned long long>(blocks * m_BlockBytes));
        Raise(EXC_WORKSPACE, __LINE__, m_style.file, msg);
    }
    m_WorkSpace = static_cast<uint8_t*>(area);
    for (const Group& g : Groups())
        for (UL i = 0; i < g.n; ++i) {
            uint8_t* dst = WsBlock(g.ws + i);
            std::memset(dst, 0xFF, m_BlockBytes);
            if (g.image[i] >= m_img_blocks) continue;  // beyond the image: not programmed
            const uint64_t at = static_cast<uint64_t>(g.image[i]) * m_BlockBytes;
            if (m_flashapi_p->ImageBufGet(at, dst, m_BlockBytes) != m_BlockBytes) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "Image block %u could not be read", static_cast<unsigned>(g.image[i]));
                Raise(EXC_GENERAL, __LINE__, m_style.file, msg);
            }
        }
    // Image blocks outside the layout would share a device block: they
    // leave the job, and data there is refused.
    if (m_scratch.get() == nullptr && m_scratch.Allocate(m_flashapi_p, m_BlockBytes) == nullptr)
        Raise(EXC_GENERAL, __LINE__, m_style.file, "Not Enough Available memory.");
    HostBuffer& scratch = m_scratch;
    for (int z = 0; z < m_style.zone_count; ++z) {
        const MurmZone& zone = m_style.zones[z];
        if (zone.kind != MurmZone::kOutside) continue;
        for (UL b = Eval(zone.first); b <= Eval(zone.last); ++b) {
            m_flashapi_p->BlockFlagSet(1, b, false);
            if (b >= m_img_blocks) continue;
            const uint64_t at = static_cast<uint64_t>(b) * m_BlockBytes;
            const UL got = m_flashapi_p->ImageBufGet(at, scratch.get(), m_BlockBytes);
            for (UL i = 0; i < got; ++i)
                if (scratch.get()[i] != 0xFF) {
                    char msg[96];
                    std::snprintf(msg, sizeof msg, "Image block %u lies outside the Murmexton2 layout and holds data",
                                  static_cast<unsigned>(b));
                    Raise(EXC_GENERAL, __LINE__, m_style.file, msg);
                }
        }
    }
    m_flashapi_p->BlockFlagSet(1, 65, true);
    m_flashapi_p->BlockFlagsCommit();
    BadBlockMgr::Initialize();
}

bool BBMgr_Murmexton2Core::IsBad(int dut, UL block) const {
    for (UL k = 0; k < m_bad_blk_listed[dut]; ++k) {
        const UL b = m_bad_blk_table[dut][k].block_no;
        if (b == block) return true;
        if (b > block) break;
    }
    return false;
}

UL BBMgr_Murmexton2Core::SearchValidBlock(int dut, UL block) const {
    while (block < m_dev_blocks && IsBad(dut, block)) ++block;
    return block;
}

UL BBMgr_Murmexton2Core::AssignDynamicRegion(int dut, UL block, UL count) const {
    for (;;) {
        UL highest = kNone;
        for (UL b = block; b < block + count && b < m_dev_blocks; ++b)
            if (IsBad(dut, b)) highest = b;
        if (highest == kNone || block >= m_dev_blocks) return block;
        block = highest + 1;
    }
}

const MurmZone* BBMgr_Murmexton2Core::ZoneOf(UL block) const {
    for (int z = 0; z < m_style.zone_count; ++z) {
        const MurmZone& zone = m_style.zones[z];
        if (block >= Eval(zone.first) && block <= Eval(zone.last)) return &zone;
    }
    return nullptr;
}

uint64_t BBMgr_Murmexton2Core::TranslateOne(int dut, UL block) const {
    const MurmZone* zone = ZoneOf(block);
    if (zone == nullptr) return m_dev_blocks;
    const UL first = Eval(zone->first);
    const UL last = Eval(zone->last);
    switch (zone->kind) {
        case MurmZone::kSkip0: return SkipWalk(dut, block, 0);
        case MurmZone::kSkip: {
            return std::min<uint64_t>(SkipWalk(dut, block, first), last);
        }
        case MurmZone::kDynamic: {
            UL at = first;
            for (int r = 0; r < m_style.regions; ++r) {
                if (block < at + m_style.region_sizes[r]) return m_DynamicRegion[dut][r] + (block - at);
                at += m_style.region_sizes[r];
            }
            return m_dev_blocks;
        }
        case MurmZone::kOutside: return last;
        case MurmZone::kLanguage: {
            const UL m = (block - first) / kRegionBlocks;
            const UL b = first + kRegionBlocks * m;
            const UL c = block - b;
            if (c < 2) return m_LanguageRegion[dut][m][0] + c;
            if (c < 4) return m_LanguageRegion[dut][m][1] + (c - 2);
            if (c < 68) {
                const UL P = m_LanguageRegion[dut][m][1] + 2;
                return std::min<uint64_t>(SkipWalk(dut, P + (c - 4), P), b + 67);
            }
            return std::min<uint64_t>(SkipWalk(dut, b + c, b + 68), b + 397);
        }
    }
    return m_dev_blocks;
}

void BBMgr_Murmexton2Core::BlockNumTranslate(UL block, UL* phys) {
    LM_Phapi::InitIfNeeded();
    const UL active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint64_t p = TranslateOne(s, block);
        phys[s] = static_cast<UL>(p);
        // A socket failed at power-up for want of room is out of the job.
        if (p >= m_dev_blocks && (active & (1u << s))) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, m_style.file, nullptr);
            return;
        }
    }
}

void BBMgr_Murmexton2Core::StoreAddress(int dut, UL slot, UL block) {
    UL at;
    if (slot >= 200) at = 256 + 4 * (slot - 200);
    else if (slot >= 100) at = 128 + 4 * (slot - 100);
    else at = 10 + 4 * slot;
    if (at + 4 > m_page_bytes) return;
    bo::PutBE32(m_ManagementPage[static_cast<size_t>(dut)].get() + at, block * m_AddrBytes);
}

void BBMgr_Murmexton2Core::StoreEcc(int dut, int half) {
    uint8_t* page = m_ManagementPage[static_cast<size_t>(dut)].get() + 128 * half;
    bo::PutBE32(page + 124, tools_calculate_ecc(page, 128));
}

void BBMgr_Murmexton2Core::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* page = m_ManagementPage[static_cast<size_t>(s)].get();
        if (page == nullptr) continue;
        std::memset(page, 0xFF, m_page_bytes);
        std::memcpy(page, "Murmexton2", 10);
        for (int i = 0; i < m_style.slot_count; ++i)
            if (m_style.slots[i].kind == MurmSlot::kFixed) StoreAddress(s, m_style.slots[i].slot, Eval(m_style.slots[i].block));
    }
    if (m_WorkSpace == nullptr) return;
    for (const Group& g : Groups())
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (UL i = 0; i < g.n; ++i)
                std::memcpy(WsBlock(g.ws + g.n * (s + 1) + i), WsBlock(g.ws + i), m_BlockBytes);
}

bool BBMgr_Murmexton2Core::FailSocket(int dut, const char* text) {
    char msg[120];
    std::snprintf(msg, sizeof msg, text, static_cast<int>(SocketNumChange(static_cast<UL>(dut) + 1)));
    m_flashapi_p->EvtLogWrite(msg);
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1) == 0;
}

int BBMgr_Murmexton2Core::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return 1;
    int stop = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        UL prev = 0;
        for (int r = 0; r < m_style.regions; ++r) {
            const UL from = r == 0 ? 65 : prev + m_style.region_sizes[r - 1];
            prev = AssignDynamicRegion(s, from, m_style.region_sizes[r]);
            m_DynamicRegion[s][r] = prev;
        }
        for (int i = 0; i < m_style.slot_count; ++i) {
            const MurmSlot& slot = m_style.slots[i];
            if (slot.kind == MurmSlot::kFirstGood) StoreAddress(s, slot.slot, SearchValidBlock(s, Eval(slot.block)));
            else if (slot.kind == MurmSlot::kDynamic) StoreAddress(s, slot.slot, m_DynamicRegion[s][slot.region] + slot.add);
        }
        StoreEcc(s, 0);
        const UL base = Eval(m_style.language_base);
        for (UL m = 0; m < m_LanguageCnt; ++m) {
            const UL b = base + kRegionBlocks * m;
            const UL first = AssignDynamicRegion(s, b, 2);
            const UL second = AssignDynamicRegion(s, first + 2, 2);
            m_LanguageRegion[s][m][0] = first;
            m_LanguageRegion[s][m][1] = second;
            const UL g1 = SearchValidBlock(s, b + 68);
            const UL g2 = SearchValidBlock(s, g1 + 1);
            const UL values[6] = {first, second, b + 68, g1, g2, b + kRegionBlocks};
            for (UL k = 0; k < 6; ++k) StoreAddress(s, 100 + 6 * m + k, values[k]);
        }
        StoreEcc(s, 1);
        for (UL j = 0; j < m_bad_blk_listed[s]; ++j) StoreAddress(s, 200 + j, m_bad_blk_table[s][j].block_no);
    }
    // A socket whose zones do not hold the image fails now, not mid-job:
    // an overflowing clamp would put two image blocks on one device block.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const char* why = LayoutProblem(s);
        if (why != nullptr && !stop && FailSocket(s, why)) stop = 1;
    }
    if (stop) return 1;
    PatchTables();
    return 0;
}

const char* BBMgr_Murmexton2Core::LayoutProblem(int s) const {
    if (256 + 4 * m_bad_blk_listed[s] > m_page_bytes) return "Too many bad blocks for the management page on Skt%d";
    const int last_region = m_style.regions - 1;
    if (m_DynamicRegion[s][last_region] + m_style.region_sizes[last_region] > m_style.layout_end)
        return "Dynamic regions do not fit their zone on Skt%d";
    const UL base = Eval(m_style.language_base);
    for (UL m = 0; m < m_LanguageCnt; ++m)
        if (m_LanguageRegion[s][m][1] + 2 > base + kRegionBlocks * m + 68)
            return "A language region does not fit on Skt%d";
    // Image blocks that a full zone clamps onto its last block are left
    // alone on that socket, which loses nothing only when they are blank.
    for (UL b = 0; b < m_img_blocks && b < m_dev_blocks; ++b) {
        if (!Clamped(s, b)) continue;
        if (!ImageBlockBlank(b)) return "An image block with data has no room in its zone on Skt%d";
    }
    return nullptr;
}

bool BBMgr_Murmexton2Core::Clamped(int dut, UL block) const {
    const MurmZone* zone = ZoneOf(block);
    if (zone == nullptr) return false;
    const UL first = Eval(zone->first);
    const UL last = Eval(zone->last);
    if (zone->kind == MurmZone::kSkip) return SkipWalk(dut, block, first) > last;
    if (zone->kind != MurmZone::kLanguage) return false;
    const UL m = (block - first) / kRegionBlocks;
    const UL b = first + kRegionBlocks * m;
    const UL c = block - b;
    if (c < 4) return false;
    if (c < 68) {
        const UL P = m_LanguageRegion[dut][m][1] + 2;
        return SkipWalk(dut, P + (c - 4), P) > b + 67;
    }
    return SkipWalk(dut, block, b + 68) > b + 397;
}

bool BBMgr_Murmexton2Core::ImageBlockBlank(UL block) const {
    if (m_scratch.get() == nullptr) return false;
    const uint64_t at = static_cast<uint64_t>(block) * m_BlockBytes;
    const UL got = m_flashapi_p->ImageBufGet(at, m_scratch.get(), m_BlockBytes);
    for (UL i = 0; i < got; ++i)
        if (m_scratch.get()[i] != 0xFF) return false;
    return true;
}

void BBMgr_Murmexton2Core::PatchTables() {
    if (m_WorkSpace == nullptr) return;
    struct Ctx {
        const BBMgr_Murmexton2Core* self;
        int dut;
        UL fixed;
    };
    auto target = [](void* context, uint32_t blk) -> uint32_t {
        const Ctx& c = *static_cast<Ctx*>(context);
        if (blk >= c.self->m_dev_blocks) return blk;  // names no device block: left alone
        if (c.fixed != kNone) return c.fixed;
        const uint64_t p = c.self->TranslateOne(c.dut, blk);
        return p < c.self->m_dev_blocks ? static_cast<uint32_t>(p) : blk;
    };
    const std::vector<Group> groups = Groups();
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        const bool language = g.n == 6;
        const int dyn = language ? -1 : static_cast<int>(gi - m_LanguageCnt);
        // Address block -> code block, by source index.
        static const UL kLangPairs[3][2] = {{0, 2}, {1, 3}, {4, 5}};
        static const UL kDynPair[1][2] = {{0, 1}};
        const UL pairs = language ? 3 : 1;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            Ctx c{this, s, language ? kNone : m_DynamicRegion[s][m_style.dyn_tables[dyn].region] + 2};
            for (UL k = 0; k < pairs; ++k) {
                const UL a = language ? kLangPairs[k][0] : kDynPair[k][0];
                const UL code = language ? kLangPairs[k][1] : kDynPair[k][1];
                Murmexton2PatchTable(WsBlock(g.ws + a), WsBlock(g.ws + g.n * (s + 1) + a),
                                     WsBlock(g.ws + g.n * (s + 1) + code), m_BlockBytes, m_AddrBytes, target, &c);
            }
        }
    }
}

void BBMgr_Murmexton2Core::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page == 0 && (block == 0 || block == 65)) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_ManagementPage[static_cast<size_t>(s)].get();
        return;
    }
    Group g;
    UL i = 0;
    if (m_WorkSpace != nullptr && SourceOf(block, &g, &i)) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = WsBlock(g.ws + g.n * (s + 1) + i) + static_cast<uint64_t>(page) * m_PageBytes;
    }
    // A blank block clamped onto its zone's last block is not written there.
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (Clamped(s, block)) {
            if (mode == DATA_MODE_COMMON)
                for (int t = 1; t < MAX_SOCKET_NUM; ++t) data[t] = data[0];
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
}
