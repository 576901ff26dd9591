// The GBBM control pages byte for byte, per socket, against pages built in
// the test from the formats: headers, maps, partition and EPIA pages, the
// spare bytes and codes, for each page size and bus width the schemes
// serve.  The codes themselves come from the codec library (tested there
// against their definitions).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Codecs.h"
#include "GbbmModel.h"
#include "gbbm/GbbmCore.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gbbmtest::Layout;
using gbbmtest::Placed;
using rigtest::SchemeCase;

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- Main areas from the formats ----

Bytes Header(size_t main, const char* sig, uint32_t block) {
    Bytes m(main, 0xFF);
    std::memcpy(m.data(), sig, 8);
    Put16(m, 8, 1);
    Put16(m, 10, block & 0xFFFF);
    std::fill(m.begin() + 12, m.begin() + 20, 0);
    return m;
}

// Entries {bad, replacement - R}; quarters of 127 entries, each with the header.
Bytes Map(size_t main, uint8_t flag, const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint32_t R,
          unsigned quarters) {
    Bytes m(main, 0xFF);
    for (unsigned q = 0; q < quarters; ++q) {
        const size_t at = q * 512;
        m[at] = 0xFE;
        m[at + 1] = 0xFC;
        m[at + 2] = flag;
        m[at + 3] = 0;
        for (size_t i = 0; i < 127 && q * 127 + i < entries.size(); ++i) {
            Put16(m, at + 4 + 4 * i, entries[q * 127 + i].first);
            Put16(m, at + 6 + 4 * i, (entries[q * 127 + i].second - R) & 0xFFFF);
        }
    }
    return m;
}

struct Part {
    uint32_t id, attr, start, length;
};
Bytes Partitions(size_t main, const char sig[8], uint32_t version, const std::vector<Part>& parts, uint8_t rest) {
    Bytes m(main, rest);
    std::memcpy(m.data(), sig, 8);
    Put32(m, 8, version);
    Put32(m, 12, static_cast<uint32_t>(parts.size()));
    for (size_t k = 0; k < parts.size(); ++k) {
        Put32(m, 16 + 16 * k, parts[k].id);
        Put32(m, 20 + 16 * k, parts[k].attr);
        Put32(m, 24 + 16 * k, parts[k].start);
        Put32(m, 28 + 16 * k, parts[k].length);
    }
    return m;
}

// The socket's maps from the model's replacements.
std::vector<std::pair<uint32_t, uint32_t>> Entries(const Placed& p, uint32_t lo, uint32_t hi) {
    std::vector<std::pair<uint32_t, uint32_t>> e;
    for (const auto& kv : p.repl)
        if (kv.first >= lo && kv.first < hi) e.push_back(kv);
    return e;
}

// ---- Spare bytes ----

// 16 bytes: [u24 page number], FE FF FF, EccGen3 not inverted, 00 00, FF.
Bytes XsrSpare(const uint8_t* main512, bool numbered, uint32_t number) {
    Bytes s(16, 0xFF);
    EccGen3(main512, false);
    size_t at = 0;
    if (numbered) {
        s[0] = static_cast<uint8_t>(number);
        s[1] = static_cast<uint8_t>(number >> 8);
        s[2] = static_cast<uint8_t>(number >> 16);
        at = 3;
    }
    s[at] = 0xFE;
    s[at + 3] = ecc_gen[0];
    s[at + 4] = ecc_gen[1];
    s[at + 5] = ecc_gen[2];
    s[at + 6] = 0;
    s[at + 7] = 0;
    return s;
}

Bytes Page(const Bytes& main, const Bytes& spare, size_t spare_bytes) {
    Bytes p = main;
    Bytes s = spare;
    s.resize(spare_bytes, 0xFF);
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

Bytes LargeHead(size_t spare_bytes) {
    Bytes s(spare_bytes, 0xFF);
    s[5] = 0xFE;
    return s;
}

void Swap(Bytes& b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
}

// A 2048-byte page from four sectors and four 16-byte pieces.
Bytes Assemble(const std::vector<const uint8_t*>& sectors, const std::vector<const uint8_t*>& pieces, size_t spare) {
    Bytes p(2048 + spare, 0xFF);
    for (size_t j = 0; j < 4; ++j) {
        if (sectors[j]) std::memcpy(&p[512 * j], sectors[j], 512);
        if (pieces[j]) std::memcpy(&p[2048 + 16 * j], pieces[j], 16);
    }
    return p;
}

std::string Diff(const uint8_t* got, const Bytes& want) {
    if (got == nullptr) return "no page";
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + ", expected " + std::to_string(want[i]);
    return "";
}

// ---- Serving pages ----

struct OnePage {
    OnePage(uint32_t block, uint32_t page, uint32_t ppb, size_t bytes) : data(bytes) {
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + block + page);
        std::memset(&w, 0, sizeof w);
        w.beg_data_p = data.data();
        w.end_data_p = data.data() + bytes - 1;
        w.ImageOffsetSet((static_cast<uint64_t>(block) * ppb + page) * bytes);
        w.stream_pos = IPI_STREAM_POS_NONE;
    }
    Bytes data;
    ImagePageInfo w;
};

struct Served {
    rigtest::BuiltScheme b;
    GbbmCore* core = nullptr;
    rig::SchemeGeometry g;
    size_t PageBytes() const { return (g.page_size + g.spare_size) * (g.width / 8); }

