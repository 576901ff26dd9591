#include "nandjob_main.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "dump.h"
#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "job_options.h"
#include "report.h"
#include "rig.h"
#include "scheme_catalogue.h"

namespace nandjob {

namespace {

void MakeDirectory(const std::string& dir, const char* what) {
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw JobError(kExitCantCreate, std::string("cannot create ") + what + " directory " + dir + ": " +
                                            std::strerror(errno));
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw JobError(kExitCantCreate, std::string(what) + " directory " + dir + " is not a directory");
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    if (!f) throw JobError(kExitCantCreate, "cannot write " + path);
}

void ListSchemes(std::ostream& out) {
    const std::vector<SchemeEntry> schemes = RegisteredSchemes();
    if (schemes.empty()) {
        out << "the module registers no bad-block scheme\n";
        return;
    }
    char line[160];
    for (const SchemeEntry& s : schemes) {
        std::snprintf(line, sizeof line, "  0x%-4X %s\n", s.id, s.name.c_str());
        out << line;
    }
}

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    int status = 0;
    std::optional<JobOptions> parsed = ParseCommandLine(argc, argv, out, &status);
    if (!parsed) return status;
    const JobOptions& o = *parsed;
    if (o.list_schemes) {
        ListSchemes(out);
        return kExitPass;
    }

    // Settings are checked before anything is touched.
    const std::vector<Setting> settings = EffectiveSettings(o);
    if (!o.unchecked_settings) {
        for (const std::string& note : CheckSettings(settings)) err << "nandjob: note: " << note << "\n";
        for (const Setting& s : settings)
            if (s.name == "Bad block handling type" && s.origin != "--scheme") ResolveScheme(s.text);
    }

    const Geometry g = ServedGeometry();
    const Image image = o.image_path.empty() ? SampleImage(g, o.sample_blocks) : LoadImageFile(o.image_path, g);
    if (!o.dump_dir.empty()) MakeDirectory(o.dump_dir, "dump");
    if (!o.read_dir.empty()) MakeDirectory(o.read_dir, "read-back");

    std::ofstream evtlog_file;
    const bool evtlog_to_file = !o.evtlog_path.empty() && o.evtlog_path != "-";
    if (evtlog_to_file) {
        evtlog_file.open(o.evtlog_path, std::ios::trunc);
        if (!evtlog_file)
            throw JobError(kExitCantCreate, "cannot create event-log file " + o.evtlog_path + ": " + std::strerror(errno));
    }

    JobHooks hooks;
    hooks.echo_debug = o.debug && o.debug_path.empty();
    if (o.progress) hooks.progress = [&err](const std::string& text) { err << "nandjob: " << text << std::endl; };
    hooks.read_back = [&](int socket, const std::vector<uint8_t>& data) {
        if (!o.read_dir.empty()) WriteFile(o.read_dir + "/read" + std::to_string(socket) + ".bin", data);
    };
    hooks.after_job = [&](Rig& rig, const JobReport&) {
        if (o.dump_dir.empty()) return;
        for (int s = 1; s <= 4; ++s) {
            sim::SimNandDevice* d = rig.device(s);
            if (d == nullptr || !d->config().present) continue;
            WriteNandDumpFile(rig.View(s), o.dump_dir + "/socket" + std::to_string(s) + ".bin");
        }
    };

    const JobReport report = RunJob(o, image, hooks);

    if (evtlog_to_file) {
        PrintEventLog(report, evtlog_file);
        evtlog_file.flush();
        if (!evtlog_file) throw JobError(kExitCantCreate, "cannot write event-log file " + o.evtlog_path);
    }
    if (!o.debug_path.empty()) {
        std::ofstream f(o.debug_path, std::ios::trunc);
        f << report.debug;
        f.flush();
        if (!f) throw JobError(kExitCantCreate, "cannot write debug file " + o.debug_path);
    }
    PrintSummary(report, o, out);
    if (!evtlog_to_file) {
        out << "\nEvent log (" << report.evtlog.size() << " lines):\n";
        PrintEventLog(report, out);
    }
    return report.status;
}

}  // namespace

int NandJobMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        return Run(argc, argv, out, err);
    } catch (const JobError& e) {
        out.flush();
        err << "nandjob: " << e.what() << "\n";
        return e.status();
    } catch (const std::exception& e) {
        out.flush();
        err << "nandjob: internal error: " << e.what() << "\n";
        return kExitInternal;
    }
}

}  // namespace nandjob
