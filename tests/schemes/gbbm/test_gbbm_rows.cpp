// The GBBM schemes on the rig's table: per scheme four sockets with bad
// blocks in the locked and unlocked areas, in the reserved area and on the
// control-block candidates, placed against the layout model; the Initialize
// checks in their order; the map limits.

#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "GbbmModel.h"

namespace {

using gbbmtest::Layout;
using rigtest::SchemeCase;

const std::array<std::vector<uint32_t>, 4> kFour = {{
    {5, 150, 1010},             // locked, unlocked, reserved
    {300, 1000, 1023},          // the first candidates from both ends
    {},                         // none
    {9, 10, 200, 1001, 1022},   // runs in every area
}};

struct SchemeKind {
    const char* name;
    uint32_t id;
    bool six;
    bool adi;
    bool read_covers_control;
    std::vector<std::pair<std::string, uint32_t>> extra;
};

const std::vector<SchemeKind>& Kinds() {
    static const std::vector<SchemeKind> k = {
        {"Gbbm2", 0x21, false, false, false, {}},
        {"Gbbm2Upcb", 0x1c, false, false, true, {{"LPCB location in image file", 0}}},
        {"Gbbm2Xsr", 0x106, false, false, false, {}},
        {"Pia", 0x4d, true, false, true, {}},
        {"Smd", 0x5f, true, false, false, {{"NumOfPartEntry", 0}, {"EPIAID", 1}, {"EPIASize", 0x2000}}},
        {"Orva", 0x70, true, false, false, {{"NumOfPartEntry", 0}, {"EPIAID", 1}, {"EPIASize", 0x2000}}},
        {"Adi", 0xac, true, true, true, {{"BootCode SizeBlock", 6}}},
    };
    return k;
}

SchemeCase Row(const SchemeKind& k, const std::string& name, const Layout& l) {
    SchemeCase c(std::string(k.name) + name, k.id);
    gbbmtest::Settings(c, l);
    for (const auto& s : k.extra) c.Set(s.first, s.second);
    return c;
}

Layout LayoutOf(const SchemeKind& k) {
    Layout l;
    l.six = k.six;
    l.adi = k.adi;
    return l;
}

std::vector<SchemeCase> Rows() {
    std::vector<SchemeCase> rows;
    for (const SchemeKind& k : Kinds()) {
        Layout l = LayoutOf(k);
        const uint32_t B = l.B(), n = l.Controls();
        SchemeCase c = Row(k, "FourSockets", l);
        c.Bad(kFour).Blocks(B + n).Model(gbbmtest::Model(l)).ProgBlocks(B + n).ReadBlocks(
            k.read_covers_control ? B + n : B);
        // The control blocks take part by their job numbers.
        for (uint32_t e = 0; e < n; ++e) c.Flag(1, B + e, true);
        if (k.adi) c.Flag(1, 6, false).Flag(1, 7, false);
        rows.push_back(c);

        // The RBA area one block short of its control blocks: refused
        // before anything is sized from it.
        Layout small = l;
        small.N = n - 1;
        small.R = l.D - small.N;
        rows.push_back(Row(k, "RbaBelowControlBlocks", small)
                           .Fails("RBA area: Number of blocks must be at least " + std::to_string(n) + "."));

        // Exactly N - n bad blocks pass; a socket with one more is reported
        // by the framework's count check.
        std::vector<uint32_t> many;
        for (uint32_t b = 0; b < l.N - n; ++b) many.push_back(200 + b);
        rows.push_back(Row(k, "MaxBadBlocks", l).Bad({{{}, many, {}, {}}}).Blocks(B + n).Model(gbbmtest::Model(l)));
        many.push_back(400);
        rows.push_back(Row(k, "OneBadBlockTooMany", l)
                           .Bad({{{}, many, {}, {}}})
                           .Log("To many bad blocks on Skt3, need:" + std::to_string(l.N - n + 2) + " blocks")
                           .Report(AlgorithmTypes::READ, 0x2));
    }

    // The UBA offset: image block n on U + n; blocks below U are not written.
    const SchemeKind& g = Kinds()[0];
    Layout u;
    u.U = 4;
    u.img = 1000;
    rig::SchemeGeometry short_image;
    short_image.img_blocks = u.img;
    rows.push_back(Row(g, "UbaOffset", u).Geometry(short_image).Bad(kFour).Blocks(u.B() + 3).Model(gbbmtest::Model(u)).ProgBlocks(u.B() + 3));
    Layout same = u;
    same.L = same.U;
    rows.push_back(Row(g, "UnlockedStartAtUba", same).Geometry(short_image).Bad(kFour).Blocks(same.B() + 3).Model(gbbmtest::Model(same)));

    // The Initialize checks, each alone, in their order.
    struct Bad {
        const char* name;
        Layout l;
        uint32_t img;
        const char* message;
    };
    auto with = [](uint32_t U, uint32_t L, uint32_t R, uint32_t N) {
        Layout l;
        l.U = U;
        l.L = L;
        l.R = R;
        l.N = N;
        return l;
    };
    const Bad checks[] = {
        {"ImageOverDevice", with(0, 100, 1000, 24), 1025, "Image blks exceed device blks"},
        {"UbaOverDevice", with(1024, 1030, 1000, 24), 1024, "UBA area exceeds device size."},
        {"RbaOverDevice", with(0, 100, 1010, 24), 1024, "RBA area exceeds device size."},
        {"RbaNotAtEnd", with(0, 100, 990, 24), 1024, "RBA area is not at the end of the device"},
        {"UbaInRba", with(1000, 1010, 1000, 24), 1024, "UBA start block is in RBA area."},
        {"UnlockedBelowUba", with(200, 100, 1000, 24), 1024, "Start of second partition is below UBA start"},
        {"UnlockedAtRba", with(0, 1000, 1000, 24), 1024, "Start of second partition overlaps with RBA area"},
        {"ImageShorterThanUbaAndRba", with(10, 100, 1000, 24), 30,
         "Image blks are fewer than UBA start block plus RBA area blocks"},
        // Several at once: the first in the order is the one raised.
        {"RbaNotAtEndAndUnlockedAtRba", with(0, 990, 990, 24), 1024, "RBA area is not at the end of the device"},
        {"UbaInRbaAndUnlockedBelow", with(1005, 100, 1000, 24), 1024, "UBA start block is in RBA area."},
    };
    for (const Bad& b : checks) {
        SchemeCase c = Row(g, b.name, b.l);
        rig::SchemeGeometry geo;
        geo.img_blocks = b.img;
        c.Geometry(geo).Fails(b.message);
        rows.push_back(c);
    }
    rows.push_back(SchemeCase("Gbbm2MissingUnlocked", 0x21)
                       .Set("RBA area: Start block", 1000)
                       .Set("RBA area: Number of blocks", 24)
                       .Fails("Missing parameter: Unlocked area: Start block"));

    const SchemeKind& adi = Kinds()[6];
    Layout a = LayoutOf(adi);
    rows.push_back(Row(adi, "BootCodeOverArea", a).Set("BootCode SizeBlock", 8).Fails("bootloader block size overlaps with XSR area"));
    rows.push_back(Row(adi, "UnlockedInBootArea", (a.L = 7, a)).Fails("Start of second partition is below UBA start"));
    a.L = 100;
    // The reserved area runs from R to the device end: R 900 with N 24 on
    // 1024 blocks ends below it and is refused (and beyond it, too).
    {
        Layout below = a;
        below.R = 900;
        rows.push_back(Row(adi, "RbaBelowDeviceEnd", below).Fails("RBA area is not at the end of the device"));
        below.R = 1001;
        rows.push_back(Row(adi, "RbaOverDevice", below).Fails("RBA area exceeds device size."));
    }
    a.L = 100;
    // "BootCode SizeBlock" 6 leaves two blocks of padding: two bad blocks
    // in 0-7 pass, a third fails the socket.
    rows.push_back(Row(adi, "BootAreaTwoBad", a).Bad({{{1, 3}, {}, {}, {}}}).Blocks(a.B() + 6).Model(gbbmtest::Model(a)));
    rows.push_back(Row(adi, "BootAreaThreeBad", a)
                       .Bad({{{}, {}, {1, 3, 7}, {}}})
                       .Log("There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT2 \n")
                       .Report(AlgorithmTypes::READ, 0x4));

    // Map limits: 127 listed bad blocks fit the three-block schemes' map
    // sector, 128 refuse the socket; 254 fit the v2.2 quarters, 255 refuse.
    for (const auto& lim : {std::make_pair(0, 127u), std::make_pair(4, 254u)}) {
        const SchemeKind& k = Kinds()[static_cast<size_t>(lim.first)];
        Layout l = LayoutOf(k);
        l.N = 300;
        l.R = l.D - l.N;
        std::vector<uint32_t> bad;
        for (uint32_t b = 0; b < lim.second; ++b) bad.push_back(100 + b);
        rows.push_back(Row(k, "MapFull", l).Bad({{bad, {}, {}, {}}}).Blocks(l.B() + l.Controls()).Model(gbbmtest::Model(l)));
        bad.push_back(100 + lim.second);
        rows.push_back(Row(k, "MapTooSmall", l)
                           .Bad({{{}, {}, {}, bad}})
                           .Log("Map table is too small for " + std::to_string(lim.second + 1) + " blocks on DUT4 \n")
                           .Report(AlgorithmTypes::READ, 0x8));
        if (lim.first == 4)
            rows.push_back(Row(k, "MapTooSmallHostStops", l)
                               .Bad({{{}, {}, {}, bad}})
                               .Answers({0})
                               .ScanStops()
                               .Report(AlgorithmTypes::READ, 0x8));
    }
    // On pages below 2048 bytes a v2.2 map is one sector: 128 bad blocks of
    // one area refuse the socket.
    {
        const SchemeKind& k = Kinds()[4];
        Layout l = LayoutOf(k);
        l.N = 300;
        l.R = l.D - l.N;
        rig::SchemeGeometry g512;
        g512.page_size = 512;
        g512.spare_size = 16;
        std::vector<uint32_t> bad;
        for (uint32_t b = 0; b < 127; ++b) bad.push_back(200 + b);
        rows.push_back(Row(k, "SmallPageMapFull", l).Geometry(g512).Bad({{bad, {}, {}, {}}}).Blocks(l.B() + 6).Model(gbbmtest::Model(l)));
        bad.push_back(400);
        rows.push_back(Row(k, "SmallPageMapTooSmall", l)
                           .Geometry(g512)
                           .Bad({{bad, {}, {}, {}}})
                           .Log("Map table is too small for 128 blocks on DUT1 \n")
                           .Report(AlgorithmTypes::READ, 0x1));
    }
    // Settings of single schemes.
    {
        const SchemeKind& smd = Kinds()[4];
        Layout l = LayoutOf(smd);
        rows.push_back(Row(smd, "PartitionCountAbove31", l).Set("NumOfPartEntry", 32)
                           .Fails("NumOfPartEntry 32 is above the 31 partitions supported."));
        rows.push_back(Row(smd, "PartitionSettingMissing", l).Set("NumOfPartEntry", 1).Set("Partition 1 ID", 1)
                           .Set("Partition 1 Attribute", 0).Set("Partition 1 Start", 0)
                           .Fails("Missing parameter: Partition 1 Length"));
        SchemeCase no_epia("SmdEpiaMissing", 0x5f);
        gbbmtest::Settings(no_epia, l).Set("NumOfPartEntry", 0).Set("EPIASize", 1);
        rows.push_back(no_epia.Fails("Missing parameter: EPIAID"));
        const SchemeKind& upcb = Kinds()[1];
        Layout u = LayoutOf(upcb);
        const struct {
            uint32_t value;
            const char* line;
        } locations[] = {{2, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
                         {7, "Error: m_LPCB_Location = 7 is larger than 2"}};
        for (const auto& loc : locations)
            rows.push_back(Row(upcb, "LpcbLocation" + std::to_string(loc.value), u)
                               .Set("LPCB location in image file", loc.value)
                               .Bad(kFour)
                               .Blocks(u.B() + 3)
                               .Model(gbbmtest::Model(u))
                               .Log(loc.line));
        // Location 1 on 2048-byte pages: the image's last block is the
        // LPCB's source and leaves the job; on 512-byte pages the location
        // plays no part and the block keeps its flag.
        rows.push_back(Row(upcb, "LpcbLocation1", u)
                           .Set("LPCB location in image file", 1)
                           .Bad(kFour)
                           .Blocks(u.B() + 3)
                           .Model(gbbmtest::Model(u))
                           .Log("m_LPCB_Location=1, Last block of device image")
                           .Flag(1, u.B() + 2, true)
                           .Flag(1, 1023, false));
        rig::SchemeGeometry g512;
        g512.page_size = 512;
        g512.spare_size = 16;
        rows.push_back(Row(upcb, "LpcbLocation1SmallPages", u)
                           .Set("LPCB location in image file", 1)
                           .Geometry(g512)
                           .Bad(kFour)
                           .Blocks(u.B() + 3)
                           .Model(gbbmtest::Model(u))
                           .Flag(1, u.B() + 2, true)
                           .Flag(1, 1023, true));
        SchemeCase no_loc("Gbbm2UpcbLocationMissing", 0x1c);
        gbbmtest::Settings(no_loc, u);
        rows.push_back(no_loc.Fails("Missing parameter: LPCB location in image file"));
    }
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Gbbm, SchemeRows, ::testing::ValuesIn(Rows()), rigtest::RowName);
