// The table of scheme cases: one row is a scheme with its settings, the
// factory bad blocks of each DUT and the DUTs that take part, and what a user
// must get: the device block of each image block per DUT (from a small model
// of the scheme's rule in the test, never from the scheme), the block flags,
// the failure reports, the event-log lines and the error, if any.
//
// Every row is built by id through the registry on the rig, its bad blocks
// reported as the power-up scan does (rig::Rig::SchemeUp), and checked; a row
// with `end_to_end` set also runs a whole job (erase, blank check, program,
// verify) through nandjob::RunJob on four simulated devices and checks the
// bytes on each device against the model, with no violation of the device
// models except the row's `allowed` ones.
//
// Adding rows for a scheme (a file of its own under tests/):
//   #include "rig/SchemeTable.h"
//   const rigtest::SchemeCase kRows[] = {
//       rigtest::SchemeCase("FooPlain", 0x123).Bad({{3}, {}, {7, 8}, {}}).Blocks(40)
//           .Model(rig::SkipModel()).EndToEnd(),
//       rigtest::SchemeCase("FooShort", 0x123).Set("Foo: size", 4).Bad(...)
//           .Fails("the scheme's message").Report(AlgorithmTypes::READ, 0x4),
//   };
//   INSTANTIATE_TEST_SUITE_P(Foo, SchemeRows, ::testing::ValuesIn(kRows), rigtest::RowName);
//   INSTANTIATE_TEST_SUITE_P(Foo, SchemeJobs, ::testing::ValuesIn(rigtest::EndToEndRows(kRows)),
//                            rigtest::RowName);
// More per row: .Fails(message, line) (the error with its source line),
// .RefuseAlloc(size, nth) (a host MemAlloc that answers null),
// .Active(dut_mask), .Answers({0}) (the host's answers to the
// failure reports) with .ScanStops(), .Flag(list, block, value), .LogText(long
// text), .Geometry(g), .HostImage(bytes, or a function that makes them when
// the row runs) (the image the host holds for a scheme that reads its tables
// from it); end to end .JobFails(dut_mask), .Fault(ProgramFail(
// socket, block, page)), .AlsoWritten(dut, block) for a scheme's own blocks,
// .Allow(rig::Fill(dut, block)) and .AllowBadBlockErase() for expected
// violations, .JobImage(bytes), .JobErased(first, last) and
// .JobDataOnlyIn(partitions) (the sample with blocks erased that the scheme
// takes out of the job).  ForMasks(rows, masks) repeats rows over DUT
// masks; BuildRow(row) hands back the rig and the scheme after the scan for
// checks of a test's own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "job_options.h"
#include "rig/Models.h"
#include "rig/Rig.h"

namespace rigtest {

struct FlagCheck {
    int list;
    uint32_t block;
    bool value;
};

struct ReportCheck {
    AlgorithmTypes::DEV_OP_E op;
    uint8_t mask;  // DUT bits
};

// Device faults of a job, by socket 1-4 (block and page of the device).
inline nandjob::FaultSpec ProgramFail(int socket, uint32_t block, uint32_t page) {
    nandjob::FaultSpec f;
    f.kind = nandjob::FaultSpec::kProgramFail;
    f.socket = socket;
    f.block = block;
    f.page = page;
    return f;
}
inline nandjob::FaultSpec EraseFail(int socket, uint32_t block) {
    nandjob::FaultSpec f;
    f.kind = nandjob::FaultSpec::kEraseFail;
    f.socket = socket;
    f.block = block;
    return f;
}
inline nandjob::FaultSpec BitFlips(int socket, uint32_t block, uint32_t page, std::vector<uint32_t> bits) {
    nandjob::FaultSpec f;
    f.kind = nandjob::FaultSpec::kBitFlips;
    f.socket = socket;
    f.block = block;
    f.page = page;
    f.bits = std::move(bits);
    return f;
}

struct SchemeCase {
    SchemeCase() = default;
    SchemeCase(std::string row_name, uint32_t scheme_id) : name(std::move(row_name)), scheme(scheme_id) {}

