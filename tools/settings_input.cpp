#include "settings_input.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "job_errors.h"

namespace nandjob {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<KnownSetting> BuildKnown() {
    using K = KnownSetting;
    std::vector<K> k = {
        // The NAND algorithm's own settings.
        {"BB: max allowed", K::kNumber, 0, 0, {}},
        {"BB: mark position", K::kNumber, 0, 0, {}},
        {"BB: mark mask", K::kNumber, 0, 0, {}},
        {"Check BB Marker In DataFile", K::kNumber, 0, 0, {}},
        {"Error bits allowed in one page", K::kRange, 0, 14, {}},
        {"Force OTP Blank Check", K::kNumber, 0, 0, {}},
        {"Bad block handling type", K::kScheme, 0, 0, {}},
        {"Fill00 to Initial BB", K::kNumber, 0, 0, {}},
        {"Verify After Programming", K::kChoice, 0, 0, {0, 1}},
        {"Verify Level", K::kChoice, 0, 0, {10, 25, 50, 100}},
        {"Skip Free Pages", K::kNumber, 0, 0, {}},
        {"Skip Last Free Space", K::kNumber, 0, 0, {}},
        {"bad block detection", K::kNumber, 0, 0, {}},
        {"forcely close safety ID check", K::kNumber, 0, 0, {}},
        {"Hardware ECC", K::kNumber, 0, 0, {}},
        {"Disable Super-Boost", K::kNumber, 0, 0, {}},
        {"extra ID: check extra IDs", K::kNumber, 0, 0, {}},
        {"Fill bad block with zero", K::kNumber, 0, 0, {}},
        {"Bad Block Flag Type", K::kNumber, 0, 0, {}},
        {"Special BB flag", K::kNumber, 0, 0, {}},
        {"Debug Messages in Eventlog", K::kNumber, 0, 0, {}},
        // The scheme framework's and the base schemes' settings.
        {"Required good block area: Start block", K::kNumber, 0, 0, {}},
        {"Required good block area: Number of blocks", K::kNumber, 0, 0, {}},
        {"Spare area", K::kNumber, 0, 0, {}},
        {"RBA area: Start block", K::kNumber, 0, 0, {}},
        {"RBA area: Number of blocks", K::kNumber, 0, 0, {}},
        {"UBA area: Start block", K::kNumber, 0, 0, {}},
        {"Bad Block Marker Offset", K::kNumber, 0, 0, {}},
    };
    static const char* const extra_id[] = {
        "extra ID: 1th ID value", "extra ID: 2th ID value", "extra ID: 3th ID value", "extra ID: 4th ID value",
        "extra ID: 5th ID value", "extra ID: 6th ID value", "extra ID: 7th ID value", "extra ID: 8th ID value",
        "extra ID: 9th ID value", "extra ID: 10th ID value",
    };
    for (const char* name : extra_id) k.push_back({name, K::kNumber, 0, 0, {}});
    return k;
}

std::string ChoiceText(const std::vector<uint32_t>& choices) {
    std::string s;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (i) s += i + 1 == choices.size() ? " or " : ", ";
        s += std::to_string(choices[i]);
    }
    return s;
}

}  // namespace

bool ParseUnsigned(const std::string& raw, uint32_t* value) {
    const std::string text = Lower(Trim(raw));
    if (text.empty()) return false;
    int base = 10;
    size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        base = 16;
        start = 2;
    }
    uint64_t v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else
            return false;
        v = v * static_cast<unsigned>(base) + d;
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool ParseSettingNumber(const std::string& raw, uint32_t* value) {
    const std::string text = Lower(Trim(raw));
    if (text == "on" || text == "yes" || text == "true") {
        *value = 1;
        return true;
    }
    if (text == "off" || text == "no" || text == "false") {
        *value = 0;
        return true;
    }
    return ParseUnsigned(text, value);
}

Setting ParseSettingAssignment(const std::string& assignment, const std::string& origin) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        throw JobError(kExitUsage, origin + ": \"" + assignment + "\" is not NAME=VALUE");
    Setting s;
    s.name = Trim(assignment.substr(0, eq));
    s.text = Trim(assignment.substr(eq + 1));
    s.origin = origin;
    if (s.name.empty()) throw JobError(kExitUsage, origin + ": \"" + assignment + "\" has no setting name");
    s.numeric = ParseSettingNumber(s.text, &s.value);
    return s;
}

std::vector<Setting> ParseSettingsText(const std::string& content, const std::string& filename) {
    std::vector<Setting> out;
    std::istringstream in(content);
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        const std::string where = filename + " line " + std::to_string(number);
        if (line.find('\0') != std::string::npos) throw JobError(kExitBadInput, where + ": holds a zero byte");
        try {
            out.push_back(ParseSettingAssignment(t, where));
        } catch (const JobError& e) {
            throw JobError(kExitBadInput, e.what());
        }
    }
    return out;
}

std::vector<Setting> LoadSettingsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JobError(kExitNoInput, "cannot open settings file " + path + ": " + std::strerror(errno));
    // A settings file is a few lines; one of a megabyte is not one.
    const size_t limit = 1 << 20;
    std::string content(limit + 1, '\0');
    in.read(&content[0], static_cast<std::streamsize>(content.size()));
    if (in.bad()) throw JobError(kExitNoInput, "cannot read settings file " + path);
    content.resize(static_cast<size_t>(in.gcount()));
    if (content.size() > limit) throw JobError(kExitBadInput, "settings file " + path + " is larger than 1 MiB");
    return ParseSettingsText(content, path);
}

const std::vector<KnownSetting>& KnownSettings() {
    static const std::vector<KnownSetting> known = BuildKnown();
    return known;
}

const KnownSetting* FindKnownSetting(const std::string& name) {
    for (const KnownSetting& k : KnownSettings())
        if (name == k.name) return &k;
    return nullptr;
}

std::vector<std::string> CheckSettings(const std::vector<Setting>& settings) {
    std::vector<std::string> notes;
    for (const Setting& s : settings) {
        const KnownSetting* k = FindKnownSetting(s.name);
        if (k == nullptr) {
            // A case slip in a known name is almost certainly a typo.
            for (const KnownSetting& other : KnownSettings())
                if (Lower(s.name) == Lower(other.name))
                    throw JobError(kExitUsage, s.origin + ": unknown setting \"" + s.name + "\"; did you mean \"" +
                                                   other.name + "\"?");
            notes.push_back(s.origin + ": setting \"" + s.name +
                            "\" is not one the algorithm or the base schemes read; passed on as given");
            continue;
        }
        const std::string what = s.origin + ": setting \"" + s.name + "\"";
        if (!s.numeric) throw JobError(kExitUsage, what + " needs a number, not \"" + s.text + "\"");
        switch (k->kind) {
            case KnownSetting::kNumber:
            case KnownSetting::kScheme: break;
            case KnownSetting::kRange:
                if (s.value < k->low || s.value > k->high)
                    throw JobError(kExitUsage, what + " = " + s.text + " is outside " + std::to_string(k->low) +
                                                   " to " + std::to_string(k->high));
                break;
            case KnownSetting::kChoice:
                if (std::find(k->choices.begin(), k->choices.end(), s.value) == k->choices.end())
                    throw JobError(kExitUsage, what + " = " + s.text + " is not one of " + ChoiceText(k->choices));
                break;
        }
    }
    return notes;
}

}  // namespace nandjob
