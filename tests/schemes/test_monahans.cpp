// The Monahans relocation-table schemes and the boot-ROM form: replacement
// blocks per DUT against a model of the rule (the k-th listed block takes
// the k-th unlisted block counted from the reserved end), the table page
// byte for byte, each variant's spare code, the refusals, and a job that
// writes the tables onto four devices.
#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "job.h"
#include "rig.h"
#include "rig/SchemeTable.h"
#include "support/PageWindow.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;

// Scheme ids passed to SchemeUp and SchemeCase. kBootRom reads its reserved-block count from "RBA
// area: Number of blocks", the other five from kCount, so each place that sets the count has to
// pick the name by id.
const uint32_t kMon = 0x6c, kAtmel = 0xc9, kInternal = 0xe6, kInternalV2 = 0xe9, kBch = 0xf8, kBootRom = 0xe1;
const uint32_t D = rig::kBlocks;
const char* const kCount = "MON: Number of Reserved blocks";
const char* const kTop = "MON: Next Block of Reserved Area";


// The replacement of the k-th (1-based) listed block, downwards from top:
// c = top - k - (listed blocks in [c, top)) until it settles.
uint32_t DownRule(const std::vector<uint32_t>& bad, uint32_t top, uint32_t k) {
    // A fixed-point search: every listed block found between c and top pushes c further down,
    // which may take in more listed blocks. With {100, 200, 300, 1023}, top 1024 and k = 1 it goes
    // 1023, then 1022 (1023 is listed), and settles there. The search has to start at top - k:
    // with {1022} and k = 1 the listed block 1022 also satisfies the equation, but starting at
    // 1023 stops on the right one. The values are unsigned, so top must be at least k plus the
    // listed blocks counted.
    uint32_t c = top - k;
    for (;;) {
        uint32_t n = 0;
        for (uint32_t b : bad) n += (b >= c && b < top) ? 1 : 0;
        const uint32_t next = top - k - n;
        if (next == c) return c;
        c = next;
    }
}
// Upwards from start: c = start + k - 1 + (listed blocks in [start, c]).
uint32_t UpRule(const std::vector<uint32_t>& bad, uint32_t start, uint32_t k) {
    // The mirror image of DownRule, with c itself inside the counted range. For {3, 9, 1001} and
    // start 1000, k = 1 gives 1000; k = 2 tries 1001, finds it listed and settles on 1002; k = 3
    // gives 1003. Starting from the lowest candidate keeps the search from settling on a listed
    // block that also satisfies the equation.
    uint32_t c = start + k - 1;
    for (;;) {
        uint32_t n = 0;
        for (uint32_t b : bad) n += (b >= start && b <= c) ? 1 : 0;
        const uint32_t next = start + k - 1 + n;
        if (next == c) return c;
        c = next;
    }
}

// Image block n on device block n, a listed block on its replacement; a
// refused DUT (no longer programmed) stays at the same numbers.
rig::Model RelocModel(uint32_t top, bool down = true, uint32_t start = 0, uint8_t refused = 0) {
    // The captures are by value because the returned function runs after RelocModel has returned.
    // top counts only when down is true and start only when it is false, so the value a row passes
    // for the other one has no effect.
    return [=](int dut, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (uint32_t n = 0; n < blocks; ++n) {
            out[n] = n;
            if (refused & (1u << dut)) continue;
            // k runs over the whole list, including blocks at or above the image end, so a listed
            // reserved block still uses up its number. For {5, 1010, 1020} with 1008 image blocks
            // only block 5 moves, to 1023, yet 1010 and 1020 hold k = 2 and k = 3.
            for (uint32_t k = 0; k < bad.size(); ++k)
                if (bad[k] == n) out[n] = down ? DownRule(bad, top, k + 1) : UpRule(bad, start, k + 1);
        }
        return out;
    };
}

// Four sockets: user blocks low; none; bad blocks in the reserved area; the
// reserved area's top block bad.
const Bad4 kFour = {{{3, 9}, {}, {5, 1010, 1020}, {100, 200, 300, 1023}}};

// Consecutive block numbers from first, count of them: Range(20, 17) is 20 to 36, one more than
// the 16 reserved blocks most rows set.
std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

// Page and spare sizes are in words of the device's width, so the defaults of 2048 and 64 fit a
// byte-wide part. A row that changes the width has to scale them itself.
rig::SchemeGeometry Geo(uint32_t dev, uint32_t img, uint32_t page = 2048, uint32_t spare = 64) {
    rig::SchemeGeometry g;
    g.dev_blocks = dev;
    g.img_blocks = img;
    g.page_size = page;
    g.spare_size = spare;
    g.blk_bad_max = 50;
    return g;
}