    std::string name;  // the test's name: letters, digits, underscores
    uint32_t scheme = rig::kSchemeSkip;
    std::vector<std::pair<std::string, uint32_t>> settings;
    std::vector<std::pair<std::string, std::string>> text_settings;
    std::array<std::vector<uint32_t>, 4> bad;  // by DUT
    uint8_t active = 0xF;                      // DUTs that take part
    rig::SchemeGeometry geometry;
    // Placement: image blocks [0, blocks) against the model (none: not
    // checked).  Only the DUTs that take part are compared.
    uint32_t blocks = 0;
    rig::Model model;
    std::optional<uint32_t> prog_blocks;  // NumBlocksProgGet
    std::optional<uint32_t> read_blocks;  // NumBlocksReadGet
    // The error the scheme raises (building, Initialize or the scan report:
    // "" none); `scan_stops`: BadBlocksReadNotify answers stop.
    std::string error;
    int error_line = 0;  // the source line the error carries (0: not checked)
    bool scan_stops = false;
    // The image the host holds at the scheme level (schemes that read
    // tables or headers from it); none when empty.
    std::vector<uint8_t> host_image;
    // Or the image made when the row runs (a large one made while the rows
    // are registered would be made in every test process).
    std::function<std::vector<uint8_t>()> make_host_image;
    // Host memory the scheme does not get: the `refuse_nth` MemAlloc of
    // `refuse_size` bytes from Initialize on answers null (size 0: none).
    uint32_t refuse_size = 0;
    int refuse_nth = 1;
    std::vector<int> answers;          // the host's answers to the failure reports, in order
    std::vector<ReportCheck> reports;  // SocketFailReport calls, in order (checked when set or error-free)
    std::vector<FlagCheck> flags;
    std::vector<std::string> log;       // event-log lines that must be there
    std::vector<std::string> log_text;  // long texts posted in 85-character pieces
    // End to end: a job of `job_blocks` sample blocks (or of `job_image`,
    // whole blocks of the served geometry) through nandjob::RunJob.
    bool end_to_end = false;
    uint32_t job_blocks = 16;
    std::vector<uint8_t> job_image;
    // Or the image made when the job runs: a row's image made while the
    // rows are registered would be made in every test process.
    std::function<std::vector<uint8_t>()> make_job_image;
    std::vector<nandjob::FaultSpec> faults;  // injected into the job's devices (socket 1-4)
    std::vector<rig::Violation> allowed;  // violations the job may show (fills, marks)
    bool allow_bad_block_erase = false;   // the job's erase may erase factory bad blocks
    // Device blocks the scheme writes besides the image's (tables, maps,
    // headers), by DUT; with `check_outside` off nothing else is checked.
    std::vector<std::pair<int, uint32_t>> also_written;
    bool check_outside = true;
    // DUTs whose sockets the job fails (the others must pass and hold the
    // image); 0: the job passes.
    uint8_t job_fails = 0;
    // Image blocks [first, last] of the job's sample erased (blocks the
    // scheme takes out of the job hold no data).
    std::vector<std::pair<uint32_t, uint32_t>> job_erased;

