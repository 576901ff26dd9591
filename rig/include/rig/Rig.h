// The scheme and job test rig: one simulated programmer with four simulated
// devices, shared by the job runner (tools/) and every test.  It never
// belongs to the module (the module includes no rig/ or sim/ header).
//
// Sockets and DUTs: the rig indexes devices by DUT 0-3 as the module does
// (bit d of a socket mask is DUT d); DUT d sits in socket 4 - d.  The job
// runner speaks of sockets 1-4 (device(socket), SocketOfDut, DutOfSocket).
//
// Use
//   rig::Options o;                      // what the rig is built with
//   o.path = rig::Path::kStateMachine;   // processor, page state machine, Super-Boost
//   o.scheme = 1;                        // "Bad block handling type"
//   o.settings = {{"BB: max allowed", 30}};
//   o.bad = {{{3, 500}, {7}, {}, {1, 2}}};  // factory bad blocks by DUT
//   rig::Rig r(o);
//   r.dev(1).InjectProgramFail(9, 4);    // faults straight on the device model
//
// The whole algorithm (StdNand on the simulated programmer):
//   r.Start()                 build it, hand it the host, Initialize, PowerUp
//                             (Build(), Init(), PowerUp() one by one); false
//                             when a step raised (r.LastError())
//   r.MakeImage(blocks, seed) random image (marks left erased), r.Window(first, n)
//   r.Program(w) Verify(w) Read(w) Erase() BlankCheck()   OP_RESULT_E, -1 raised
//   r.Run([&]{ ... })         any host call; true when it did not raise
//   r.nand()                  the StdNand; r.Destroy() ends it (the rig's
//                             destructor does too)
// The served device on the processor path is built by loading the module
// (signal 3 hand-over, signal 4 destroy); a test definition (sim/TestDevices.h,
// the page state machine and Super-Boost paths) or records of the test's
// own are built directly, as a module built for them would at start-up.
//
// A scheme by id alone, without the algorithm:
//   BBMgrPtr s = r.BuildScheme(id);      // through the registry; null when it raised
//   r.ScanReport(*s);                    // as the power-up scan: GetBlocksToMarkBad,
//                                        // NewDevicesNotify, ReportBadBlock ascending
//                                        // with DUT masks, ReportBackBadBlock,
//                                        // PostBadBlockInfo, BadBlocksReadNotify
//   r.SchemeUp(id)                       // the three above, with Initialize between
//   r.Translate(*s, n)                   // device block of image blocks 0..n-1 per DUT
//   r.ConnectHost()                      // bus live, host registered (module parts driven directly)
//
// The host (r.host(), a sim::SimHost): settings (Set/SetText), both block-flag
// lists (host().BlockFlagSet/Flag), image buffer and windows, work space
// (host().SetWorkSpaceSize), event log (host().evtlog, Logged, LogLines),
// debug output (DebugText, DebugHas), raised errors (host().errors, LastError,
// Errors), failure reports (host().fail_reports) with answers scripted
// per report (host().ScriptFailAnswers) or by policy (host().SetFailPolicy).
//
// Violations of the device models (program or erase of a factory bad block,
// an address beyond the device, a page programmed twice without an erase):
//   r.Violations()                       every one, by DUT
//   r.UnexpectedViolations(expected)     "" when every violation is one of
//                                        `expected`: rig::Fill(dut, block) for a bad
//                                        block the scheme fills, Mark(dut, block,
//                                        page), MarkOverData(...), EraseOfBad(...)
//
// Placement models (rig/Models.h: SkipModel, SameNumberModel; Expected(model,
// bad or rig, blocks) for every DUT) give
// the expected device block of each image block from a DUT's bad blocks;
// r.CompareDevices(first, end, duts, &placement) and r.WrittenOutside(placement)
// check the devices against one.  The table of scheme cases is in
// tests/rig/SchemeTable.h, the rig as a gtest fixture in tests/rig/RigTest.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BadBlockMgr.h"
#include "DeviceRecords.h"
#include "ImagePageInfo.h"
#include "sim/SimHost.h"
#include "sim/SimNandDevice.h"
#include "sim/SimProgrammer.h"
#include "sim/SimSocketBoard.h"

