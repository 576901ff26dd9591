// The simulated programmer: its bus, controller, registers and host, and the
// host's side of loading the module, handing over the interface and
// destroying the algorithm.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "FlashAlg.h"
#include "platform/os.h"
#include "sim/SimBus.h"
#include "sim/SimController.h"
#include "sim/SimHost.h"

namespace sim {

class SimProgrammer {
public:
    struct Options {
        SimController::BoardKind board = SimController::BOARD_1;
        unsigned wait_states = 3;
        bool or3_patch_bit = false;
        bool echo_debug = false;  // also copy the debug output to stderr
    };

    // The FPGA window and where the host's registers and ports lie in it.
    static const bus::Addr FPGA_BASE = 0xFA800000;
    static HostAddressMap DefaultAddressMap();

    SimProgrammer();
    explicit SimProgrammer(const Options& options);
    ~SimProgrammer();
    SimProgrammer(const SimProgrammer&) = delete;
    SimProgrammer& operator=(const SimProgrammer&) = delete;

    SimHost& host() { return m_host; }
    SimBus& bus() { return m_bus; }
    SimController& controller() { return m_controller; }
    PlainRegisters& registers() { return m_registers; }

    // Loads the module: the bus goes live, the loader relocates the
    // configuration block and the module's main process starts.
    void Load();
    // Signal 3 with the host interface; returns the algorithm from the
    // answer, or nullptr when no answer came.
    VaskAlgorithm* HandOver(uint32_t timeout_ms = 2000);
    // Signal 4; true when the answer came.
    bool Destroy(uint32_t timeout_ms = 2000);
    // Sends a bare signal (tests of the signal loop).
    void SendSignal(os::SIGSELECT number, uint32_t size = sizeof(os::SIGNAL));
    // Waits for any signal from the module; returns its number or 0.
    os::SIGSELECT ReceiveAnswer(uint32_t timeout_ms, void** second_word = nullptr);
    // Stops the module process and returns the module to its load-time
    // state (the next Load starts afresh).
    void Unload();

    std::string DebugText() const;
    void ClearDebugText();
    bool loaded() const { return m_pid != 0; }
    VaskAlgorithm* algorithm() const { return m_algorithm; }

private:
    Options m_options;
    SimBus m_bus;
    SimController m_controller;
    PlainRegisters m_registers;
    SimHost m_host;
    os::PROCESS m_pid = 0;
    VaskAlgorithm* m_algorithm = nullptr;
    mutable std::mutex m_debug_mutex;
    std::string m_debug;
    os::DebugSink m_saved_sink;
};

}  // namespace sim
