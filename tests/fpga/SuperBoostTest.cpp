// The Super-Boost page engine: start addresses, page-RAM copies with wrap,
// the mass-storage loader and its stream, and a page programmed from the
// stream.
#include <gtest/gtest.h>

#include <vector>

#include "FpgaFixture.h"

using namespace fpgatest;
using sim::SimSocketBoard;

namespace {

bus::Addr At(uint32_t off) { return SimSocketBoard::BASE + off; }

std::vector<uint8_t> Image(size_t n) {
    std::vector<uint8_t> v(n);
    // The sector number is mixed in so that equal offsets in neighbouring sectors differ: byte 0
    // is 0 and byte 512 is 1.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
    return v;
}

class SuperBoost : public ::testing::Test {
protected:
    // env takes the argument, not width_, which is declared after it and not yet set.
    explicit SuperBoost(unsigned width = 8) : env(0xF112, 2, width), width_(width) {}
    void SetUp() override {
        ASSERT_TRUE(env.Setup(width_)) << env.LastError();
        Settle();
    }
    // The host primes the page RAM whenever its stream is positioned; the
    // loader is busy for a while after it.
    void Settle() { ASSERT_TRUE(env.host.Call([&] { env.api->SD_MassStorageWaitDone(); })); }
    FpgaEnv env;
    unsigned width_;
};

class SuperBoost16 : public SuperBoost {
protected:
    SuperBoost16() : SuperBoost(16) {}
};

TEST_F(SuperBoost16, StartAddressIsInBusWords) {
    env.board.WatchWrites(0xFA800228);
    // The count is in bus words, the address in bytes. 0x4800 is the size of the page RAM, so
    // 0x5040 wraps to 0x840, which is word 0x420; 1056 words are the 2112 bytes seen in the
    // watched write.
    ASSERT_TRUE(env.host.Call([&] { env.api->SB_StartOp(AlgorithmTypes::PROGRAM, 1056, 0x4800 + 0x840, true, true, false); }));
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_START_ADDR), 0x420u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_COUNT), 1056u);
    EXPECT_EQ(env.board.watched_writes, std::vector<uint32_t>{2112});
    EXPECT_EQ(env.board.Reg32At(0x240), 2112u);
}

TEST_F(SuperBoost, StartBitsByOperationAndSecondSet) {
    env.board.WatchWrites(At(SimSocketBoard::OFF_SM_CTRL));
    // Operations end at once, so the second start is not refused as busy.
    env.board.faults.sm_busy_reads = 0;
    ASSERT_TRUE(env.host.Call([&] {
        env.api->SB_StartOp(AlgorithmTypes::VERIFY, 2112, 0x2400, true, false, true);
        env.api->SB_StartOp(AlgorithmTypes::BLANK_CHECK, 2112, 0x2400, false, false, true);
        env.api->SB_StartOp(AlgorithmTypes::ERASE, 2112, 0x2400, true, false, true);
    }));
    ASSERT_EQ(env.board.watched_writes.size(), 2u);  // no start for any other operation
    // Bits 8-10 choose the operation: 0x200 is verify and 0x400 blank check.
    EXPECT_EQ(env.board.watched_writes[0] & 0x700, 0x200u);
    EXPECT_EQ(env.board.watched_writes[1] & 0x700, 0x400u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_COUNT), 0x20000000u | 2112u);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_START_ADDR), 0x2400u);
    // A running operation refuses the next start.
    env.board.faults.sm_stuck_busy = true;
    EXPECT_TRUE(env.Raises([&] { env.api->SB_StartOp(AlgorithmTypes::PROGRAM, 1, 0, true, false, false); }, EXC_ASSERT,
                           "SB_StartOp: SM is busy!"));
}