    // The page of job block `block` for every DUT; the mode in `mode`.
    std::array<const uint8_t*, 4> Get(uint32_t block, uint32_t page, OnePage* win = nullptr) {
        OnePage local(block, page, g.pages_per_block, PageBytes());
        OnePage& w = win ? *win : local;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        std::array<const uint8_t*, 4> out = {};
        if (!b.rig->Run([&] { core->PageDataGet(block, page, mode, data, w.w); })) return out;
        for (int d = 0; d < 4; ++d) out[static_cast<size_t>(d)] = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
        return out;
    }
};

Served Serve(SchemeCase c) {
    Served s;
    s.g = c.geometry;
    s.b = rigtest::BuildRow(c);
    EXPECT_FALSE(s.b.raised) << s.b.rig->Errors();
    s.core = dynamic_cast<GbbmCore*>(s.b.scheme.get());
    EXPECT_NE(nullptr, s.core);
    return s;
}

const std::array<std::vector<uint32_t>, 4> kFour = {{{5}, {150, 1023}, {}, {1000, 5, 6, 300}}};

// ---- GBBM2 on 512-byte pages: the worked example and three more sockets ----

TEST(GbbmPages, Gbbm2SmallPagesFourSockets) {
    Layout l;  // 1024 blocks, U 0, L 100, R 1000
    rig::SchemeGeometry g;
    g.pages_per_block = 32;
    g.page_size = 512;
    g.spare_size = 16;
    SchemeCase c("Gbbm2", 0x21);
    gbbmtest::Settings(c, l).Bad(kFour).Geometry(g);
    Served s = Serve(c);
    ASSERT_NE(nullptr, s.core);
    const uint32_t B = l.B(), R = l.R;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const Placed p = gbbmtest::Place(l, kFour[static_cast<size_t>(d)]);
        const Bytes h0 = Header(512, "ULOCKPCH", p.ctl[1]), h2 = Header(512, "LOCKPCHD", p.ctl[2]);
        const Bytes m3 = Map(512, 1, Entries(p, l.L, R), R, 1), m4 = Map(512, 1, Entries(p, 0, l.L), R, 1);
        const Bytes k0 = Page(h0, XsrSpare(h0.data(), true, R * 32), 16);
        const Bytes k2 = Page(h2, XsrSpare(h2.data(), true, 1023 * 32), 16);
        const Bytes k3 = Page(m3, XsrSpare(m3.data(), true, R * 32 + 2), 16);
        const Bytes k4 = Page(m4, XsrSpare(m4.data(), false, 0), 16);
        const Bytes ff(528, 0xFF);
        for (uint32_t page = 0; page < 32; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            OnePage img(B + 2, page, 32, 528);
            const Bytes upcb = page < 2 ? k0 : page < 4 ? ff : k3;
            const Bytes lpcb = page < 2 ? k2 : page < 4 ? img.data : k4;
            EXPECT_EQ("", Diff(s.Get(B, page)[static_cast<size_t>(d)], upcb));
            EXPECT_EQ("", Diff(s.Get(B + 1, page)[static_cast<size_t>(d)], ff));
            EXPECT_EQ("", Diff(s.Get(B + 2, page, &img)[static_cast<size_t>(d)], lpcb));
        }
    }
    // The worked example's bytes on DUT 0 (one locked bad block 5).
    const uint8_t* locked = s.Get(B + 2, 4)[0];
    const uint8_t want[] = {0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x16, 0x00, 0xFF};
    EXPECT_EQ(0, std::memcmp(locked, want, sizeof want));
    EXPECT_EQ(0xFE, locked[512]);
    const uint8_t* unlocked = s.Get(B, 4)[0];
    EXPECT_EQ(0x02, unlocked[512]);
    EXPECT_EQ(0x7D, unlocked[513]);
    EXPECT_EQ(0x00, unlocked[514]);
    // The UPCB's spare names the RBA start page even where block R is bad.
    const uint8_t* hdr = s.Get(B, 0)[3];
    EXPECT_EQ(1000u * 32, static_cast<uint32_t>(hdr[512] | (hdr[513] << 8) | (hdr[514] << 16)));
}

// 8-bit 2048-byte pages: the control pages are built at the scan but not
// served.
TEST(GbbmPages, LargeEightBitPagesUnderDevelopment) {
    for (uint32_t id : {0x21u, 0x106u}) {
        Layout l;
        SchemeCase c("Large", id);
        gbbmtest::Settings(c, l).Bad(kFour);
        Served s = Serve(c);
        ASSERT_NE(nullptr, s.core);
        s.Get(l.B(), 0);
        EXPECT_EQ("Under development.", s.b.rig->LastError()) << id;
        EXPECT_EQ(static_cast<unsigned>(EXC_UNSUPPORTED), s.b.rig->LastErrorCode());
    }
}

// ---- Samsung GBBM2 XSR on 16-bit 2048-byte pages, with and without the
// image byte-order flag ----

