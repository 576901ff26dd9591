// Test fixtures: the module loaded on the simulated programmer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "sim/SimProgrammer.h"
#include "stdnand.h"

namespace testsupport {

// The programmer with the module loaded and the host interface handed over.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        programmer = std::make_unique<sim::SimProgrammer>(options);
        Configure(programmer->host());
        programmer->Load();
        algorithm = programmer->HandOver();
        ASSERT_NE(algorithm, nullptr);
    }
    void TearDown() override {
        if (programmer) programmer->Unload();
    }
    // Set-up of the host before the hand-over (settings, sockets).
    virtual void Configure(sim::SimHost&) {}

    sim::SimHost& host() { return programmer->host(); }
    StdNand* nand() { return static_cast<StdNand*>(static_cast<FlashAlg*>(algorithm)); }
    std::string debug() const { return programmer->DebugText(); }

    sim::SimProgrammer::Options options;
    std::unique_ptr<sim::SimProgrammer> programmer;
    VaskAlgorithm* algorithm = nullptr;
};

// A host that lets raises return, as some hosts do: the raise is recorded
// and the module's code goes on.
class ReturningHost : public sim::SimHost {
public:
    void ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* text) override {
        errors.push_back({code, line, file ? file : "", text ? text : "", text != nullptr});
    }
};

}  // namespace testsupport
