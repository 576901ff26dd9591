// The Icera layouts "BBM ICERA" (0x98) and "BBM ICERA 4bit ECC" (0xf0):
// placement and region checks as rig rows, the header and bitmap pages
// byte for byte with their fragment codes, and the bitmap read back at the
// next power-up of the same devices (a reprogrammed device is recognised,
// a blank one is not taken for one).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "Codecs.h"
#include "LM_Phapi.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t D = rig::kBlocks;
const uint32_t N = D - rig::kSkipReserve;  // 1004
const uint32_t kIds[2] = {0x98, 0xf0};

const char* Tag(uint32_t id) { return id == 0x98 ? "Icera" : "Icera4bit"; }

// Header copies on their own blocks; boot-code copies and their reserve
// skipped from HC; each partition's blocks skipped from its start, the
// blocks of no partition from FS.
rig::Model IceraModel(uint32_t hc, uint32_t fs, std::vector<std::pair<uint32_t, uint32_t>> parts) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        auto skip = [&](uint32_t block, uint32_t start) {
            uint32_t b = start;
            for (uint32_t k = start;; ++k, ++b) {
                while (std::binary_search(bad.begin(), bad.end(), b)) ++b;
                if (k == block) return b < D ? b : rig::kNoBlock;
            }
        };
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        for (uint32_t L = 0; L < blocks; ++L) {
            if (L < hc) {
                out[L] = L;
            } else if (L < fs) {
                out[L] = skip(L, hc);
            } else {
                uint32_t start = fs;
                for (const auto& p : parts)
                    if (p.first <= L && L < p.first + p.second) start = p.first;
                out[L] = skip(L, start);
            }
        }
        return out;
    };
}