// Starts a row with N = 16 under the setting name its scheme reads. Rows that test a missing count
// or another count build a SchemeCase directly instead.
SchemeCase MonRow(const std::string& name, uint32_t id) {
    SchemeCase c(name, id);
    c.Set(id == kBootRom ? "RBA area: Number of blocks" : kCount, 16);
    return c;
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    const std::pair<const char*, uint32_t> ids[] = {{"Mon", kMon},           {"Atmel", kAtmel}, {"Internal", kInternal},
                                                    {"InternalV2", kInternalV2}, {"Bch", kBch},   {"BootRom", kBootRom}};
    // Each id gets the same two rows, so the placement rule and the limit are checked alike for
    // all six schemes. With D = 1024 and N = 16 the image covers blocks 0 to 1007 and the reserved
    // area 1008 to 1023; the flag checks sit on both sides of that border and on the last block.
    for (const auto& id : ids) {
        rows.push_back(MonRow(std::string(id.first) + "FourSockets", id.second)
                           .Bad(kFour)
                           .Blocks(D - 16)
                           .Model(RelocModel(D))
                           .ProgBlocks(D - 16)
                           .ReadBlocks(D - 16)
                           .Flag(1, D - 17, true)
                           .Flag(1, D - 16, false)
                           .Flag(1, D - 1, false));
        // L = N passes, N + 1 fails that socket only.
        rows.push_back(MonRow(std::string(id.first) + "Limit", id.second)
                           .Bad({{Range(10, 16), Range(20, 17), {}, {7}}})
                           .Blocks(D - 16)
                           .Model(RelocModel(D, true, 0, 0x2))
                           .Log("Found too many bad blocks: 17, on DUT3, max allowed is 16 \n")
                           .Report(AlgorithmTypes::READ, 0x2));
    }
    // The third DUT lists 17 blocks, one over the limit, so the report carries bit 2, which is
    // 0x4. The host's answer of 0 ends the scan here, while the Limit rows script no answer and go
    // on with the other sockets.
    rows.push_back(MonRow("MonHostStops", kMon)
                       .Bad({{{}, {}, Range(20, 17), {}}})
                       .Answers({0})
                       .ScanStops()
                       .Report(AlgorithmTypes::READ, 0x4));
    // A lowered top keeps the replacements above the programmed blocks: a
    // socket whose replacement would land on image data is left out.
    rows.push_back(MonRow("MonLoweredTopShortImage", kMon)
                       .Set(kTop, 1000)
                       .Geometry(Geo(D, 900))
                       .Bad(kFour)
                       .Blocks(900)
                       .Model(RelocModel(1000))
                       .ProgBlocks(900));
    // With the top at 1000 the replacement for block 3 would be 999, inside the image's 0 to 1007,
    // so DUT 0 is left out. DUT 3 lists 1020, which lies past the image and needs no replacement,
    // so it stays in although 999 would be its first candidate too. The log text numbers sockets
    // in the opposite order to the mask bits: bit 0 appears as DUT4.
    rows.push_back(MonRow("MonLoweredTopOverImage", kMon)
                       .Set(kTop, 1000)
                       .Bad({{{3}, {}, {}, {1020}}})
                       .Blocks(D - 16)
                       .Model(RelocModel(1000, true, 0, 0x1))
                       .Log("No replacement block outside the image for block 3 on DUT4 \n")
                       .Report(AlgorithmTypes::READ, 0x1));
    // D itself is the natural top, as the value is one past the last reserved block; D + 1 is the
    // first value refused.
    rows.push_back(MonRow("MonTopAboveDevice", kMon).Set(kTop, D + 1).Fails(
        "the value of 'MON: Next Block of Reserved Area' is over range!"));
    // Sixteen reserved blocks cannot lie below block 15, so a top smaller than the count is
    // refused with the same message as one above the device.
    rows.push_back(MonRow("MonTopBelowCount", kMon).Set(kTop, 15).Fails(
        "the value of 'MON: Next Block of Reserved Area' is over range!"));
    rows.push_back(SchemeCase("MonCountMissing", kMon).Fails("Missed Special Feature 'MON: Number of Reserved blocks'"));
    // The limit on the count is the device size: D + 1 is over range, and the next row shows that
    // a count equal to the device is still accepted.
    rows.push_back(SchemeCase("MonCountOverRange", kMon).Set(kCount, D + 1).Fails(
        "the value of 'MON: Number of Reserved blocks' is over range!"));
    // Reserving every block is legal and leaves nothing to program, hence zero program blocks. The
    // device is cut to 400 blocks so that the table, 4 + 4 * 400 = 1604 bytes, still fits in the
    // page.
    rows.push_back(SchemeCase("MonCountIsDevice", kMon).Geometry(Geo(400, 400)).Set(kCount, 400).ProgBlocks(0));
    // The table takes 4 bytes of header and 4 for each reserved block. A count of 511 would need
    // 2048 bytes, the whole main area, and is refused; 510 needs 2044 and is the largest count
    // accepted.
    rows.push_back(SchemeCase("MonTableTooLarge", kMon).Set(kCount, 511).Fails("No Enough space for the BB table\n"));
    rows.push_back(SchemeCase("MonTableFitsExactly", kMon).Set(kCount, 510).ProgBlocks(D - 510));
    rows.push_back(MonRow("MonSmallPages", kMon).Geometry(Geo(D, D, 512, 16)).Fails(
        "Only Large page devices supportted by this BBM now"));
    // Boot Rom's refusals with the source lines the host shows them with.
    rows.push_back(
        SchemeCase("BootRomCountMissing", kBootRom).Fails("Missed Special Feature 'RBA area: Number of blocks'", 170));
    rows.push_back(SchemeCase("BootRomCountOverRange", kBootRom)
                       .Set("RBA area: Number of blocks", D + 1)
                       .Fails("the value of 'RBA area: Number of blocks' is over range!", 172));
    rows.push_back(MonRow("BootRomSmallPages", kBootRom)
                       .Geometry(Geo(D, D, 512, 16))
                       .Fails("Only Large page devices supportted by this BBM now", 168));
    // No host memory for a relocation table (4 bytes a reserved block) or a
    // table page.
    rows.push_back(MonRow("BootRomNoMemoryForRelocTable", kBootRom)
                       .RefuseAlloc(4 * 16)
                       .Fails("No Enough memory allocated\n", 209));
    rows.push_back(MonRow("BootRomNoMemoryForTablePage", kBootRom)
                       .RefuseAlloc(rig::kPageBytes)
                       .Fails("No Enough memory allocated\n", 214));
    // A 32-bit device word (512 words of main area, 16 of spare: the large
    // page in bytes) gets no table: refused while the tables are built.
    rows.push_back(MonRow("BootRomWordOf32Bits", kBootRom)
                       .Geometry([] {
                           // The same 512 and 16 at the default width are refused as small pages
                           // in the row BootRomSmallPages. At 32 bits they make 2048 + 64 bytes,
                           // so this row gets past that check and reaches the later one, which has
                           // a different message.
                           rig::SchemeGeometry g = Geo(D, D, 512, 16);
                           g.width = 32;
                           return g;
                       }())
                       .Fails("Not Supportted A\n", 382));
    rows.push_back(SchemeCase("BootRomTableTooLarge", kBootRom).Set("RBA area: Number of blocks", 511).Fails(
        "No Enough space for the BB table\n"));
    // D = 2048, N = 40: downwards from the top.
    rows.push_back(SchemeCase("BootRomDown2048", kBootRom)
                       .Geometry(Geo(2048, 2048))
                       .Set("RBA area: Number of blocks", 40)
                       .Bad({{{3, 9}, {}, {}, {}}})
                       .Blocks(2008)
                       .Model(RelocModel(2048))
                       .ProgBlocks(2008));
    // Upwards from 1000 (the image ends there), with 1001 bad as well.
    rows.push_back(SchemeCase("BootRomUpFrom1000", kBootRom)
                       .Geometry(Geo(2048, 1000))
                       .Set("RBA area: Number of blocks", 40)
                       .Set("Reserved block direction", 0)
                       .Set("RBA area: Start block", 1000)
                       .Bad({{{3, 9}, {}, {3, 9, 1001}, {}}})
                       .Blocks(1000)
                       .Model(RelocModel(1040, false, 1000))
                       .Flag(1, 2008, false)
                       .Flag(1, 2047, false));
    // The start may lie above the first reserved block: the reserved area is 2008 to 2047, and
    // from 2010 the blocks 3 and 9 of DUT 0 go to 2010 and 2011. DUT 1 counts on its own, so its
    // block 7 goes to 2010 as well.
    rows.push_back(SchemeCase("BootRomUpFrom2010", kBootRom)
                       .Geometry(Geo(2048, 2048))
                       .Set("RBA area: Number of blocks", 40)
                       .Set("Reserved block direction", 0)
                       .Set("RBA area: Start block", 2010)
                       .Bad({{{3, 9}, {7}, {}, {}}})
                       .Blocks(2008)
                       .Model(RelocModel(2048, false, 2010)));
    // Counting up from 1000, the replacement for block 3 would be 1000, which the image of 2008
    // blocks also uses. DUT 3 is therefore refused, mask 0x8, and the log calls it DUT1.
    rows.push_back(SchemeCase("BootRomUpInsideImage", kBootRom)
                       .Geometry(Geo(2048, 2048))
                       .Set("RBA area: Number of blocks", 40)
                       .Set("Reserved block direction", 0)
                       .Set("RBA area: Start block", 1000)
                       .Bad({{{}, {}, {}, {3}}})
                       .Blocks(2008)
                       .Model(RelocModel(1040, false, 1000, 0x8))
                       .Log("No replacement block outside the image for block 3 on DUT1 \n")
                       .Report(AlgorithmTypes::READ, 0x8));
    // D is one past the last block. No direction is set here, and BootRomDown2048 shows that this
    // means downwards, so the start block is range-checked even when the search does not begin
    // from it.
    rows.push_back(SchemeCase("BootRomStartBeyondDevice", kBootRom)
                       .Set("RBA area: Number of blocks", 16)
                       .Set("RBA area: Start block", D)
                       .Fails("the value of 'RBA area: Start block' is over range!"));
    return rows;
}

