// The reserved-area redirection-table schemes: RBAQZN25 (0x113), RBAQZN22
// (0x118), RBAQZN14 (0x115) and SORVANE (0xda).  Placement against a small
// model of each layout's rule, the table pages byte for byte, the refusals,
// and SORVANE on four devices through the whole algorithm.

#include <algorithm>
#include <cstring>
#include <memory>

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kQzn25 = 0x113, kQzn22 = 0x118, kQzn14 = 0x115, kSorvane = 0xda;
const uint32_t kNo = rig::kNoBlock;
// The SORVANE magic as its little-endian field: the bytes 81 7E.
const uint32_t kSorvaneMagic = 0x7E81;

bool Has(const std::vector<uint32_t>& v, uint32_t b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// ---- Models of the layouts ----

struct Expect {
    std::vector<uint32_t> map;                          // device block of every logical block
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // table entries in list order
    uint32_t count = 0;
    uint32_t next = 0;
};

// RBAQZN25/22: replacements from D - 1 down for the bad blocks below rba;
// the table in the first good block from `table`, its copy in the last good
// block below rba.
Expect Qzn25Model(uint32_t D, uint32_t table, uint32_t rba, const std::vector<uint32_t>& bad) {
    Expect e;
    for (uint32_t b : bad)
        if (b < table) ++e.count;
    uint32_t c = D - 1;
    e.map.resize(D);
    for (uint32_t m = 0; m < D; ++m) e.map[m] = m;
    for (uint32_t b : bad) {
        if (b >= rba) continue;
        while (Has(bad, c)) {
            --c;
            ++e.count;
        }
        e.entries.push_back({b, c});
        e.map[b] = c;
        --c;
    }
    e.next = c;
    for (uint32_t b : bad)
        if (b >= rba) e.map[b] = kNo;
    uint32_t copy = table;
    while (Has(bad, copy)) ++copy;
    uint32_t dup = rba - 1;
    while (Has(bad, dup)) --dup;
    e.map[table] = copy;
    e.map[table + 1] = dup;
    return e;
}

// RBAQZN14: logical m on device m + 1 (or its replacement), logical 959 on
// device block 0.
Expect Qzn14Model(uint32_t D, const std::vector<uint32_t>& bad) {
    Expect e;
    for (uint32_t b : bad)
        if (b < 960) ++e.count;
    uint32_t c = D - 1;
    std::vector<uint32_t> repl(D, kNo);
    for (uint32_t b : bad) {
        if (b >= 960) continue;
        while (Has(bad, c)) {
            --c;
            ++e.count;
        }
        e.entries.push_back({b, c});
        repl[b] = c;
        --c;
    }
    e.next = c;
    e.map.assign(D, kNo);
    for (uint32_t m = 0; m + 1 < D; ++m) e.map[m] = repl[m + 1] != kNo ? repl[m + 1] : m + 1;
    for (uint32_t b : bad)
        if (b >= 960 && b >= 1) e.map[b - 1] = kNo;
    e.map[959] = 0;
    return e;
}

// SORVANE: the listed blocks at or below the reserved area's start take
// replacements while the candidate lies above that start, from D - 3 down,
// stepping past listed candidates (which may reach the start block itself).
// The start block is never programmed: without a replacement it is entered
// with 0.
Expect SorvaneModel(uint32_t D, const std::vector<uint32_t>& bad) {
    Expect e;
    const uint32_t rba = D - D / 1024 * 20 - 2;
    uint32_t c = D - 3, assigned = 0, skipped = 0;
    e.map.resize(D);
    for (uint32_t m = 0; m < D; ++m) e.map[m] = m;
    for (uint32_t b : bad) {
        if (b >= D - 2) continue;
        uint32_t r = 0;
        e.map[b] = kNo;
        if (b <= rba && c > rba) {
            while (Has(bad, c)) {
                ++skipped;
                --c;
            }
            r = c;
            ++assigned;
            --c;
            e.map[b] = r;
        }
        e.entries.push_back({b, r});
    }
    e.count = assigned + skipped;
    return e;
}

rig::Model Qzn25Placement(uint32_t D, uint32_t table, uint32_t rba) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m = Qzn25Model(D, table, rba, bad).map;
        m.resize(blocks);
        return m;
    };
}
rig::Model Qzn14Placement(uint32_t D) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m = Qzn14Model(D, bad).map;
        m.resize(blocks);
        return m;
    };
}
rig::Model SorvanePlacement(uint32_t D) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> m = SorvaneModel(D, bad).map;
        m.resize(blocks);
        return m;
    };
}