TEST(GbbmPages, XsrSixteenBitLargePages) {
    for (bool order : {true, false}) {
        SCOPED_TRACE(order ? "image byte order" : "swapped");
        Layout l;
        rig::SchemeGeometry g;
        g.page_size = 1024;
        g.spare_size = 32;
        g.width = 16;
        SchemeCase c("Xsr", 0x106);
        gbbmtest::Settings(c, l)
            .Bad(kFour)
            .Geometry(g)
            .Set("Partition 1 ID", 1).Set("Partition 1 Attribute", 2).Set("Partition 1 Start", 0).Set("Partition 1 Length", 10)
            .Set("Partition 2 ID", 3).Set("Partition 2 Attribute", 4).Set("Partition 2 Start", 10).Set("Partition 2 Length", 20)
            .Set("Partition 3 ID", 5).Set("Partition 3 Attribute", 6).Set("Partition 3 Start", 30).Set("Partition 3 Length", 40)
            .Set("Partition 4 ID", 7)  // incomplete: the list ends here
            .Set("Partition Table Format start size", 0);
        // The option flag is the host's: set it on the rig before the scan.
        Served s;
        s.g = g;
        {
            rig::Options o;
            o.scheme = 0x106;
            o.settings = c.settings;
            o.bad = c.bad;
            s.b.rig = std::make_unique<rig::Rig>(o);
            s.b.rig->host().SetOptionFlag(8, order);
            s.b.scheme = s.b.rig->SchemeUp(0x106, g);
            ASSERT_TRUE(s.b.scheme) << s.b.rig->Errors();
            s.core = dynamic_cast<GbbmCore*>(s.b.scheme.get());
        }
        EXPECT_TRUE(s.b.rig->Logged("Partition info number is 3 \n"));
        EXPECT_TRUE(s.b.rig->Logged("Last partition info = 3, ID =    5, Attribute =    6, Start =   1E, m_Length =   28, \n"));
        const uint32_t B = l.B();
        const std::vector<Part> parts = {{1, 2, 0, 10}, {3, 4, 10, 20}, {5, 6, 30, 40}};
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d));
            const Placed p = gbbmtest::Place(l, kFour[static_cast<size_t>(d)]);
            auto kind = [&](Bytes main) {
                Bytes k = Page(main, LargeHead(64), 64);
                if (!order) Swap(k);
                return k;
            };
            const Bytes k0 = kind(Header(2048, "ULOCKPCH", p.ctl[1]));
            const Bytes k1 = kind(Partitions(2048, "PARTI\0\0\0", 0x00011000, parts, 0x00));
            const Bytes k2 = kind(Header(2048, "LOCKPCHD", p.ctl[2]));
            const Bytes k3 = kind(Map(2048, 1, Entries(p, l.L, l.R), l.R, 1));
            const Bytes k4 = kind(Map(2048, 0, Entries(p, 0, l.L), l.R, 1));
            Bytes mark(512, 0xFF);
            mark[4] = 0x01;
            mark[5] = 0xF8;
            mark[6] = 0;
            mark[7] = 0;
            Bytes markp(16, 0xFF);
            markp[4] = 0xFE;
            Bytes k3c(512, 0xFF), k4c(512, 0xFF);
            std::memcpy(k3c.data(), k3.data(), 4);
            std::memcpy(k4c.data(), k4.data(), 4);
            auto coded = [](Bytes page) {
                for (size_t j = 0; j < 4; ++j) {
                    uint8_t e[3];
                    ECC_GenM(e, &page[512 * j], 16);
                    uint8_t* piece = &page[2048 + 16 * j];
                    piece[8] = e[1];
                    piece[9] = e[0];
                    piece[10] = piece[11];
                    piece[11] = e[2];
                }
                return page;
            };
            const uint8_t* S0 = &k0[2048];
            const Bytes upcb0 = coded(Assemble({&k0[0], &k0[0], mark.data(), mark.data()}, {S0, S0, markp.data(), markp.data()}, 64));
            const Bytes upcb1 = coded(Assemble({&k3[0], &k3[0], k3c.data(), k3c.data()}, {&k3[2048], &k3[2048], &k3[2048], &k3[2048]}, 64));
            const Bytes lpcb0 = coded(Assemble({&k2[0], &k2[0], &k1[0], &k1[0]}, {&k2[2048], &k2[2048], &k1[2048], &k1[2048]}, 64));
            const Bytes lpcb1 = coded(Assemble({&k4[0], &k4[0], k4c.data(), k4c.data()}, {&k4[2048], &k4[2048], &k4[2048], &k4[2048]}, 64));
            const Bytes ff(2112, 0xFF);
            const size_t dd = static_cast<size_t>(d);
            EXPECT_EQ("", Diff(s.Get(B, 0)[dd], upcb0));
            EXPECT_EQ("", Diff(s.Get(B, 0)[dd], upcb0));  // a second request: the same bytes
            EXPECT_EQ("", Diff(s.Get(B, 1)[dd], upcb1));
            EXPECT_EQ("", Diff(s.Get(B, 2)[dd], ff));
            EXPECT_EQ("", Diff(s.Get(B + 1, 0)[dd], ff));
            EXPECT_EQ("", Diff(s.Get(B + 2, 0)[dd], lpcb0));
            EXPECT_EQ("", Diff(s.Get(B + 2, 1)[dd], lpcb1));
            EXPECT_EQ("", Diff(s.Get(B + 2, 5)[dd], ff));
        }
    }
}

}  // namespace

