// The QMP engine's parameter rows that the registered QMP schemes do not
// use but its later users do: settings in pages with a partition count, the
// other exclusion and commit policies, an identity map outside partitions,
// a remapped numbering and a data offset.  Each row is checked against the
// worked layouts of those schemes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmp/QmpEngine.h"
#include "rig/Rig.h"

namespace {

const UL D = rig::kBlocks;

// A scheme of a given row, built in the pool as a registered one would be.
template <const QmpStyle* S>
class RowScheme : public BBMgr_QmpEngine {
public:
    explicit RowScheme(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(*S, BBMGR_SCHEME_CTOR_ARGS) {}
    void Offset(UL d) { m_data_offset_blocks = d; }
};

const QmpMarkRow kNoMarks = {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0};

// Settings in pages, a partition count, tails and blocks outside taken out
// in one ascending pass, one commit.
const QmpStyle kPagesStyle = {
    "..\\Test_Pages", "SMP Partition %d Start", "SMP Partition %d End", "SMP Partition %d Length", 1, 28,
    "SMP Partition Number", nullptr, 64, false, "Not enough blocks in partition %d on DUT%d \n", false, false,
    QMP_EXCLUDE_OUTSIDE_DATA, QMP_COMMIT_ONCE, kNoMarks};
// Every block out and the data back in, no commit; identity outside.
const QmpStyle kAllThenDataStyle = {
    "..\\Test_AllThenData", "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", 1, 16,
    nullptr, nullptr, 0, false, "Not enough blocks in partition %d on DUT%d \n", false, true,
    QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE, kNoMarks};
// 0-based names, a count that may not be 0, unused partitions between used
// ones, a data offset.
const QmpStyle kOffsetStyle = {
    "..\\Test_Offset", "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", 0, 16,
    "QMP Max Partitions", "Image Error: Number of Partitions set to 0.", 0, true,
    "Not enough blocks in partition %d on DUT%d \n", true, false, QMP_EXCLUDE_OUTSIDE_DATA, QMP_COMMIT_ONCE,
    kNoMarks};

// Bad blocks counted and skipped in a numbering that reverses the 32-block
// groups of the served device.
class XorScheme : public BBMgr_QmpEngine {
public:
    explicit XorScheme(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kQmpLike, BBMGR_SCHEME_CTOR_ARGS) {}
    static const QmpStyle kQmpLike;

protected:
    UL WalkNumber(UL b) const override { return b ^ 0x3E0u; }
    UL DeviceNumber(UL p) const override { return p ^ 0x3E0u; }
};
const QmpStyle XorScheme::kQmpLike = {
    "..\\Test_Xor", "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", 1, 16, nullptr,
    nullptr, 0, false, "Not enough blocks in partition %d on DUT%d \n", false, false, QMP_EXCLUDE_GAPS,
    QMP_COMMIT_PER_PARTITION, kNoMarks};

struct Fixture {
    rig::Rig r;
    template <class T>
    BBMgrPtr Build(const std::vector<std::pair<std::string, uint32_t>>& settings) {
        for (const auto& s : settings) r.Set(s.first, s.second);
        r.host().SetSetting("Bad block handling type", 0x1a);
        BadBlockMgr::BB_SCHEME_PARAMS p{};
        p.dev_blocks = D;
        p.img_blocks = D;
        p.pages_per_block = rig::kPages;
        p.blk_bad_max = rig::kSkipReserve;
        p.page_size = 2048;
        p.spare_size = 64;
        p.flashapi_p = &r.host();
        p.data_width = 8;
        BadBlockMgr* s = nullptr;
        r.Run([&] { s = BadBlockMgr::Build<T>(&p); });
        return BBMgrPtr(s);
    }
    std::vector<UL> Out(int list = 1) {
        std::vector<UL> out;
        for (UL b = 0; b < D; ++b)
            if (!r.host().Flag(list, b)) out.push_back(b);
        return out;
    }
};

std::vector<UL> Range(UL from, UL to) {
    std::vector<UL> v;
    for (UL b = from; b <= to; ++b) v.push_back(b);
    return v;
}

// Partitions {pages 0..255, 192 pages} and {pages 256..65535, 60000 pages}:
// blocks 0..3 with 3 data blocks and 4..1023 with 938; blocks 3 and 942 to
// 1023 leave the job, in one commit.
TEST(QmpEngineRows, SettingsInPagesWithACount) {
    Fixture f;
    BBMgrPtr s = f.Build<RowScheme<&kPagesStyle>>({{"SMP Partition Number", 2},
                                                  {"SMP Partition 1 Start", 0},
                                                  {"SMP Partition 1 End", 255},
                                                  {"SMP Partition 1 Length", 192},
                                                  {"SMP Partition 2 Start", 256},
                                                  {"SMP Partition 2 End", 65535},
                                                  {"SMP Partition 2 Length", 60000}});
    ASSERT_TRUE(s);
    ASSERT_TRUE(f.r.Run([&] { s->Initialize(); })) << f.r.Errors();
    std::vector<UL> want = {3};
    for (UL b : Range(942, 1023)) want.push_back(b);
    EXPECT_EQ(f.Out(), want);
    EXPECT_EQ(f.r.host().flags_commits, 1u);
    auto* e = static_cast<BBMgr_QmpEngine*>(s.get());
    ASSERT_EQ(e->Partitions().size(), 2u);
    EXPECT_EQ(e->Partitions()[1].start, 4u);
    EXPECT_EQ(e->Partitions()[1].length, 938u);
}

TEST(QmpEngineRows, CountZeroTakesEveryBlockOutOrIsRefused) {
    {
        Fixture f;
        BBMgrPtr s = f.Build<RowScheme<&kPagesStyle>>({{"SMP Partition Number", 0}});
        ASSERT_TRUE(s);
        ASSERT_TRUE(f.r.Run([&] { s->Initialize(); }));
        EXPECT_EQ(f.Out().size(), D);
    }
    {
        Fixture f;
        BBMgrPtr s = f.Build<RowScheme<&kOffsetStyle>>({{"QMP Max Partitions", 0}});
        ASSERT_TRUE(s);
        EXPECT_FALSE(f.r.Run([&] { s->Initialize(); }));
        EXPECT_EQ(f.r.LastError(), "Image Error: Number of Partitions set to 0.");
    }
    {
        Fixture f;
        BBMgrPtr s = f.Build<RowScheme<&kPagesStyle>>({{"SMP Partition Number", 29}});
        ASSERT_TRUE(s);
        EXPECT_FALSE(f.r.Run([&] { s->Initialize(); }));
        EXPECT_EQ(f.r.LastError(), "SMP Partition Number 29 is above the 28 partitions supported.");
    }
}

// Data blocks come back in even where the host had them out; outside every
// partition a block translates to itself.
TEST(QmpEngineRows, AllOutThenDataInWithIdentityOutside) {
    Fixture f;
    f.r.host().BlockFlagSet(1, 12, false);
    std::vector<std::pair<std::string, uint32_t>> set = {
        {"QMP Partition 1 Start", 10}, {"QMP Partition 1 End", 19}, {"QMP Partition 1 Length", 5}};
    for (int n = 2; n <= 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n);
        set.push_back({base + " Start", 0xFFFFFFFFu});
        set.push_back({base + " End", 0xFFFFFFFFu});
        set.push_back({base + " Length", 0});
    }
    BBMgrPtr s = f.Build<RowScheme<&kAllThenDataStyle>>(set);
    ASSERT_TRUE(s);
    ASSERT_TRUE(f.r.Run([&] { s->Initialize(); }));
    std::vector<UL> want = Range(0, 9);
    for (UL b : Range(15, 1023)) want.push_back(b);
    EXPECT_EQ(f.Out(), want);
    EXPECT_EQ(f.r.host().flags_commits, 0u);
    ASSERT_TRUE(f.r.Run([&] {
        s->NewDevicesNotify();
        s->ReportBadBlock(0x1, 11);
        EXPECT_EQ(s->BadBlocksReadNotify(), 0);
    }));
    UL phys[4] = {};
    s->BlockNumTranslate(11, phys);
    EXPECT_EQ(phys[0], 12u);
    EXPECT_EQ(phys[1], 11u);
    s->BlockNumTranslate(500, phys);
    EXPECT_EQ(phys[0], 500u);
}

// The served device reversed in 32-block groups: one partition {0, 1023,
// 1000}; image block 0 goes to 992, 31 to 1023, 32 to 960, 999 to 7; with
// 992 (walk number 0) bad on DUT 0, every block there moves one walk number
// up: 0 to 993, 31 to 960, 32 to 961, 999 to 8.
TEST(QmpEngineRows, RemappedNumbering) {
    Fixture f;
    std::vector<std::pair<std::string, uint32_t>> set = {
        {"QMP Partition 1 Start", 0}, {"QMP Partition 1 End", 1023}, {"QMP Partition 1 Length", 1000}};
    for (int n = 2; n <= 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n);
        set.push_back({base + " Start", 0xFFFFFFFFu});
        set.push_back({base + " End", 0xFFFFFFFFu});
        set.push_back({base + " Length", 0});
    }
    BBMgrPtr s = f.Build<XorScheme>(set);
    ASSERT_TRUE(s);
    ASSERT_TRUE(f.r.Run([&] {
        s->Initialize();
        s->NewDevicesNotify();
        s->ReportBadBlock(0x1, 992);
        EXPECT_EQ(s->BadBlocksReadNotify(), 0);
    }));
    const UL cases[][3] = {{0, 993, 992}, {31, 960, 1023}, {32, 961, 960}, {999, 8, 7}};
    for (const auto& c : cases) {
        UL phys[4] = {};
        s->BlockNumTranslate(c[0], phys);
        EXPECT_EQ(phys[0], c[1]) << "image block " << c[0];
        EXPECT_EQ(phys[1], c[2]) << "image block " << c[0];
    }
}

