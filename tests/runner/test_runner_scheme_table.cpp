// How to run each registered scheme: one row per scheme with the settings a
// user passes with --set, the image it takes and the factory bad blocks of
// the four sockets; each row runs the whole job through the runner and
// checks what it leaves on the devices (SchemeJobTable.h).
#include <gtest/gtest.h>

#include <set>

#include "SchemeJobTable.h"
#include "scheme_catalogue.h"

namespace {

using schemejobs::Part;
using schemejobs::Partitions;
using schemejobs::Row;

const uint32_t U = 0xFFFFFFFFu;

// Two partitions of the QMP engine over the 64-block sample: image blocks
// 0-7 in a window of blocks 0-9, image blocks 10-63 in a window of blocks
// 10-79; the reserve blocks 8 and 9 hold no image data.
const std::vector<Part> kTwo = {{0, 9, 8}, {10, 79, 54}};
std::vector<std::string> QmpTwo(const std::string& prefix = "QMP Partition") {
    return Partitions(prefix, 1, 16, kTwo);
}

// One setting of each of partitions 1 to 16 ("QMP Partition n Attribute"):
// `used` for the used partitions of kTwo, 0 for the others.
std::vector<std::string> Each(const std::string& field, uint32_t used) {
    std::vector<std::string> s;
    for (int n = 1; n <= 16; ++n)
        s.push_back("QMP Partition " + std::to_string(n) + " " + field + "=" + std::to_string(n <= 2 ? used : 0));
    return s;
}

// The same two partitions as the 0-based v2.1 settings (partition count,
// data offset, partitions 0 and 1).
std::vector<std::string> V21Two() {
    std::vector<std::string> s = {"QMP Max Partitions=2", "QMP Data Offset=0"};
    const std::vector<std::string> p = Partitions("QMP Partition", 0, 1, kTwo);
    s.insert(s.end(), p.begin(), p.end());
    return s;
}

// The same two partitions in pages ("Skip with Partition style").
std::vector<std::string> SmpTwo() {
    return {"SMP Partition Number=2",   "SMP Partition 1 Start=0",     "SMP Partition 1 End=639",
            "SMP Partition 1 Length=512", "SMP Partition 2 Start=640", "SMP Partition 2 End=5119",
            "SMP Partition 2 Length=3456"};
}

// Nine partitions, each with a window of seven blocks and four image blocks
// (the last one eight blocks), one after the other from block 0: the
// partition header of "Skip Qevra" names nine.
std::vector<Part> NineParts() {
    std::vector<Part> p;
    for (uint32_t n = 0; n < 9; ++n) p.push_back({7 * n, n == 8 ? 63u : 7 * n + 6, 4});
    return p;
}

std::vector<Row> Rows() {
    return {
        // ---- Base schemes ----
        // "None" ignores bad blocks: image block n goes to device block n, the
        // full erase erases bad blocks too, and a bad block inside the image
        // fails its socket at the blank check (its mark is not erased).
        Row(0x0)
            .Bad("100", "none", "700,1020", "5")
            .Fails(8, "BlankCheck failed at block 5, page 0, byte 2048")
            .AllowBadBlockErase("the full erase of \"None\" erases bad blocks too"),
        Row(0x1),
        Row(0x6),

        // ---- Skip family ----
        Row(0x15),
        Row(0x36),
        // Image block 0 alone takes part.
        Row(0xD1).Sample(1),
        Row(0x17),
        Row(0x96),
        // Meant for reading a master: a block bad on any socket is left out on
        // every socket.
        Row(0x8C).DataLeftOut("a block bad on any socket is left out of the job on every socket"),
        Row(0xB5),
        // Marks at spare bytes 0, 5 and the offset.
        Row(0x3C).Set("Bad Block Marker Offset=2"),
        // Image block 0 holds each socket's block map.
        Row(0xF7).Erased(0, 0),
        Row(0xFB),
        Row(0xA6),
        // The MLC schemes leave pages of image block 0 unwritten.
        Row(0x62).ErasedPages(0, 2, 5),
        Row(0x8A).ErasedPages(0, 4, 9),
        Row(0x8B),
        Row(0xB0).ErasedPages(0, 4, 9),
        Row(0xBA).ErasedPages(0, 4, 9),
        Row(0xC0),
        // Marks in the low bytes of spare words 5, 21, 37 and 53; blocks 0-9
        // must be good.
        Row(0x58).Option("--factory-mark-byte", "5").Bad("15,40", "none", "12", "3,700,1020")
            .Fails(8, "PowerUp failed at the power-up bad-block scan"),
        Row(0x6B).Set("Blocks of Private Area=64"),
        // Marks at spare byte 48, as the target reads them.
        Row(0xE3).Option("--factory-mark-byte", "48"),
        Row(0x5E).Set("Required good block area: Start block=0").Set("Required good block area: Number of blocks=2"),
        Row(0x27),
        Row(0x116),
        Row(0xF2),
        Row(0xFE),
        Row(0x42).Sets(SmpTwo()).Erased(8, 9),
        Row(0x95).Sets(SmpTwo()).Erased(8, 9),
        // Partition 1 (blocks 0-9) holds copies of image block 0.
        Row(0x78).Sets(SmpTwo()).Erased(1, 9),
        Row(0xD7).Sets(SmpTwo()).Erased(8, 9),
        Row(0xCB),
        Row(0x54),
        Row(0x86),
        // Partitions in main-area bytes: one of 64 blocks.
        Row(0xC5).Sets({"SMP Partition Number=1", "SMP Partition 1 Start=0", "SMP Partition 1 End=8388607",
                        "SMP Partition 1 Length=8388608"}),
        // Page 0 of image block 0 is the partition header.
        Row(0x10B).Sets(Partitions("QMP Partition", 1, 9, NineParts())).DataIn(NineParts()),

        // ---- QMP family ----
        Row(0x1A).Sets(QmpTwo()).DataIn(kTwo),
        Row(0xD9).Sets(QmpTwo()).DataIn(kTwo),
        Row(0xBE).Sets(QmpTwo()).DataIn(kTwo),
        Row(0xDD).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x88).Sets(QmpTwo("IMP Partition")).DataIn(kTwo),
        Row(0x69).Sets(QmpTwo()).DataIn(kTwo),
        Row(0xE7).Sets(QmpTwo()).DataIn(kTwo),
        Row(0xDB).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x99).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x56).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x73).Sets(V21Two()).DataIn(kTwo),
        Row(0x10A).Sets(V21Two()).DataIn(kTwo),
        Row(0xB6).Sets(V21Two()).DataIn(kTwo).Bad("15,40", "none", "12", "8,700,1020"),
        Row(0x38),
        Row(0x9),
        Row(0x2B),

        // ---- Partition schemes with on-flash tables ----
        Row(0x74).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x72).Sets(QmpTwo()).DataIn(kTwo),
        // Tables in the last four device blocks: a bad block there fails the
        // socket.
        Row(0xB8).Sets(QmpTwo()).DataIn(kTwo).Fails(8, "Device failed due to bad block in table area: skt:4"),
        Row(0x81).Sets(QmpTwo()).DataIn(kTwo).AllowFills("\"NFC MPF\" fills bad blocks with zeros"),
        Row(0xA0).Sets(QmpTwo()).DataIn(kTwo).AllowFills("the scheme fills bad blocks with zeros"),
        // Page 0 of image block 0 carries the block table.
        Row(0x105).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x103).Sets(QmpTwo()).DataIn(kTwo),
        // Pages 0-3 of image block 0 hold the table and STAT pages.
        Row(0xED).Sets(QmpTwo()).Sets(Each("Attribute", 0)).DataIn(kTwo),
        Row(0xF4).Sets(QmpTwo()).Sets(Each("Attribute", 0)).DataIn(kTwo).Option("--factory-mark-byte", "48"),
        Row(0x11C).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x101),
        Row(0xEA),
        Row(0xF3),
        Row(0xF9),
        Row(0x9C),
        Row(0xFA),

        // ---- Reserved-area and layout schemes ----
        Row(0xDE),
        Row(0xAE),
        Row(0x115),
        Row(0xDA),
        Row(0x10),
        Row(0xB),
        Row(0xE1),
        Row(0x35),
        Row(0x48),
        Row(0xA3),
        Row(0xAC),
        Row(0x92),
        Row(0x76),
        Row(0x5D),
        Row(0x7F),
        Row(0xA9),
        Row(0xD5),

        // ---- GBBM ----
        Row(0x70),
        Row(0x5F),
        Row(0x4D),
        Row(0x1C),

        // ---- i.MX controller schemes ----
        Row(0xFC).Sets(QmpTwo()),
        Row(0x10E).Sets(QmpTwo()),
        Row(0x119).Sets(QmpTwo()),
        Row(0xDC).Sets(QmpTwo()),
        Row(0xAD).Sets(QmpTwo()),

        // ---- FTL and boot-format schemes ----
        Row(0x4C),
        Row(0xCE),
        Row(0xD0),
        Row(0x8E),
        Row(0xD2),
        Row(0xD4),
        Row(0x107),
        Row(0xEC),
        Row(0x117),
        Row(0x8D),
        Row(0x6C),
        Row(0xC9),
        Row(0xE6),
        Row(0xE9),
        Row(0xF8),
        Row(0x98),
        Row(0xF0),

        // ---- MediaTek ----
        Row(0x63),
        Row(0x9D),
        Row(0xEE),
        Row(0xD6),
        Row(0xB2),
        Row(0xB9),
        Row(0xE8),
        Row(0x94),
    };
}

