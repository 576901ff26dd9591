/*
 * Turns a command line into the JobOptions of one run. The CLI11 parser collects the option
 * values, many of them as plain strings; ParseCommandLine then converts these with the small
 * parsers above it, so that messages quote the user's own text. Order matters there: the device
 * fixes the geometry that block, page and bit numbers are checked against, and the sockets must be
 * known before the faults are checked. A problem detected here raises JobError with kExitUsage.
 * The parser object is kept for each thread and its values are reset at the start of every parse.
 */
#include "job_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>

#include "geometry.h"
#include "job_errors.h"
#include "scheme_catalogue.h"

namespace nandjob {

namespace {


// Cuts at every separator and keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty
// string gives one empty piece. The result therefore has at least one element, which lets
// ParseFault count fields exactly; the list parsers skip empty pieces themselves.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it, so it is added here; without this "1,3" would lose
    // its 3.
    out.push_back(cur);
    return out;
}

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so a char that may be signed
    // goes through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A number of the command line.  `kind` names what it counts ("socket",
// "block", ...) and `range` what it may be, for the message when it cannot
// be taken.
uint32_t Number(const std::string& text, const std::string& what, const std::string& kind = "value",
                const std::string& range = "0 to 4294967295") {
    uint32_t v = 0;
    // v counts only when the outcome is kOk. Text that is no number gets its own message, while
    // too large and negative values both leave the switch for the range message below.
    switch (ReadUnsigned(text, &v)) {
        case NumberRead::kOk: return v;
        case NumberRead::kNotNumber: throw JobError(kExitUsage, what + ": \"" + text + "\" is not a number");
        case NumberRead::kTooLarge:
        case NumberRead::kNegative: break;
    }
    throw JobError(kExitUsage, what + ": " + kind + " " + text + " is out of range (" + range + ")");
}

// Number accepts any 32-bit value, so the limits 1 and 4 are applied here. Both refusals use the
// same range text, so "-1", "0" and "9" are explained in the same way. The result is 1-based;
// callers subtract 1 for a bit or an array index.
int SocketNumber(const std::string& text, const std::string& what) {
    const std::string range = "sockets are numbered 1 to 4";
    uint32_t s = Number(text, what, "socket", range);
    if (s < 1 || s > 4) throw JobError(kExitUsage, what + ": socket " + text + " is out of range (" + range + ")");
    return static_cast<int>(s);
}

// Returns a block below g.blocks, which ParseBlockList and ParseFault rely on without checking
// again. The device needs at least one block, or the "last block" of the messages would wrap
// around.
uint32_t BlockNumber(const std::string& text, const std::string& what, const Geometry& g) {
    uint32_t b = Number(text, what, "block", "blocks are numbered 0 to " + std::to_string(g.blocks - 1));
    if (b >= g.blocks)
        throw JobError(kExitUsage, what + ": block " + text + " is beyond the device's last block " +
                                       std::to_string(g.blocks - 1));
    return b;
}

// A list entry "A-B" is a range; a leading '-' is a negative number, not a
// range with its start left out.
size_t RangeDash(const std::string& part) { return part.find('-', 1); }

// Builds the socket mask with bit s - 1 for socket s: "1,3" gives 1 | 4 = 5 and "4-2" is read as
// 2-4, giving 2 | 4 | 8 = 14. Naming a socket twice changes nothing, since the bits are ORed.
uint8_t ParseSockets(const std::string& text) {
    const std::string what = "--sockets " + text;
    uint8_t bits = 0;
    for (const std::string& part : Split(text, ',')) {
        // Stray commas are tolerated, as in "1,,3". A text of commas alone leaves the mask at 0
        // and is refused after the loop.
        if (part.empty()) continue;
        const size_t dash = RangeDash(part);
        if (dash != std::string::npos) {
            int a = SocketNumber(part.substr(0, dash), what), b = SocketNumber(part.substr(dash + 1), what);
            if (a > b) std::swap(a, b);
            for (int s = a; s <= b; ++s) bits = static_cast<uint8_t>(bits | (1u << (s - 1)));
        } else {
            bits = static_cast<uint8_t>(bits | (1u << (SocketNumber(part, what) - 1)));
        }
    }
    if (bits == 0) throw JobError(kExitUsage, what + ": no socket takes part");
    return bits;
}

// Gives an ascending list without duplicates, whatever the order of the input: "5,3,4-6" becomes
// 3, 4, 5, 6. The word "none" in any case gives an empty list, and so does an empty text.
std::vector<uint32_t> ParseBlockList(const std::string& text, const std::string& what, const Geometry& g) {
    std::vector<uint32_t> out;
    if (Lower(text) == "none") return out;
    for (const std::string& part : Split(text, ',')) {
        if (part.empty()) continue;
        const size_t dash = RangeDash(part);
        if (dash != std::string::npos) {
            uint32_t a = BlockNumber(part.substr(0, dash), what, g), b = BlockNumber(part.substr(dash + 1), what, g);
            if (a > b) std::swap(a, b);
            // BlockNumber keeps b below g.blocks, so b is less than the largest uint32_t and x can
            // step past it; the loop ends even when the range reaches the last block.
            for (uint32_t x = a; x <= b; ++x) out.push_back(x);
        } else {
            out.push_back(BlockNumber(part, what, g));
        }
    }
    // std::unique drops only equal neighbours, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// ORs together the bits of the named operations, so neither order nor repetition in the text has
// an effect; "verify,erase" gives the same mask as "erase,verify". Case is ignored because the
// whole text is lowered before it is split.
unsigned ParseOperations(const std::string& text) {
    static const struct {
        const char* name;
        unsigned op;
    } names[] = {
        {"id-check", kOpIdCheck}, {"erase", kOpErase},   {"blank-check", kOpBlankCheck},
        {"program", kOpProgram},  {"verify", kOpVerify}, {"read", kOpRead},
    };
    unsigned ops = 0;
    for (const std::string& part : Split(Lower(text), ',')) {
        if (part.empty()) continue;
        if (part == "all") {
            ops |= kOpIdCheck | kOpErase | kOpBlankCheck | kOpProgram | kOpVerify | kOpRead;
            continue;
        }
        // Adds no bit but does not clear the ones already collected: "none" alone gives 0, while
        // "none,erase" still gives kOpErase.
        if (part == "none") continue;
        bool found = false;
        for (const auto& n : names)
            if (part == n.name) {
                ops |= n.op;
                found = true;
            }
        if (!found)
            throw JobError(kExitUsage, "--ops: unknown operation \"" + part +
                                           "\" (id-check, erase, blank-check, program, verify, read, all, none)");
    }
    return ops;
}

std::string PageRange(const Geometry& g) { return "pages are numbered 0 to " + std::to_string(g.pages_per_block - 1); }

// Splits the text at colons, so f[0] is the socket, f[1] the kind and the arguments start at f[2].
// Each kind checks its field count before it touches an argument. For example
// "2:program-fail:10:3:100" has five fields and sets socket 2, block 10, page 3 and 100 words.
FaultSpec ParseFault(const std::string& text, const Geometry& g) {
    const std::string what = "--fault " + text;
    const std::vector<std::string> f = Split(text, ':');
    // Guards f[0] and f[1], which are read before the kind is known and its exact field count can
    // be checked.
    if (f.size() < 2) throw JobError(kExitUsage, what + ": expected SOCKET:KIND[:ARGUMENTS]");
    FaultSpec spec;
    spec.text = text;
    spec.socket = SocketNumber(f[0], what);
    const std::string kind = Lower(f[1]);
    // Takes the lowest and highest number of fields, with the socket and the kind included:
    // need(4, 5, ...) therefore means two or three arguments. The form goes into the message as
    // the expected syntax.
    auto need = [&](size_t lo, size_t hi, const char* form) {
        if (f.size() < lo || f.size() > hi) throw JobError(kExitUsage, what + ": expected SOCKET:" + form);
    };
    if (kind == "program-fail") {
        need(4, 5, "program-fail:BLOCK:PAGE[:WORDS]");
        spec.kind = FaultSpec::kProgramFail;
        spec.block = BlockNumber(f[2], what, g);
        // The page range is only message text at this point. The real limit is applied once at the
        // end of the function, for both kinds that carry a page.
        spec.page = Number(f[3], what, "page", PageRange(g));
        if (f.size() == 5) spec.words_written = Number(f[4], what, "word count", "0 to " + std::to_string(g.page_bytes()));
        // Runs without a WORDS field too, where words_written is still 0 and passes. A count equal
        // to page_bytes() is allowed, meaning the whole page is written.
        if (spec.words_written > g.page_bytes())
            throw JobError(kExitUsage, what + ": a page has only " + std::to_string(g.page_bytes()) + " words");
    } else if (kind == "erase-fail") {
        need(3, 3, "erase-fail:BLOCK");
        spec.kind = FaultSpec::kEraseFail;
        spec.block = BlockNumber(f[2], what, g);
    } else if (kind == "bit-flips" || kind == "bit-flip") {
        need(5, 5, "bit-flips:BLOCK:PAGE:BIT[,BIT...]");
        spec.kind = FaultSpec::kBitFlips;
        spec.block = BlockNumber(f[2], what, g);
        spec.page = Number(f[3], what, "page", PageRange(g));
        for (const std::string& b : Split(f[4], ',')) {
            if (b.empty()) continue;
            // Bits are counted through the whole page, eight to a byte, so bit 17 lies in byte 2
            // as its bit 1 (2 x 8 + 1). The limit is page_bytes() * 8, spare bytes included if
            // page_bytes() counts them.
            uint32_t bit = Number(b, what, "bit", "0 to " + std::to_string(g.page_bytes() * 8u - 1));
            if (bit >= g.page_bytes() * 8u)
                throw JobError(kExitUsage, what + ": bit " + b + " is beyond the page's last bit " +
                                               std::to_string(g.page_bytes() * 8u - 1));
            spec.bits.push_back(bit);
        }
        // Empty entries are skipped above, so a field such as "," reaches this point with nothing
        // collected and is refused rather than becoming a fault without effect.
        if (spec.bits.empty()) throw JobError(kExitUsage, what + ": no bit given");
    } else if (kind == "stuck-busy") {
        need(2, 3, "stuck-busy[:reset,read,program,erase|all]");
        spec.kind = FaultSpec::kStuckBusy;
        if (f.size() == 3) {
            // The field starts at 15, which covers the four operations and stands when no list is
            // given. An explicit list has to start from 0 or it could never narrow the set:
            // "read,erase" gives 2 | 8 = 10.
            spec.stuck_ops = 0;
            // Unlike the other lists, empty entries are not skipped here; they match no name and
            // end in the unknown operation error.
            for (const std::string& op : Split(Lower(f[2]), ',')) {
                if (op == "reset") spec.stuck_ops |= 1;
                else if (op == "read") spec.stuck_ops |= 2;
                else if (op == "program") spec.stuck_ops |= 4;
                else if (op == "erase") spec.stuck_ops |= 8;
                else if (op == "all") spec.stuck_ops |= 15;
                else throw JobError(kExitUsage, what + ": unknown operation \"" + op + "\" (reset, read, program, erase, all)");
            }
        }
    } else if (kind == "wrong-id") {
        need(4, 4, "wrong-id:INDEX:VALUE");
        spec.kind = FaultSpec::kWrongId;
        spec.id_index = Number(f[2], what, "ID byte index", "0 to 15");
        // Number lets any 32-bit value through, so value and index are both compared with their
        // limits below. Only then is the value narrowed to uint8_t, which loses nothing once it is
        // at most 0xFF.
        const uint32_t v = Number(f[3], what, "ID byte", "0 to 0xFF");
        if (v > 0xFF) throw JobError(kExitUsage, what + ": an ID byte is at most 0xFF");
        if (spec.id_index > 15) throw JobError(kExitUsage, what + ": ID byte index " + f[2] + " is out of range 0-15");
        spec.id_value = static_cast<uint8_t>(v);
    } else if (kind == "empty") {
        need(2, 2, "empty");
        spec.kind = FaultSpec::kEmpty;
    } else {
        throw JobError(kExitUsage, what + ": unknown fault \"" + f[1] +
                                       "\" (program-fail, erase-fail, bit-flips, stuck-busy, wrong-id, empty)");
    }
    // Limited to the two kinds that set a page. For the others spec.page keeps its default and has
    // no meaning.
    if ((spec.kind == FaultSpec::kProgramFail || spec.kind == FaultSpec::kBitFlips) && spec.page >= g.pages_per_block)
        throw JobError(kExitUsage, what + ": page " + std::to_string(spec.page) + " is beyond the block's last page " +
                                       std::to_string(g.pages_per_block - 1));
    return spec;
}

// Draws distinct blocks in ascending order, the same ones for the same seed, socket and geometry.
// The generator starts from seed * 4 + socket: seed 1 gives 5 to 8 for sockets 1 to 4 and seed 2
// gives 9 to 12, so no two pairs share a sequence. The count must not exceed g.blocks - 1, or the
// loop would never find enough blocks; ParseCommandLine holds it to half the device.
std::vector<uint32_t> RandomBadBlocks(uint32_t count, uint64_t seed, int socket, const Geometry& g) {
    // Block 0 stays good: most schemes fail a device whose first block is bad.
    std::mt19937_64 rng(seed * 4 + static_cast<uint64_t>(socket));
    std::vector<uint32_t> out;
    while (out.size() < count) {
        // The remainder lies in 0 to g.blocks - 2, and adding 1 moves it to 1 to g.blocks - 1,
        // which leaves block 0 out. With the plain remainder the result depends only on the
        // generator, whose output the C++ standard fixes; the library distributions may differ
        // between implementations.
        const uint32_t b = 1 + static_cast<uint32_t>(rng() % (g.blocks - 1));
        // A block drawn before is dropped and the loop draws again, so the list grows only by new
        // blocks.
        if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Printed after the option list by --help. The fault forms and the exit statuses are written out
// by hand, so a change to ParseFault or ExitStatus needs a matching change here.
const char* const kFooter =
    "\nSettings are the module's by their display names, e.g.\n"
    "  --set \"Verify Level=50\" --set \"Error bits allowed in one page=2\"\n"
    "a settings file is text with one NAME=VALUE a line ('#' starts a comment line).\n"
    "A name the module and its schemes do not read is refused with the nearest known\n"
    "names (--list-settings lists them); --unchecked-settings hands any name and value on.\n"
    "An image whose own bad-block mark bytes are not erased makes the module raise at\n"
    "Program; \"Check BB Marker In DataFile=0\" turns that check off. Pages a scheme\n"
    "builds itself (tables, maps) are not checked.\n"
    "\n"
    "Faults (--fault SOCKET:KIND[:ARGUMENTS], repeatable):\n"
    "  program-fail:BLOCK:PAGE[:WORDS]   every program of the page fails (WORDS still written)\n"
    "  erase-fail:BLOCK                  every erase of the block fails\n"
    "  bit-flips:BLOCK:PAGE:BIT[,BIT...] the bits read inverted (bit = byte x 8 + bit of the byte)\n"
    "  stuck-busy[:reset,read,program,erase|all]  the next such operation never ends\n"
    "  wrong-id:INDEX:VALUE              ID byte INDEX (0 maker, 1 device) reads VALUE\n"
    "  empty                             no device in the socket\n"
    "\n"
    "Devices (--device NAME): the image, the sample image, dumps, read-back files, block\n"
    "and page numbers and the layout summary follow the chosen device's geometry; an\n"
    "image file holds that device's pages (main then spare bytes, in the byte order a\n"
    "dump of the device has). --list-devices lists each definition's records.\n"
    "\n"
    "Without arguments: the built-in sample image, \"Skip Bad Blocks\", a few factory bad\n"
    "blocks per socket, erase, blank check, program and verify on sockets 1-4.\n"
    "Windows reach every block the scheme places (its tables and maps too), the pages\n"
    "past the image file erased; blocks past the file take part only when the scheme\n"
    "flags them. The devices carry factory marks at spare byte 0 (--factory-mark-byte);\n"
    "a scheme that reads its marks elsewhere is named before the job.\n"
    "After PowerUp and before anything is erased, an image holding data beyond the blocks\n"
    "the scheme places is refused. Dumps hold every page's main then spare bytes, bad\n"
    "blocks included. Progress is rewritten in place on a terminal; an interrupt (Ctrl-C)\n"
    "ends the job at the module's next abort check, powers down and reports.\n"
    "\n"
    "Exit status: 0 every operation passed on every socket that took part; 1 a socket\n"
    "failed as a device (also when every socket failed); 2 the module raised an error or\n"
    "did not answer; 64 wrong command line or setting; 65 unusable image or settings\n"
    "file, or an image the scheme cannot place; 66 an input file cannot be read; 73 an\n"
    "output file cannot be written (told after the report; a failed job keeps its own\n"
    "status); 70 internal error; 130 interrupted.\n";

}  // namespace

// The names are spellings that --fpga accepts, so a printed name can be given back on the command
// line.
const char* FpgaVariantName(FpgaVariant v) {
    switch (v) {
        case FpgaVariant::kStandard: return "standard";
        case FpgaVariant::kAccelerated: return "accelerated";
        case FpgaVariant::kSuperBoost: return "super-boost";
    }
    // Reached only with a value that is none of the enumerators, for instance one made by a cast.
    return "?";
}

// Indexed by socket - 1, so the empty second list means socket 2 has no bad blocks.
// ParseCommandLine uses this set only when neither --bad-blocks nor a random count above 0 was
// given.
std::array<std::vector<uint32_t>, 4> DefaultBadBlocks() {
    return {{{3, 5}, {}, {17, 18, 40}, {9, 230, 1001}}};
}

uint32_t ResolveScheme(const std::string& text) { return ResolveScheme(text, RegisteredSchemes()); }

// Tries the text as a number first and as a display name only if that fails, so a scheme whose
// name reads as a number can be reached only by its id. Names are compared without regard to case
// and must match in full.
uint32_t ResolveScheme(const std::string& text, const std::vector<SchemeEntry>& schemes) {
    uint32_t id = 0;
    const std::string what = "--scheme " + text;
    if (ParseUnsigned(text, &id)) {
        // With an empty list there is nothing to check an id against, so it is taken as given. A
        // name, in contrast, finds no match in an empty list and is refused at the end.
        if (schemes.empty()) return id;
        for (const SchemeEntry& s : schemes)
            if (s.id == id) return id;
        std::ostringstream msg;
        msg << what << ": no registered scheme has id 0x" << std::hex << std::uppercase << id
            << " (nandjob --list-schemes lists them)";
        throw JobError(kExitUsage, msg.str());
    }
    // Some display names are registered under more than one id: a name
    // then selects nothing, and the message names the ids to choose from.
    std::vector<uint32_t> ids;
    // Goes through the whole list instead of stopping at the first match, since a second match is
    // what reveals an ambiguous name.
    for (const SchemeEntry& s : schemes)
        if (Lower(s.name) == Lower(text)) ids.push_back(s.id);
    if (ids.size() == 1) return ids[0];
    if (ids.size() > 1) {
        std::ostringstream msg;
        msg << what << ": the name \"" << text << "\" is ambiguous, registered with ids";
        // The first id follows a space and later ones a comma, so ids 1 and 26 print as " 0x1,
        // 0x1A".
        for (size_t k = 0; k < ids.size(); ++k)
            msg << (k ? ", " : " ") << "0x" << std::hex << std::uppercase << ids[k];
        msg << "; give the id";
        throw JobError(kExitUsage, msg.str());
    }
    throw JobError(kExitUsage, what + ": no registered scheme is called \"" + text +
                                   "\" (nandjob --list-schemes lists them)");
}

namespace {

// What a command line sets, as the parser fills it in.
struct CommandValues {
    // Options that need no conversion are bound straight to this member. The strings below hold
    // raw text which ParseCommandLine checks and converts, and an empty string there counts as not
    // given.
    JobOptions o;
    std::string sockets, ops, fpga, on_fail, scheme, device, sample_blocks, random_bad, seed, window_blocks,
        mark_byte, work_space;
    std::vector<std::string> sets, settings_files, bad_blocks, faults;
    bool read = false, no_layout = false, quiet = false;
};

// The command-line parser, built once a thread (building it costs far more
// than parsing a command line); its options are bound to `values`, which
// every parse starts afresh.
struct CommandParser {
    // The options of app hold references to the members of this object, so it must stay where it
    // was built. New contents are therefore assigned into it, which leaves the addresses
    // unchanged.
    CommandValues values;
    CLI::App app{"nandjob: runs a production job of the NAND algorithm module on the simulated\n"
                 "gang programmer and shows what happened on each socket.",
                 "nandjob"};

    CommandParser() {
        app.footer(kFooter);
        app.set_version_flag("--version", "nandjob 1.0 (NAND algorithm module for TY9A0A111582KA, TFBGA130)");
        app.get_formatter()->column_width(34);

        app.add_option("-i,--image", values.o.image_path,
                       "Image file: each page's main bytes then spare bytes, page after page (default: built-in sample)")
            ->type_name("FILE");
        // Numeric options are read as strings so that Number words the error and states the range.
        // TakeLast makes a repeated option use its last value.
        app.add_option("--sample-blocks", values.sample_blocks, "Blocks of the built-in sample image (default 64)")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->type_name("N");
        // TakeAll keeps every occurrence in command-line order. The order matters because a later
        // setting replaces an earlier one of the same name.
        app.add_option("-s,--set", values.sets, "A setting by its display name (repeatable)")
            ->type_name("NAME=VALUE")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        app.add_option("--settings", values.settings_files, "Settings file, one NAME=VALUE a line (repeatable)")
            ->type_name("FILE")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        app.add_option("--scheme", values.scheme,
                       "Bad-block scheme by id or display name: \"Bad block handling type\" (default 1, Skip Bad Blocks)")
            ->type_name("ID|NAME");
        app.add_flag("--unchecked-settings", values.o.unchecked_settings,
                     "Hand settings and the scheme id to the module without checking them first");
        app.add_option("--sockets", values.sockets, "Sockets that take part, e.g. 1,3 or 1-4 (default 1-4)")->type_name("LIST");
        app.add_option("--bad-blocks", values.bad_blocks,
                       "Factory bad blocks of a socket, e.g. 2:3,5,100-102 or 2:none (repeatable)")
            ->type_name("SOCKET:LIST")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        app.add_option("--random-bad-blocks", values.random_bad,
                       "N random factory bad blocks on each socket without --bad-blocks")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->type_name("N");
        app.add_option("--seed", values.seed, "Seed of --random-bad-blocks, 0 to 4294967295 (default 1)")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->type_name("N");
        app.add_option("--fault", values.faults, "Fault to inject into a socket's device (repeatable; see below)")
            ->type_name("SOCKET:KIND[:ARGS]")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        app.add_option("--fpga", values.fpga, "FPGA variant: standard, accelerated or super-boost (default standard)")
            ->type_name("VARIANT");
        // Collects the names of the other geometries from the definition table, so the help text
        // follows that table. "served" and "test" are left out because the description explains
        // them itself.
        std::string others;
        for (const DeviceDefinition& d : sim::testdev::Definitions())
            if (d.name != "served" && d.name != "test") others += (others.empty() ? "" : ", ") + d.name;
        app.add_option("--device", values.device,
                       "Device definition: served (the module's own part, always the processor path), test (the "
                       "same part, taking the FPGA's own path) or a part of another geometry: " + others +
                           " (--list-devices); default served")
            ->type_name("NAME");
        app.add_option("--ops", values.ops,
                       "Operations: id-check, erase, blank-check, program, verify, read, all "
                       "(default erase,blank-check,program,verify)")
            ->type_name("LIST");
        app.add_flag("--read", values.read, "Also read every socket back after verify");
        app.add_option("--on-fail", values.on_fail,
                       "The host's answer to a socket failure: go-on (take the socket out, go on with the others) "
                       "or stop (end the operation); default go-on")
            ->type_name("ANSWER");
        app.add_option("--factory-mark-byte", values.mark_byte,
                       "Spare byte at which the simulated devices carry their factory bad-block marks (default 0, "
                       "as the served part)")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->type_name("N");
        app.add_option("--window-blocks", values.window_blocks, "Hand the image over in windows of at most N blocks (default: one window a run of blocks that take part, up to every block the scheme places)")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->type_name("N");
        app.add_option("--work-space", values.work_space,
                       "Bytes of the host's work space, which some schemes keep their pages in (default 1048576; at "
                       "most 268435456)")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->type_name("BYTES");
        app.add_option("--evtlog", values.o.evtlog_path, "Write the event log to FILE (default: the terminal)")
            ->type_name("FILE");
        app.add_flag("--debug", values.o.debug, "Show the module's debug output (on standard error)");
        app.add_option("--debug-file", values.o.debug_path, "Write the module's debug output to FILE")->type_name("FILE");
        app.add_option("--dump", values.o.dump_dir, "Write each socket's device to DIR/socketN.bin in nanddump's layout")
            ->type_name("DIR");
        app.add_option("--read-dir", values.o.read_dir, "Write each socket's read-back image to DIR/readN.bin (implies --read)")
            ->type_name("DIR");
        app.add_flag("--no-layout", values.no_layout, "Leave out the per-socket layout summary");
        app.add_flag("-q,--quiet", values.quiet, "No progress on standard error");
        app.add_flag("--bus-stats", values.o.bus_stats, "Show the board's bus accesses per operation and per page");
        app.add_flag("--list-schemes", values.o.list_schemes, "List the registered bad-block schemes and exit");
        app.add_flag("--list-settings", values.o.list_settings,
                     "List the setting names the module and its schemes read and exit; with --scheme, the names "
                     "that scheme reads on the --device, those it requires and the defaults of the others");
        app.add_flag("--list-devices", values.o.list_devices, "List the device definitions (--device) and exit");
    }
};

}  // namespace

// Works in stages: parse, refuse empty values, choose the device, convert and check the numbers,
// then bad blocks, faults and settings. status is written only when help or version ends the run;
// a normal return leaves it untouched, and an error travels in the JobError instead.
std::optional<JobOptions> ParseCommandLine(int argc, const char* const* argv, std::ostream& out, int* status) {
    thread_local CommandParser parser;
    // Must come before the parse: CLI11 writes only the options that are given, so values of an
    // earlier command line on this thread would otherwise remain. The references taken below stay
    // valid because the object is assigned to, not replaced.
    parser.values = CommandValues();
    parser.app.clear();
    CLI::App& app = parser.app;
    CommandValues& values = parser.values;
    JobOptions& o = values.o;
    const std::string &sockets = values.sockets, &ops = values.ops, &fpga = values.fpga, &on_fail = values.on_fail,
                      &scheme = values.scheme, &device = values.device, &sample_blocks = values.sample_blocks,
                      &random_bad = values.random_bad, &seed = values.seed, &window_blocks = values.window_blocks,
                      &mark_byte = values.mark_byte, &work_space = values.work_space;
    const std::vector<std::string> &sets = values.sets, &settings_files = values.settings_files,
                                   &bad_blocks = values.bad_blocks, &faults = values.faults;
    const bool &read = values.read, &no_layout = values.no_layout, &quiet = values.quiet;

    // CallForHelp and CallForVersion derive from ParseError in CLI11, so their handlers have to
    // stand before the general one, or --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        *status = kExitPass;
        return std::nullopt;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << "\n";
        *status = kExitPass;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        throw JobError(kExitUsage, std::string(e.what()) + " (nandjob --help shows the options)");
    }

    // A list option given empty is a slip (an unset shell variable), not a
    // wish for the default.
    for (const char* name : {"--sockets", "--ops", "--fpga", "--device", "--on-fail", "--scheme"}) {
        // The count tells an option given as empty from one left out; in the bound strings both
        // look the same, and the code below would quietly use the default. Blanks and tabs alone
        // count as empty too.
        if (app.count(name) == 0) continue;
        std::string v = app[name]->as<std::string>();
        if (v.find_first_not_of(" \t") == std::string::npos)
            throw JobError(kExitUsage, std::string(name) + " \"\": an empty value" +
                                           (std::string(name) == "--ops" ? " (--ops none runs no operation)" : ""));
    }
    // The device first: block, page and bit numbers are checked against its geometry.
    if (!device.empty()) o.device = &FindDevice(device);
    // Without --device this is the geometry of the served part, the default of o.device. The
    // limits checked from here on come from g, so nothing that depends on it may move above this
    // line.
    const Geometry g = GeometryOf(*o.device);
    if (!sample_blocks.empty())
        o.sample_blocks = Number(sample_blocks, "--sample-blocks " + sample_blocks, "block count",
                                 "the sample image has 1 to " + std::to_string(g.blocks) + " blocks");
    if (!random_bad.empty())
        o.random_bad_blocks = Number(random_bad, "--random-bad-blocks " + random_bad, "block count",
                                     "at most " + std::to_string(g.blocks / 2) + " per socket");
    if (!seed.empty()) o.seed = Number(seed, "--seed " + seed, "seed", "0 to 4294967295");
    if (!window_blocks.empty())
        o.window_blocks = Number(window_blocks, "--window-blocks " + window_blocks, "block count",
                                 "1 to " + std::to_string(g.blocks) + " blocks a window");
    if (!mark_byte.empty())
        o.factory_mark_byte = Number(mark_byte, "--factory-mark-byte " + mark_byte, "spare byte",
                                     "0 to " + std::to_string(g.spare_bytes - 1));
    // Stands outside the option's own branch, so the default is held to the device's spare size as
    // well.
    if (o.factory_mark_byte >= g.spare_bytes)
        throw JobError(kExitUsage, "--factory-mark-byte " + std::to_string(o.factory_mark_byte) + ": the spare area has bytes 0 to " +
                                       std::to_string(g.spare_bytes - 1));
    if (!work_space.empty()) {
        const std::string range = "0 to 268435456 bytes";
        o.work_space = Number(work_space, "--work-space " + work_space, "size", range);
        // 256u << 20 is 268435456, the figure in the range text. The value itself is still
        // accepted; one byte more is refused.
        if (o.work_space > (256u << 20))
            throw JobError(kExitUsage, "--work-space " + work_space + ": size " + work_space + " is out of range (" +
                                           range + ")");
    }
    o.layout = !no_layout;
    o.progress = !quiet;
    // Naming a debug file is enough to turn the debug output on; --debug need not be given as
    // well.
    if (o.debug_path.size()) o.debug = true;
    // The default of 64 goes through this check too, so a device with fewer than 64 blocks needs
    // an explicit, smaller --sample-blocks.
    if (o.sample_blocks == 0 || o.sample_blocks > g.blocks)
        throw JobError(kExitUsage, "--sample-blocks " + std::to_string(o.sample_blocks) + ": the sample image has 1 to " +
                                       std::to_string(g.blocks) + " blocks");
    if (!sockets.empty()) o.sockets = ParseSockets(sockets);
    if (!ops.empty()) o.operations = ParseOperations(ops);
    // Comes after --ops has replaced the default mask, so the read is added to whatever was
    // chosen: "--ops none --read" runs just the read. A read directory asks for the read in the
    // same way.
    if (read || !o.read_dir.empty()) o.operations |= kOpRead;
    if (!fpga.empty()) {
        const std::string v = Lower(fpga);
        if (v == "standard" || v == "std") o.fpga = FpgaVariant::kStandard;
        else if (v == "accelerated" || v == "sm") o.fpga = FpgaVariant::kAccelerated;
        else if (v == "super-boost" || v == "superboost" || v == "sb") o.fpga = FpgaVariant::kSuperBoost;
        else throw JobError(kExitUsage, "--fpga " + fpga + ": the variants are standard, accelerated and super-boost");
    }
    if (!on_fail.empty()) {
        const std::string v = Lower(on_fail);
        if (v == "go-on") o.on_fail = FailAnswer::kGoOn;
        else if (v == "stop") o.on_fail = FailAnswer::kStop;
        else throw JobError(kExitUsage, "--on-fail " + on_fail + ": the answers are go-on and stop");
    }
    // Half the device also bounds the work of RandomBadBlocks: at least about half of the
    // candidate blocks stay free, so a draw seldom has to be repeated many times.
    if (o.random_bad_blocks > g.blocks / 2)
        throw JobError(kExitUsage, "--random-bad-blocks " + std::to_string(o.random_bad_blocks) + ": at most " +
                                       std::to_string(g.blocks / 2) + " per socket");

    // Factory bad blocks: the default set unless any are given.
    std::array<bool, 4> listed{};
    for (const std::string& spec : bad_blocks) {
        const size_t colon = spec.find(':');
        if (colon == std::string::npos)
            throw JobError(kExitUsage, "--bad-blocks " + spec + ": expected SOCKET:LIST, e.g. 2:3,5,100");
        const int s = SocketNumber(spec.substr(0, colon), "--bad-blocks " + spec);
        // Assigns rather than appends, so a second --bad-blocks for the same socket replaces the
        // first one.
        o.bad_blocks[s - 1] = ParseBlockList(spec.substr(colon + 1), "--bad-blocks " + spec, g);
        listed[s - 1] = true;
    }
    o.bad_blocks_given = !bad_blocks.empty() || o.random_bad_blocks > 0;
    if (!o.bad_blocks_given) o.bad_blocks = DefaultBadBlocks();
    // Random blocks go only to sockets without a list. With "--bad-blocks 2:3 --random-bad-blocks
    // 10", socket 2 keeps block 3 and sockets 1, 3 and 4 get ten blocks each.
    for (int s = 1; s <= 4; ++s)
        if (!listed[s - 1] && o.random_bad_blocks > 0)
            o.bad_blocks[s - 1] = RandomBadBlocks(o.random_bad_blocks, o.seed, s, g);

    for (const std::string& f : faults) {
        FaultSpec spec = ParseFault(f, g);
        // Relies on o.sockets being final. With "--sockets 1,3" the mask is 5, and a fault on
        // socket 2 tests bit value 2, finds 0 and is refused, since it could never show.
        if (!(o.sockets & (1u << (spec.socket - 1))))
            throw JobError(kExitUsage, "--fault " + f + ": socket " + std::to_string(spec.socket) +
                                           " does not take part (--sockets)");
        o.faults.push_back(spec);
    }

    // Settings: files first, then the command line, then the scheme.
    for (const std::string& file : settings_files) {
        std::vector<Setting> s = LoadSettingsFile(file);
        o.settings.insert(o.settings.end(), s.begin(), s.end());
    }
    for (const std::string& a : sets) o.settings.push_back(ParseSettingAssignment(a, "--set " + a));
    if (!scheme.empty()) {
        // Unchecked, the scheme must be a number, because no name is looked up and any 32-bit id
        // is passed on. Otherwise ResolveScheme also takes names and compares the id with the
        // registered schemes. The result has its own field and is not added to o.settings.
        o.scheme = o.unchecked_settings ? Number(scheme, "--scheme") : ResolveScheme(scheme);
    }
    // o refers into the thread's parser, so the return copies it; the caller's options are not
    // touched by the next parse.
    return o;
}

}  // namespace nandjob
