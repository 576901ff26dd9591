#include "job.h"

#include <chrono>
#include <cstring>

#include "FlashAlg64.h"
#include "ImagePageInfo.h"
#include "stdnand.h"
#include "job_errors.h"
#include "rig.h"
#include "scheme_catalogue.h"

namespace nandjob {

namespace {

const char* const kSchemeSetting = "Bad block handling type";

uint8_t DutBit(int socket) { return static_cast<uint8_t>(1u << (4 - socket)); }

uint8_t ActiveSockets(sim::SimHost& host) {
    uint8_t bits = 0;
    for (int s = 1; s <= 4; ++s)
        if (host.SocketActive(s)) bits = static_cast<uint8_t>(bits | (1u << (s - 1)));
    return bits;
}

// The window the host hands in: `count` image blocks from `first`, over a
// buffer that holds the whole image at image offset 0.
ImagePageInfo MakeWindow(uint8_t* image_base, const Geometry& g, uint32_t first, uint32_t count, bool stream) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    const uint64_t offset = static_cast<uint64_t>(first) * g.block_bytes();
    w.beg_data_p = image_base + offset;
    w.end_data_p = w.beg_data_p + static_cast<uint64_t>(count) * g.block_bytes() - 1;
    w.ImageOffsetSet(offset);
    w.beg_block = first;
    w.num_blocks = count;
    w.host_14 = 0;
    w.host_15 = 1;
    w.host_16 = 1;
    w.host_18 = 1;
    w.host_1a = 0;
    w.src_kind = stream ? IPI_SRC_MASS_STORAGE : IPI_SRC_BUFFER;
    w.stream_pos = stream ? offset : IPI_STREAM_POS_NONE;
    return w;
}

sim::SimSocketBoard::Counters Delta(const sim::SimSocketBoard::Counters& a, const sim::SimSocketBoard::Counters& b) {
    sim::SimSocketBoard::Counters d;
    d.command = b.command - a.command;
    d.address = b.address - a.address;
    d.data_write = b.data_write - a.data_write;
    d.data_read = b.data_read - a.data_read;
    d.status_poll = b.status_poll - a.status_poll;
    d.readback = b.readback - a.readback;
    d.bus_drive = b.bus_drive - a.bus_drive;
    d.reg_read = b.reg_read - a.reg_read;
    d.reg_write = b.reg_write - a.reg_write;
    d.mem_read = b.mem_read - a.mem_read;
    d.mem_write = b.mem_write - a.mem_write;
    d.sm_ops = b.sm_ops - a.sm_ops;
    d.sm_cycles = b.sm_cycles - a.sm_cycles;
    d.sm_status_reads = b.sm_status_reads - a.sm_status_reads;
    d.loader_loads = b.loader_loads - a.loader_loads;
    d.loader_sectors = b.loader_sectors - a.loader_sectors;
    d.cpu_cycles_with_sm_pins = b.cpu_cycles_with_sm_pins - a.cpu_cycles_with_sm_pins;
    return d;
}

class JobDriver {
public:
    JobDriver(const JobOptions& o, const Image& image, const JobHooks& hooks, Rig& rig, JobReport& r)
        : m_o(o), m_image(image), m_hooks(hooks), m_rig(rig), m_host(rig.host()), m_r(r) {}

    void Run();

private:
    template <typename F>
    bool Step(const std::string& name, unsigned op, F&& call, int read_socket = 0);
    OP_RESULT_E Windows(const std::function<OP_RESULT_E(ImagePageInfo&)>& call, uint8_t* base, const char* what,
                        bool stream);
    void Progress(const std::string& text) {
        if (m_hooks.progress) m_hooks.progress(text);
    }
    bool StillGoing(const OperationRecord& rec);

