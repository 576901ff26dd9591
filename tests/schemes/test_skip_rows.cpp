// The skip family on the rig's table of scheme cases: placement per DUT from
// small models of each rule written here, the block counts, the flags, the
// failures when a zone or a reserve runs short, the event-log lines; some
// rows also end to end through the job runner.
#include <algorithm>

#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;
using Bad4 = std::array<std::vector<uint32_t>, 4>;

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + count; ++b) v.push_back(b);
    return v;
}
bool In(const std::vector<uint32_t>& bad, uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); }

// Different bad blocks on every DUT; none below 10 (block 0 and the
// protected areas stay good), DUT 2 without any.
const Bad4 kMixed = {{{12, 500}, {17, 18, 900}, {}, {11, 12, 1000}}};

// ---- Models of the rules ----

// "Block 0 Only": the skip; a block the skip would put past the device end
// (the last image block on a socket with bad blocks) on the socket's
// highest good block.
rig::Model Block0OnlyModel() {
    return [](int d, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = rig::SkipModel()(d, bad, blocks);
        uint32_t top = rig::kBlocks - 1;
        while (In(bad, top)) --top;
        for (uint32_t& b : out)
            if (b == rig::kNoBlock) b = top;
        return out;
    };
}

// "Skip with Check image ECC": image block 0 on device block 0, the others
// the n-th good block (a bad block 0 counted).
rig::Model CheckImageEccModel() {
    return [](int d, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out = rig::SkipModel()(d, bad, blocks);
        if (blocks) out[0] = 0;
        return out;
    };
}

// Zones of 1024 device blocks holding 1000 image blocks (version 1: zone 0
// holds 1001); inside its zone the next good block from the zone start.
rig::Model ZoneModel(bool v1, uint32_t dev_blocks) {
    return [v1, dev_blocks](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (uint32_t l = 0; l < blocks; ++l) {
            uint32_t z = v1 ? (l == 0 ? 0 : (l - 1) / 1000) : l / 1000;
            uint32_t within = v1 ? (z == 0 ? l : l - (1000 * z + 1)) : l - 1000 * z;
            uint32_t b = 1024 * z;
            for (uint32_t k = 0;; ++b) {
                if (In(bad, b)) continue;
                if (k++ == within) break;
            }
            if (b < dev_blocks) out[l] = b;
        }
        return out;
    };
}

// The skip over the DUT's bad blocks without its highest `drop` ones (a
// socket failed for lack of room keeps a list that fits the device).
rig::Model SkipDroppingHighest(int dut, size_t drop) {
    return [dut, drop](int d, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> kept = bad;
        if (d == dut) kept.resize(kept.size() > drop ? kept.size() - drop : 0);
        return rig::SkipModel()(d, kept, blocks);
    };
}

// "BBM_ReadBack": chip block first + b when moving, b otherwise; 0 on a
// DUT where the chip block is bad (unless bad blocks are read).
rig::Model ReadBackModel(uint32_t first, bool move, bool read_bad) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks);
        for (uint32_t b = 0; b < blocks; ++b) {
            uint32_t chip = move ? b + first : b;
            out[b] = (!read_bad && In(bad, chip)) ? 0 : chip;
        }
        return out;
    };
}

rig::SchemeGeometry Geo(UL dev_blocks, UL img_blocks, UL bad_max = rig::kSkipReserve, UL spare = 64, uint8_t width = 8) {
    rig::SchemeGeometry g;
    g.dev_blocks = dev_blocks;
    g.img_blocks = img_blocks;
    g.blk_bad_max = bad_max;
    g.spare_size = spare;
    g.width = width;
    return g;
}

