#include "settings_input.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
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

// A settings file is text: UTF-8 without control characters other than tab,
// carriage return and line feed.  Anything else is a binary file given by
// mistake (an image, a dump), refused before a line of it is read.
void CheckText(const std::string& content, const std::string& filename) {
    unsigned line = 1;
    for (size_t i = 0; i < content.size();) {
        const unsigned char c = static_cast<unsigned char>(content[i]);
        size_t n = 1;
        bool ok;
        if (c < 0x80) {
            ok = c >= 0x20 || c == '\t' || c == '\r' || c == '\n';
            ok = ok && c != 0x7F;
        } else {
            n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            ok = n != 0 && c >= 0xC2 && c <= 0xF4 && i + n <= content.size();
            for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(content[i + k]) & 0xC0) == 0x80;
        }
        if (!ok) {
            char b[8];
            std::snprintf(b, sizeof b, "0x%02X", c);
            throw JobError(kExitBadInput, "settings file " + filename + " is not a text file (byte " + b +
                                              " at offset " + std::to_string(i) + ", line " + std::to_string(line) +
                                              "); it holds one NAME=VALUE a line");
        }
        if (c == '\n') ++line;
        i += n;
    }
}

// The edit distance of two names already in lower case, when it is at most
// `limit`; limit + 1 otherwise.  Only the cells within `limit` of the
// diagonal can lead to such a distance, so only they are worked out, and the
// walk ends once a whole row is past the limit: a long mistyped name costs
// no more than a short one.  `row` is the caller's scratch, kept from name
// to name so that a look-up over every known name allocates once.
size_t Distance(const std::string& a, const std::string& b, size_t limit, std::vector<size_t>& row) {
    const size_t n = a.size(), m = b.size();
    const size_t over = limit + 1;
    if ((n > m ? n - m : m - n) > limit) return over;
    // Cells right of the band keep `over` from here on.
    row.resize(m + 1);
    for (size_t j = 0; j <= m; ++j) row[j] = j <= limit ? j : over;
    for (size_t i = 1; i <= n; ++i) {
        const size_t lo = i > limit ? i - limit : 1;
        const size_t hi = std::min(m, i + limit);
        size_t diag = row[lo - 1];
        row[lo - 1] = lo == 1 ? std::min(i, over) : over;
        size_t best = row[lo - 1];
        for (size_t j = lo; j <= hi; ++j) {
            const size_t up = row[j];
            const size_t v = std::min(std::min(up, row[j - 1]) + 1, std::min(diag + (a[i - 1] == b[j - 1] ? 0 : 1), over));
            diag = up;
            row[j] = v;
            best = std::min(best, v);
        }
        if (best > limit) return over;
    }
    return row[m];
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

bool ParseUnsigned(const std::string& raw, uint32_t* value) { return ReadUnsigned(raw, value) == NumberRead::kOk; }

NumberRead ReadUnsigned(const std::string& raw, uint32_t* value) {
    const std::string text = Lower(Trim(raw));
    if (text.empty()) return NumberRead::kNotNumber;
    if (text[0] == '-') {
        // "-1" is a number, only not one the runner can take.
        bool digits = text.size() > 1;
        for (size_t i = 1; i < text.size(); ++i) digits = digits && std::isdigit(static_cast<unsigned char>(text[i]));
        return digits ? NumberRead::kNegative : NumberRead::kNotNumber;
    }
    int base = 10;
    size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        base = 16;
        start = 2;
    }
    uint64_t v = 0;
    bool too_large = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else
            return NumberRead::kNotNumber;
        if (!too_large) v = v * static_cast<unsigned>(base) + d;
        if (v > 0xFFFFFFFFull) too_large = true;
    }
    if (too_large) return NumberRead::kTooLarge;
    *value = static_cast<uint32_t>(v);
    return NumberRead::kOk;
}

bool ParseSettingNumber(const std::string& raw, uint32_t* value) { return ReadSettingNumber(raw, value) == NumberRead::kOk; }

