/*
 * Simulates a programmer with up to four NAND devices, runs a flash algorithm or a bad block
 * scheme on it, and checks what ended up in the devices. The constructor sets up board, devices
 * and host settings; Build then gets the algorithm, either from the loaded module or linked in
 * directly, and Init and PowerUp must follow before operations. Image bytes are held by the rig
 * and given to the host too, so windows and later comparisons use the same data. Calls into the
 * algorithm or a scheme go through the host's or rig's wrappers, and the checks read the devices,
 * the host's block flags and its logs.
 */
#include "rig/Rig.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "sim/TestDevices.h"
#include "stdnand.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"

namespace rig {

// Sockets count from 1 and DUTs from 0, and DutOfSocket decides the pairing, so the bits may
// change places. Bits above the low four are dropped.
uint8_t DutMask(uint8_t socket_bits) {
    uint8_t duts = 0;
    for (int s = 1; s <= 4; ++s)
        if (socket_bits & (1u << (s - 1))) duts = static_cast<uint8_t>(duts | (1u << DutOfSocket(s)));
    return duts;
}

uint8_t SocketMask(uint8_t dut_bits) {
    uint8_t sockets = 0;
    for (int d = 0; d < 4; ++d)
        if (dut_bits & (1u << d)) sockets = static_cast<uint8_t>(sockets | (1u << (SocketOfDut(d) - 1)));
    return sockets;
}

// A value outside the enum gives "?" rather than a null pointer, so the result can always be
// printed.
const char* PathName(Path p) {
    switch (p) {
        case Path::kProcessor: return "Processor";
        case Path::kStateMachine: return "StateMachine";
        case Path::kSuperBoost: return "SuperBoost";
    }
    return "?";
}

sim::SimProgrammer::Options BoardOptions(Path p) {
    sim::SimProgrammer::Options o;
    switch (p) {
        case Path::kProcessor:
            o.fpga_version = sim::SimSocketBoard::STANDARD_VERSION;
            o.fpga_revision = 0;
            break;
        case Path::kStateMachine:
            o.fpga_version = 0xF110;
            o.fpga_revision = 5;
            break;
        case Path::kSuperBoost:
            o.fpga_version = 0xF112;
            o.fpga_revision = 2;
            break;
    }
    return o;
}

// The last branch of each choice is a catch-all: an op that is neither program nor erase reads as
// "read". The page is left out when it is kAnyPage.
std::string ToString(const Violation& v) {
    const char* op = v.op == sim::SimNandViolation::kProgram ? "program"
                     : v.op == sim::SimNandViolation::kErase ? "erase"
                                                             : "read";
    const char* kind = v.kind == sim::SimNandViolation::kFactoryBad     ? "of a factory bad block"
                       : v.kind == sim::SimNandViolation::kBeyondDevice ? "beyond the device"
                                                                        : "of a page programmed already";
    std::string s = "DUT " + std::to_string(v.dut) + " (Skt" + std::to_string(SocketOfDut(v.dut)) + "): " + op +
                    " " + kind + ", block " + std::to_string(v.block);
    if (v.page != kAnyPage) s += " page " + std::to_string(v.page);
    return s;
}

Rig::Rig(const Options& options) : m_opt(options) {
    sim::SimProgrammer::Options po = BoardOptions(m_opt.path);
    // The version is the switch for both overrides: a revision given with version 0 is ignored and
    // the path's own pair stays.
    if (m_opt.fpga_version != 0) {
        po.fpga_version = m_opt.fpga_version;
        po.fpga_revision = m_opt.fpga_revision;
    }
    po.echo_debug = m_opt.echo_debug;
    m_programmer = std::make_unique<sim::SimProgrammer>(po);
    const bool x16 = m_opt.definition == Definition::kTestX16;
    for (int d = 0; d < 4; ++d) {
        m_bad[static_cast<size_t>(d)] = m_opt.bad[static_cast<size_t>(d)];
        // IsBad uses a binary search, so each list must be sorted, whatever order the test gave.
        // This is done for empty positions too, before they are skipped.
        std::sort(m_bad[static_cast<size_t>(d)].begin(), m_bad[static_cast<size_t>(d)].end());
        if (!(m_opt.fitted & (1u << d))) continue;
        sim::SimNandConfig c = sim::SimNandConfig::ServedDevice();
        if (x16) c.bus_width = 16;
        // With a built-in definition the size is set before the configure hook, which can still
        // change it. With the test's own definition the hook runs first, and the size is only ever
        // reduced afterwards.
        if (m_opt.blocks != 0 && m_opt.parms == nullptr) c.blocks = m_opt.blocks;
        c.factory_bad_blocks = m_opt.bad[static_cast<size_t>(d)];
        c.present = (m_opt.present & (1u << d)) != 0;
        if (m_opt.configure) m_opt.configure(d, c);
        // A definition of the test's own made smaller: its devices too.
        if (m_opt.blocks != 0 && m_opt.parms != nullptr && m_opt.blocks < c.blocks) c.blocks = m_opt.blocks;
        m_dev[static_cast<size_t>(d)] = std::make_unique<sim::SimNandDevice>(c);
        board().SetSocket(d, m_dev[static_cast<size_t>(d)].get());
    }
    if (m_opt.blocks != 0 && (m_opt.parms == nullptr || m_opt.params == nullptr || m_opt.blocks < m_opt.params->DevBlocks))
        host().SetBlockFlagCount(m_opt.blocks);
    host().SetActiveSockets(SocketMask(m_opt.active));
    host().SetSetting("Bad block handling type", m_opt.scheme);
    for (const auto& s : m_opt.settings) host().SetSetting(s.first, s.second);
    for (const auto& s : m_opt.text_settings) host().SetSettingText(s.first, s.second);
}

Rig::~Rig() {
    // The algorithm has to go first, while the programmer, the host and the devices it may call
    // still exist.
    Destroy();
    m_programmer->Unload();
    // True only if HostReady did its work. A rig that used nothing but the loaded module never
    // registered its host here and skips the reset.
    if (m_registered) ModuleStateReset::RunAll();
    // The programmer goes before the devices it holds.
    for (int d = 0; d < 4; ++d) board().SetSocket(d, nullptr);
    m_programmer.reset();
}

bool Rig::IsBad(int dut, uint32_t block) const {
    const std::vector<uint32_t>& bad = m_bad[static_cast<size_t>(dut)];
    return std::binary_search(bad.begin(), bad.end(), block);
}

void Rig::ConnectHost() { HostReady(); }

void Rig::HostReady() {
    // Several paths call this, so the flag makes the bus installation and the registration happen
    // once per rig. The same flag tells the destructor to reset the module state.
    if (m_registered) return;
    m_programmer->InstallBus();
    LM_Phapi::LMRegisterAPI(&host());
    m_registered = true;
}

// Repeated calls keep the algorithm already built. False means that none could be had, and m_nand
// then stays null, which makes Init, PowerUp and PowerDown fail too.
bool Rig::Build() {
    if (m_nand) return true;
    const bool served_definition = m_opt.definition == Definition::kServed ||
                                   (m_opt.definition == Definition::kAuto && m_opt.path == Path::kProcessor);
    // A test's own definition is cut down only when its params are known and are larger than the
    // request. With a built-in definition any nonzero count takes this route, and a count that is
    // too large is refused below.
    const bool sized = m_opt.blocks != 0 && (m_opt.parms == nullptr ||
                                             (m_opt.params != nullptr && m_opt.blocks < m_opt.params->DevBlocks));
    // The loaded module brings its own tables, so it serves only when nothing about the definition
    // is replaced or resized.
    const bool served = m_opt.parms == nullptr && !sized && served_definition;
    if (served) {
        m_programmer->Load();
        VaskAlgorithm* a = m_programmer->HandOver();
        if (a == nullptr) return false;
        // Records who owns the object: Destroy must hand it back through the programmer instead of
        // destructing it directly.
        m_loaded = true;
        m_nand = static_cast<StdNand*>(static_cast<FlashAlg*>(a));
        return true;
    }
    DEVPARMS* parms = m_opt.parms;
    StdNandParamsPins* params = m_opt.params;
    if (parms == nullptr) {
        const bool x16 = m_opt.definition == Definition::kTestX16;
        parms = served_definition ? &TOS_TY9A0A111582KA_TFBGA130_DevParms
                : x16             ? &sim::testdev::SmPathX16DevParms
                                  : &sim::testdev::SmPathDevParms;
        params = served_definition ? &TOS_TY9A0A111582KA_TFBGA130_Params
                 : x16             ? &sim::testdev::SmPathX16Params
                                   : &sim::testdev::SmPathParams;
    }
    if (sized) {
        if (m_opt.blocks > params->DevBlocks) return false;  // the sector table has no more records
        // The same part with fewer blocks: the first records of the sector
        // table are those of the smaller device.
        m_sized_parms = *parms;
        // Copies keep the shared tables intact for other rigs. They are members, not locals,
        // because the pointers to them go into the algorithm, which outlives this call.
        m_sized_params = *params;
        // The product needs 64 bits. For example, 134217728 bytes cut from 1024 to 512 blocks
        // gives 2^27 * 512 = 2^36 before the division brings it back to 67108864.
        m_sized_parms.DevSizeBytes = static_cast<uint32_t>(static_cast<uint64_t>(parms->DevSizeBytes) * m_opt.blocks /
                                                           params->DevBlocks);
        m_sized_parms.NumSectors = m_opt.blocks;
        m_sized_params.DevBlocks = m_opt.blocks;
        m_sized_params.Blocks = m_opt.blocks;
        parms = &m_sized_parms;
        params = &m_sized_params;
    }
    DEVSECTORS* sectors = m_opt.sectors ? m_opt.sectors : sim::testdev::DevSectors();
    // The host must be registered before CreateObj runs, since that code is linked in here and not
    // set up by the programmer's Load.
    HostReady();
    auto made = host().Call([&] {
        StdNand* n = StdNand::CreateObj(parms, m_opt.pins ? m_opt.pins : sim::testdev::DevPins(), sectors, params, m_opt.otp, 0, 0, 0, 0, 0,
                                        false);
        if (n) n->ProgApiPtrSet(&host());
        return n;
    });
    // Both a failed host call and a null object end up as a null m_nand.
    m_nand = made ? *made : nullptr;
    return m_nand != nullptr;
}

bool Rig::Init() {
    return m_nand && Run([&] { m_nand->Initialize(); });
}
bool Rig::PowerUp() {
    return m_nand && Run([&] { m_nand->PowerUp(); });
}
bool Rig::PowerDown() {
    return m_nand && Run([&] { m_nand->PowerDown(); });
}

// The order is fixed: build, initialize, then power up. The first failure stops the sequence, and
// passing false leaves the device unpowered for tests that do that step themselves.
bool Rig::Start(bool power_up) {
    if (!Build() || !Init()) return false;
    return !power_up || PowerUp();
}

bool Rig::Destroy() {
    if (m_nand == nullptr) return true;
    StdNand* n = m_nand;
    // Cleared before the teardown, so a second call, such as the one from the destructor, does
    // nothing and returns true even if the first one failed.
    m_nand = nullptr;
    if (m_loaded) {
        m_loaded = false;
        return m_programmer->Destroy();
    }
    return Run([&] { VaskAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(n)); });
}