namespace {

Bytes Coded(Bytes page, const std::vector<bool>& coded) {
    for (size_t j = 0; j < 4; ++j) {
        if (!coded[j]) continue;
        EccGen3(&page[512 * j], true);
        std::memcpy(&page[2048 + 16 * j + 8], ecc_gen, 3);
    }
    return page;
}

Bytes Epia(uint32_t id, uint32_t size, const std::string& t1) {
    Bytes m(2048, 0xFF);
    Put32(m, 0, id);
    Put32(m, 4, size);
    std::memcpy(&m[8], t1.data(), std::min<size_t>(t1.size(), 252));
    return m;
}

// ---- GBBM v2.2 on 8-bit 2048-byte pages: seven kinds, map quarters ----

TEST(GbbmPages, V22EightBitLargePages) {
    Layout l;
    l.six = true;
    l.N = 300;
    l.R = l.D - l.N;
    std::array<std::vector<uint32_t>, 4> bad = kFour;
    for (uint32_t b = 0; b < 200; ++b) bad[2].push_back(200 + b);  // 200 unlocked bad blocks on DUT 2
    const std::string long_text(300, 'x');
    SchemeCase c("Smd", 0x5f);
    gbbmtest::Settings(c, l)
        .Bad(bad)
        .Set("NumOfPartEntry", 2)
        .Set("Partition 1 ID", 0x11).Set("Partition 1 Attribute", 1).Set("Partition 1 Start", 0).Set("Partition 1 Length", 8)
        .Set("Partition 2 ID", 0x22).Set("Partition 2 Attribute", 2).Set("Partition 2 Start", 8).Set("Partition 2 Length", 90)
        .Set("Partition 3 ID", 0x33)  // beyond the count: not read
        .Set("EPIAID", 1)
        .Set("EPIASize", 0x2000)
        .SetText("EPIAInf1", long_text);
    Served s = Serve(c);
    ASSERT_NE(nullptr, s.core);
    const uint32_t B = l.B();
    const std::vector<Part> parts = {{0x11, 1, 0, 8}, {0x22, 2, 8, 90}};
    const Bytes k1m = Partitions(2048, "XSRPARTI", 0x00011000, parts, 0xFF);
    const Bytes k6m = Epia(1, 0x2000, long_text);
    EXPECT_EQ(0x01, k6m[0]);
    EXPECT_EQ(0x20, k6m[5]);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const Placed p = gbbmtest::Place(l, bad[static_cast<size_t>(d)]);
        auto kind = [](const Bytes& main) { return Page(main, LargeHead(64), 64); };
        const Bytes k0 = kind(Header(2048, "ULOCKPCH", p.ctl[3])), k5 = kind(Header(2048, "ULOCKPCH", p.ctl[2]));
        const Bytes k2 = kind(Header(2048, "LOCKPCHD", p.ctl[5])), k1 = kind(k1m), k6 = kind(k6m);
        const Bytes k3 = kind(Map(2048, 1, Entries(p, l.L, l.R), l.R, 4));
        const Bytes k4 = kind(Map(2048, 1, Entries(p, 0, l.L), l.R, 4));
        const uint8_t* S = &k0[2048];
        const std::vector<bool> all(4, true);
        const Bytes upcb1 = Coded(Assemble({&k0[0], &k0[0], &k6[0], &k6[0]}, {S, S, S, S}, 64), all);
        const Bytes upcb2 = Coded(Assemble({&k5[0], &k5[0], &k6[0], &k6[0]}, {S, S, S, S}, 64), all);
        const Bytes lpcb = Coded(Assemble({&k2[0], &k2[0], &k1[0], &k1[0]}, {S, S, S, S}, 64), all);
        const Bytes map3 = Coded(Assemble({&k3[0], &k3[0], &k3[512], &k3[512]}, {S, S, S, S}, 64), all);
        const Bytes map4 = Coded(Assemble({&k4[0], &k4[0], &k4[512], &k4[512]}, {S, S, S, S}, 64), all);
        const Bytes ff(2112, 0xFF);
        const size_t dd = static_cast<size_t>(d);
        EXPECT_EQ("", Diff(s.Get(B + 2, 0)[dd], upcb1));
        EXPECT_EQ("", Diff(s.Get(B + 3, 0)[dd], upcb2));
        EXPECT_EQ("", Diff(s.Get(B + 4, 0)[dd], lpcb));
        EXPECT_EQ("", Diff(s.Get(B + 2, 1)[dd], map3));
        EXPECT_EQ("", Diff(s.Get(B + 3, 1)[dd], map3));
        EXPECT_EQ("", Diff(s.Get(B + 4, 1)[dd], map4));
        for (uint32_t e : {0u, 1u, 5u}) EXPECT_EQ("", Diff(s.Get(B + e, 0)[dd], ff)) << e;
        EXPECT_EQ("", Diff(s.Get(B + 2, 2)[dd], ff));
        if (d == 2) {
            // Quarter 0 holds entries 0-126, quarter 1 entries 127-199, then FF.
            const uint8_t* m = s.Get(B + 2, 1)[dd];
            EXPECT_EQ(200 + 126, m[4 + 4 * 126] | (m[5 + 4 * 126] << 8));
            EXPECT_EQ(200 + 127, m[1024 + 4] | (m[1024 + 5] << 8));
            EXPECT_EQ(0xFF, m[1024 + 4 + 4 * 73]);
        }
    }
}

