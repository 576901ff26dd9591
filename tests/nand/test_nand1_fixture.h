// The NAND algorithm on the simulated programmer: four simulated devices on
// the socket board, the module loaded and handed the host, and a recording
// scheme that tests can select and configure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BBMgr_Skip.h"
#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "sim/SimNandDevice.h"
#include "sim/SimProgrammer.h"
#include "sim/TestDevices.h"
#include "stdnand.h"

namespace nand1test {

// Id of the recording scheme (registered at run time by the tests that use
// it, so the registry of the module itself stays as built).
const UL RECORDING_SCHEME_ID = 0x7A1;

// What the recording scheme answers; each test starts from these defaults
// (every test runs in a process of its own).
struct SchemeConfig {
    // GetBlocksToMarkBad: the answer, the new bad blocks per DUT, the mark
    // pages and a byte of the mark page to clear.
    int blocks_to_mark = 2;
    std::array<std::vector<UL>, 4> new_bad;
    int mark_pages = 0;
    int mark_byte = -1;
    // Scan style and the scheme's part in it.
    BB_MARK_STYLE_E style = BBMARK_DEFAULT;
    bool give_bad_block_info = false;
    std::vector<std::pair<UL, uint8_t>> bad_block_info;
    int pagecheck_pages = 0;        // BB_MarkGetNumPages
    int pagecheck_answer = 0xFF00;  // BB_MarkAnalyzePageResult
    int table_pages = 0;            // BB_TableGetNumPages
    // Mark position table; empty = none.
    std::vector<unsigned short> special_mark;
    // A block the translation leaves without a device block on one DUT.
    UL unmapped_block = 0xFFFFFFFF;
    int unmapped_dut = -1;
    UL unmapped_value = 0xFFFFFFFF;
    int fill_with_zeros = 0;
    UL mark_offset = 0;
};
inline SchemeConfig g_scheme;

// The calls the recording scheme received, in order.
struct SchemeCall {
    std::string op;
    uint16_t mask;
    UL block;
    bool operator==(const SchemeCall& o) const { return op == o.op && mask == o.mask && block == o.block; }
};
inline std::vector<SchemeCall> g_calls;

inline std::ostream& operator<<(std::ostream& os, const SchemeCall& c) {
    return os << c.op << "(" << c.mask << ", " << c.block << ")";
}

// "Skip Bad Blocks" that records the report protocol and answers as the
// test configured it.
class RecordingScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<RecordingScheme>(p, g_scheme.mark_offset); }

    void BlockNumTranslate(UL block, UL* phys) override {
        BBMgr_Skip::BlockNumTranslate(block, phys);
        if (block == g_scheme.unmapped_block && g_scheme.unmapped_dut >= 0)
            phys[g_scheme.unmapped_dut] = g_scheme.unmapped_value;
    }
    int ReportBadBlock(uint16_t mask, UL block) override {
        g_calls.push_back({"ReportBadBlock", mask, block});
        return BBMgr_Skip::ReportBadBlock(mask, block);
    }
    int ReportBackBadBlock(uint8_t* info) override {
        g_calls.push_back({"ReportBackBadBlock", 0, 0});
        return BBMgr_Skip::ReportBackBadBlock(info);
    }
    void NewDevicesNotify() override {
        g_calls.push_back({"NewDevicesNotify", 0, 0});
        BBMgr_Skip::NewDevicesNotify();
    }
    int BadBlocksReadNotify() override {
        g_calls.push_back({"BadBlocksReadNotify", 0, 0});
        return BBMgr_Skip::BadBlocksReadNotify();
    }
    void PostBadBlockInfo() override {
        g_calls.push_back({"PostBadBlockInfo", 0, 0});
        BBMgr_Skip::PostBadBlockInfo();
    }
    int GetBlocksToMarkBad(int* counts, UL** lists, uint8_t* page, int* pages) override {
        g_calls.push_back({"GetBlocksToMarkBad", 0, 0});
        if (g_scheme.blocks_to_mark == 2) return 2;
        for (int d = 0; d < 4; ++d) {
            counts[d] = static_cast<int>(g_scheme.new_bad[d].size());
            m_lists[d] = g_scheme.new_bad[d];
            lists[d] = m_lists[d].empty() ? nullptr : m_lists[d].data();
        }
        if (g_scheme.mark_byte >= 0) page[g_scheme.mark_byte] = 0x00;
        *pages = g_scheme.mark_pages;
        return g_scheme.blocks_to_mark;
    }
    void CleanUpGetBlocksToMarkBad(int* counts, UL** lists) override {
        g_calls.push_back({"CleanUpGetBlocksToMarkBad", 0, 0});
        for (int d = 0; d < 4; ++d) {
            counts[d] = 0;
            lists[d] = nullptr;
        }
    }
    int FillBadBlocksWithZeros() override { return g_scheme.fill_with_zeros; }
    int HasSpecialBBmark() override { return g_scheme.special_mark.empty() ? 0 : 1; }
    unsigned short* GetSpecialBBmark() override {
        return g_scheme.special_mark.empty() ? nullptr : g_scheme.special_mark.data();
    }
    BB_MARK_STYLE_E BB_QueryStyle() override { return g_scheme.style; }
    int BB_GetBadBlockInfo(uint8_t* info) override {
        g_calls.push_back({"BB_GetBadBlockInfo", 0, 0});
        if (!g_scheme.give_bad_block_info) return 0;
        for (const auto& e : g_scheme.bad_block_info) info[e.first] = e.second;
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return g_scheme.pagecheck_pages; }
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* data, uint16_t* mask) override {
        g_calls.push_back({"BB_MarkQueryPage", static_cast<uint16_t>(index), static_cast<UL>(block)});
        page = 0;
        for (UL k = 0; k < m_full_page_size; ++k) {
            data[k] = 0xFFFF;
            mask[k] = 0xFF00;
        }
        return 0;
    }
    int BB_MarkAnalyzePageResult(int index, int block, uint16_t*) override {
        g_calls.push_back({"BB_MarkAnalyzePageResult", static_cast<uint16_t>(index), static_cast<UL>(block)});
        return g_scheme.pagecheck_answer;
    }
    int BB_TableGetNumPages() override { return g_scheme.table_pages; }
    int BB_TableQueryPage(int index, int& block, int& page) override {
        g_calls.push_back({"BB_TableQueryPage", static_cast<uint16_t>(index), 0});
        block = 1023 - index;
        page = 0;
        return 0;
    }
    int BB_TableAnalyzeResult(int index, uint16_t** pages) override {
        // Records the first word each DUT read back.
        for (int d = 0; d < 4; ++d) m_table_words[d] = pages[d][0];
        g_calls.push_back({"BB_TableAnalyzeResult", static_cast<uint16_t>(index), 0});
        return 1;
    }
    ~RecordingScheme() override = default;

    static inline uint16_t m_table_words[4] = {};