SchemeCase Defaults(uint32_t id, const std::string& name, std::array<std::vector<uint32_t>, 4> bad) {
    SchemeCase c(std::string(Tag(id)) + "_" + name, id);
    c.Bad(bad).Blocks(N).Model(IceraModel(4, 16, {{16, N - 16}})).ProgBlocks(N).ReadBlocks(N);
    for (uint32_t b = 0; b < 8; ++b) c.Flag(1, b, true);
    for (uint32_t b = 8; b < 16; ++b) c.Flag(1, b, false);
    return c.Flag(1, 16, true).Flag(1, N - 1, true);
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (uint32_t id : kIds) {
        const std::string t = Tag(id);
        // Bad block 5 moves boot copies 1 to 3 to 6, 7, 8; bad block 12 lies
        // in the boot reserve; partition 0 runs from 16 to N - 1.
        rows.push_back(Defaults(id, "Defaults", {{{5}, {12}, {20, 21, 500}, {}}}));
        // Two partitions: 16..95 (reserve 4, up to block 99) and 100..N-1.
        {
            SchemeCase c(t + "_TwoPartitions", id);
            c.Set("ICERA: Filesystem 1st Partition Blocks", 80)
                .Set("ICERA: Filesystem 2nd Partition Start Block", 100)
                .Bad({{{16, 17}, {96, 97, 98, 99}, {101}, {1003}}})
                .Blocks(N)
                .Model(IceraModel(4, 16, {{16, 80}, {100, N - 100}}));
            for (uint32_t b : {96u, 99u}) c.Flag(1, b, false);
            rows.push_back(c.Flag(1, 95, true).Flag(1, 100, true));
            SchemeCase shortfs(t + "_PartitionShort", id);
            shortfs.Set("ICERA: Filesystem 1st Partition Blocks", 80)
                .Set("ICERA: Filesystem 2nd Partition Start Block", 100)
                .Bad({{{}, {}, {16, 17, 18, 19, 99}, {}}})
                .Log("There are too many bad blocks(5) within FS partition(0) on DUT2, only #4 BB allowed\n")
                .Report(AlgorithmTypes::READ, 0x4);
            rows.push_back(shortfs);
        }
        // A second start not above the first is ignored: one partition.
        rows.push_back(Defaults(id, "SecondStartIgnored", {{{}, {30}, {}, {}}})
                           .Set("ICERA: Filesystem 2nd Partition Start Block", 10));
        // Region checks, one socket each; the others pass.
        rows.push_back(Defaults(id, "HeaderCopyBad", {{{}, {2}, {}, {}}})
                           .Log("There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n")
                           .Report(AlgorithmTypes::READ, 0x2));
        rows.push_back(Defaults(id, "BootAreaShort", {{{4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}, {}}})
                           .Log("There are too many bad blocks(9) within boot code copy area on DUT4, only #8 BB "
                                "allowed\n")
                           .Report(AlgorithmTypes::READ, 0x1));
        {
            SchemeCase c(t + "_AnsweredStop", id);
            rows.push_back(c.Bad({{{}, {}, {}, {1}}})
                               .Answers({0})
                               .ScanStops()
                               .Log("There are too many bad blocks(1) within header copy area on DUT1, only #0 BB "
                                    "allowed\n")
                               .Report(AlgorithmTypes::READ, 0x8));
        }
        // With two bad header copies allowed a bad copy passes.
        rows.push_back(Defaults(id, "HeaderCopyAllowed", {{{}, {1}, {}, {}}}).Set("ICERA: Max BB in Header Area", 2));
        // Settings refused.
        const struct {
            const char* name;
            std::vector<std::pair<std::string, uint32_t>> settings;
            const char* message;
        } refused[] = {
            {"MaxBBOfThree", {{"ICERA: Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
            {"NoHeaderCopy", {{"ICERA: Header Copies", 0}}, "ICERA: Header Copies must be at least 1."},
            {"FsInsideBoot", {{"ICERA: Filesystem Start Block", 7}}, "Filesystem start block error"},
            {"FsPastDevice", {{"ICERA: Filesystem Start Block", 5000}}, "ICERA: Filesystem Start Block lies beyond the device."},
            {"BootCopiesPastFs", {{"ICERA: Boot Code Blocks", 0x40000000}, {"ICERA: Boot Code Copies", 4}},
             "Filesystem start block error"},
            {"Overlap",
             {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 50}},
             "FS partition settings overlapped!"},
        };
        for (const auto& r : refused) {
            SchemeCase c(t + "_Refuses" + r.name, id);
            for (const auto& s : r.settings) c.Set(s.first, s.second);
            rows.push_back(c.Fails(r.message));
        }
    }
    // The 4-bit code takes each page as 32-bit units: a page of 2048 + 66
    // bytes stops with the byte exchange's error, before anything is
    // flagged; a spare area of 16 bytes cannot hold the parity of the third
    // fragment (spare bytes 40 to 47).
    auto geometry = [](UL spare) {
        rig::SchemeGeometry g;
        g.spare_size = spare;
        return g;
    };
    rows.push_back(SchemeCase("Icera4bit_RefusesPartWords", 0xf0).Geometry(geometry(66)).Fails("wrong parameters A\n"));
    rows.push_back(SchemeCase("Icera4bit_RefusesShortSpare", 0xf0)
                       .Geometry(geometry(16))
                       .Fails("The spare area cannot hold the 4-bit ECC parity of every 528-byte fragment."));
    return rows;
}

std::vector<SchemeCase> Jobs() {
    std::vector<SchemeCase> jobs;
    for (uint32_t id : kIds) {
        // The job's image blocks: headers 0-3 (pages 0 and 1 generated),
        // boot copies 4-7, partition 0 from 16; 8-15 not programmed.
        SchemeCase c(std::string(Tag(id)) + "_Job", id);
        rig::Model m = IceraModel(4, 16, {{16, 4}});
        c.Bad({{{5}, {13, 17}, {}, {6, 7}}})
            .Model([m](int d, const std::vector<uint32_t>& bad, uint32_t blocks) {
                std::vector<uint32_t> out = m(d, bad, blocks);
                for (uint32_t b = 0; b < 4 && b < blocks; ++b) out[b] = rig::kNoBlock;  // generated pages
                for (uint32_t b = 8; b < 16 && b < blocks; ++b) out[b] = rig::kNoBlock;  // not programmed
                return out;
            })
            .EndToEnd(20);
        for (uint32_t b = 0; b < 4; ++b)
            for (int d = 0; d < 4; ++d) c.AlsoWritten(d, b);
        jobs.push_back(c);
    }
    return jobs;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Icera, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Icera, SchemeJobs, ::testing::ValuesIn(Jobs()), rigtest::RowName);

namespace {

const uint32_t kMain = rig::kMainBytes;
const uint32_t kPage = rig::kPageBytes;

// The expected fragment codes of a page built without them.
std::vector<uint8_t> WithCodes(uint32_t id, std::vector<uint8_t> page) {
    if (id == 0xf0) {
        EXPECT_EQ(Calculate4bitECC(page.data(), kPage, kMain, 8), 0);
        return page;
    }
    for (uint32_t f = 0; f < kPage / 528; ++f) {
        uint8_t* at = &page[kMain + 16 * f + 8];
        at[0] = at[1] = 0;
        bo::PutLE16(at, static_cast<uint16_t>(mphalnand_ECCCalculate(&page[528 * f], 528)));
    }
    return page;
}

struct Pages {
    uint8_t* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
};

Pages Get(rig::Rig& r, BadBlockMgr& s, UL block, UL page) {
    Pages p;
    ImagePageInfo w = r.Window(0, 20);
    EXPECT_TRUE(r.Run([&] { s.PageDataGet(block, page, p.mode, p.data, w); })) << r.Errors();
    return p;
}

// Header copy k on each socket: D, k, the four boot-copy blocks (and for
// the 4-bit scheme the last block of copy 3) over the image's page, the
// checksum of bytes 4-59 in bytes 0-3, the fragment codes; the bitmap page
// with one bit per listed bad block.
TEST(Icera, HeaderAndBitmapPagesByteForByte) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(Tag(id));
        rig::Options o;
        o.bad = {{{5}, {12, 700}, {}, {9, 10, 11}}};
        rig::Rig r(o);
        r.MakeImage(20, 4);
        BBMgrPtr s = r.SchemeUp(id);
        ASSERT_TRUE(s) << r.Errors();
        // Boot copies 0-3 at image blocks 4-7 skipped from 4; copy 3 ends at 7.
        const UL copies[4][5] = {{4, 6, 7, 8, 8}, {4, 5, 6, 7, 7}, {4, 5, 6, 7, 7}, {4, 5, 6, 7, 7}};
        for (UL k = 0; k < 4; ++k) {
            // A page's pointers hold until the next page is asked for.
            const Pages h = Get(r, *s, k, 0);
            for (int d = 0; d < 4; ++d) ASSERT_NE(h.data[d], nullptr);
            EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            std::vector<std::vector<uint8_t>> headers;
            for (int d = 0; d < 4; ++d) headers.emplace_back(h.data[d], h.data[d] + kPage);
            const Pages b = Get(r, *s, k, 1);
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(d);
                std::vector<uint8_t> want(r.ImagePage(k, 0), r.ImagePage(k, 0) + kPage);
                bo::PutLE32(&want[16], D);
                bo::PutLE32(&want[20], k);
                for (int i = 0; i < 4; ++i) bo::PutLE32(&want[24 + 4 * i], copies[d][i]);
                if (id == 0xf0) bo::PutLE32(&want[56], copies[d][4]);
                bo::PutLE32(&want[0], CalculateChecksumI4(&want[4], 56));
                want = WithCodes(id, want);
                EXPECT_EQ(headers[d], want);

                std::vector<uint8_t> bitmap(kPage, 0);
                std::fill(bitmap.begin() + kMain, bitmap.end(), 0xFF);
                for (uint32_t bad : o.bad[d]) bitmap[bad / 8] |= static_cast<uint8_t>(1u << (bad % 8));
                bitmap = WithCodes(id, bitmap);
                ASSERT_NE(b.data[d], nullptr);
                EXPECT_EQ(std::vector<uint8_t>(b.data[d], b.data[d] + kPage), bitmap);
            }
        }
        // Other pages and blocks are the image's.
        const Pages other = Get(r, *s, 2, 2);
        EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(std::memcmp(other.data[0], r.ImagePage(2, 2), kPage), 0);
        const Pages boot = Get(r, *s, 4, 0);
        EXPECT_EQ(std::memcmp(boot.data[0], r.ImagePage(4, 0), kPage), 0);
        // The worked checksum of the codec: 56 zero bytes give FFFFFFFF.
        const std::vector<uint8_t> zeros(56, 0);
        EXPECT_EQ(CalculateChecksumI4(zeros.data(), 56), 0xFFFFFFFFu);
    }
}

