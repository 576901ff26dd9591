#include "scheme_needs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "job.h"
#include "rig.h"
#include "scheme_catalogue.h"

namespace nandjob {

namespace {

uint32_t MainWords(const Geometry& g) { return g.main_bytes / g.word_bytes(); }

// The layouts that are made for particular geometries, as the schemes'
// descriptions give them.  A scheme not listed names no limit.
struct Need {
    uint32_t id;
    const char* text;
    bool (*takes)(const Geometry&);
};

bool ControlPageWords(const Geometry& g) {
    const uint32_t w = MainWords(g);
    return w == 512 || w == 1024 || w == 2048;
}

const Need kNeeds[] = {
    {0xb1, "4096 + 224-byte pages", [](const Geometry& g) { return g.main_bytes == 4096 && g.spare_bytes == 224; }},
    {0xc5, "2048-byte main areas", [](const Geometry& g) { return g.main_bytes == 2048; }},
    {0xf9, "2048-byte main areas", [](const Geometry& g) { return g.main_bytes == 2048; }},
    {0xd0, "512- or 2048-byte main areas", [](const Geometry& g) { return g.main_bytes == 512 || g.main_bytes == 2048; }},
    {0xb7, "4096-byte main areas with at least 128 spare bytes and 128 pages a block",
     [](const Geometry& g) { return g.main_bytes >= 4096 && g.spare_bytes >= 128 && g.pages_per_block >= 128; }},
    {0x6f, "at least 127 pages a block", [](const Geometry& g) { return g.pages_per_block >= 127; }},
    {0x33, "at least 2037 blocks", [](const Geometry& g) { return g.blocks >= 2037; }},
    {0x41, "at least 2041 blocks (language count 4) or 2439 blocks (language count 5)",
     [](const Geometry& g) { return g.blocks >= 2041; }},
    {0x113, "more than 1984 blocks", [](const Geometry& g) { return g.blocks > 1984; }},
    {0x118, "more than 3968 blocks", [](const Geometry& g) { return g.blocks > 3968; }},
    {0x21, "control pages of 512 main words (512-byte pages, 8-bit) or 1024 main words (16-bit)",
     [](const Geometry& g) { return MainWords(g) == 512 || (g.bus_width == 16 && MainWords(g) == 1024); }},
    {0x106, "control pages of 512 main words (512-byte pages, 8-bit) or 1024 main words (16-bit)",
     [](const Geometry& g) { return MainWords(g) == 512 || (g.bus_width == 16 && MainWords(g) == 1024); }},
    {0x1c, "control pages of 512, 1024 or 2048 main words", ControlPageWords},
    {0x4d, "control pages of 512, 1024 or 2048 main words", ControlPageWords},
    {0x5f, "control pages of 512, 1024 or 2048 main words", ControlPageWords},
    {0x70, "control pages of 512, 1024 or 2048 main words", ControlPageWords},
    {0xac, "control pages of 512, 1024 or 2048 main words", ControlPageWords},
};

const Need* FindNeed(uint32_t id) {
    for (const Need& n : kNeeds)
        if (n.id == id) return &n;
    return nullptr;
}

std::string Join(const std::vector<std::string>& v, const char* sep) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
    return s;
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// Names in the order a person reads them: numbers inside compared as numbers
// ("Partition 2" before "Partition 10").
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            const unsigned long long x = std::stoull(a.substr(i, ie - i)), y = std::stoull(b.substr(j, je - j));
            if (x != y) return x < y;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

Setting Numeric(const std::string& name, uint32_t value, const std::string& origin) {
    Setting s;
    s.name = name;
    s.value = value;
    s.text = std::to_string(value);
    s.numeric = true;
    s.number = NumberRead::kOk;
    s.origin = origin;
    return s;
}

// One job of the discovery, and what the host saw of it.
struct Run {
    JobReport report;
    std::string flags;  // both block-flag lists after the job
    std::string raised; // the message of the module's first raise, "" when none
};

Run RunOnce(const JobOptions& base, const std::vector<Setting>& settings, unsigned operations, const Image& image) {
    JobOptions o = base;
    o.settings = settings;
    o.operations = operations;
    o.layout = false;
    o.progress = false;
    o.faults.clear();
    o.list_settings = false;
    Run run;
    JobHooks hooks;
    hooks.after_job = [&run](Rig& rig, const JobReport&) {
        const uint32_t n = rig.host().BlockFlagCount();
        run.flags.reserve(2 * n);
        for (int list = 0; list < 2; ++list)
            for (uint32_t b = 0; b < n; ++b) run.flags += rig.host().Flag(list, b) ? '1' : '0';
    };
    run.report = RunJob(o, image, hooks);
    for (const OperationRecord& rec : run.report.operations)
        if (rec.raised && !rec.devices_failed) {
            run.raised = Trim(rec.error.message);
            if (run.raised.empty()) run.raised = ExceptionName(rec.error.code);
            break;
        }
    return run;
}

// What the host saw of a job's set-up, without the lines that name the
// setting (the module echoes a setting it found): `text` as the job gave it,
// `key` the same with the debug output's lines sorted.  The served part's
// load module prints from its own thread while the host goes on (its
// hand-over line may come before or after the algorithm's first lines), so
// set-ups are compared by `key`.
struct Setup {
    std::string text;
    std::string key;
};

Setup SetupState(const Run& run, const std::string& name) {
    std::string head;
    for (const std::string& line : run.report.evtlog)
        if (line.find(name) == std::string::npos) head += line + "\n";
    head += "--\n";
    std::vector<std::string> debug;
    std::istringstream in(run.report.debug);
    for (std::string line; std::getline(in, line);)
        if (line.find(name) == std::string::npos) debug.push_back(line + "\n");
    std::string tail = "--\n" + run.flags + "\n" + std::to_string(run.report.scheme_blocks) + "\n";
    for (const OperationRecord& rec : run.report.operations)
        tail += rec.name + (rec.raised ? " raised " + rec.error.message : "") + " " + std::to_string(rec.result) + " " +
                std::to_string(rec.page_programs) + " " + std::to_string(rec.page_reads) + " " +
                std::to_string(rec.block_erases) + "\n";
    Setup s;
    s.text = head;
    for (const std::string& line : debug) s.text += line;
    s.text += tail;
    std::sort(debug.begin(), debug.end());
    s.key = head;
    for (const std::string& line : debug) s.key += line;
    s.key += tail;
    return s;
}

// Numbers in `text`, decimal or 0x hexadecimal.
void NumbersIn(const std::string& text, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) ||
            (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
            ++i;
            continue;
        }
        size_t j = i;
        unsigned long long v = 0;
        bool ok = true;
        if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
            j = i + 2;
            size_t k = j;
            while (k < text.size() && std::isxdigit(static_cast<unsigned char>(text[k]))) ++k;
            ok = k > j && k - j <= 8;
            if (ok) v = std::stoull(text.substr(j, k - j), nullptr, 16);
            j = k;
        } else {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            ok = j - i <= 10;
            if (ok) v = std::stoull(text.substr(i, j - i));
        }
        if (ok && v <= 0xFFFFFFFFull) out.push_back(static_cast<uint32_t>(v));
        i = j;
    }
}

