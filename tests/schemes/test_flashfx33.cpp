// The FlashFX Pro 3.3 and Tera reserved-area table schemes: header blocks and
// replacements per DUT against a model of the rule, the "dBBM5.00" table
// field by field with its CRC, the BCM5892 and Tera spare areas, x16 order,
// the socket failures and the refusals.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;

const uint32_t kV33 = 0xce, kBcm = 0xd0, kTera = 0x107;
const uint32_t D = rig::kBlocks;

bool In(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

struct Layout {
    uint32_t next = 0, second = 0;  // first and second header block
    std::vector<uint32_t> repl;     // per listed block (ascending)
};

// Headers: the highest good block, then the highest good one below it;
// replacements: the good blocks below them from the top down, a block
// above D - M for itself.
Layout Model33(const std::vector<uint32_t>& bad, uint32_t m) {
    Layout l;
    uint32_t c = D - 1;
    while (In(bad, c)) --c;
    l.next = c--;
    while (In(bad, c)) --c;
    l.second = c;
    uint32_t r = D;
    for (uint32_t b : bad) {
        if (b > D - m) {
            l.repl.push_back(b);
            continue;
        }
        do --r;
        while (r == l.next || r == l.second || In(bad, r));
        l.repl.push_back(r);
    }
    return l;
}

rig::Model Placement33(bool tera, uint32_t m, uint8_t refused = 0) {
    return [=](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks);
        const Layout l = Model33(bad, m);
        const uint32_t h = D - (tera ? 1 : 2);
        for (uint32_t n = 0; n < blocks; ++n) {
            out[n] = n;
            if (n == h) out[n] = tera ? l.next : l.second;
            else if (!(refused & (1u << dut)))
                for (size_t k = 0; k < bad.size(); ++k)
                    if (bad[k] == n) out[n] = l.repl[k];
        }
        if (refused & (1u << dut)) out[h] = tera ? D - 1 : D - 2;
        return out;
    };
}

// User blocks; none; the top block bad; bad blocks around D - M.
const Bad4 kFour = {{{100, 200}, {}, {5, 1021, 1022}, {999, 1000, 1001, 1023}}};

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    const std::pair<const char*, uint32_t> ids[] = {{"V33", kV33}, {"Bcm", kBcm}, {"Tera", kTera}};
    for (const auto& id : ids) {
        const bool tera = id.second == kTera;
        const uint32_t m = tera ? 20 : 24;
        SchemeCase c(std::string(id.first) + "FourSockets", id.second);
        if (tera) c.Set("ECC store from", 32);
        rows.push_back(c.Bad(kFour)
                           .Blocks(D)
                           .Model(Placement33(tera, m))
                           .ProgBlocks(D)
                           .Flag(1, D - m - 1, true)
                           .Flag(1, D - m, false)
                           .Flag(1, D - (tera ? 1 : 2), true)
                           .Flag(1, D - (tera ? 2 : 1), false)
                           .Log("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"));
    }
    // "BB: max allowed" 4: the reserve holds the headers and two
    // replacements; a third user bad block would need a block that holds
    // image data.
    rows.push_back(SchemeCase("V33ReserveRunsOut", kV33)
                       .Set("BB: max allowed", 4)
                       .Bad({{{10, 11}, {10, 11, 12}, {}, {}}})
                       .Blocks(D)
                       .Model(Placement33(false, 4, 0x2))
                       .Log("No replacement block in the reserved area for block 12 at dut1")
                       .Report(AlgorithmTypes::READ, 0x2));
    rows.push_back(SchemeCase("V33NoHeaderBlock", kV33)
                       .Set("BB: max allowed", 4)
                       .Bad({{{}, {}, {1021, 1022, 1023}, {}}})
                       .Blocks(D)
                       .Model(Placement33(false, 4, 0x4))
                       .Log("FAILED to found m_HeaderPhyBlockNext at dut2")
                       .Report(AlgorithmTypes::READ, 0x4));
    rows.push_back(SchemeCase("V33NoSecondHeaderBlock", kV33)
                       .Set("BB: max allowed", 4)
                       .Bad({{{1020, 1021, 1022}, {}, {}, {}}})
                       .Blocks(D)
                       .Model(Placement33(false, 4, 0x1))
                       .Log("FAILED to found m_HeaderPhyBlock at dut0")
                       .Report(AlgorithmTypes::READ, 0x1));
    rows.push_back(SchemeCase("V33ReserveTooSmall", kV33).Set("BB: max allowed", 1).Fails(
        "Reserved area of fewer than 2 blocks leaves no room for the header blocks"));
    rows.push_back(SchemeCase("TeraNeedsEccStoreFrom", kTera).Fails("<<ECC store from>> missed, check Database !!!"));
    rows.push_back(SchemeCase("TeraEccStoreFromBeyondSpare", kTera)
                       .Set("ECC store from", 53)
                       .Fails("The value 53 of [ECC store from] is invalid, max #52 allowed"));
    return rows;
}
const std::vector<SchemeCase> kRows = Rows();

}  // namespace

