// How to run each registered scheme: one row per scheme with the settings a
// user passes with --set, the image it takes and the factory bad blocks of
// the four sockets; each row runs the whole job through the runner and
// checks what it leaves on the devices (SchemeJobTable.h).
#include <gtest/gtest.h>

#include <set>

#include "SchemeJobImages.h"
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

// The GBBM areas: the unlocked area from block 100, the reserved area of
// 24 blocks at the top (1000-1023), the user area from block 0.
std::vector<std::string> Gbbm() {
    return {"Unlocked area: Start block=100", "RBA area: Start block=1000", "RBA area: Number of blocks=24",
            "UBA area: Start block=0"};
}

// The partitions of the FDM image (SchemeJobImages.h): code partitions 1
// (blocks 0-3) and 2 (4-11, with a block map), the file system from block 20
// (256 blocks, 50 logical blocks); FDM 4.5 names the block-map flag MRFlag
// and takes the logical block count from "Max blocks".
std::vector<std::string> MtkParts(bool v45) {
    struct P {
        uint32_t start, size, code, flag;
    };
    const P parts[3] = {{0, 4, 1, 0}, {4, 8, 1, 1}, {20, 256, 0, 50}};
    std::vector<std::string> s;
    for (int n = 1; n <= 16; ++n) {
        const P p = n <= 3 ? parts[n - 1] : P{U, 0, 1, 0};
        const std::string k = "MTK Partition " + std::to_string(n) + " ";
        s.push_back(k + "Start=" + std::to_string(p.start));
        s.push_back(k + "Size=" + std::to_string(p.size));
        s.push_back(k + "CodeFlag=" + std::to_string(p.code));
        if (v45) {
            s.push_back(k + "MRFlag=" + std::to_string(p.code ? p.flag : 0));
            s.push_back(k + "Max blocks=" + std::to_string(p.code ? 0 : p.flag));
        } else {
            s.push_back(k + "MFlag=" + std::to_string(p.flag));
        }
    }
    return s;
}

// The MTK style settings: FDM 4, the first spare layout, format code 3, no
// file-system area; a header block (image block 0, never written), then
// partition 0 (image blocks 1-9) and partition 1 (10-63, with a block map).
std::vector<std::string> MtkStyle() {
    return {"FMD Version=0x400",          "ECC Version=1",
            "Feature set=3",              "Map Table Offset=0",
            "FielSystem Start Block=0xFFFFFFFF", "Max Partitions=2",
            "MTK Partition 0 Start=1",    "MTK Partition 0 Size=9",
            "MTK Partition 0 Attribute=0", "MTK Partition 0 Max Blks=0",
            "MTK Partition 1 Start=10",   "MTK Partition 1 Size=54",
            "MTK Partition 1 Attribute=1", "MTK Partition 1 Max Blks=0"};
}

std::vector<std::string> GbbmAt(uint32_t rba_start) {
    return {"Unlocked area: Start block=100", "RBA area: Start block=" + std::to_string(rba_start),
            "RBA area: Number of blocks=24", "UBA area: Start block=0"};
}