TEST_F(SuperBoost, CopyWrapsAroundThePageRam) {
    env.host.SetImage(Image(0x8000));
    Settle();
    // Fill the page RAM through the loader: 36 sectors from address 0.
    ASSERT_TRUE(env.host.Call([&] {
        env.api->SB_MassStorageSetAddrWrapMode(1);
        env.api->SB_MassStorageSetBRAMAddr(0);
        // 36 x 512 = 0x4800, the whole page RAM.
        env.api->SD_MassStorageLoad(36);
        env.api->SD_MassStorageWaitDone();
    }));
    const auto& ram = env.board.PageRam();
    std::vector<uint8_t> out(2112, 0);
    ASSERT_TRUE(env.host.Call([&] { env.api->SB_CopyBRAMBuffer(out.data(), 2112, 0x4000, true); }));
    // 0x4000 leaves 2048 bytes to the end of the RAM; the last 64 of the 2112 come from address 0.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], ram[(0x4000 + i) % 0x4800]) << i;
    EXPECT_EQ(env.board.Reg32At(0x228), 2112u);
    // The bad length comes with a good address, and the bad address below with a good length, so
    // one check at a time can raise.
    EXPECT_TRUE(env.Raises([&] { env.api->SB_CopyBRAMBuffer(out.data(), 2110, 0, false); }, EXC_ASSERT,
                           "assert failed: (nBytes%4)==0"));
    EXPECT_TRUE(env.Raises([&] { env.api->SB_CopyBRAMBuffer(out.data(), 2112, 2, false); }, EXC_ASSERT,
                           "assert failed: (byte_addr%4)==0"));
}

TEST_F(SuperBoost, SectorCountField) {
    ASSERT_TRUE(env.host.Call([&] { env.api->SB_MassStorageSetAddrWrapMode(1); }));
    env.board.WatchWrites(0xFA800218);
    // The field at bits 24-29 holds the sector count less one and bit 17 starts the load: 64 gives
    // 63. The later 65 gives 64, which does not fit six bits and leaves 0, so one sector is loaded
    // and the counter ends at 64 + 1.
    ASSERT_TRUE(env.host.Call([&] { env.api->SD_MassStorageLoad(64); }));
    env.board.faults.loader_busy_reads = 0;
    ASSERT_TRUE(env.host.Call([&] { env.api->SD_MassStorageWaitDone(); })) << env.LastError();
    ASSERT_TRUE(env.host.Call([&] { env.api->SB_MassStorageSetAddrWrapMode(1); }));
    ASSERT_TRUE(env.host.Call([&] { env.api->SD_MassStorageLoad(65); }));
    ASSERT_TRUE(env.host.Call([&] { env.api->SD_MassStorageSetNumPages(16); }));
    ASSERT_GE(env.board.watched_writes.size(), 4u);
    EXPECT_EQ(env.board.watched_writes[0] & 0x3F020000u, (63u << 24) | 0x20000u);
    // Index 1 is the write of the wrap mode between the two loads.
    EXPECT_EQ(env.board.watched_writes[2] & 0x3F020000u, 0x20000u);
    EXPECT_EQ(env.board.watched_writes[3] & 0x3F020000u, 15u << 24);
    EXPECT_EQ(env.board.counters.loader_sectors, 64u + 1u);
}

TEST_F(SuperBoost, SetBramAddrWritesTwiceTheAddress) {
    env.board.WatchWrites(0xFA800250);
    ASSERT_TRUE(env.host.Call([&] { env.api->SB_MassStorageSetBRAMAddr(0x2000); }));
    EXPECT_EQ(env.board.watched_writes, std::vector<uint32_t>{0x4000});
    EXPECT_EQ(env.board.LoaderAddress(), 0x2000u);
    env.board.faults.loader_stuck_busy = true;
    EXPECT_TRUE(env.Raises([&] { env.api->SB_MassStorageSetBRAMAddr(0x2000); }, EXC_GENERAL, "SM_BUSY\n"));
    EXPECT_TRUE(env.Raises([&] { env.api->SD_MassStorageLoad(1); }, EXC_GENERAL, ""));
    EXPECT_TRUE(env.Raises([&] { env.api->SD_MassStorageWaitDone(); }, EXC_GENERAL, ""));
}