// Built during static initialisation. Rows() reads kFour, so kFour has to stay above this line,
// since objects in one source file are initialised in the order they appear.
const std::vector<SchemeCase> kRows = Rows();

}  // namespace

INSTANTIATE_TEST_SUITE_P(Monahans, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

// The table as the boot ROM reads it: 16-bit values, little-endian bytes on
// x8, each value's bytes exchanged on x16.
std::vector<uint8_t> TableBytes(const std::vector<uint32_t>& bad, const std::vector<uint32_t>& repl, uint32_t n,
                                uint32_t ffff_from, bool x16) {
    // The size depends on n and not on the list, so the unused entries stay 0xFF: for n = 16 the
    // table is 68 bytes whatever the socket lists. The list must not be longer than n, and repl
    // needs one entry for each listed block.
    std::vector<uint8_t> t(4 + 4 * n, 0xFF);
    auto put = [&](size_t at, uint32_t v) {
        // On x16 the low byte goes to the higher address. The first value, 0x524E, becomes 4E 52
        // on x8 and 52 4E on x16.
        t[at + (x16 ? 1 : 0)] = static_cast<uint8_t>(v);
        t[at + (x16 ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    };
    put(0, 0x524E);
    put(2, static_cast<uint32_t>(bad.size()));
    for (size_t k = 0; k < bad.size(); ++k) {
        put(4 + 4 * k, bad[k]);
        // A listed block that lies in the reserved area itself has no use for a replacement and is
        // written as 0xFFFF. For {5, 1010, 1020} and ffff_from 1008 the entries are 5 with 1023,
        // then 1010 and 1020 with 0xFFFF each. The replacement numbers of the last two stay used
        // up.
        put(6 + 4 * k, bad[k] >= ffff_from ? 0xFFFF : repl[k]);
    }
    return t;
}

// A window over one image page: sector 0 random-ish, sectors 1-3 and the
// spare area FF except a few marked bytes.
struct PageWindow {
    // The defaults name block 0, page 63, which is the page the tables are written to.
    explicit PageWindow(uint32_t bytes_per_page = rig::kPageBytes, uint32_t block = 0, uint32_t page = 63)
        : bytes(bytes_per_page, 0xFF) {
        for (size_t i = 0; i < 512; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        // Every fifth spare byte is marked, so a scheme that clears or overwrites spare bytes it
        // should keep shows up as a difference.
        for (size_t i = 2048; i < bytes.size(); i += 5) bytes[i] = static_cast<uint8_t>(i);
        std::memset(&w, 0, sizeof w);
        // The window holds raw pointers into bytes. Resizing the vector would leave them dangling,
        // and a copied PageWindow would still point at the original's buffer. The end pointer is
        // the last byte itself, not one past it.
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        // The offset is in bytes and counts 64 pages to a block: block 1, page 63 is page 127 of
        // the image. It has to agree with the block and page later passed to PageDataGet.
        w.ImageOffsetSet((static_cast<size_t>(block) * 64 + page) * bytes_per_page);
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

using testsupport::FirstDifference;

// One table page to check. The two optional settings are left out altogether when they hold ~0u,
// which is a different case from setting them to 0.
struct PageCase {
    const char* name;
    uint32_t id;
    bool x16;
    uint32_t spare_area;  // "Spare area"; ~0u: not set
    uint32_t extra_value;  // "ECC Byte Swap Enable" / "OMAP ECC Block Cnt"; ~0u: not set
};

// The expected table page: table bytes, then the image; the spare code as
// the variant stores it.
std::vector<uint8_t> ExpectedPage(const PageCase& c, const std::vector<uint8_t>& image, const std::vector<uint8_t>& table,
                                  bool code) {
    std::vector<uint8_t> p = image;
    // The table has to be in place before any code is worked out, because the codes cover the
    // first sector, where the table lies.
    std::copy(table.begin(), table.end(), p.begin());
    uint8_t* spare = p.data() + 2048;
    const unsigned char ws = c.x16 ? 2 : 1;
    // Stores one 6-byte code for each 512-byte sector, back to back in spare bytes 40 to 63. With
    // exchange set, i ^ 1 swaps the two bytes of each 16-bit word: 0 with 1, 2 with 3, 4 with 5.
    auto six = [&](bool exchange) {
        for (int k = 0; k < 4; ++k) {
            uint8_t code6[6];
            ECC_Monahans_6BYTE(p.data() + 512 * k, code6, ws);
            for (int i = 0; i < 6; ++i) spare[40 + 6 * k + i] = code6[exchange ? i ^ 1 : i];
        }
    };
    // Without a code the spare area keeps the image's bytes, which is why p started as a copy of
    // the whole page.
    if (!code) return p;
    switch (c.id) {
        case kMon: six(c.x16); break;
        case kAtmel:
            for (int k = 0; k < 4; ++k) {
                uint8_t code6[6];
                ECC_Monahans_2_3BByte(p.data() + 512 * k, code6);
                // On x16 the bytes are exchanged unless the swap setting is non-zero. On x8 the
                // setting changes nothing, so AtmelX8 and AtmelX8Swap expect the same page.
                const bool exchange = c.x16 && (c.extra_value == ~0u || c.extra_value == 0);
                for (int i = 0; i < 6; ++i) spare[40 + 6 * k + i] = code6[exchange ? i ^ 1 : i];
            }
            break;
        case kInternalV2:
            // An unset value is ~0u and so takes this branch too: the 6-byte codes are the
            // default, and only an explicit 0 falls through to the filled spare area below.
            if (c.extra_value != 0) {
                six(c.x16);
                break;
            }
            [[fallthrough]];
        case kInternal:
            // No code is stored here. The upper half of each 16-byte spare group is set to FF
            // instead: bytes 8 to 15, 24 to 31, 40 to 47 and 56 to 63. The lower halves keep the
            // image's bytes.
            for (int k = 0; k < 4; ++k) std::fill(spare + 8 + 16 * k, spare + 16 + 16 * k, 0xFF);
            break;
        case kBch:
        case kBootRom: {
            uint8_t par[30];
            CalBootRomEcc(p.data(), par);
            // Both widths store the 30 parity bytes backwards from spare byte 32, but in different
            // units. On x16 the words are reversed and the bytes inside each word keep their
            // order, so spare 32 and 33 take par[28] and par[29]. On x8 single bytes are reversed,
            // so they take par[29] and par[28]. Spare bytes 62 and 63 stay the image's.
            if (c.x16)
                for (int j = 0; j < 15; ++j) {
                    spare[32 + 2 * j] = par[28 - 2 * j];
                    spare[33 + 2 * j] = par[29 - 2 * j];
                }
            else
                for (int i = 0; i < 30; ++i) spare[32 + i] = par[29 - i];
            break;
        }
    }
    return p;
}

class MonahansPages : public ::testing::TestWithParam<PageCase> {};

// Asks the scheme for block 0, page 63 and compares each DUT's page with one built from DownRule,
// TableBytes and ExpectedPage. The bad blocks are those of kFour, so the run covers an empty list
// and listed blocks inside the reserved area.
TEST_P(MonahansPages, TablePageByteForByte) {
    const PageCase& c = GetParam();
    rig::Options o;
    o.bad = kFour;
    o.settings = {{c.id == kBootRom ? "RBA area: Number of blocks" : kCount, 16}};
    if (c.spare_area != ~0u) o.settings.push_back({"Spare area", c.spare_area});
    if (c.extra_value != ~0u) o.settings.push_back({c.id == kAtmel ? "ECC Byte Swap Enable" : "OMAP ECC Block Cnt", c.extra_value});
    rig::Rig r(o);
    rig::SchemeGeometry g;
    // The same 2048 + 64 bytes counted in 16-bit words, so the one PageWindow layout serves both
    // widths.
    if (c.x16) {
        g.width = 16;
        g.page_size = 1024;
        g.spare_size = 32;
    }
    BBMgrPtr s = r.SchemeUp(c.id, g);
    ASSERT_TRUE(s) << r.Errors();
    PageWindow win;
    // Starts as the other mode, so that the check after the call proves the scheme set it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 63, mode, data, win.w); })) << r.Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    // Boot ROM pages carry the code without any setting. The other schemes need "Spare area" set
    // and non-zero: MonNoSetting expects the same page as MonNoCode.
    const bool code = c.id == kBootRom || (c.spare_area != ~0u && c.spare_area != 0);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(testing::Message() << "DUT " << d);
        const std::vector<uint32_t>& bad = kFour[static_cast<size_t>(d)];
        std::vector<uint32_t> repl;
        // DownRule counts from 1, so the result for k lands at index k - 1, where TableBytes looks
        // for it.
        for (uint32_t k = 1; k <= bad.size(); ++k) repl.push_back(DownRule(bad, D, k));
        const std::vector<uint8_t> table = TableBytes(bad, repl, 16, D - 16, c.x16);
        ASSERT_NE(nullptr, data[d]);
        EXPECT_EQ("", FirstDifference(data[d], ExpectedPage(c, win.bytes, table, code)));
    }
}

const PageCase kPageCases[] = {
    {"MonX8", kMon, false, 1, ~0u},         {"MonX16", kMon, true, 1, ~0u},
    {"MonNoCode", kMon, false, 0, ~0u},     {"MonNoSetting", kMon, false, ~0u, ~0u},
    {"AtmelX8", kAtmel, false, 1, ~0u},     {"AtmelX8Swap", kAtmel, false, 1, 1},
    {"AtmelX16", kAtmel, true, 1, ~0u},     {"AtmelX16Swap", kAtmel, true, 1, 1},
    {"AtmelNoCode", kAtmel, false, 0, ~0u}, {"InternalX8", kInternal, false, 1, ~0u},
    {"InternalX16", kInternal, true, 1, ~0u}, {"InternalV2Default", kInternalV2, false, 1, ~0u},
    {"InternalV2Zero", kInternalV2, false, 1, 0}, {"InternalV2X16", kInternalV2, true, 1, ~0u},
    {"BchX8", kBch, false, 1, ~0u},         {"BchX16", kBch, true, 1, ~0u},
    {"BchNoCode", kBch, false, 0, ~0u},     {"BootRomX8", kBootRom, false, ~0u, ~0u},
    {"BootRomX16", kBootRom, true, ~0u, ~0u},
};
INSTANTIATE_TEST_SUITE_P(Monahans, MonahansPages, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

// The worked example: {3, 9} on 1024 blocks, N = 16.
TEST(Monahans, WorkedExampleTable) {
    rig::Options o;
    o.bad = {{{3, 9}, {}, {}, {}}};
    o.settings = {{kCount, 16}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kMon);
    ASSERT_TRUE(s) << r.Errors();
    PageWindow win;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 63, mode, data, win.w); }));
    // Read as little-endian values: the marker 0x524E, a count of 2, then 3 with 0x03FF (1023) and
    // 9 with 0x03FE (1022). The last FF is the first byte of an unused entry.
    const uint8_t want[] = {0x4E, 0x52, 0x02, 0x00, 0x03, 0x00, 0xFF, 0x03, 0x09, 0x00, 0xFE, 0x03, 0xFF};
    EXPECT_EQ(0, std::memcmp(want, data[0], sizeof want));
    // A socket without bad blocks still gets a table, with a count of 0 and blank entries.
    const uint8_t empty[] = {0x4E, 0x52, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(empty, data[1], sizeof empty));
    // Bytes behind the table are the image's.
    EXPECT_EQ(win.bytes[4 + 4 * 16], data[0][4 + 4 * 16]);
}

// Only the value 1 turns the feature on; 0 and 2 leave the image in place. When it is on, the
// tested pages of block 0 from 40 upwards come back as null pointers, while page 39 still gives
// the image's bytes.
TEST(Monahans, ForceFfLeavesTheTableRegionUnwritten) {
    for (uint32_t force : {0u, 1u, 2u}) {
        rig::Options o;
        o.settings = {{kCount, 16}, {"MON: Force filling FF to reserved bad block tables", force}};
        rig::Rig r(o);
        BBMgrPtr s = r.SchemeUp(kMon);
        ASSERT_TRUE(s) << r.Errors();
        for (uint32_t page : {0u, 39u, 40u, 62u}) {
            PageWindow win(rig::kPageBytes, 0, page);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
            uint8_t* data[4] = {};
            ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, page, mode, data, win.w); }));
            EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
            const bool blank = force == 1 && page >= 40;
            for (int d = 0; d < 4; ++d) EXPECT_EQ(blank ? nullptr : win.bytes.data(), data[d]) << force << " " << page;
        }
        // Other blocks: the image.
        PageWindow win(rig::kPageBytes, 1, 63);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(r.Run([&] { s->PageDataGet(1, 63, mode, data, win.w); }));
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
        EXPECT_EQ(win.bytes.data(), data[0]);
    }
}