INSTANTIATE_TEST_SUITE_P(FlashFx33, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

void Put32(std::vector<uint8_t>& t, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) t[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The table of the worked example's form for one DUT.
std::vector<uint8_t> Table(bool tera, uint32_t m, uint32_t serial, const std::vector<uint32_t>& bad) {
    const uint32_t r = m + 2, l = 4 * r + 48;
    const Layout lay = Model33(bad, m);
    std::vector<uint8_t> t(l, 0xFF);
    std::memcpy(t.data(), "dBBM5.00", 8);
    Put32(t, 8, serial);
    Put32(t, 12, 12);
    t[16] = 64;
    t[17] = 0;
    t[18] = 11;
    t[19] = 0;
    t[20] = static_cast<uint8_t>(r);
    t[21] = 0;
    t[22] = t[23] = 0;
    Put32(t, 24, D - r);
    Put32(t, 28, r);
    Put32(t, 32, 1);
    Put32(t, 36, tera ? lay.second : lay.next);
    Put32(t, 40, 0);
    Put32(t, 44, 0);
    for (size_t k = 0; k < bad.size(); ++k) Put32(t, 44 + 4 * (D - lay.repl[k]), bad[k]);
    Put32(t, 44 + 4 * (D - lay.second), 0x10000000u | lay.second);
    Put32(t, 44 + 4 * (D - lay.next), 0x10000000u | lay.next);
    Put32(t, 44, Crc32Ieee(t.data(), l));
    return t;
}

TEST(FlashFx33, WorkedExampleTable) {
    rig::Options o;
    o.bad = {{{5, 1021, 1022}, {}, {}, {}}};
    o.settings = {{"Serial Number", 0x12345678}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kV33);
    ASSERT_TRUE(s) << r.Errors();
    const uint8_t head[] = {0x64, 0x42, 0x42, 0x4D, 0x35, 0x2E, 0x30, 0x30, 0x78, 0x56, 0x34, 0x12, 0x0C, 0x00,
                            0x00, 0x00, 0x40, 0x00, 0x0B, 0x00, 0x1A, 0x00, 0x00, 0x00, 0xE6, 0x03, 0x00, 0x00,
                            0x1A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00};
    std::vector<uint8_t> image(2 * rig::kPageBytes, 0x3C);
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.ImageOffsetSet(rig::Rig::Offset(D - 2, 0));
    w.stream_pos = IPI_STREAM_POS_NONE;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 2, 0, mode, data, w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    EXPECT_EQ(0, std::memcmp(head, data[0], sizeof head));
    const std::vector<uint8_t> t = Table(false, 24, 0x12345678, {5, 1021, 1022});
    EXPECT_EQ(0, std::memcmp(t.data(), data[0], t.size()));
    auto entry = [&](uint32_t b) {
        const uint8_t* p = data[0] + 44 + 4 * (D - b);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(0x100003FFu, entry(1023));
    EXPECT_EQ(0x000003FEu, entry(1022));
    EXPECT_EQ(0x000003FDu, entry(1021));
    EXPECT_EQ(0x100003FCu, entry(1020));
    EXPECT_EQ(0x00000005u, entry(1019));
    EXPECT_EQ(0xFFFFFFFFu, entry(1018));
    // After the table: FF in the main area, the image's spare bytes.
    EXPECT_EQ(0xFF, data[0][t.size()]);
    EXPECT_EQ(0x3C, data[0][2048]);
    // Page 1 (beyond 152 / 2048) is the image's.
    w.ImageOffsetSet(rig::Rig::Offset(D - 2, 1));
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(D - 2, 1, mode, data, w); })) << r.Errors();
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    std::vector<uint32_t> phys(4);
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(D - 2, phys.data()); }));
    EXPECT_EQ(1020u, phys[0]);
    EXPECT_EQ(D - 2, phys[1]);
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(5, phys.data()); }));
    EXPECT_EQ(1019u, phys[0]);
}

struct SpareCase {
    const char* name;
    uint32_t id;
    bool x16;
    uint32_t ecc_from;  // "ECC store from"; ~0u: not set
    uint32_t pos;       // position in force
};

