// What the composite scheme tests share: the FlashFX header page's first
// bytes and its map-page mark, a window over one image page, a numeric job
// setting, the check that a composite and its inner schemes go last built
// first, and the map entry that replaces a bad FlashFX start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "job.h"
#include "rig/Rig.h"

namespace compositetest {

// Spare bytes 0 to 7 of a FlashFX map page.
constexpr uint8_t kMapMark[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
// Bytes 0 to 7 of a FlashFX 4.1 header page.
constexpr uint8_t kHeaderSig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

// The scheme's window over `image`, one page, no stream position.
inline ImagePageInfo PageWindow(std::vector<uint8_t>& image) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.stream_pos = IPI_STREAM_POS_NONE;
    return w;
}

inline nandjob::Setting NumericSetting(const std::string& name, uint32_t value) {
    nandjob::Setting set;
    set.name = name;
    set.value = value;
    set.text = std::to_string(value);
    set.numeric = true;
    set.origin = "the test";
    return set;
}

// The composite built and gone: every host allocation back, and the traces
// of the composite, the FlashFX scheme and the front scheme in that order.
inline void ExpectGoneLastBuiltFirst(const rig::Options& o, uint32_t scheme, const char* own_trace,
                                     const char* front_trace) {
    rig::Rig r(o);
    const size_t before = r.host().LiveAllocations();
    {
        BBMgrPtr s = r.SchemeUp(scheme);
        ASSERT_TRUE(s) << r.Errors();
    }
    EXPECT_EQ(before, r.host().LiveAllocations());
    const std::string t = r.DebugText();
    const size_t own = t.find(own_trace);
    const size_t fx = t.find("BBMgrDatalight_v41 Destruct()\n");
    const size_t front = t.find(front_trace);
    ASSERT_NE(std::string::npos, own);
    ASSERT_NE(std::string::npos, fx);
    ASSERT_NE(std::string::npos, front);
    EXPECT_LT(own, fx);
    EXPECT_LT(fx, front);
}

// The composite's FlashFX area starting on a factory bad block of
// `bad_dut`: that DUT's FlashFX map page (page 0 of image block `map_block`)
// replaces FlashFX block 0 by the highest free reserve block (entry 2, below
// the header pair), and the same entry of `good_dut`'s map stays free.
inline void ExpectFlashFxStartReplacedInTheMap(rig::Rig& r, BadBlockMgr& s, uint32_t map_block, int bad_dut,
                                               int good_dut) {
    std::vector<uint8_t> image(rig::kPageBytes, 0x33);
    ImagePageInfo w = PageWindow(image);
    w.ImageOffsetSet(rig::Rig::Offset(map_block, 0));
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(r.Run([&] { s.PageDataGet(map_block, 0, mode, data, w); })) << r.Errors();
    ASSERT_NE(nullptr, data[bad_dut]);
    ASSERT_NE(nullptr, data[good_dut]);
    const uint8_t replaced0[4] = {0x00, 0x00, 0x00, 0x80}, free_entry[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(replaced0, data[bad_dut] + 32 + 4 * 2, 4));
    EXPECT_EQ(0, std::memcmp(free_entry, data[good_dut] + 32 + 4 * 2, 4));
}

}  // namespace compositetest