    SchemeCase& Set(const std::string& n, uint32_t v) {
        settings.emplace_back(n, v);
        return *this;
    }
    SchemeCase& SetText(const std::string& n, const std::string& v) {
        text_settings.emplace_back(n, v);
        return *this;
    }
    SchemeCase& Bad(std::array<std::vector<uint32_t>, 4> by_dut) {
        bad = std::move(by_dut);
        return *this;
    }
    SchemeCase& Active(uint8_t duts) {
        active = duts;
        return *this;
    }
    SchemeCase& Geometry(const rig::SchemeGeometry& g) {
        geometry = g;
        return *this;
    }
    SchemeCase& Blocks(uint32_t n) {
        blocks = n;
        return *this;
    }
    SchemeCase& Model(rig::Model m) {
        model = std::move(m);
        return *this;
    }
    SchemeCase& ProgBlocks(uint32_t n) {
        prog_blocks = n;
        return *this;
    }
    SchemeCase& ReadBlocks(uint32_t n) {
        read_blocks = n;
        return *this;
    }
    SchemeCase& Fails(const std::string& message) {
        error = message;
        return *this;
    }
    SchemeCase& Fails(const std::string& message, int line) {
        error = message;
        error_line = line;
        return *this;
    }
    SchemeCase& RefuseAlloc(uint32_t size, int nth = 1) {
        refuse_size = size;
        refuse_nth = nth;
        return *this;
    }
    SchemeCase& ScanStops() {
        scan_stops = true;
        return *this;
    }
    SchemeCase& Answers(std::vector<int> a) {
        answers = std::move(a);
        return *this;
    }
    SchemeCase& Report(AlgorithmTypes::DEV_OP_E op, uint8_t dut_mask) {
        reports.push_back({op, dut_mask});
        return *this;
    }
    SchemeCase& Flag(int list, uint32_t block, bool value) {
        flags.push_back({list, block, value});
        return *this;
    }
    SchemeCase& Log(const std::string& line) {
        log.push_back(line);
        return *this;
    }
    SchemeCase& LogText(const std::string& text) {
        log_text.push_back(text);
        return *this;
    }
    SchemeCase& EndToEnd(uint32_t sample_blocks = 16) {
        end_to_end = true;
        job_blocks = sample_blocks;
        return *this;
    }
    SchemeCase& AllowBadBlockErase() {
        allow_bad_block_erase = true;
        return *this;
    }
    SchemeCase& AlsoWritten(int dut, uint32_t device_block) {
        also_written.emplace_back(dut, device_block);
        return *this;
    }
    SchemeCase& NoOutsideCheck() {
        check_outside = false;
        return *this;
    }
    SchemeCase& JobFails(uint8_t duts) {
        job_fails = duts;
        return *this;
    }
    // A device fault in the job (ProgramFail, EraseFail, BitFlips above).
    SchemeCase& Fault(const nandjob::FaultSpec& f) {
        faults.push_back(f);
        return *this;
    }
    SchemeCase& JobErased(uint32_t first, uint32_t last) {
        job_erased.emplace_back(first, last);
        return *this;
    }
    // Only the used partitions' data blocks of the job's sample hold data
    // (OutsideData below).
    template <class P>
    SchemeCase& JobDataOnlyIn(const std::vector<P>& parts, uint32_t offset = 0);
    SchemeCase& HostImage(std::vector<uint8_t> bytes) {
        host_image = std::move(bytes);
        return *this;
    }
    SchemeCase& HostImage(std::function<std::vector<uint8_t>()> make) {
        make_host_image = std::move(make);
        return *this;
    }
    SchemeCase& JobImage(std::vector<uint8_t> bytes) {
        job_image = std::move(bytes);
        job_blocks = static_cast<uint32_t>(job_image.size() / rig::kBlockBytes);
        return *this;
    }
    // An image of `blocks` whole blocks made by `make` when the job runs.
    SchemeCase& JobImage(std::function<std::vector<uint8_t>()> make, uint32_t blocks) {
        make_job_image = std::move(make);
        job_blocks = blocks;
        return *this;
    }
    SchemeCase& Allow(const rig::Violation& v) {
        allowed.push_back(v);
        return *this;
    }
};

// The blocks outside the used partitions' data: the partitions (fields
// start and length, in ascending order; start 0xFFFFFFFF: unused) hold
// data from start + offset to start + offset + length - 1; the ranges
// between, below and above them (the last one open: up to 0xFFFFFFFF).
template <class P>
std::vector<std::pair<uint32_t, uint32_t>> OutsideData(const std::vector<P>& parts, uint32_t offset = 0) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t b = 0;
    for (const P& p : parts) {
        if (static_cast<uint32_t>(p.start) == 0xFFFFFFFFu) continue;
        const uint32_t start = static_cast<uint32_t>(p.start) + offset;
        if (start > b) out.emplace_back(b, start - 1);
        b = start + static_cast<uint32_t>(p.length);
    }
    out.emplace_back(b, 0xFFFFFFFFu);
    return out;
}

template <class P>
SchemeCase& SchemeCase::JobDataOnlyIn(const std::vector<P>& parts, uint32_t offset) {
    for (const auto& e : OutsideData(parts, offset)) JobErased(e.first, e.second);
    return *this;
}

// The rig's image (rig::Rig::image) with blocks [first, last] (or each of
// the ranges) erased, handed to the host again.
void EraseImageBlocks(rig::Rig& r, uint32_t first, uint32_t last);
void EraseImageBlocks(rig::Rig& r, const std::vector<std::pair<uint32_t, uint32_t>>& ranges);

// The rig's image with only the partitions' data blocks holding data: a
// scheme takes the others out of the job, and refuses data there.
template <class P>
void KeepDataOnlyIn(rig::Rig& r, const std::vector<P>& parts, uint32_t offset = 0) {
    EraseImageBlocks(r, OutsideData(parts, offset));
}

// A row as the scheme suites take it: a pointer to a row that lives for the
// whole process.  gtest keeps several copies of every parameter while it
// registers the tests, and it registers all of them in every test process
// (CTest runs each test in a process of its own), so the parameter is kept
// to a pointer: a table's rows are built once and never copied.
class RowRef {
public:
    explicit RowRef(const SchemeCase* row) : row_(row) {}
    const SchemeCase& operator*() const { return *row_; }
    const SchemeCase* operator->() const { return row_; }
    operator const SchemeCase&() const { return *row_; }

private:
    const SchemeCase* row_;
};

inline void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const RowRef& r, std::ostream* os) { *os << r->name; }