class StdNand;

namespace rig {

// The served geometry.
constexpr uint32_t kBlocks = 1024;
constexpr uint32_t kPages = 64;
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kBlockBytes = kPages * kPageBytes;
constexpr uint32_t kSkipReserve = 20;  // the served definition's maximum bad blocks
constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr uint32_t kAnyPage = 0xFFFFFFFFu;

constexpr uint32_t kSchemeNone = 0x0;
constexpr uint32_t kSchemeSkip = 0x1;
constexpr uint32_t kSchemeQualcomm = 0x6;

inline int SocketOfDut(int dut) { return 4 - dut; }
inline int DutOfSocket(int socket) { return 4 - socket; }
// Socket bits (bit s - 1 = socket s) <-> DUT bits (bit d = DUT d).
uint8_t DutMask(uint8_t socket_bits);
uint8_t SocketMask(uint8_t dut_bits);

// The FPGA a job runs on, and so the path the algorithm takes.
enum class Path { kProcessor, kStateMachine, kSuperBoost };
const char* PathName(Path p);
// The board options of a path's FPGA (standard, accelerated, Super-Boost).
sim::SimProgrammer::Options BoardOptions(Path p);

// The device definition the algorithm is built from.
enum class Definition {
    kAuto,     // the served one on the processor path, the test one on the others
    kServed,   // the served device (always the processor path)
    kTest,     // sim::testdev::SmPath*: same geometry, may take the other paths
    kTestX16,  // the same, 16 bits wide
};

struct Options {
    Path path = Path::kProcessor;
    Definition definition = Definition::kAuto;
    uint32_t scheme = kSchemeSkip;  // "Bad block handling type"
    // Numeric and text settings, handed to the host in order before anything
    // is built.
    std::vector<std::pair<std::string, uint32_t>> settings;
    std::vector<std::pair<std::string, std::string>> text_settings;
    std::array<std::vector<uint32_t>, 4> bad;  // factory bad blocks by DUT
    uint8_t active = 0xF;                      // DUTs whose sockets take part
    uint8_t fitted = 0xF;                      // DUTs with a device model (none: nothing in the socket)
    uint8_t present = 0xF;                     // fitted DUTs whose device answers (else an empty socket)
    // Changes to each DUT's device model (geometry, width, OTP, busy times).
    std::function<void(int dut, sim::SimNandConfig&)> configure;
    // A device of fewer blocks than the definition's (0: the definition's
    // own): the definition's records with the block count and the sizes
    // that follow from it, device models of that size and host flags for
    // its blocks.  The algorithm is built from those records (as for a test
    // definition), the served one's path kept.  For whole-device runs that
    // need not take millions of bus cycles.
    uint32_t blocks = 0;
    // Records of the test's own (replace `definition`; with `blocks` below
    // their block count, resized as above and the devices with them).
    DEVPARMS* parms = nullptr;
    StdNandParamsPins* params = nullptr;
    DEVSECTORS* sectors = nullptr;
    DEVPINS* pins = nullptr;  // null: the served pin map
    NAND_OTP_Info* otp = nullptr;
    bool echo_debug = false;  // copy the module's debug output to stderr
    // The board's FPGA when it is not the path's own (a test of the
    // detection, say); 0 = the path's.
    uint16_t fpga_version = 0;
    uint8_t fpga_revision = 0;
};

// The geometry a scheme is built with by id (BuildScheme).
struct SchemeGeometry {
    UL dev_blocks = kBlocks;
    UL img_blocks = kBlocks;
    UL pages_per_block = kPages;
    UL blk_bad_max = kSkipReserve;
    UL page_size = 2048;
    UL spare_size = 64;
    uint8_t width = 8;
};

// Device block of each image block, by DUT (kNoBlock: none).
using Placement = std::array<std::vector<uint32_t>, 4>;

struct Violation {
    int dut;
    sim::SimNandViolation::Op op;
    sim::SimNandViolation::Kind kind;
    uint32_t block;
    uint32_t page;  // kAnyPage in an expectation: every page
    bool operator==(const Violation& o) const {
        return dut == o.dut && op == o.op && kind == o.kind && block == o.block && page == o.page;
    }
};
std::string ToString(const Violation& v);
// Expected violations: every page program of a factory bad block (a fill
// with zeros), one page's program of one (a mark), an erase of one.
inline Violation Fill(int dut, uint32_t block) {
    return {dut, sim::SimNandViolation::kProgram, sim::SimNandViolation::kFactoryBad, block, kAnyPage};
}
inline Violation Mark(int dut, uint32_t block, uint32_t page) {
    return {dut, sim::SimNandViolation::kProgram, sim::SimNandViolation::kFactoryBad, block, page};
}
// A mark written over a page programmed already (a block that went bad in
// the job, or a table page rewritten); kAnyPage for every page.
inline Violation MarkOverData(int dut, uint32_t block, uint32_t page) {
    return {dut, sim::SimNandViolation::kProgram, sim::SimNandViolation::kProgrammedTwice, block, page};
}
inline Violation EraseOfBad(int dut, uint32_t block) {
    return {dut, sim::SimNandViolation::kErase, sim::SimNandViolation::kFactoryBad, block, kAnyPage};
}

class Rig {
public:
    explicit Rig(const Options& options = Options());
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    const Options& options() const { return m_opt; }
    sim::SimProgrammer& programmer() { return *m_programmer; }
    sim::SimHost& host() { return m_programmer->host(); }
    const sim::SimHost& host() const { return m_programmer->host(); }
    sim::SimSocketBoard& board() { return m_programmer->board(); }
    // The device model of a DUT (it must be fitted), or of socket 1-4 (null
    // when none is fitted).
    sim::SimNandDevice& dev(int dut) { return *m_dev[static_cast<size_t>(dut)]; }
    const sim::SimNandDevice& dev(int dut) const { return *m_dev[static_cast<size_t>(dut)]; }
    sim::SimNandDevice* device(int socket) { return m_dev[static_cast<size_t>(DutOfSocket(socket))].get(); }
    // The factory bad blocks of a DUT, ascending.
    const std::vector<uint32_t>& Bad(int dut) const { return m_bad[static_cast<size_t>(dut)]; }
    bool IsBad(int dut, uint32_t block) const;

