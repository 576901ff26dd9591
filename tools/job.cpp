#include "job.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>

#include "FlashAlg64.h"
#include "ImagePageInfo.h"
#include "stdnand.h"
#include "job_errors.h"
#include "rig.h"
#include "scheme_catalogue.h"
#include "scheme_needs.h"

namespace nandjob {

namespace {

const char* const kSchemeSetting = "Bad block handling type";

volatile std::sig_atomic_t g_interrupt = 0;

std::string Hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

bool AllErased(const uint8_t* p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// A socket named after one of the forms the module's lines use ("Skt4",
// "SKT 4", "SKT4", "skt 4", "DUT4", "skt:0"), from `at`: its number, or -1
// when there is none.
int NumberAfter(const std::string& line, size_t at, bool* colon) {
    *colon = at < line.size() && line[at] == ':';
    if (at < line.size() && (line[at] == ' ' || line[at] == ':')) ++at;
    if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return -1;
    if (at + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 1]))) return -1;
    const int n = line[at] - '0';
    return n <= 4 ? n : -1;
}

// Every socket a line names in any form, with whether the form gives a DUT
// (its number some schemes give as the DUT index, or the DUT index plus one,
// rather than the socket).
struct NamedSocket {
    int number;
    bool dut_form;
};
std::vector<NamedSocket> NamedSockets(const std::string& line) {
    std::vector<NamedSocket> out;
    for (const char* form : {"Skt", "SKT", "skt", "DUT"}) {
        for (size_t at = line.find(form); at != std::string::npos; at = line.find(form, at + 1)) {
            // The power-up listing of each socket's bad blocks is no reason.
            if (at == 0 && std::string(form) == "Skt" && line.compare(4, 12, " bad blocks=") == 0) continue;
            bool colon = false;
            const int n = NumberAfter(line, at + 3, &colon);
            if (n < 0 || (n == 0 && !colon)) continue;
            out.push_back({n, std::string(form) == "DUT" || colon});
        }
    }
    return out;
}

// Socket s (1-4) as the event log names it by its socket number ("Skt4",
// "SKT 4", "skt 4"), or in a list after "socket(s): ".
bool LineNamesSocket(const std::string& line, int s) {
    for (const NamedSocket& n : NamedSockets(line))
        if (!n.dut_form && n.number == s) return true;
    const size_t list = line.find("socket(s): ");
    if (list == std::string::npos) return false;
    for (size_t i = list + 11; i < line.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) continue;
        size_t j = i;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
        if (std::stoi(line.substr(i, j - i)) == s) return true;
        i = j;
    }
    return false;
}

uint8_t DutBit(int socket) { return static_cast<uint8_t>(1u << (4 - socket)); }

uint8_t ActiveSockets(sim::SimHost& host) {
    uint8_t bits = 0;
    for (int s = 1; s <= 4; ++s)
        if (host.SocketActive(s)) bits = static_cast<uint8_t>(bits | (1u << (s - 1)));
    return bits;
}

