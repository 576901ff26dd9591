/*
 * Runs one row of the scheme table as a complete job on simulated devices and reports every
 * difference from what the row expects. A row is first turned into runner arguments, which are
 * parsed like a real command line, and its image is built or taken from the sample. The scheme is
 * then driven alone on a separate rig to collect the pages it makes up itself. After that the real
 * job runs, and a hook compares those pages with the device contents while the job's rig is still
 * at hand. The job's report and printed summary are checked last. An empty string means the row
 * holds; otherwise the text explains the failure.
 */
#include "SchemeJobTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "BadBlockMgr.h"
#include "geometry.h"
#include "image_file.h"
#include "job.h"
#include "job_errors.h"
#include "job_options.h"
#include "report.h"
#include "rig.h"
#include "scheme_catalogue.h"
#include "settings_input.h"
#include "stdnand.h"

namespace schemejobs {

// Indexed by socket number minus one; Arguments puts the socket in front, so the first entry
// becomes "1:5,40".
const std::array<std::string, 4> kDefaultBad = {"5,40", "none", "12", "3,700,1020"};

namespace {

// Eight hex digits, the prefix and the terminator need 11 bytes, so 16 are enough. RowName cuts
// off the first two characters and relies on the prefix being exactly "0x".
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Used for the printed command line, not for the arguments that are parsed: "5,40" stays as it is,
// while a setting with a space in it gets single quotes. The cast keeps isalnum defined for
// characters with a negative value.
std::string Quoted(const std::string& s) {
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("-_.,:/=", c) == nullptr) return "'" + s + "'";
    return s;
}

// A length of zero counts as erased.
bool AllErased(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// The same list feeds the parser in CheckRow and the text of CommandLine, so a failing row prints
// what was really run. All four sockets get a bad-block list, and the row's own options come after
// them.
std::vector<std::string> Arguments(const Row& row) {
    std::vector<std::string> a = {"nandjob", "-q", "--scheme", Hex(row.scheme)};
    for (const std::string& s : row.settings) {
        a.push_back("--set");
        a.push_back(s);
    }
    for (int s = 1; s <= 4; ++s) {
        a.push_back("--bad-blocks");
        a.push_back(std::to_string(s) + ":" + row.bad[static_cast<size_t>(s - 1)]);
    }
    a.insert(a.end(), row.options.begin(), row.options.end());
    // Left out when the row has an image or erased ranges, because CommandLine then describes the
    // image in words. CheckRow builds its sample from row.sample_blocks in either case.
    if (!row.image && row.erased.empty() && row.sample_blocks != 64) {
        a.push_back("--sample-blocks");
        a.push_back(std::to_string(row.sample_blocks));
    }
    return a;
}

// One page a scheme hands out of its own, on one DUT.
struct OwnPage {
    // Counts from 0, unlike socket numbers, which start at 1; convert with rig::SocketOfDut before
    // indexing anything kept by socket.
    int dut;
    uint32_t block, page;     // image block and page
    uint32_t device_block;    // where BlockNumTranslate puts the block on the DUT
    // A copy of what the scheme handed out. It can be shorter than a page when the scheme programs
    // fewer words, so comparisons must use its own size.
    std::vector<uint8_t> bytes;
};

// An empty problem means the walk reached its end. After a failure the pages gathered up to then
// are still returned, and CheckRow still checks them.
struct SchemeModel {
    std::vector<OwnPage> pages;
    std::string problem;
};

// The algorithm on a rig of its own, built, initialised and powered up as
// the job's is (the same settings, image, devices and bad blocks), then
// asked for the page data of every block that takes part, as Program walks
// them.
SchemeModel OwnPages(const nandjob::JobOptions& o, const nandjob::Image& image) {
    SchemeModel m;
    const nandjob::Geometry& g = image.geometry;
    // The job's programmer: its device definition, sockets, factory bad
    // blocks and marks.
    const uint32_t part_blocks = nandjob::GeometryOf(*o.device).blocks;
    // A block count is passed on when the row runs on a smaller device than the part: 64 blocks of
    // a 1024-block part give 64, the full size gives 0.
    const rig::Options ro = nandjob::RigOptions(o, false, g.blocks < part_blocks ? g.blocks : 0);
    rig::Rig r(ro);
    sim::SimHost& host = r.host();
    for (const nandjob::Setting& s : nandjob::EffectiveSettings(o)) {
        if (s.numeric) host.SetSetting(s.name, s.value);
        host.SetSettingText(s.name, s.text);
    }
    host.ShareImage(image.bytes.data(), image.bytes.size());
    // The extent is the whole device, although the image may hold fewer bytes.
    host.SetImageExtent(g.device_bytes());
    host.SetInfoString(18, std::to_string(image.data_bytes));
    host.SetWorkSpaceSize(o.work_space);
    host.SetJobType(JOB_TYPE_PROGRAM);
    host.SetFailPolicy(sim::SimHost::FailPolicy::kGoOnWhileActive);
    host.SetBlockFlagCount(g.blocks);
    // Flag 1 marks the blocks that take part. Those past the image start out cleared, so the walk
    // below visits one of them only if its flag has been set by then. This has to come before
    // Start, or it would overwrite flags set during power-up.
    for (uint32_t b = image.blocks; b < g.blocks; ++b) host.BlockFlagSet(1, b, false);
    if (!r.Start()) {
        m.problem = "the scheme's own rig did not power up: " + r.Errors();
        return m;
    }
    StdNand* n = r.nand();
    BadBlockMgr* scheme = n->m_bb_mgr_p;
    const uint32_t start = static_cast<uint32_t>(n->m_StartBlock);
    const uint32_t word_bytes = g.word_bytes();
    // Bit d stands for DUT d, whereas the job's socket masks use bit s - 1 for socket s.
    uint8_t duts = 0;
    for (int s = 1; s <= 4; ++s)
        if (host.SocketActive(s)) duts = static_cast<uint8_t>(duts | (1u << rig::DutOfSocket(s)));
    // Calls into the scheme go through host.Call, whose result is empty when the scheme raises an
    // error; that becomes a problem text instead of ending the test.
    auto placed = host.Call([&] { return static_cast<uint32_t>(scheme->NumBlocksProgGet()); });
    auto read = host.Call([&] { return static_cast<uint32_t>(scheme->NumBlocksReadGet()); });
    if (!placed || !read) {
        m.problem = "the scheme's own rig: NumBlocksProgGet raised: " + r.Errors();
        return m;
    }
    // The windows: one a run of blocks that take part, no run crossing the
    // file's end; past it the pages are erased.
    const uint32_t end = std::max(image.blocks, std::min(std::max(*placed, *read), g.blocks));
    // Lives outside the loop because the window of blocks past the image points into it. It must
    // not be resized while such a window is in use.
    std::vector<uint8_t> erased;
    host.SetCurOpCode(CUR_OP_PROGRAM_VERIFY);
    // The walk covers at least the image and at most the device. With 64 image blocks and a scheme
    // that places 74 on a 1024-block device, it ends at 74; if the scheme places 60, it still goes
    // to 64.
    for (uint32_t b = 0; b < end;) {
        if (!host.Flag(1, b + start)) {
            ++b;
            continue;
        }
        // A window has one contiguous buffer, so a run must not mix image bytes with filler. With
        // 64 image blocks and blocks 0-73 all flagged, the windows are 0-63 and 64-73.
        uint32_t e = b + 1;
        while (e < end && e != image.blocks && host.Flag(1, e + start)) ++e;
        ImagePageInfo w;
        // Fields that are not set below are handed to the scheme as zero.
        std::memset(&w, 0, sizeof w);
        const uint64_t bb = g.block_bytes();
        if (b < image.blocks) {
            w.beg_data_p = const_cast<uint8_t*>(image.bytes.data()) + b * bb;
        } else {
            erased.assign(static_cast<size_t>((e - b) * bb), 0xFF);
            w.beg_data_p = erased.data();
        }
        // Points at the last byte, not one past it; the range test on the returned pointers below
        // therefore uses <=.
        w.end_data_p = w.beg_data_p + (e - b) * bb - 1;
        w.ImageOffsetSet(b * bb);
        w.beg_block = b;
        w.num_blocks = e - b;
        w.host_15 = 1;
        w.host_16 = 1;
        w.host_18 = 1;
        w.src_kind = IPI_SRC_BUFFER;
        w.stream_pos = IPI_STREAM_POS_NONE;
        // Blocks from *placed on can belong to the window because they are read, but no page data
        // is asked for them.
        for (uint32_t k = b; k < e && k < *placed; ++k) {
            // Read again because the run was measured before the scheme was called for the earlier
            // blocks of this window.
            if (!host.Flag(1, k + start)) continue;
            // An entry the scheme leaves untouched stays kNoBlock and cannot pass for device block
            // 0.
            UL phys[MAX_SOCKET_NUM] = {rig::kNoBlock, rig::kNoBlock, rig::kNoBlock, rig::kNoBlock};
            if (!host.Call([&] { scheme->BlockNumTranslate(k, phys); })) {
                m.problem = "the scheme's own rig: BlockNumTranslate(" + std::to_string(k) + ") raised: " + r.Errors();
                return m;
            }
            for (uint32_t p = 0; p < g.pages_per_block; ++p) {
                // Mode and pointers start afresh for each page, so nothing from the previous page
                // is taken for this one's data.
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
                uint8_t* data[MAX_SOCKET_NUM] = {};
                UL words = 0;
                if (!host.Call([&] {
                        words = scheme->NumWordsProgPerPageGet(k, p);
                        scheme->PageDataGet(k, p, mode, data, w);
                    })) {
                    m.problem = "the scheme's own rig: PageDataGet(" + std::to_string(k) + ", " + std::to_string(p) +
                                ") raised: " + r.Errors();
                    return m;
                }
                // The scheme counts in words: 1056 words of two bytes are 2112 bytes, a full 2048
                // + 64 page. The cap keeps the copy within one page if it reports more.
                const size_t bytes = std::min<size_t>(static_cast<size_t>(words) * word_bytes, g.page_bytes());
                for (int d = 0; d < 4; ++d) {
                    if (!(duts & (1u << d))) continue;
                    // In common mode one buffer serves all DUTs; otherwise each DUT has its own
                    // entry.
                    const uint8_t* ptr = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
                    // A pointer into the window means the scheme passes on image data or erased
                    // filler, and null means it gives nothing. What remains lies in the scheme's
                    // own memory and is copied at once, so that later calls cannot change the
                    // recorded bytes.
                    if (ptr == nullptr || (ptr >= w.beg_data_p && ptr <= w.end_data_p)) continue;
                    m.pages.push_back({d, k, p, static_cast<uint32_t>(phys[d]), std::vector<uint8_t>(ptr, ptr + bytes)});
                }
            }
        }
        b = e;
    }
    host.SetCurOpCode(0);
    return m;
}

// Cuts one socket's part out of the printed summary, up to the next socket, the result line or the
// end of the text. It depends on the exact layout PrintSummary writes and returns an empty string
// when the socket is not there.
std::string SocketSection(const std::string& out, int socket) {
    const std::string head = "  socket " + std::to_string(socket) + ":";
    const size_t from = out.find(head);
    if (from == std::string::npos) return "";
    size_t to = out.find("\n  socket ", from + head.size());
    if (to == std::string::npos) to = out.find("\nResult: ", from);
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The block is a device block in the calls here, not an image block.
bool Listed(const std::vector<nandjob::PageRef>& pages, uint32_t block, uint32_t page) {
    return std::find(pages.begin(), pages.end(), nandjob::PageRef{block, page}) != pages.end();
}

}  // namespace

// Writes one "prefix n field=value" setting per field for every partition number from first to
// last, leaving out fields whose name is null. With prefix "P", first 1 and a first part starting
// at 0, a field "Start" gives "P 1 Start=0".
std::vector<std::string> Partitions(const std::string& prefix, int first, int last, const std::vector<Part>& used,
                                    const std::array<const char*, 3>& fields) {
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n) {
        const size_t i = static_cast<size_t>(n - first);
        // Numbers beyond the used parts are still written, with fixed filler values; 0xFFFFFFFF
        // appears in decimal as 4294967295.
        const Part p = i < used.size() ? used[i] : Part{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
        const uint32_t values[3] = {p.start, p.end, p.length};
        for (size_t f = 0; f < 3; ++f)
            if (fields[f] != nullptr)
                out.push_back(prefix + " " + std::to_string(n) + " " + fields[f] + "=" + std::to_string(values[f]));
    }
    return out;
}

std::string CommandLine(const Row& row) {
    std::string s;
    const std::vector<std::string> a = Arguments(row);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "-q") continue;
        s += (s.empty() ? "" : " ") + Quoted(a[i]);
    }
    // An image built in memory has no file name to print, so a placeholder and a description stand
    // in, such as "the built-in sample of 64 blocks with blocks 12-19 erased".
    if (row.image || !row.erased.empty()) {
        s += " --image IMAGE   (IMAGE: " +
             (row.image ? row.image_what : "the built-in sample of " + std::to_string(row.sample_blocks) + " blocks");
        if (!row.erased.empty()) s += row.image ? ", with" : " with";
        for (size_t i = 0; i < row.erased.size(); ++i) {
            const Row::Erase& e = row.erased[i];
            s += i ? ", " : " ";
            if (e.last_page == Row::kAllPages)
                s += "blocks " + std::to_string(e.first_block) + "-" + std::to_string(e.last_block);
            else
                s += "block " + std::to_string(e.first_block) + " pages " + std::to_string(e.first_page) + "-" +
                     std::to_string(e.last_page);
        }
        if (!row.erased.empty()) s += " erased";
        s += ")";
    }
    if (row.blocks != 0) s += "   (in the test on devices of " + std::to_string(row.blocks) + " blocks of that geometry)";
    return s;
}

