#include "rig/SchemeTable.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <sstream>

#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "rig.h"

namespace rigtest {

namespace {

std::string Hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

std::string Blocks(const std::vector<uint32_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 40; ++i) s += (i ? " " : "") + (v[i] == rig::kNoBlock ? "-" : std::to_string(v[i]));
    if (v.size() > 40) s += " ...";
    return s;
}

rig::Options RowOptions(const SchemeCase& c) {
    rig::Options o;
    o.scheme = c.scheme;
    o.settings = c.settings;
    o.text_settings = c.text_settings;
    o.bad = c.bad;
    o.active = c.active;
    // A row of another device size gets device models of that size (its
    // bad blocks may lie beyond the served device's).
    if (c.geometry.dev_blocks != rig::kBlocks) {
        const uint32_t blocks = c.geometry.dev_blocks;
        o.configure = [blocks](int, sim::SimNandConfig& cfg) {
            cfg.blocks = blocks;
            if (blocks > rig::kBlocks) cfg.ale_style = 3;  // three row cycles
        };
    }
    return o;
}

}  // namespace

BuiltScheme BuildRow(const SchemeCase& c) {
    BuiltScheme b;
    b.rig = std::make_unique<rig::Rig>(RowOptions(c));
    rig::Rig& r = *b.rig;
    r.host().ScriptFailAnswers(c.answers);
    if (!c.host_image.empty())
        r.SetImage(c.host_image);
    else if (c.make_host_image)
        r.SetImage(c.make_host_image());
    b.scheme = r.BuildScheme(c.scheme, c.geometry);
    b.raised = !b.scheme;
    if (b.scheme) {
        BadBlockMgr& s = *b.scheme;
        if (c.refuse_size != 0)
            r.host().mem_alloc_refuse = [size = c.refuse_size, nth = c.refuse_nth, n = 0](uint32_t z) mutable {
                return z == size && ++n == nth;
            };
        b.raised = !r.Run([&] {
            s.Initialize();
            s.NewImageDataNotify();
        });
        if (!b.raised) b.raised = !r.ScanReport(s, &b.stop) && b.stop == 0;
    }
    return b;
}

std::string CheckSchemeLevel(const SchemeCase& c) {
    std::string out;
    BuiltScheme b = BuildRow(c);
    rig::Rig& r = *b.rig;
    BBMgrPtr& s = b.scheme;
    const int stop = b.stop;
    const bool raised = b.raised;
    if (c.error.empty() && raised) out += "unexpected error: " + r.Errors();
    if (!c.error.empty()) {
        if (!raised)
            out += "no error; expected \"" + c.error + "\"\n";
        else if (r.LastError() != c.error)
            out += "error \"" + r.LastError() + "\"; expected \"" + c.error + "\"\n";
        else if (c.error_line != 0 && r.host().errors.back().line != c.error_line)
            out += "error at line " + std::to_string(r.host().errors.back().line) + "; expected line " +
                   std::to_string(c.error_line) + "\n";
    }
    if (c.scan_stops != (stop != 0))
        out += std::string("BadBlocksReadNotify ") + (stop ? "stopped" : "went on") + " (" + std::to_string(stop) +
               ")\n";
    if (!c.reports.empty() || (c.error.empty() && !c.scan_stops)) {
        const auto& got = r.host().fail_reports;
        bool same = got.size() == c.reports.size();
        for (size_t i = 0; same && i < got.size(); ++i)
            same = got[i].op == c.reports[i].op && got[i].mask == c.reports[i].mask;
        if (!same) {
            out += "failure reports:";
            for (const auto& f : got) out += " (op " + std::to_string(f.op) + ", mask " + Hex(f.mask) + ")";
            out += "; expected:";
            for (const auto& f : c.reports) out += " (op " + std::to_string(f.op) + ", mask " + Hex(f.mask) + ")";
            out += "\n";
        }
    }
    for (const std::string& line : c.log)
        if (!r.Logged(line)) out += "event log lacks \"" + line + "\"\n";
    for (const std::string& text : c.log_text)
        if (!r.LoggedText(text)) out += "event log lacks the text \"" + text + "\"\n";
    if (!out.empty() || !s || raised) {
        if (!out.empty()) {
            out += "event log:\n";
            for (const auto& l : r.host().evtlog) out += "  " + l + "\n";
        }
        return out;
    }
    for (const FlagCheck& f : c.flags)
        if (r.host().Flag(f.list, f.block) != f.value)
            out += "flag list " + std::to_string(f.list) + " block " + std::to_string(f.block) + " is " +
                   (f.value ? "clear" : "set") + "\n";
    if (c.prog_blocks && s->NumBlocksProgGet() != *c.prog_blocks)
        out += "NumBlocksProgGet " + std::to_string(s->NumBlocksProgGet()) + ", expected " +
               std::to_string(*c.prog_blocks) + "\n";
    if (c.read_blocks && s->NumBlocksReadGet() != *c.read_blocks)
        out += "NumBlocksReadGet " + std::to_string(s->NumBlocksReadGet()) + ", expected " +
               std::to_string(*c.read_blocks) + "\n";
    if (c.blocks && c.model) {
        const rig::Placement want = rig::Expected(c.model, c.bad, c.blocks);
        const rig::Placement got = r.Translate(*s, c.blocks);
        for (int d = 0; d < 4; ++d) {
            if (!(c.active & (1u << d))) continue;
            if (got[static_cast<size_t>(d)] != want[static_cast<size_t>(d)])
                out += "DUT " + std::to_string(d) + " placement\n  got:      " + Blocks(got[static_cast<size_t>(d)]) +
                       "\n  expected: " + Blocks(want[static_cast<size_t>(d)]) + "\n";
        }
        if (r.LastError() != "") out += "translation raised: " + r.Errors();
    }
    return out;
}