// The window the host hands in: `count` image blocks from `first`, over a
// buffer whose byte 0 is image block `base_block`.
ImagePageInfo MakeWindow(uint8_t* buffer, uint32_t base_block, const Geometry& g, uint32_t first, uint32_t count,
                         bool stream) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    const uint64_t offset = static_cast<uint64_t>(first) * g.block_bytes();
    w.beg_data_p = buffer + static_cast<uint64_t>(first - base_block) * g.block_bytes();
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
    struct BlockRun {
        uint32_t first, count;
    };
    std::vector<BlockRun> JobRuns() const;
    uint32_t JobEnd() const;
    uint32_t JobLast() const;
    OP_RESULT_E Windows(const std::function<OP_RESULT_E(ImagePageInfo&)>& call, uint8_t* read_buffer,
                        const char* what, bool stream);
    void Progress(const std::string& text, bool done = false) {
        if (m_hooks.progress) m_hooks.progress(text, done);
    }
    bool StillGoing(const OperationRecord& rec);
    void Preflight();
    void MarkNote();
    void DecodePlaces(OperationRecord& rec, const std::map<uint32_t, std::array<uint64_t, 4>>& block_reads);
    bool ProcessorPath() const { return m_o.device->processor_only() || m_o.fpga == FpgaVariant::kStandard; }

    const JobOptions& m_o;
    const Image& m_image;
    const JobHooks& m_hooks;
    Rig& m_rig;
    sim::SimHost& m_host;
    JobReport& m_r;
    VaskAlgorithm* m_alg = nullptr;
    FlashAlg64* m_flash = nullptr;
    bool m_go_on = true;
    bool m_abort_asked = false;
    // The host's buffer of the image file's blocks, which the windows over
    // them point into; the module only reads it (Program and Verify hand out
    // the window's bytes or buffers of the scheme's own).
    uint8_t* m_file_buffer = nullptr;
    // Erased pages for the windows past the file's end (read only as well).
    std::vector<uint8_t> m_erased;
    uint32_t m_scheme_read_blocks = 0;};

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
    const size_t evt_before = m_host.evtlog.size();
    // The algorithm asks for each block's flag as it walks the blocks: a
    // long operation shows how far it has got, an interrupt is answered at
    // the module's next abort check, and the blank check notes each
    // device's page reads at the start of each block (to tell the page of a
    // failure from the byte index its address also carries).
    const Geometry& g = m_image.geometry;
    const uint32_t of = (op == kOpProgram || op == kOpVerify || op == kOpRead) ? JobLast()
                        : op == kOpBlankCheck && m_r.scheme_blocks ? m_r.scheme_blocks
                        : op == kOpErase || op == kOpBlankCheck   ? g.blocks
                                                                  : 0;
    std::map<uint32_t, std::array<uint64_t, 4>> block_reads;
    const auto interval = std::chrono::milliseconds(static_cast<int>(m_hooks.progress_seconds * 1000));
    auto next_note = t0 + interval;
    m_host.block_flag_observer = [&, name, of](int list, uint32_t block) {
        if (m_hooks.block_seen) m_hooks.block_seen(name, block);
        if (g_interrupt && !m_abort_asked) {
            m_abort_asked = true;
            m_host.AbortAfterChecks(m_host.sys_evt_checks + 1);
        }
        if (op == kOpBlankCheck && list == 1 && !block_reads.count(block)) {
            std::array<uint64_t, 4> reads{};
            for (int s = 1; s <= 4; ++s)
                if (m_rig.device(s)) reads[static_cast<size_t>(s - 1)] = m_rig.device(s)->counters().page_reads;
            block_reads[block] = reads;
        }
        if (!m_hooks.progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (now < next_note) return;
        next_note = now + interval;
        std::string text = name + ": block " + std::to_string(block);
        if (of) {
            const uint32_t shown = std::min(block + 1, of);
            text += " of " + std::to_string(of) + " (" + std::to_string(100ull * shown / of) + "%)";
        }
        Progress(text);
    };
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
    rec.evt_begin = evt_before;
    rec.evt_end = m_host.evtlog.size();
    DecodePlaces(rec, block_reads);
    if (rec.raised && rec.active_before != 0) {
        // The module raises when no socket is left to go on with; when every
        // socket that was active failed as a device first, that is what
        // happened to the job.
        uint8_t failed = 0;
        for (const sim::FailReport& f : rec.reports)
            for (int s = 1; s <= 4; ++s)
                if (f.mask & DutBit(s)) failed = static_cast<uint8_t>(failed | (1u << (s - 1)));
        rec.devices_failed = (rec.active_before & ~failed) == 0;
    }
    if (g_interrupt) m_r.interrupted = true;
    char tail[96];
    std::snprintf(tail, sizeof tail, " %s (%.2f s)",
                  rec.raised ? "raised an error"
                  : rec.has_result ? (rec.result == OP_PASS ? "passed" : rec.result == OP_ABORTED ? "stopped" : "failed")
                  : rec.id_check_passed ? "done" : "failed",
                  rec.seconds);
    Progress(name + tail, true);
    m_r.operations.push_back(rec);
    return !rec.raised;
}

