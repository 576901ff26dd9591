/*
 * Carries one command line through to an exit status. Run answers the listing options, checks the
 * settings, loads the image and opens the output files, all before the job starts. RunJob then
 * does the work and calls back through the hooks for progress, read-back data and dumps, and the
 * report is printed after it. Failures before the job are thrown as JobError and turned into a
 * message and status by NandJobMainOn; output failures during or after it are collected, so that
 * the report still appears.
 */
#include "nandjob_main.h"

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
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
#include "scheme_needs.h"

namespace nandjob {

namespace {

// Creates the last path component only, so the parent must exist. EEXIST is accepted at first
// because the path may already be a directory; the stat call then rejects a plain file of that
// name. A link to a directory passes, since stat follows links.
void MakeDirectory(const std::string& dir, const char* what) {
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw JobError(kExitCantCreate, std::string("cannot create ") + what + " directory " + dir + ": " +
                                            std::strerror(errno));
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw JobError(kExitCantCreate, std::string(what) + " directory " + dir + " is not a directory");
}

// An output file opened before the job, so that one that cannot be created
// ends the run before a device is touched; its content is written after the
// job's report.
class EarlyFile {
public:
    // An empty path means no file is wanted: m_f stays null and Write succeeds without doing
    // anything. Opening with "w" empties an existing file at once, even if the run ends before
    // Write.
    EarlyFile(const std::string& path, const char* what) : m_path(path), m_what(what) {
        if (path.empty()) return;
        m_f = std::fopen(path.c_str(), "w");
        if (m_f == nullptr)
            throw JobError(kExitCantCreate, "cannot create " + m_what + " " + path + ": " + std::strerror(errno));
    }
    ~EarlyFile() {
        if (m_f) std::fclose(m_f);
    }
    EarlyFile(const EarlyFile&) = delete;
    EarlyFile& operator=(const EarlyFile&) = delete;
    // Returns an empty string or the failure with its reason.
    std::string Write(const std::string& text) {
        if (m_f == nullptr) return "";
        // Cleared so that an old errno is not given as the reason; if a failing call sets none,
        // EIO is reported.
        errno = 0;
        bool ok = std::fwrite(text.data(), 1, text.size(), m_f) == text.size();
        ok = std::fflush(m_f) == 0 && ok;
        // Saved before fclose, which may change errno.
        const int e = errno ? errno : EIO;
        // fclose stands left of && so that the file is closed even after a failed write.
        ok = std::fclose(m_f) == 0 && ok;
        // Keeps the destructor from closing the file again and makes a second Write do nothing.
        m_f = nullptr;
        return ok ? "" : "cannot write " + m_what + " " + m_path + ": " + std::strerror(e);
    }

private:
    std::string m_path, m_what;
    FILE* m_f = nullptr;
};

void ListSchemes(std::ostream& out) {
    const std::vector<SchemeEntry> schemes = RegisteredSchemes();
    if (schemes.empty()) {
        out << "the module registers no bad-block scheme\n";
        return;
    }
    char line[400];
    const size_t all = sim::testdev::Definitions().size();
    for (const SchemeEntry& s : schemes) {
        const std::vector<std::string> takes = DevicesTaking(s.id);
        std::string devices;
        for (const std::string& d : takes) devices += (devices.empty() ? "" : ", ") + d;
        // The full list of names is replaced when its length equals the number of defined devices.
        if (takes.size() == all) devices = "every device";
        if (takes.empty()) devices = "none of the devices";
        const std::string need = GeometryNeed(s.id);
        // The temporary string behind c_str() lives until the end of this whole statement, so
        // snprintf can still read it.
        std::snprintf(line, sizeof line, "  0x%-4X %-46s %s%s\n", s.id, s.name.c_str(), devices.c_str(),
                      need.empty() ? "" : (" (made for " + need + ")").c_str());
        out << line;
    }
}

void ListDevices(std::ostream& out) {
    for (const DeviceDefinition& d : sim::testdev::Definitions()) {
        const Geometry g = GeometryOf(d);
        const DEVPARMS& p = *d.parms;
        const StdNandParamsPins& n = *d.params;
        char line[400];
        out << "  " << d.name << (d.served ? " (default)" : "") << ": " << d.summary << "\n";
        // AleStyle 0 is shown as 3 address cycles, 1, 2 and 4 as 4, and any other value as 5.
        std::snprintf(line, sizeof line,
                      "      %s; ID %02X %02X; %u address cycles; mark at spare %s %u of page%s",
                      GeometryText(g).c_str(), p.MfgId, p.DevId, n.AleStyle == 0 ? 3u : (n.AleStyle == 1 || n.AleStyle == 2 || n.AleStyle == 4) ? 4u : 5u,
                      d.width() == 8 ? "byte" : "word", d.mark_offset(), d.mark_pages().size() == 1 ? "" : "s");
        out << line;
        const std::vector<uint32_t> pages = d.mark_pages();
        // Pages 0, 1 and 127 come out as " 0, 1 and 127": a space before the first, "and" before
        // the last, commas between.
        for (size_t i = 0; i < pages.size(); ++i) out << (i ? i + 1 == pages.size() ? " and " : ", " : " ") << pages[i];
        out << "\n";
        std::snprintf(line, sizeof line,
                      "      BB: max allowed %u; busy limits: erase %u, program %u, read %u, reset %u polls; %s\n",
                      n.BlkBadMax, p.EraseBusyPolls, p.ProgBusyTimeout, n.ReadTimeout, n.ResetTimeout,
                      d.processor_only() ? "processor path only (--fpga has no other path for it)"
                                         : "every FPGA path (standard, accelerated, super-boost)");
        out << line;
    }
}

void ListSettings(std::ostream& out) {
    for (const KnownSetting& k : KnownSettings()) out << "  " << k.name << "\n";
}

// Progress on standard error: rewritten in place on a terminal, one line
// each otherwise.
ProgressFn MakeProgress(std::ostream& err, bool terminal) {
    // Both functions hold err by reference, so the stream must outlive them. Without a terminal
    // the done flag is ignored, as each text already ends its line.
    if (!terminal) return [&err](const std::string& text, bool) { err << "nandjob: " << text << std::endl; };
    return [&err](const std::string& text, bool done) {
        // Returns to the start of the line and erases to its end, so a shorter text leaves nothing
        // of a longer one behind.
        err << "\r\033[K" << "nandjob: " << text;
        if (done) err << "\n";
        err.flush();
    };
}

// SIGINT while the job runs: the job stops at the module's next abort check
// and reports; a second one ends the process.
class InterruptGuard {
public:
    InterruptGuard() {
        struct sigaction sa {};
        sa.sa_handler = &InterruptGuard::Handle;
        sigemptyset(&sa.sa_mask);
        // SA_RESETHAND restores the default action once the handler has been entered, which is why
        // a second SIGINT ends the process. SA_RESTART is not set, so a blocking system call may
        // return with EINTR.
        sa.sa_flags = SA_RESETHAND;
        m_installed = ::sigaction(SIGINT, &sa, &m_old) == 0;
    }
    ~InterruptGuard() {
        // Restores the earlier action only if it was really replaced; otherwise m_old holds
        // nothing to go back to.
        if (m_installed) ::sigaction(SIGINT, &m_old, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    // Runs in signal context, so InterruptJob must keep to async-signal-safe operations.
    static void Handle(int) { InterruptJob(); }
    struct sigaction m_old {};
    bool m_installed = false;
};

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool err_is_terminal,
        uint32_t device_blocks) {
    int status = 0;
    std::optional<JobOptions> parsed = ParseCommandLine(argc, argv, out, &status);
    // No options means that there is nothing to run; ParseCommandLine has set the status to
    // return.
    if (!parsed) return status;
    JobOptions& o = *parsed;
    if (o.list_schemes) {
        ListSchemes(out);
        return kExitPass;
    }
    if (o.list_devices) {
        ListDevices(out);
        return kExitPass;
    }
    // With a scheme given, the listing needs an image to run jobs with, so it waits until the
    // image is loaded further down.
    if (o.list_settings && !o.scheme) {
        ListSettings(out);
        return kExitPass;
    }

    // The devices are of the image's geometry: the part's, or in a test the
    // same part with fewer blocks.
    Geometry g = GeometryOf(*o.device);
    // Zero, or a count not below the part's own, keeps the whole part. With 64 blocks a default
    // bad block 70 is dropped and 63 stays; bad blocks given by the user are not trimmed here.
    if (device_blocks != 0 && device_blocks < g.blocks) {
        g.blocks = device_blocks;
        // The default bad blocks are the whole part's: those past the
        // smaller part are not on it.
        if (!o.bad_blocks_given)
            for (std::vector<uint32_t>& bad : o.bad_blocks)
                bad.erase(std::remove_if(bad.begin(), bad.end(), [&](uint32_t b) { return b >= g.blocks; }), bad.end());
    }

    // Settings are checked before anything is touched.
    const std::vector<Setting> settings = EffectiveSettings(o);
    if (!o.unchecked_settings) {
        CheckSettings(settings, g);
        // The result is dropped, as the call serves only as a check of a scheme named through a
        // plain setting.
        for (const Setting& s : settings)
            if (s.name == "Bad block handling type" && s.origin != "--scheme") ResolveScheme(s.text);
    }

    const Image image = o.image_path.empty() ? SampleImage(g, o.sample_blocks) : LoadImageFile(o.image_path, g);
    if (o.list_settings) {
        // What the scheme reads, found by running jobs of it on the device.
        PrintSchemeNeeds(FindSchemeNeeds(o, image), out);
        return kExitPass;
    }
    if (!o.dump_dir.empty()) MakeDirectory(o.dump_dir, "dump");
    if (!o.read_dir.empty()) MakeDirectory(o.read_dir, "read-back");
    // An empty path or "-" sends the event log to out, after the summary.
    const bool evtlog_to_file = !o.evtlog_path.empty() && o.evtlog_path != "-";
    // Both files are opened even if the job later fails. Their destructors close them if an
    // exception leaves Run before Write.
    EarlyFile evtlog_file(evtlog_to_file ? o.evtlog_path : "", "event-log file");
    EarlyFile debug_file(o.debug_path, "debug file");

    // Output failures are collected and told after the job's report, which
    // is never lost to them.
    std::vector<std::string> output_errors;
    auto note_output = [&](const std::string& e) {
        if (!e.empty()) output_errors.push_back(e);
    };

    JobHooks hooks;
    // Debug text is echoed only when no debug file is named to receive it.
    hooks.echo_debug = o.debug && o.debug_path.empty();
    if (o.progress) {
        hooks.progress = MakeProgress(err, err_is_terminal);
        if (err_is_terminal) hooks.progress_seconds = 0.2;
    }
    if (o.progress) hooks.notice = [&err](const std::string& text) { err << "nandjob: note: " << text << "\n"; };
    // The hooks capture locals of Run by reference, so they must not be called after Run returns.
    hooks.read_back = [&](int socket, const std::vector<uint8_t>& data) {
        if (o.read_dir.empty()) return;
        const std::string path = o.read_dir + "/read" + std::to_string(socket) + ".bin";
        note_output(WriteWholeFile(path, data.data(), data.size(), "read-back file"));
    };
    hooks.after_job = [&](Rig& rig, const JobReport&) {
        if (o.dump_dir.empty()) return;
        // Sockets count from 1 to 4; one without a device, or whose device is not present, gets no
        // dump file.
        for (int s = 1; s <= 4; ++s) {
            sim::SimNandDevice* d = rig.device(s);
            if (d == nullptr || !d->config().present) continue;
            note_output(WriteNandDumpFile(rig.View(s), o.dump_dir + "/socket" + std::to_string(s) + ".bin"));
        }
    };

    JobReport report;
    {
        // The block ends the guard as soon as the job returns, so SIGINT has its former effect
        // while the report is printed.
        InterruptGuard guard;
        report = RunJob(o, image, hooks);
    }

    PrintSummary(report, o, out);
    if (!evtlog_to_file) {
        out << "\nEvent log (" << report.evtlog.size() << " lines):\n";
        PrintEventLog(report, out);
    }
    errno = 0;
    out.flush();
    // A stream keeps its failed state, so this also catches an error from any of the earlier
    // prints, not just from the flush.
    if (!out)
        output_errors.push_back(std::string("cannot write the summary to standard output: ") +
                                std::strerror(errno ? errno : EIO));
    if (evtlog_to_file) {
        std::ostringstream text;
        PrintEventLog(report, text);
        note_output(evtlog_file.Write(text.str()));
    }
    note_output(debug_file.Write(report.debug));
    for (const std::string& e : output_errors) err << "nandjob: " << e << "\n";
    // An output failure changes the status only of a job that passed; a failed job keeps its own
    // status, which tells more.
    if (!output_errors.empty() && report.status == kExitPass) return kExitCantCreate;
    return report.status;
}

}  // namespace

// Passes 0 for device_blocks, which stands for the part's full size.
int NandJobMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    return NandJobMainOn(0, argc, argv, out, err, err_is_terminal);
}

// Flushes out before writing to err, so that text already produced comes before the message.
// JobError has its own handler because it carries the exit status; other standard exceptions
// return kExitInternal.
int NandJobMainOn(uint32_t device_blocks, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  bool err_is_terminal) {
    try {
        return Run(argc, argv, out, err, err_is_terminal, device_blocks);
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