private:
    std::array<std::vector<UL>, 4> m_lists;
};

inline bool QueryRecordingScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer) {
    if (answer == nullptr) return false;
    switch (q) {
        case BadBlockMgr::BB_QUERY_NAME: *answer = const_cast<char*>("Recording test scheme"); return true;
        case BadBlockMgr::BB_QUERY_UNIQUE_ID:
            *answer = reinterpret_cast<void*>(static_cast<uintptr_t>(RECORDING_SCHEME_ID));
            return true;
        case BadBlockMgr::BB_QUERY_FILE_NAME: *answer = const_cast<char*>("..\\RecordingScheme"); return true;
        case BadBlockMgr::BB_QUERY_CTOR:
            *answer = reinterpret_cast<void*>(static_cast<BBSchemeCtorFn>(&RecordingScheme::Construct));
            return true;
    }
    return false;
}

// DUT mask of sockets given as socket numbers 1-4.
inline uint8_t SocketBits(std::initializer_list<int> sockets) {
    uint8_t bits = 0;
    for (int s : sockets) bits = static_cast<uint8_t>(bits | (1u << (s - 1)));
    return bits;
}

class Nand1Test : public ::testing::Test {
public:
    // The device definition the tests drive: the served one (the module's
    // own algorithm object), or a second object built from a test
    // definition with the state-machine paths (8 or 16 bits wide).
    enum class Def { kServed, kStateMachine, kStateMachineX16 };

protected:
    void SetUp() override {
        for (auto& c : cfg) c = sim::SimNandConfig::ServedDevice();
        g_scheme = SchemeConfig();
        g_calls.clear();
    }
    void TearDown() override {
        if (programmer) {
            if (own) host().Call([&] { VaskAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(own)); });
            own = nullptr;
            programmer->Unload();
        }
    }

    // Builds the programmer and the devices, loads the module and hands the
    // host over.
    void Start(Def def = Def::kServed) {
        if (def == Def::kStateMachineX16)
            for (auto& c : cfg) c.bus_width = 16;
        programmer = std::make_unique<sim::SimProgrammer>(options);
        for (int d = 0; d < 4; ++d) {
            dev[d] = std::make_unique<sim::SimNandDevice>(cfg[d]);
            programmer->board().SetSocket(d, dev[d].get());
        }
        host().SetSetting("Bad block handling type", 1);
        programmer->Load();
        VaskAlgorithm* algorithm = programmer->HandOver();
        ASSERT_NE(algorithm, nullptr);
        alg = static_cast<StdNand*>(static_cast<FlashAlg*>(algorithm));
        if (def != Def::kServed) {
            const bool x16 = def == Def::kStateMachineX16;
            host().Call([&] {
                own = StdNand::CreateObj(x16 ? &sim::testdev::SmPathX16DevParms : &sim::testdev::SmPathDevParms,
                                         sim::testdev::DevPins(), sim::testdev::DevSectors(),
                                         x16 ? &sim::testdev::SmPathX16Params : &sim::testdev::SmPathParams, 0, 0, 0,
                                         0, 0, false);
            });
            ASSERT_NE(own, nullptr);
            static_cast<FlashAlg*>(own)->ProgApiPtrSet(&host());
            alg = own;
        }
    }
    // Selects the recording scheme (registered on first use).
    void UseRecordingScheme() {
        BBSchemeQueryFn found = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(RECORDING_SCHEME_ID), &found))
            BadBlockMgr::AddBBScheme(&QueryRecordingScheme);
        host().SetSetting("Bad block handling type", RECORDING_SCHEME_ID);
    }

    sim::SimHost& host() { return programmer->host(); }
    sim::SimSocketBoard& board() { return programmer->board(); }

    // Runs f as the host does; true when it did not raise.
    template <typename F>
    bool Run(F&& f) {
        size_t before = host().errors.size();
        host().Call(std::forward<F>(f));
        return host().errors.size() == before;
    }
    bool Init() { return Run([&] { alg->Initialize(); }); }
    bool PowerUp() { return Run([&] { alg->PowerUp(); }); }
    bool PowerDown() { return Run([&] { alg->PowerDown(); }); }
    bool InitAndPowerUp() { return Init() && PowerUp(); }

    const sim::HostException& LastError() {
        static const sim::HostException none{0, 0, "", "", false};
        return host().errors.empty() ? none : host().errors.back();
    }
    std::string Errors() {
        std::string text;
        for (const auto& e : host().errors) text += std::to_string(e.code) + ": " + e.message + "\n";
        return text;
    }
    bool Logged(const std::string& line) {
        const auto& log = host().evtlog;
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // A text longer than an event-log line: its pieces of 85 characters in a row.
    bool LoggedText(const std::string& text) {
        std::vector<std::string> pieces;
        for (size_t i = 0; i < text.size(); i += 85) pieces.push_back(text.substr(i, 85));
        const auto& log = host().evtlog;
        return std::search(log.begin(), log.end(), pieces.begin(), pieces.end()) != log.end();
    }
    // The host calls that start with the prefix, in order.
    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : host().calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    std::vector<std::string> LogLines(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : host().evtlog)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    size_t CallCount(const std::string& call) {
        return static_cast<size_t>(std::count(host().calls.begin(), host().calls.end(), call));
    }
    std::vector<SchemeCall> Reports() {
        std::vector<SchemeCall> out;
        for (const auto& c : g_calls)
            if (c.op == "ReportBadBlock") out.push_back(c);
        return out;
    }
    uint64_t ProtocolErrors() {
        uint64_t n = 0;
        for (const auto& d : dev) n += d->protocol_errors();
        return n;
    }
    std::string DebugText() { return programmer->DebugText(); }

    // Declared before the programmer so that they outlive the board.
    std::array<sim::SimNandConfig, 4> cfg;
    std::array<std::unique_ptr<sim::SimNandDevice>, 4> dev;
    sim::SimProgrammer::Options options;
    std::unique_ptr<sim::SimProgrammer> programmer;
    StdNand* alg = nullptr;
    StdNand* own = nullptr;
};

}  // namespace nand1test
