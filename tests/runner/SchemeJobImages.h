// Images for the rows of the scheme table whose schemes read headers or
// tables inside the image: each is built field by field from the format the
// scheme's target reads, on top of the runner's built-in sample (whose pages
// all differ and whose spare areas are erased).  All are whole blocks of the
// served geometry, each page its main bytes then its spare bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace schemeimages {

// "MTK File Trans format" and "MTK NAND FDM 4.5": code partitions at image
// blocks 0-3 and 4-11 (the second with a block map), the file system from
// block 20 with one region and 50 logical blocks (data-block index 3l of
// logical block l), the region block at 70, the logical block table at 71;
// blocks 12-19 (between the code and the file system) erased.  72 blocks.
std::vector<uint8_t> FdmImage();

// "BELVIX UBI Style": the header in page 0 of block 0 (two partitions: a UBI
// partition of image blocks 1-20 on device blocks 1-30, a plain partition of
// image blocks 21-63 on device blocks 40-99); image blocks 15-20 erased, so
// they and the ten blank blocks past the image get erase-counter headers.
// 64 blocks.
std::vector<uint8_t> UbiImage();

// "MPF - Davinci": the sample with the boot-image signature ED AC A1 at
// bytes 1-3 of page 0 of image block 1.  64 blocks.
std::vector<uint8_t> DavinciImage();

// "Generic MPF NFC IMX28 BBT": the FCB in page 0 of block 0 (Checksum32 and
// parity bytes over the sample's data) and the DBBT fingerprint in page 0 of
// blocks 4-7.  64 blocks.
std::vector<uint8_t> Imx28Image();

// "Generic MPF NFC_IMX_ECC & BBT" and "Generic MPF IMX27 BBT": the sample's
// 64 blocks, then erased blocks up to the device's last block, whose page 0
// carries the table page the scheme completes ("Bbt0", 01, FF at bytes 0-5).
// 1024 blocks.
std::vector<uint8_t> ImxEccImage();

// The devices of the served geometry with fewer blocks the DPS rows run
// on: their structures sit near the device's top, so an image that reaches
// them is a whole-device image.
constexpr uint32_t kDpsBlocks = 64;

// "Skip_MX31" on devices of `blocks` blocks (D): the sample's first
// `data_blocks` blocks (0: those below the skip's room, D - 24, which the
// scheme takes out of the job up to D - 5), erased blocks up to the top,
// and the DPS structure in pages 0-7 of block D - 4: signature B1 B1 0D 40,
// entry 0 naming image block 1, entry 1 image block 10, the other entries
// unused (kind 0xFF).  D blocks.
std::vector<uint8_t> Mx31Image(uint32_t blocks, uint32_t data_blocks = 0);

// "Skip with DPS" on devices of `blocks` blocks (D): the scheme places
// P = D - 20 blocks; the sample's blocks below P - 4, and in page 0 of each
// of the last four (P - 4 to P - 1) a DPS structure naming image block 5 at
// offset 52 and image blocks 1 and 10 in entries 0 and 1 (entry 2 lower:
// the rest keep their values), entry 15 naming block P - 1.  P blocks.
std::vector<uint8_t> DpsImage(uint32_t blocks);

// "Skip_MX51" on devices of kMx51Blocks blocks of the "4k224" geometry
// (128 pages of 4096 + 224 bytes): the sample's first `data_blocks` blocks
// (the scheme takes blocks D - 43 to D - 5 out of the job), page 0 of
// block 10 beginning with the BADT signature 42 41 44 54, erased blocks up
// to block D - 4 (D the device's blocks), and in its page 0 the DPS
// structure over 538-byte sectors (logical offset x at x below 512, x + 26
// above): signature B1 B1 0D 40, entry 0 naming image block 1, entry 1
// image block 10 (followed by an entry of block 0: the BADT block), the
// other entries unused (kind 0xFF, block 0).  D - 3 blocks.
constexpr uint32_t kMx51Blocks = 64;
std::vector<uint8_t> Mx51Image(uint32_t data_blocks = 16);

// "MTK RUV/PA4/NO7 Style V310": an IM file for 64-page blocks of 2048 + 64
// bytes: boot regions at image blocks 1-2 and 3-4, code images 5-7, 8-9
// (with a block map) and 10-11 (the B-Image), one file-system image of one
// region at 20-31 (lead block 20, mapping-table block 21, ten data blocks on
// device blocks 600-609, reserves 610-615); image block 0 (the dummy block)
// erased, the bad-block indicator of page 0 of every block erased.  33
// blocks.
std::vector<uint8_t> ImFileImage();

}  // namespace schemeimages