// ---- GBBM2.2 for PIA files: 16-bit 512-word pages and 8-bit 2048-byte pages ----

TEST(GbbmPages, PiaPagesBothSizes) {
    struct Geo {
        const char* name;
        uint32_t page, spare;
        uint8_t width;
    };
    for (const Geo& geo : {Geo{"1024-byte 16-bit", 512, 16, 16}, Geo{"2048-byte 8-bit", 2048, 64, 8}}) {
        SCOPED_TRACE(geo.name);
        Layout l;
        l.six = true;
        rig::SchemeGeometry g;
        g.page_size = geo.page;
        g.spare_size = geo.spare;
        g.width = geo.width;
        SchemeCase c("Pia", 0x4d);
        gbbmtest::Settings(c, l).Bad(kFour).Geometry(g)
            .Set("Partition 1 ID", 9).Set("Partition 1 Attribute", 1).Set("Partition 1 Start", 0x40000).Set("Partition 1 Length", 0x80000)
            .Set("Partition Table Format start size", 1);
        rig::Options o;
        o.settings = c.settings;
        o.bad = c.bad;
        Served s;
        s.g = g;
        s.b.rig = std::make_unique<rig::Rig>(o);
        s.b.rig->host().SetOptionFlag(8, true);
        s.b.scheme = s.b.rig->SchemeUp(0x4d, g);
        ASSERT_TRUE(s.b.scheme) << s.b.rig->Errors();
        s.core = dynamic_cast<GbbmCore*>(s.b.scheme.get());
        const uint32_t B = l.B();
        const size_t main = geo.page * geo.width / 8, spare = geo.spare * geo.width / 8;
        const uint32_t block_bytes = 64 * main;
        // One partition, starting at a byte offset: Start and Length in blocks.
        const std::vector<Part> parts = {{9, 1, 0x40000 / block_bytes, 0x80000 / block_bytes}};
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d));
            const Placed p = gbbmtest::Place(l, kFour[static_cast<size_t>(d)]);
            auto kind = [&](const Bytes& m) {
                Bytes sp(spare, 0xFF);
                if (main == 1024) {
                    sp[5] = 0xFE;
                    sp[21] = 0xFE;
                } else {
                    sp = LargeHead(spare);
                    BBMgr_GBBM2_PIA_RFS121_GetECC(m.data(), &sp[8]);
                }
                return Page(m, sp, spare);
            };
            const Bytes k0 = kind(Header(main, "ULOCKPCH", p.ctl[3])), k2 = kind(Header(main, "LOCKPCHD", p.ctl[4]));
            const Bytes k1 = kind(Partitions(main, "XSRPARTI", 0x00011000, parts, 0xFF));
            const Bytes k3 = kind(Map(main, 1, Entries(p, l.L, l.R), l.R, 1));
            const Bytes k4 = kind(Map(main, 1, Entries(p, 0, l.L), l.R, 1));
            const size_t dd = static_cast<size_t>(d);
            const Bytes ff(main + spare, 0xFF);
            if (main == 1024) {
                auto twice = [](Bytes k) {
                    std::memcpy(&k[512], &k[0], 512);
                    return k;
                };
                EXPECT_EQ("", Diff(s.Get(B + 2, 0)[dd], twice(k0)));
                EXPECT_EQ("", Diff(s.Get(B + 2, 1)[dd], ff));
                EXPECT_EQ("", Diff(s.Get(B + 2, 3)[dd], twice(k3)));
                EXPECT_EQ("", Diff(s.Get(B + 2, 4)[dd], ff));
                EXPECT_EQ("", Diff(s.Get(B + 4, 0)[dd], twice(k2)));
                EXPECT_EQ("", Diff(s.Get(B + 4, 1)[dd], twice(k1)));
                EXPECT_EQ("", Diff(s.Get(B + 4, 2)[dd], twice(k4)));
            } else {
                Bytes k3c(512, 0xFF);
                std::memcpy(k3c.data(), k3.data(), 4);
                EXPECT_EQ("", Diff(s.Get(B + 2, 0)[dd], Assemble({&k0[0], &k0[0], nullptr, nullptr}, {&k0[2048], &k0[2048], nullptr, nullptr}, 64)));
                EXPECT_EQ("", Diff(s.Get(B + 2, 1)[dd], Assemble({&k3[0], &k3[0], k3c.data(), k3c.data()}, {&k3[2048], &k3[2048], &k3[2048], &k3[2048]}, 64)));
                EXPECT_EQ("", Diff(s.Get(B + 4, 0)[dd], Assemble({&k2[0], &k2[0], &k1[0], &k1[0]}, {&k2[2048], &k2[2048], &k1[2048], &k1[2048]}, 64)));
            }
            for (uint32_t e : {0u, 1u, 3u, 5u}) EXPECT_EQ("", Diff(s.Get(B + e, 0)[dd], ff)) << e;
        }
    }
}

