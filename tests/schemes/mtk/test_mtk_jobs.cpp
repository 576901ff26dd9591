// Whole jobs of the MediaTek schemes through the job runner: what lands on
// each device (every page, built pages by their fields), nothing written
// elsewhere, no violation of the device models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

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

// A whole "MTK File Trans format" job on four devices: every image block
// the job takes part in (`in_job`) on the model's device block, page by
// page; the pages the scheme builds (`built`) checked by `check_built`
// ("" when right); nothing written elsewhere, no violation.
struct FdmJob {
    std::vector<Part> parts;
    std::vector<uint32_t> values;
    uint32_t image_blocks;  // the last one holds the logical block table
    Bad4 bad;
    std::array<std::vector<uint32_t>, 4> model;
    std::function<bool(uint32_t block)> in_job;
    std::function<bool(uint32_t block, uint32_t page)> built;
    std::function<std::string(int dut, uint32_t block, uint32_t page, const uint8_t* have)> check_built;
};

void RunFdmJob(const FdmJob& job) {
    const uint32_t table = job.image_blocks - 1;
    const nandjob::Image image = MakeImage(FdmImage(job.image_blocks, rig::kPages, table, job.values));
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        rig::Placement want;
        for (int d = 0; d < 4; ++d) {
            const sim::SimNandDevice& dv = r.dev(d);
            const std::vector<uint32_t>& m = job.model[static_cast<size_t>(d)];
            std::vector<uint32_t>& w = want[static_cast<size_t>(d)];
            w = m;
            for (uint32_t n = 0; n < job.image_blocks; ++n) {
                if (n == table || !job.in_job(n)) {
                    w[n] = rig::kNoBlock;
                    continue;
                }
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = dv.PageData(m[n], p);
                    if (have == nullptr) {
                        out += "DUT " + std::to_string(d) + " block " + std::to_string(n) + " page " + std::to_string(p) + " not written\n";
                        continue;
                    }
                    if (job.built(n, p))
                        out += job.check_built(d, n, p, have);
                    else if (std::memcmp(have, image.Page(n, p), rig::kPageBytes) != 0)
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                               std::to_string(p) + " differs\n";
                }
            }
        }
        out += r.WrittenOutside(want, 0xF);
        out += r.UnexpectedViolations({});
    };
    const nandjob::JobReport rep = nandjob::RunJob(Job(0x63, PartSettings(job.parts, false), job.bad), image, hooks);
    EXPECT_EQ(rep.status, nandjob::kExitPass) << Why(rep);
    EXPECT_EQ(out.substr(0, 2000), "");
}

// The region page of a region from `start`: its bad blocks + 12, twice.
std::string RegionPage(int d, const uint8_t* have, const std::vector<uint32_t>& bad, uint32_t start) {
    uint32_t nb = 0;
    for (uint32_t b : bad) nb += b >= start && b < start + 256;
    if (LE32(have + 64) != nb + 12 || LE32(have + 320) != nb + 12) return "region page on DUT " + std::to_string(d) + "\n";
    return "";
}

