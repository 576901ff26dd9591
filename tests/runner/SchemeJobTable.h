// The table of whole jobs, one row per registered scheme: the settings a
// user passes with --set, the image the scheme takes, the factory bad
// blocks of the four sockets, and what the job must end with.  Each row is
// also the documentation of how to run its scheme (the failure message of a
// row shows its command line).
//
// A row runs the job the runner runs for that command line (erase, blank
// check, program, verify on sockets 1-4) and checks:
// - the job passes on every socket the row does not fail by design, and the
//   sockets it fails give the row's reason;
// - no device records a program or erase of a factory bad block, an address
//   beyond the device or a page programmed twice, except the row's allowed
//   violations (each with the reason the scheme has for them);
// - the image's data is on every passing device (the runner's layout finds
//   every image block and page that holds data), unless the row says why
//   the scheme leaves some out or rewrites it beyond recognition;
// - every page the scheme hands out of its own (tables, maps, headers,
//   spare layouts) is on each passing socket's device where the scheme
//   placed it, and the summary names it.  What the scheme hands out comes
//   from the scheme itself: the same algorithm built on a rig of its own with
//   the same settings, devices and bad blocks, powered up, and asked for
//   every page of every block that takes part (host flag list 1, the blocks
//   past the image file cleared as the runner clears them), up to the blocks
//   it places (NumBlocksProgGet), through windows over the image as a host
//   with a device-sized buffer hands them; a page whose pointer on a socket
//   lies outside the window is the scheme's own.
//
// Adding a row (tests/runner/test_runner_scheme_table.cpp):
//   Row(0x1A).Sets(Partitions("QMP Partition", 1, 16, {{0, 9, 8}, {10, 79, 64}}))
//   Row(0x35).Bad("5,40", "none", "12", "3,700")
//   Row(0xFA).Image("a UBI image of two volumes", UbiImage)
//   Row(0x98).Fails(8, "too many bad blocks(1) within header copy area")
//   Row(0xB1).Option("--device", "4k224").Blocks(64)   (devices of 64 blocks of that geometry)
//   Row(0x5E).AllowFills("\"Fill bad block with zero\" fills them")
//   Row(0x1A).Sets(...).Refused("Image block 8 lies in the reserve of partition 1 and holds data")
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "rig/Rig.h"

namespace schemejobs {

// Factory bad blocks of sockets 1-4 unless a row gives its own: they differ
// on every socket, one socket has none, and one has a block near the
// device's top where many schemes keep their tables.
extern const std::array<std::string, 4> kDefaultBad;

// An image the test builds: whole blocks of the served geometry (each
// page's main bytes then its spare bytes).
using ImageFn = std::function<std::vector<uint8_t>()>;

// A partition of the QMP-style schemes: first and last block of its window,
// image blocks of data.
struct Part {
    uint32_t start, end, length;
};

struct Row {
    explicit Row(uint32_t scheme_id) : scheme(scheme_id) {}

    uint32_t scheme;
    std::vector<std::string> settings;  // NAME=VALUE, as --set takes them, in order
    std::array<std::string, 4> bad = kDefaultBad;  // --bad-blocks of sockets 1-4 ("none": none)
    std::vector<std::string> options;   // further command-line options
    uint32_t sample_blocks = 64;        // the built-in sample image's blocks
    // Devices of that many blocks of the chosen part's geometry (0: the
    // part's own), as a test runs a part whose whole image would be too
    // large: the image's geometry, the devices and the records the module
    // is built from all have that many.
    uint32_t blocks = 0;
    static constexpr uint32_t kAllPages = 0xFFFFFFFFu;
    struct Erase {
        uint32_t first_block, last_block, first_page, last_page;
    };
    std::vector<Erase> erased;          // pages of the image left erased
    std::string image_what;             // the row's own image, said in words ("" the sample)
    ImageFn image;
    uint8_t fails = 0;                  // sockets (bit s - 1) the job fails by design
    std::string fail_reason;            // text of each such socket's reason
    bool fill_bad_blocks = false;       // the scheme programs factory bad blocks (fills)
    bool erase_bad_blocks = false;      // the scheme's erase erases factory bad blocks
    std::string allowed_why;            // why the two above are right
    std::string data_left_out;          // why the layout may not find all image data
    // Image blocks [first, last] whose data the scheme reads (a header, a
    // table) instead of writing it, or replaces with pages of its own.
    std::vector<std::pair<uint32_t, uint32_t>> scheme_blocks;
    // The module refuses the job in Initialize with this text (the image or
    // settings cannot be laid out): no device is touched.
    std::string refused;