// How far the windows reach: every block the scheme places (it may put its
// tables and maps anywhere among them, most near the device's top), or the
// file's end when that lies further.  A programmer holding a device-sized
// buffer hands the same windows, the pages past the file erased.
uint32_t JobDriver::JobEnd() const {
    const uint32_t placed = std::min(std::max(m_r.scheme_blocks, m_scheme_read_blocks), m_image.geometry.blocks);
    return std::max(m_image.blocks, placed);
}

// The blocks that take part (list 1) in runs, up to JobEnd.  Blocks past the
// file stay out unless the scheme flagged them, so a short image costs the
// devices no more time than its own blocks and the scheme's.
std::vector<JobDriver::BlockRun> JobDriver::JobRuns() const {
    std::vector<BlockRun> runs;
    const uint32_t end = JobEnd();
    const uint32_t start = m_rig.nand() ? static_cast<uint32_t>(m_rig.nand()->m_StartBlock) : 0;
    for (uint32_t b = 0; b < end;) {
        if (!m_host.Flag(1, b + start)) {
            ++b;
            continue;
        }
        uint32_t e = b + 1;
        // A run does not cross the file's end: the blocks before it lie in
        // the file's buffer, those after it in erased pages.
        while (e < end && e != m_image.blocks && m_host.Flag(1, e + start)) ++e;
        runs.push_back({b, e - b});
        b = e;
    }
    return runs;
}

// One past the last block the windows cover.
uint32_t JobDriver::JobLast() const {
    const std::vector<BlockRun> runs = JobRuns();
    return runs.empty() ? 0 : runs.back().first + runs.back().count;
}

OP_RESULT_E JobDriver::Windows(const std::function<OP_RESULT_E(ImagePageInfo&)>& call, uint8_t* read_buffer,
                               const char* what, bool stream) {
    const Geometry& g = m_image.geometry;
    const uint32_t step = m_o.window_blocks ? m_o.window_blocks : g.blocks;
    const std::vector<BlockRun> runs = JobRuns();
    const uint32_t last = runs.empty() ? 0 : runs.back().first + runs.back().count;
    bool first_window = true;
    for (const BlockRun& run : runs) {
        for (uint32_t first = run.first; first < run.first + run.count; first += step) {
            const uint32_t count = std::min(step, run.first + run.count - first);
            ImagePageInfo w;
            if (read_buffer != nullptr) {
                w = MakeWindow(read_buffer, 0, g, first, count, false);
            } else if (first < m_image.blocks) {
                w = MakeWindow(m_file_buffer, 0, g, first, count, stream);
            } else {
                const size_t need = static_cast<size_t>(count * g.block_bytes());
                if (m_erased.size() < need) m_erased.assign(need, 0xFF);
                w = MakeWindow(m_erased.data(), first, g, first, count, stream);
            }
            if (stream && first_window) {
                // The host positions its mass storage at the image's start before
                // an operation streams from it, which primes the FPGA's loader.
                uint64_t status = 1, position = w.ImageOffset(), aux = 0;
                m_host.ImageStreamCtrl(IMAGE_STREAM_SEEK, &status, &position, &aux);
            }
            first_window = false;
            if (count < last)
                Progress(std::string(what) + ": blocks " + std::to_string(first) + "-" +
                         std::to_string(first + count - 1) + " of " + std::to_string(last));
            const OP_RESULT_E r = call(w);
            if (r != OP_PASS) return r;
        }
    }
    return OP_PASS;
}

