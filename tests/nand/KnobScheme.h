// A "Skip Bad Blocks" scheme with knobs for the device-operation tests:
// error allowances, per-socket and scheme-owned page data, pre-programmed
// blocks and the disturb blank check.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"

namespace nand2test {

// A "Skip Bad Blocks" scheme with knobs, registered at run time under its own
// id (so that no other test binary's registry count sees it).
struct TestSchemeKnobs {
    UL per_sector = 0xFFFFFFFFu;  // ErrorBitsAllowedPerSector
    UL per_block = 0xFFFFFFFFu;   // TotallyErrorBitsAllowedInBlock
    // One page handed out per socket: its block and page, and the data of
    // each DUT (an empty vector = null pointer on that socket).
    bool per_socket = false;
    UL ps_block = 0, ps_page = 0;
    std::array<std::vector<uint8_t>, 4> ps_data;
    // A common page handed out from the scheme's own buffer.
    bool own_common = false;
    // Blocks pre-programmed before the image: image block (or one beyond
    // the image) and the device block per DUT.
    std::vector<std::pair<UL, std::array<UL, 4>>> pre_prog;
    // Blank check asked per block: sockets whose pointer is null.
    bool disturb_blank = false;
    UL db_block = 0;
    uint8_t db_null_duts = 0;
    static TestSchemeKnobs& Get() {
        static TestSchemeKnobs k;
        return k;
    }
    // Fresh knobs for a test.
    static TestSchemeKnobs& Reset() { return Get() = TestSchemeKnobs(); }
};

class TestScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static const UL ID = 0x7E57;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<TestScheme>(p); }
    static bool Query(BB_SUPPORT_QUERY_E q, void** a) {
        return BBSchemeQueryAnswer(q, a, "Test scheme", ID, "..\\TestScheme", &TestScheme::Construct);
    }
    static void Register() { BadBlockMgr::AddBBScheme(&TestScheme::Query); }

    UL ErrorBitsAllowedPerSector(int) override { return K().per_sector; }
    UL TotallyErrorBitsAllowedInBlock(int) override { return K().per_block; }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& w) override {
        if (block >= NumBlocksProgGet()) {
            // A pre-programmed block past the image's blocks: its own window.
            mode = DATA_MODE_COMMON;
            const uint64_t at = (static_cast<uint64_t>(block) * m_pages_per_block + page) * m_page_sz_bytes;
            for (int d = 0; d < 4; ++d) data[d] = w.beg_data_p + (at - w.ImageOffset());
            return;
        }
        BBMgr_Skip::PageDataGet(block, page, mode, data, w);
        if (K().per_socket && block == K().ps_block && page == K().ps_page) {
            mode = DATA_MODE_PER_SOCKET;
            for (int d = 0; d < 4; ++d) data[d] = K().ps_data[d].empty() ? nullptr : K().ps_data[d].data();
        } else if (K().own_common) {
            m_own.assign(data[0], data[0] + m_page_sz_bytes);
            data[0] = m_own.data();
        }
        if (K().disturb_blank && block == K().db_block && page == 0) {
            mode = DATA_MODE_PER_SOCKET;
            for (int d = 1; d < 4; ++d) data[d] = data[0];
            for (int d = 0; d < 4; ++d)
                if (K().db_null_duts & (1u << d)) data[d] = nullptr;
        }
    }
    UL GetNumBlocksPreProg() override { return static_cast<UL>(K().pre_prog.size()); }
    UL GetPreProgBlock(UL i, UL* phys) override {
        for (int d = 0; d < 4; ++d) phys[d] = K().pre_prog[i].second[d];
        return K().pre_prog[i].first;
    }
    int BBMDisturbBlankCheck() override { return K().disturb_blank ? 1 : 0; }

private:
    static TestSchemeKnobs& K() { return TestSchemeKnobs::Get(); }
    std::vector<uint8_t> m_own;
};

}  // namespace nand2test
