// Helpers of the runner tests: the command run in-process (on the part, or
// on the same part with fewer blocks), the summary's sections, and scratch
// directories.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "nandjob_main.h"

namespace runnertest {

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// The command on the same part with `device_blocks` blocks (0: the part's
// own): the devices, the built-in sample and the windows are laid out for
// that geometry, everything else is the command's.
inline CommandResult RunNandJobOn(uint32_t device_blocks, std::vector<std::string> args) {
    args.insert(args.begin(), "nandjob");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int status = nandjob::NandJobMainOn(device_blocks, static_cast<int>(args.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

inline CommandResult RunNandJob(std::vector<std::string> args) { return RunNandJobOn(0, std::move(args)); }

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The summary's section of socket 1-4 ("" when there is none).
inline std::string SocketSection(const std::string& out, int socket) {
    const std::string head = "  socket " + std::to_string(socket) + ":";
    const size_t from = out.find(head);
    if (from == std::string::npos) return "";
    const size_t to = out.find("\n  socket ", from + head.size());
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// A fresh directory, removed with its files when the object goes.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/nandjob-test-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        m_path = d ? d : "/tmp";
    }
    ~ScratchDir() {
        const std::string cmd = "rm -rf '" + m_path + "'";
        if (m_path != "/tmp") (void)std::system(cmd.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    // Dumps are whole devices: sized once, read in place.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0) out.reserve(static_cast<size_t>(size));
        std::rewind(f);
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

}  // namespace runnertest