    const JobOptions& m_o;
    const Image& m_image;
    const JobHooks& m_hooks;
    Rig& m_rig;
    sim::SimHost& m_host;
    JobReport& m_r;
    VaskAlgorithm* m_alg = nullptr;
    FlashAlg64* m_flash = nullptr;
    bool m_go_on = true;
    std::vector<uint8_t> m_window_image;  // the host's copy of the image that windows point into
};

template <typename F>
bool JobDriver::Step(const std::string& name, unsigned op, F&& call, int read_socket) {
    OperationRecord rec;
    rec.name = name;
    rec.op = op;
    rec.read_socket = read_socket;
    rec.active_before = ActiveSockets(m_host);
    const size_t reports_before = m_host.fail_reports.size();
    const size_t errors_before = m_host.errors.size();
    Progress(name + " ...");
    const auto t0 = std::chrono::steady_clock::now();
    const sim::SimSocketBoard::Counters bus_before = m_rig.programmer().board().counters;
    std::array<sim::SimNandCounters, 4> dev_before{};
    for (int s = 1; s <= 4; ++s)
        if (m_rig.device(s)) dev_before[static_cast<size_t>(s - 1)] = m_rig.device(s)->counters();
    // The algorithm asks for each block's flag as it walks the blocks; a
    // long operation shows how far it has got about once a second.
    auto next_note = t0 + std::chrono::seconds(1);
    const uint32_t of = (op == kOpProgram || op == kOpVerify || op == kOpRead) ? m_image.blocks : 0;
    if (m_hooks.progress) {
        m_host.block_flag_observer = [&, name, of](int, uint32_t block) {
            const auto now = std::chrono::steady_clock::now();
            if (now < next_note) return;
            next_note = now + std::chrono::seconds(1);
            Progress(name + ": block " + std::to_string(block) + (of ? " of " + std::to_string(of) : std::string()));
        };
    }
    using R = decltype(call());
    if constexpr (std::is_same_v<R, OP_RESULT_E>) {
        auto result = m_host.Call(call);
        if (result) {
            rec.has_result = true;
            rec.result = *result;
        }
    } else if constexpr (std::is_same_v<R, bool>) {
        auto result = m_host.Call(call);
        if (result) rec.id_check_passed = *result;
    } else {
        m_host.Call(call);
    }
    rec.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m_host.block_flag_observer = nullptr;
    rec.bus = Delta(bus_before, m_rig.programmer().board().counters);
    for (int s = 1; s <= 4; ++s) {
        if (!m_rig.device(s)) continue;
        const sim::SimNandCounters& a = dev_before[static_cast<size_t>(s - 1)];
        const sim::SimNandCounters& b = m_rig.device(s)->counters();
        rec.page_programs = std::max<uint64_t>(rec.page_programs, b.programs - a.programs);
        rec.page_reads = std::max<uint64_t>(rec.page_reads, b.page_reads - a.page_reads);
        rec.block_erases = std::max<uint64_t>(rec.block_erases, b.erases - a.erases);
    }
    if (m_host.errors.size() > errors_before) {
        rec.raised = true;
        rec.error = m_host.errors.back();
    }
    rec.reports.assign(m_host.fail_reports.begin() + static_cast<std::ptrdiff_t>(reports_before),
                       m_host.fail_reports.end());
    rec.active_after = ActiveSockets(m_host);
    char tail[96];
    std::snprintf(tail, sizeof tail, " %s (%.2f s)",
                  rec.raised ? "raised an error"
                  : rec.has_result ? (rec.result == OP_PASS ? "passed" : "failed")
                  : rec.id_check_passed ? "done" : "failed",
                  rec.seconds);
    Progress(name + tail);
    m_r.operations.push_back(rec);
    return !rec.raised;
}

OP_RESULT_E JobDriver::Windows(const std::function<OP_RESULT_E(ImagePageInfo&)>& call, uint8_t* base,
                               const char* what, bool stream) {
    const Geometry& g = m_image.geometry;
    const uint32_t step = m_o.window_blocks ? m_o.window_blocks : m_image.blocks;
    for (uint32_t first = 0; first < m_image.blocks; first += step) {
        const uint32_t count = std::min(step, m_image.blocks - first);
        ImagePageInfo w = MakeWindow(base, g, first, count, stream);
        if (stream && first == 0) {
            // The host positions its mass storage at the image's start before
            // an operation streams from it, which primes the FPGA's loader.
            uint64_t status = 1, position = w.ImageOffset(), aux = 0;
            m_host.ImageStreamCtrl(IMAGE_STREAM_SEEK, &status, &position, &aux);
        }
        if (step < m_image.blocks)
            Progress(std::string(what) + ": blocks " + std::to_string(first) + "-" + std::to_string(first + count - 1) +
                     " of " + std::to_string(m_image.blocks));
        const OP_RESULT_E r = call(w);
        if (r != OP_PASS) return r;
    }
    return OP_PASS;
}

bool JobDriver::StillGoing(const OperationRecord& rec) {
    if (rec.raised || (rec.has_result && rec.result != OP_PASS) || !rec.id_check_passed) {
        m_r.notes.push_back(rec.name + " did not pass: the job's remaining operations were left out");
        return false;
    }
    if (ActiveSockets(m_host) == 0) {
        m_r.notes.push_back("no socket was left after " + rec.name + ": the job's remaining operations were left out");
        return false;
    }
    return true;
}

void JobDriver::Run() {
    // The served part comes through the load module's hand-over; the module
    // built for the test definition builds the algorithm from those records
    // at start-up and the hand-over gives it the host (the rig does both).
    const bool loaded = m_o.device == DeviceKind::kServed;
    m_alg = m_rig.Build() ? static_cast<VaskAlgorithm*>(static_cast<FlashAlg*>(m_rig.nand())) : nullptr;
    m_r.handed_over = m_alg != nullptr;
    if (m_alg == nullptr) {
        m_r.notes.push_back(loaded ? "the module did not answer the hand-over signal"
                                   : "the algorithm could not be built from the test definition");
        return;
    }
    // The host checks what it was handed before it drives the paging view.
    auto type = m_host.Call([&] { return static_cast<uint32_t>(m_alg->AlgoTypeGet()); });
    auto api = m_host.Call([&] { return static_cast<int>(m_alg->APITypeGet()); });
    const uint32_t family = type ? (*type & ~static_cast<uint32_t>(AlgorithmTypes::ALGO_TYPE_ALIGNED_BUF)) : 0;
    if (family != AlgorithmTypes::ALGO_TYPE_FLASH64 || !api || *api != PROG_API_FLASH) {
        m_r.notes.push_back("the module's algorithm is not a paged flash algorithm (type " + std::to_string(family) +
                            "); nothing was run");
    } else {
        m_flash = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(m_alg));
        AlgImagePaging* paging = m_flash;
        m_window_image = m_image.bytes;
        uint8_t* image_base = m_window_image.data();

        const bool program_job = (m_o.operations & kOpProgram) != 0;
        if (Step("Initialize", 0, [&] { m_alg->Initialize(); })) {
            auto paged = m_host.Call([&] { return paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr); });
            if (!paged || !*paged) {
                m_r.notes.push_back("the algorithm does not take image windows; nothing was run");
                m_go_on = false;
            }
            if (m_go_on && m_o.fpga == FpgaVariant::kSuperBoost) {
                void* out = nullptr;
                auto sb = m_host.Call([&] { return paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, &out); });
                m_r.super_boost_windows = sb && *sb;
                if (!m_r.super_boost_windows)
                    m_r.notes.push_back("the algorithm does not take Super-Boost for this job: the image went as a buffer");
            }
            const bool powered = m_go_on;
            if (m_go_on) m_go_on = Step("PowerUp", 0, [&] { m_alg->PowerUp(); }) && StillGoing(m_r.operations.back());