int Rig::Program(ImagePageInfo w) {
    return Op([&] { return m_nand->Program(w); });
}
int Rig::Verify(ImagePageInfo w) {
    return Op([&] { return m_nand->Verify(w); });
}
int Rig::Read(ImagePageInfo w) {
    return Op([&] { return m_nand->Read(w); });
}
int Rig::Erase() {
    return Op([&] { return m_nand->Erase(); });
}
int Rig::BlankCheck() {
    return Op([&] { return m_nand->BlankCheck(); });
}

// ---------------------------------------------------------------------------
// A scheme by id

BBMgrPtr Rig::BuildScheme(uint32_t id, const SchemeGeometry& g) {
    // Schemes can be built without Build having run, so the host is made ready here as well.
    HostReady();
    host().SetSetting("Bad block handling type", id);
    // The host's block flags cover a larger geometry's job blocks.
    const uint32_t job = std::max(g.img_blocks, g.dev_blocks);
    if (job > host().BlockFlagCount()) host().SetBlockFlagCount(job);
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = g.dev_blocks;
    p.img_blocks = g.img_blocks;
    p.pages_per_block = g.pages_per_block;
    p.blk_bad_max = g.blk_bad_max;
    p.page_size = g.page_size;
    p.spare_size = g.spare_size;
    p.flashapi_p = &host();
    p.data_width = g.width;
    BadBlockMgr* scheme = nullptr;
    // If the host call fails or no scheme is constructed, the pointer stays null and the caller
    // gets an empty BBMgrPtr.
    host().Call([&] { scheme = BadBlockMgr::Construct(&p, nullptr); });
    return BBMgrPtr(scheme);
}