// Values no default is, one large, one small (a setting the module takes
// only below a bound ignores the large one): given, they show where the
// module prints the value.
const uint32_t kSentinels[] = {999983, 7};

}  // namespace

std::string GeometryNeed(uint32_t scheme) {
    const Need* n = FindNeed(scheme);
    return n ? n->text : "";
}

bool SchemeTakes(uint32_t scheme, const Geometry& g) {
    const Need* n = FindNeed(scheme);
    return n == nullptr || n->takes(g);
}

std::vector<std::string> DevicesTaking(uint32_t scheme) {
    std::vector<std::string> out;
    for (const DeviceDefinition& d : sim::testdev::Definitions())
        if (SchemeTakes(scheme, GeometryOf(d))) out.push_back(d.name);
    return out;
}

std::string NeedHint(uint32_t scheme, const std::string& raw, const Geometry& g) {
    const std::string message = Trim(raw);
    if (message.rfind("Parameter out of range: Murmexton2 - language cnt", 0) == 0)
        return "\"Murmexton2 - language cnt\" takes 4 or 5; 4 language regions need at least 2041 blocks, 5 at least "
               "2439: --device 2k-4096 or 4k128 for 5";
    if (message == "Image page after the window could not be read")
        return "the scheme writes every image page one page earlier, so the last page of the last block it programs "
               "comes from the first page of the next image block: the image must reach one block further";
    if (!SchemeTakes(scheme, g)) {
        return "this device has " + GeometryText(g) + "; the scheme's layout is made for " + GeometryNeed(scheme) +
               ": --device " + Join(DevicesTaking(scheme), ", ");
    }
    if (message == "RBA area exceeds device size.")
        return "the reserved block area must end within the device's " + std::to_string(g.blocks) + " blocks";
    return "";
}