// Schemes whose devices the runner does not offer yet (page, spare and
// block geometries other than the served part's): their rows come with the
// device definitions.
//   0xB1 (4096 + 224-byte pages), 0xB7 (4096 + 128-byte pages, 128 pages a
//   block), 0x6F (at least 127 pages a block), 0x33 (at least 2037 blocks),
//   0x41 (at least 2041 or 2439 blocks), 0x113 (more than 1984 blocks),
//   0x118 (more than 3968 blocks), 0x21 and 0x106 (512-byte pages or 16-bit
//   1024-word pages).
const std::set<uint32_t> kWaitingForTheirDevices = {0xB1, 0xB7, 0x6F, 0x33, 0x41, 0x113, 0x118, 0x21, 0x106};

class SchemeTable : public ::testing::TestWithParam<Row> {};

TEST_P(SchemeTable, Job) { EXPECT_EQ(schemejobs::CheckRow(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Every, SchemeTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return schemejobs::RowName(i.param); });

// One row per registered scheme, apart from those waiting for their devices.
TEST(SchemeTableRows, OneRowPerRegisteredScheme) {
    std::set<uint32_t> rows;
    for (const Row& r : Rows()) EXPECT_TRUE(rows.insert(r.scheme).second) << "two rows of scheme " << r.scheme;
    for (const nandjob::SchemeEntry& e : nandjob::RegisteredSchemes()) {
        const bool waiting = kWaitingForTheirDevices.count(e.id) != 0;
        EXPECT_NE(rows.count(e.id) != 0, waiting) << "scheme 0x" << std::hex << e.id << " " << e.name;
        rows.erase(e.id);
    }
    EXPECT_TRUE(rows.empty()) << "rows of schemes that are not registered";
}

}  // namespace
