// Whole jobs of the MediaTek schemes through the job runner: what lands on
// each device (every page, built pages by their fields), nothing written
// elsewhere, no violation of the device models.
#include <gtest/gtest.h>

#include <cstring>

#include "MtkTestSupport.h"
#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "rig.h"
#include "rig/Rig.h"

namespace {

using namespace mtktest;

nandjob::JobOptions Job(uint32_t scheme, const Settings& settings, const Bad4& bad) {
    nandjob::JobOptions o;
    o.scheme = scheme;
    Settings all = {{"Check BB Marker In DataFile", 0}};
    all.insert(all.end(), settings.begin(), settings.end());
    for (const auto& s : all) {
        nandjob::Setting set;
        set.name = s.first;
        set.value = s.second;
        set.text = std::to_string(s.second);
        set.numeric = true;
        set.origin = "the test";
        o.settings.push_back(set);
    }
    o.bad_blocks_given = true;
    for (int d = 0; d < 4; ++d) o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = bad[static_cast<size_t>(d)];
    o.layout = false;
    o.progress = false;
    return o;
}

// What went wrong in a job: the raised errors and the event log.
std::string Why(const nandjob::JobReport& rep) {
    std::string t;
    for (const auto& op : rep.operations)
        t += op.name + " result " + std::to_string(op.result) + "\n";
    for (const auto& op : rep.operations)
        if (op.raised) t += op.name + ": " + std::to_string(op.error.code) + " " + op.error.message + "\n";
    for (const auto& l : rep.evtlog) t += l + "\n";
    for (const auto& n : rep.notes) t += "note: " + n + "\n";
    for (const auto& sk : rep.sockets) t += "socket " + std::to_string(sk.socket) + (sk.passed ? " passed" : " failed") + (sk.took_part ? "" : " (out)") + "\n";
    return t;
}

nandjob::Image MakeImage(std::vector<uint8_t> bytes) {
    nandjob::Image img;
    img.geometry = nandjob::ServedGeometry();
    img.blocks = static_cast<uint32_t>(bytes.size() / rig::kBlockBytes);
    img.data_bytes = bytes.size();
    img.bytes = std::move(bytes);
    img.origin = "test image";
    return img;
}

// "MTK File Trans format": code partitions 1 (4 blocks) and 2 (8 blocks,
// with a block map), the file system from block 20, one region, 50
// logical blocks, the table at image block 71.
TEST(MtkJobs, FileTransFormatEndToEnd) {
    const std::vector<Part> parts = {{0, 4, 1, 0}, {4, 8, 1, 1}, {20, 256, 0, 50}};
    std::vector<uint32_t> values(50);
    for (uint32_t l = 0; l < 50; ++l) values[l] = 3 * l;
    const Bad4 bad = {{{2}, {21}, {20, 40, 41}, {}}};
    const nandjob::Image image = MakeImage(FdmImage(72, rig::kPages, 71, values));
    std::array<std::vector<uint32_t>, 4> model;
    for (int d = 0; d < 4; ++d) {
        std::vector<uint32_t>& m = model[static_cast<size_t>(d)];
        m.assign(72, rig::kNoBlock);
        const std::vector<uint32_t>& b = bad[static_cast<size_t>(d)];
        for (uint32_t L = 0; L < 20; ++L) m[L] = NthGood(b, 0, L);  // the code area, room included
        FsModel(b, 20, 50, 1, values, m);
    }
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        rig::Placement want;
        for (int d = 0; d < 4; ++d) {
            const sim::SimNandDevice& dv = r.dev(d);
            const std::vector<uint32_t>& m = model[static_cast<size_t>(d)];
            want[static_cast<size_t>(d)] = m;
            for (uint32_t n = 0; n < 71; ++n) {
                if (n >= 12 && n < 20) continue;  // not in the job
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = dv.PageData(m[n], p);
                    const uint8_t* exp = image.Page(n, p);
                    if (have == nullptr) {
                        out += "DUT " + std::to_string(d) + " block " + std::to_string(n) + " page " + std::to_string(p) + " not written\n";
                        continue;
                    }
                    const bool built = (n == 0 && p == 0) || (n == 4 && (p == 0 || p == 63)) || (n == 70 && p == 0);
                    if (!built) {
                        if (std::memcmp(have, exp, rig::kPageBytes) != 0)
                            out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                                   std::to_string(p) + " differs\n";
                        continue;
                    }
                    // Built pages: the fields that carry this socket's map.
                    if (n == 0 && LE16(have + 50) != m[1]) out += "block-0 page on DUT " + std::to_string(d) + "\n";
                    if (n == 4 && p == 0)
                        for (uint32_t e = 0; e < 8; ++e)
                            if (LE32(have + 4 * e) != m[5 + e]) out += "block map on DUT " + std::to_string(d) + "\n";
                    if (n == 4 && p == 63 && (LE32(have + 8) != m[4] || std::memcmp(have + 12, "ENFB", 4) != 0 ||
                                              LE16(have + 88) != 1))
                        out += "partition table on DUT " + std::to_string(d) + "\n";
                    if (n == 70) {
                        uint32_t nb = 0;
                        for (uint32_t b : bad[static_cast<size_t>(d)]) nb += b >= 20 && b < 276;
                        if (LE32(have + 64) != nb + 12 || LE32(have + 320) != nb + 12)
                            out += "region page on DUT " + std::to_string(d) + "\n";
                    }
                }
            }
            for (uint32_t n = 12; n < 20; ++n) want[static_cast<size_t>(d)][n] = rig::kNoBlock;  // not in the job
            want[static_cast<size_t>(d)][71] = rig::kNoBlock;
        }
        out += r.WrittenOutside(want, 0xF);
        out += r.UnexpectedViolations({});
    };
    const nandjob::JobReport rep = nandjob::RunJob(Job(0x63, PartSettings(parts, false), bad), image, hooks);
    EXPECT_EQ(rep.status, nandjob::kExitPass) << Why(rep);
    EXPECT_EQ(out.substr(0, 2000), "");
}