// "MTK File Trans format": code partitions 1 (4 blocks) and 2 (8 blocks,
// with a block map), the file system from block 20, one region, 50
// logical blocks, the table at image block 71.
TEST(MtkJobs, FileTransFormatEndToEnd) {
    FdmJob job;
    job.parts = {{0, 4, 1, 0}, {4, 8, 1, 1}, {20, 256, 0, 50}};
    job.values.resize(50);
    for (uint32_t l = 0; l < 50; ++l) job.values[l] = 3 * l;
    job.image_blocks = 72;
    job.bad = {{{2}, {21}, {20, 40, 41}, {}}};
    for (int d = 0; d < 4; ++d) {
        std::vector<uint32_t>& m = job.model[static_cast<size_t>(d)];
        m.assign(72, rig::kNoBlock);
        const std::vector<uint32_t>& b = job.bad[static_cast<size_t>(d)];
        for (uint32_t L = 0; L < 20; ++L) m[L] = NthGood(b, 0, L);  // the code area, room included
        FsModel(b, 20, 50, 1, job.values, m);
    }
    job.in_job = [](uint32_t n) { return n < 12 || n >= 20; };  // the room after partition 2 is not
    job.built = [](uint32_t n, uint32_t p) { return (n == 0 && p == 0) || (n == 4 && (p == 0 || p == 63)) || (n == 70 && p == 0); };
    job.check_built = [&job](int d, uint32_t n, uint32_t p, const uint8_t* have) -> std::string {
        const std::vector<uint32_t>& m = job.model[static_cast<size_t>(d)];
        std::string out;
        if (n == 0 && LE16(have + 50) != m[1]) out += "block-0 page on DUT " + std::to_string(d) + "\n";
        if (n == 4 && p == 0)
            for (uint32_t e = 0; e < 8; ++e)
                if (LE32(have + 4 * e) != m[5 + e]) out += "block map on DUT " + std::to_string(d) + "\n";
        if (n == 4 && p == 63 && (LE32(have + 8) != m[4] || std::memcmp(have + 12, "ENFB", 4) != 0 || LE16(have + 88) != 1))
            out += "partition table on DUT " + std::to_string(d) + "\n";
        if (n == 70) out += RegionPage(d, have, job.bad[static_cast<size_t>(d)], 20);
        return out;
    };
    RunFdmJob(job);
}

// The file system as partition 1, from image block 10: no code partition,
// the ten blocks in front of it are the code area and all of them are
// programmed, block 0's page included; five logical blocks, the region
// block 15, the table at 16.
TEST(MtkJobs, FileTransFormatWithTheFileSystemAsPartition1) {
    FdmJob job;
    job.parts = {{10, 256, 0, 5}};
    job.values = {0, 2, 4, 6, 8};
    job.image_blocks = 17;
    job.bad = {{{}, {10}, {12, 13}, {700}}};
    for (int d = 0; d < 4; ++d) {
        std::vector<uint32_t>& m = job.model[static_cast<size_t>(d)];
        m.assign(17, rig::kNoBlock);
        const std::vector<uint32_t>& b = job.bad[static_cast<size_t>(d)];
        for (uint32_t L = 0; L < 10; ++L) m[L] = NthGood(b, 0, L);
        FsModel(b, 10, 5, 1, job.values, m);
    }
    job.in_job = [](uint32_t) { return true; };
    job.built = [](uint32_t n, uint32_t p) { return p == 0 && (n == 0 || n == 15); };
    job.check_built = [&job](int d, uint32_t n, uint32_t, const uint8_t* have) -> std::string {
        const std::vector<uint32_t>& m = job.model[static_cast<size_t>(d)];
        if (n == 15) return RegionPage(d, have, job.bad[static_cast<size_t>(d)], 10);
        // Block 0: logical blocks 1 to 6 (all below the file system's size).
        for (uint32_t c = 0; c < 8; ++c)
            for (uint32_t j = 1; j <= 6; ++j)
                if (LE16(have + 64 * c + 50 + 2 * (j - 1)) != m[j]) return "block-0 page on DUT " + std::to_string(d) + "\n";
        return "";
    };
    RunFdmJob(job);
}

// A whole "MTK Android Nand Writer 6516" job of an image of `image_blocks`
// blocks with "BB: max allowed" `max_bad`: the image blocks by the skip, the
// table block (image block min(1024, 1024 - max_bad)) on every device's
// last block with the re-mark pages and the socket's list.  `failing`:
// DUTs the job must fail at power-up, with nothing written on them.
struct AndroidJob {
    Bad4 bad;
    uint32_t image_blocks = 25;
    uint32_t max_bad = 1000;  // the table block inside a 25-block image
    uint8_t failing = 0;
    unsigned operations = nandjob::kDefaultOperations;
    std::vector<std::string> log;
};

