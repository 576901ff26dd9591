// The runner's settings input: settings files and command lines.  Any input
// is either taken or refused with the runner's error; nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "job_errors.h"
#include "job_options.h"
#include "settings_input.h"

namespace {

void SettingsFile(const std::string& text) {
    try {
        std::vector<nandjob::Setting> s = nandjob::ParseSettingsText(text, "fuzz.txt");
        for (const nandjob::Setting& one : s)
            if (one.name.empty()) std::abort();
        nandjob::CheckSettings(s);
    } catch (const nandjob::JobError& e) {
        if (e.status() != nandjob::kExitBadInput && e.status() != nandjob::kExitUsage) std::abort();
    }
}

// The input as a command line: arguments separated by zero bytes.  Paths
// are left out, so the target never opens files of the machine.
void CommandLine(const std::string& text) {
    std::vector<std::string> args{"nandjob"};
    std::string cur;
    for (char c : text) {
        if (c == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    args.push_back(cur);
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        if (a.find('/') != std::string::npos) return;
        argv.push_back(a.c_str());
    }
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--settings", 0) == 0 || args[i].rfind("--image", 0) == 0 || args[i] == "-i") return;
    argv.push_back(nullptr);
    std::ostringstream out;
    int status = 0;
    try {
        nandjob::ParseCommandLine(static_cast<int>(args.size()), argv.data(), out, &status);
    } catch (const nandjob::JobError& e) {
        if (e.status() != nandjob::kExitUsage) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        CommandLine(text);
    else
        SettingsFile(text);
    return 0;
}