// Device models of D blocks.
rig::Options Sized(uint32_t D, const std::array<std::vector<uint32_t>, 4>& bad) {
    rig::Options o;
    o.bad = bad;
    o.configure = [D](int, sim::SimNandConfig& c) {
        c.blocks = D;
        c.ale_style = 3;
    };
    return o;
}

rig::SchemeGeometry Blocks(uint32_t dev, uint32_t max = 100) {
    rig::SchemeGeometry g;
    g.dev_blocks = dev;
    g.img_blocks = dev;
    g.blk_bad_max = max;
    return g;
}

// Four sockets (bad blocks ascending, as the scan reports them): user and
// reserve blocks; a skipped candidate; table-area
// blocks; none.
const std::array<std::vector<uint32_t>, 4> kQzn25Bad = {{{10, 2047}, {3, 500, 1976, 2040, 2046}, {1977, 1983}, {}}};
const std::array<std::vector<uint32_t>, 4> kQzn22Bad = {{{10, 4095}, {3952, 4000}, {7, 8, 9, 4094}, {}}};
const std::array<std::vector<uint32_t>, 4> kQzn14Bad = {{{5, 2047}, {1, 959, 960, 2000}, {958, 2045, 2046}, {}}};
const std::array<std::vector<uint32_t>, 4> kSorvaneBad = {{{10, 1021}, {1, 1002, 1010, 1021}, {500, 1019, 1020}, {}}};
const std::array<std::vector<uint32_t>, 4> kSorvane2kBad = {{{10, 2045}, {2006, 2007}, {}, {1, 2, 3}}};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}
std::vector<uint32_t> Sorted(std::vector<uint32_t> v, const std::vector<uint32_t>& more) {
    v.insert(v.end(), more.begin(), more.end());
    std::sort(v.begin(), v.end());
    return v;
}

