// Helpers of the MediaTek style scheme tests: settings builders, images
// written field by field, and the small placement models the tests compare
// the schemes against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Codecs.h"
#include "MtkTestSupport.h"
#include "rig/Rig.h"

namespace mtkstyle {

using mtktest::Bad4;
using mtktest::In;
using mtktest::LE16;
using mtktest::LE32;
using mtktest::Settings;
constexpr uint32_t kUnused = 0xFFFFFFFFu;

struct SPart {
    uint32_t start = kUnused, size = 0, attr = 0, max = 0;
};

inline void AddParts(Settings& s, const std::vector<SPart>& parts) {
    s.emplace_back("Max Partitions", static_cast<uint32_t>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "MTK Partition " + std::to_string(i) + " ";
        s.emplace_back(n + "Start", parts[i].start);
        s.emplace_back(n + "Size", parts[i].size);
        s.emplace_back(n + "Attribute", parts[i].attr);
        s.emplace_back(n + "Max Blks", parts[i].max);
    }
}

inline void PutLE32(std::vector<uint8_t>& img, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A patterned image of `blocks` blocks of `pages` pages of 2112 bytes.
inline std::vector<uint8_t> Pattern(uint32_t blocks, uint32_t pages) {
    std::vector<uint8_t> img(static_cast<size_t>(blocks) * pages * 2112);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 131 + (i >> 11) * 7) >> 3);
    return img;
}

// The k-th good block from 0 (k from 0); kUnused past `dev`.
inline uint32_t NthGood(const std::vector<uint32_t>& bad, uint32_t from, uint32_t k, uint32_t dev = 1u << 30) {
    for (uint32_t b = from; b < dev; ++b) {
        if (In(bad, b)) continue;
        if (k == 0) return b;
        --k;
    }
    return kUnused;
}

// The first-version spare of a normal page with the image's other bytes.
inline void ExpectSpareV1(const uint8_t* page, const uint8_t* image_page) {
    uint8_t want[64];
    std::memcpy(want, image_page + 2048, 64);
    for (int i = 0; i < 4; ++i) GetECCVal(page + 512 * i, want + 44 + 4 * i);
    uint32_t sum = 0;
    for (int w = 0; w < 31; ++w) sum += LE16(want + 2 * w);
    want[62] = static_cast<uint8_t>(sum);
    want[63] = static_cast<uint8_t>(sum >> 8);
    EXPECT_EQ(0, std::memcmp(page + 2048, want, 64));
}
// Region page, first layout: all four sector codes at 16i + 8, the value
// at spare 4 unless `fdm5`.
inline void ExpectRegionSpareV1(const uint8_t* page, const uint8_t* source_page, uint32_t value, bool fdm5) {
    uint8_t want[64];
    std::memcpy(want, source_page + 2048, 64);
    for (int i = 0; i < 4; ++i) GetECCVal(page + 512 * i, want + 16 * i + 8);
    if (!fdm5)
        for (int k = 0; k < 4; ++k) want[4 + k] = static_cast<uint8_t>(value >> (8 * k));
    EXPECT_EQ(0, std::memcmp(page + 2048, want, 64));
}
inline void ExpectSpareV2(const uint8_t* page, const uint8_t* source_page, bool region) {
    uint8_t want[64];
    std::memcpy(want, source_page + 2048, 64);
    for (int i = 0; i < 4; ++i) {
        make_ecc_256_ECC2(want + 16 * i + 8, page + 512 * i);
        make_ecc_256_ECC2(want + 16 * i + 11, page + 512 * i + 256);
        if (region) make_ecc_8_ECC2(want + 16 * i + 14, want + 16 * i);
    }
    EXPECT_EQ(0, std::memcmp(page + 2048, want, 64));
}

// The scheme on the rig with an image of its own.
class StyleFixture : public ::testing::Test {
public:
    static constexpr uint32_t kPages = 4;
    static constexpr uint32_t kPageBytes = 2112;
    std::unique_ptr<rig::Rig> rp;
    std::vector<uint8_t> image;
    ImagePageInfo window{};

    static rig::SchemeGeometry Geo() {
        rig::SchemeGeometry g;
        g.dev_blocks = 2048;
        g.img_blocks = 2048;
        g.pages_per_block = kPages;
        return g;
    }
    BBMgrPtr Up(uint32_t id, const Settings& settings, const Bad4& bad, std::vector<uint8_t> img,
                std::function<void(sim::SimHost&)> host_setup = nullptr) {
        rig::Options o;
        o.bad = bad;
        o.settings = settings;
        rp = std::make_unique<rig::Rig>(o);
        if (host_setup) host_setup(r().host());
        image = std::move(img);
        r().host().SetImage(image);
        window = ImagePageInfo{};
        window.beg_data_p = image.data();
        window.end_data_p = image.data() + image.size() - 1;
        window.num_blocks = static_cast<uint32_t>(image.size() / (kPages * kPageBytes));
        return r().SchemeUp(id, Geo());
    }
protected:
    std::array<const uint8_t*, 4> Page(BadBlockMgr& s, UL block, UL page, BadBlockMgr::DATA_MODE_E* mode = nullptr) {
        uint8_t* data[4] = {};
        BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_COMMON;
        EXPECT_TRUE(r().Run([&] { s.PageDataGet(block, page, m, data, window); })) << r().Errors();
        if (mode) *mode = m;
        std::array<const uint8_t*, 4> out{};
        for (int d = 0; d < 4; ++d) out[static_cast<size_t>(d)] = m == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
        return out;
    }
    rig::Rig& r() { return *rp; }
    const uint8_t* Img(UL block, UL page) const {
        return &image[(static_cast<size_t>(block) * kPages + page) * kPageBytes];
    }
public:
    static size_t Off(UL block, UL page) { return (static_cast<size_t>(block) * kPages + page) * kPageBytes; }
};

}  // namespace mtkstyle