// Plays the part of the device scan, using the known bad lists instead of reading devices. It
// succeeds only if the calls ran through and the scheme answered 0. When the run fails early, stop
// receives 0 while the result is false, so check both.
bool Rig::ScanReport(BadBlockMgr& s, int* stop) {
    const UL blocks = s.m_dev_blocks;
    // One byte per device block, with one bit per DUT: block 7 bad on DUTs 0 and 2 gives 0x05.
    // Inactive DUTs add nothing, and entries past the scheme's device size are dropped.
    std::vector<uint8_t> info(blocks, 0);
    for (int d = 0; d < 4; ++d) {
        if (!(m_opt.active & (1u << d))) continue;
        for (uint32_t b : m_bad[static_cast<size_t>(d)])
            if (b < blocks) info[b] = static_cast<uint8_t>(info[b] | (1u << d));
    }
    int answer = 0;
    const bool ok = Run([&] {
        int counts[MAX_SOCKET_NUM] = {};
        UL* lists[MAX_SOCKET_NUM] = {};
        std::vector<uint8_t> mark_page(static_cast<size_t>(s.m_page_bytes ? s.m_page_bytes : kPageBytes), 0xFF);
        int mark_pages = 0;
        const int marks = s.GetBlocksToMarkBad(counts, lists, mark_page.data(), &mark_pages);
        // The notifications follow a sequence: new devices first, then each bad block, then the
        // whole table, and only after that the closing calls, the last of which gives the scheme's
        // verdict.
        s.NewDevicesNotify();
        for (UL b = 0; b < blocks; ++b)
            if (info[b] != 0) s.ReportBadBlock(info[b], b);
        s.ReportBackBadBlock(info.data());
        s.PostBadBlockInfo();
        answer = s.BadBlocksReadNotify();
        if (marks != 2) s.CleanUpGetBlocksToMarkBad(counts, lists);
    });
    if (stop) *stop = answer;
    return ok && answer == 0;
}