const SchemeCase kRows[] = {
    SchemeCase("Qzn25FourSockets", kQzn25)
        .Geometry(Blocks(2048))
        .Bad(kQzn25Bad)
        .Blocks(1978)
        .Model(Qzn25Placement(2048, 1976, 1984))
        .ProgBlocks(1978)
        .ReadBlocks(1978)
        .Log("Device Total Blocks=2048, Reserved Area Blocks = 64")
        .Log("User Block Start=0"),
    SchemeCase("Qzn25Block0Bad", kQzn25)
        .Geometry(Blocks(2048))
        .Bad({{{}, {0, 7}, {}, {}}})
        .Blocks(1978)
        .Model(Qzn25Placement(2048, 1976, 1984))
        .Log("Block 0 is bad on Skt3")
        .Log("0 block is bad block on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2)
        .Report(AlgorithmTypes::READ, 0x2),
    // Only the last table-area block is good: no room for the copy.
    SchemeCase("Qzn25NoRoomForTableCopy", kQzn25)
        .Geometry(Blocks(2048))
        .Bad({{{}, {}, Range(1976, 7), {}}})
        .Log("Not enough blocks for bad block table area on Skt2")
        .Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("Qzn25SmallDevice", kQzn25).Geometry(Blocks(1984)).Fails("RBA area exceeds device size."),
    SchemeCase("Qzn25ImageTooLarge", kQzn25)
        .Geometry([] {
            rig::SchemeGeometry g = Blocks(2048);
            g.img_blocks = 2049;
            return g;
        }())
        .Fails("Image blks exceed device blks", 306),
    SchemeCase("Qzn25SpareTooShort", kQzn25)
        .Geometry([] {
            rig::SchemeGeometry g = Blocks(2048);
            g.spare_size = 32;
            return g;
        }())
        .Fails("Page geometry cannot hold the table page code"),
    SchemeCase("Qzn22FourSockets", kQzn22)
        .Geometry(Blocks(4096, 200))
        .Bad(kQzn22Bad)
        .Blocks(3954)
        .Model(Qzn25Placement(4096, 3952, 3968))
        .ProgBlocks(3954)
        .Log("Device Total Blocks=4096, Reserved Area Blocks = 128"),
    SchemeCase("Qzn22SmallDevice", kQzn22).Geometry(Blocks(3968)).Fails("RBA area exceeds device size."),
    SchemeCase("Qzn14FourSockets", kQzn14)
        .Geometry(Blocks(2048))
        .Bad(kQzn14Bad)
        .Blocks(960)
        .Model(Qzn14Placement(2048))
        .ProgBlocks(960)
        .Log("Device Total Blocks=2048, Reserved Area Blocks = 1088")
        .Log("User Block Start=1"),
    // Block 0 inside a required area of 0 to 3 is not refused by the scan
    // checks; the mapping tells it.
    SchemeCase("Qzn14Block0Bad", kQzn14)
        .Geometry(Blocks(2048))
        .Set("Required good block area: Start block", 0)
        .Set("Required good block area: Number of blocks", 4)
        .Bad({{{0}, {}, {}, {}}})
        .Blocks(960)
        .Model(Qzn14Placement(2048))
        .Log("0 block is bad block on DUT4 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("Qzn14RequiredArea", kQzn14)
        .Geometry(Blocks(2048))
        .Set("Required good block area: Start block", 0)
        .Set("Required good block area: Number of blocks", 4)
        .Bad({{{}, {}, {2}, {}}})
        .Log("Bad block in Required good block area on Skt2")
        .Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("Qzn14TooManyStops", kQzn14)
        .Geometry(Blocks(1024, 100))
        .Bad({{{}, Range(100, 65), {}, {}}})
        .Answers({0})
        .ScanStops()
        .Log("To many bad blocks on Skt3, need:66 blocks")
        .Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("Qzn14SmallDevice", kQzn14).Geometry(Blocks(960)).Fails("RBA area exceeds device size."),
    SchemeCase("SorvaneFourSockets", kSorvane)
        .Bad(kSorvaneBad)
        .Blocks(1024)
        .Model(SorvanePlacement(1024))
        .ProgBlocks(1024)
        .Flag(1, 1022, true)
        .Flag(1, 1023, true)
        .Flag(1, 1002, false)
        .Flag(1, 1021, false)
        .Flag(1, 1001, true)
        .Log("Device Total Blocks=1024, Reserved Area Blocks = 20"),
    SchemeCase("Sorvane2048", kSorvane)
        .Geometry(Blocks(2048))
        .Bad(kSorvane2kBad)
        .Blocks(2048)
        .Model(SorvanePlacement(2048))
        .Log("Device Total Blocks=2048, Reserved Area Blocks = 40"),
    SchemeCase("SorvaneTableBlockBad", kSorvane)
        .Bad({{{}, {1023}, {}, {}}})
        .Blocks(1024)
        .Model(SorvanePlacement(1024))
        .Log("Not enough blocks for bad block table area 1023 on DUT3 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    // R bad user blocks, R - 1 candidates: the last one has no replacement.
    SchemeCase("SorvaneOutOfReplacements", kSorvane)
        .Bad({{Range(100, 20), {}, {}, {}}})
        .Blocks(8)
        .Model([](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
            return dut == 0 ? std::vector<uint32_t>(blocks, kNo) : SorvanePlacement(1024)(dut, bad, blocks);
        })
        .Log("No replacement block for bad block 119 on Skt4")
        .Report(AlgorithmTypes::READ, 0x1),
    // The reserve's start block is never programmed: with 19 bad user
    // blocks it finds no replacement and needs none, entered as (1002, 0);
    // with 1003 bad instead, stepping past it hands 1002 to the 19th user
    // block.
    SchemeCase("SorvaneStartBlockWithoutReplacement", kSorvane)
        .Bad({{{}, {}, Sorted(Range(100, 19), {1002}), {}}})
        .Blocks(1024)
        .Model(SorvanePlacement(1024)),
    SchemeCase("SorvaneStartBlockServesLastUser", kSorvane)
        .Bad({{Sorted(Range(100, 19), {1003}), {}, {}, {}}})
        .Blocks(1024)
        .Model(SorvanePlacement(1024)),
    SchemeCase("SorvaneOddDevice", kSorvane).Geometry(Blocks(1536)).Fails("Device blocks must be 1024 or 2048"),
};

rig::SchemeGeometry ImageBeyond(uint32_t dev) {
    rig::SchemeGeometry g = Blocks(dev);
    g.img_blocks = dev + 1;
    return g;
}

// The refusals with the source lines the host shows them with (RBAQZN25's
// image refusal is a row above).
const SchemeCase kLineRows[] = {
    SchemeCase("Qzn22ImageTooLarge", kQzn22).Geometry(ImageBeyond(4096)).Fails("Image blks exceed device blks", 261),
    SchemeCase("Qzn14ImageTooLarge", kQzn14).Geometry(ImageBeyond(2048)).Fails("Image blks exceed device blks", 343),
    // No host memory for the blank page, the fifth page-sized buffer after
    // the four sockets' table pages.
    SchemeCase("Qzn14NoMemoryForBlankPage", kQzn14)
        .Geometry(Blocks(2048))
        .RefuseAlloc(rig::kPageBytes, 5)
        .Fails("No enough space for malloc m_PBankpage.", 372),
    SchemeCase("Qzn14WordOf32Bits", kQzn14)
        .Geometry([] {
            rig::SchemeGeometry g = Blocks(2048);
            g.width = 32;
            g.page_size = 512;
            g.spare_size = 16;
            return g;
        }())
        .Fails("device data width specified niether 16 nor 8!?", 419),
    SchemeCase("SorvaneImageTooLarge", kSorvane).Geometry(ImageBeyond(1024)).Fails("Image blks exceed device blks", 256),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(RbaTable, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(RbaTableLines, SchemeRows, ::testing::ValuesIn(kLineRows), rigtest::RowName);

namespace {

// A window holding one image page at (block, page).
struct OnePageWindow {
    OnePageWindow(uint32_t block, uint32_t page) : bytes(rig::kPageBytes, 0x5A) {
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(rig::Rig::Offset(block, page));
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

using testsupport::FirstDifference;

// The table as the boot code reads it: header and entries, then the unused
// entries' bytes.
std::vector<uint8_t> TableBytes(const Expect& e, uint32_t magic, bool wide, bool big, size_t listed, uint8_t fill) {
    const size_t f = wide ? 4 : 2;
    std::vector<uint8_t> t((wide ? 3 : 2) * f + 2 * f * listed, fill);
    auto put = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < f; ++i) {
            const size_t shift = 8 * (big ? f - 1 - i : i);
            t[at + i] = static_cast<uint8_t>(v >> shift);
        }
    };
    put(0, magic);
    put(f, e.count);
    if (wide) put(2 * f, e.next);
    size_t at = (wide ? 3 : 2) * f;
    for (const auto& p : e.entries) {
        put(at, p.first);
        put(at + f, p.second);
        at += 2 * f;
    }
    return t;
}

// RBAQZN25 page: main 0x00 after the table, spare 0xFF, sector parity.
std::vector<uint8_t> Qzn25Page(const std::vector<uint8_t>& table) {
    std::vector<uint8_t> p(rig::kPageBytes, 0x00);
    std::fill(p.begin() + rig::kMainBytes, p.end(), 0xFF);
    std::copy(table.begin(), table.end(), p.begin());
    for (size_t i = 0; i < 4; ++i) {
        uint8_t msg[521];
        std::memcpy(msg, &p[512 * i], 512);
        std::memcpy(msg + 512, &p[rig::kMainBytes + 16 * i], 9);
        nand_calculate_ecc_BRCM_bch(msg, &p[rig::kMainBytes + 16 * i + 9]);
    }
    return p;
}

struct Got {
    std::shared_ptr<OnePageWindow> win;  // the image page the pointers may point into
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
};
Got PageOf(rig::Rig& r, BadBlockMgr& s, uint32_t block, uint32_t page) {
    Got g;
    g.win = std::make_shared<OnePageWindow>(block, page);
    EXPECT_TRUE(r.Run([&] { s.PageDataGet(block, page, g.mode, g.data, g.win->w); })) << r.Errors();
    return g;
}

// A device without a user block (RBAQZN25 and RBAQZN22 start their user
// area at block 0, RBAQZN14 at block 1) is refused with the layout's line,
// before the layout's own check of the reserved area.
TEST(RbaTable, NoUserBlockIsRefusedWithTheLayoutsLine) {
    struct Case {
        uint32_t id, dev_blocks;
        uint16_t line;
    };
    for (const Case& c : {Case{kQzn25, 0, 309}, Case{kQzn22, 0, 264}, Case{kQzn14, 1, 346}}) {
        SCOPED_TRACE(c.id);
        rig::Rig r;
        BBMgrPtr s = r.BuildScheme(c.id, Blocks(c.dev_blocks, 0));
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
        ASSERT_EQ(1u, r.host().errors.size());
        EXPECT_EQ(unsigned(EXC_GENERAL), r.host().errors[0].code);
        EXPECT_EQ("UBA area exceeds device size.", r.host().errors[0].message);
        EXPECT_EQ(c.line, r.host().errors[0].line);
    }
}

TEST(RbaQzn25, TablePagesFieldByField) {
    rig::Rig r(Sized(2048, kQzn25Bad));
    BBMgrPtr s = r.SchemeUp(kQzn25, Blocks(2048));
    ASSERT_TRUE(s) << r.Errors();
    for (uint32_t block : {1976u, 1977u}) {
        const Got g = PageOf(r, *s, block, 0);
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, g.mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d << " block " << block);
            const auto& bad = kQzn25Bad[static_cast<size_t>(d)];
            const Expect e = Qzn25Model(2048, 1976, 1984, bad);
            EXPECT_EQ("", FirstDifference(g.data[d], Qzn25Page(TableBytes(e, 0x8192A5A7, true, true, bad.size(), 0))));
        }
    }
    // DUT 0: bad blocks 10 and 2047, the worked example.
    const Got g = PageOf(r, *s, 1976, 0);
    const uint8_t want[] = {0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 2, 0, 0, 0x07, 0xFD, 0, 0, 0, 10, 0, 0, 0x07, 0xFE,
                            0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0,    0};
    EXPECT_EQ(0, std::memcmp(want, g.data[0], sizeof want));
    // The other pages of the table blocks: the blank page with its parity.
    const Got blank = PageOf(r, *s, 1977, 5);
    ASSERT_EQ(BadBlockMgr::DATA_MODE_COMMON, blank.mode);
    const uint8_t parity[] = {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0, std::memcmp(parity, blank.data[0] + rig::kMainBytes + 16 * i + 9, 7)) << i;
        for (int k = 0; k < 9; ++k) EXPECT_EQ(0xFF, blank.data[0][rig::kMainBytes + 16 * i + k]);
    }
    for (size_t i = 0; i < rig::kMainBytes; ++i) ASSERT_EQ(0, blank.data[0][i]) << i;
    // An image block keeps the image's page.
    const Got img = PageOf(r, *s, 12, 0);
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, img.mode);
    EXPECT_EQ(0x5A, img.data[0][0]);
    // Bad block 1976: the table on 1977, its copy on 1983.
    uint32_t phys[4] = {};
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(1977, phys); }));
    EXPECT_EQ(1983u, phys[1]);
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(1976, phys); }));
    EXPECT_EQ(1977u, phys[1]);
}