bool JobDriver::StillGoing(const OperationRecord& rec) {
    if (g_interrupt) {
        m_r.notes.push_back("interrupted during " + rec.name + ": the job's remaining operations were left out");
        return false;
    }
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

// The host's check before anything is erased: the module places image
// blocks up to the scheme's count (NumBlocksProgGet) and raises at Program
// for a block beyond it that holds data.  The runner asks the scheme for
// that count after power-up and walks the image's blocks against it, so such
// an image is refused with the module's own numbers while the devices are
// untouched.
void JobDriver::Preflight() {
    StdNand* nand = dynamic_cast<StdNand*>(m_flash);
    if (nand == nullptr || nand->m_bb_mgr_p == nullptr) return;
    BadBlockMgr* scheme = nand->m_bb_mgr_p;
    auto placed = m_host.Call([&] { return static_cast<uint32_t>(scheme->NumBlocksProgGet()); });
    if (!placed) {
        m_r.notes.push_back("the scheme did not say how many image blocks it places; the image was not checked "
                            "against it");
        return;
    }
    m_r.scheme_blocks = *placed;
    auto read = m_host.Call([&] { return static_cast<uint32_t>(scheme->NumBlocksReadGet()); });
    if (read) m_scheme_read_blocks = *read;
    if (!(m_o.operations & kOpProgram)) return;
    const Geometry& g = m_image.geometry;
    for (uint32_t b = *placed; b < m_image.blocks; ++b) {
        if (!m_host.Flag(1, b + nand->m_StartBlock)) continue;
        if (AllErased(m_image.Page(b, 0), g.block_bytes())) continue;
        char text[200];
        std::snprintf(text, sizeof text,
                      "Image block %u holds data, but the bad block scheme places only %u blocks on the device",
                      static_cast<unsigned>(b), static_cast<unsigned>(*placed));
        m_r.refusal = text;
        m_r.notes.push_back("the image was refused after PowerUp, before anything was erased");
        m_go_on = false;
        return;
    }
}

// Where the scheme's power-up scan reads bad-block marks, against where the
// devices carry their factory marks.  A scheme may read its marks where its
// target's boot code looks for them; on devices marked elsewhere a fresh
// device's factory bad blocks then read as good, which the user should know
// before anything is erased.
void JobDriver::MarkNote() {
    StdNand* nand = dynamic_cast<StdNand*>(m_flash);
    if (nand == nullptr || nand->m_bb_mgr_p == nullptr) return;
    BadBlockMgr* scheme = nand->m_bb_mgr_p;
    auto pages = m_host.Call([&] {
        std::vector<uint32_t> v;
        const int n = nand->GetBBMarkPages(0);
        for (int i = 0; i < n; ++i) v.push_back(static_cast<uint32_t>(nand->GetRealBBMarkPage(0, i)));
        return v;
    });
    if (pages) m_r.mark_pages = *pages;
    const sim::SimNandDevice* device = nullptr;
    for (int s = 1; s <= 4 && device == nullptr; ++s)
        if (m_rig.device(s) && m_rig.device(s)->config().present) device = m_rig.device(s);
    if (device == nullptr) return;
    const uint32_t word_bytes = device->config().bus_width / 8;
    const uint32_t first = device->config().bb_mark_offset, words = device->config().bb_mark_words;
    m_r.factory_mark_byte = first * word_bytes;

    auto read = m_host.Call([&] {
        std::vector<uint32_t> at;
        if (scheme->BB_QueryStyle() == BBMARK_PAGECHECK) return at;  // the scheme checks pages of its own
        const unsigned short* table = scheme->HasSpecialBBmark() ? scheme->GetSpecialBBmark() : nullptr;
        if (table == nullptr) {
            at.push_back(static_cast<uint32_t>(nand->m_BadBlkmarkOffset));
        } else {
            for (uint32_t i = 0; table[i] != 15 && i < nand->m_PageSpareSize; ++i)
                if (table[i] >= 1 && table[i] <= 6) at.push_back(i);
        }
        return at;
    });
    if (!read || read->empty()) return;
    for (uint32_t w : *read)
        if (w >= first && w < first + words) return;
    const char* unit = word_bytes == 1 ? "byte" : "word";
    std::string where;
    for (size_t i = 0; i < read->size() && i < 8; ++i) where += (i ? ", " : "") + std::to_string((*read)[i]);
    if (read->size() > 8) where += ", ...";
    char text[400];
    std::snprintf(text, sizeof text,
                  "the scheme reads bad-block marks at spare %s%s %s; this device's factory marks are at spare %s %u, so "
                  "a fresh device's factory bad blocks will be taken for good ones (--factory-mark-byte marks the "
                  "simulated devices as the scheme's target has them)",
                  unit, read->size() > 1 ? "s" : "", where.c_str(), unit, static_cast<unsigned>(first));
    m_r.notes.push_back(text);
    if (m_hooks.notice) m_hooks.notice(text);
}

void JobDriver::DecodePlaces(OperationRecord& rec, const std::map<uint32_t, std::array<uint64_t, 4>>& block_reads) {
    const Geometry& g = m_image.geometry;
    for (const sim::FailReport& f : rec.reports) {
        const uint32_t block = f.address >> 12, low = f.address & 0xFFF;
        std::string place;
        if (f.op == AlgorithmTypes::ID_CHECK) {
            place = "the ID check";
        } else if (rec.op == 0) {
            // Power-up: the bad-block scan reports the socket, not a place.
            place = "the power-up bad-block scan";
        } else {
            switch (f.op) {
                case AlgorithmTypes::ERASE:
                case AlgorithmTypes::BB_MARK: place = "block " + std::to_string(block); break;
                case AlgorithmTypes::BLANK_CHECK:
                    if (ProcessorPath()) {
                        // The processor-path blank check adds the index of the
                        // first byte that is not erased to the page number.
                        place = "block " + std::to_string(block) + ", page + byte index " + std::to_string(low);
                        int socket = 0;
                        for (int s = 1; s <= 4 && !socket; ++s)
                            if (f.mask & DutBit(s)) socket = s;
                        auto at = block_reads.find(block);
                        if (socket && at != block_reads.end() && m_rig.device(socket)) {
                            const uint64_t reads = m_rig.device(socket)->counters().page_reads -
                                                   at->second[static_cast<size_t>(socket - 1)];
                            if (reads >= 1 && reads <= g.pages_per_block && reads - 1 <= low &&
                                low - (reads - 1) < g.page_bytes())
                                place = "block " + std::to_string(block) + ", page " + std::to_string(reads - 1) +
                                        ", byte " + std::to_string(low - (reads - 1));
                        }
                    } else {
                        place = "block " + std::to_string(block) + ", page " + std::to_string(low);
                    }
                    break;
                default: place = "block " + std::to_string(block) + ", page " + std::to_string(low); break;
            }
        }
        rec.places.push_back(place + " (address " + Hex8(f.address) + ")");
    }
}

void JobDriver::Run() {
    // The served part comes through the load module's hand-over; the module
    // built for the test definition builds the algorithm from those records
    // at start-up and the hand-over gives it the host (the rig does both).
    const bool loaded = m_o.device->served;
    m_alg = m_rig.Build() ? static_cast<VaskAlgorithm*>(static_cast<FlashAlg*>(m_rig.nand())) : nullptr;
    m_r.handed_over = m_alg != nullptr;
    if (m_alg == nullptr) {
        m_r.notes.push_back(loaded ? "the module did not answer the hand-over signal"
                                   : "the algorithm could not be built from the device definition");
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
        m_file_buffer = const_cast<uint8_t*>(m_image.bytes.data());

        const bool program_job = (m_o.operations & kOpProgram) != 0;
        if (Step("Initialize", 0, [&] { m_alg->Initialize(); })) {
            MarkNote();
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
            if (m_go_on) Preflight();

            auto device_op = [&](unsigned op, const char* name, uint32_t cur_op, auto&& call) {
                if (m_go_on && g_interrupt) {
                    m_r.interrupted = true;
                    m_r.notes.push_back(std::string("interrupted before ") + name +
                                        ": the job's remaining operations were left out");
                    m_go_on = false;
                }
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
                return Windows([&](ImagePageInfo& w) { return paging->Program(w); }, nullptr, "program",
                               m_r.super_boost_windows);
            });
            device_op(kOpVerify, "Verify", pv ? CUR_OP_PROGRAM_VERIFY : CUR_OP_READ_VERIFY, [&] {
                return Windows([&](ImagePageInfo& w) { return paging->Verify(w); }, nullptr, "verify",
                               m_r.super_boost_windows);
            });
            if ((m_o.operations & kOpRead) && m_go_on) {
                m_host.SetCurOpCode(0);
                for (int s = 1; s <= 4 && m_go_on; ++s) {
                    if (!m_host.SocketActive(s)) continue;
                    // The read-back image reaches the last block read; pages
                    // the module does not read stay erased.
                    const uint32_t read_end = std::max(m_image.blocks, JobLast());
                    std::vector<uint8_t> buffer(static_cast<size_t>(read_end * m_image.geometry.block_bytes()), 0xFF);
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
                        // The file's pages must read back as they are; past the
                        // file the scheme's own pages (tables, maps) are read too.
                        const size_t file = m_image.bytes.size();
                        for (size_t off = 0; off < buffer.size(); off += pb) {
                            if (off < file) {
                                if (std::memcmp(buffer.data() + off, m_image.bytes.data() + off, pb) != 0)
                                    ++sum.read_back_differing_pages;
                            } else if (!AllErased(buffer.data() + off, pb)) {
                                ++sum.read_back_scheme_pages;
                            }
                        }
                        if (m_hooks.read_back) m_hooks.read_back(s, buffer);
                    }
                    m_go_on = StillGoing(rec);
                }
            }
            if (powered) {
                m_host.SetCurOpCode(0);
                m_host.AbortAfterChecks(0);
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

void InterruptJob() { g_interrupt = 1; }

std::string ExceptionName(unsigned code) {
    static const struct {
        unsigned code;
        const char* name;
    } names[] = {
        {EXC_ALIGNED_BUF, "EXC_ALIGNED_BUF"},     {EXC_ASSERT, "EXC_ASSERT"},
        {EXC_NOT_IMPLEMENTED, "EXC_NOT_IMPLEMENTED"}, {EXC_BOARD_TYPE, "EXC_BOARD_TYPE"},
        {EXC_BAD_PARAM, "EXC_BAD_PARAM"},         {EXC_OUT_OF_RANGE, "EXC_OUT_OF_RANGE"},
        {EXC_IMAGE_TOO_LARGE, "EXC_IMAGE_TOO_LARGE"}, {EXC_WORKSPACE, "EXC_WORKSPACE"},
        {EXC_UNSUPPORTED, "EXC_UNSUPPORTED"},     {EXC_GENERAL, "EXC_GENERAL"},
        {EXC_STREAM_SEEK, "EXC_STREAM_SEEK"},
    };
    for (const auto& n : names)
        if (n.code == code) return std::string(n.name) + " (" + std::to_string(code) + ")";
    return "error " + std::to_string(code);
}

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
    g_interrupt = 0;
    JobReport r;
    r.image_origin = image.origin;
    r.image_blocks = image.blocks;
    r.fpga = options.fpga;
    const std::vector<Setting> settings = EffectiveSettings(options);
    for (const Setting& s : settings)
        if (s.name == kSchemeSetting) r.scheme = s.value;
    for (const SchemeEntry& e : RegisteredSchemes())
        if (e.id == r.scheme) r.scheme_name = e.name;

    // The devices are of the image's geometry: the chosen part's, or in a
    // test the same part with fewer blocks.
    Rig rig(options, hooks.echo_debug,
            image.geometry.blocks < GeometryOf(*options.device).blocks ? image.geometry.blocks : 0);
    sim::SimHost& host = rig.host();
    host.setting_observer = [&r](const std::string& name) { r.settings_asked.insert(name); };
    for (const Setting& s : settings) {
        if (s.numeric) host.SetSetting(s.name, s.value);
        host.SetSettingText(s.name, s.text);
    }
    // One copy of the image serves the runner, the host's buffer and the
    // windows; the host answers reads past its end with erased bytes, as a
    // host holding a device-sized buffer does.
    host.ShareImage(image.bytes.data(), image.bytes.size());
    host.SetImageExtent(image.geometry.device_bytes());
    host.SetInfoString(18, std::to_string(image.data_bytes));
    host.SetWorkSpaceSize(options.work_space);
    host.SetJobType((options.operations & kOpProgram) ? JOB_TYPE_PROGRAM : 0);
    host.SetFailPolicy(options.on_fail == FailAnswer::kStop ? sim::SimHost::FailPolicy::kStop
                                                             : sim::SimHost::FailPolicy::kGoOnWhileActive);
    // Every block is erased; the image's blocks take part in the rest.
    const Geometry& g = image.geometry;
    host.SetBlockFlagCount(g.blocks);
    for (uint32_t b = image.blocks; b < g.blocks; ++b) host.BlockFlagSet(1, b, false);

    JobDriver driver(options, image, hooks, rig, r);
    driver.Run();
    host.setting_observer = nullptr;
    // A setting the module never asked for did nothing in this job (another
    // scheme's setting, or one read by an operation the job left out).
    if (!r.settings_asked.empty())
        for (const Setting& s : settings)
            if (!r.settings_asked.count(s.name))
                r.notes.push_back("setting \"" + s.name + "\" (" + s.origin +
                                  ") was handed over, but the module did not read it in this job");

    r.evtlog = host.evtlog;
    r.debug = rig.programmer().DebugText();

    // Per socket and operation.  The image's page index serves every
    // socket's layout.
    std::optional<LayoutIndex> layout_index;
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
                else if (rec.raised && !rec.devices_failed)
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
            if (dev->config().present && !r.mark_pages.empty()) {
                const sim::SimNandConfig& c = dev->config();
                const uint32_t bytes = c.bus_width / 8;
                const size_t from = static_cast<size_t>(c.main_words + c.bb_mark_offset) * bytes;
                const size_t to = from + static_cast<size_t>(c.bb_mark_words) * bytes;
                for (uint32_t b = 0; b < c.blocks; ++b) {
                    if (dev->IsFactoryBad(b)) continue;
                    bool marked = false;
                    for (uint32_t p : r.mark_pages) {
                        const uint8_t* page = p < c.pages_per_block ? dev->PageData(b, p) : nullptr;
                        for (size_t i = from; page && i < to && !marked; ++i) marked = page[i] != 0xFF;
                    }
                    if (marked) sum.marked_good_blocks.push_back(b);
                }
            }
            if (options.layout && dev->config().present) {
                sum.has_layout = true;
                if (!layout_index) layout_index.emplace(image);
                sum.layout = AnalyseLayout(*layout_index, rig.View(s));
            }
        }
    }

    // Why each failed socket failed: the line a scheme logs just before it
    // reports the socket (whatever form it names the socket in), the
    // event-log lines that name it by its socket number, else its first
    // failure report.
    for (SocketSummary& sum : r.sockets) {
        if (!sum.took_part || sum.passed) continue;
        auto add = [&](const std::string& line) {
            if (std::find(sum.reasons.begin(), sum.reasons.end(), line) == sum.reasons.end() && sum.reasons.size() < 3)
                sum.reasons.push_back(line);
        };
        for (const OperationRecord& rec : r.operations)
            for (const sim::FailReport& f : rec.reports) {
                if (!(f.mask & DutBit(sum.socket))) continue;
                // A long line reaches the log in pieces: look back a few.
                for (size_t i = f.evt_lines, seen = 0; i > rec.evt_begin && seen < 3; --i, ++seen) {
                    const std::string line = Trimmed(r.evtlog[i - 1]);
                    if (!NamedSockets(line).empty()) {
                        add(line);
                        break;
                    }
                }
            }
        for (const std::string& entry : r.evtlog) {
            const std::string line = Trimmed(entry);
            if (LineNamesSocket(line, sum.socket)) add(line);
        }
        if (!sum.reasons.empty()) continue;
        for (const OperationRecord& rec : r.operations)
            for (size_t i = 0; i < rec.reports.size() && sum.reasons.empty(); ++i)
                if (rec.reports[i].mask & DutBit(sum.socket))
                    sum.reasons.push_back(rec.name + " failed at " + rec.places[i]);
    }

    const OperationRecord* raised = nullptr;
    for (const OperationRecord& rec : r.operations)
        if (rec.raised && !rec.devices_failed && raised == nullptr) raised = &rec;
    if (raised) {
        r.cause = "the module raised " + ExceptionName(raised->error.code) + " in " + raised->name;
        const std::string message = Trimmed(raised->error.message);
        if (raised->error.has_message && !message.empty()) r.cause += ": " + message;
        // The module often logs what it found and then raises with a line of
        // detail: the line before the raise's own text is the cause.
        std::string found;
        for (size_t i = raised->evt_begin; i < raised->evt_end && i < r.evtlog.size(); ++i) {
            const std::string line = Trimmed(r.evtlog[i]);
            if (!message.empty() && !line.empty() && message.compare(0, std::min<size_t>(line.size(), 24), line, 0,
                                                                     std::min<size_t>(line.size(), 24)) == 0) {
                if (i > raised->evt_begin) found = Trimmed(r.evtlog[i - 1]);
                break;
            }
        }
        if (!found.empty() && found != message) r.cause += "; the event log says: " + found;
        const std::string need = NeedHint(r.scheme, message, g);
        if (!need.empty()) r.cause += " (" + need + ")";
        if (found.rfind("Datafile has invalid bad block mark", 0) == 0 ||
            message.rfind("Datafile has invalid bad block mark", 0) == 0)
            r.cause += " (the image's own bad-block mark bytes in the spare area are not erased; "
                       "\"Check BB Marker In DataFile=0\" turns this check off)";
        // The scheme cannot run on the Super-Boost path (it hands out pages of
        // its own, or its page for the compatibility test is not the image's).
        const bool sb_op = r.super_boost_windows && (raised->op == kOpProgram || raised->op == kOpVerify);
        if (message.rfind("buf_p != data_pp[0]", 0) == 0 || message.rfind("SB not compatible with this BBM", 0) == 0 ||
            (sb_op && message.rfind("DBBT Signature missing in image.", 0) == 0))
            r.cause += " (this scheme cannot take the Super-Boost path; \"Disable Super-Boost=1\" runs the job on the "
                       "page state machine)";
    } else if (!r.refusal.empty()) {
        r.cause = r.refusal;
    } else {
        for (const OperationRecord& rec : r.operations)
            if (rec.raised && rec.devices_failed && r.cause.empty()) {
                r.cause = "every socket failed in " + rec.name + "; the module then raised " +
                          ExceptionName(rec.error.code);
                if (rec.error.has_message) r.cause += ": " + Trimmed(rec.error.message);
            }
    }

    bool all_passed = true;
    for (const SocketSummary& s : r.sockets)
        if (s.took_part) all_passed = all_passed && s.passed;
    if (!r.handed_over || !r.destroyed || raised)
        r.status = kExitModuleError;
    else if (r.interrupted)
        r.status = kExitInterrupted;
    else if (!r.refusal.empty())
        r.status = kExitBadInput;
    else if (!all_passed)
        r.status = kExitDeviceFail;
    else
        r.status = kExitPass;

    if (hooks.after_job) hooks.after_job(rig, r);
    return r;
}

}  // namespace nandjob