// The seven PocketMory partitions on 2048 blocks: boot 0-9 (2 data blocks),
// TOC 10-19 (1), pairs 20-39 (8), data 40-999, VFL context 1000-1003, VFS
// reserve 1004-1099, data 1100-2047.
std::vector<std::string> PocketMory() {
    const Part parts[7] = {{0, 9, 2},       {10, 19, 1},     {20, 39, 8},      {40, 999, 900},
                           {1000, 1003, 4}, {1004, 1099, 96}, {1100, 2047, 900}};
    std::vector<std::string> s;
    for (int k = 0; k < 7; ++k) {
        const std::string n = "PocketMory " + std::to_string(k + 1) + " ";
        s.push_back(n + "Start=" + std::to_string(parts[k].start));
        s.push_back(n + "End=" + std::to_string(parts[k].end));
        s.push_back(n + "Length=" + std::to_string(parts[k].length));
        s.push_back(n + "Option=0");
    }
    return s;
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
        // must be good (socket 4 is failed for its bad block 3); before the
        // first program every page of each bad block is marked.
        Row(0x58)
            .Option("--factory-mark-byte", "5")
            .Bad("15,40", "none", "12", "3,700,1020")
            .Fails(8, "PowerUp failed at the power-up bad-block scan")
            .AllowFills("the scheme marks every page of each bad block (00 at spare bytes 5, 21, 37 and 53)"),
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
        // A boot partition (device blocks 0-7, image blocks 0-3) and the file
        // system from device block 8 with 60 image blocks (4-63).
        Row(0xCB).Set("Castrel FileSystem Partition Length=60"),
        // The DPS structure in page 0 of the last four of the blocks the
        // scheme places (D - 20): an image that reaches them, on devices of
        // 64 blocks of the served geometry (blocks 40-43; the whole part's
        // are 1000-1003).  Its erased pages are not programmed; socket 4's
        // bad block 62 moves the structure blocks down.
        Row(0x54)
            .Blocks(schemeimages::kDpsBlocks)
            .Image("the sample's 40 blocks, a DPS structure in blocks 40-43",
                   [] { return schemeimages::DpsImage(schemeimages::kDpsBlocks); })
            .Set("Skip Free Pages=1")
            .Bad("5,30", "none", "12", "3,50,62")
            .SchemeBlocks(40, 43),
        // The DPS structure in the image's block D - 4 (1020 on the part): a
        // whole-device image, on devices of 64 blocks of the served geometry
        // (the skip's room past its data, blocks 40-59, out of the job); its
        // erased pages are not programmed.
        Row(0x86)
            .Blocks(schemeimages::kDpsBlocks)
            .Image("the sample's 40 blocks, erased blocks up to the top, the DPS structure in block 60",
                   [] { return schemeimages::Mx31Image(schemeimages::kDpsBlocks); })
            .Set("Skip Free Pages=1")
            .Bad("5,30", "none", "12", "3,50,62")
            .SchemeBlocks(60, 60),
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
        // socket (the event log names it by its DUT index, "skt:0").
        Row(0xB8).Sets(QmpTwo()).DataIn(kTwo).Fails(8, "Device failed due to bad block in table area: skt:0 blkNum:1020"),
        Row(0x81).Sets(QmpTwo()).DataIn(kTwo).AllowFills("\"NFC MPF\" fills bad blocks with zeros"),
        Row(0xA0).Sets(QmpTwo()).DataIn(kTwo).AllowFills("the scheme fills bad blocks with zeros"),
        // Page 0 of image block 0 carries the block table.
        Row(0x105).Sets(QmpTwo()).DataIn(kTwo),
        Row(0x103).Sets(QmpTwo()).DataIn(kTwo),
        // Pages 0-3 of image block 0 hold the table and STAT pages.
        Row(0xED).Sets(QmpTwo()).Sets(Each("Attribute", 0)).DataIn(kTwo),
        Row(0xF4).Sets(QmpTwo()).Sets(Each("Attribute", 0)).DataIn(kTwo).Option("--factory-mark-byte", "48"),
        // Partitions 1 and 2 (blocks 0-9) are boot partitions without
        // remapping, below "Kernel Block #"; the boot image carries its
        // signature.
        Row(0x11C)
            .Sets(Partitions("QMP Partition", 1, 16, {{0, 4, 4}, {5, 9, 5}, {10, 79, 54}}))
            .Set("Kernel Block #=10")
            .Image("the sample with ED AC A1 at bytes 1-3 of block 1, page 0", schemeimages::DavinciImage)
            .DataIn({{0, 4, 4}, {5, 9, 5}, {10, 79, 54}})
            .Bad("15,40", "none", "12", "20,700,1020"),
        Row(0x101).Sets(QmpTwo()).Set("Internal ECC Starting Block #=10").DataIn(kTwo),
        // The last partition (blocks 1016-1023) is the table area: the table
        // and its mirror in its two highest blocks.
        Row(0xEA).Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {10, 79, 54}, {1016, 1023, 2}}))
            .Set("BBT Enabled=0").DataIn(kTwo),
        // Method 1 (no skip) for partition 0, block pairs for partition 1,
        // the QMP skip for partition 2.
        Row(0xF3)
            .Sets({"ALG_MBBS: Partition 0 Start=0", "ALG_MBBS: Partition 0 Length=2", "ALG_MBBS: Partition 0 Size=2",
                   "ALG_MBBS: Partition 1 Start=2", "ALG_MBBS: Partition 1 Length=4", "ALG_MBBS: Partition 1 Size=4",
                   "ALG_MBBS: Partition 2 Start=6", "ALG_MBBS: Partition 2 Length=58", "ALG_MBBS: Partition 2 Size=74",
                   "ALG_MBBS: BBS 0 partition=0", "ALG_MBBS: BBS 1 partition=1"})
            .Bad("15,40", "none", "12", "20,700,1020"),
        // Partition 0 in U-Boot groups of three blocks, partition 1 by the
        // QMP skip; the table and its mirror in the highest good blocks.
        Row(0xF9).Sets({"ALG_MBBS: Partition 0 Start=0", "ALG_MBBS: Partition 0 Length=3", "ALG_MBBS: Partition 0 Size=3",
                        "ALG_MBBS: Partition 1 Start=3", "ALG_MBBS: Partition 1 Length=61",
                        "ALG_MBBS: Partition 1 Size=77", "ALG_MBBS: BBS 0 partition=0"}),
        // Two skip partitions (style 1 in the attribute's low byte, the bad
        // blocks allowed in its upper half) and a bad-block map partition
        // (style 2) at the top of the device.
        Row(0x9C)
            .Sets(Partitions("QMP Partition", 1, 3, {{0, 9, 8}, {10, 79, 54}, {1020, 1023, 2}}))
            .Sets({"QMP Partition 1 Attribute=0x20001", "QMP Partition 2 Attribute=0x100001",
                   "QMP Partition 3 Attribute=0x20002"})
            .DataIn(kTwo),
        Row(0xFA).Image("a UBI partition and a plain partition, their layout in the header in block 0",
                        schemeimages::UbiImage).SchemeBlocks(0, 0),

        // ---- Reserved-area and layout schemes ----
        Row(0xDE).Sets({"Trv: Manufactory ID=0x98", "Trv: Device ID=0xA1", "Trv: Number of Reserved blocks=20"}),
        Row(0xAE),
        // The table on device block 0 is written in 528-byte chunks, so its
        // pages carry 00 at the served device's mark byte (the summary warns
        // that the next power-up takes block 0 for a bad block).
        Row(0x115),
        Row(0xDA),
        // Marks at spare byte 2, as the target reads them.
        // Each block's pages move down by one (device page b holds image page
        // b + 1, the last page the next block's first), so the layout finds
        // no image block where it is written.
        Row(0x10).Option("--factory-mark-byte", "2").DataLeftOut("the scheme moves every page down by one"),
        Row(0xB),
        Row(0xE1).Set("RBA area: Number of blocks=16"),
        Row(0x35),
        Row(0x48),
        // Boot code in the first 6 of the 8 boot blocks; blocks 6 and 7 hold
        // no image data.
        Row(0xA3).Sets({"HiFFS Version=2", "BootCode SizeBlock=6"}).Erased(6, 7),
        Row(0xAC).Sets({"Unlocked area: Start block=100", "RBA area: Start block=1000", "RBA area: Number of blocks=24",
                        "BootCode SizeBlock=6"}).Erased(6, 7),
        Row(0x92),
        // The boot and DMSS partition takes image blocks 0-383; data 1 starts
        // at image block 384, so a 64-block image fills the first partition.
        Row(0x76).Sets({"Orlenti_Skip: Boot and DMSS Size (in blocks)=64", "Orlenti_Skip: Data 1 Size (in blocks)=0",
                        "Orlenti_Skip: Data 2 Size (in blocks)=0"}),
        Row(0x5D).Sets({"VMP: BootCode Parition MaxBB=2", "VMP: Tokens Parition MaxBB=2",
                        "VMP: Tokens Parition Physical Block starts=20", "VMP: OS Image Parition Physical Block starts=40"})
            .Erased(18, 19)
            .Erased(38, 39),
        Row(0x7F),
        Row(0xA9),
        Row(0xD6),

        // ---- GBBM ----
        Row(0x70).Sets(Gbbm()).Sets({"NumOfPartEntry=0", "EPIAID=1", "EPIASize=8192"}),
        Row(0x5F).Sets(Gbbm()).Sets({"NumOfPartEntry=0", "EPIAID=1", "EPIASize=8192"}),
        Row(0x4D).Sets(Gbbm()),
        Row(0x1C).Sets(Gbbm()).Sets({"OS: Start block=0", "OS: Number of blocks=0", "LPCB location in image file=0"}),

        // ---- i.MX controller schemes ----
        // The table partition at the top: its four highest blocks hold the
        // tables.
        Row(0xFC).Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {10, 79, 54}, {1016, 1023, 4}})).DataIn(kTwo),
        // The image carries the table page the scheme completes, in its last
        // block: a whole-device image.
        Row(0x10E)
            .Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {10, 79, 54}, {1022, 1023, 2}}))
            .Image("the sample's 64 blocks, erased blocks to the top, a table page in block 1023", schemeimages::ImxEccImage)
            .DataIn(kTwo)
            .SchemeBlocks(1023, 1023),
        // The image's FCB (block 0) and DBBT (blocks 4-7) boot control blocks.
        Row(0x119).Sets(QmpTwo()).Set("BBT Enabled=1").Image("the FCB in block 0, the DBBT in blocks 4-7",
                                                            schemeimages::Imx28Image).DataIn(kTwo),
        Row(0xDC).Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {10, 79, 54}, {1016, 1023, 2}}))
            .Set("BBT Enabled=0").DataIn(kTwo),
        Row(0xAD)
            .Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {10, 79, 54}, {1022, 1023, 2}}))
            .Image("the sample's 64 blocks, erased blocks to the top, a table page in block 1023", schemeimages::ImxEccImage)
            .DataIn(kTwo)
            .SchemeBlocks(1023, 1023),

        // ---- FTL and boot-format schemes ----
        Row(0x4C),
        Row(0xCE),
        Row(0xD0),
        Row(0x8E),
        Row(0xD2),
        Row(0xD4),
        Row(0x107).Set("ECC store from=32"),
        Row(0xEC).Set("MON: Number of Reserved blocks=16"),
        Row(0x117).Sets(V21Two()).DataIn(kTwo),
        // Two X-Loader images of 8 blocks with two spare blocks each, the
        // file system from block 20.
        Row(0x8D)
            .Sets({"TI Parition: 1st Image Start Block=0", "TI Partition: 1st Image Code Size (blocks)=8",
                   "TI Partition: 2nd Image Start Block=10", "TI Partition: 2nd Image Code Size (blocks)=8",
                   "TI Partition: FS Image Start Block=20"})
            .Erased(8, 9)
            .Erased(18, 19),
        // The table in the last page of block 0; the reserved blocks at the
        // top replace the bad ones.
        Row(0x6C).Set("MON: Number of Reserved blocks=16"),
        Row(0xC9).Set("MON: Number of Reserved blocks=16"),
        Row(0xE6).Set("MON: Number of Reserved blocks=16"),
        Row(0xE9).Set("MON: Number of Reserved blocks=16"),
        Row(0xF8).Set("MON: Number of Reserved blocks=16"),
        // Four header copies (blocks 0-3, no bad block allowed), four copies
        // of one boot-code block, the file system from block 16; blocks 8-15
        // are the boot area's reserve.
        Row(0x98).Bad("5,40", "none", "12", "20,700,1020").Erased(8, 15),
        Row(0xF0).Bad("5,40", "none", "12", "20,700,1020").Erased(8, 15),

        // ---- MediaTek ----
        // Code partitions at image blocks 0-3 and 4-11, the file system from
        // block 20 (one region, 50 logical blocks); the logical block table
        // in image block 71 is read, not written.
        Row(0x63).Sets(MtkParts(false)).Image("code partitions, a file system, its table in block 71", schemeimages::FdmImage)
            .SchemeBlocks(71, 71),
        Row(0x9D)
            .Sets(MtkParts(true))
            .Sets({"Version=1", "Feature set=1"})
            .Image("code partitions, a file system, its table in block 71", schemeimages::FdmImage)
            .SchemeBlocks(71, 71),
        // The table block on the device's last block; its list page is zero,
        // spare included.
        Row(0xEE),
        // Partition 0: 8 blocks at device block 0; partition 1: 56 blocks at
        // device block 10 (sizes in bytes of main data).
        Row(0xD5).Sets({"Partition 0 Physical Start=0", "Partition 0 Data Size=1048576",
                        "Partition 1 Physical Start=1310720", "Partition 1 Data Size=7340032"}),
        // FDM 4 code partitions without a file-system area: a header block,
        // then partitions at image blocks 1-9 and 10-63 (the second with a
        // block map).
        Row(0xB2).Sets(MtkStyle()).Erased(0, 0),
        Row(0xB9).Sets(MtkStyle()).Erased(0, 0),
        // Every page goes out in the scheme's own sector layout with BCH
        // parity, so the layout finds no image block (the devices are checked
        // against the scheme's pages).  Blank devices are scanned by their
        // factory marks ("bad block detection" 2 falls back to them).
        Row(0xE8)
            .Image("an IM file: boot regions, code images, a file-system image", schemeimages::ImFileImage)
            .Set("bad block detection=2")
            .DataLeftOut("every page is written in the scheme's own sector layout"),
        Row(0x94).Sets({"Bad Block Table Size=20", "Bit Mask Table Size=128"}),

        // ---- On devices of other geometries (--device) ----
        // The GBBM2 control blocks of 512-byte pages, 8 bits wide (4096
        // blocks: the reserved area at the top is blocks 4072-4095).
        Row(0x21).Option("--device", "512").Sets(GbbmAt(4072)).Sets({"OS: Start block=0", "OS: Number of blocks=0"}),
        // The same control pages on 16-bit pages of 1024 words.
        Row(0x106).Option("--device", "2k-x16").Sets(Gbbm()),
        // Fixed zones up to a device of 2048 blocks; the management tables
        // of 100 blocks live in the host's work space.  Zone 1 (image blocks
        // 1-64) is clamped at device block 64, so a 62-block image leaves
        // room for two bad blocks there.
        Row(0x33).Option("--device", "2k-2048").Option("--work-space", "13516800").Sample(62),
        Row(0x41)
            .Option("--device", "2k-2048")
            .Option("--work-space", "18923520")
            .Set("Murmexton2 - language cnt=4")
            .Sample(62),
        // Seven partitions: boot, TOC, pairs, data, VFL context, VFS
        // reserve, data.
        // The image's blocks beyond each partition's data length hold no data.
        Row(0x6F).Option("--device", "4k224").Sets(PocketMory()).Erased(2, 9).Erased(11, 19).Erased(28, 39),
        // Block pairs of 128 pages of 4096 + 128 bytes; its default data length
        // (3776 blocks) needs the 4096-block part.  Partition 0 (blocks 0-7
        // here) takes no data; the table in blocks 8-15, the data it
        // describes from block 16.
        Row(0xB7)
            .Option("--device", "4k128")
            .Sets({"SPWT:Table Partition Start Block=8", "SPWT:Data Partition Start Block=16"})
            .Erased(0, 7)
            .SchemeBlocks(8, 13),
        // Pages of 4096 + 224 bytes; the DPS structure is read from block
        // D - 4 (2044 on the part: an image of over 1.1 GB), so the test runs
        // it on devices of 64 blocks of that geometry.  Blocks 21 to 59 (the
        // skip's room past its data, "BB: max allowed" 40) stay out of the
        // job; the structure goes to pages 0-3 of the four highest good
        // blocks, and page 0 of the BADT block (image block 10) gets each
        // socket's bad-block list.
        Row(0xB1)
            .Option("--device", "4k224")
            .Blocks(schemeimages::kMx51Blocks)
            .Image("16 sample blocks (a BADT page in block 10), erased blocks up to block 60, the DPS structure in "
                   "block 60 naming image blocks 1 and 10",
                   [] { return schemeimages::Mx51Image(); })
            .Set("Skip Free Pages=1")
            .Bad("5,40", "none", "12,62", "3,30,50")
            .SchemeBlocks(60, 60),
        // The reserved area from block 1984 (RBAQZN25) and 3968 (RBAQZN22)
        // to the top.
        Row(0x113).Option("--device", "2k-2048"),
        Row(0x118).Option("--device", "2k-4096"),
    };
}

