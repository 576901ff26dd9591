// "Skip_MX51" (0xb1): pages of 4096 + 224 bytes only.  The DPS structure of
// the image is patched per socket and written to pages 0 to 3 of the four
// top blocks, placed top-down; the BADT page gets the socket's list.  The
// served device is refused; the rest runs on a scheme built for a device of
// that page size (four pages per block, so that a block is the structure).

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Codecs.h"
#include "rig/SchemeTable.h"

namespace {

using rigtest::SchemeCase;

const uint32_t kId = 0xb1;
const uint32_t D = 512;
const uint32_t kReserve = 20;
const uint32_t kPage = 4320;
const uint32_t kBlock = 4 * kPage;
const uint32_t kBadt = 30;

rig::SchemeGeometry Mx51Geometry(uint32_t reserve = kReserve) {
    rig::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = D;
    g.pages_per_block = 4;
    g.blk_bad_max = reserve;
    g.page_size = 4096;
    g.spare_size = 224;
    return g;
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
size_t At(size_t x) { return x < 512 ? x : x + 26; }

// The image blocks the scheme takes out of the job with `reserve` blocks
// for skipping: the skip's last three and the room up to the structure.
uint32_t FirstOut(uint32_t reserve = kReserve) { return D - reserve - 3; }
const uint32_t kLastOut = D - 5;

// An image of D blocks: random bytes, the DPS structure in block D - 4
// (entries 0 to 2 name blocks 10, 20 and the BADT block, entry 3 ends the
// list with block 0, entry 15 names top block 509), the BADT page in block
// kBadt; the blocks out of the job erased.
std::vector<uint8_t> Image(uint32_t seed = 1, uint32_t reserve = kReserve) {
    std::vector<uint8_t> img(static_cast<size_t>(D) * kBlock);
    uint32_t x = seed;
    for (auto& b : img) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    std::fill(img.begin() + static_cast<long>(FirstOut(reserve)) * kBlock,
              img.begin() + static_cast<long>(kLastOut + 1) * kBlock, 0xFF);
    uint8_t* s = &img[static_cast<size_t>(D - 4) * kBlock];
    const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(s, sig, 4);
    const uint32_t blocks[16] = {10, 20, kBadt, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 509};
    for (size_t j = 0; j < 16; ++j) {
        Put32(s + At(96 + 48 * j + 4), (j < 3 || j == 15) ? 1 : 0xFF);
        Put32(s + At(96 + 48 * j + 8), blocks[j]);
    }
    std::memcpy(&img[static_cast<size_t>(kBadt) * kBlock], "BADT", 4);
    return img;
}

// Skip below the room, the four top image blocks on the good blocks counted
// down from the device end.
std::vector<uint32_t> Map(const std::vector<uint32_t>& bad) {
    auto is_bad = [&](uint32_t b) { return std::binary_search(bad.begin(), bad.end(), b); };
    std::vector<uint32_t> out(D, rig::kNoBlock);
    uint32_t c = 0;
    for (uint32_t b = 0; b < D - kReserve; ++b, ++c) {
        while (is_bad(c)) ++c;
        out[b] = c;
    }
    c = D - 1;
    for (uint32_t b = D; b-- > D - 4; --c) {
        while (is_bad(c)) --c;
        out[b] = c;
    }
    return out;
}

struct Window {
    Window(const std::vector<uint8_t>& img, uint32_t block, uint32_t page) {
        std::memset(&w, 0, sizeof w);
        const size_t at = static_cast<size_t>(block) * kBlock + static_cast<size_t>(page) * kPage;
        bytes.assign(img.begin() + static_cast<long>(at), img.begin() + static_cast<long>(at + kPage));
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.ImageOffsetSet(at);
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    std::vector<uint8_t> bytes;
    ImagePageInfo w;
};

struct Mx51 {
    explicit Mx51(std::array<std::vector<uint32_t>, 4> bad, std::vector<uint8_t> img = Image(),
                  uint32_t reserve = kReserve) {
        rig::Options o;
        o.bad = bad;
        r = std::make_unique<rig::Rig>(o);
        r->SetImage(std::move(img));
        s = r->SchemeUp(kId, Mx51Geometry(reserve));
    }
    // The window stays until the next call: the pointers may lie in it.
    bool Page(uint32_t block, uint32_t page, BadBlockMgr::DATA_MODE_E& mode, uint8_t* data[4]) {
        w = std::make_unique<Window>(r->image, block, page);
        return r->Run([&] { s->PageDataGet(block, page, mode, data, w->w); });
    }
    std::unique_ptr<Window> w;
    std::unique_ptr<rig::Rig> r;
    BBMgrPtr s;
};

// The refusal of image data in a block out of the job.
std::string DataOutOfTheJob(uint32_t block) {
    return "Image block " + std::to_string(block) +
           " lies in the bad-block reserve below the DPS blocks and holds data";
}

// Image() with one byte at `at` of image block `block` not erased.
std::vector<uint8_t> ImageWithDataIn(uint32_t block, size_t at) {
    std::vector<uint8_t> img = Image();
    img[static_cast<size_t>(block) * kBlock + at] = 0x5A;
    return img;
}

const SchemeCase kRows[] = {
    SchemeCase("Mx51ServedDeviceRefused", kId).Fails("BBM Skip_MX51 only support device with 4096 + 224 bytes page size."),
    SchemeCase("Mx51MarkerOffsetNeedsBigPages", kId)
        .Set("Bad Block Marker Offset", 2)
        .Fails("Invalid setting for \"BB Marker Offset\""),
    SchemeCase("Mx51ImageWithoutStructure", kId)
        .Geometry(Mx51Geometry())
        .Fails("Skip_MX51: the image does not hold the DPS structure (0x4380 bytes of block 508)."),
    // Data in the blocks out of the job (the skip's last three and the room
    // up to the structure): the first of them, a main byte; the last, a
    // spare byte (the job programs the spare area).
    SchemeCase("Mx51DataInTheSkipsLastBlocksRefused", kId)
        .Geometry(Mx51Geometry())
        .HostImage([] { return ImageWithDataIn(FirstOut(), 2 * kPage + 100); })
        .Fails(DataOutOfTheJob(FirstOut())),
    SchemeCase("Mx51SpareDataBelowTheStructureRefused", kId)
        .Geometry(Mx51Geometry())
        .HostImage([] { return ImageWithDataIn(kLastOut, 3 * kPage + 4096 + 200); })
        .Fails(DataOutOfTheJob(kLastOut)),
    // The same image with those blocks erased: data right below and right
    // above them (the last skip block in the job, the structure block).
    SchemeCase("Mx51DataBesideTheBlocksOutOfTheJob", kId)
        .Geometry(Mx51Geometry())
        .HostImage([] { return Image(); })
        .Flag(1, FirstOut() - 1, true)
        .Flag(1, FirstOut(), false)
        .Flag(1, kLastOut, false)
        .Flag(1, kLastOut + 1, true),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Mx51, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);

namespace {

TEST(Mx51, StructurePatchedPerSocketOnTheTopBlocks) {
    Mx51 m({{{5, 300, 511}, {}, {0, 1, 2, 509, 510}, {30}}});
    ASSERT_TRUE(m.s) << m.r->Errors();
    const rig::Placement got = m.r->Translate(*m.s, D);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(Map(m.r->Bad(d)), got[static_cast<size_t>(d)]) << "DUT " << d;
    // Flags: the block below the skip's last three and the top four in.
    for (uint32_t b = D - kReserve - 3; b <= D - 5; ++b) EXPECT_FALSE(m.r->host().BlockFlagGet(1, b)) << b;
    for (uint32_t b = D - 4; b < D; ++b) EXPECT_TRUE(m.r->host().BlockFlagGet(1, b)) << b;
    EXPECT_TRUE(m.r->host().BlockFlagGet(1, D - kReserve - 4));

    const uint8_t* image = &m.r->image[static_cast<size_t>(D - 4) * kBlock];
    for (uint32_t block = D - 4; block < D; ++block)
        for (uint32_t page = 0; page < 4; ++page) {
            BadBlockMgr::DATA_MODE_E mode;
            uint8_t* data[4] = {};
            ASSERT_TRUE(m.Page(block, page, mode, data)) << m.r->Errors();
            ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
            for (int d = 0; d < 4; ++d) {
                std::vector<uint8_t> want(image + page * kPage, image + (page + 1) * kPage);
                if (page == 0) {
                    const std::vector<uint32_t> map = Map(m.r->Bad(d));
                    const uint8_t tag[4] = {0x02, 0, 0, 0xCB};
                    std::memcpy(&want[40], tag, 4);
                    Put32(&want[52], map[D - kReserve - 4]);
                    Put32(&want[56], 1);
                    Put32(&want[60], 1);
                    Put32(&want[68], static_cast<uint32_t>(m.r->Bad(d).size()));
                    for (size_t j : {0u, 1u, 2u, 15u})
                        Put32(&want[At(96 + 48 * j + 8)], map[Get32(&image[At(96 + 48 * j + 8)])]);
                    ECC_Skip_MX51_14BYTE(&want[0], &want[524]);
                    ECC_Skip_MX51_14BYTE(&want[538], &want[538 + 524]);
                }
                EXPECT_EQ(0, std::memcmp(want.data(), data[d], kPage)) << "DUT " << d << " page " << page;
            }
        }
}

TEST(Mx51, BadtPageListsTheSocketsBadBlocks) {
    Mx51 m({{{7, 300}, {}, {3}, {}}});
    ASSERT_TRUE(m.s) << m.r->Errors();
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    ASSERT_TRUE(m.Page(kBadt, 0, mode, data)) << m.r->Errors();
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_SOCKET, mode);
    const uint8_t* image = &m.r->image[static_cast<size_t>(kBadt) * kBlock];
    const uint8_t list[12] = {0x02, 0, 0, 0, 0x07, 0, 0, 0, 0x2C, 0x01, 0, 0};
    EXPECT_EQ(0, std::memcmp(list, data[0] + 4, 12));
    std::vector<uint8_t> want(image, image + kPage);
    std::memcpy(&want[4], list, 12);
    ECC_Skip_MX51_14BYTE(want.data(), &want[524]);
    EXPECT_EQ(0, std::memcmp(want.data(), data[0], kPage));
    // Without bad blocks the image page unchanged.
    EXPECT_EQ(0, std::memcmp(image, data[1], kPage));
    EXPECT_EQ(0, std::memcmp(image, data[3], kPage));
    EXPECT_EQ(1u, Get32(data[2] + 4));
    EXPECT_EQ(3u, Get32(data[2] + 8));
    EXPECT_TRUE(m.r->host().fail_reports.empty());
}

TEST(Mx51, BadtSignatureWrong) {
    std::vector<uint8_t> img = Image();
    std::memcpy(&img[static_cast<size_t>(kBadt) * kBlock], "BAxT", 4);
    {
        Mx51 m({{{7}, {}, {9}, {}}}, img);
        ASSERT_TRUE(m.s) << m.r->Errors();
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(m.Page(kBadt, 0, mode, data));
        EXPECT_EQ(2u, m.r->host().fail_reports.size());  // one per socket, the host going on
        EXPECT_TRUE(m.r->Logged("BBT Signature is not correct in SKT4"));
        EXPECT_TRUE(m.r->Logged("BBT Signature is not correct in SKT2"));
        EXPECT_EQ(7u, Get32(data[0] + 8));
    }
    {
        Mx51 m({{{7}, {}, {9}, {}}}, img);
        m.r->host().ScriptFailAnswers({0});
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        ASSERT_TRUE(m.Page(kBadt, 0, mode, data));
        ASSERT_EQ(1u, m.r->host().fail_reports.size());
        EXPECT_EQ(0x1, m.r->host().fail_reports[0].mask);
        const uint8_t* image = &m.r->image[static_cast<size_t>(kBadt) * kBlock];
        for (int d = 0; d < 4; ++d) EXPECT_EQ(0, std::memcmp(image, data[d], kPage)) << d;
    }
}

// "Bad Block Marker Offset" 2 and 3 on 4096-word pages: the mark offsets 96
// and 183; "Special BB Mark Valid" adds the offset to the mark table of 200
// words, which ends at its last word.
TEST(Mx51, MarkOffsetAndTable) {
    for (uint32_t setting : {2u, 3u}) {
        rig::Rig r;
        r.SetImage(Image());
        r.Set("Bad Block Marker Offset", setting);
        r.Set("Special BB Mark Valid", 1);
        BBMgrPtr s = r.SchemeUp(kId, Mx51Geometry());
        ASSERT_TRUE(s) << r.Errors();
        EXPECT_EQ(setting == 2 ? 96u : 183u, s->GetBadBlockMarkOffset());
        ASSERT_EQ(1, s->HasSpecialBBmark());
        const unsigned short* t = s->GetSpecialBBmark();
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(15, t[199]);
        EXPECT_NE(0, t[0]);
        EXPECT_NE(0, t[setting]);
        EXPECT_EQ(0, t[5]);
        EXPECT_EQ(0, t[100]);
    }
}

// Malformed structures: each a clear error at Initialize.
TEST(Mx51, MalformedStructureRefused) {
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* error;
    };
    const Case cases[] = {
        {"signature", 0, 0x12345678u, ""},
        {"entry block", At(96 + 48 * 1 + 8), D, "Skip_MX51: DPS entry 1 names block 512, beyond the device."},
        {"BADT block", At(96 + 48 * 5 + 8), 0xFFFFFF00u,
         "Skip_MX51: the DPS structure names BADT block 4294967040, beyond the device."},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img = Image();
        Put32(&img[static_cast<size_t>(D - 4) * kBlock + c.at], c.value);
        Mx51 m({{{}, {}, {}, {}}}, img);
        EXPECT_FALSE(m.s) << c.name;
        EXPECT_EQ(c.error, m.r->LastError()) << c.name;
        EXPECT_EQ(unsigned(EXC_OUT_OF_RANGE), m.r->LastErrorCode()) << c.name;
        if (c.at == 0) {
            EXPECT_TRUE(m.r->Logged("Wrong DPS Signature in data file"));
        }
    }
    rig::Rig r;
    r.SetImage(Image());
    r.host().SetWorkSpaceSize(5 * 0x4380 - 1);
    EXPECT_FALSE(r.SchemeUp(kId, Mx51Geometry()));
    EXPECT_EQ("Work Space not large enough, check Database !!!", r.LastError());
}

// The image is judged once a job, when it arrives after Initialize: a block
// put back in the job by then is not judged, and a read-back's notice is
// not judged again.
TEST(Mx51, DataOutOfTheJobJudgedOnceAJob) {
    const uint32_t block = 495;
    rig::Rig r;
    r.SetImage(ImageWithDataIn(block, 7 * 1000));
    BBMgrPtr s = r.BuildScheme(kId, Mx51Geometry());
    ASSERT_TRUE(s);
    ASSERT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
    EXPECT_FALSE(r.host().BlockFlagGet(1, block));
    EXPECT_FALSE(r.Run([&] { s->NewImageDataNotify(); }));
    EXPECT_EQ(unsigned(EXC_GENERAL), r.LastErrorCode());
    EXPECT_EQ(DataOutOfTheJob(block), r.LastError());
    const size_t errors = r.host().errors.size();

    // Back in the job before the image arrives: written, so not judged.
    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    r.host().BlockFlagSet(1, block, true);
    EXPECT_TRUE(r.Run([&] { s->NewImageDataNotify(); })) << r.Errors();

    // A clean image, then a read-back that fills the block: one judgement.
    r.SetImage(Image());
    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    EXPECT_TRUE(r.Run([&] { s->NewImageDataNotify(); })) << r.Errors();
    r.SetImage(ImageWithDataIn(block, 0));
    EXPECT_TRUE(r.Run([&] { s->NewImageDataNotify(); })) << r.Errors();
    EXPECT_EQ(errors, r.host().errors.size());
    // The next job judges it again.
    ASSERT_TRUE(r.Run([&] { s->Initialize(); }));
    EXPECT_FALSE(r.Run([&] { s->NewImageDataNotify(); }));
    EXPECT_EQ(DataOutOfTheJob(block), r.LastError());
}

// A socket with more bad blocks than the BADT sector lists, and one without
// four good blocks above its data for the structure: each failed.
TEST(Mx51, SocketsThatCannotBeServedAreFailed) {
    std::vector<uint32_t> many;
    for (uint32_t b = 40; b < 170; ++b) many.push_back(b);
    Mx51 big({{{}, many, {}, {}}}, Image(1, 200), 200);
    ASSERT_TRUE(big.s) << big.r->Errors();
    EXPECT_TRUE(big.r->Logged("Skt3 has 130 bad blocks, more than the 129 the BADT page lists"));
    ASSERT_EQ(1u, big.r->host().fail_reports.size());
    EXPECT_EQ(0x2, big.r->host().fail_reports[0].mask);

    // Ten bad blocks low and ten at the top: image block 488 on device block
    // 498, three good blocks above it.
    std::vector<uint32_t> squeezed;
    for (uint32_t b = 1; b <= 10; ++b) squeezed.push_back(b);
    for (uint32_t b = 502; b < 512; ++b) squeezed.push_back(b);
    Mx51 m({{{}, {}, {}, squeezed}});
    ASSERT_TRUE(m.s) << m.r->Errors();
    EXPECT_TRUE(m.r->Logged("No good block left for the DPS structure on Skt1"));
    ASSERT_EQ(1u, m.r->host().fail_reports.size());
    EXPECT_EQ(0x8, m.r->host().fail_reports[0].mask);
}

}  // namespace
