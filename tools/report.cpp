/*
 * Turns a finished job's record into the text the command prints. PrintSummary goes through the
 * report once from top to bottom: the image and scheme line, the operations in order, the sockets,
 * then one closing result. The sockets section looks back at the operations by index, entry i of a
 * socket's states belonging to operation i, so both lists must keep the same order and length. The
 * helpers above it turn codes, masks and counters into words, and PrintEventLog writes the log
 * lines on their own. The report is only read here; verdicts are taken from its fields.
 */
#include "report.h"

#include <cstdio>
#include <string>

#include "job_errors.h"

namespace nandjob {

namespace {

// `digits` is a minimum width, not a limit: Hex(0x1C, 4) gives "0x001C", while Hex(0x113, 2) still
// gives "0x113". The buffer holds the eight digits a 32-bit value can need.
std::string Hex(uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", digits, v);
    return b;
}

// The mask runs opposite to the socket numbers: socket 1 is bit 3 and socket 4 is bit 0. So 0x0A,
// bits 3 and 1, gives "1,3". Bits above the low four are ignored, and a mask with none of the four
// set gives "none".
std::string SocketsOfMask(uint8_t dut_mask) {
    std::string s;
    for (int socket = 1; socket <= 4; ++socket)
        if (dut_mask & (1u << (4 - socket))) s += (s.empty() ? "" : ",") + std::to_string(socket);
    return s.empty() ? "none" : s;
}

// The result a socket got from an operation: the operation's own result
// when it failed, else the failure result of its kind for a socket the
// operation reported failed while it went on with the others.
std::string SocketResult(const OperationRecord& rec, SocketState st) {
    // Without an operation result, or with a state that is no pass or fail of this operation, the
    // state's own name is all there is to show; rec.result must not be read as the socket's result
    // then.
    if (!rec.has_result || st == SocketState::kOut || st == SocketState::kError || st == SocketState::kNotRun)
        return SocketStateName(st);
    // Tested before rec.result, so a socket that passed is shown as passed even when the operation
    // as a whole returned a failure because of another socket.
    if (st == SocketState::kPass) return "OP_PASS";
    if (rec.result != OP_PASS) return OpResultName(rec.result);
    switch (rec.op) {
        case kOpErase: return "OP_ERASE_FAIL";
        case kOpBlankCheck: return "OP_BLANK_FAIL";
        case kOpProgram: return "OP_PROGRAM_FAIL";
        case kOpVerify: return "OP_VERIFY_FAIL";
        default: return "OP_DEVICE_FAIL";
    }
}

// The order matters: an operation that raised is shown as such even if it also carries a result.
// The ID check has a flag of its own in place of a result, and it is recognised by its name, so
// renaming that operation would turn its outcome into "done".
std::string Outcome(const OperationRecord& rec) {
    if (rec.raised) return "raised an error";
    if (rec.has_result) return OpResultName(rec.result);
    if (rec.name == "IDCheck") return rec.id_check_passed ? "passed" : "failed";
    return "done";
}

}  // namespace

const char* OpResultName(OP_RESULT_E r) {
    switch (r) {
        case OP_PASS: return "OP_PASS";
        case OP_ABORTED: return "OP_ABORTED";
        case OP_NOT_SUPPORTED: return "OP_NOT_SUPPORTED";
        case OP_BLANK_FAIL: return "OP_BLANK_FAIL";
        case OP_PROGRAM_FAIL: return "OP_PROGRAM_FAIL";
        case OP_ERASE_FAIL: return "OP_ERASE_FAIL";
        case OP_VERIFY_FAIL: return "OP_VERIFY_FAIL";
        case OP_DEVICE_FAIL: return "OP_DEVICE_FAIL";
    }
    // Reached only by a value outside the enumerators above. The switch has no default, so a
    // compiler that checks enum switches can point out a newly added result.
    return "OP_RESULT?";
}

const char* DevOpName(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
        case AlgorithmTypes::ID_CHECK: return "ID_CHECK";
        case AlgorithmTypes::BLANK_CHECK: return "BLANK_CHECK";
        case AlgorithmTypes::ERASE: return "ERASE";
        case AlgorithmTypes::PROGRAM: return "PROGRAM";
        case AlgorithmTypes::VERIFY: return "VERIFY";
        case AlgorithmTypes::READ: return "READ";
        case AlgorithmTypes::BB_MARK: return "BB_MARK";
        case AlgorithmTypes::NO_OP: return "NO_OP";
    }
    return "DEV_OP?";
}