// Boot Rom: a page outside the program range and a block translated beyond
// the device, each with the line the host shows it with.
TEST(Monahans, BootRomRangeErrorsCarryTheirLines) {
    rig::Rig r(rig::Options{});
    r.Set("RBA area: Number of blocks", 16);
    BBMgrPtr s = r.SchemeUp(kBootRom);
    ASSERT_TRUE(s) << r.Errors();
    // With 16 reserved blocks the program range ends at 1007, so 1008 is the first block outside
    // it.
    PageWindow win(rig::kPageBytes, D - 16, 0);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_FALSE(r.Run([&] { s->PageDataGet(D - 16, 0, mode, data, win.w); }));
    UL phys[4] = {};
    // D is one past the last device block. This call has to stay second, because the checks below
    // take the page error from e[0] and the translation error from e[1].
    EXPECT_FALSE(r.Run([&] { s->BlockNumTranslate(D, phys); }));
    const auto& e = r.host().errors;
    ASSERT_EQ(2u, e.size());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), e[i].code) << i;
        EXPECT_EQ("..\\BBMgr_BootRom", e[i].file) << i;
    }
    EXPECT_EQ(433, e[0].line);
    EXPECT_EQ(554, e[1].line);
}

// The answer is either 0 or 15. kInternal gives 15 for the blocks tried. kInternalV2 gives 0 for
// the first cnt blocks and 15 from there on: with 10, block 9 gives 0 and block 10 gives 15. Left
// unset, the count acts as 1, and 0 means no block gets the 0.
TEST(Monahans, OnChipEccAnswers) {
    struct Row {
        uint32_t id;
        uint32_t cnt;  // ~0u: not set
        int block;
        int want;
    } rows[] = {{kMon, ~0u, 5, 0},        {kInternal, ~0u, 0, 15},  {kInternal, ~0u, 700, 15},
                {kInternalV2, ~0u, 0, 0}, {kInternalV2, ~0u, 1, 15}, {kInternalV2, 0, 0, 15},
                {kInternalV2, 10, 9, 0},  {kInternalV2, 10, 10, 15}, {kBootRom, ~0u, 3, 0}};
    for (const Row& row : rows) {
        rig::Options o;
        o.settings = {{row.id == kBootRom ? "RBA area: Number of blocks" : kCount, 16}};
        if (row.cnt != ~0u) o.settings.push_back({"OMAP ECC Block Cnt", row.cnt});
        rig::Rig r(o);
        BBMgrPtr s = r.SchemeUp(row.id);
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_EQ(row.want, s->QueryExpOnChipECCState(row.block)) << row.id << " " << row.block;
    }
}

