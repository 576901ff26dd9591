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
#include "sim/SimSocketBoard.h"

namespace sim {

class SimProgrammer {
public:
    struct Options {
        SimController::BoardKind board = SimController::BOARD_1;
        unsigned wait_states = 3;
        bool or3_patch_bit = false;
        bool echo_debug = false;  // also copy the debug output to stderr
        // The FPGA the socket board reports.
        uint16_t fpga_version = SimSocketBoard::STANDARD_VERSION;
        uint8_t fpga_revision = 0;
    };

    // The FPGA window and where the host's registers and ports lie in it
    // (the socket board's map).
    static const bus::Addr FPGA_BASE = SimSocketBoard::BASE;
    static HostAddressMap DefaultAddressMap();

    SimProgrammer();
    explicit SimProgrammer(const Options& options);
    ~SimProgrammer();
    SimProgrammer(const SimProgrammer&) = delete;
    SimProgrammer& operator=(const SimProgrammer&) = delete;

    SimHost& host() { return m_host; }
    SimBus& bus() { return m_bus; }
    SimController& controller() { return m_controller; }
    SimSocketBoard& board() { return m_board; }

    // Makes the bus live without starting the module (tests that drive
    // module parts directly); Load does it too.
    void InstallBus();
    // Loads the module: the bus goes live, the loader relocates the
    // configuration block and the module's main process starts.
    void Load();
    // Signal 3 with the host interface; returns the algorithm from the
    // answer, or nullptr when no answer came.  When the module's process
    // ended instead (a raise with nothing in the module to catch it), the
    // raise is recorded in the host's errors like any other and nullptr is
    // returned at once.
    VaskAlgorithm* HandOver(uint32_t timeout_ms = 2000);
    // Signal 4; true when the answer came.
    bool Destroy(uint32_t timeout_ms = 2000);
    // Sends a bare signal (tests of the signal loop).
    void SendSignal(os::SIGSELECT number, uint32_t size = sizeof(os::SIGNAL));
    // Signal the OS sends the host when the module's process ends.
    static const os::SIGSELECT MODULE_ENDED_SIG = 0x7E4D0001;
    // Waits for any signal from the module; returns its number or 0 (also
    // when the module's process ended).
    os::SIGSELECT ReceiveAnswer(uint32_t timeout_ms, void** second_word = nullptr);
    // Stops the module process and returns the module to its load-time
    // state (the next Load starts afresh); the bus and the debug output are
    // released.
    void Unload();

    std::string DebugText() const;
    void ClearDebugText();
    bool loaded() const { return m_pid != 0; }
    // The module's process has ended (its body failed or returned).
    bool module_ended() const { return m_module_ended; }
    VaskAlgorithm* algorithm() const { return m_algorithm; }

private:
    Options m_options;
    SimBus m_bus;
    SimController m_controller;
    SimSocketBoard m_board;
    SimHost m_host;
    os::PROCESS m_pid = 0;
    bool m_installed = false;
    bool m_module_ended = false;
    VaskAlgorithm* m_algorithm = nullptr;
    mutable std::mutex m_debug_mutex;
    std::string m_debug;
    os::DebugSink m_saved_sink;
};

}  // namespace sim