// With "ICERA: Max BB in Header Area" 2, the blank check asks the scheme,
// and a socket whose header copy 1 is bad gets no page of that block.
TEST(Icera, BadHeaderCopySkippedWhereAllowed) {
    rig::Options o;
    o.bad = {{{}, {1}, {}, {}}};
    rig::Rig r(o);
    r.Set("ICERA: Max BB in Header Area", 2);
    r.MakeImage(20, 2);
    BBMgrPtr s = r.SchemeUp(0x98);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_NE(s->BBMDisturbBlankCheck(), 0);
    for (UL page : {0u, 1u, 5u}) {
        const Pages p = Get(r, *s, 1, page);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << page;
        EXPECT_EQ(p.data[1], nullptr) << page;
        EXPECT_NE(p.data[0], nullptr) << page;
        EXPECT_NE(p.data[2], nullptr) << page;
    }
    EXPECT_NE(Get(r, *s, 2, 5).data[1], nullptr);
    rig::Rig plain;
    plain.MakeImage(20, 2);
    BBMgrPtr t = plain.SchemeUp(0x98);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->BBMDisturbBlankCheck(), 0);
}

// The read-back parser: pages handed as the read port's words (the data
// byte the low byte of each word on an 8-bit device).
struct ReadBack {
    std::vector<std::vector<uint16_t>> words = std::vector<std::vector<uint16_t>>(4);
    uint16_t* ptrs[4] = {};
    void Set(int d, const std::vector<uint8_t>& page) {
        words[d].assign(page.begin(), page.end());
        ptrs[d] = words[d].data();
    }
};

