// Every setting name the module and its bad-block schemes look up, with the
// values each accepts.  The runner refuses a name that is not here (unless
// --unchecked-settings), so a scheme that reads a setting of its own adds its
// name to this table, in its family's section, in the same change; the
// runner test that runs a job with every registered scheme fails on a name
// the module asks for that is missing here.
#include "settings_input.h"

#include <deque>
#include <string>

#include "geometry.h"

namespace nandjob {

namespace {

std::vector<KnownSetting> BuildKnown() {
    using K = KnownSetting;
    const Geometry g = ServedGeometry();
    std::vector<K> k = {
        // The NAND algorithm's own settings.  A value the algorithm would
        // ignore without a word (a bad-block allowance not below the device's
        // block count, a mark position beyond the spare area) is refused.
        {"BB: max allowed", K::kRange, 0, g.blocks - 1, {}},
        {"BB: mark position", K::kRange, 0, g.spare_bytes - 1, {}},
        {"BB: mark mask", K::kRange, 0, 0xFFFF, {}},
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
        {"Hardware ECC", K::kChoice, 0, 0, {0, 1}},
        {"Disable Super-Boost", K::kNumber, 0, 0, {}},
        {"extra ID: check extra IDs", K::kRange, 0, 10, {}},
        {"Fill bad block with zero", K::kChoice, 0, 0, {0, 1}},
        {"Bad Block Flag Type", K::kNumber, 0, 0, {}},
        {"Special BB flag", K::kNumber, 0, 0, {}},
        // The load module's.
        {"Debug Messages in Eventlog", K::kNumber, 0, 0, {}},
        // The scheme framework's and the base schemes' ("None", "Skip Bad
        // Blocks", "Qualcomm MSM6100 style").
        {"Required good block area: Start block", K::kNumber, 0, 0, {}},
        {"Required good block area: Number of blocks", K::kNumber, 0, 0, {}},
        {"Spare area", K::kNumber, 0, 0, {}},
        {"RBA area: Start block", K::kNumber, 0, 0, {}},
        {"RBA area: Number of blocks", K::kNumber, 0, 0, {}},
        {"UBA area: Start block", K::kNumber, 0, 0, {}},
        {"Bad Block Marker Offset", K::kNumber, 0, 0, {}},
        // Scheme families add their sections below.
    };
    static const char* const extra_id[] = {
        "extra ID: 1th ID value", "extra ID: 2th ID value", "extra ID: 3th ID value", "extra ID: 4th ID value",
        "extra ID: 5th ID value", "extra ID: 6th ID value", "extra ID: 7th ID value", "extra ID: 8th ID value",
        "extra ID: 9th ID value", "extra ID: 10th ID value",
    };
    for (const char* name : extra_id) k.push_back({name, K::kNumber, 0, 0, {}});

    // The skip family's read-back and private-area schemes.
    static const char* const skip_settings[] = {
        "BBM RB: BB Mark Style", "BBM RB: Move Read Blocks", "BBM RB: Read Bad Blocks",
        "BBM RB: Read Chip Blocks From", "BBM RB: Total Read Blocks", "Blocks of Private Area",
    };
    for (const char* name : skip_settings) k.push_back({name, K::kNumber, 0, 0, {}});

    // The partition schemes (QMP engine and its families): partition
    // settings by number, partition counts, data offset and mark settings.
    // The names built here live as long as the table.
    static std::deque<std::string> built;
    auto add = [&k](const std::string& name) {
        built.push_back(name);
        k.push_back({built.back().c_str(), K::kNumber, 0, 0, {}});
    };
    auto partition_names = [&add](const char* prefix, int first, int last, bool attribute) {
        for (int n = first; n <= last; ++n) {
            const std::string base = std::string(prefix) + " Partition " + std::to_string(n);
            add(base + " Start");
            add(base + " End");
            add(base + " Length");
            if (attribute) add(base + " Attribute");
        }
    };
    partition_names("QMP", 0, 0, false);
    partition_names("QMP", 1, 16, true);
    partition_names("QMP", 17, 63, false);
    partition_names("IMP", 1, 16, false);
    partition_names("SMP", 1, 28, false);
    static const char* const partition_settings[] = {
        "QMP Max Partitions", "QMP Data Offset", "BB Mark position", "Special BB Mark Valid",
        "Bad Block Mark Masks", "SMP Partition Number", "SWP: Special Range Start Block",
        "SWP: Special Range End Block", "Castrel FileSystem Partition Length",
    };
    for (const char* name : partition_settings) k.push_back({name, K::kNumber, 0, 0, {}});
    return k;
}

}  // namespace

const std::vector<KnownSetting>& KnownSettings() {
    static const std::vector<KnownSetting> known = BuildKnown();
    return known;
}

}  // namespace nandjob
