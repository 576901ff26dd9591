/*
 * Matches the written pages of a device against an image to find where each image block went.
 * LayoutIndex hashes the main area of the image pages that carry data. AnalyseLayout looks up the
 * pages of each device block in that index, lets the hits vote for an image block, then compares
 * the device block with the winner page by page. The index refers to its image without copying it,
 * so the image must outlive the index. The Format functions turn the results into short text for
 * reports.
 */
#include "layout.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace nandjob {

namespace {

// Takes eight bytes at a time and the rest singly; memcpy lets p have any alignment. The result
// depends on the host's byte order, so it is only fit for use in memory. Equal hashes do not prove
// equal pages: AnalyseLayout confirms each hit with memcmp.
uint64_t HashBytes(const uint8_t* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h ^ (h >> 32);
}

bool AllErased(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// Identical pages in more image blocks than this name no block.
const size_t AMBIGUOUS = 8;

}  // namespace

LayoutIndex::LayoutIndex(const Image& image) : image_(image) {
    const Geometry& g = image.geometry;
    const uint32_t ppb = g.pages_per_block;
    const size_t main = g.main_bytes;
    const size_t page_bytes = g.page_bytes();
    pages_.reserve(static_cast<size_t>(image.blocks) * ppb);
    blank_page_.assign(static_cast<size_t>(image.blocks) * ppb, 0);
    for (uint32_t b = 0; b < image.blocks; ++b) {
        bool blank = true;
        for (uint32_t p = 0; p < ppb; ++p) {
            const uint8_t* page = image.Page(b, p);
            // Blank means that main and spare are both 0xFF. A page with only spare data is not
            // blank, but it is left out of the hash index below.
            if (AllErased(page, page_bytes)) {
                blank_page_[static_cast<size_t>(b) * ppb + p] = 1;
                continue;
            }
            blank = false;
            if (AllErased(page, main)) continue;  // only spare data: nothing to tell blocks apart by
            // The page number is part of the key, so a device page is looked up only against image
            // pages at the same position in their block.
            pages_[HashBytes(page, main) * 31 + p].push_back(b);
        }
        if (blank) ++blank_image_blocks_;
    }
}

DeviceLayout AnalyseLayout(const Image& image, const DeviceView& device) {
    return AnalyseLayout(LayoutIndex(image), device);
}

DeviceLayout AnalyseLayout(const LayoutIndex& layout_index, const DeviceView& device) {
    const Image& image = layout_index.image_;
    const Geometry& g = image.geometry;
    const uint32_t ppb = g.pages_per_block;
    const size_t main = g.main_bytes;
    const size_t page_bytes = g.page_bytes();
    const std::unordered_map<uint64_t, std::vector<uint32_t>>& index = layout_index.pages_;
    const std::vector<uint8_t>& blank_page = layout_index.blank_page_;
    DeviceLayout out;
    out.placed.resize(image.blocks);
    out.blank_image_blocks = layout_index.blank_image_blocks_;

    for (uint32_t d = 0; d < g.blocks; ++d) {
        // Factory-bad blocks are listed and never matched, even if they hold data. A view without
        // factory_bad has no block treated as bad.
        if (device.factory_bad && device.factory_bad(d)) {
            out.factory_bad.push_back(d);
            continue;
        }
        // Votes of this block's pages for the image blocks they match.
        std::vector<std::pair<uint32_t, uint32_t>> votes;
        bool written = false;
        for (uint32_t p = 0; p < ppb; ++p) {
            const uint8_t* page = device.page(d, p);
            // A null page means the page is not written; a block with only such pages appears in
            // no list.
            if (page == nullptr) continue;
            written = true;
            auto it = index.find(HashBytes(page, main) * 31 + p);
            // A page found in 8 image blocks still votes for each of them; one found in 9 votes
            // for none.
            if (it == index.end() || it->second.size() > AMBIGUOUS) continue;
            for (uint32_t b : it->second) {
                if (std::memcmp(image.Page(b, p), page, main) != 0) continue;
                auto v = std::find_if(votes.begin(), votes.end(), [b](const auto& e) { return e.first == b; });
                if (v == votes.end())
                    votes.push_back({b, 1});
                else
                    ++v->second;
            }
        }
        if (!written) continue;
        // With no vote there is no image block to compare with, so each written page of the block
        // counts as generated.
        if (votes.empty()) {
            for (uint32_t p = 0; p < ppb; ++p)
                if (device.page(d, p) != nullptr) out.generated.push_back({d, p});
            continue;
        }
        // The image block most pages match; ties go to the lowest block.
        auto best = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) {
            return a.second < b.second || (a.second == b.second && a.first > b.first);
        });
        const uint32_t b = best->first;
        // Several device blocks can choose the same image block; they are kept as copies, in
        // ascending order.
        out.placed[b].push_back(d);
        for (uint32_t p = 0; p < ppb; ++p) {
            const uint8_t* dev = device.page(d, p);
            const uint8_t* img = image.Page(b, p);
            // The order of the tests puts a page in one list at most: a page whose main and spare
            // both differ is reported under main_differs only.
            const bool img_blank = blank_page[static_cast<size_t>(b) * ppb + p] != 0;
            if (dev == nullptr) {
                if (!img_blank) out.missing_pages.push_back({b, p});
            } else if (img_blank) {
                out.generated.push_back({d, p});
            } else if (std::memcmp(dev, img, main) != 0) {
                out.main_differs.push_back({d, p});
            } else if (std::memcmp(dev + main, img + main, page_bytes - main) != 0) {
                out.spare_differs.push_back({d, p});
            }
        }
    }
    // Only now are all placements known, so an image block without a device block can be called
    // missing, provided it has data.
    for (uint32_t b = 0; b < image.blocks; ++b) {
        if (!out.placed[b].empty()) continue;
        bool blank = true;
        for (uint32_t p = 0; p < ppb && blank; ++p) blank = blank_page[static_cast<size_t>(b) * ppb + p] != 0;
        if (!blank) out.missing_blocks.push_back(b);
    }
    return out;
}