// The partition list ends at the first partition with a setting missing;
// only partitions read are ever listed or printed.
TEST(GbbmPages, PartitionListEndsAtFirstMissing) {
    struct Case {
        const char* name;
        std::vector<Part> given;  // partitions 1.. given in full
        size_t listed;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"FirstAtZero", {{1, 0, 0, 5}, {2, 0, 5, 5}, {3, 0, 10, 5}}, 3},
        {"NoneAtZero", {{1, 0, 2, 5}, {2, 0, 7, 5}}, 2},
        {"TwoAtZero", {{1, 0, 0, 5}, {2, 0, 0, 5}, {3, 0, 10, 5}}, 2},
    };
    for (uint32_t id : {0x4du, 0x106u, 0xacu}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + " scheme " + std::to_string(id));
            Layout l;
            l.six = id != 0x106;
            l.adi = id == 0xac;
            SchemeCase c("Parts", id);
            rig::SchemeGeometry g512;
            g512.page_size = 512;
            g512.spare_size = 16;
            c.Geometry(g512);
            gbbmtest::Settings(c, l).Set("Partition Table Format start size", 0).Set("BootCode SizeBlock", 4);
            for (size_t i = 0; i < k.given.size(); ++i) {
                const std::string n = "Partition " + std::to_string(i + 1) + " ";
                c.Set(n + "ID", k.given[i].id).Set(n + "Attribute", k.given[i].attr).Set(n + "Start", k.given[i].start).Set(n + "Length", k.given[i].length);
            }
            c.Set("Partition " + std::to_string(k.given.size() + 1) + " ID", 99);
            Served s = Serve(c);
            ASSERT_NE(nullptr, s.core);
            // The ADI scheme counts every partition read.
            const size_t want = id == 0xac ? k.given.size() : k.listed;
            EXPECT_EQ(want, s.core->m_partition_num);
            EXPECT_TRUE(s.b.rig->Logged("Partition info number is " + std::to_string(k.given.size()) + " \n"));
            EXPECT_EQ(k.given.empty() ? 0u : 1u, s.b.rig->LogLines("Last partition info").size());
            const uint8_t* page = s.Get(l.B() + 2, 2)[0];  // the LPCB's partition page, pages 2-3 (three blocks)
            if (l.six) page = s.Get(l.B() + 4, 2)[0];
            ASSERT_NE(nullptr, page);
            EXPECT_EQ(want, static_cast<size_t>(page[12]));
            EXPECT_EQ(want ? k.given[want - 1].start : 0xFFFFFFFFu,
                      want ? static_cast<uint32_t>(page[16 + 16 * (want - 1) + 8]) : 0xFFFFFFFFu);
            // After the entries: 00 in the XSR scheme, FF in the others.
            EXPECT_EQ(id == 0x106 ? 0x00 : 0xFF, page[16 + 16 * want]);
        }
    }
}

}  // namespace

namespace {

// ---- ADI XSR on 2048-byte pages: the empty map page and MakeECC pieces ----

TEST(GbbmPages, AdiLargePages) {
    Layout l;
    l.six = true;
    l.adi = true;
    l.L = 13;
    const std::array<std::vector<uint32_t>, 4> bad = {{{5, 10, 20}, {}, {1000, 1023}, {3, 7, 101}}};
    SchemeCase c("Adi", 0xac);
    gbbmtest::Settings(c, l).Bad(bad).Set("BootCode SizeBlock", 6).Set("Partition Table Format start size", 0)
        .Set("Partition 1 ID", 4).Set("Partition 1 Attribute", 5).Set("Partition 1 Start", 8).Set("Partition 1 Length", 92);
    Served s = Serve(c);
    ASSERT_NE(nullptr, s.core);
    const uint32_t B = l.B();
    // No bad blocks: 1000, 1001 blank, 1002 first UPCB, 1003, 1023 first LPCB, 1022.
    EXPECT_EQ((std::vector<uint32_t>{1000, 1001, 1002, 1003, 1023, 1022}), gbbmtest::Place(l, {}).ctl);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const Placed p = gbbmtest::Place(l, bad[static_cast<size_t>(d)]);
        auto kind = [](const Bytes& m) {
            Bytes sp = LargeHead(64);
            BBMgr_ADI_XSR_GetECC(m.data(), &sp[8], 1);
            return Page(m, sp, 64);
        };
        const Bytes k0 = kind(Header(2048, "ULOCKPCH", p.ctl[3])), k2 = kind(Header(2048, "LOCKPCHD", p.ctl[5]));
        const Bytes k1 = kind(Partitions(2048, "XSRPARTI", 0x00010000, {{4, 5, 8, 92}}, 0xFF));
        const Bytes k3 = kind(Map(2048, 1, Entries(p, l.L, l.R), l.R, 1));
        const Bytes k4 = kind(Map(2048, 1, Entries(p, 8, l.L), l.R, 1));  // the boot area is not mapped
        const Bytes k5 = kind(Map(2048, 1, {}, l.R, 1));
        const size_t dd = static_cast<size_t>(d);
        EXPECT_EQ("", Diff(s.Get(B + 2, 0)[dd], Assemble({&k0[0], &k0[0], nullptr, nullptr}, {&k0[2048], &k0[2048], nullptr, nullptr}, 64)));
        EXPECT_EQ("", Diff(s.Get(B + 2, 1)[dd], Assemble({&k3[0], &k3[0], &k5[0], &k5[0]}, {&k3[2048], &k3[2048], &k5[2048], &k5[2048]}, 64)));
        EXPECT_EQ("", Diff(s.Get(B + 4, 0)[dd], Assemble({&k2[0], &k2[0], &k1[0], &k1[0]}, {&k2[2048], &k2[2048], &k1[2048], &k1[2048]}, 64)));
        EXPECT_EQ("", Diff(s.Get(B + 4, 1)[dd], Assemble({&k4[0], &k4[0], &k5[0], &k5[0]}, {&k4[2048], &k4[2048], &k5[2048], &k5[2048]}, 64)));
    }
    // Bad block 20 (unlocked) gets 1004, bad block 10 (locked) 1021.
    const Placed p0 = gbbmtest::Place(l, bad[0]);
    EXPECT_EQ(1004u, p0.repl.at(20));
    EXPECT_EQ(1021u, p0.repl.at(10));
}

