// A full-device production job (1024 image blocks under "None", four
// sockets, erase + program + verify) on each FPGA path, run through the job runner exactly as
// nandjob runs it, with the board's bus accesses per programmed and per
// verified page by kind next to the least a page needs.
//
// The figures are printed; nothing is asserted on times.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_options.h"
#include "report.h"
#include "rig.h"

namespace {

using namespace nandjob;

struct PathCase {
    const char* name;
    FpgaVariant fpga;
    const char* device;
};

const PathCase kPaths[] = {
    {"processor (standard FPGA, served device)", FpgaVariant::kStandard, "served"},
    {"page state machine (accelerated FPGA, test device)", FpgaVariant::kAccelerated, "test"},
    {"Super-Boost (Super-Boost FPGA, test device)", FpgaVariant::kSuperBoost, "test"},
};

const Image& FullImage() {
    static const Image image = SampleImage(ServedGeometry(), 1024);
    return image;
}

const OperationRecord* Find(const JobReport& r, const char* name) {
    for (const OperationRecord& rec : r.operations)
        if (rec.name == name) return &rec;
    return nullptr;
}

void PrintPage(const char* what, const OperationRecord* rec, const char* minimum) {
    if (rec == nullptr) return;
    const uint64_t pages = rec->page_programs ? rec->page_programs : rec->page_reads;
    if (pages == 0) {
        std::printf("    %-8s no pages\n", what);
        return;
    }
    const double n = static_cast<double>(pages);
    const sim::SimSocketBoard::Counters& c = rec->bus;
    std::printf("    %-8s %llu pages, per page: commands %.2f, address %.2f, data written %.1f, data read %.1f, "
                "status polls %.2f, register reads %.1f, register writes %.1f, RAM writes %.1f, RAM reads %.1f, "
                "state-machine cycles %.1f, loader sectors %.2f\n",
                what, static_cast<unsigned long long>(pages), static_cast<double>(c.command) / n,
                static_cast<double>(c.address) / n, static_cast<double>(c.data_write) / n,
                static_cast<double>(c.data_read) / n, static_cast<double>(c.status_poll) / n,
                static_cast<double>(c.reg_read) / n, static_cast<double>(c.reg_write) / n,
                static_cast<double>(c.mem_write) / n, static_cast<double>(c.mem_read) / n,
                static_cast<double>(c.sm_cycles) / n, static_cast<double>(c.loader_sectors) / n);
    std::printf("    %-8s least a page needs: %s\n", "", minimum);
}

void BM_FullDeviceJob(benchmark::State& state) {
    const PathCase& path = kPaths[state.range(0)];
    // "None" places all 1024 image blocks, so every page of the device is
    // programmed and verified; the devices have no bad blocks to spare.
    JobOptions o;
    o.scheme = 0;
    o.bad_blocks = {};
    o.bad_blocks_given = true;
    o.fpga = path.fpga;
    o.device = &FindDevice(path.device);
    o.operations = kOpErase | kOpProgram | kOpVerify;
    o.layout = false;
    o.progress = false;
    const Image& image = FullImage();
    JobHooks hooks;
    JobReport report;
    for (auto _ : state) report = RunJob(o, image, hooks);

    const OperationRecord* erase = Find(report, "Erase");
    const OperationRecord* program = Find(report, "Program");
    const OperationRecord* verify = Find(report, "Verify");
    const double bytes = static_cast<double>(image.bytes.size()) * 4;  // four sockets
    if (program && program->seconds > 0) state.counters["program_MB/s"] = bytes / program->seconds / 1e6;
    if (verify && verify->seconds > 0) state.counters["verify_MB/s"] = bytes / verify->seconds / 1e6;
    state.counters["status"] = report.status;

    const Geometry g = ServedGeometry();
    char program_min[200], verify_min[200];
    std::snprintf(program_min, sizeof program_min,
                  "commands 3 (0x80, 0x10, 0x70), address 4, data written %u, status polls 1", g.page_bytes());
    std::snprintf(verify_min, sizeof verify_min, "commands 2 (0x00, 0x30), address 4, data read %u, status polls 0",
                  g.page_bytes());
    std::printf("\n  %s: exit status %d\n", path.name, report.status);
    for (const OperationRecord& rec : report.operations)
        std::printf("    %-10s %-16s %7.2f s\n", rec.name.c_str(),
                    rec.raised ? "raised" : rec.has_result ? OpResultName(rec.result) : "done", rec.seconds);
    if (erase)
        std::printf("    erase    %llu blocks; bus: %s\n", static_cast<unsigned long long>(erase->block_erases),
                    BusStats(*erase).c_str());
    PrintPage("program", program, program_min);
    PrintPage("verify", verify, verify_min);
    std::fflush(stdout);
}

BENCHMARK(BM_FullDeviceJob)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The runner's default job (the 64-block sample image, "Skip Bad Blocks",
// the default bad blocks, erase + blank check + program + verify): the
// windows reach every block the scheme places, but only the file's blocks
// and the blocks a scheme flags take part, so a short image costs the
// devices what its own blocks cost.
void BM_DefaultJob(benchmark::State& state) {
    JobOptions o;
    o.bad_blocks = DefaultBadBlocks();
    o.bad_blocks_given = true;
    o.layout = false;
    o.progress = false;
    const Image image = SampleImage(ServedGeometry(), 64);
    JobHooks hooks;
    JobReport report;
    for (auto _ : state) report = RunJob(o, image, hooks);
    uint64_t programs = 0, reads = 0;
    double seconds = 0;
    for (const OperationRecord& rec : report.operations) {
        programs += rec.page_programs;
        reads += rec.page_reads;
        seconds += rec.seconds;
    }
    state.counters["page_programs"] = static_cast<double>(programs);
    state.counters["page_reads"] = static_cast<double>(reads);
    std::printf("\n  default job (64-block sample image, \"Skip Bad Blocks\"): exit status %d, %.2f s in the module, "
                "%llu page programs and %llu page reads on the busiest device\n",
                report.status, seconds, static_cast<unsigned long long>(programs),
                static_cast<unsigned long long>(reads));
    std::fflush(stdout);
}

BENCHMARK(BM_DefaultJob)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of a 1000-block job against what it must hold: the image once
// and the four devices' written pages.  Run in a child process so that the
// peak is this job's alone.
void BM_JobPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        int pipe_fd[2];
        if (::pipe(pipe_fd) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fd[0]);
            JobOptions o;
            o.scheme = 0;
            o.bad_blocks = {};
            o.bad_blocks_given = true;
            o.operations = kOpErase | kOpProgram | kOpVerify;
            o.layout = false;
            o.progress = false;
            uint64_t device_bytes = 0;
            JobHooks hooks;
            hooks.after_job = [&](Rig& rig, const JobReport&) {
                for (int s = 1; s <= 4; ++s)
                    if (rig.device(s)) device_bytes += rig.device(s)->WrittenPages() * rig.device(s)->page_bytes();
            };
            uint64_t image_bytes = 0;
            {
                const Image image = SampleImage(ServedGeometry(), 1000);
                image_bytes = image.bytes.size();
                RunJob(o, image, hooks);
            }
            struct rusage u {};
            ::getrusage(RUSAGE_SELF, &u);
            const uint64_t out[3] = {image_bytes, device_bytes, static_cast<uint64_t>(u.ru_maxrss) * 1024};
            const ssize_t n = ::write(pipe_fd[1], out, sizeof out);
            ::_exit(n == static_cast<ssize_t>(sizeof out) ? 0 : 1);
        }
        ::close(pipe_fd[1]);
        uint64_t in[3] = {0, 0, 0};
        const ssize_t n = ::read(pipe_fd[0], in, sizeof in);
        ::close(pipe_fd[0]);
        int wstatus = 0;
        ::waitpid(child, &wstatus, 0);
        if (n != static_cast<ssize_t>(sizeof in)) {
            state.SkipWithError("the job's child process gave no figures");
            return;
        }
        const double held = static_cast<double>(in[0] + in[1]);
        state.counters["peak_MB"] = static_cast<double>(in[2]) / 1e6;
        state.counters["peak_per_held"] = static_cast<double>(in[2]) / held;
        std::printf("\n  1000-block job: image %.0f MB, devices' written pages %.0f MB, peak resident %.0f MB "
                    "(%.2fx of image + devices)\n",
                    static_cast<double>(in[0]) / 1e6, static_cast<double>(in[1]) / 1e6, static_cast<double>(in[2]) / 1e6,
                    static_cast<double>(in[2]) / held);
        std::fflush(stdout);
    }
}

BENCHMARK(BM_JobPeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