// The expected table page 0: image page, the table and FF over its main area,
// x16 pairs exchanged; then the variant's spare bytes in device order.
std::vector<uint8_t> Page0(const SpareCase& c, const std::vector<uint8_t>& image, const std::vector<uint8_t>& table) {
    std::vector<uint8_t> p = image;
    std::fill(p.begin(), p.begin() + 2048, 0xFF);
    std::copy(table.begin(), table.end(), p.begin());
    auto swap = [&](size_t n) {
        if (c.x16)
            for (size_t i = 0; i < n; i += 2) std::swap(p[i], p[i + 1]);
    };
    swap(table.size());
    if (c.id == kV33) return p;
    if (c.id == kBcm) swap(p.size());
    uint8_t* sp = p.data() + 2048;
    if (c.id == kBcm) {
        const uint8_t mk[] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::copy(mk, mk + 5, sp + 1);
    } else {
        const uint8_t mk[] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::copy(mk, mk + 6, sp);
        sp[44] = sp[45] = 0xC2;
    }
    for (int k = 0; k < 4; ++k) {
        const uint32_t e = ~NANDCalcSwEcc(p.data() + 512 * k, 512);
        for (int i = 0; i < 3; ++i) sp[c.pos + 3 * k + static_cast<uint32_t>(i)] = static_cast<uint8_t>(e >> (8 * i));
    }
    if (c.id == kBcm) {
        std::vector<uint8_t> buf(512, 0xFF);
        std::copy(sp, sp + 32, buf.begin());
        const uint32_t e2 = ~NANDCalcSwEcc(buf.data(), 512);
        sp[c.pos + 12] = static_cast<uint8_t>(e2);
        sp[c.pos + 13] = static_cast<uint8_t>((((e2 >> 16) & 0xF) << 4) | ((e2 >> 12) & 0xF));
    }
    swap(p.size());
    return p;
}

class FlashFx33Spare : public ::testing::TestWithParam<SpareCase> {};

TEST_P(FlashFx33Spare, TablePageZero) {
    const SpareCase& c = GetParam();
    rig::Options o;
    o.bad = kFour;
    if (c.ecc_from != ~0u) o.settings = {{"ECC store from", c.ecc_from}};
    rig::Rig r(o);
    rig::SchemeGeometry g;
    if (c.x16) {
        g.width = 16;
        g.page_size = 1024;
        g.spare_size = 32;
    }
    BBMgrPtr s = r.SchemeUp(c.id, g);
    ASSERT_TRUE(s) << r.Errors();
    const bool tera = c.id == kTera;
    const uint32_t h = D - (tera ? 1 : 2);
    std::vector<uint8_t> image(rig::kPageBytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.ImageOffsetSet(rig::Rig::Offset(h, 0));
    w.stream_pos = IPI_STREAM_POS_NONE;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(h, 0, mode, data, w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        std::vector<uint32_t> bad = kFour[static_cast<size_t>(d)];
        std::sort(bad.begin(), bad.end());
        const std::vector<uint8_t> want = Page0(c, image, Table(tera, tera ? 20 : 24, 0, bad));
        for (size_t i = 0; i < want.size(); ++i)
            if (data[d][i] != want[i]) {
                ADD_FAILURE() << "byte " << i << ": " << int(data[d][i]) << ", expected " << int(want[i]);
                break;
            }
    }
}

const SpareCase kSpare[] = {
    {"V33X8", kV33, false, ~0u, 0},      {"V33X16", kV33, true, ~0u, 0},     {"BcmDefault", kBcm, false, ~0u, 32},
    {"BcmAt20", kBcm, false, 20, 20},    {"BcmAtMax", kBcm, false, 50, 50},  {"BcmRefused", kBcm, false, 51, 32},
    {"BcmX16", kBcm, true, ~0u, 32},     {"TeraAt32", kTera, false, 32, 32}, {"TeraAt16", kTera, false, 16, 16},
};
INSTANTIATE_TEST_SUITE_P(FlashFx33, FlashFx33Spare, ::testing::ValuesIn(kSpare),
                         [](const ::testing::TestParamInfo<SpareCase>& i) { return std::string(i.param.name); });

TEST(FlashFx33, BcmLogsAndTraces) {
    rig::Options o;
    o.settings = {{"ECC store from", 51}};
    rig::Rig r(o);
    {
        BBMgrPtr s = r.SchemeUp(kBcm);
        ASSERT_TRUE(s) << r.Errors();
    }
    EXPECT_TRUE(r.Logged("WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"));
    EXPECT_TRUE(r.Logged("ECC result store from #32 byte of spare area, 0 based.\n"));
    EXPECT_TRUE(r.Logged("Please note the blocks from #1000 to #1023 of data file will be truncated as this is bad "
                         "block reserved area!\n"));
    EXPECT_TRUE(r.DebugHas("BBMgrDatalight_v33_BCM5892 construct\n"));
    EXPECT_TRUE(r.DebugHas("BBMgrDatalight_v33_BCM5892 Destruct()\nBBMgrDatalight_v33: dtor\n"));
}

}  // namespace
