// The test device definitions take the accelerated paths and otherwise
// match the served device.
#include <gtest/gtest.h>

#include <cstring>

#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/TestDevices.h"

namespace {

// Expected values are read from the served device's own records, not written out, so a change
// there that the test definitions do not follow fails here.
TEST(TestDevices, SameGeometryWithTheProcessorPathBitClear) {
    const DEVPARMS& served = TOS_TY9A0A111582KA_TFBGA130_DevParms;
    for (const DEVPARMS* d : {&sim::testdev::SmPathDevParms, &sim::testdev::SmPathX16DevParms}) {
        // Bit 2 must be clear and the other flag bits equal: served flags of 0x15 would call for
        // 0x11.
        EXPECT_EQ(d->DevFlags, served.DevFlags & ~0x4u);
        EXPECT_EQ(d->OptionFlags, served.OptionFlags);
        EXPECT_EQ(d->NumSectors, served.NumSectors);
        EXPECT_EQ(d->MfgId, served.MfgId);
        EXPECT_EQ(d->DevId, served.DevId);
    }
    EXPECT_EQ(sim::testdev::SmPathDevParms.DataWidth, 8);
    EXPECT_EQ(sim::testdev::SmPathX16DevParms.DataWidth, 16);
    // Compares raw bytes, padding included, and stops before BBFeatureName, so that member and
    // whatever follows it may differ.
    EXPECT_EQ(std::memcmp(&sim::testdev::SmPathParams, &TOS_TY9A0A111582KA_TFBGA130_Params,
                          offsetof(StdNandParamsPins, BBFeatureName)),
              0);
    // 1024 blocks of 64 pages of 2112 words make 0x08400000, and LastByte is inclusive, hence one
    // less.
    EXPECT_EQ(sim::testdev::DevSectors()[1023].LastByte, 0x083FFFFFu);
    EXPECT_EQ(sim::testdev::DevPins()[2].Signal, 187u);
}

}  // namespace

namespace {

// Every definition's records agree with its geometry: one sector per block
// in bus words, the device size, the pin map of the adapter; the device
// model built from them answers the definition's ID and address cycles.
TEST(TestDevices, RecordsOfEveryDefinitionAgree) {
    // Sizes are in bus words, not bytes: test-x16 has 2048 + 64 words and so 4224 bytes a page,
    // 2k-x16 has 1024 + 32 and so 2112.
    const struct {
        const char* name;
        uint32_t blocks, pages, main_words, spare_words;
        unsigned width, ale_style;
    } want[] = {
        {"served", 1024, 64, 2048, 64, 8, 2},   {"test", 1024, 64, 2048, 64, 8, 2},
        {"test-x16", 1024, 64, 2048, 64, 16, 2}, {"2k-2048", 2048, 64, 2048, 64, 8, 3},
        {"2k-4096", 4096, 64, 2048, 64, 8, 3},  {"4k224", 2048, 128, 4096, 224, 8, 3},
        {"4k128", 4096, 128, 4096, 128, 8, 3},  {"512", 4096, 32, 512, 16, 8, 1},
        {"512-x16", 4096, 32, 256, 8, 16, 1},   {"2k-x16", 1024, 64, 1024, 32, 16, 2},
    };
    // A definition added without a row here fails at once instead of going unchecked.
    ASSERT_EQ(sim::testdev::Definitions().size(), sizeof want / sizeof want[0]);
    EXPECT_TRUE(sim::testdev::Served().served);
    for (const auto& w : want) {
        SCOPED_TRACE(w.name);
        const sim::testdev::Definition* d = sim::testdev::FindDefinition(w.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->served, std::string(w.name) == "served");
        EXPECT_EQ(d->processor_only(), std::string(w.name) == "served");
        const StdNandParamsPins& p = *d->params;
        EXPECT_EQ(p.DevBlocks, w.blocks);
        EXPECT_EQ(p.Blocks, w.blocks);
        EXPECT_EQ(p.PagesPerBlock, w.pages);
        // Despite the field names these count bus words: the 512-x16 row expects 256 and 8.
        EXPECT_EQ(p.PageMainBytes, w.main_words);
        EXPECT_EQ(p.PageSpareBytes, w.spare_words);
        EXPECT_EQ(p.AleStyle, w.ale_style);
        EXPECT_EQ(d->parms->DataWidth, w.width);
        EXPECT_EQ(d->parms->NumSectors, w.blocks);
        EXPECT_EQ(d->parms->NumPins, 130u);
        // The largest device, 4k128 with 4096 * 128 * 4224 = 2214592512 words, fits 32 unsigned
        // bits but not a signed int.
        const uint32_t block_words = w.pages * (w.main_words + w.spare_words);
        EXPECT_EQ(d->parms->DevSizeBytes, w.blocks * block_words);
        EXPECT_EQ(d->sectors[0].FirstByte, 0u);
        EXPECT_EQ(d->sectors[w.blocks - 1].LastByte, w.blocks * block_words - 1);
        EXPECT_EQ(d->pins[2].Signal, 187u);
        sim::SimNandConfig c;
        sim::testdev::ApplyDefinition(*d, c);
        c.factory_bad_blocks = {w.blocks - 1};
        sim::SimNandDevice dev(c);  // throws when the address cycles cannot reach every page
        EXPECT_EQ(dev.config().dev_id, d->parms->DevId);
        EXPECT_EQ(dev.page_bytes(), (w.main_words + w.spare_words) * w.width / 8);
        EXPECT_TRUE(dev.IsFactoryBad(w.blocks - 1));
    }
    // Lookup ignores case; the loop above already found 4k224, so two null pointers cannot make
    // this pass.
    EXPECT_EQ(sim::testdev::FindDefinition("4K224"), sim::testdev::FindDefinition("4k224"));
    EXPECT_EQ(sim::testdev::FindDefinition("none"), nullptr);
}

}  // namespace