TEST_F(SuperBoost, ErrorFlagsAreToldApartByTheLine) {
    env.board.faults.loader_busy_reads = 0;
    std::vector<unsigned> lines;
    // The three errors carry the same code, so the source line is what tells them apart. The
    // comparisons below also fix the order of the driver's checks: 0x800 first, 0x2000 last.
    for (uint32_t flag : {0x800u, 0x1000u, 0x2000u}) {
        env.board.faults.loader_error_next = flag;
        ASSERT_TRUE(env.host.Call([&] { env.api->SD_MassStorageLoad(1); }));
        EXPECT_TRUE(env.Raises([&] { env.api->SD_MassStorageWaitDone(); }, EXC_GENERAL, ""));
        lines.push_back(env.host.errors.back().line);
    }
    EXPECT_LT(lines[0], lines[1]);
    EXPECT_LT(lines[1], lines[2]);
}

TEST_F(SuperBoost, LoaderWrapsOnlyInWrapMode) {
    auto image = Image(0x10000);
    env.host.SetImage(image);
    Settle();
    // The priming may already have moved the stream on, so the expected bytes are counted from its
    // present pointer.
    const uint64_t from = env.board.StreamPointer();
    ASSERT_TRUE(env.host.Call([&] {
        env.api->SB_MassStorageSetAddrWrapMode(1);
        // One sector below the end: the first sector fills 0x4600-0x47FF, the second starts at 0
        // and leaves the loader at 0x200.
        env.api->SB_MassStorageSetBRAMAddr(0x4600);
        env.api->SD_MassStorageLoad(2);
        env.api->SD_MassStorageWaitDone();
    }));
    const auto& ram = env.board.PageRam();
    EXPECT_EQ(ram[0x4600], image[from]);
    EXPECT_EQ(ram[0x47FF], image[from + 0x1FF]);
    EXPECT_EQ(ram[0x0000], image[from + 0x200]);
    EXPECT_EQ(ram[0x01FF], image[from + 0x3FF]);
    EXPECT_EQ(env.board.LoaderAddress(), 0x200u);
    // Without wrap mode the loader stops at the end of the page RAM.
    ASSERT_TRUE(env.host.Call([&] {
        env.api->SB_MassStorageSetAddrWrapMode(0);
        env.api->SB_MassStorageSetBRAMAddr(0x4600);
        // The load itself is accepted; the error comes out of the wait.
        env.api->SD_MassStorageLoad(2);
    }));
    EXPECT_TRUE(env.Raises([&] { env.api->SD_MassStorageWaitDone(); }, EXC_GENERAL, ""));
}

TEST_F(SuperBoost, ResetRestoresTheLoaderDefaults) {
    ASSERT_TRUE(env.host.Call([&] {
        env.api->SB_MassStorageSetAddrWrapMode(1);
        env.api->SD_MassStorageSetNumPages(3);
        env.api->SM_SetSwitchMask(2, 0);
        env.api->SB_Reset();
    }));
    const uint32_t ctrl = env.board.Reg32At(SimSocketBoard::OFF_MS_CTRL);
    // Of the upper ten bits only the sector field is left set: 15, meaning 16 sectors.
    EXPECT_EQ(ctrl & 0xFFC00000u, 15u << 24);
    EXPECT_EQ(env.board.Reg32At(SimSocketBoard::OFF_SM_SWITCH1), 0u);
}