TEST(Icera, ReadBackParserTable) {
    struct Case {
        const char* name;
        uint32_t dev_blocks;
        bool all_ff;       // bitmap of FF main bytes (codes correct)
        bool erased;       // the page as never programmed
        bool flip;         // one bit of the main area flipped after coding
        bool found;        // BB_GetBadBlockInfo answers true
    };
    const Case cases[] = {
        {"AllBad", 1024, true, false, false, true},
        {"AllBadOddDevice", 1020, true, false, false, true},
        {"Erased", 1024, false, true, false, false},
        {"Flipped", 1024, true, false, true, false},
    };
    for (uint32_t id : kIds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Tag(id)) + " " + c.name);
            rig::Rig r;
            rig::SchemeGeometry g;
            g.dev_blocks = g.img_blocks = c.dev_blocks;
            BBMgrPtr s = r.BuildScheme(id, g);
            ASSERT_TRUE(s);
            ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
            std::vector<uint8_t> page(kPage, 0xFF);
            if (!c.erased) {
                std::fill(page.begin(), page.begin() + kMain, c.all_ff ? 0xFF : 0x00);
                page = WithCodes(id, page);
                if (c.flip) page[100] ^= 0x10;
            }
            ReadBack rb;
            for (int d = 0; d < 4; ++d) rb.Set(d, page);
            bool ok = true;
            ASSERT_TRUE(r.Run([&] {
                s->BB_InitialHandleBBMark();
                for (int i = 0; i < s->BB_TableGetNumPages() && ok; ++i) {
                    int block = -1, pg = -1;
                    ASSERT_EQ(s->BB_TableQueryPage(i, block, pg), 1);
                    EXPECT_EQ(block, i);
                    EXPECT_EQ(pg, 1);
                    ok = s->BB_TableAnalyzeResult(i, rb.ptrs) != 0;
                }
            }));
            std::vector<uint8_t> info(c.dev_blocks + 8, 0xEE);
            int got = 0;
            ASSERT_TRUE(r.Run([&] { got = s->BB_GetBadBlockInfo(info.data()); }));
            EXPECT_EQ(got != 0, c.found);
            EXPECT_EQ(ok, c.found);
            if (c.found) {
                for (uint32_t b = 0; b < c.dev_blocks; ++b) ASSERT_EQ(info[b], 0xF) << b;
                for (uint32_t b = c.dev_blocks; b < c.dev_blocks + 8; ++b) ASSERT_EQ(info[b], 0xEE) << b;
            } else {
                EXPECT_TRUE(r.Logged("BB_TableAnalyzeResult ECC mismatch!\n"));
            }
        }
}