// ---- GBBM v2.2 on 16-bit 2048-byte pages: coded pieces, no EPIA page ----

TEST(GbbmPages, V22SixteenBitLargePages) {
    Layout l;
    l.six = true;
    rig::SchemeGeometry g;
    g.page_size = 1024;
    g.spare_size = 32;
    g.width = 16;
    SchemeCase c("Smd16", 0x5f);
    gbbmtest::Settings(c, l).Bad(kFour).Geometry(g).Set("NumOfPartEntry", 0).Set("EPIAID", 7).Set("EPIASize", 8);
    Served s = Serve(c);  // the image byte-order flag is off: every kind is swapped
    ASSERT_NE(nullptr, s.core);
    const uint32_t B = l.B();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const Placed p = gbbmtest::Place(l, kFour[static_cast<size_t>(d)]);
        auto kind = [](const Bytes& m) {
            Bytes k = Page(m, LargeHead(64), 64);
            Swap(k);
            return k;
        };
        const Bytes k0 = kind(Header(2048, "ULOCKPCH", p.ctl[3])), k2 = kind(Header(2048, "LOCKPCHD", p.ctl[5]));
        const Bytes k1 = kind(Partitions(2048, "XSRPARTI", 0x00011000, {}, 0xFF));
        const Bytes k3 = kind(Map(2048, 1, Entries(p, l.L, l.R), l.R, 4));
        const uint8_t* S = &k0[2048];
        const size_t dd = static_cast<size_t>(d);
        EXPECT_EQ("", Diff(s.Get(B + 2, 0)[dd], Coded(Assemble({&k0[0], &k0[0], nullptr, nullptr}, {S, S, nullptr, nullptr}, 64), {true, true, false, false})));
        EXPECT_EQ("", Diff(s.Get(B + 2, 1)[dd], Coded(Assemble({&k3[0], &k3[0], &k3[512], &k3[512]}, {S, S, S, S}, 64), {true, true, true, true})));
        EXPECT_EQ("", Diff(s.Get(B + 4, 0)[dd], Coded(Assemble({&k2[0], &k2[0], &k1[0], &k1[0]}, {S, S, S, S}, 64), {true, true, true, true})));
        EXPECT_EQ("", Diff(s.Get(B + 3, 0)[dd], Bytes(2112, 0xFF)));
    }
    // The swapped signature: pairs of characters exchanged, version 00 01.
    const uint8_t* h = s.Get(B + 2, 0)[0];
    EXPECT_EQ(0, std::memcmp(h, "LUCOPKHC\x00\x01", 10));
}

// ---- Samsung GBBM2_UPCB: the image's control-block data and the LPCB
// taken from the image's last block ----

TEST(GbbmPages, UpcbLpcbFromLastImageBlock) {
    Layout l;
    l.D = l.img = 64;
    l.R = 50;
    l.N = 14;
    l.L = 10;
    rig::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.pages_per_block = 4;
    g.blk_bad_max = 4;
    const std::array<std::vector<uint32_t>, 4> bad = {{{3}, {50, 63}, {}, {12, 51}}};
    SchemeCase c("Upcb", 0x1c);
    gbbmtest::Settings(c, l).Bad(bad).Geometry(g).Set("LPCB location in image file", 1);
    rig::Options o;
    o.settings = c.settings;
    o.bad = bad;
    rig::Rig r(o);
    const size_t page_bytes = 2112, block_bytes = 4 * page_bytes;
    Bytes image(64 * block_bytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 13) ^ (i >> 11));
    r.host().SetImage(image);
    BBMgrPtr s = r.SchemeUp(0x1c, g);
    ASSERT_TRUE(s) << r.Errors();
    EXPECT_TRUE(r.Logged("m_LPCB_Location=1, Last block of device image"));
    const uint32_t B = l.B();
    EXPECT_EQ(B + 3, s->NumBlocksReadGet());
    // A window over the job's blocks only: block 63 comes from the host.
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + (B + 3) * block_bytes - 1;
    w.ImageOffsetSet(0);
    w.stream_pos = IPI_STREAM_POS_NONE;
    auto get = [&](uint32_t block, uint32_t page) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {};
        EXPECT_TRUE(r.Run([&] { s->PageDataGet(block, page, mode, data, w); })) << r.Errors();
        return std::array<uint8_t*, 4>{data[0], data[1], data[2], data[3]};
    };
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const Placed p = gbbmtest::Place(l, bad[static_cast<size_t>(d)]);
        auto kind = [](const Bytes& m) { return Page(m, LargeHead(64), 64); };
        const Bytes k0 = kind(Header(2048, "ULOCKPCH", p.ctl[1])), k2 = kind(Header(2048, "LOCKPCHD", p.ctl[2]));
        Bytes k0u = k0;
        Put16(k0u, 10, p.ctl[0]);
        const uint8_t* upcb_img = &image[B * block_bytes];
        const uint8_t* copy_img = &image[(B + 1) * block_bytes];
        const uint8_t* last_img = &image[63 * block_bytes];
        const size_t dd = static_cast<size_t>(d);
        EXPECT_EQ("", Diff(get(B, 0)[dd], Assemble({&k0[0], &k0[0], upcb_img + 1024, upcb_img + 1536},
                                                   {&k0[2048], &k0[2048], upcb_img + 2080, upcb_img + 2096}, 64)));
        EXPECT_EQ("", Diff(get(B + 1, 0)[dd], Assemble({&k0u[0], &k0u[0], copy_img + 1024, copy_img + 1536},
                                                       {&k0[2048], &k0[2048], copy_img + 2080, copy_img + 2096}, 64)));
        EXPECT_EQ("", Diff(get(B + 2, 0)[dd], Assemble({&k2[0], &k2[0], last_img + 1024, last_img + 1536},
                                                       {&k2[2048], &k2[2048], last_img + 2080, last_img + 2096}, 64)));
    }
    // A read-back of the LPCB lands in the image's last block.
    uint8_t* back = nullptr;
    ASSERT_TRUE(r.Run([&] { s->PageDataGetRead(B + 2, 3, back, w); })) << r.Errors();
    EXPECT_EQ("", Diff(back, Bytes(&image[63 * block_bytes + 3 * page_bytes], &image[63 * block_bytes + 4 * page_bytes])));
}

