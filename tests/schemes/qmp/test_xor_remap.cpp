// "BroadCom XOR Remapping": the QMP layout counted and skipped in the
// target's numbering R(b) = ((b x B) XOR 0x1FC00000 - offset) / B and
// converted back.  The model here computes R from the byte addresses
// directly; on the served 128 MiB device it is b XOR 0x3E0.
#include <cstdint>
#include <string>
#include <vector>

#include "rig/SchemeTable.h"
#include "schemes/qmp/QmpVariantRows.h"

namespace {

using qmpvariant::Part;
using rigtest::SchemeCase;

// R for a device of `blocks` blocks of `block_bytes` main bytes.
std::function<uint32_t(uint32_t)> Remap(uint32_t blocks, uint32_t block_bytes) {
    const uint64_t total = static_cast<uint64_t>(blocks) * block_bytes;
    const uint32_t offset = total <= 0x08000000u ? 0x18000000u : total <= 0x10000000u ? 0x10000000u : 0u;
    return [=](uint32_t b) { return static_cast<uint32_t>(((uint64_t(b) * block_bytes) ^ 0x1FC00000u) - offset) / block_bytes; };
}

const uint32_t kServedBlock = 2048 * 64;

SchemeCase Row(const std::string& name, const std::vector<Part>& parts, std::array<std::vector<uint32_t>, 4> bad,
               uint32_t dev_blocks = rig::kBlocks) {
    SchemeCase c(name, 0x56);
    const auto remap = Remap(dev_blocks, kServedBlock);
    qmpvariant::WithPartitions(c, parts)
        .Bad(bad)
        .Blocks(dev_blocks)
        .Model(qmpvariant::QmpModel(parts, false, dev_blocks, remap))
        .ProgBlocks(dev_blocks);
    if (dev_blocks != rig::kBlocks) {
        rig::SchemeGeometry g;
        g.dev_blocks = g.img_blocks = dev_blocks;
        c.Geometry(g);
    }
    return qmpvariant::LayoutChecks(c, parts, dev_blocks, remap);
}

std::vector<SchemeCase> Rows() {
    return {
        Row("Xor_WholeDevice", {{0, 1023, 1000}}, {{{}, {992}, {7, 1023}, {960, 961, 962, 500}}}),
        // Remapped numbers 0..10 (device 992..1002) in partition 0 on DUT 0:
        // one more than its reserve of ten.
        Row("Xor_TwoPartitionsShort", {{0, 99, 90}, {100, 1023, 900}},
            {{{992, 993, 994, 995, 996, 997, 998, 999, 1000, 1001, 1002}, {3}, {900}, {}}}),
        Row("Xor_ThreePartitions", {{1, 30, 25}, {40, 399, 300}, {400, 1000, 600}},
            {{{1022, 1021}, {63, 64, 65}, {607, 608}, {0x3E0 ^ 40}}}),
        // 256 MiB: R(b) = b XOR 0x7E0.
        Row("Xor_256MiB", {{0, 2047, 2000}}, {{{2016}, {}, {0x7E0 ^ 1500}, {5, 6}}}, 2048),
        // 512 MiB: offset 0, R(b) = b XOR 0xFE0.
        Row("Xor_512MiB", {{0, 4095, 4000}}, {{{4064}, {31}, {}, {}}}, 4096),
    };
}

std::vector<SchemeCase> Jobs() {
    const std::vector<Part> parts = {{0, 29, 25}, {30, 59, 20}};
    SchemeCase c("Xor_Job", 0x56);
    qmpvariant::WithPartitions(c, parts)
        .Bad({{{992}, {1000, 1001}, {960 + 5}, {}}})
        .Model(qmpvariant::QmpModel(parts, true, rig::kBlocks, Remap(rig::kBlocks, kServedBlock)))
        .EndToEnd(50)
        .JobDataOnlyIn(parts);
    return {c};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(XorRemap, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(XorRemap, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

// The worked numbers of the served device.
TEST(XorRemap, ServedDeviceNumbers) {
    rig::Options o;
    o.bad = {{{992}, {}, {}, {}}};
    rig::Rig r(o);
    qmpvariant::SetPartitions(r, {{0, 1023, 1000}});
    BBMgrPtr s = r.SchemeUp(0x56);
    ASSERT_TRUE(s) << r.Errors();
    const rig::Placement p = r.Translate(*s, 1000);
    EXPECT_EQ(p[1][0], 992u);
    EXPECT_EQ(p[1][31], 1023u);
    EXPECT_EQ(p[1][32], 960u);
    EXPECT_EQ(p[1][999], 7u);
    EXPECT_EQ(p[0][0], 993u);  // device block 992 is number 0 there
    EXPECT_TRUE(r.DebugHas("m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"));
    EXPECT_FALSE(s->HasSpecialBBmark());
    const size_t before = r.DebugText().size();
    s.reset();
    EXPECT_EQ(r.DebugText().find("BBMgr_KX310_Broadcom: dtor\n", before), before);
}

// Devices whose numbering would leave the device are refused.
TEST(XorRemap, OtherDeviceSizesAreRefused) {
    const struct {
        UL blocks, page, pages;
    } cases[] = {{512, 2048, 64}, {1536, 2048, 64}, {8192, 2048, 64}, {1024, 2048, 48}};
    for (const auto& c : cases) {
        rig::Rig r;
        qmpvariant::SetPartitions(r, {{0, 99, 90}});
        rig::SchemeGeometry g;
        g.dev_blocks = g.img_blocks = c.blocks;
        g.page_size = c.page;
        g.pages_per_block = c.pages;
        BBMgrPtr s = r.BuildScheme(0x56, g);
        ASSERT_TRUE(s);
        EXPECT_FALSE(r.Run([&] { s->Initialize(); })) << c.blocks;
        EXPECT_EQ(r.LastErrorCode(), static_cast<unsigned>(EXC_UNSUPPORTED)) << c.blocks;
        const std::string want = "XOR remapping needs 128, 256 or 512 MiB of main data in blocks dividing 4 MiB (device: " +
                                 std::to_string(c.blocks) + " blocks of " + std::to_string(c.page * c.pages) + " bytes).";
        EXPECT_EQ(r.LastError(), want);
        // Nothing was excluded before the refusal.
        EXPECT_TRUE(r.host().Flag(1, 500)) << c.blocks;
    }
}

}  // namespace
