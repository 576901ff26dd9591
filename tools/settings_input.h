// Job settings by their display names, as the host hands them to the
// module: from the command line (NAME=VALUE) and from settings files (one
// NAME=VALUE a line, '#' starts a comment line).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"

namespace nandjob {

// How a number read: a number that fits 32 bits, not a number at all, or a
// number the runner cannot take (too large, negative).
enum class NumberRead { kOk, kNotNumber, kTooLarge, kNegative };

struct Setting {
    std::string name;
    std::string text;      // the value as given
    bool numeric = false;  // text is a number (decimal, 0x hex, on/off)
    NumberRead number = NumberRead::kNotNumber;
    uint32_t value = 0;
    std::string origin;    // where it came from, for messages
};

// Reads an unsigned 32-bit number: decimal or 0x hexadecimal.
bool ParseUnsigned(const std::string& text, uint32_t* value);
NumberRead ReadUnsigned(const std::string& text, uint32_t* value);

// Reads a number as settings give them: decimal, 0x hexadecimal, or one of
// on/off, yes/no, true/false.  False for anything else (also overflow).
bool ParseSettingNumber(const std::string& text, uint32_t* value);
NumberRead ReadSettingNumber(const std::string& text, uint32_t* value);

// One NAME=VALUE.  Raises JobError (kExitUsage) when there is no '=' or the
// name is empty.
Setting ParseSettingAssignment(const std::string& assignment, const std::string& origin);

// The content of a settings file; messages name `filename` and the line.
// A file that is not text (control bytes, not UTF-8) is refused whole.
// Raises JobError (kExitBadInput).
std::vector<Setting> ParseSettingsText(const std::string& content, const std::string& filename);
std::vector<Setting> LoadSettingsFile(const std::string& path);

// Every setting name the module and its schemes look up, with what each
// accepts (the table is in known_settings.cpp; a scheme that reads a setting
// of its own adds it there).
struct KnownSetting {
    const char* name;
    enum Kind { kNumber, kRange, kChoice, kScheme, kText } kind;  // kText: any text, read as text
    uint32_t low;
    uint32_t high;
    std::vector<uint32_t> choices;
};
const std::vector<KnownSetting>& KnownSettings();
const KnownSetting* FindKnownSetting(const std::string& name);
// The known names nearest to `name` (a slip of a few letters), nearest first.
std::vector<std::string> NearestSettingNames(const std::string& name, size_t limit);

// Checks every setting against the known ones: an unknown name, a value
// that is not a number, out of range or not one of a setting's choices
// raises JobError (kExitUsage) naming where the setting came from.
// Ranges that follow the device ("BB: max allowed" below its block count,
// "BB: mark position" inside its spare area) are those of `device`; without
// it, of the served device.
void CheckSettings(const std::vector<Setting>& settings);
void CheckSettings(const std::vector<Setting>& settings, const Geometry& device);

}  // namespace nandjob