std::string CheckEndToEnd(const SchemeCase& c) {
    nandjob::JobOptions o;
    o.scheme = c.scheme;
    for (const auto& s : c.settings) {
        nandjob::Setting set;
        set.name = s.first;
        set.value = s.second;
        set.text = std::to_string(s.second);
        set.numeric = true;
        set.origin = "the row";
        o.settings.push_back(set);
    }
    for (const auto& s : c.text_settings) {
        nandjob::Setting set;
        set.name = s.first;
        set.text = s.second;
        set.numeric = nandjob::ParseUnsigned(s.second, &set.value);
        set.origin = "the row";
        o.settings.push_back(set);
    }
    o.sockets = rig::SocketMask(c.active);
    o.bad_blocks_given = true;
    for (int d = 0; d < 4; ++d) o.bad_blocks[static_cast<size_t>(rig::SocketOfDut(d) - 1)] = c.bad[static_cast<size_t>(d)];
    o.layout = false;
    o.progress = false;
    o.faults = c.faults;
    std::vector<uint8_t> made;
    if (c.make_job_image) made = c.make_job_image();
    const std::vector<uint8_t>& bytes = c.make_job_image ? made : c.job_image;
    nandjob::Image image =
        bytes.empty() ? nandjob::SampleImage(nandjob::ServedGeometry(), c.job_blocks)
                      : nandjob::ParseImage(bytes.data(), bytes.size(), nandjob::ServedGeometry(), "the row's image");
    for (const auto& e : c.job_erased)
        for (uint32_t b = e.first; b <= e.second && b < image.blocks; ++b)
            std::memset(const_cast<uint8_t*>(image.Page(b, 0)), 0xFF, rig::kBlockBytes);
    const rig::Placement want = rig::Expected(c.model ? c.model : rig::SkipModel(), c.bad, c.job_blocks);
    std::string out;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
        const uint8_t checked = static_cast<uint8_t>(c.active & ~c.job_fails);
        for (int d = 0; d < 4; ++d) {
            if (!(checked & (1u << d))) continue;
            const sim::SimNandDevice& dv = r.dev(d);
            for (uint32_t n = 0; n < c.job_blocks; ++n) {
                const uint32_t db = want[static_cast<size_t>(d)][n];
                if (db == rig::kNoBlock) continue;
                for (uint32_t p = 0; p < rig::kPages; ++p) {
                    const uint8_t* have = dv.PageData(db, p);
                    const uint8_t* exp = image.Page(n, p);
                    const bool same = have ? std::memcmp(have, exp, rig::kPageBytes) == 0
                                           : std::all_of(exp, exp + rig::kPageBytes, [](uint8_t v) { return v == 0xFF; });
                    if (!same) {
                        out += "DUT " + std::to_string(d) + " image block " + std::to_string(n) + " page " +
                               std::to_string(p) + " is not on device block " + std::to_string(db) + "\n";
                        p = rig::kPages;
                        n = c.job_blocks;
                    }
                }
            }
        }
        if (c.check_outside) {
            out += r.WrittenOutside(want, checked, c.also_written);
        }
        std::vector<rig::Violation> allowed = c.allowed;
        if (c.allow_bad_block_erase)
            for (int d = 0; d < 4; ++d)
                for (uint32_t b : c.bad[static_cast<size_t>(d)]) allowed.push_back(rig::EraseOfBad(d, b));
        const std::string v = r.UnexpectedViolations(allowed);
        if (!v.empty()) out += "violations:\n" + v;
        if (r.ProtocolErrors() != 0) out += "protocol errors: " + std::to_string(r.ProtocolErrors()) + "\n";
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    for (int d = 0; d < 4; ++d) {
        if (!(c.active & (1u << d))) continue;
        const bool passed = rep.sockets[static_cast<size_t>(rig::SocketOfDut(d) - 1)].passed;
        const bool should = !(c.job_fails & (1u << d));
        if (passed != should)
            out += "DUT " + std::to_string(d) + " (Skt" + std::to_string(rig::SocketOfDut(d)) + ") " +
                   (passed ? "passed" : "failed") + "\n";
    }
    const int want_status = c.job_fails ? nandjob::kExitDeviceFail : nandjob::kExitPass;
    if (rep.status != want_status) {
        out += "job status " + std::to_string(rep.status) + "\n";
        for (const auto& n : rep.notes) out += "  " + n + "\n";
        for (const auto& op : rep.operations)
            if (op.raised) out += "  " + op.name + " raised: " + op.error.message + "\n";
    }
    for (const std::string& line : c.log)
        if (std::find(rep.evtlog.begin(), rep.evtlog.end(), line) == rep.evtlog.end())
            out += "job event log lacks \"" + line + "\"\n";
    return out;
}

