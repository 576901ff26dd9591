// What a nandjob run does, from its command line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "geometry.h"
#include "scheme_catalogue.h"
#include "settings_input.h"

namespace nandjob {

enum class FpgaVariant { kStandard, kAccelerated, kSuperBoost };
const char* FpgaVariantName(FpgaVariant v);

// The operations of a job, run in this order between power-up and
// power-down.
enum Operation : unsigned {
    kOpIdCheck = 1u << 0,
    kOpErase = 1u << 1,
    kOpBlankCheck = 1u << 2,
    kOpProgram = 1u << 3,
    kOpVerify = 1u << 4,
    kOpRead = 1u << 5,
};
const unsigned kDefaultOperations = kOpErase | kOpBlankCheck | kOpProgram | kOpVerify;

struct FaultSpec {
    enum Kind { kProgramFail, kEraseFail, kBitFlips, kStuckBusy, kWrongId, kEmpty };
    Kind kind = kEmpty;
    int socket = 1;  // 1-4
    uint32_t block = 0;
    uint32_t page = 0;
    uint32_t words_written = 0;  // program fail: words the failing program still writes
    std::vector<uint32_t> bits;  // bit flips: bit positions within the page
    unsigned stuck_ops = 15;     // stuck busy: 1 reset, 2 read, 4 program, 8 erase
    unsigned id_index = 0;       // wrong ID: 0 manufacturer, 1 device, 2... extra
    uint8_t id_value = 0;
    std::string text;            // as given, for the summary
};

enum class FailAnswer { kGoOn, kStop };


struct JobOptions {
    std::string image_path;           // empty: the built-in sample image
    uint32_t sample_blocks = 64;
    std::vector<Setting> settings;    // in order; a later one replaces an earlier one
    std::optional<uint32_t> scheme;   // "Bad block handling type"
    bool unchecked_settings = false;
    uint8_t sockets = 0xF;            // bit s - 1 = socket s
    bool bad_blocks_given = false;
    std::array<std::vector<uint32_t>, 4> bad_blocks;  // by socket - 1
    uint32_t random_bad_blocks = 0;
    uint64_t seed = 1;
    std::vector<FaultSpec> faults;
    FpgaVariant fpga = FpgaVariant::kStandard;
    // The device definition the module is built for: the served part (the
    // load module's own, always the processor path), the test definition of
    // its geometry that lets an accelerated or Super-Boost FPGA take its own
    // path, or a part of another geometry (sim/TestDevices.h).
    const DeviceDefinition* device = &sim::testdev::Served();
    unsigned operations = kDefaultOperations;
    FailAnswer on_fail = FailAnswer::kGoOn;
    uint32_t window_blocks = 0;       // 0: one window a run of blocks
    uint32_t factory_mark_byte = 0;   // spare byte of the simulated devices' factory marks
    // Bytes of the host's work space (FlashProgAPI::WorkSpaceGet), which a
    // programmer's device database sizes for the job.
    uint32_t work_space = 1u << 20;
    std::string evtlog_path;          // empty or "-": the terminal
    bool debug = false;
    std::string debug_path;           // empty: standard error
    std::string dump_dir;
    std::string read_dir;
    bool layout = true;
    bool progress = true;
    bool list_schemes = false;
    bool list_settings = false;
    bool list_devices = false;
    bool bus_stats = false;           // the board's bus counters per operation
};

// The factory bad blocks of the default run, by socket.
std::array<std::vector<uint32_t>, 4> DefaultBadBlocks();

// Parses a command line.  Returns the options, or nothing when the run is
// over already (help, version): then `status` is the exit status and the
// text went to `out`.  Raises JobError (kExitUsage) for a wrong command line.
std::optional<JobOptions> ParseCommandLine(int argc, const char* const* argv, std::ostream& out, int* status);

// Reads a scheme given by id (decimal or 0x hex) or by display name.
// Raises JobError (kExitUsage) when no registered scheme has it.
// A display name registered with several ids is refused as ambiguous, with
// the ids listed.
uint32_t ResolveScheme(const std::string& text);
// The same against a given list of registered schemes.
uint32_t ResolveScheme(const std::string& text, const std::vector<SchemeEntry>& schemes);

}  // namespace nandjob