// ---- Reserved area exhausted ----

TEST(GbbmPages, RbaTableOverflow) {
    // The framework keeps a socket's list within N - 3; one block more than
    // that (as a list holds before the framework's check) leaves no block
    // for the last replacement.
    for (uint32_t id : {0x21u, 0x5fu}) {
        Layout l;
        l.six = id == 0x5f;
        SchemeCase c("Overflow", id);
        gbbmtest::Settings(c, l).Set("NumOfPartEntry", 0).Set("EPIAID", 0).Set("EPIASize", 0);
        rig::Options o;
        o.settings = c.settings;
        rig::Rig r(o);
        BBMgrPtr s = r.BuildScheme(id);
        ASSERT_TRUE(s);
        GbbmCore* core = dynamic_cast<GbbmCore*>(s.get());
        const uint32_t max = l.N - l.Controls();
        ASSERT_TRUE(r.Run([&] {
            s->Initialize();
            s->NewDevicesNotify();
            for (uint32_t b = 0; b < max; ++b) s->ReportBadBlock(0x2, 10 + b);
        }));
        ASSERT_TRUE(r.Run([&] { core->CalculateReplacementBlks(); })) << r.Errors();
        ASSERT_TRUE(r.Run([&] { s->ReportBadBlock(0x2, 10 + max); }));
        EXPECT_FALSE(r.Run([&] { core->CalculateReplacementBlks(); }));
        EXPECT_EQ("RBA table overflow", r.LastError());
        EXPECT_EQ(static_cast<unsigned>(EXC_UNSUPPORTED), r.LastErrorCode());
    }
}

// ---- The ORVA class rebuilds its pages at block 0, page 0 ----

TEST(GbbmPages, OrvaRebuildsAtEveryPass) {
    for (uint32_t id : {0x5fu, 0x70u}) {
        Layout l;
        l.six = true;
        l.N = 300;
        l.R = l.D - l.N;
        std::vector<uint32_t> bad;
        for (uint32_t b = 0; b < 255; ++b) bad.push_back(100 + b);
        SchemeCase c("Orva", id);
        gbbmtest::Settings(c, l).Bad({{{}, bad, {}, {}}}).Set("NumOfPartEntry", 0).Set("EPIAID", 0).Set("EPIASize", 0);
        Served s = Serve(c);
        ASSERT_NE(nullptr, s.core);
        s.Get(0, 0);
        s.Get(0, 0);
        EXPECT_EQ(id == 0x70 ? 3u : 1u, s.b.rig->LogLines("Map table is too small for 255 blocks on DUT2").size()) << id;
    }
}

}  // namespace

namespace {

// The v2.2 schemes keep their 28 page buffers in the host work space.
TEST(GbbmPages, V22WorkSpaceTooSmall) {
    Layout l;
    l.six = true;
    SchemeCase c("Ws", 0x5f);
    gbbmtest::Settings(c, l).Set("NumOfPartEntry", 0).Set("EPIAID", 0).Set("EPIASize", 0);
    rig::Options o;
    o.settings = c.settings;
    rig::Rig r(o);
    r.host().SetWorkSpaceSize(28 * 2112 - 1);
    BBMgrPtr s = r.BuildScheme(0x5f);
    ASSERT_TRUE(s);
    EXPECT_FALSE(r.Run([&] { s->Initialize(); }));
    EXPECT_EQ("Work Space not large enough, check Database !!!", r.LastError());
    r.host().SetWorkSpaceSize(28 * 2112);
    EXPECT_TRUE(r.Run([&] { s->Initialize(); })) << r.Errors();
}

}  // namespace