void EraseImageBlocks(rig::Rig& r, const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    std::vector<uint8_t>& image = r.image;
    const uint32_t blocks = static_cast<uint32_t>(image.size() / rig::kBlockBytes);
    for (const auto& e : ranges)
        for (uint32_t b = e.first; b <= e.second && b < blocks; ++b)
            std::fill(image.begin() + static_cast<std::ptrdiff_t>(rig::Rig::Offset(b, 0)),
                      image.begin() + static_cast<std::ptrdiff_t>(rig::Rig::Offset(b + 1, 0)), 0xFF);
    // Into the storage the host holds already.
    r.host().SetImage(image.data(), image.size());
}

void EraseImageBlocks(rig::Rig& r, uint32_t first, uint32_t last) { EraseImageBlocks(r, {{first, last}}); }

std::vector<RowRef> KeepRows(std::vector<SchemeCase>&& rows) {
    // Only ever added to (during registration, before any test runs); a
    // moved vector keeps its elements where they are.
    static std::deque<std::vector<SchemeCase>> kept;
    kept.push_back(std::move(rows));
    std::vector<RowRef> out;
    out.reserve(kept.back().size());
    for (const SchemeCase& c : kept.back()) out.emplace_back(&c);
    return out;
}

std::vector<RowRef> EndToEndRows(std::vector<SchemeCase>&& rows) {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const SchemeCase& c) { return !c.end_to_end; }), rows.end());
    return KeepRows(std::move(rows));
}

std::vector<RowRef> EndToEndRows(const std::vector<SchemeCase>& rows) {
    std::vector<SchemeCase> jobs;
    for (const SchemeCase& c : rows)
        if (c.end_to_end) jobs.push_back(c);
    return KeepRows(std::move(jobs));
}

}  // namespace rigtest

TEST_P(SchemeRows, SchemeLevel) { EXPECT_EQ(rigtest::CheckSchemeLevel(*GetParam()), ""); }

TEST_P(SchemeJobs, EndToEnd) { EXPECT_EQ(rigtest::CheckEndToEnd(*GetParam()), ""); }

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SchemeRows);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SchemeJobs);