    // ---- Settings ----
    void Set(const std::string& name, uint32_t value) { host().SetSetting(name, value); }
    void SetText(const std::string& name, const std::string& text) { host().SetSettingText(name, text); }

    // ---- The whole algorithm ----
    bool Build();    // build it and hand it the host; false when that failed
    bool Init();     // Initialize
    bool PowerUp();
    bool PowerDown();
    bool Start(bool power_up = true);  // Build, Init and (unless told not to) PowerUp
    StdNand* nand() { return m_nand; }
    bool loaded() const { return m_loaded; }  // built by loading the module
    // Ends the algorithm (signal 4 when loaded); true when that went well.
    bool Destroy();

    // A host call; true when it did not raise.
    template <typename F>
    bool Run(F&& f) {
        return host().Call(std::forward<F>(f)).has_value();
    }
    // A host call answering an OP_RESULT_E as int; -1 when it raised.
    template <typename F>
    int Op(F&& f) {
        auto r = host().Call(std::forward<F>(f));
        return r ? static_cast<int>(*r) : -1;
    }
    int Program(ImagePageInfo w);
    int Verify(ImagePageInfo w);
    int Read(ImagePageInfo w);
    int Erase();
    int BlankCheck();

    // ---- A scheme by id alone ----
    // Makes the bus live and registers the host with the module's facade
    // (BuildScheme does it; for tests that drive module parts directly).
    void ConnectHost();
    BBMgrPtr BuildScheme(uint32_t id, const SchemeGeometry& g = SchemeGeometry());
    // The power-up scan's reports of the factory bad blocks of the active
    // DUTs; false when a call raised or BadBlocksReadNotify answered stop
    // (the algorithm raises then).  `stop` gets that answer.
    bool ScanReport(BadBlockMgr& scheme, int* stop = nullptr);
    // Build, Initialize (NewImageDataNotify) and ScanReport in one.
    BBMgrPtr SchemeUp(uint32_t id, const SchemeGeometry& g = SchemeGeometry());
    // BlockNumTranslate of image blocks [0, blocks) for every DUT.  A block
    // the scheme raises on is kNoBlock on the DUTs it left unset or set past
    // the device (the raise stays in host().errors).
    Placement Translate(BadBlockMgr& scheme, uint32_t blocks);