// "MTK Android Nand Writer 6516" with a bad-block maximum that makes the
// last image block the table block: the image blocks by the skip, the
// table block on every device's last block with the re-mark pages and the
// socket's list.
TEST(MtkJobs, AndroidWriterEndToEnd) {
    const Bad4 bad = {{{3}, {}, {5, 6}, {700}}};
    Settings set = {{"BB: max allowed", 1000}};  // the mark where the algorithm reads it
    const nandjob::Image image = MakeImage(nandjob::SampleImage(nandjob::ServedGeometry(), 25).bytes);
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        rig::Placement want;
        for (int d = 0; d < 4; ++d) {
            const sim::SimNandDevice& dv = r.dev(d);
            const std::vector<uint32_t>& b = bad[static_cast<size_t>(d)];
            std::vector<uint32_t>& w = want[static_cast<size_t>(d)];
            for (uint32_t n = 0; n < 24; ++n) {
                w.push_back(NthGood(b, 0, n));
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = dv.PageData(w.back(), p);
                    if (!have || std::memcmp(have, image.Page(n, p), rig::kPageBytes) != 0)
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " differs\n";
                }
            }
            w.push_back(1023);
            for (uint32_t p : {0u, 1u, 60u, 62u}) {
                const uint8_t* have = dv.PageData(1023, p);
                if (!have || std::memcmp(have, "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!", 41) != 0 ||
                    have[2048] != 0)
                    out += "re-mark page " + std::to_string(p) + " on DUT " + std::to_string(d) + "\n";
            }
            const uint8_t* list = dv.PageData(1023, 63);
            for (size_t k = 0; list && k < b.size(); ++k)
                if (static_cast<uint32_t>(list[4 * k] << 24 | list[4 * k + 1] << 16 | list[4 * k + 2] << 8 |
                                          list[4 * k + 3]) != b[k])
                    out += "list page on DUT " + std::to_string(d) + "\n";
            if (!list) out += "no list page on DUT " + std::to_string(d) + "\n";
        }
        out += r.WrittenOutside(want, 0xF);
        out += r.UnexpectedViolations({});
    };
    const nandjob::JobReport rep = nandjob::RunJob(Job(0xee, set, bad), image, hooks);
    EXPECT_EQ(rep.status, nandjob::kExitPass) << Why(rep);
    EXPECT_EQ(out.substr(0, 2000), "");
}

}  // namespace