// Whole jobs: a first power-up of blank devices falls back to the marks
// ("bad block detection" 2), the job writes headers and bitmaps, and the
// next power-up of the same devices takes the bitmaps instead of the
// marks; a device whose header blocks are erased again makes the read-back
// fail for the job: detection 2 reads the marks, detection 1 fails.
TEST(Icera, BitmapsReadBackAtTheNextPowerUp) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(Tag(id));
        rig::Options o;
        o.scheme = id;
        o.bad = {{{5}, {13, 700}, {}, {6, 7}}};
        o.settings = {{"bad block detection", 2}, {"Check BB Marker In DataFile", 0}};
        rig::Rig r(o);
        ASSERT_TRUE(r.Start()) << r.Errors();
        EXPECT_TRUE(r.Logged("Use BBMARK_DEFAULT BB mark style As error met\n") ||
                    r.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
        r.MakeImage(20, 6);
        ASSERT_EQ(r.Erase(), OP_PASS) << r.Errors();
        ASSERT_EQ(r.Program(r.Window(0, 20)), OP_PASS) << r.Errors();
        ASSERT_EQ(r.Verify(r.Window(0, 20)), OP_PASS) << r.Errors();
        EXPECT_EQ(r.UnexpectedViolations(), "");

        // A mark that appears after programming is not in the bitmaps.
        std::vector<uint8_t> marked(kPage, 0xFF);
        marked[kMain] = 0x00;
        r.dev(2).WritePage(900, rig::kPages - 1, marked);  // the served device's mark page
        r.host().evtlog.clear();
        ASSERT_TRUE(r.PowerUp()) << r.Errors();
        EXPECT_TRUE(r.DebugHas("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n"));
        EXPECT_TRUE(r.Logged("Skt4 bad blocks= < 1> 5,")) << r.Errors();
        EXPECT_TRUE(r.Logged("Skt3 bad blocks= < 2> 13, 700,"));
        EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 0>"));
        EXPECT_TRUE(r.Logged("Skt1 bad blocks= < 2> 6, 7,"));

        // DUT 2 blank again in its header blocks: no read-back for the job.
        for (uint32_t b = 0; b < 4; ++b) r.dev(2).EraseBlockDirect(b);
        r.host().evtlog.clear();
        ASSERT_TRUE(r.PowerUp()) << r.Errors();
        EXPECT_TRUE(r.Logged("BB_TableAnalyzeResult ECC mismatch!\n"));
        EXPECT_TRUE(r.Logged("Skt2 bad blocks= < 1> 900,")) << r.Errors() << ::testing::PrintToString(r.LogLines(""));
        r.Set("bad block detection", 1);
        ASSERT_TRUE(r.Init()) << r.Errors();
        r.host().evtlog.clear();
        EXPECT_FALSE(r.PowerUp());
        EXPECT_TRUE(r.Logged("BB mark style As error met\n") || r.Logged("BB mark style As error met"));
    }
}

// Every error of "BBM ICERA 4bit ECC" carries the line of the same error of
// "BBM ICERA" plus 5 (the numbers the host shows for each scheme's errors),
// with the scheme's own file name.
TEST(Icera, FourBitSchemeRaisesFiveLinesHigher) {
    rig::SchemeGeometry beyond;
    beyond.img_blocks = D + 1;
    rig::SchemeGeometry all_reserved;
    all_reserved.blk_bad_max = D;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> settings;
        rig::SchemeGeometry geometry;
        uint32_t refuse_size;
        unsigned code;
        const char* message;
    } cases[] = {
        {"MaxBB", {{"ICERA: Max BB in Header Area", 3}}, {}, 0, EXC_GENERAL, "Too many BB allowed in header area!"},
        {"NoHeaderCopy", {{"ICERA: Header Copies", 0}}, {}, 0, EXC_GENERAL, "ICERA: Header Copies must be at least 1."},
        {"Overlap",
         {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 50}},
         {},
         0,
         EXC_GENERAL,
         "FS partition settings overlapped!"},
        {"FsInsideBoot", {{"ICERA: Filesystem Start Block", 7}}, {}, 0, EXC_GENERAL, "Filesystem start block error"},
        {"FsPastDevice",
         {{"ICERA: Filesystem Start Block", 5000}},
         {},
         0,
         EXC_GENERAL,
         "ICERA: Filesystem Start Block lies beyond the device."},
        {"NoPageBuffer", {}, {}, rig::kPageBytes, EXC_GENERAL, "Not enough host memory for the Icera page buffers."},
        {"ImageBeyond", {}, beyond, 0, EXC_GENERAL, "Image blks exceed device blks"},
        {"AllReserved", {}, all_reserved, 0, EXC_GENERAL, "UBA start block is in RBA area."},
        {"NoInfo", {}, {}, D, EXC_ASSERT, "assert failed: m_BadBlockInfo_p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HostException e[2];
        for (int i = 0; i < 2; ++i) {
            SchemeCase row(c.name, kIds[i]);
            for (const auto& set : c.settings) row.Set(set.first, set.second);
            row.Geometry(c.geometry);
            if (c.refuse_size != 0) row.RefuseAlloc(c.refuse_size);
            rigtest::BuiltScheme b = rigtest::BuildRow(row);
            ASSERT_TRUE(b.raised);
            ASSERT_FALSE(b.rig->host().errors.empty());
            e[i] = b.rig->host().errors.back();
            EXPECT_EQ(c.code, e[i].code);
            EXPECT_EQ(c.message, e[i].message);
        }
        EXPECT_EQ("..\\BBMgr_ICERA", e[0].file);
        EXPECT_EQ("..\\BBMgr_ICERA_4bitECC", e[1].file);
        EXPECT_EQ(e[0].line + 5, e[1].line);
    }
}