// The test name of a row (the INSTANTIATE lines' name generator).
struct RowNameFn {
    std::string operator()(const ::testing::TestParamInfo<RowRef>& i) const { return i.param->name; }
    std::string operator()(const ::testing::TestParamInfo<SchemeCase>& i) const { return i.param.name; }
};
inline constexpr RowNameFn RowName{};

// Rows handed over by value (a table built by a function, ForMasks) are
// moved here and kept until the process ends; the refs point at them.
std::vector<RowRef> KeepRows(std::vector<SchemeCase>&& rows);

template <size_t N>
std::vector<RowRef> RefsOf(const SchemeCase (&rows)[N]) {
    std::vector<RowRef> out;
    out.reserve(N);
    for (const SchemeCase& c : rows) out.emplace_back(&c);
    return out;
}

// A row's scheme built by id on a rig of the row's options, initialised and
// told the bad blocks as the power-up scan does, for checks of a test's own
// (mark tables, maps).  `scheme` is null when building raised.
struct BuiltScheme {
    std::unique_ptr<rig::Rig> rig;
    BBMgrPtr scheme;   // destroyed before the rig
    bool raised = false;  // building, Initialize or the scan report raised
    int stop = 0;         // BadBlocksReadNotify's answer
};
BuiltScheme BuildRow(const SchemeCase& c);

// The checks of one row: "" when the scheme does what the row says, else
// every difference.  Also usable from a test of its own.
std::string CheckSchemeLevel(const SchemeCase& c);
std::string CheckEndToEnd(const SchemeCase& c);

// Each row once for each DUT mask, the mask's hex digit added to its name
// (a mask that leaves a row's DUT with bad blocks out changes only what that
// DUT's model is compared on: rows whose expectations depend on the mask,
// reports say, are better written out).
template <size_t N>
std::vector<SchemeCase> ForMasks(const SchemeCase (&rows)[N], const std::vector<uint8_t>& masks) {
    static const char kHex[] = "0123456789ABCDEF";
    std::vector<SchemeCase> out;
    for (const SchemeCase& c : rows)
        for (uint8_t m : masks) {
            SchemeCase r = c;
            r.active = m;
            r.name += std::string("_Duts") + kHex[m & 0xF];
            out.push_back(std::move(r));
        }
    return out;
}

// The rows of a table that also run end to end.
template <size_t N>
std::vector<RowRef> EndToEndRows(const SchemeCase (&rows)[N]) {
    std::vector<RowRef> out;
    for (const SchemeCase& c : rows)
        if (c.end_to_end) out.emplace_back(&c);
    return out;
}
std::vector<RowRef> EndToEndRows(std::vector<SchemeCase>&& rows);
std::vector<RowRef> EndToEndRows(const std::vector<SchemeCase>& rows);

}  // namespace rigtest

// `::testing::ValuesIn` of scheme rows, as the INSTANTIATE lines write it,
// hands the suites refs to the rows instead of copies: a table (an array or
// a vector at namespace scope, which lives for the whole process) by
// pointers into it, a vector returned by a function moved into the kept
// rows.  (More specialised than gtest's own templates, so these are the
// ones chosen.)
namespace testing {
template <size_t N>
internal::ParamGenerator<rigtest::RowRef> ValuesIn(const rigtest::SchemeCase (&rows)[N]) {
    return ValuesIn(rigtest::RefsOf(rows));
}
inline internal::ParamGenerator<rigtest::RowRef> ValuesIn(const std::vector<rigtest::SchemeCase>& rows) {
    std::vector<rigtest::RowRef> refs;
    refs.reserve(rows.size());
    for (const rigtest::SchemeCase& c : rows) refs.emplace_back(&c);
    return ValuesIn(refs);
}
inline internal::ParamGenerator<rigtest::RowRef> ValuesIn(std::vector<rigtest::SchemeCase>&& rows) {
    return ValuesIn(rigtest::KeepRows(std::move(rows)));
}
inline internal::ParamGenerator<rigtest::RowRef> ValuesIn(const std::vector<rigtest::SchemeCase>&& rows) {
    return ValuesIn(rigtest::KeepRows(std::vector<rigtest::SchemeCase>(rows)));
}
}  // namespace testing

// The suites every scheme's rows instantiate: SchemeRows for the scheme
// level, SchemeJobs for the rows that also run end to end.  GetParam() is a
// RowRef: *GetParam() is the row.
class SchemeRows : public ::testing::TestWithParam<rigtest::RowRef> {};
class SchemeJobs : public ::testing::TestWithParam<rigtest::RowRef> {};
