// One production job on the simulated programmer, driven the way the
// programmer host drives the module: load, hand-over, Initialize with the
// job's settings, PowerUp, the operations, PowerDown, destroy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "image_file.h"
#include "job_options.h"
#include "layout.h"
#include "settings_input.h"
#include "sim/SimHost.h"
#include "sim/SimSocketBoard.h"

namespace nandjob {

// One host call into the algorithm.
struct OperationRecord {
    std::string name;                   // "Initialize", "PowerUp", "Erase", ...
    unsigned op = 0;                    // Operation bit, 0 for the set-up calls
    bool has_result = false;            // the call hands back an OP_RESULT_E
    OP_RESULT_E result = OP_PASS;
    bool id_check_passed = true;        // IDCheck's answer
    bool raised = false;                // the module raised an error
    sim::HostException error{};
    std::vector<sim::FailReport> reports;  // socket failures reported during the call
    std::vector<std::string> places;       // per report: where its address points, decoded for the operation
    // The call raised, but only after every socket that was active had
    // failed as a device: a device failure, not an error of the module.
    bool devices_failed = false;
    size_t evt_begin = 0, evt_end = 0;     // the event-log lines written during the call
    uint8_t active_before = 0;          // sockets (bit s - 1) active when the call began
    uint8_t active_after = 0;
    double seconds = 0;
    int read_socket = 0;                // Read: the socket read back
    // The board's bus counters over the call, and the page operations the
    // busiest device saw.
    sim::SimSocketBoard::Counters bus{};
    uint64_t page_programs = 0;
    uint64_t page_reads = 0;
    uint64_t block_erases = 0;
};

enum class SocketState { kNotRun, kOut, kPass, kFail, kError };
const char* SocketStateName(SocketState s);

struct SocketSummary {
    int socket = 0;
    bool took_part = false;
    bool device_present = false;
    std::vector<SocketState> per_operation;  // by JobReport::operations index
    bool passed = false;
    std::vector<uint32_t> factory_bad;
    bool has_layout = false;
    DeviceLayout layout;
    bool read_back = false;
    uint64_t read_back_differing_pages = 0;  // pages of the image file that read back otherwise
    uint64_t read_back_scheme_pages = 0;     // pages past the file that hold data (the scheme's own)
    uint64_t protocol_errors = 0;
    std::string last_protocol_error;
    uint64_t violations = 0;
    // Good device blocks whose factory-mark byte on a page the power-up scan
    // reads is no longer erased after the job: the next power-up takes them
    // for factory bad blocks.
    std::vector<uint32_t> marked_good_blocks;
    // Why the socket failed, from the event log (or its first failure
    // report when the log names no reason).
    std::vector<std::string> reasons;
};

struct JobReport {
    std::string image_origin;
    uint32_t image_blocks = 0;
    uint32_t scheme = 1;
    std::string scheme_name;
    FpgaVariant fpga = FpgaVariant::kStandard;
    bool super_boost_windows = false;   // the image went as the mass-storage stream
    bool handed_over = false;
    bool destroyed = false;
    std::vector<OperationRecord> operations;
    std::vector<std::string> evtlog;
    std::string debug;
    std::vector<std::string> notes;     // runner remarks (skipped operations, ...)
    // The scheme's count of image blocks it places (NumBlocksProgGet), read
    // after power-up; 0 when the job did not get that far.
    uint32_t scheme_blocks = 0;
    // Where the devices carry their factory marks (spare byte) and the pages
    // of a block the algorithm's power-up scan reads them on.
    uint32_t factory_mark_byte = 0;
    std::vector<uint32_t> mark_pages;
    // Set when the host refused the job after power-up, before anything was
    // erased: the image holds data the scheme cannot place.
    std::string refusal;
    bool interrupted = false;           // the job was stopped by an interrupt
    std::string cause;                  // what the result line names: the raise and its cause
    std::set<std::string> settings_asked;  // every setting name the module looked up
    std::array<SocketSummary, 4> sockets;
    int status = 0;                     // exit status of the run
};

// Progress: `done` is true for an operation's last line.
using ProgressFn = std::function<void(const std::string& text, bool done)>;

struct JobHooks {
    ProgressFn progress;
    double progress_seconds = 1.0;  // at most one progress line this often
    // Called after the job, before the programmer goes away: dumps and
    // read-back files are written here.
    std::function<void(class Rig&, const JobReport&)> after_job;
    // Read-back data of each socket (the window as the module filled it).
    std::function<void(int socket, const std::vector<uint8_t>& data)> read_back;
    bool echo_debug = false;
    // A remark the user should see before the job goes on (it is also kept
    // in the report's notes).
    std::function<void(const std::string&)> notice;
    // Told of every block an operation walks (tests stop a job here).
    std::function<void(const std::string& operation, uint32_t block)> block_seen;
};

// Asks the running job to stop: the module's next abort check answers yes,
// the operation ends OP_ABORTED, the devices are powered down and the job
// reports what was written so far.  Safe to call from a signal handler.
void InterruptJob();

// "EXC_GENERAL (553)": the module's error code by its name.
std::string ExceptionName(unsigned code);

// The settings handed to the host, in order, with the scheme setting last;
// a later assignment of a name replaces an earlier one.
std::vector<Setting> EffectiveSettings(const JobOptions& options);

// Runs a job of `image` on the devices of the options' sockets.  The devices
// have the image's geometry: the served part's, or (a test's whole-device
// job) the same part with fewer blocks.
JobReport RunJob(const JobOptions& options, const Image& image, const JobHooks& hooks);

}  // namespace nandjob