// Builds a name of letters, digits and underscores: scheme 0x1A called "Skip (DPS)" would give
// "x1A_Skip_DPS". An id that is not registered gives the bare "x1A".
std::string RowName(const Row& row) {
    std::string name = "x" + Hex(row.scheme).substr(2);
    // Every process names every row while it registers them: the list is
    // read once.
    static const std::vector<nandjob::SchemeEntry> schemes = nandjob::RegisteredSchemes();
    for (const nandjob::SchemeEntry& e : schemes) {
        if (e.id != row.scheme) continue;
        name += "_";
        bool gap = false;
        for (char c : e.name) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                // The underscore is written when the next letter or digit arrives, so a run of
                // other characters gives one underscore and trailing ones give none.
                if (gap && name.back() != '_') name += '_';
                name += c;
                gap = false;
            } else {
                gap = true;
            }
        }
    }
    return name;
}

std::string CheckRow(const Row& row) {
    std::string out;
    const std::vector<std::string> args = Arguments(row);
    std::vector<const char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until parsing is done.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream text;
    int status = 0;
    std::optional<nandjob::JobOptions> parsed;
    try {
        parsed = nandjob::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), text, &status);
        if (!parsed) return "the command line ended the run: " + text.str();
        nandjob::CheckSettings(nandjob::EffectiveSettings(*parsed));
    } catch (const nandjob::JobError& e) {
        return std::string("the runner refuses the row: ") + e.what();
    }
    const nandjob::JobOptions& o = *parsed;
    nandjob::Geometry g = nandjob::GeometryOf(*o.device);
    // The reduced block count travels in the image's geometry; OwnPages compares it with the
    // part's count to set up its rig.
    if (row.blocks != 0) g.blocks = row.blocks;
    nandjob::Image image;
    try {
        if (row.image) {
            std::vector<uint8_t> bytes = row.image();
            // An empty, uneven or oversized buffer goes through ParseImage, whose refusal is
            // caught below. In blocks of 135168 bytes, 72 blocks are 9732096 bytes and skip it.
            if (bytes.empty() || bytes.size() % g.block_bytes() != 0 || bytes.size() > g.device_bytes()) {
                image = nandjob::ParseImage(bytes.data(), bytes.size(), g, "the row's image");
            } else {
                // Whole blocks: taken as they are, without a second copy.
                image.geometry = g;
                image.blocks = static_cast<uint32_t>(bytes.size() / g.block_bytes());
                image.data_bytes = bytes.size();
                image.origin = "the row's image";
                // Moved last, since the counts above are taken from bytes.size().
                image.bytes = std::move(bytes);
            }
        } else {
            image = nandjob::SampleImage(g, row.sample_blocks);
        }
        // Both ends of a range are included, and the loops stop at the image's last block and the
        // block's last page, so a larger bound such as an all-pages marker is harmless. Spare
        // bytes are erased too.
        for (const Row::Erase& e : row.erased)
            for (uint32_t b = e.first_block; b <= e.last_block && b < image.blocks; ++b)
                for (uint32_t p = e.first_page; p <= e.last_page && p < g.pages_per_block; ++p)
                    std::memset(const_cast<uint8_t*>(image.Page(b, p)), 0xFF, g.page_bytes());
    } catch (const nandjob::JobError& e) {
        return std::string("the row's image is refused: ") + e.what();
    }

    if (!row.refused.empty()) {
        // Refused before any device is touched.
        std::string devices;
        nandjob::JobHooks hooks;
        // The device counters belong to the job's rig, which the hook receives; RunJob itself
        // returns just the report.
        hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport&) {
            for (int d = 0; d < 4; ++d) {
                const sim::SimNandCounters& c = r.dev(d).counters();
                if (c.programs + c.erases != 0) devices += "DUT " + std::to_string(d) + " was programmed or erased\n";
            }
        };
        const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
        nandjob::PrintSummary(rep, o, text);
        out += devices;
        if (rep.status != nandjob::kExitModuleError)
            out += "job status " + std::to_string(rep.status) + ", expected " +
                   std::to_string(nandjob::kExitModuleError) + "\n";
        if (rep.cause.find(row.refused) == std::string::npos)
            out += "the result does not name \"" + row.refused + "\"\n";
        return out.empty() ? out : CommandLine(row) + "\n" + out + "\n" + text.str();
    }

    // Collected before the job and on a different rig, so the expected pages do not come from the
    // run being checked.
    const SchemeModel model = OwnPages(o, image);
    if (!model.problem.empty()) out += model.problem + "\n";

    // With sockets 0xF and fails 0x2 this is 0xD: sockets 1, 3 and 4 must pass and socket 2 must
    // fail.
    uint8_t expected_pass = static_cast<uint8_t>(o.sockets & ~row.fails);
    std::vector<rig::Violation> allowed;
    for (int s = 1; s <= 4; ++s) {
        const int d = rig::DutOfSocket(s);
        for (uint32_t b : o.bad_blocks[static_cast<size_t>(s - 1)]) {
            // Permission to fill a bad block includes permission to erase it, but not the reverse.
            // Bad blocks are listed by socket, violations by DUT.
            if (row.fill_bad_blocks) allowed.push_back(rig::Fill(d, b));
            if (row.erase_bad_blocks || row.fill_bad_blocks) allowed.push_back(rig::EraseOfBad(d, b));
        }
    }

    std::string devices;
    nandjob::JobHooks hooks;
    hooks.after_job = [&](nandjob::Rig& r, const nandjob::JobReport& rep) {
        const std::string v = r.UnexpectedViolations(allowed);
        if (!v.empty())
            devices += "violations of the device models" +
                       (row.allowed_why.empty() ? std::string() : " (beyond those allowed: " + row.allowed_why + ")") +
                       ":\n" + v;
        if (r.ProtocolErrors() != 0) devices += "bus protocol errors: " + std::to_string(r.ProtocolErrors()) + "\n";
        // The devices' pages in the image's byte order (16-bit words high
        // byte first, as the scheme's buffers hold them).
        std::array<nandjob::DeviceView, 4> views;
        for (int s = 1; s <= 4; ++s) views[static_cast<size_t>(s - 1)] = r.View(s);
        size_t shown = 0;
        for (const OwnPage& p : model.pages) {
            const int s = rig::SocketOfDut(p.dut);
            // Contents are compared on sockets that should pass and did; a wrong outcome is
            // reported from the job's report further down.
            if (!(expected_pass & (1u << (s - 1))) || !rep.sockets[static_cast<size_t>(s - 1)].passed) continue;
            std::string wrong;
            if (p.device_block >= g.blocks) {
                wrong = "is placed on device block " + std::to_string(p.device_block) + ", beyond the device";
            } else {
                const uint8_t* have = views[static_cast<size_t>(s - 1)].page(p.device_block, p.page);
                // The view returns null for an erased page, which is correct exactly when the
                // scheme's bytes are all 0xFF. Otherwise the comparison covers the bytes the
                // scheme supplied, not necessarily the full page.
                if (have == nullptr ? !AllErased(p.bytes.data(), p.bytes.size())
                                    : std::memcmp(have, p.bytes.data(), p.bytes.size()) != 0)
                    wrong = have == nullptr ? "is erased" : "holds other data";
            }
            // The counter rises for every wrong page, but eight are printed: 20 wrong pages give
            // eight lines and a total of 20.
            if (!wrong.empty() && shown++ < 8)
                devices += "socket " + std::to_string(s) + ": the scheme's page (image block " + std::to_string(p.block) +
                           ", page " + std::to_string(p.page) + ") on device block " + std::to_string(p.device_block) +
                           " " + wrong + "\n";
        }
        if (shown > 8) devices += "... " + std::to_string(shown) + " such pages in all\n";
    };
    const nandjob::JobReport rep = nandjob::RunJob(o, image, hooks);
    nandjob::PrintSummary(rep, o, text);
    const std::string summary = text.str();
    out += devices;

    // One socket expected to fail is enough to make the whole job's expected status a device
    // failure.
    const int want_status = row.fails ? nandjob::kExitDeviceFail : nandjob::kExitPass;
    if (rep.status != want_status) out += "job status " + std::to_string(rep.status) + ", expected " + std::to_string(want_status) + "\n";
    for (int s = 1; s <= 4; ++s) {
        if (!(o.sockets & (1u << (s - 1)))) continue;
        const nandjob::SocketSummary& sum = rep.sockets[static_cast<size_t>(s - 1)];
        const bool should = (expected_pass & (1u << (s - 1))) != 0;
        if (sum.passed != should) out += "socket " + std::to_string(s) + (sum.passed ? " passed" : " failed") + "\n";
        if (!should && !sum.passed) {
            bool named = false;
            // One matching reason is enough. A socket that failed without giving any reason is
            // reported as well.
            for (const std::string& reason : sum.reasons) named = named || reason.find(row.fail_reason) != std::string::npos;
            if (!named) out += "socket " + std::to_string(s) + " failed without the reason \"" + row.fail_reason + "\"\n";
        }
        if (!should || !sum.passed) continue;
        const nandjob::DeviceLayout& l = sum.layout;
        // Ranges include both ends, so {12, 19} excuses blocks 12 to 19 from having to be on the
        // device.
        auto read_only = [&](uint32_t b) {
            for (const auto& n : row.scheme_blocks)
                if (b >= n.first && b <= n.second) return true;
            return false;
        };
        std::vector<uint32_t> missing_blocks;
        for (uint32_t b : l.missing_blocks)
            if (!read_only(b)) missing_blocks.push_back(b);
        std::vector<nandjob::PageRef> missing_pages;
        for (const nandjob::PageRef& m : l.missing_pages)
            if (!read_only(m.block)) missing_pages.push_back(m);
        // A non-empty data_left_out switches this check off for the whole row, not just for
        // certain blocks.
        if (row.data_left_out.empty() && (!missing_blocks.empty() || !missing_pages.empty()))
            out += "socket " + std::to_string(s) + ": image data not on the device: blocks " +
                   nandjob::FormatBlockList(missing_blocks) + "; pages " + nandjob::FormatPageList(missing_pages) +
                   "\n";
        // Every page of the scheme's own is named in the summary, unless it
        // is the image's page as it is.
        size_t unlisted = 0;
        // Remembers that the layout lists at least one of these pages as generated, which must not
        // go together with a summary that says there are none.
        bool generated = false;
        std::string first;
        for (const OwnPage& p : model.pages) {
            // Pages placed beyond the device have already been counted by the hook.
            if (rig::SocketOfDut(p.dut) != s || p.device_block >= g.blocks) continue;
            if (Listed(l.generated, p.device_block, p.page)) {
                generated = true;
                continue;
            }
            if (Listed(l.main_differs, p.device_block, p.page) || Listed(l.spare_differs, p.device_block, p.page))
                continue;
            // A copy of an image page on a block the layout names as a copy.
            bool copy = false;
            for (uint32_t b = 0; b < l.placed.size() && !copy; ++b)
                for (uint32_t d : l.placed[b])
                    copy = copy || (d == p.device_block && p.bytes.size() == g.page_bytes() &&
                                    std::memcmp(p.bytes.data(), image.Page(b, p.page), p.bytes.size()) == 0);
            if (copy) continue;
            // Same bytes as the image's page at the same position: the scheme passed it through a
            // buffer of its own without changing it.
            if (p.block < image.blocks && p.bytes.size() == g.page_bytes() &&
                std::memcmp(p.bytes.data(), image.Page(p.block, p.page), p.bytes.size()) == 0)
                continue;
            if (AllErased(p.bytes.data(), p.bytes.size())) continue;
            if (unlisted++ == 0)
                first = "device block " + std::to_string(p.device_block) + " page " + std::to_string(p.page);
        }
        if (unlisted)
            out += "socket " + std::to_string(s) + ": " + std::to_string(unlisted) +
                   " of the scheme's pages are not named in the summary, the first " + first + "\n";
        if (generated && SocketSection(summary, s).find("generated pages: none") != std::string::npos)
            out += "socket " + std::to_string(s) + ": the summary says \"generated pages: none\"\n";
    }
    for (const std::string& n : rep.notes)
        if (n.rfind("setting \"", 0) == 0) out += "the row hands over a setting the scheme does not read: " + n + "\n";

    if (!out.empty()) {
        out = CommandLine(row) + "\n" + out + "\n" + summary;
    }
    return out;
}

}  // namespace schemejobs