std::string BusStats(const OperationRecord& rec) {
    const sim::SimSocketBoard::Counters& c = rec.bus;
    // Programmed pages take precedence: an operation that both programs and reads pages has its
    // averages taken over the programmed ones alone. With neither, `pages` is 0 and the averages
    // are left out.
    const uint64_t pages = rec.page_programs ? rec.page_programs : rec.page_reads;
    char line[512];
    std::snprintf(line, sizeof line,
                  "cmd %llu, addr %llu, data written %llu, data read %llu, status polls %llu, read-back %llu, "
                  "register r/w %llu/%llu, RAM r/w %llu/%llu, SM pages %llu (%llu cycles), loader sectors %llu",
                  static_cast<unsigned long long>(c.command), static_cast<unsigned long long>(c.address),
                  static_cast<unsigned long long>(c.data_write), static_cast<unsigned long long>(c.data_read),
                  static_cast<unsigned long long>(c.status_poll), static_cast<unsigned long long>(c.readback),
                  static_cast<unsigned long long>(c.reg_read), static_cast<unsigned long long>(c.reg_write),
                  static_cast<unsigned long long>(c.mem_read), static_cast<unsigned long long>(c.mem_write),
                  static_cast<unsigned long long>(c.sm_ops), static_cast<unsigned long long>(c.sm_cycles),
                  static_cast<unsigned long long>(c.loader_sectors));
    // Copied out before the buffer is used again for the averages below.
    std::string s = line;
    // Guards the divisions. The averages are the totals over the page count: 640 address cycles
    // for 128 pages print as "addr 5.0".
    if (pages) {
        const double n = static_cast<double>(pages);
        std::snprintf(line, sizeof line,
                      "; per page (%llu pages): cmd %.1f, addr %.1f, data w/r %.1f/%.1f, status %.1f, "
                      "register r/w %.1f/%.1f, RAM r/w %.1f/%.1f",
                      static_cast<unsigned long long>(pages), static_cast<double>(c.command) / n,
                      static_cast<double>(c.address) / n, static_cast<double>(c.data_write) / n,
                      static_cast<double>(c.data_read) / n, static_cast<double>(c.status_poll) / n,
                      static_cast<double>(c.reg_read) / n, static_cast<double>(c.reg_write) / n,
                      static_cast<double>(c.mem_read) / n, static_cast<double>(c.mem_write) / n);
        s += line;
    }
    return s;
}