SchemeNeeds FindSchemeNeeds(const JobOptions& options, const Image& image) {
    SchemeNeeds needs;
    needs.scheme = options.scheme.value_or(1);
    for (const SchemeEntry& e : RegisteredSchemes())
        if (e.id == needs.scheme) needs.scheme_name = e.name;
    needs.device = options.device->name;
    needs.geometry = image.geometry;

    std::set<std::string> given;
    for (const Setting& s : options.settings) given.insert(s.name);
    given.insert("Bad block handling type");

    // Required settings, in the order the module asked for them, each with
    // the index of the value it is tried with.
    static const uint32_t kTrials[] = {0, 0xFFFFFFFFu, 1};
    std::vector<std::pair<std::string, size_t>> required;
    auto settings_now = [&] {
        std::vector<Setting> s = options.settings;
        for (const auto& r : required) s.push_back(Numeric(r.first, kTrials[r.second], "the discovery"));
        return s;
    };
    std::set<std::string> asked;
    bool full = false;
    for (int round = 0; round < 1000; ++round) {
        const Run run = RunOnce(options, settings_now(), full ? options.operations : 0u, image);
        asked.insert(run.report.settings_asked.begin(), run.report.settings_asked.end());
        const std::string missing = "Missing parameter: ";
        if (run.raised.rfind(missing, 0) == 0) {
            const std::string name = Trim(run.raised.substr(missing.size()));
            const bool known = given.count(name) ||
                               std::any_of(required.begin(), required.end(), [&](const auto& r) { return r.first == name; });
            if (known) {
                needs.stopped = "the module raised \"" + run.raised + "\" although the setting was given";
                break;
            }
            required.push_back({name, 0});
            continue;
        }
        if (!run.raised.empty()) {
            // Other values for the last few settings found may get further
            // (a partition left unused by Start 0xFFFFFFFF, say): the next
            // combination of their trial values, the last one turning fastest.
            const size_t trials = sizeof kTrials / sizeof kTrials[0];
            bool next = false;
            for (size_t i = required.size(); i > 0 && i + 3 > required.size() && !next; --i) {
                size_t& t = required[i - 1].second;
                if (t + 1 < trials) {
                    ++t;
                    next = true;
                } else {
                    t = 0;
                }
            }
            if (next) continue;
            // None did: leave them at the values that raised first.
            for (size_t i = required.size(); i > 0 && i + 3 > required.size(); --i) required[i - 1].second = 0;
            needs.stopped = "the module raised \"" + run.raised + "\"" +
                            (run.report.cause.empty() ? "" : " (" + run.report.cause + ")");
            break;
        }
        if (!run.report.refusal.empty()) {
            needs.stopped = run.report.refusal;
            break;
        }
        if (!full && options.operations != 0) {
            full = true;
            continue;
        }
        needs.whole_job = true;
        break;
    }
    if (needs.stopped.empty() && !needs.whole_job) needs.stopped = "the discovery gave up after 1000 jobs";

    // Names every job reads: those the algorithm and the framework look up
    // with the two base schemes.
    std::set<std::string> every;
    {
        std::vector<std::set<std::string>> base;
        for (uint32_t id : {0u, 1u}) {
            JobOptions o = options;
            o.scheme = id;
            o.settings.clear();
            base.push_back(RunOnce(o, {}, options.operations, image).report.settings_asked);
        }
        for (const std::string& n : base[0])
            if (base[1].count(n)) every.insert(n);
    }

    // Defaults of the settings looked up but not given, from the set-up of
    // jobs of the image's first two blocks.
    const std::vector<Setting> found = settings_now();
    Image probe = image;
    probe.blocks = std::min<uint32_t>(image.blocks, 2);
    probe.bytes.resize(static_cast<size_t>(probe.blocks * image.geometry.block_bytes()));
    probe.data_bytes = std::min<uint64_t>(probe.data_bytes, probe.bytes.size());
    const Run base = RunOnce(options, found, 0u, probe);
    for (const std::string& name : asked) {
        SettingUse use;
        use.name = name;
        use.every_job = every.count(name) != 0;
        auto req = std::find_if(required.begin(), required.end(), [&](const auto& r) { return r.first == name; });
        if (name == "Bad block handling type" || given.count(name)) {
            use.kind = SettingUse::kGiven;
            if (name == "Bad block handling type") continue;
        } else if (req != required.end()) {
            use.kind = SettingUse::kRequired;
            use.tried = kTrials[req->second];
        } else {
            use.kind = SettingUse::kOptional;
            // A job's set-up depends on nothing but its settings, so each
            // value is run once however often the search asks for it.
            std::map<uint32_t, Setup> states;
            auto with = [&](uint32_t v) -> const Setup& {
                auto it = states.find(v);
                if (it != states.end()) return it->second;
                std::vector<Setting> s = found;
                s.push_back(Numeric(name, v, "the discovery"));
                return states.emplace(v, SetupState(RunOnce(options, s, 0u, probe), name)).first->second;
            };
            const Setup absent = SetupState(base, name);
            std::vector<std::string> marked;
            for (uint32_t v : kSentinels) {
                const Setup& state = with(v);
                if (state.key != absent.key) marked.push_back(state.text);
            }
            if (marked.empty()) {
                use.note = "the module does not show its default";
            } else {
                // Where the module prints the value, the line the marked
                // values changed holds the default in the job without the
                // setting; a number there is taken only when the job with
                // it looks as the job without it, and its neighbours (and
                // the setting's other choices) do not.
                std::vector<uint32_t> candidates;
                const KnownSetting* k = FindKnownSetting(name);
                for (const std::string& state : marked) {
                    std::set<std::string> marked_lines;
                    std::istringstream m(state);
                    for (std::string l; std::getline(m, l);) marked_lines.insert(l);
                    std::istringstream in(absent.text);
                    for (std::string l; std::getline(in, l);)
                        if (!marked_lines.count(l)) NumbersIn(l, candidates);
                }
                std::vector<uint32_t> tried;
                for (uint32_t v : candidates) {
                    if (std::find(std::begin(kSentinels), std::end(kSentinels), v) != std::end(kSentinels) ||
                        std::find(tried.begin(), tried.end(), v) != tried.end())
                        continue;
                    if (tried.size() >= 24) break;
                    tried.push_back(v);
                    if (with(v).key != absent.key) continue;
                    // Another value the setting takes that also looks the
                    // same (a neighbour, another choice) means the job does
                    // not show this value: an ignored value, or one whose
                    // effect the job does not reach.
                    std::vector<uint32_t> others;
                    if (v > 0) others.push_back(v - 1);
                    if (v < 0xFFFFFFFFu) others.push_back(v + 1);
                    if (k && k->kind == KnownSetting::kChoice)
                        for (uint32_t c : k->choices)
                            if (c != v) others.push_back(c);
                    const bool alike = std::any_of(others.begin(), others.end(), [&](uint32_t o) { return with(o).key == absent.key; });
                    if (alike) continue;
                    use.default_known = true;
                    use.default_value = v;
                    break;
                }
                if (!use.default_known) use.note = "the module does not show its default";
            }
        }
        needs.settings.push_back(use);
    }
    std::sort(needs.settings.begin(), needs.settings.end(),
              [](const SettingUse& a, const SettingUse& b) { return NaturalLess(a.name, b.name); });
    return needs;
}