TEST(Monahans, TracesAndMemory) {
    const std::pair<uint32_t, const char*> rows[] = {
        {kMon, "BBMgr_Monahans"},
        {kAtmel, "BBMgr_Monahans_AtmelECC"},
        {kInternal, "BBMgr_Monahans_InternalECC"},
        {kInternalV2, "BBMgr_Monahans_InternalECC_V2"},
        {kBch, "BBMgr_Monahans"},
        {kBootRom, "BBMgr_BootRom"},
    };
    for (const auto& row : rows) {
        rig::Options o;
        o.settings = {{row.first == kBootRom ? "RBA area: Number of blocks" : kCount, 16}};
        rig::Rig r(o);
        // Taken after the rig exists, so the rig's own allocations do not count towards the
        // difference.
        const size_t before = r.host().LiveAllocations();
        {
            // The inner scope ends the scheme before the checks that follow, which need its memory
            // given back and its destructor's trace line written. While it lives it holds eight
            // host allocations.
            BBMgrPtr s = r.SchemeUp(row.first);
            ASSERT_TRUE(s) << r.Errors();
            EXPECT_EQ(before + 8, r.host().LiveAllocations());
        }
        EXPECT_EQ(before, r.host().LiveAllocations());
        EXPECT_TRUE(r.DebugHas(std::string(row.second) + "::Initialize () m_dev_word_size = #1Byte\n"));
        EXPECT_TRUE(r.DebugHas(std::string(row.second) + ": dtor\n"));
    }
}

