// nandjob: runs a job of the NAND algorithm module on the simulated
// programmer and shows what happened.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "FlashAlg64.h"
#include "sim/SimProgrammer.h"

namespace {

void PrintUsage() {
    std::printf(
        "usage: nandjob [--help]\n"
        "Loads the NAND algorithm module on the simulated programmer, hands it the\n"
        "host interface, reads the device records and destroys the algorithm.\n");
}

int Run() {
    sim::SimProgrammer::Options options;
    sim::SimProgrammer programmer(options);
    sim::SimHost& host = programmer.host();

    programmer.Load();
    VaskAlgorithm* algorithm = programmer.HandOver();
    if (algorithm == nullptr) {
        std::fprintf(stderr, "nandjob: the module did not answer the hand-over\n");
        return 2;
    }
    FlashAlg* flash = static_cast<FlashAlg*>(algorithm);

    host.Call([&] {
        DEVPARMS* parms = algorithm->GetDevParms();
        DEVPINS* pins = algorithm->GetDevPins();
        DEVSECTORS* sectors = flash->GetDevSectors();
        UL num_sectors = flash->GetNumSectors();
        std::printf("algorithm type      : %u\n", static_cast<unsigned>(algorithm->AlgoTypeGet()));
        std::printf("device ID           : 0x%02X 0x%02X, %u bits wide\n", parms->MfgId, parms->DevId,
                    parms->DataWidth);
        std::printf("device size         : 0x%08X bytes in %u sectors\n", parms->DevSizeBytes, num_sectors);
        std::printf("last sector         : 0x%08X - 0x%08X\n", sectors[num_sectors - 1].FirstByte,
                    sectors[num_sectors - 1].LastByte);
        unsigned connected = 0;
        for (unsigned i = 0; i < parms->NumPins; ++i)
            if (pins[i].Kind != PIN_KIND_NONE) ++connected;
        std::printf("pins                : %u balls, %u connected\n", parms->NumPins, connected);
    });

    bool destroyed = programmer.Destroy();
    programmer.Unload();

    std::printf("\n--- debug output ---\n%s", programmer.DebugText().c_str());
    std::printf("--- event log (%zu lines) ---\n", host.evtlog.size());
    for (const auto& line : host.evtlog) std::printf("%s\n", line.c_str());
    for (const auto& e : host.errors)
        std::fprintf(stderr, "error %u at %s line %u%s%s\n", e.code, e.file.c_str(), e.line,
                     e.has_message ? ": " : "", e.message.c_str());
    if (!destroyed) {
        std::fprintf(stderr, "nandjob: the module did not answer the destroy signal\n");
        return 2;
    }
    return host.errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage();
            return 0;
        }
        std::fprintf(stderr, "nandjob: unknown option %s\n", argv[i]);
        return 64;
    }
    return Run();
}