const SchemeCase kRows[] = {
    // ---- The plain skip under its many names ----
    SchemeCase("DovrinNthGood", 0x17).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).ProgBlocks(1004).EndToEnd(),
    SchemeCase("KelvaroNthGood", 0x96).Set("Check BB Marker In DataFile", 0).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).ProgBlocks(1004).EndToEnd(),
    SchemeCase("KelvaroOnlyEightBit", 0x96).Geometry(Geo(1024, 1024, 20, 32, 16))
        .Fails("device data width specified niether 16 nor 8!?"),
    SchemeCase("MonahansEccNthGood", 0xc0).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).ReadBlocks(1004).EndToEnd(),
    SchemeCase("Bch24NthGood", 0xfb).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).ProgBlocks(1004),
    SchemeCase("AtmelLargepageIsSkip", 0xb5).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).ProgBlocks(1004)
        .Log("Bad blocking scheme = Skip with Atmel BBM Largepage"),
    SchemeCase("ThreeByteEccIsSkip", 0x116).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).ProgBlocks(1004)
        .Log("Bad blocking scheme = Skip With 3 ByteECC").EndToEnd(),
    SchemeCase("SkipFamilyBlockZeroBad", 0xc0).Bad({{{}, {0, 40}, {}, {}}})
        .Log("Block 0 is bad on Skt3").Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("SkipFamilyTooManyBad", 0x17).Bad({{Range(100, 21), {}, {}, {}}})
        .Log("To many bad blocks on Skt4, need:22 blocks").Report(AlgorithmTypes::READ, 0x1),

    // ---- Private area ----
    SchemeCase("PrivateAreaCount", 0x6b).Set("Blocks of Private Area", 33).Bad(kMixed).Blocks(60)
        .Model(rig::SkipModel()).ProgBlocks(33).ReadBlocks(33),
    SchemeCase("PrivateAreaUpToTheReserve", 0x6b).Set("Blocks of Private Area", 1004).ProgBlocks(1004),
    SchemeCase("PrivateAreaOverRange", 0x6b).Set("Blocks of Private Area", 1005)
        .Fails("the value of 'Blocks of Private Area' is over range!"),
    SchemeCase("PrivateAreaMissing", 0x6b).Fails("Missed Special Feature 'Blocks of Private Area'"),
    SchemeCase("PrivateAreaSmallPage", 0x6b).Set("Blocks of Private Area", 10).Geometry(Geo(1024, 1024, 20, 16))
        .Fails("Only Large page devices supportted by this BBM now"),

    // ---- Block 0 Only ----
    SchemeCase("Block0OnlyFlags", 0xd1).Bad({{{1023}, {500}, {}, {3, 1023}}}).Blocks(rig::kBlocks)
        .Model(Block0OnlyModel()).ProgBlocks(1024).ReadBlocks(1024)
        .Flag(1, 0, true).Flag(1, 1, false).Flag(1, 1022, false).Flag(1, 1023, true),
    SchemeCase("Block0OnlyEndToEnd", 0xd1).Bad({{{40}, {}, {5}, {}}}).Blocks(1)
        .Model(rig::SkipModel()).EndToEnd(1),

    // ---- Reed-Solomon: one block more than the reserve ----
    SchemeCase("ReedSolomonCounts", 0xf2).Geometry(Geo(1024, 2000)).ProgBlocks(1005).ReadBlocks(1005),
    SchemeCase("ReedSolomonSmallImage", 0xf2).Geometry(Geo(1024, 100)).ProgBlocks(101),
    SchemeCase("ReedSolomonRoomForTheExtraBlock", 0xf2).Bad({{Range(200, 19), {7}, {}, {}}})
        .Blocks(1005).Model(rig::SkipModel()).ProgBlocks(1005),
    SchemeCase("ReedSolomonNoRoomAtTheLimit", 0xf2).Bad({{Range(200, 20), {7}, {}, {}}})
        .Blocks(1005).Model(SkipDroppingHighest(0, 1))
        .Log("Not enough good blocks on Skt4 for 1005 image blocks").Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("ReedSolomonOneReportPerSocket", 0xf2).Bad({{Range(200, 21), {}, {}, {}}})
        .Blocks(1005).Model(SkipDroppingHighest(0, 2))
        .Log("To many bad blocks on Skt4, need:22 blocks").Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("ReedSolomonEndToEnd", 0xf2).Bad(kMixed).EndToEnd(),

    // ---- Check image ECC ----
    SchemeCase("CheckImageEccPlacement", 0xfe).Bad(kMixed).Blocks(1004).Model(CheckImageEccModel()),
    SchemeCase("CheckImageEccBlockZeroBadFails", 0xfe).Bad({{{0, 1}, {}, {}, {}}}).Blocks(8)
        .Model(CheckImageEccModel()).Log("Block 0 is bad on Skt4").Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("CheckImageEccRequiredArea", 0xfe).Set("Required good block area: Start block", 10)
        .Set("Required good block area: Number of blocks", 5).Bad({{{14}, {15}, {}, {}}})
        .Log("Bad block in Required good block area on Skt4").Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("CheckImageEccEndToEnd", 0xfe).Bad(kMixed).Model(CheckImageEccModel()).EndToEnd(),

    // ---- MLC page schemes (placement; the pages are tested apart) ----
    SchemeCase("MlcNthGood", 0x62).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).ProgBlocks(1004),
    SchemeCase("Mlc2NthGood", 0x8a).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()),
    SchemeCase("Mlc3NthGood", 0x8b).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).EndToEnd(),
    SchemeCase("Mlc4NthGood", 0xb0).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()),
    SchemeCase("Mlc5NthGood", 0xba).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()),

    // ---- Zones ----
    SchemeCase("ZoneV1OneZone", 0x15).Bad(kMixed).Blocks(1001).Model(ZoneModel(true, 1024)).ProgBlocks(1001),
    SchemeCase("ZoneV1TwoZones", 0x15).Geometry(Geo(2048, 4000, 60)).Bad({{{5, 1000}, {}, {1001}, {}}})
        .Blocks(2001).Model(ZoneModel(true, 2048)).ProgBlocks(2001),
    SchemeCase("ZoneV1PartialZone", 0x15).Geometry(Geo(1500, 4000, 60)).Blocks(1477)
        .Model(ZoneModel(true, 1500)).ProgBlocks(1477),
    SchemeCase("ZoneV1TwentyTwoPass", 0x15).Geometry(Geo(2048, 4000, 60)).Bad({{Range(100, 22), {}, {}, {}}})
        .Blocks(2001).Model(ZoneModel(true, 2048)),
    SchemeCase("ZoneV1TwentyThreeFail", 0x15).Geometry(Geo(2048, 4000, 60)).Bad({{Range(100, 23), {}, {}, {}}})
        .Log("Too many bad blocks in DUT1 (Zone 0: 23 blks)").Report(AlgorithmTypes::READ, 0x1),
    // 24 bad blocks in zone 0: the zone is overfull; its list is cut so
    // that image block 1000 does not land on zone 1's first block.
    SchemeCase("ZoneV1OverfullStaysInZone", 0x15).Geometry(Geo(2048, 4000, 60))
        .Bad({{{}, Range(1000, 24), {}, {}}}).Blocks(1002)
        .Model([](int d, const std::vector<uint32_t>& bad, uint32_t n) {
            std::vector<uint32_t> kept = bad;
            if (d == 1) kept.pop_back();
            return ZoneModel(true, 2048)(d, kept, n);
        })
        .Log("Too many bad blocks in DUT2 (Zone 0: 24 blks)").Report(AlgorithmTypes::READ, 0x2),
    SchemeCase("ZoneV1TooSmallDevice", 0x15).Geometry(Geo(1000, 1000))
        .Fails("Device does not contain the correct number of blocks for this method"),
    SchemeCase("ZoneV1EndToEnd", 0x15).Bad(kMixed).Model(ZoneModel(true, 1024)).EndToEnd(),
    SchemeCase("ZoneV2TwoZones", 0x36).Geometry(Geo(2048, 4000, 60)).Bad({{{5, 1000}, {}, {999}, {}}})
        .Blocks(2000).Model(ZoneModel(false, 2048)).ProgBlocks(2000),
    SchemeCase("ZoneV2FullZoneHasNoLimit", 0x36).Geometry(Geo(2048, 4000, 60)).Bad({{Range(100, 24), {}, {}, {}}})
        .Blocks(2000).Model(ZoneModel(false, 2048)),
    // Version 2.0 had no check at all: 25 bad blocks in zone 0 put image
    // block 999 on zone 1's first block, which image block 1000 also uses.
    SchemeCase("ZoneV2OverfullFails", 0x36).Geometry(Geo(2048, 4000, 60)).Bad({{{}, {}, Range(300, 25), {}}})
        .Blocks(2000)
        .Model([](int d, const std::vector<uint32_t>& bad, uint32_t n) {
            std::vector<uint32_t> kept = bad;
            if (d == 2) kept.pop_back();
            return ZoneModel(false, 2048)(d, kept, n);
        })
        .Log("Too many bad blocks in DUT3 (Zone 0: 25 blks)").Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("ZoneV2EndToEnd", 0x36).Bad(kMixed).Model(ZoneModel(false, 1024)).EndToEnd(),

    // ---- Read-back ----
    SchemeCase("ReadBackSameNumbers", 0x8c).Bad(kMixed).Blocks(rig::kBlocks).Model(ReadBackModel(0, false, false))
        .ReadBlocks(1024)
        .Log("Only blocks #0th ~ #1023th of the chip will be read and other location of the image file is meaningless\n")
        .Log("#0th ~ #1023th blocks of the chip will located at the same location of the image file.\n"),
    SchemeCase("ReadBackWindowMoved", 0x8c).Set("BBM RB: Move Read Blocks", 1).Set("BBM RB: Read Chip Blocks From", 100)
        .Set("BBM RB: Total Read Blocks", 50).Bad({{{120}, {}, {}, {}}}).Blocks(50).Model(ReadBackModel(100, true, false))
        .ReadBlocks(50)
        .Log("#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n"),
    SchemeCase("ReadBackMovedTotalCut", 0x8c).Set("BBM RB: Move Read Blocks", 1)
        .Set("BBM RB: Read Chip Blocks From", 1000).Set("BBM RB: Total Read Blocks", 50).ReadBlocks(24),
    // Without a total the moved window used to run 1000 blocks past the
    // device end; it ends at the last chip block as with a total.
    SchemeCase("ReadBackMovedNoTotal", 0x8c).Set("BBM RB: Move Read Blocks", 1)
        .Set("BBM RB: Read Chip Blocks From", 1000).Bad(kMixed).Blocks(24).Model(ReadBackModel(1000, true, false))
        .ReadBlocks(24)
        .Log("Only blocks #1000th ~ #1023th of the chip will be read and other location of the image file is meaningless\n"),
    SchemeCase("ReadBackFirstOutOfRange", 0x8c).Set("BBM RB: Read Chip Blocks From", 2000)
        .Log("#0th ~ #1023th blocks of the chip will located at the same location of the image file.\n"),
    SchemeCase("ReadBackHugeTotalNotWrapped", 0x8c).Set("BBM RB: Read Chip Blocks From", 5)
        .Set("BBM RB: Total Read Blocks", 0xFFFFFFFE)
        .Log("#5th ~ #1023th blocks of the chip will located at the same location of the image file.\n"),
    SchemeCase("ReadBackReadsBadBlocks", 0x8c).Set("BBM RB: Read Bad Blocks", 1).Bad(kMixed).Blocks(rig::kBlocks)
        .Model(ReadBackModel(0, false, true))
        .Log("___2nd, Verify may have errors because of the error-bits;\n\n"),
    SchemeCase("ReadBackNeverFailsASocket", 0x8c).Bad({{Range(0, 30), {}, {}, {}}}),
    SchemeCase("ReadBackMarkLocationMissing", 0x8c).Set("BBM RB: BB Mark Style", 3)
        .Fails("'BBM RB: BB Mark Location' missed"),
    SchemeCase("ReadBackMarkLocationBad", 0x8c).Set("BBM RB: BB Mark Style", 3).Set("BBM RB: BB Mark Location", 64)
        .Fails("'BBM RB: BB Mark Location' has bad value"),
    SchemeCase("ReadBackMarkStyleBad", 0x8c).Set("BBM RB: BB Mark Style", 7).Set("BBM RB: BB Mark Location", 5)
        .Fails("'BBM RB: BB Mark Style' has bad value"),
    SchemeCase("ReadBackMarkLine", 0x8c).Set("BBM RB: BB Mark Style", 3).Set("BBM RB: BB Mark Location", 5)
        .Log("BB mark located at #5th of spare area, style is 0x3\n"),

    // ---- Mark tables and required good blocks ----
    SchemeCase("SpecialMarkNthGood", 0x3c).Set("Check BB Marker In DataFile", 0).Set("Bad Block Marker Offset", 2).Bad(kMixed).Blocks(1004)
        .Model(rig::SkipModel()).EndToEnd(),
    SchemeCase("SpecialMarkOffsetMissing", 0x3c).Fails("Missing parameter: Bad Block Marker Offset"),
    // An offset of 31 (the end code's slot) adds no code; 32 names no word.
    SchemeCase("SpecialMarkOffset31AddsNoCode", 0x3c).Set("Check BB Marker In DataFile", 0)
        .Set("Bad Block Marker Offset", 31).Bad(kMixed).Blocks(1004).Model(rig::SkipModel()).EndToEnd(),
    SchemeCase("SpecialMarkOffsetPastTable", 0x3c).Set("Bad Block Marker Offset", 32)
        .Fails("'Bad Block Marker Offset' is beyond the bad block mark table"),
    SchemeCase("OstraneSkipsFromTen", 0x58).Bad({{{10}, {20, 21}, {}, {}}}).Blocks(1004).Model(rig::SkipModel()),
    SchemeCase("OstraneProtectedArea", 0x58).Bad({{{7}, {}, {7}, {}}})
        .Blocks(12).Model(rig::SkipModel())
        .Report(AlgorithmTypes::READ, 0x1).Report(AlgorithmTypes::READ, 0x4),
    SchemeCase("OstraneSmallPage", 0x58).Geometry(Geo(1024, 1024, 20, 16))
        .Fails("Only Large page devices supportted by this BBM now"),
    SchemeCase("OstraneEndToEnd", 0x58).Set("Check BB Marker In DataFile", 0).Bad({{{12}, {}, {30}, {11, 12}}}).EndToEnd()
        .Allow(rig::Fill(0, 12)).Allow(rig::Fill(2, 30)).Allow(rig::Fill(3, 11)).Allow(rig::Fill(3, 12)),
    SchemeCase("RequiredGoodArea", 0x5e).Set("Required good block area: Start block", 100)
        .Set("Required good block area: Number of blocks", 20).Bad({{{119}, {120}, {}, {}}})
        .Blocks(200).Model(rig::SkipModel()).Report(AlgorithmTypes::READ, 0x1),
    SchemeCase("RequiredGoodAreaSizeMissing", 0x5e).Set("Required good block area: Start block", 100)
        .Fails("Missed Special Feature 'Required good block area: Number of blocks'"),
    SchemeCase("RequiredGoodAreaStartMissing", 0x5e).Set("Required good block area: Number of blocks", 3)
        .Fails("Missed Special Feature 'Required good block area: Start block'"),
    SchemeCase("RequiredGoodEndToEnd", 0x5e).Set("Check BB Marker In DataFile", 0).Set("Required good block area: Start block", 0)
        .Set("Required good block area: Number of blocks", 4).Bad(kMixed).EndToEnd(),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(SkipFamily, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(SkipFamily, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)), rigtest::RowName);