// Two image blocks in front of device block 0: partition 0 = {0, 99, 90}
// takes image blocks 2 to 91; image block 2 goes to device block 0 (or the
// next good one).  An unused partition may lie between used ones.
TEST(QmpEngineRows, DataOffset) {
    Fixture f;
    BBMgrPtr s = f.Build<RowScheme<&kOffsetStyle>>({{"QMP Max Partitions", 3},
                                                   {"QMP Partition 0 Start", 0},
                                                   {"QMP Partition 0 End", 99},
                                                   {"QMP Partition 0 Length", 90},
                                                   {"QMP Partition 1 Start", 0xFFFFFFFFu},
                                                   {"QMP Partition 1 End", 0xFFFFFFFFu},
                                                   {"QMP Partition 1 Length", 0},
                                                   {"QMP Partition 2 Start", 200},
                                                   {"QMP Partition 2 End", 299},
                                                   {"QMP Partition 2 Length", 10}});
    ASSERT_TRUE(s);
    static_cast<RowScheme<&kOffsetStyle>*>(s.get())->Offset(2);
    ASSERT_TRUE(f.r.Run([&] {
        s->Initialize();
        s->NewDevicesNotify();
        s->ReportBadBlock(0x1, 1);
        EXPECT_EQ(s->BadBlocksReadNotify(), 0);
    }));
    std::vector<UL> want = {0, 1};
    for (UL b : Range(92, 201)) want.push_back(b);
    for (UL b : Range(212, 1023)) want.push_back(b);
    EXPECT_EQ(f.Out(), want);
    UL phys[4] = {};
    s->BlockNumTranslate(2, phys);
    EXPECT_EQ(phys[0], 0u);
    EXPECT_EQ(phys[1], 0u);
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[0], 2u);  // block 1 is bad on DUT 0
    EXPECT_EQ(phys[1], 1u);
    s->BlockNumTranslate(202, phys);
    EXPECT_EQ(phys[1], 200u);
}

}  // namespace

namespace {

// The data offset moves a partition's data up: data that would then run
// past the device is refused.
TEST(QmpEngineRows, DataOffsetPastTheDeviceIsRefused) {
    Fixture f;
    BBMgrPtr s = f.Build<RowScheme<&kOffsetStyle>>({{"QMP Max Partitions", 1},
                                                   {"QMP Partition 0 Start", 0},
                                                   {"QMP Partition 0 End", 1023},
                                                   {"QMP Partition 0 Length", 1023}});
    ASSERT_TRUE(s);
    static_cast<RowScheme<&kOffsetStyle>*>(s.get())->Offset(2);
    EXPECT_FALSE(f.r.Run([&] { s->Initialize(); }));
    EXPECT_EQ(f.r.LastError(), "Partition Length is invalid value.");
}

}  // namespace
