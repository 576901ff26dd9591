#include "SchemeJobImages.h"

#include <algorithm>
#include <cstring>

#include "geometry.h"
#include "image_file.h"
#include "support/Imx28Parity.h"

namespace schemeimages {

namespace {

const nandjob::Geometry G = nandjob::ServedGeometry();

size_t Offset(uint32_t block, uint32_t page) {
    return (static_cast<size_t>(block) * G.pages_per_block + page) * G.page_bytes();
}

// The sample's first `data` blocks, then erased blocks up to `blocks`.
std::vector<uint8_t> Sample(uint32_t data, uint32_t blocks) {
    std::vector<uint8_t> img = nandjob::SampleImage(G, data).bytes;
    img.resize(static_cast<size_t>(blocks) * G.block_bytes(), 0xFF);
    return img;
}

void EraseBlocks(std::vector<uint8_t>& img, uint32_t first, uint32_t last) {
    std::fill(img.begin() + static_cast<std::ptrdiff_t>(Offset(first, 0)),
              img.begin() + static_cast<std::ptrdiff_t>(Offset(last + 1, 0)), 0xFF);
}

void PutLE32(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// A u32 at a main-area offset counted over the main bytes of consecutive
// pages (the spare areas skipped).
void PutMainLE32(std::vector<uint8_t>& img, size_t main_offset, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) {
        const size_t o = main_offset + k;
        img[o + (o / G.main_bytes) * G.spare_bytes] = static_cast<uint8_t>(v >> (8 * k));
    }
}

}  // namespace

std::vector<uint8_t> FdmImage() {
    std::vector<uint8_t> img = Sample(72, 72);
    EraseBlocks(img, 12, 19);
    EraseBlocks(img, 71, 71);
    for (uint32_t l = 0; l < 50; ++l) PutLE32(img, Offset(71, 0) + 4 * l, 3 * l);
    return img;
}

std::vector<uint8_t> UbiImage() {
    std::vector<uint8_t> img = Sample(64, 64);
    EraseBlocks(img, 0, 0);
    EraseBlocks(img, 15, 20);
    PutLE32(img, 4, 2);  // partitions
    const uint32_t table[2][4] = {{0, 20, 1, 30}, {20, 43, 40, 60}};  // LStart, LSize, PStart, PSize
    for (size_t p = 0; p < 2; ++p)
        for (size_t k = 0; k < 4; ++k) PutLE32(img, 512 + 16 * p + 4 * k, table[p][k]);
    for (size_t p = 0; p < 15; ++p) img[752 + p] = 0;
    img[752] = 1;  // partition 0 is a UBI partition
    return img;
}

std::vector<uint8_t> DavinciImage() {
    std::vector<uint8_t> img = Sample(64, 64);
    const size_t at = Offset(1, 0);
    img[at + 1] = 0xED;
    img[at + 2] = 0xAC;
    img[at + 3] = 0xA1;
    return img;
}

using testsupport::Imx28Parity;

std::vector<uint8_t> Imx28Image() {
    std::vector<uint8_t> img = Sample(64, 64);
    // FCB: Checksum32 (one's complement of the byte sum of bytes 16-523) at
    // 12-15, the parity of bytes 12-523 at 524-1035.
    const size_t fcb = Offset(0, 0);
    uint32_t sum = 0;
    for (size_t i = 16; i < 524; ++i) sum += img[fcb + i];
    PutLE32(img, fcb + 12, ~sum);
    for (size_t k = 0; k < 512; ++k) img[fcb + 524 + k] = Imx28Parity(img[fcb + 12 + k]);
    // DBBT: the fingerprint; the scheme writes the counts, the list, the
    // checksum and the parity per socket.
    for (uint32_t b = 4; b <= 7; ++b) std::memcpy(&img[Offset(b, 0) + 16], "DBBT", 4);
    return img;
}

std::vector<uint8_t> ImxEccImage() {
    std::vector<uint8_t> img = Sample(64, G.blocks);
    const size_t at = Offset(G.blocks - 1, 0);
    const uint8_t head[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    std::memcpy(&img[at], head, sizeof head);
    return img;
}

std::vector<uint8_t> Mx31Image(uint32_t blocks, uint32_t data_blocks) {
    std::vector<uint8_t> img = Sample(data_blocks != 0 ? data_blocks : blocks - 24, blocks);
    const size_t area = Offset(blocks - 4, 0);
    // The structure lies over the 512-byte data parts of 528-byte sectors:
    // logical offset x at area offset x + 16 (x / 512).
    auto put = [&](size_t x, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) {
            const size_t o = x + k;
            img[area + o + 16 * (o / 512)] = static_cast<uint8_t>(v >> (8 * k));
        }
    };
    const uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(&img[area], signature, 4);
    put(52, 0);
    put(68, 0);
    for (size_t j = 0; j < 16; ++j) {
        const size_t entry = 96 + 48 * j;
        put(entry + 4, j == 0 ? 1u : j == 1 ? 2u : 0xFFu);
        put(entry + 8, j == 0 ? 1u : j == 1 ? 10u : 0u);
    }
    return img;
}

std::vector<uint8_t> DpsImage(uint32_t blocks) {
    const uint32_t placed = blocks - 20;  // the served definition keeps 20 blocks for skipping
    std::vector<uint8_t> img = Sample(placed - 4, placed);
    for (uint32_t b = placed - 4; b < placed; ++b) {
        const size_t page = Offset(b, 0);
        auto put = [&](size_t x, uint32_t v) {
            for (size_t k = 0; k < 4; ++k) {
                const size_t o = x + k;
                img[page + o + 16 * (o / 512)] = static_cast<uint8_t>(v >> (8 * k));
            }
        };
        std::fill(img.begin() + static_cast<std::ptrdiff_t>(page),
                  img.begin() + static_cast<std::ptrdiff_t>(page + G.main_bytes), 0);
        put(52, 5);
        for (size_t j = 0; j < 16; ++j) put(96 + 48 * j + 8, j == 0 ? 1u : j == 1 ? 10u : j == 15 ? placed - 1 : 0u);
    }
    return img;
}

std::vector<uint8_t> Mx51Image(uint32_t data_blocks) {
    nandjob::Geometry g = nandjob::GeometryOf(nandjob::FindDevice("4k224"));
    g.blocks = kMx51Blocks;
    const uint32_t D = g.blocks;
    std::vector<uint8_t> img = nandjob::SampleImage(g, data_blocks).bytes;
    img.resize(static_cast<size_t>(D - 3) * g.block_bytes(), 0xFF);
    const uint8_t badt[4] = {0x42, 0x41, 0x44, 0x54};
    std::memcpy(&img[static_cast<size_t>(10 * g.block_bytes())], badt, 4);
    const size_t area = static_cast<size_t>((D - 4) * g.block_bytes());
    auto put = [&](size_t x, uint32_t v) {
        const size_t at = area + (x < 512 ? x : x + 26);
        for (size_t k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    const uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(&img[area], signature, 4);
    for (size_t j = 0; j < 16; ++j) {
        const size_t entry = 96 + 48 * j;
        put(entry + 4, j == 0 ? 1u : j == 1 ? 2u : 0xFFu);
        put(entry + 8, j == 0 ? 1u : j == 1 ? 10u : 0u);
    }
    return img;
}

std::vector<uint8_t> ImFileImage() {
    const uint32_t blocks = 33;
    std::vector<uint8_t> img = Sample(blocks, blocks);
    EraseBlocks(img, 0, 0);
    // The header: block size in KiB and page size, bus width 8 with no
    // feature set, ECC version 3 with FDM 5, IM-EX version 1, the offsets of
    // the boot-region table (64), the image table (256) and the control info
    // (1024), 4 images and 2 boot regions.
    const uint32_t blocksize_kib = G.pages_per_block * G.main_bytes / 1024;
    const uint32_t header[12] = {(blocksize_kib << 16) | G.main_bytes, 0, 8, (3u << 16) | 0x500, 1, 0, 0, 0,
                                 64, 256, 1024, (4u << 16) | 2};
    for (size_t k = 0; k < 12; ++k) PutMainLE32(img, 4 * k, header[k]);
    // Boot regions and images: start, blocks, flags, reserve.
    const uint32_t boot[2][4] = {{1, 2, 0, 0}, {3, 2, 0, 4}};
    const uint32_t images[4][4] = {{5, 3, 0, 0}, {8, 2, 0x01, 0}, {10, 2, 0x80, 0}, {20, 12, 0x04, 0}};
    for (size_t i = 0; i < 2; ++i)
        for (size_t k = 0; k < 4; ++k) PutMainLE32(img, 64 + 16 * i + 4 * k, boot[i][k]);
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k) PutMainLE32(img, 256 + 16 * i + 4 * k, images[i][k]);
    // Control info: position n is device block n, for 200 positions.
    PutMainLE32(img, 1024, 200);
    for (uint32_t n = 0; n < 200; ++n) PutMainLE32(img, 1028 + 4 * n, n);
    // The file-system image's one region: one lead block, a mapping table
    // of 64 bytes (one block), ten data blocks; sixteen list entries (device
    // block << 8 | group 0), the reserve from entry 10 on.
    const size_t region = Offset(20, 0);
    const uint32_t head[8] = {1, 1, 16, 10, 0, 10, 0, 64};
    for (size_t k = 0; k < 8; ++k) PutLE32(img, region + 4 * k, head[k]);
    for (uint32_t k = 0; k < 16; ++k) PutLE32(img, region + 48 + 4 * k, (600 + k) << 8);
    return img;
}

}  // namespace schemeimages
