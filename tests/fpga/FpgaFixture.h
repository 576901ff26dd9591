// The driver on the simulated programmer: a socket board with four fake
// devices, the host registered with the facade, and the driver built in the
// facade's pool.  No module process runs; the test thread is the host's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeNand.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "NANDAPI.h"
#include "sim/SimProgrammer.h"

namespace fpgatest {

inline sim::SimProgrammer::Options BoardOptions(uint16_t version, uint8_t revision) {
    sim::SimProgrammer::Options o;
    o.fpga_version = version;
    o.fpga_revision = revision;
    return o;
}

class FpgaEnv {
public:
    explicit FpgaEnv(uint16_t version = 0x0100, uint8_t revision = 0, unsigned width = 8)
        : prog(BoardOptions(version, revision)), host(prog.host()), board(prog.board()) {
        for (int d = 0; d < 4; ++d) {
            dev[d] = std::make_unique<FakeNand>(width);
            board.SetSocket(d, dev[d].get());
        }
        prog.InstallBus();
        LM_Phapi::LMRegisterAPI(&host);
    }
    ~FpgaEnv() {
        if (api) host.Call([&] { api->DeleteObj(); });
        prog.Unload();
        ModuleStateReset::RunAll();
    }

    // Builds and initialises the driver; true when Initialize returned 0.
    bool Init(bool legacyCE = false) {
        if (!api) api = NANDHardwareAPI::CreateObj();
        auto r = host.Call([&] { return api->Initialize(&host, legacyCE); });
        return r && *r == 0;
    }
    // The driver as StdNand sets it up after Initialize.
    bool Setup(unsigned width = 8, bool legacyCE = false) {
        if (!Init(legacyCE)) return false;
        return host.Call([&] {
                   if (api->SpeedUpInstalled()) {
                       NAND_API_PARMS p{2112, 4, width, 0, 1, 0};
                       api->SetFPGADefaults();
                       api->SM_InitNandParameters(&p);
                   }
                   if (legacyCE)
                       api->InitPins(PinName(8), PinName(166), PinName(167), PinName(165), PinName(164));
                   else
                       api->InitPins(PinName(8), PinName(10), PinName(187), PinName(188), PinName(189));
               }).has_value();
    }
    // Runs f as a host call; the error it raised, if any.
    template <typename F>
    bool Raises(F&& f, unsigned code, const std::string& message) {
        size_t before = host.errors.size();
        host.Call(std::forward<F>(f));
        if (host.errors.size() != before + 1) return false;
        const auto& e = host.errors.back();
        return e.code == code && e.message == message;
    }
    std::string LastError() const { return host.errors.empty() ? std::string() : host.errors.back().message; }

    // Command, address and data cycles through the driver's cycle forms.
    void Command(uint8_t c) {
        api->SetCLE(true);
        api->m_DATA_REG.Write(c);
        api->SetCLE(false);
    }
    void Address(uint8_t a) {
        api->SetALE(true);
        api->m_DATA_REG.Write(a);
        api->SetALE(false);
    }
    // Row address of the served device's style: two column cycles and two
    // row cycles.
    void PageAddress(uint32_t row) {
        Address(0);
        Address(0);
        Address(static_cast<uint8_t>(row));
        Address(static_cast<uint8_t>(row >> 8));
    }
    // Loads a page into the devices' data registers (two-cycle read).
    void ReadPage(uint32_t row) {
        Command(0x00);
        PageAddress(row);
        Command(0x30);
        api->m_COMPARE_REG.Write(0x40);
        bus::Write16(sim::SimSocketBoard::BASE + sim::SimSocketBoard::OFF_CMP_MASK, 0xFFBF);
        Command(0x70);
        for (int i = 0; i < 100 && api->m_DATA_REG.Read() != 0; ++i) {
        }
        bus::Write16(sim::SimSocketBoard::BASE + sim::SimSocketBoard::OFF_CMP_MASK, 0xFF00);
        Command(0x00);
    }
    void ChipEnable(bool low) { host.Call([&] { api->PinSet(PinName(8), low ? PIN_LOW : PIN_HIGH); }); }

    sim::SimProgrammer prog;
    sim::SimHost& host;
    sim::SimSocketBoard& board;
    std::unique_ptr<FakeNand> dev[4];
    NANDHardwareAPI* api = nullptr;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace fpgatest