// The page loop of a Super-Boost program run, on the driver's operations:
// the host primed the current half; the loader is kept one page ahead of
// the state machine; the stream is advanced by what the loader loaded.
TEST_F(SuperBoost, PagesProgrammedFromTheStream) {
    const uint32_t page_bytes = 2112;
    auto image = Image(64 * page_bytes);
    env.host.SetImage(image);
    env.ChipEnable(true);
    bus::Write16(At(SimSocketBoard::OFF_CMP_MASK), 0xFF00);
    uint64_t status = 0, position = 0, aux = 0;
    ASSERT_EQ(env.host.ImageStreamCtrl(IMAGE_STREAM_SEEK, &status, &position, &aux), 1);
    // Byte positions that count on without wrapping: fill is the end of what has been loaded,
    // required the end of what the pages asked for so far need. SB_StartOp and the loader in wrap
    // mode bring them into the 0x4800-byte RAM.
    int fill = 0, required = 0;
    UL read_address = 0;
    int sectors = 0;
    // Loads whole sectors, rounded up. From a fill of 8192, four pages need 8448: 256 bytes short,
    // so one sector, and fill becomes 8704. The next two pages take four sectors each, which makes
    // nine in all.
    auto keep_ahead = [&] {
        if (fill < required) {
            int n = (required - fill + 511) / 512;
            // A load on a busy loader raises, so the previous one is waited for.
            env.api->SD_MassStorageWaitDone();
            env.api->SD_MassStorageLoad(n);
            fill += n * 512;
            sectors += n;
        }
    };
    const int pages = 6;
    ASSERT_TRUE(env.host.Call([&] {
        env.api->SD_MassStorageWaitDone();
        // The first 0x2000 bytes count as loaded by the host. If the current half is the second
        // one, all three positions move up by 0x2000 and their distances stay the same.
        fill = 0x2000;
        required = 0;
        read_address = 0;
        if (env.api->SB_MassStorageGetCurrentBRAMBuffer() == 1) {
            fill += 0x2000;
            required += 0x2000;
            read_address += 0x2000;
        }
        env.api->SB_MassStorageSetAddrWrapMode(1);
        env.api->SB_MassStorageSetBRAMAddr(static_cast<UL>(fill));
        env.api->SM_Clear();
        env.api->SM_SetSwitchMask(2, 0);
        required += static_cast<int>(page_bytes);
        keep_ahead();
        bool s = false;
        for (int p = 0; p < pages; ++p) {
            // The last page has no successor to load for.
            if (p < pages - 1) {
                required += static_cast<int>(page_bytes);
                keep_ahead();
            }
            // The multiplier repeats the page number in the low row byte of the four DUTs: page 2
            // is 0x02020202. This holds up to page 255.
            UL set[5] = {0, 0, static_cast<UL>(p) * 0x01010101u, 0, 0};
            // The next page's address goes into the other set while the current page may still be
            // programming. The result is fetched before the start, as SB_StartOp refuses a busy
            // state machine. The result read in pass p thus belongs to page p - 1; the first pass
            // asks before anything has been started.
            env.api->SM_SetNandAddr(set, s);
            EXPECT_EQ(env.api->SM_VerData_GetResult(), 0);
            env.api->SB_StartOp(AlgorithmTypes::PROGRAM, page_bytes, read_address, true, true, s);
            read_address += page_bytes;
            s = !s;
        }
        EXPECT_EQ(env.api->SM_VerData_GetResult(), 0);
        // The loader must be idle before its settings are put back: no wrap, 16 sectors, and the
        // pins returned by the switch mask reset.
        env.api->SD_MassStorageWaitDone();
        env.api->SB_MassStorageSetAddrWrapMode(0);
        env.api->SD_MassStorageSetNumPages(16);
        env.api->SM_ResetSwitchMask();
    })) << env.LastError();
    for (int d = 0; d < 4; ++d)
        for (int p = 0; p < pages; ++p) {
            auto& got = env.dev[d]->Page(static_cast<uint32_t>(p));
            for (uint32_t i = 0; i < page_bytes; ++i)
                ASSERT_EQ(got[i], image[p * page_bytes + i]) << "DUT " << d << " page " << p << " byte " << i;
        }
    // Covers the sectors loaded here and not the primed bytes: 9 x 512 = 4608.
    uint64_t advance = static_cast<uint64_t>(sectors) * 512;
    ASSERT_EQ(env.host.ImageStreamCtrl(IMAGE_STREAM_ADVANCE, &status, &advance, &aux), 1);
    EXPECT_TRUE(env.board.violations.empty()) << env.board.violations.front();
}

}  // namespace