TEST(Icera, TracesAndHostMemory) {
    const struct {
        uint32_t id;
        const char* name;
        const char* init;
        const char* dtor;
    } cases[] = {{0x98, "BBM ICERA", "BBMgr_ICERA::Initialize ()\n", "BBMgr_ICERA: dtor\n"},
                 {0xf0, "BBM ICERA 4bit ECC", "BBMgr_ICERA_4bitECC::Initialize ()\n", "BBMgr_ICERA_4bitECC: dtor\n"}};
    for (const auto& c : cases) {
        rig::Rig r;
        const size_t live = r.host().LiveAllocations();
        BBMgrPtr s = r.BuildScheme(c.id);
        ASSERT_TRUE(s);
        EXPECT_TRUE(r.Logged(std::string("Bad blocking scheme = ") + c.name));
        ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
        ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
        EXPECT_TRUE(r.DebugHas(c.init));
        EXPECT_TRUE(r.DebugHas("m_mainarea_sz_bytes = #2048, m_spare_sz_bytes = #64, m_page_sz_bytes = #2112\n"));
        EXPECT_TRUE(r.DebugHas("FS partition[#0], start blok = #16, used data blocks = #988, bb max = #20\n"));
        EXPECT_EQ(r.host().LiveAllocations(), live + 13);  // twelve page buffers and the information
        EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
        EXPECT_EQ(s->BB_TableGetNumPages(), 4);
        const size_t before = r.DebugText().size();
        s.reset();
        EXPECT_EQ(r.DebugText().find(c.dtor, before), before);
        EXPECT_EQ(r.host().LiveAllocations(), live);
    }
}

}  // namespace

namespace {

// Four boot copies are always described: with one copy of 400 blocks the
// third and fourth lie past the device and are named 0xFFFFFFFF, and the
// header page is still handed out.
TEST(Icera, CopiesPastTheDeviceAreNamedUnmapped) {
    for (uint32_t id : kIds) {
        SCOPED_TRACE(Tag(id));
        rig::Options o;
        o.bad = {{{10}, {}, {}, {}}};
        rig::Rig r(o);
        r.Set("ICERA: Boot Code Blocks", 400);
        r.Set("ICERA: Boot Code Copies", 1);
        r.Set("ICERA: Filesystem Start Block", 410);
        r.MakeImage(20, 8);
        BBMgrPtr s = r.SchemeUp(id);
        ASSERT_TRUE(s) << r.Errors();
        const Pages h = Get(r, *s, 0, 0);
        const UL want[2][5] = {{4, 405, 805, 0xFFFFFFFFu, 0xFFFFFFFFu}, {4, 404, 804, 0xFFFFFFFFu, 0xFFFFFFFFu}};
        for (int d = 0; d < 4; ++d) {
            ASSERT_NE(h.data[d], nullptr);
            const UL* w = want[d == 0 ? 0 : 1];
            for (int i = 0; i < 4; ++i) EXPECT_EQ(bo::GetLE32(h.data[d] + 24 + 4 * i), w[i]) << d << " copy " << i;
            if (id == 0xf0) {
                EXPECT_EQ(bo::GetLE32(h.data[d] + 56), w[4]);
            }
        }
    }
}

}  // namespace