NumberRead ReadSettingNumber(const std::string& raw, uint32_t* value) {
    const std::string text = Lower(Trim(raw));
    if (text == "on" || text == "yes" || text == "true") {
        *value = 1;
        return NumberRead::kOk;
    }
    if (text == "off" || text == "no" || text == "false") {
        *value = 0;
        return NumberRead::kOk;
    }
    return ReadUnsigned(text, value);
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
    s.number = ReadSettingNumber(s.text, &s.value);
    s.numeric = s.number == NumberRead::kOk;
    return s;
}

std::vector<Setting> ParseSettingsText(const std::string& content, const std::string& filename) {
    CheckText(content, filename);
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

const KnownSetting* FindKnownSetting(const std::string& name) {
    for (const KnownSetting& k : KnownSettings())
        if (name == k.name) return &k;
    return nullptr;
}

std::vector<std::string> NearestSettingNames(const std::string& name, size_t limit) {
    // Near enough to be a slip: a few edits, fewer for a short name.
    const size_t within = std::max<size_t>(2, std::min<size_t>(5, name.size() / 3));
    // The known names in lower case, made once (the table does not change).
    static const std::vector<std::string> lowered = [] {
        std::vector<std::string> v;
        for (const KnownSetting& k : KnownSettings()) v.push_back(Lower(k.name));
        return v;
    }();
    const std::string wanted = Lower(name);
    const std::vector<KnownSetting>& known = KnownSettings();
    std::vector<std::pair<size_t, std::string>> scored;
    std::vector<size_t> row;
    for (size_t i = 0; i < known.size(); ++i) {
        const size_t d = Distance(wanted, lowered[i], within, row);
        if (d <= within) scored.push_back({d, known[i].name});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const std::pair<size_t, std::string>& x, const std::pair<size_t, std::string>& y) {
                         return x.first < y.first;
                     });
    std::vector<std::string> out;
    for (const auto& s : scored)
        if (s.first <= within && out.size() < limit) out.push_back(s.second);
    return out;
}

void CheckSettings(const std::vector<Setting>& settings) { CheckSettings(settings, ServedGeometry()); }

void CheckSettings(const std::vector<Setting>& settings, const Geometry& device) {
    for (const Setting& s : settings) {
        const KnownSetting* k = FindKnownSetting(s.name);
        if (k == nullptr) {
            std::string msg = s.origin + ": unknown setting \"" + s.name + "\"";
            const std::vector<std::string> near = NearestSettingNames(s.name, 3);
            for (size_t i = 0; i < near.size(); ++i)
                msg += (i == 0 ? "; did you mean \"" : i + 1 == near.size() ? "\" or \"" : "\", \"") + near[i];
            if (!near.empty()) msg += "\"?";
            msg += " (nandjob --list-settings lists the known names; --unchecked-settings hands any name on)";
            throw JobError(kExitUsage, msg);
        }
        const std::string what = s.origin + ": setting \"" + s.name + "\"";
        if (k->kind == KnownSetting::kText) continue;
        if (s.number == NumberRead::kTooLarge)
            throw JobError(kExitUsage, what + " = " + s.text + " is out of range (settings are 0 to 4294967295)");
        if (s.number == NumberRead::kNegative)
            throw JobError(kExitUsage, what + " = " + s.text + " is out of range (settings are not negative)");
        if (!s.numeric) throw JobError(kExitUsage, what + " needs a number, not \"" + s.text + "\"");
        switch (k->kind) {
            case KnownSetting::kNumber:
            case KnownSetting::kScheme:
            case KnownSetting::kText: break;
            case KnownSetting::kRange: {
                uint32_t high = k->high;
                if (s.name == "BB: max allowed") high = device.blocks - 1;
                if (s.name == "BB: mark position") high = device.spare_words() - 1;
                if (s.value < k->low || s.value > high)
                    throw JobError(kExitUsage, what + " = " + s.text + " is out of range " + std::to_string(k->low) +
                                                   " to " + std::to_string(high));
                break;
            }
            case KnownSetting::kChoice:
                if (std::find(k->choices.begin(), k->choices.end(), s.value) == k->choices.end())
                    throw JobError(kExitUsage, what + " = " + s.text + " is not one of " + ChoiceText(k->choices));
                break;
        }
    }
}

}  // namespace nandjob