// An i.MX table-partition scheme on devices of 64 blocks: data partitions in
// blocks 0-9 and 10-49, the table partition in blocks 56-63 with `length`
// blocks; the sample holds data in the data partitions' data and in the
// whole table partition; socket 4 has a bad block in the table partition.
// 0xfc always has the table partition and reads no "BBT Enabled".
Row ImxTableRow(uint32_t scheme, uint32_t length) {
    Row row(scheme);
    row.Blocks(64)
        .Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {10, 49, 30}, {56, 63, length}}))
        .Bad("3,5", "none", "17-18,40", "9,57")
        .Erased(8, 9)
        .Erased(40, 55);
    if (scheme != 0xFC) row.Set("BBT Enabled=0");
    return row;
}

// Sixteen partitions over the 64 sample blocks: fifteen of four blocks, all
// data, and `last` as partition 16.
std::vector<Part> SixteenParts(Part last) {
    std::vector<Part> p;
    for (uint32_t n = 0; n < 15; ++n) p.push_back({4 * n, 4 * n + 3, 4});
    p.push_back(last);
    return p;
}

// Jobs the module refuses: the QMP engine takes a partition's reserve and
// the blocks between partitions out of the job, so an image with data
// there (the sample, whole) is refused in Initialize; with those blocks
// erased its row above passes.  The same for the DPS schemes' room below
// their structure blocks (0x86: blocks 40-59, 0xb1: blocks 21-59 of their
// rows' devices): their rows' images with sample data there.
std::vector<Row> Refusals() {
    return {
        // "Skip Qevra" takes each partition's reserve out (blocks 4-6 of
        // partition 1 first).
        Row(0x10B)
            .Sets(Partitions("QMP Partition", 1, 9, NineParts()))
            .Refused("Image block 4 lies in the reserve of partition 1 and holds data"),
        // "Marvell File System" takes the blocks behind partition 16's data
        // out as well (its reserve here; the blocks past its window too, in
        // the scheme's rows).
        Row(0x69)
            .Sets(Partitions("QMP Partition", 1, 16, SixteenParts({60, 63, 2})))
            .Refused("Image block 62 lies in the reserve of partition 16 and holds data"),
        Row(0x86)
            .Blocks(schemeimages::kDpsBlocks)
            .Image("the sample's 60 blocks, the DPS structure in block 60",
                   [] { return schemeimages::Mx31Image(schemeimages::kDpsBlocks, 60); })
            .Set("Skip Free Pages=1")
            .Bad("5,30", "none", "12", "3,50,62")
            .Refused("Image block 40 lies in the bad-block reserve below the DPS blocks and holds data"),
        Row(0xB1)
            .Option("--device", "4k224")
            .Blocks(schemeimages::kMx51Blocks)
            .Image("60 sample blocks (a BADT page in block 10), the DPS structure in block 60",
                   [] { return schemeimages::Mx51Image(60); })
            .Set("Skip Free Pages=1")
            .Bad("5,40", "none", "12,62", "3,30,50")
            .Refused("Image block 21 lies in the bad-block reserve below the DPS blocks and holds data"),
        Row(0x1A).Sets(QmpTwo()).Refused("Image block 8 lies in the reserve of partition 1 and holds data"),
        Row(0x74)
            .Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {20, 79, 44}}))
            .Erased(8, 9)
            .Refused("Image block 10 lies outside the partitions' data and holds data"),
        // The i.MX table partition: its data are its top Length blocks (the
        // tables in the two highest), and the blocks from its Start up stay
        // out of the job; image data there is refused.  With those blocks
        // erased too the job passes (SchemeTableDataOnlyInTheJob below).
        ImxTableRow(0xDC, 2).Refused("Image block 56 lies in the reserve of partition 3 and holds data"),
        ImxTableRow(0xFC, 4).Refused("Image block 56 lies in the reserve of partition 3 and holds data"),
        ImxTableRow(0xEA, 2).Refused("Image block 56 lies in the reserve of partition 3 and holds data"),
        // One partition of 64 blocks of which 16 hold data: the sample's
        // blocks 16-63 are the partition's reserve, left out of the job.
        Row(0xC5)
            .Sets({"SMP Partition Number=1", "SMP Partition 1 Start=0", "SMP Partition 1 End=8388607",
                   "SMP Partition 1 Length=2097152"})
            .Refused("Image block 16 lies in the reserve of partition 1 and holds data"),
    };
}