TEST(RbaQzn25, BadBlockMaximumLoweredToTheReserve) {
    rig::Rig r;
    BBMgrPtr s = r.SchemeUp(kQzn25, Blocks(2048, 100));
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(64u, s->m_blk_bad_max);
}

TEST(RbaQzn25, ImageShorterThanTheTableBlocksIsRefused) {
    rig::Rig r;
    rig::SchemeGeometry g = Blocks(2048);
    g.img_blocks = 1977;
    BBMgrPtr s = r.SchemeUp(kQzn25, g);
    ASSERT_TRUE(s) << r.Errors();
    OnePageWindow win(1977, 0);
    Got got;
    EXPECT_FALSE(r.Run([&] { s->PageDataGet(1977, 0, got.mode, got.data, win.w); }));
    EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), r.LastErrorCode());
}

// RBAQZN14 page: 528-byte chunks, the table over the data parts.
std::vector<uint8_t> Qzn14Page(const std::vector<uint8_t>& table) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    for (size_t i = 0; i < 4; ++i) {
        std::fill(p.begin() + static_cast<long>(528 * i), p.begin() + static_cast<long>(528 * i + 512), 0x00);
        for (size_t k = 0; k < 512 && 512 * i + k < table.size(); ++k) p[528 * i + k] = table[512 * i + k];
        BBMgrRBAQZN14_Calculate_ECC(&p[528 * i], &p[528 * i + 512]);
    }
    return p;
}

