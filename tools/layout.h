// Where a job left the image on a device, worked out from the device's
// contents alone: which device block holds each image block, which written
// pages hold data the image does not have at that place (tables, maps and
// other pages a scheme generates), and which pages of a placed block differ
// from the image.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "device_view.h"
#include "image_file.h"

namespace nandjob {

struct PageRef {
    uint32_t block;
    uint32_t page;
    bool operator==(const PageRef& o) const { return block == o.block && page == o.page; }
};

struct DeviceLayout {
    // Per image block, the device blocks that hold it (usually one; none for
    // a blank image block or one that is missing).
    std::vector<std::vector<uint32_t>> placed;
    std::vector<uint32_t> factory_bad;
    // Written pages that hold no image data: pages of blocks that hold no
    // image block, and written pages where the image block is erased.
    std::vector<PageRef> generated;
    // Pages of a placed block whose main bytes differ from the image's page.
    std::vector<PageRef> main_differs;
    // Pages of a placed block whose main bytes match but spare bytes differ.
    std::vector<PageRef> spare_differs;
    // Image pages with data that the placed block holds erased.
    std::vector<PageRef> missing_pages;
    // Image blocks with data found on no device block.
    std::vector<uint32_t> missing_blocks;
    uint32_t blank_image_blocks = 0;
};

// The image's pages with data, by page index and main-area hash: built once
// for an image and used for each of its devices.
class LayoutIndex {
public:
    explicit LayoutIndex(const Image& image);

private:
    friend DeviceLayout AnalyseLayout(const LayoutIndex& index, const DeviceView& device);
    const Image& image_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> pages_;
    std::vector<uint8_t> blank_page_;  // by image block x pages a block + page
    uint32_t blank_image_blocks_ = 0;
};

DeviceLayout AnalyseLayout(const LayoutIndex& index, const DeviceView& device);
DeviceLayout AnalyseLayout(const Image& image, const DeviceView& device);

// "0-2 -> 0-2, 3 -> 4, 4-97 -> 6-99": runs of image blocks placed on
// consecutive device blocks.
std::string FormatPlacement(const DeviceLayout& layout);
// "3, 5, 100-101" (at most `limit` entries, then "... (n in all)").
std::string FormatBlockList(const std::vector<uint32_t>& blocks, size_t limit = 40);
std::string FormatPageList(const std::vector<PageRef>& pages, size_t limit = 16);

}  // namespace nandjob