// Writes the image blocks with exactly one copy as runs first, then those with several copies, so
// the text as a whole need not be in block order.
std::string FormatPlacement(const DeviceLayout& layout) {
    std::string s;
    size_t runs = 0;
    uint32_t n = static_cast<uint32_t>(layout.placed.size());
    uint32_t b = 0;
    while (b < n) {
        if (layout.placed[b].size() != 1) {
            ++b;
            continue;
        }
        uint32_t e = b;
        // A run grows only while image and device blocks both advance by one: 4 to 6, 5 to 7 and 6
        // to 9 gives "4-5 -> 6-7, 6 -> 9".
        while (e + 1 < n && layout.placed[e + 1].size() == 1 && layout.placed[e + 1][0] == layout.placed[e][0] + 1)
            ++e;
        if (!s.empty()) s += ", ";
        const uint32_t d = layout.placed[b][0];
        if (e == b)
            s += std::to_string(b) + " -> " + std::to_string(d);
        else
            s += std::to_string(b) + "-" + std::to_string(e) + " -> " + std::to_string(d) + "-" +
                 std::to_string(layout.placed[e][0]);
        ++runs;
        b = e + 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (layout.placed[i].size() < 2) continue;
        if (!s.empty()) s += ", ";
        s += std::to_string(i) + " -> " + FormatBlockList(layout.placed[i], 8) + " (copies)";
    }
    return s.empty() ? "no image block found on the device" : s;
}

// Sorts a copy, so the caller's order is kept. The limit counts runs, while the closing total
// counts blocks: 3, 5, 100, 101 with limit 2 gives "3, 5, ... (4 in all)".
std::string FormatBlockList(const std::vector<uint32_t>& blocks, size_t limit) {
    if (blocks.empty()) return "none";
    std::vector<uint32_t> v = blocks;
    std::sort(v.begin(), v.end());
    std::string s;
    size_t shown = 0;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        if (shown == limit) {
            s += ", ... (" + std::to_string(v.size()) + " in all)";
            break;
        }
        if (!s.empty()) s += ", ";
        s += std::to_string(v[i]);
        if (j > i) s += "-" + std::to_string(v[j]);
        ++shown;
        i = j + 1;
    }
    return s;
}

// Keeps the order given and joins no runs. The limit counts pages, and the full total stands in
// front even when the list is cut.
std::string FormatPageList(const std::vector<PageRef>& pages, size_t limit) {
    if (pages.empty()) return "none";
    std::string s = std::to_string(pages.size()) + (pages.size() == 1 ? " page: " : " pages: ");
    for (size_t i = 0; i < pages.size() && i < limit; ++i) {
        if (i) s += ", ";
        s += "block " + std::to_string(pages[i].block) + " page " + std::to_string(pages[i].page);
    }
    if (pages.size() > limit) s += ", ...";
    return s;
}

}  // namespace nandjob
