// A full-device production job (1024 image blocks under "None", four
// sockets, erase + program + verify) on each FPGA path, run through the job runner exactly as
// nandjob runs it, with the board's bus accesses per programmed and per
// verified page by kind next to the least a page needs.
//
// The figures are printed; nothing is asserted on times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_options.h"
#include "report.h"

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

}  // namespace