            auto device_op = [&](unsigned op, const char* name, uint32_t cur_op, auto&& call) {
                if (!(m_o.operations & op) || !m_go_on) return;
                m_host.SetCurOpCode(cur_op);
                Step(name, op, call);
                m_go_on = StillGoing(m_r.operations.back());
            };
            const bool pv = program_job && (m_o.operations & kOpVerify);
            device_op(kOpIdCheck, "IDCheck", 0, [&] { return m_flash->IDCheck(); });
            device_op(kOpErase, "Erase", 0, [&] { return m_flash->Erase(); });
            device_op(kOpBlankCheck, "BlankCheck", 0, [&] { return m_flash->BlankCheck(); });
            device_op(kOpProgram, "Program", pv ? CUR_OP_PROGRAM_VERIFY : CUR_OP_PROGRAM, [&] {
                return Windows([&](ImagePageInfo& w) { return paging->Program(w); }, image_base, "program",
                               m_r.super_boost_windows);
            });
            device_op(kOpVerify, "Verify", pv ? CUR_OP_PROGRAM_VERIFY : CUR_OP_READ_VERIFY, [&] {
                return Windows([&](ImagePageInfo& w) { return paging->Verify(w); }, image_base, "verify",
                               m_r.super_boost_windows);
            });
            if ((m_o.operations & kOpRead) && m_go_on) {
                m_host.SetCurOpCode(0);
                for (int s = 1; s <= 4 && m_go_on; ++s) {
                    if (!m_host.SocketActive(s)) continue;
                    std::vector<uint8_t> buffer(m_image.bytes.size(), 0xFF);
                    m_host.read_socket = s;
                    Step("Read socket " + std::to_string(s), kOpRead,
                         [&] {
                             // Read-back goes into a buffer of the host's, never the stream.
                             return Windows([&](ImagePageInfo& w) { return paging->Read(w); }, buffer.data(), "read",
                                            false);
                         },
                         s);
                    const OperationRecord& rec = m_r.operations.back();
                    if (!rec.raised && rec.has_result && rec.result == OP_PASS) {
                        SocketSummary& sum = m_r.sockets[static_cast<size_t>(s - 1)];
                        sum.read_back = true;
                        const size_t pb = m_image.geometry.page_bytes();
                        for (size_t off = 0; off < buffer.size(); off += pb)
                            if (std::memcmp(buffer.data() + off, m_image.bytes.data() + off, pb) != 0)
                                ++sum.read_back_differing_pages;
                        if (m_hooks.read_back) m_hooks.read_back(s, buffer);
                    }
                    m_go_on = StillGoing(rec);
                }
            }
            if (powered) {
                m_host.SetCurOpCode(0);
                Step("PowerDown", 0, [&] { m_alg->PowerDown(); });
            }
        }
    }
    m_r.destroyed = m_rig.Destroy();
    if (!m_r.destroyed)
        m_r.notes.push_back(loaded ? "the module did not answer the destroy signal"
                                   : "destroying the algorithm raised an error");
}

}  // namespace