void PrintSummary(const JobReport& r, const JobOptions& o, std::ostream& out) {
    out << "nandjob: " << r.image_origin << ", " << r.image_blocks << (r.image_blocks == 1 ? " block" : " blocks")
        << "; scheme " << Hex(r.scheme, 2);
    if (!r.scheme_name.empty()) out << " \"" << r.scheme_name << "\"";
    if (r.scheme_blocks) out << " (places " << r.scheme_blocks << " image blocks)";
    out << "; FPGA " << FpgaVariantName(r.fpga);
    if (r.fpga == FpgaVariant::kSuperBoost) out << (r.super_boost_windows ? " (image streamed)" : " (image as a buffer)");
    out << "\n";

    out << "\nOperations:\n";
    for (const OperationRecord& rec : r.operations) {
        char line[160];
        // The widths are minimums that line the columns up; a longer name pushes the rest of its
        // line to the right and is not cut until the buffer is full.
        std::snprintf(line, sizeof line, "  %-16s %-18s %7.2f s", rec.name.c_str(), Outcome(rec).c_str(), rec.seconds);
        out << line << "\n";
        if (o.bus_stats) out << "      bus: " << BusStats(rec) << "\n";
        if (rec.raised) {
            out << "      error " << rec.error.code << " at " << rec.error.file << " line " << rec.error.line;
            if (rec.error.has_message) out << ": " << rec.error.message;
            out << "\n";
        }
        // `places` runs parallel to `reports` but may be shorter; a report without a place is
        // shown by its raw address. The answer printed is what the host told the module after the
        // failure.
        for (size_t i = 0; i < rec.reports.size(); ++i) {
            const sim::FailReport& f = rec.reports[i];
            out << "      failure report: " << DevOpName(f.op) << " socket(s) " << SocketsOfMask(f.mask) << " at "
                << (i < rec.places.size() ? rec.places[i] : "address " + Hex(f.address, 8)) << " data "
                << Hex(f.data, 4) << ", host answered " << (f.answer ? "go on" : "stop") << "\n";
        }
    }
    if (r.operations.empty()) out << "  none\n";
    for (const std::string& n : r.notes) out << "  note: " << n << "\n";

    out << "\nSockets:\n";
    for (const SocketSummary& s : r.sockets) {
        out << "  socket " << s.socket << ": ";
        if (!s.took_part) {
            out << "does not take part\n";
            continue;
        }
        // Kept apart from s.passed: a socket that did not pass may have failed, or may never have
        // been tried because the image was refused. Only the states per operation tell these
        // apart.
        bool failed = false;
        for (SocketState st : s.per_operation) failed = failed || st == SocketState::kFail || st == SocketState::kError;
        // The first match wins: a pass, then a refusal if no operation failed on this socket, then
        // an interruption. What is left counts as a failure.
        out << (s.passed                         ? "PASS"
                : !failed && !r.refusal.empty() ? "NOT RUN (the image was refused)"
                : r.interrupted                 ? "INTERRUPTED"
                                                : "FAIL")
            << (s.device_present ? "" : " (empty socket)") << "\n";
        out << "    results  :";
        // A flag rather than i == 0, since operations the socket did not run are skipped: if the
        // first is skipped, the second must still start the list without a comma.
        bool first = true;
        for (size_t i = 0; i < r.operations.size(); ++i) {
            const SocketState st = s.per_operation[i];
            if (st == SocketState::kNotRun) continue;
            out << (first ? " " : ", ") << r.operations[i].name << " " << SocketResult(r.operations[i], st);
            first = false;
        }
        out << "\n";
        for (const std::string& reason : s.reasons) out << "    reason   : " << reason << "\n";
        if (s.device_present) out << "    factory bad blocks: " << FormatBlockList(s.factory_bad) << "\n";
        if (s.read_back) {
            out << "    read back: "
                << (s.read_back_differing_pages == 0 ? std::string("matches the image")
                                                     : std::to_string(s.read_back_differing_pages) +
                                                           " pages differ from the image");
            // Counted apart from the differing pages, so a device can match the image and still
            // hold pages the scheme wrote beyond it.
            if (s.read_back_scheme_pages)
                out << "; past the image " << s.read_back_scheme_pages << " pages of the scheme's own";
            out << "\n";
        }
        // The layout needs both a layout worked out for this socket and the option asking for it.
        // The lists of differences below are printed only when they have entries.
        if (s.has_layout && o.layout) {
            const DeviceLayout& l = s.layout;
            out << "    layout   : image block -> device block: " << FormatPlacement(l) << "\n";
            out << "    generated pages: " << FormatPageList(l.generated) << "\n";
            if (!l.main_differs.empty()) out << "    pages differing from the image: " << FormatPageList(l.main_differs) << "\n";
            if (!l.spare_differs.empty())
                out << "    pages with rewritten spare bytes: " << FormatPageList(l.spare_differs) << "\n";
            if (!l.missing_pages.empty())
                out << "    image pages left erased (image block, page): " << FormatPageList(l.missing_pages) << "\n";
            if (!l.missing_blocks.empty())
                out << "    image blocks not on the device: " << FormatBlockList(l.missing_blocks) << "\n";
        }
        if (!s.marked_good_blocks.empty()) {
            std::string pages;
            // Joins the page numbers with commas: mark pages 0 and 1 give "0, 1".
            for (size_t i = 0; i < r.mark_pages.size(); ++i) pages += (i ? ", " : "") + std::to_string(r.mark_pages[i]);
            out << "    WARNING: the factory-mark byte (spare byte " << r.factory_mark_byte << " of page"
                << (r.mark_pages.size() > 1 ? "s " : " ") << pages << ") is not erased on good block"
                << (s.marked_good_blocks.size() > 1 ? "s " : " ") << FormatBlockList(s.marked_good_blocks)
                << ": the next power-up takes " << (s.marked_good_blocks.size() > 1 ? "them" : "it")
                << " for factory bad blocks\n";
        }
        // These warnings stand beside the verdict: neither the socket's line above nor the final
        // result is changed by them here.
        if (s.protocol_errors)
            out << "    WARNING: " << s.protocol_errors << " bus protocol errors on the device (last: " << s.last_protocol_error
                << ")\n";
        if (s.violations) out << "    WARNING: " << s.violations << " program or erase attempts on factory bad blocks\n";
    }
    out << "\nResult: ";
    // The result follows the job's exit status and is not worked out again from the sockets, so
    // the printed word agrees with that status. A status without a case of its own falls to the
    // error branch.
    switch (r.status) {
        case kExitPass: out << "PASS"; break;
        case kExitDeviceFail: out << "FAIL (" << (r.cause.empty() ? std::string("a socket failed") : r.cause) << ")"; break;
        case kExitInterrupted: out << "INTERRUPTED (the devices hold what was written until then)"; break;
        case kExitBadInput: out << "REFUSED before anything was erased (" << r.cause << ")"; break;
        default:
            out << "ERROR (" << (r.cause.empty() ? std::string("the module did not answer") : r.cause) << ")";
            break;
    }
    out << "\n";
}

void PrintEventLog(const JobReport& r, std::ostream& out) {
    for (const std::string& line : r.evtlog) {
        out << line;
        // Ends each entry with exactly one newline if it has none: "a" and "a\n" print alike, and
        // an empty entry gives a blank line. The empty test comes first because back() on an empty
        // string is undefined.
        if (line.empty() || line.back() != '\n') out << '\n';
    }
}

}  // namespace nandjob