void RunAndroidWriterJob(const AndroidJob& job) {
    Settings set = {{"BB: max allowed", job.max_bad}};  // the mark where the algorithm reads it
    const uint32_t table = std::min<uint32_t>(1024, 1024 - job.max_bad);
    const uint32_t data_blocks = std::min(job.image_blocks, table);
    const nandjob::Image image = MakeImage(nandjob::SampleImage(nandjob::ServedGeometry(), job.image_blocks).bytes);
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        rig::Placement want;
        for (int d = 0; d < 4; ++d) {
            if (job.failing & (1u << d)) continue;
            const sim::SimNandDevice& dv = r.dev(d);
            const std::vector<uint32_t>& b = job.bad[static_cast<size_t>(d)];
            std::vector<uint32_t>& w = want[static_cast<size_t>(d)];
            w.assign(table + 1, rig::kNoBlock);
            for (uint32_t n = 0; n < data_blocks; ++n) {
                w[n] = NthGood(b, 0, n);
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = dv.PageData(w[n], p);
                    if (!have || std::memcmp(have, image.Page(n, p), rig::kPageBytes) != 0)
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " differs\n";
                }
            }
            w[table] = 1023;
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
        // A failing socket gets nothing (its placement empty).
        out += r.WrittenOutside(want, 0xF);
        out += r.UnexpectedViolations({});
    };
    nandjob::JobOptions o = Job(0xee, set, job.bad);
    o.operations = job.operations;
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    EXPECT_EQ(rep.status, job.failing ? nandjob::kExitDeviceFail : nandjob::kExitPass) << Why(rep);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(rep.sockets[static_cast<size_t>(rig::SocketOfDut(d) - 1)].passed, !(job.failing & (1u << d)))
            << Why(rep);
    for (const std::string& line : job.log)
        EXPECT_NE(std::find(rep.evtlog.begin(), rep.evtlog.end(), line), rep.evtlog.end()) << line << "\n" << Why(rep);
    EXPECT_EQ(out.substr(0, 2000), "");
}

TEST(MtkJobs, AndroidWriterEndToEnd) {
    AndroidJob job;
    job.bad = {{{3}, {}, {5, 6}, {700}}};
    RunAndroidWriterJob(job);
}

// As many bad blocks below the last block as the maximum allows take the
// last image block (23) onto it, where the table block goes: that socket
// fails at power-up, nothing is programmed twice, the others pass; also
// without a verify that would see the damage.
TEST(MtkJobs, AndroidWriterImageReachingTheTableBlockFailsThatSocket) {
    AndroidJob job;
    job.bad = {{{3}, {}, {5, 6}, {}}};
    for (uint32_t b = 23; b < 1023; ++b) job.bad[1].push_back(b);
    job.failing = 0x2;
    job.log = {"Image block 23 reaches the re-mark block 1023 on Skt3"};
    job.operations = nandjob::kOpErase | nandjob::kOpBlankCheck | nandjob::kOpProgram;
    RunAndroidWriterJob(job);
    job.operations = nandjob::kDefaultOperations;
    RunAndroidWriterJob(job);
}

// A short image with the served maximum of 20 bad blocks: the table block
// (image block 1004) lies past the image's end and is written from the
// scheme's own pages; twenty bad blocks below the last block on one socket
// leave the image's 40 blocks far below it, so every socket passes.
TEST(MtkJobs, AndroidWriterShortImageTableBlockPastTheImage) {
    AndroidJob job;
    job.bad = {{{7}, {}, {5, 6, 900}, {}}};
    for (uint32_t k = 0; k < 20; ++k) job.bad[1].push_back(100 + 3 * k);
    job.image_blocks = 40;
    job.max_bad = 20;
    RunAndroidWriterJob(job);
}

}  // namespace
