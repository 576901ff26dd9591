#include "dump.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "job_errors.h"

namespace nandjob {

void WriteNandDump(const DeviceView& device, std::ostream& out) {
    const Geometry& g = device.geometry;
    const std::vector<char> erased(g.page_bytes(), static_cast<char>(0xFF));
    for (uint32_t b = 0; b < g.blocks; ++b) {
        for (uint32_t p = 0; p < g.pages_per_block; ++p) {
            const uint8_t* data = device.page(b, p);
            out.write(data ? reinterpret_cast<const char*>(data) : erased.data(),
                      static_cast<std::streamsize>(g.page_bytes()));
        }
    }
}

void WriteNandDumpFile(const DeviceView& device, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw JobError(kExitCantCreate, "cannot create dump file " + path + ": " + std::strerror(errno));
    WriteNandDump(device, out);
    out.flush();
    if (!out) throw JobError(kExitCantCreate, "cannot write dump file " + path);
}

}  // namespace nandjob