TEST(RbaQzn14, TablePageAndBlankPage) {
    rig::Rig r(Sized(2048, kQzn14Bad));
    BBMgrPtr s = r.SchemeUp(kQzn14, Blocks(2048));
    ASSERT_TRUE(s) << r.Errors();
    const Got g = PageOf(r, *s, 959, 0);
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, g.mode);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const auto& bad = kQzn14Bad[static_cast<size_t>(d)];
        const Expect e = Qzn14Model(2048, bad);
        EXPECT_EQ("", FirstDifference(g.data[d], Qzn14Page(TableBytes(e, 0x8192A5A6, true, false, bad.size(), 0))));
    }
    // The worked example: bad blocks 5 and 2047.
    const uint8_t want[] = {0xA6, 0xA5, 0x92, 0x81, 2, 0, 0, 0, 0xFD, 7, 0, 0, 5, 0, 0, 0, 0xFE, 7, 0, 0,
                            0,    0,    0,    0,    0, 0, 0, 0, 0,    0};
    EXPECT_EQ(0, std::memcmp(want, g.data[0], sizeof want));
    uint32_t phys[4] = {};
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(4, phys); }));
    EXPECT_EQ(2046u, phys[0]);
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(959, phys); }));
    for (int d = 0; d < 4; ++d) EXPECT_EQ(0u, phys[d]);
    // Image block 0 follows its map: device block 1, or block 1's replacement.
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(0, phys); }));
    EXPECT_EQ(1u, phys[0]);
    EXPECT_EQ(2047u, phys[1]);
    // The blank page: every chunk's parity is the worked example's.
    const Got blank = PageOf(r, *s, 959, 1);
    ASSERT_EQ(BadBlockMgr::DATA_MODE_COMMON, blank.mode);
    const uint8_t parity[] = {0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0, std::memcmp(parity, blank.data[0] + 528 * i + 518, 10)) << i;
        for (int k = 0; k < 512; ++k) ASSERT_EQ(0, blank.data[0][528 * i + k]);
        for (int k = 512; k < 518; ++k) EXPECT_EQ(0xFF, blank.data[0][528 * i + k]);
    }
}

