// Fixture of the scheme framework tests on the shared rig: the simulated
// host registered with the facade (the simulated controller on the bus, so
// the facade can read the DUT masks), the debug output captured, and schemes
// built in the pool.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "platform/bus.h"
#include "platform/os.h"
#include "rig/Rig.h"
#include "sim/SimProgrammer.h"

namespace bbtest {

// The served device: 1024 blocks of 64 pages of 2048 + 64 bytes.
using Geometry = rig::SchemeGeometry;

// A scheme that supplies only the three operations without a base version.
class MinimalScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    void BlockNumTranslate(UL block, UL* phys) override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = block;
    }
    UL NumBlocksProgGet() override { return m_img_blocks; }
    UL NumBlocksReadGet() override { return m_img_blocks; }
};

class SchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.ConnectHost();
        // A host with no settings: each test sets what it needs.
        host.ClearSetting("Bad block handling type");
        saved_sink = os::set_debug_sink([this](const char* t, size_t n) { debug.append(t, n); });
        LM_Phapi::LMRegisterAPI(&host);
        ASSERT_TRUE(LM_Phapi::m_initialized);
    }
    void TearDown() override {
        ModuleStateReset::RunAll();
        os::set_debug_sink(std::move(saved_sink));
    }

    BadBlockMgr::BB_SCHEME_PARAMS Params(const Geometry& g = Geometry()) {
        BadBlockMgr::BB_SCHEME_PARAMS p{};
        p.dev_blocks = g.dev_blocks;
        p.img_blocks = g.img_blocks;
        p.pages_per_block = g.pages_per_block;
        p.blk_bad_max = g.blk_bad_max;
        p.page_size = g.page_size;
        p.spare_size = g.spare_size;
        p.flashapi_p = &host;
        p.data_width = g.width;
        return p;
    }

    // Builds the scheme with the given id through the registry; null (and
    // the error in host.errors) when that raised.
    BBMgrPtr BuildById(UL id, const Geometry& g = Geometry()) { return rig_.BuildScheme(id, g); }

    template <class T>
    BBMgrPtr BuildClass(const Geometry& g = Geometry()) {
        BadBlockMgr::BB_SCHEME_PARAMS p = Params(g);
        BadBlockMgr* scheme = nullptr;
        host.Call([&] { scheme = BadBlockMgr::Build<T>(&p); });
        return BBMgrPtr(scheme);
    }

    // Runs f, which must raise; answers the raise.
    template <class F>
    sim::HostException Raised(F&& f) {
        size_t before = host.errors.size();
        host.Call(std::forward<F>(f));
        if (host.errors.size() != before + 1) {
            ADD_FAILURE() << "expected exactly one raise";
            return sim::HostException{0, 0, "", "", false};
        }
        return host.errors.back();
    }

    // Runs f, which must not raise.
    template <class F>
    void NoRaise(F&& f) {
        size_t before = host.errors.size();
        host.Call(std::forward<F>(f));
        ASSERT_EQ(host.errors.size(), before) << "unexpected raise: " << host.errors.back().message;
    }

    // Initialize, then a power-up report of {mask, block} pairs in order.
    void InitAndReport(BadBlockMgr& s, const std::vector<std::pair<uint16_t, UL>>& reports) {
        NoRaise([&] {
            s.Initialize();
            s.NewDevicesNotify();
            for (const auto& r : reports) s.ReportBadBlock(r.first, r.second);
        });
    }

    // Sockets 1-4 that take part (DUT i is socket 4 - i).
    void ActiveDuts(uint8_t dut_mask) {
        uint8_t sockets = 0;
        for (int d = 0; d < 4; ++d)
            if (dut_mask & (1u << d)) sockets = static_cast<uint8_t>(sockets | (1u << (3 - d)));
        host.SetActiveSockets(sockets);
    }

    rig::Rig rig_;
    sim::SimProgrammer& prog = rig_.programmer();
    sim::SimHost& host = rig_.host();
    std::string debug;
    os::DebugSink saved_sink;
};

}  // namespace bbtest