class SchemeTableRefusal : public ::testing::TestWithParam<Row> {};

TEST_P(SchemeTableRefusal, Job) { EXPECT_EQ(schemejobs::CheckRow(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Every, SchemeTableRefusal, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Row>& i) { return schemejobs::RowName(i.param); });

// The page forms a scheme has on another geometry than its row's device:
// the 16-bit forms and those of 512-byte pages, through the runner as a user
// runs them with --device.
std::vector<Row> OtherForms() {
    return {
        // GBBM2 control pages: 0x1c on 512-byte pages, 0x21 16-bit, 0x106
        // on 512-byte pages.
        Row(0x1C).Option("--device", "512").Sets(GbbmAt(4072)).Sets(
            {"OS: Start block=0", "OS: Number of blocks=0", "LPCB location in image file=0"}),
        Row(0x21).Option("--device", "2k-x16").Sets(Gbbm()).Sets({"OS: Start block=0", "OS: Number of blocks=0"}),
        Row(0x106).Option("--device", "512").Sets(GbbmAt(4072)),
        // Icera on 16-bit pages of 1024 and 2048 main words.
        Row(0x98).Option("--device", "2k-x16").Bad("5,40", "none", "12", "20,700,1020").Erased(8, 15),
        Row(0xF0).Option("--device", "test-x16").Bad("5,40", "none", "12", "20,700,1020").Erased(8, 15),
        // ADI on 16-bit pages.
        Row(0xA3).Option("--device", "2k-x16").Sets({"HiFFS Version=2", "BootCode SizeBlock=6"}).Erased(6, 7),
        Row(0xAC)
            .Option("--device", "2k-x16")
            .Sets({"Unlocked area: Start block=100", "RBA area: Start block=1000", "RBA area: Number of blocks=24",
                   "BootCode SizeBlock=6"})
            .Erased(6, 7),
    };
}

class SchemeTableOtherForm : public ::testing::TestWithParam<Row> {};

TEST_P(SchemeTableOtherForm, Job) { EXPECT_EQ(schemejobs::CheckRow(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Every, SchemeTableOtherForm, ::testing::ValuesIn(OtherForms()),
                         [](const ::testing::TestParamInfo<Row>& i) { return schemejobs::RowName(i.param); });

// The refused jobs' images with the blocks left out of the job erased pass.
// The i.MX table partitions with data only in their top Length blocks: each
// of those blocks is on the devices, the table pages in place of the image's
// pages there (0xdc, 0xea: page 0 of blocks 62 and 63; 0xfc: the whole two
// blocks).
std::vector<Row> DataOnlyInTheJob() {
    return {
        ImxTableRow(0xDC, 2).Erased(56, 61).SchemeBlocks(62, 63),
        ImxTableRow(0xFC, 4).Erased(56, 59).SchemeBlocks(62, 63),
        ImxTableRow(0xEA, 2).Erased(56, 61).SchemeBlocks(62, 63),
        Row(0xC5)
            .Sets({"SMP Partition Number=1", "SMP Partition 1 Start=0", "SMP Partition 1 End=8388607",
                   "SMP Partition 1 Length=2097152"})
            .Erased(16, 63),
    };
}

class SchemeTableDataOnlyInTheJob : public ::testing::TestWithParam<Row> {};

TEST_P(SchemeTableDataOnlyInTheJob, Job) { EXPECT_EQ(schemejobs::CheckRow(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Every, SchemeTableDataOnlyInTheJob, ::testing::ValuesIn(DataOnlyInTheJob()),
                         [](const ::testing::TestParamInfo<Row>& i) { return schemejobs::RowName(i.param); });

// Schemes with no row: none.
const std::set<uint32_t> kNoRow = {};

class SchemeTable : public ::testing::TestWithParam<Row> {};

TEST_P(SchemeTable, Job) { EXPECT_EQ(schemejobs::CheckRow(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Every, SchemeTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return schemejobs::RowName(i.param); });

// One row per registered scheme, apart from those named above.
TEST(SchemeTableRows, OneRowPerRegisteredScheme) {
    std::set<uint32_t> rows;
    for (const Row& r : Rows()) EXPECT_TRUE(rows.insert(r.scheme).second) << "two rows of scheme " << r.scheme;
    for (const nandjob::SchemeEntry& e : nandjob::RegisteredSchemes()) {
        const bool waiting = kNoRow.count(e.id) != 0;  // no row
        EXPECT_NE(rows.count(e.id) != 0, waiting) << "scheme 0x" << std::hex << e.id << " " << e.name;
        rows.erase(e.id);
    }
    EXPECT_TRUE(rows.empty()) << "rows of schemes that are not registered";
}

}  // namespace