std::vector<uint8_t> SorvanePage(const std::vector<uint8_t>& table) {
    std::vector<uint8_t> p(rig::kPageBytes, 0xFF);
    std::copy(table.begin(), table.end(), p.begin());
    BBMgrSORVANE_Calculate_ECC(p.data(), &p[rig::kMainBytes + 6]);
    return p;
}

TEST(RbaSorvane, TablePageFieldByField) {
    rig::Rig r(Sized(2048, kSorvane2kBad));
    BBMgrPtr s = r.SchemeUp(kSorvane, Blocks(2048));
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_EQ(40u, s->m_blk_bad_max);
    for (uint32_t block : {2046u, 2047u}) {
        const Got g = PageOf(r, *s, block, 0);
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, g.mode);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(testing::Message() << "DUT " << d);
            const auto& bad = kSorvane2kBad[static_cast<size_t>(d)];
            EXPECT_EQ("", FirstDifference(g.data[d], SorvanePage(TableBytes(SorvaneModel(2048, bad), kSorvaneMagic, false,
                                                                             false, bad.size(), 0xFF))));
        }
    }
    // Bad blocks 10 and 2045: 2045 skipped, 10 on 2044.
    const Got g = PageOf(r, *s, 2046, 0);
    const uint8_t want[] = {0x81, 0x7E, 2, 0, 10, 0, 0xFC, 0x07, 0xFD, 0x07, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(want, g.data[0], sizeof want));
    // Pages 1 and above of the table blocks are the image's.
    const Got img = PageOf(r, *s, 2047, 1);
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, img.mode);
    EXPECT_EQ(0x5A, img.data[0][0]);
}

TEST(RbaSorvane, ListedTableBlockEndsTheEntriesWithFF) {
    rig::Options o;
    o.bad = {{{}, {5, 1023}, {}, {}}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kSorvane);
    ASSERT_TRUE(s) << r.Errors();
    const Got g = PageOf(r, *s, 1022, 0);
    const uint8_t want[] = {0x81, 0x7E, 1, 0, 5, 0, 0xFD, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(want, g.data[1], sizeof want));
    uint32_t phys[4] = {};
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(1023, phys); }));
    EXPECT_EQ(1023u, phys[1]);
}