// Returns an empty pointer if construction or initialization fails. The scan's verdict is not
// passed on: a scheme that answered with a stop is still returned, so a test that needs the answer
// runs the steps itself.
BBMgrPtr Rig::SchemeUp(uint32_t id, const SchemeGeometry& g) {
    BBMgrPtr s = BuildScheme(id, g);
    if (!s) return s;
    if (!Run([&] {
            s->Initialize();
            s->NewImageDataNotify();
        }))
        return BBMgrPtr();
    ScanReport(*s);
    return s;
}

Placement Rig::Translate(BadBlockMgr& s, uint32_t blocks) {
    Placement p;
    for (auto& v : p) v.assign(blocks, kNoBlock);
    for (uint32_t b = 0; b < blocks; ++b) {
        // Preset so that a DUT the scheme leaves alone, or a call that fails, counts as not
        // placed. Results at or beyond the device size are turned into kNoBlock as well.
        UL phys[MAX_SOCKET_NUM] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock};
        Run([&] { s.BlockNumTranslate(b, phys); });
        for (int d = 0; d < 4; ++d) p[static_cast<size_t>(d)][b] = phys[d] < s.m_dev_blocks ? phys[d] : kNoBlock;
    }
    return p;
}

// ---------------------------------------------------------------------------
// The image

