// A recording "Skip Bad Blocks" for the algorithm tests: it records the
// report protocol and answers as the test configures it; Nand1Test is the rig
// fixture with the recording scheme reset for each test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BBMgr_Skip.h"
#include "rig/RigTest.h"

namespace nand1test {

using rigtest::SocketBits;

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

inline std::vector<SchemeCall> Reports() {
    std::vector<SchemeCall> out;
    for (const auto& c : g_calls)
        if (c.op == "ReportBadBlock") out.push_back(c);
    return out;
}

// Selects the recording scheme (registered on first use).
inline void UseRecordingScheme(sim::SimHost& host) {
    BBSchemeQueryFn found = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(RECORDING_SCHEME_ID), &found))
        BadBlockMgr::AddBBScheme(&QueryRecordingScheme);
    host.SetSetting("Bad block handling type", RECORDING_SCHEME_ID);
}

class Nand1Test : public rigtest::RigTest {
protected:
    void SetUp() override {
        g_scheme = SchemeConfig();
        g_calls.clear();
    }
    void UseRecordingScheme() { nand1test::UseRecordingScheme(host()); }
};

}  // namespace nand1test
