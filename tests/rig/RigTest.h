// A gtest fixture over the shared rig (rig/Rig.h): set `opt` (and the
// per-DUT device configuration through opt.configure or opt.bad), then
// Start() builds the rig and hands the algorithm the host; `alg` is the
// StdNand.  The helpers forward to the rig.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "rig/Rig.h"
#include "sim/TestDevices.h"
#include "stdnand.h"

namespace rigtest {

class RigTest : public ::testing::Test {
public:
    using Def = rig::Definition;

protected:
    void TearDown() override { rig_.reset(); }

    // Builds the rig from `opt` and the algorithm of the definition (the
    // served one by loading the module); no Initialize yet.
    void Start(Def def = Def::kServed) {
        opt.definition = def;
        rig_ = std::make_unique<rig::Rig>(opt);
        ASSERT_TRUE(rig_->Build()) << rig_->Errors();
        alg = rig_->nand();
    }

    rig::Rig& R() { return *rig_; }
    sim::SimHost& host() { return rig_->host(); }
    sim::SimSocketBoard& board() { return rig_->board(); }
    sim::SimProgrammer& programmer() { return rig_->programmer(); }
    sim::SimNandDevice& dev(int d) { return rig_->dev(d); }

    template <typename F>
    bool Run(F&& f) {
        return rig_->Run(std::forward<F>(f));
    }
    bool Init() { return rig_->Init(); }
    bool PowerUp() { return rig_->PowerUp(); }
    bool PowerDown() { return rig_->PowerDown(); }
    bool InitAndPowerUp() { return Init() && PowerUp(); }

    const sim::HostException& LastError() {
        static const sim::HostException none{0, 0, "", "", false};
        return host().errors.empty() ? none : host().errors.back();
    }
    std::string Errors() { return rig_ ? rig_->Errors() : std::string(); }
    bool Logged(const std::string& line) { return rig_->Logged(line); }
    bool LoggedText(const std::string& text) { return rig_->LoggedText(text); }
    std::vector<std::string> Calls(const std::string& prefix) { return rig_->Calls(prefix); }
    std::vector<std::string> LogLines(const std::string& prefix) { return rig_->LogLines(prefix); }
    size_t CallCount(const std::string& call) { return rig_->CallCount(call); }
    uint64_t ProtocolErrors() { return rig_->ProtocolErrors(); }
    std::string DebugText() { return rig_->DebugText(); }

    rig::Options opt;
    std::unique_ptr<rig::Rig> rig_;
    StdNand* alg = nullptr;
};

// DUT mask of sockets given as socket numbers 1-4.
inline uint8_t SocketBits(std::initializer_list<int> sockets) {
    uint8_t bits = 0;
    for (int s : sockets) bits = static_cast<uint8_t>(bits | (1u << (s - 1)));
    return bits;
}

}  // namespace rigtest