void Rig::MakeImage(uint32_t blocks, uint32_t seed, uint32_t blank_from) {
    image.assign(static_cast<size_t>(blocks) * kBlockBytes, 0xFF);
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same numbers on
    // each run. Blocks from blank_from on stay 0xFF, like erased flash.
    std::mt19937 rng(seed);
    const uint32_t data_blocks = std::min(blocks, blank_from);
    for (size_t i = 0; i < static_cast<size_t>(data_blocks) * kBlockBytes; i += 4) {
        const uint32_t v = rng();
        std::memcpy(&image[i], &v, 4);
    }
    // The first spare byte of the first, second and last page is forced to 0xFF, because random
    // data there could look like a bad block mark.
    for (uint32_t b = 0; b < data_blocks; ++b)
        for (uint32_t p : {0u, 1u, kPages - 1}) image[Offset(b, p) + kMainBytes] = 0xFF;
    host().SetImage(image);
}

// Replacing the image may move its storage, so windows made earlier hold stale pointers and must
// be made again.
void Rig::SetImage(std::vector<uint8_t> bytes) {
    image = std::move(bytes);
    host().SetImage(image);
}

ImagePageInfo Rig::Window(uint32_t first, uint32_t count) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    const size_t from = static_cast<size_t>(first) * kBlockBytes;
    w.beg_data_p = image.data() + from;
    // The end pointer is inclusive and stops at the image's last byte. For a ten-block image,
    // Window(8, 4) ends with block 9, while num_blocks stays 4. The first block must lie inside
    // the image.
    w.end_data_p = image.data() + std::min(image.size(), from + static_cast<size_t>(count) * kBlockBytes) - 1;
    w.ImageOffsetSet(from);
    w.beg_block = first;
    w.num_blocks = count;
    w.src_kind = m_opt.path == Path::kSuperBoost ? IPI_SRC_MASS_STORAGE : IPI_SRC_BUFFER;
    w.stream_pos = IPI_STREAM_POS_NONE;
    return w;
}

// ---------------------------------------------------------------------------
// Device contents

uint32_t Rig::DeviceBlock(int dut, uint32_t b) const {
    if (m_opt.scheme == kSchemeNone) return b;
    uint32_t good = 0;
    for (uint32_t blk = 0; blk < kBlocks; ++blk) {
        if (IsBad(dut, blk)) continue;
        if (good++ == b) return blk;
    }
    return kNoBlock;
}

// An empty string means that all compared pages match; otherwise only the first difference is
// described. Blocks whose host flag is clear are skipped, and so are DUTs without a device. A
// given placement must cover the range, since at() throws beyond it.
std::string Rig::CompareDevices(uint32_t first, uint32_t end, uint8_t duts, const Placement* placement) const {
    for (int d = 0; d < 4; ++d) {
        if (!(duts & (1u << d)) || !m_dev[static_cast<size_t>(d)]) continue;
        for (uint32_t b = first; b < end; ++b) {
            if (!host().Flag(1, b)) continue;
            const uint32_t db = placement ? (*placement)[static_cast<size_t>(d)].at(b) : DeviceBlock(d, b);
            if (db == kNoBlock)
                return "DUT " + std::to_string(d) + " image block " + std::to_string(b) + " has no device block";
            for (uint32_t p = 0; p < kPages; ++p) {
                const uint8_t* want = ImagePage(b, p);
                const uint8_t* have = m_dev[static_cast<size_t>(d)]->PageData(db, p);
                // A page without stored data counts as erased, so it matches only an image page
                // that is entirely 0xFF.
                const bool same = have ? std::memcmp(have, want, kPageBytes) == 0
                                       : std::all_of(want, want + kPageBytes, [](uint8_t v) { return v == 0xFF; });
                if (!same)
                    return "DUT " + std::to_string(d) + " image block " + std::to_string(b) + " (device block " +
                           std::to_string(db) + ") page " + std::to_string(p) + " differs";
            }
        }
    }
    return "";
}

std::string Rig::WrittenOutside(const Placement& placement, uint8_t duts) const {
    return WrittenOutside(placement, duts, {});
}