// The reserve's start block, never programmed: 19 bad user blocks and 1002
// give the entry (1002, 0) and the count 19; 19 and 1003 give the 19th
// user block 1002 (1003 stepped over), the entry (1003, 0) and the count 20.
TEST(RbaSorvane, StartBlockTables) {
    const std::vector<uint32_t> first = Sorted(Range(100, 19), {1002});
    const std::vector<uint32_t> second = Sorted(Range(100, 19), {1003});
    rig::Options o;
    o.bad = {{first, second, {}, {}}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kSorvane);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_TRUE(r.host().fail_reports.empty());
    const Expect e0 = SorvaneModel(1024, first), e1 = SorvaneModel(1024, second);
    EXPECT_EQ(19u, e0.count);
    EXPECT_EQ(std::make_pair(1002u, 0u), e0.entries.back());
    EXPECT_EQ(20u, e1.count);
    EXPECT_EQ(std::make_pair(118u, 1002u), e1.entries[18]);
    EXPECT_EQ(std::make_pair(1003u, 0u), e1.entries[19]);
    for (uint32_t block : {1022u, 1023u}) {
        const Got g = PageOf(r, *s, block, 0);
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, g.mode);
        EXPECT_EQ("", FirstDifference(g.data[0], SorvanePage(TableBytes(e0, kSorvaneMagic, false, false, 20, 0xFF))));
        EXPECT_EQ("", FirstDifference(g.data[1], SorvanePage(TableBytes(e1, kSorvaneMagic, false, false, 20, 0xFF))));
    }
    uint32_t phys[4] = {};
    ASSERT_TRUE(r.Run([&] { s->BlockNumTranslate(118, phys); }));
    EXPECT_EQ(1003u, phys[0]);
    EXPECT_EQ(1002u, phys[1]);
}

TEST(RbaTable, BuffersGoBackToTheHost) {
    struct Case {
        uint32_t id;
        uint32_t blocks;
        const char* trace;
    };
    for (const Case& c : {Case{kQzn25, 2048, "BBMgrRBAQZN25: dtor\n"}, Case{kQzn22, 4096, "BBMgrRBAQZN22: dtor\n"},
                          Case{kQzn14, 1024, "BBMgrRBAQZN14: dtor\n"}, Case{kSorvane, 1024, "BBMgrSORVANE: dtor\n"}}) {
        rig::Rig r;
        const size_t before = r.host().LiveAllocations();
        {
            BBMgrPtr s = r.SchemeUp(c.id, Blocks(c.blocks));
            ASSERT_TRUE(s) << r.Errors();
            EXPECT_LT(before, r.host().LiveAllocations());
        }
        EXPECT_EQ(before, r.host().LiveAllocations()) << c.trace;
        EXPECT_TRUE(r.DebugHas(c.trace)) << c.trace;
    }
}

// ---- SORVANE on four devices ----

TEST(RbaSorvane, JobWritesImageAndTablesOnEverySocket) {
    rig::Options o;
    o.scheme = kSorvane;
    o.bad = kSorvaneBad;
    rig::Rig r(o);
    const uint32_t D = rig::kBlocks;
    // Data in the first blocks (bad user blocks 1 among them) and in the
    // table blocks' later pages.
    r.MakeImage(D, 7, 12);
    std::vector<uint8_t> image = r.image;
    for (uint32_t p = 1; p < rig::kPages; ++p) image[rig::Rig::Offset(D - 1, p) + 100] = static_cast<uint8_t>(p);
    r.SetImage(std::move(image));
    ASSERT_TRUE(r.Start()) << r.Errors();
    for (uint32_t b = 12; b < D - 2; ++b) r.host().BlockFlagSet(1, b, false);
    EXPECT_EQ(OP_PASS, r.Program(r.Window(0, 12))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Program(r.Window(D - 2, 2))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(0, 12))) << r.Errors();
    EXPECT_EQ(OP_PASS, r.Verify(r.Window(D - 2, 2))) << r.Errors();
    const rig::Placement want = rig::Expected(SorvanePlacement(D), kSorvaneBad, 12);
    EXPECT_EQ("", r.CompareDevices(0, 12, 0xF, &want));
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const auto& bad = kSorvaneBad[static_cast<size_t>(d)];
        const std::vector<uint8_t> page =
            SorvanePage(TableBytes(SorvaneModel(D, bad), kSorvaneMagic, false, false, bad.size(), 0xFF));
        for (uint32_t b : {D - 2, D - 1}) {
            const uint8_t* got = r.dev(d).PageData(b, 0);
            ASSERT_NE(nullptr, got);
            EXPECT_EQ("", FirstDifference(got, page));
        }
        const uint8_t* later = r.dev(d).PageData(D - 1, 5);
        ASSERT_NE(nullptr, later);
        EXPECT_EQ(0, std::memcmp(later, r.ImagePage(D - 1, 5), rig::kPageBytes));
    }
    EXPECT_EQ("", r.UnexpectedViolations());
}

}  // namespace
