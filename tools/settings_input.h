// Job settings by their display names, as the host hands them to the
// module: from the command line (NAME=VALUE) and from settings files (one
// NAME=VALUE a line, '#' starts a comment line).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nandjob {

struct Setting {
    std::string name;
    std::string text;      // the value as given
    bool numeric = false;  // text is a number (decimal, 0x hex, on/off)
    uint32_t value = 0;
    std::string origin;    // where it came from, for messages
};

// Reads an unsigned 32-bit number: decimal or 0x hexadecimal.
bool ParseUnsigned(const std::string& text, uint32_t* value);

// Reads a number as settings give them: decimal, 0x hexadecimal, or one of
// on/off, yes/no, true/false.  False for anything else (also overflow).
bool ParseSettingNumber(const std::string& text, uint32_t* value);

// One NAME=VALUE.  Raises JobError (kExitUsage) when there is no '=' or the
// name is empty.
Setting ParseSettingAssignment(const std::string& assignment, const std::string& origin);

// The content of a settings file; messages name `filename` and the line.
// Raises JobError (kExitBadInput).
std::vector<Setting> ParseSettingsText(const std::string& content, const std::string& filename);
std::vector<Setting> LoadSettingsFile(const std::string& path);

// Settings whose values the module or its base schemes check, with what
// they accept.
struct KnownSetting {
    const char* name;
    enum Kind { kNumber, kRange, kChoice, kScheme } kind;
    uint32_t low;
    uint32_t high;
    std::vector<uint32_t> choices;
};
const std::vector<KnownSetting>& KnownSettings();
const KnownSetting* FindKnownSetting(const std::string& name);

// Checks every setting against the known ones.  A value a known setting
// does not accept raises JobError (kExitUsage); a name the module does not
// know is passed on and named in the returned notes, since schemes read
// settings of their own.
std::vector<std::string> CheckSettings(const std::vector<Setting>& settings);

}  // namespace nandjob