std::string Rig::WrittenOutside(const Placement& placement, uint8_t duts,
                                const std::vector<std::pair<int, uint32_t>>& also_written) const {
    for (int d = 0; d < 4; ++d) {
        if (!(duts & (1u << d)) || !m_dev[static_cast<size_t>(d)]) continue;
        const sim::SimNandDevice& dv = *m_dev[static_cast<size_t>(d)];
        std::vector<bool> used(dv.config().blocks, false);
        for (uint32_t b = 0; b < placement[static_cast<size_t>(d)].size(); ++b) {
            const uint32_t db = placement[static_cast<size_t>(d)][b];
            // A block counts as used only if its host flag is set, so a write for an unflagged
            // image block is reported. The size test also drops kNoBlock.
            if (db < used.size() && host().Flag(1, b)) used[db] = true;
        }
        for (const auto& w : also_written)
            if (w.first == d && w.second < used.size()) used[w.second] = true;
        for (uint32_t db = 0; db < used.size(); ++db) {
            // Factory bad blocks are left out, as their contents need not be erased to begin with.
            if (used[db] || dv.IsFactoryBad(db)) continue;
            for (uint32_t p = 0; p < dv.config().pages_per_block; ++p)
                if (!dv.IsPageErased(db, p))
                    return "DUT " + std::to_string(d) + " block " + std::to_string(db) + " page " +
                           std::to_string(p) + " was written, but no image block is placed there";
        }
    }
    return "";
}

// ---------------------------------------------------------------------------
// Violations

std::vector<Violation> Rig::Violations() const {
    std::vector<Violation> out;
    for (int d = 0; d < 4; ++d) {
        if (!m_dev[static_cast<size_t>(d)]) continue;
        for (const sim::SimNandViolation& v : m_dev[static_cast<size_t>(d)]->violations())
            out.push_back({d, v.op, v.kind, v.block, v.page});
    }
    return out;
}

// An expected entry with kAnyPage covers every page of its block. The check works one way: an
// expected violation that never happened is not reported. At most ten are listed, so 13 give ten
// lines and then "... 13 in all".
std::string Rig::UnexpectedViolations(const std::vector<Violation>& expected) const {
    std::string text;
    size_t unexpected = 0;
    for (const Violation& v : Violations()) {
        const bool known = std::any_of(expected.begin(), expected.end(), [&](const Violation& e) {
            return e.dut == v.dut && e.op == v.op && e.kind == v.kind && e.block == v.block &&
                   (e.page == kAnyPage || e.page == v.page);
        });
        if (known) continue;
        if (++unexpected <= 10) text += ToString(v) + "\n";
    }
    if (unexpected > 10) text += "... " + std::to_string(unexpected) + " in all\n";
    return text;
}

uint64_t Rig::ProtocolErrors() const {
    uint64_t n = 0;
    for (const auto& d : m_dev)
        if (d) n += d->protocol_errors();
    return n;
}

void Rig::ClearViolations() {
    for (auto& d : m_dev)
        if (d) d->ClearViolations();
}

// ---------------------------------------------------------------------------
// Observation

std::string Rig::LastError() const { return host().errors.empty() ? "" : host().errors.back().message; }
unsigned Rig::LastErrorCode() const { return host().errors.empty() ? 0 : host().errors.back().code; }

std::string Rig::Errors() const {
    std::string text;
    for (const auto& e : host().errors) text += std::to_string(e.code) + ": " + e.message + "\n";
    return text;
}

bool Rig::Logged(const std::string& line) const {
    const auto& log = host().evtlog;
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Looks for a long text that was logged in pieces of 85 characters: 200 characters must appear as
// adjacent entries of 85, 85 and 30. An empty text is found in any log that has entries.
bool Rig::LoggedText(const std::string& text) const {
    std::vector<std::string> pieces;
    for (size_t i = 0; i < text.size(); i += 85) pieces.push_back(text.substr(i, 85));
    const auto& log = host().evtlog;
    return std::search(log.begin(), log.end(), pieces.begin(), pieces.end()) != log.end();
}

std::vector<std::string> Rig::LogLines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : host().evtlog)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

std::vector<std::string> Rig::Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : host().calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// Counts entries equal to the whole string, whereas Calls accepts a prefix.
size_t Rig::CallCount(const std::string& call) const {
    return static_cast<size_t>(std::count(host().calls.begin(), host().calls.end(), call));
}

}  // namespace rig
