// A program run over a block that the scheme leaves without a device block
// on one socket of the job: nothing of it lands anywhere.
#include <cstring>

#include "RecordingScheme.h"

namespace nand1test {
namespace {

TEST_F(Nand1Test, ProgrammingABlockTheSchemeLeavesUnmappedOnASocketStopsBeforeWritingIt) {
    Start();
    UseRecordingScheme();
    g_scheme.unmapped_block = 7;
    g_scheme.unmapped_dut = 2;
    std::vector<uint8_t> image(10u * 64 * 2112, 0x5A);
    for (size_t b = 0; b < 10; ++b)
        for (size_t p : {0u, 1u, 63u}) image[(b * 64 + p) * 2112 + 2048] = 0xFF;
    host().SetImage(image);
    ASSERT_TRUE(InitAndPowerUp()) << Errors();

    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data() + 5u * 64 * 2112;
    w.end_data_p = image.data() + image.size() - 1;
    w.ImageOffsetSet(5u * 64 * 2112);
    w.beg_block = 5;
    w.num_blocks = 5;
    w.src_kind = IPI_SRC_BUFFER;
    w.stream_pos = IPI_STREAM_POS_NONE;
    EXPECT_FALSE(Run([&] { alg->Program(w); }));
    EXPECT_EQ(LastError().code, static_cast<unsigned>(EXC_OUT_OF_RANGE));
    EXPECT_EQ(LastError().message, "No device block for block 7 on Skt2 (translated to 0xFFFFFFFF)");
    for (int d = 0; d < 4; ++d) {
        EXPECT_FALSE(dev(d).IsPageErased(6, 0)) << d;
        for (UL p = 0; p < 64; ++p) ASSERT_TRUE(dev(d).IsPageErased(7, p)) << d << " " << p;
    }
}

}  // namespace
}  // namespace nand1test
