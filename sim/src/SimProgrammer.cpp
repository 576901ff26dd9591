/*
 * Runs the algorithm module as an os process wired to a simulated host, board and bus. Load
 * installs the bus and starts the process, HandOver trades the host object for the algorithm
 * pointer, Destroy asks for teardown, and Unload kills the process and undoes the installation.
 * Requests go out as signals to m_pid, and ReceiveAnswer waits for the reply and also notices when
 * the process ends.
 */
#include "sim/SimProgrammer.h"

#include <cstdio>

#include "LoadModule.h"
#include "ModuleState.h"

namespace sim {

HostAddressMap SimProgrammer::DefaultAddressMap() { return SimSocketBoard::AddressMap(); }

SimProgrammer::SimProgrammer() : SimProgrammer(Options()) {}

SimProgrammer::SimProgrammer(const Options& options) : m_options(options) {
    m_controller.Configure(options.board, options.wait_states, options.or3_patch_bit);
    m_controller.Attach(m_bus);
    m_board.SetVersion(options.fpga_version, options.fpga_revision);
    m_board.Attach(m_bus);
    m_board.ConnectHost(&m_host);
}

void SimProgrammer::InstallBus() {
    if (m_installed) return;
    bus::Install(&m_bus);
    m_host.SyncDutSelect();
    m_saved_sink = os::set_debug_sink([this](const char* t, size_t n) {
        std::lock_guard<std::mutex> lock(m_debug_mutex);
        m_debug.append(t, n);
        if (m_options.echo_debug) std::fwrite(t, 1, n, stderr);
    });
    m_installed = true;
}

SimProgrammer::~SimProgrammer() {
    Unload();
    m_host.SetBoardLink(nullptr);
}

void SimProgrammer::Load() {
    // m_pid stays set after the module ends by itself, so a new load needs Unload first.
    if (m_pid != 0) return;
    InstallBus();
    LmRelocateConfiguration();
    m_pid = os::create_process("5A1C93E2", [] { lm_alg_main(); });
    m_module_ended = false;
    // The attached signal comes back when m_pid ends, and its sender tells ReceiveAnswer which
    // load it belongs to.
    os::SIGNAL* ended = os::alloc(sizeof(os::SIGNAL), MODULE_ENDED_SIG);
    os::attach(&ended, m_pid);
}

VaskAlgorithm* SimProgrammer::HandOver(uint32_t timeout_ms) {
    os::SIGNAL* sig = os::alloc(sizeof(LmApiSignal), LM_API_SIG);
    reinterpret_cast<LmApiSignal*>(sig)->prog_api_p = &m_host;
    os::send(&sig, m_pid);
    void* second = nullptr;
    if (ReceiveAnswer(timeout_ms, &second) != LM_API_SIG) return nullptr;
    m_algorithm = static_cast<VaskAlgorithm*>(second);
    return m_algorithm;
}

// Once the module's end has been received, nothing is sent; without an answer m_algorithm keeps
// its value.
bool SimProgrammer::Destroy(uint32_t timeout_ms) {
    if (m_module_ended) return false;
    SendSignal(LM_DESTRUCT_SIG, sizeof(LmDestructSignal));
    bool answered = ReceiveAnswer(timeout_ms) == LM_DESTRUCT_SIG;
    if (answered) m_algorithm = nullptr;
    return answered;
}

void SimProgrammer::SendSignal(os::SIGSELECT number, uint32_t size) {
    os::SIGNAL* sig = os::alloc(size, number);
    os::send(&sig, m_pid);
}

// Returns 0 both on timeout and when the module ended; m_module_ended tells the two apart.
os::SIGSELECT SimProgrammer::ReceiveAnswer(uint32_t timeout_ms, void** second_word) {
    static const os::SIGSELECT any[] = {0};
    os::SIGNAL* sig = os::receive_w_tmo(timeout_ms, any);
    if (sig == nullptr) return 0;
    os::SIGSELECT no = sig->sig_no;
    if (no == MODULE_ENDED_SIG) {
        // The sender has to be read before free_buf releases the signal.
        const bool ours = os::sender(&sig) == m_pid;
        os::free_buf(&sig);
        // The retry waits the full timeout again: with 1000 ms and a stale signal after 900 ms, up
        // to 1900 ms in total.
        if (!ours) return ReceiveAnswer(timeout_ms, second_word);  // an earlier load's
        m_module_ended = true;
        // The host goes on: the raise that ended the module is reported like
        // one that came back through a host call.
        if (std::exception_ptr failure = os::process_failure(m_pid)) {
            try {
                std::rethrow_exception(failure);
            } catch (const HostException& e) {
                m_host.errors.push_back(e);
            } catch (...) {
                m_host.errors.push_back({0, 0, "", "module process ended by an unknown exception", true});
            }
        }
        return 0;
    }
    // The answer reuses the request's number but is laid out as LmAlgSignal.
    if (second_word && no == LM_API_SIG) *second_word = reinterpret_cast<LmAlgSignal*>(sig)->algorithm_p;
    os::free_buf(&sig);
    return no;
}

void SimProgrammer::Unload() {
    if (m_pid != 0) {
        os::kill_process(m_pid);
        m_pid = 0;
        m_module_ended = false;
        m_algorithm = nullptr;
        // Comes after the kill, so the old process is not using the state while it is reset.
        ModuleStateReset::RunAll();
    }
    if (m_installed) {
        os::set_debug_sink(std::move(m_saved_sink));
        // Another bus may have been installed since; only our own is removed.
        if (bus::Installed() == &m_bus) bus::Install(nullptr);
        m_installed = false;
    }
}

std::string SimProgrammer::DebugText() const {
    std::lock_guard<std::mutex> lock(m_debug_mutex);
    return m_debug;
}

void SimProgrammer::ClearDebugText() {
    std::lock_guard<std::mutex> lock(m_debug_mutex);
    m_debug.clear();
}

}  // namespace sim