const char* SocketStateName(SocketState s) {
    switch (s) {
        case SocketState::kNotRun: return "-";
        case SocketState::kOut: return "out";
        case SocketState::kPass: return "pass";
        case SocketState::kFail: return "FAIL";
        case SocketState::kError: return "ERROR";
    }
    return "?";
}

std::vector<Setting> EffectiveSettings(const JobOptions& options) {
    std::vector<Setting> merged;
    auto put = [&](const Setting& s) {
        for (Setting& m : merged)
            if (m.name == s.name) {
                m = s;
                return;
            }
        merged.push_back(s);
    };
    for (const Setting& s : options.settings) put(s);
    bool has_scheme = false;
    for (const Setting& s : merged) has_scheme = has_scheme || s.name == kSchemeSetting;
    if (options.scheme || !has_scheme) {
        Setting s;
        s.name = kSchemeSetting;
        s.value = options.scheme.value_or(1);
        s.text = std::to_string(s.value);
        s.numeric = true;
        s.origin = options.scheme ? "--scheme" : "the default scheme";
        put(s);
    }
    return merged;
}

JobReport RunJob(const JobOptions& options, const Image& image, const JobHooks& hooks) {
    JobReport r;
    r.image_origin = image.origin;
    r.image_blocks = image.blocks;
    r.fpga = options.fpga;
    const std::vector<Setting> settings = EffectiveSettings(options);
    for (const Setting& s : settings)
        if (s.name == kSchemeSetting) r.scheme = s.value;
    for (const SchemeEntry& e : RegisteredSchemes())
        if (e.id == r.scheme) r.scheme_name = e.name;

    Rig rig(options, hooks.echo_debug);
    sim::SimHost& host = rig.host();
    for (const Setting& s : settings) {
        if (s.numeric) host.SetSetting(s.name, s.value);
        host.SetSettingText(s.name, s.text);
    }
    host.SetImage(image.bytes);
    host.SetInfoString(18, std::to_string(image.data_bytes));
    host.SetJobType((options.operations & kOpProgram) ? JOB_TYPE_PROGRAM : 0);
    host.SetFailPolicy(options.on_fail == FailAnswer::kStop ? sim::SimHost::FailPolicy::kStop
                                                             : sim::SimHost::FailPolicy::kGoOnWhileActive);
    // Every block is erased; the image's blocks take part in the rest.
    const Geometry& g = image.geometry;
    host.SetBlockFlagCount(g.blocks);
    for (uint32_t b = image.blocks; b < g.blocks; ++b) host.BlockFlagSet(1, b, false);

    JobDriver driver(options, image, hooks, rig, r);
    driver.Run();

    r.evtlog = host.evtlog;
    r.debug = rig.programmer().DebugText();

    // Per socket and operation.
    for (int s = 1; s <= 4; ++s) {
        SocketSummary& sum = r.sockets[static_cast<size_t>(s - 1)];
        sum.socket = s;
        sum.took_part = (options.sockets & (1u << (s - 1))) != 0;
        sim::SimNandDevice* dev = rig.device(s);
        sum.device_present = dev != nullptr && dev->config().present;
        for (const OperationRecord& rec : r.operations) {
            SocketState st = SocketState::kNotRun;
            if (sum.took_part && (rec.read_socket == 0 || rec.read_socket == s)) {
                bool failed = false;
                for (const sim::FailReport& f : rec.reports) failed = failed || (f.mask & DutBit(s));
                if (!(rec.active_before & (1u << (s - 1))) && !failed)
                    st = SocketState::kOut;
                else if (rec.raised)
                    st = SocketState::kError;
                else if (failed || (rec.has_result && rec.result != OP_PASS && rec.reports.empty()) ||
                         !rec.id_check_passed)
                    st = SocketState::kFail;
                else if (rec.has_result && rec.result != OP_PASS)
                    st = SocketState::kError;  // the operation ended early for another socket's failure
                else
                    st = SocketState::kPass;
            }
            sum.per_operation.push_back(st);
        }
        if (sum.took_part) {
            sum.passed = r.handed_over && r.destroyed;
            for (SocketState st : sum.per_operation) sum.passed = sum.passed && (st == SocketState::kPass || st == SocketState::kNotRun);
            unsigned ran = 0;
            for (const OperationRecord& rec : r.operations)
                if (rec.read_socket == 0 || rec.read_socket == s) ran |= rec.op;
            if ((ran & options.operations) != options.operations) sum.passed = false;
            if (sum.read_back && sum.read_back_differing_pages) sum.passed = false;
        }
        if (dev) {
            sum.factory_bad = dev->config().factory_bad_blocks;
            sum.protocol_errors = dev->counters().protocol_errors;
            sum.last_protocol_error = dev->LastProtocolError();
            sum.violations = dev->counters().violations;
            if (options.layout && dev->config().present) {
                sum.has_layout = true;
                sum.layout = AnalyseLayout(image, rig.View(s));
            }
        }
    }

    bool raised = false;
    for (const OperationRecord& rec : r.operations) raised = raised || rec.raised;
    bool all_passed = true;
    for (const SocketSummary& s : r.sockets)
        if (s.took_part) all_passed = all_passed && s.passed;
    if (!r.handed_over || !r.destroyed || raised)
        r.status = kExitModuleError;
    else if (!all_passed)
        r.status = kExitDeviceFail;
    else
        r.status = kExitPass;

    if (hooks.after_job) hooks.after_job(rig, r);
    return r;
}

}  // namespace nandjob