void PrintSchemeNeeds(const SchemeNeeds& n, std::ostream& out) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%X", n.scheme);
    out << "Scheme " << id << (n.scheme_name.empty() ? "" : " \"" + n.scheme_name + "\"") << " on device " << n.device
        << " (" << GeometryText(n.geometry) << ")\n";
    const std::string need = GeometryNeed(n.scheme);
    out << "  devices it takes: " << Join(DevicesTaking(n.scheme), ", ")
        << (need.empty() ? "" : " (its layout is made for " + need + ")") << "\n";
    if (n.whole_job)
        out << "  a whole job ran with the settings below (required ones given the value shown)\n";
    else
        out << "  the jobs stopped: " << n.stopped << "; the scheme may read more settings after that\n";
    for (int group = 0; group < 2; ++group) {
        out << (group == 0 ? "\nRead by the scheme:\n" : "\nRead in every job (the algorithm, the framework):\n");
        bool any = false;
        for (const SettingUse& s : n.settings) {
            if (s.every_job != (group == 1)) continue;
            any = true;
            std::string what;
            switch (s.kind) {
                case SettingUse::kRequired: {
                    char v[16];
                    std::snprintf(v, sizeof v, s.tried == 0xFFFFFFFFu ? "0x%X" : "%u", s.tried);
                    what = std::string("REQUIRED (the jobs went on with ") + v + ")";
                    break;
                }
                case SettingUse::kGiven: what = "given"; break;
                case SettingUse::kOptional:
                    if (s.default_known) {
                        char v[32];
                        std::snprintf(v, sizeof v, s.default_value > 0xFFFF ? "0x%X" : "%u", s.default_value);
                        what = std::string("optional, default ") + v;
                    } else {
                        what = "optional (" + s.note + ")";
                    }
                    break;
            }
            char line[400];
            std::snprintf(line, sizeof line, "  %-44s %s\n", ("\"" + s.name + "\"").c_str(), what.c_str());
            out << line;
        }
        if (!any) out << "  none\n";
    }
}

}  // namespace nandjob
