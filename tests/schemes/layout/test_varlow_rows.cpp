// "Varlow MultiPartition" (0x5d): boot code [0, T), tokens [T, O), OS image
// [O, end), each skipping from its own start; the reserves at the end of the
// first two go, on every socket, to the highest block bad on none.
#include "LayoutTestUtil.h"
#include "rig/SchemeTable.h"

namespace {

using layouttest::Good;
using layouttest::IsIn;
using layouttest::Range;
using rigtest::SchemeCase;

const uint32_t kVarlow = 0x5d;
const uint32_t D = rig::kBlocks;
const uint32_t M = rig::kSkipReserve;

struct Parts {
    uint32_t boot_max, tokens_max, T, O;
};

SchemeCase Row(const std::string& name, const Parts& p) {
    return SchemeCase(name, kVarlow)
        .Set("VMP: BootCode Parition MaxBB", p.boot_max)
        .Set("VMP: Tokens Parition MaxBB", p.tokens_max)
        .Set("VMP: Tokens Parition Physical Block starts", p.T)
        .Set("VMP: OS Image Parition Physical Block starts", p.O);
}

// Each partition's blocks on its own good blocks from its start; the reserve
// blocks on `reserve_to` (kNoBlock: not programmed).
rig::Model VarlowModel(const Parts& p, uint32_t reserve_to) {
    return [=](int, const std::vector<uint32_t>& bad, uint32_t blocks) {
        std::vector<uint32_t> out(blocks, rig::kNoBlock);
        const uint32_t starts[3] = {0, p.T, p.O};
        for (uint32_t b = 0; b < blocks; ++b) {
            const bool reserve = (b >= p.T - p.boot_max && b < p.T) || (b >= p.O - p.tokens_max && b < p.O);
            if (reserve) {
                out[b] = reserve_to;
                continue;
            }
            const uint32_t s = b < p.T ? starts[0] : b < p.O ? starts[1] : starts[2];
            const std::vector<uint32_t> good = Good(bad, s, D);
            if (b - s < good.size()) out[b] = good[b - s];
        }
        return out;
    };
}

const Parts kP = {2, 4, 10, 100};
// Bad in boot code; at T and in tokens; none; at the OS start and the top.
const std::array<std::vector<uint32_t>, 4> kFour = {{{3}, {10, 50}, {}, {99, 100, 500, 1023}}};
const uint32_t kN = D + 2 + 4 - M;  // 1010

const Parts kJob = {2, 2, 10, 20};

const SchemeCase kRows[] = {
    Row("FourSockets", kP)
        .Bad(kFour)
        .Blocks(kN)
        .Model(VarlowModel(kP, 1022))
        .ProgBlocks(kN)
        .ReadBlocks(kN)
        .Flag(1, 8, false)
        .Flag(1, 9, false)
        .Flag(1, 96, false)
        .Flag(1, 99, false)
        .Flag(1, 10, true)
        .Flag(1, 95, true),
    Row("NoBadBlocksReserveOnTheLastBlock", kP).Blocks(120).Model(VarlowModel(kP, D - 1)),
    // Two bad blocks in a boot code partition of 10 with a reserve of 2:
    // served; three fail the socket.
    Row("BootCodeFull", kP).Bad({{{}, {0 + 1, 9}, {}, {}}}).Blocks(120).Model(VarlowModel(kP, D - 1)),
    Row("BootCodeTooMany", kP)
        .Bad({{{}, {1, 2, 3}, {}, {}}})
        .Log("There are too many bad blocks#3 in bootcode partition on DUT1 \n")
        .Report(AlgorithmTypes::READ, 0x2),
    Row("TokensTooMany", kP)
        .Bad({{{}, {}, Range(10, 5), {}}})
        .Log("There are too many bad blocks#5 in tokens partition on DUT2 \n")
        .Report(AlgorithmTypes::READ, 0x4),
    // The OS image partition has no spare: 15 bad blocks there push its
    // last block beyond the device; the socket fails at power-up.
    Row("OsImageOverflow", kP)
        .Bad({{Range(200, 15), {}, {}, {}}})
        .Log("There are too many bad blocks#15 in OS image partition on DUT0 \n")
        .Report(AlgorithmTypes::READ, 0x1),
    Row("OsImageJustFits", kP).Bad({{Range(200, 14), {}, {}, {}}}).Blocks(kN).Model(VarlowModel(kP, D - 1)),
    SchemeCase("MissingBootMax", kVarlow).Fails("Missed Special Feature 'VMP: BootCode Parition MaxBB'"),
    SchemeCase("MissingOsStart", kVarlow)
        .Set("VMP: BootCode Parition MaxBB", 1)
        .Set("VMP: Tokens Parition MaxBB", 1)
        .Set("VMP: Tokens Parition Physical Block starts", 10)
        .Fails("Missed VMP: OS Image Parition Physical Block starts'"),
    Row("BootReserveAboveTokensStart", {11, 1, 10, 100}).Fails("ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"),
    Row("TokensReserveFillsTokens", {1, 90, 10, 100})
        .Fails("ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"),
    Row("OsStartBeforeTokensStart", {1, 1, 100, 10})
        .Fails("ERROR: m_dwOSImagePhyStartBlock<m_dwTokensPhyStartBlock"),
    Row("OsStartBeyondTheDevice", {1, 1, 10, D}).Fails("ERROR: m_dwOSImagePhyStartBlock>=device blocks"),
    // A job on the served device: the reserves are left out.
    Row("Job", kJob)
        .Bad({{{3}, {12}, {}, {19, 21}}})
        .Model(VarlowModel(kJob, rig::kNoBlock))
        .EndToEnd(24),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Varlow, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
INSTANTIATE_TEST_SUITE_P(Varlow, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)), rigtest::RowName);