// A translation of a socket left out stays on the device, and the table
// page of that socket is the image's.
TEST(Monahans, FailedSocketTranslatesInRange) {
    rig::Options o;
    o.bad = {{{3}, Range(20, 17), {}, {}}};
    o.settings = {{kCount, 16}};
    rig::Rig r(o);
    BBMgrPtr s = r.SchemeUp(kMon);
    ASSERT_TRUE(s) << r.Errors();
    const rig::Placement p = r.Translate(*s, D - 16);
    // DUT 1 lists 17 blocks and was refused, yet its translation is still asked for; each result
    // has to be a real device block.
    for (uint32_t b = 0; b < D - 16; ++b) EXPECT_LT(p[1][b], D);
    EXPECT_EQ(D - 1, p[0][3]);
    PageWindow win;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s->PageDataGet(0, 63, mode, data, win.w); }));
    // The refused socket gets a pointer to the image page itself, while DUT 0 in the same call
    // gets a separate buffer with its table.
    EXPECT_EQ(win.bytes.data(), data[1]);
    EXPECT_NE(win.bytes.data(), data[0]);
}

// ---- On the devices ----

TEST(MonahansJob, TablesOnFourDevices) {
    // In the last list all three blocks lie inside the 16-block image, so 1, 2 and 14 must be
    // found on 1023, 1022 and 1021. In the third list 1010 is beyond the image and matters only
    // for the table.
    const Bad4 bad = {{{3, 9}, {}, {5, 1010}, {1, 2, 14}}};
    nandjob::JobOptions o;
    o.scheme = kMon;
    auto set = [&](const char* name, uint32_t v) {
        nandjob::Setting s;
        s.name = name;
        s.value = v;
        s.text = std::to_string(v);
        s.numeric = true;
        s.origin = "the test";
        o.settings.push_back(s);
    };
    set(kCount, 16);
    set("Spare area", 1);
    o.sockets = 0xF;
    o.bad_blocks_given = true;
    // The job's list is indexed by socket, counted from 1, and the test's by DUT. SocketOfDut
    // converts between them; without it the lists would land on the wrong devices.
    for (int d = 0; d < 4; ++d) o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = bad[static_cast<size_t>(d)];
    o.layout = false;
    o.progress = false;
    const uint32_t blocks = 16;
    const nandjob::Image image = nandjob::SampleImage(nandjob::ServedGeometry(), blocks);
    std::string out;
    nandjob::JobHooks hooks;
    // Runs inside RunJob, where the devices can still be read. It holds references to out, bad and
    // image, all of which outlive the job. Differences are gathered as text, so one failed
    // comparison at the end shows them all.
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        for (int d = 0; d < 4; ++d) {
            const std::vector<uint32_t>& b = bad[static_cast<size_t>(d)];
            for (uint32_t n = 0; n < blocks; ++n) {
                uint32_t at = n;
                for (uint32_t k = 0; k < b.size(); ++k)
                    if (b[k] == n) at = DownRule(b, D, k + 1);
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = r.dev(d).PageData(at, p);
                    // A null pointer means there is no page data to compare, so the page is noted
                    // as blank and skipped.
                    if (have == nullptr) {
                        out += "DUT " + std::to_string(d) + " block " + std::to_string(at) + " page " + std::to_string(p) + " blank\n";
                        continue;
                    }
                    std::vector<uint8_t> want(image.Page(n, p), image.Page(n, p) + rig::kPageBytes);
                    if (n == 0 && p == 63) {
                        std::vector<uint32_t> repl;
                        for (uint32_t k = 1; k <= b.size(); ++k) repl.push_back(DownRule(b, D, k));
                        const std::vector<uint8_t> t = TableBytes(b, repl, 16, D - 16, false);
                        std::copy(t.begin(), t.end(), want.begin());
                        // Each code is worked out from the main area after the table has been
                        // copied in, and goes straight to its place from byte 2088 on. It does not
                        // touch the 2048 bytes the other sectors are computed from.
                        for (int k = 0; k < 4; ++k) ECC_Monahans_6BYTE(want.data() + 512 * k, want.data() + 2048 + 40 + 6 * k, 1);
                    }
                    const std::string diff = FirstDifference(have, want);
                    if (!diff.empty())
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " + std::to_string(p) + ": " + diff + "\n";
                }
            }
        }
        out += r.UnexpectedViolations({});
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ("", out);
    for (int sk = 0; sk < 4; ++sk) EXPECT_TRUE(rep.sockets[static_cast<size_t>(sk)].passed) << sk;
}

}  // namespace