    Row& Set(const std::string& assignment) {
        settings.push_back(assignment);
        return *this;
    }
    Row& Sets(const std::vector<std::string>& assignments) {
        settings.insert(settings.end(), assignments.begin(), assignments.end());
        return *this;
    }
    Row& Bad(std::string s1, std::string s2, std::string s3, std::string s4) {
        bad = {std::move(s1), std::move(s2), std::move(s3), std::move(s4)};
        return *this;
    }
    Row& Option(const std::string& a) {
        options.push_back(a);
        return *this;
    }
    Row& Option(const std::string& a, const std::string& b) {
        options.push_back(a);
        options.push_back(b);
        return *this;
    }
    Row& Blocks(uint32_t n) {
        blocks = n;
        return *this;
    }
    Row& Sample(uint32_t blocks) {
        sample_blocks = blocks;
        return *this;
    }
    // The sample with blocks first to last erased (a partition's reserve,
    // which takes no image data).
    Row& Erased(uint32_t first, uint32_t last) {
        erased.push_back({first, last, 0, kAllPages});
        return *this;
    }
    // The sample with pages first to last of a block erased (pages the
    // scheme leaves unwritten or writes itself).
    Row& ErasedPages(uint32_t block, uint32_t first, uint32_t last) {
        erased.push_back({block, block, first, last});
        return *this;
    }
    // The sample with only the partitions' data blocks (Start to Start +
    // Length - 1) holding data.
    Row& DataIn(const std::vector<Part>& parts);
    Row& Image(std::string what, ImageFn fn) {
        image_what = std::move(what);
        image = std::move(fn);
        return *this;
    }
    Row& Fails(uint8_t sockets, std::string reason) {
        fails = sockets;
        fail_reason = std::move(reason);
        return *this;
    }
    Row& AllowFills(std::string why) {
        fill_bad_blocks = true;
        allowed_why = std::move(why);
        return *this;
    }
    Row& AllowBadBlockErase(std::string why) {
        erase_bad_blocks = true;
        allowed_why = std::move(why);
        return *this;
    }
    // Image blocks that hold what the scheme reads (a header, a table)
    // instead of writing it, or whose pages it replaces with pages of its
    // own: the layout does not look for them (the scheme's own pages are
    // checked against the devices all the same).
    Row& SchemeBlocks(uint32_t first, uint32_t last) {
        scheme_blocks.emplace_back(first, last);
        return *this;
    }
    Row& Refused(std::string message) {
        refused = std::move(message);
        return *this;
    }
    Row& DataLeftOut(std::string why) {
        data_left_out = std::move(why);
        return *this;
    }
};

// The partition settings of the QMP-style schemes: for n = first to last
// "PREFIX n Start", "PREFIX n End" and "PREFIX n Length" (or the fields
// given) of the used partitions in order, the others unused (Start, End
// 0xFFFFFFFF, Length 0).
std::vector<std::string> Partitions(const std::string& prefix, int first, int last, const std::vector<Part>& used,
                                    const std::array<const char*, 3>& fields = {"Start", "End", "Length"});

inline Row& Row::DataIn(const std::vector<Part>& parts) {
    uint32_t b = 0;
    for (const Part& p : parts) {
        if (p.start > b) Erased(b, p.start - 1);
        b = p.start + p.length;
    }
    if (b < sample_blocks) Erased(b, sample_blocks - 1);
    return *this;
}

// The row's command line as a user types it.
std::string CommandLine(const Row& row);
// The name of the row's test: the scheme's id and display name.
std::string RowName(const Row& row);

inline void PrintTo(const Row& row, std::ostream* os) { *os << "scheme " << row.scheme; }

// Every check of one row: "" when the job did what the row says.
std::string CheckRow(const Row& row);

}  // namespace schemejobs