    // ---- The image ----
    // Random data of `blocks` blocks with the bytes where the image's own
    // bad-block mark would sit left erased (spare byte 0 of pages 0, 1 and
    // the last), the blocks from `blank_from` on all 0xFF; handed to the host.
    void MakeImage(uint32_t blocks, uint32_t seed, uint32_t blank_from = ~0u);
    void SetImage(std::vector<uint8_t> bytes);
    static size_t Offset(uint32_t block, uint32_t page) {
        return (static_cast<size_t>(block) * kPages + page) * kPageBytes;
    }
    const uint8_t* ImagePage(uint32_t block, uint32_t page) const { return &image[Offset(block, page)]; }
    // A window over image blocks [first, first + count) of `image` (a
    // mass-storage window on the Super-Boost path).
    ImagePageInfo Window(uint32_t first, uint32_t count);
    std::vector<uint8_t> image;

    // ---- Device contents ----
    // Image blocks [first, end) flagged in list 1 on each DUT in `duts`,
    // page by page, at the device block the placement gives (the default:
    // "None" same numbers, else the n-th good block); the first difference
    // as text, "" when equal.
    std::string CompareDevices(uint32_t first, uint32_t end, uint8_t duts = 0xF,
                               const Placement* placement = nullptr) const;
    // Good blocks of a DUT that no image block of the placement uses and
    // that hold a programmed page; "" when none.
    std::string WrittenOutside(const Placement& placement, uint8_t duts = 0xF) const;
    // The same, with device blocks the scheme writes of its own (tables,
    // maps) given as (DUT, device block).
    std::string WrittenOutside(const Placement& placement, uint8_t duts,
                               const std::vector<std::pair<int, uint32_t>>& also_written) const;
    // The expected device block of image block b on DUT d for the scheme
    // the rig was built with ("None": b; otherwise the b-th good block).
    uint32_t DeviceBlock(int dut, uint32_t b) const;

    // ---- Violations ----
    std::vector<Violation> Violations() const;
    std::string UnexpectedViolations(const std::vector<Violation>& expected = {}) const;
    uint64_t ProtocolErrors() const;
    void ClearViolations();

    // ---- Observation ----
    std::string LastError() const;
    unsigned LastErrorCode() const;
    std::string Errors() const;  // "code: message" lines
    bool Logged(const std::string& line) const;
    // A text longer than an event-log line: its 85-character pieces in a row.
    bool LoggedText(const std::string& text) const;
    std::vector<std::string> LogLines(const std::string& prefix) const;
    std::vector<std::string> Calls(const std::string& prefix) const;
    size_t CallCount(const std::string& call) const;
    std::string DebugText() const { return m_programmer->DebugText(); }
    bool DebugHas(const std::string& text) const { return DebugText().find(text) != std::string::npos; }

private:
    void HostReady();

    Options m_opt;
    // The definition's records resized for Options::blocks.
    DEVPARMS m_sized_parms{};
    StdNandParamsPins m_sized_params{};
    std::array<std::vector<uint32_t>, 4> m_bad;
    std::unique_ptr<sim::SimProgrammer> m_programmer;
    std::array<std::unique_ptr<sim::SimNandDevice>, 4> m_dev;
    StdNand* m_nand = nullptr;
    bool m_loaded = false;
    bool m_registered = false;
};

}  // namespace rig
