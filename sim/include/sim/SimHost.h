// The simulated programmer host: an implementation of the host interface the
// algorithm module is handed, with the observations tests and the job runner
// need (event log, raised errors, failure reports, host memory, block flags,
// socket states, supplies and pins).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "FlashProgAPI.h"

namespace sim {

// What the host's ExceptionThrow raises; caught by the host at its own call
// into the algorithm.
struct HostException {
    unsigned code;
    uint16_t line;
    std::string file;
    std::string message;
    bool has_message;
};

struct FailReport {
    AlgorithmTypes::DEV_OP_E op;
    uint8_t mask;
    uint32_t address;
    uint16_t data;
    int answer;
    size_t evt_lines;  // event-log lines written before the report
};

// Where the host's register indices and ports lie on the bus.
struct HostAddressMap {
    std::array<bus::Addr, 32> reg{};  // HWRegAddrGet(index)
    bus::Addr skt_base = 0;
    bus::Addr gang_skt = 0;
    bus::Addr gang_cmp = 0;
    bus::Addr aux = 0;
    bus::Addr single_skt = 0;
};

// What the host drives on the socket board besides its registers: pin
// levels, the strobe pin assignment, and the mass-storage image stream that
// feeds the Super-Boost loader.  The board registers itself with the host.
class HostBoardLink {
public:
    virtual ~HostBoardLink() = default;
    virtual void PinLevelChanged(PIN_NAME_E pin, PIN_LEVEL_E level) = 0;
    virtual void NandCtrlPinsChanged(PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) = 0;
    // The stream was positioned: command IMAGE_STREAM_SEEK or
    // IMAGE_STREAM_ADVANCE, or 0 when the image itself changed.
    virtual void StreamPositioned(int command, uint64_t position) = 0;
};

class SimHost : public FlashProgAPI {
public:
    enum class FailPolicy {
        kGoOnWhileActive,  // take failing sockets out, go on while one is left
        kStop,             // answer 0: end the operation
        kGoOn,             // answer nonzero, leave the sockets as they are
    };

    SimHost();
    ~SimHost() override;

    // ---- Set-up ----
    void SetAddressMap(const HostAddressMap& map) { m_map = map; }
    const HostAddressMap& AddressMap() const { return m_map; }
    void SetSetting(const std::string& name, uint32_t value);
    void SetSettingText(const std::string& name, const std::string& text);
    void ClearSetting(const std::string& name);
    // The host's image buffer: its own copy, or a buffer of the caller's that
    // outlives the host's use of it (the job runner's one copy of the image,
    // which its windows point into as well).
    void SetImage(std::vector<uint8_t> image);
    // The same from a caller's buffer, copied into the storage the host
    // already holds (a caller that sets an image per run allocates nothing).
    void SetImage(const uint8_t* bytes, size_t size);
    void ShareImage(const uint8_t* data, size_t size);
    // A host whose buffer spans the whole device answers reads past the
    // image's end, up to `bytes`, with erased bytes (0 = the image's size).
    void SetImageExtent(uint64_t bytes) { m_image_extent = bytes; }
    const uint8_t* ImageData() const { return m_image_data; }
    size_t ImageSize() const { return m_image_size; }
    void SetInfoString(int index, const std::string& text) { m_info[index] = text; }
    void SetOptionFlag(int index, bool on) { m_options[index] = on; }
    void SetWorkSpaceSize(uint32_t bytes);
    void SetBlockFlagCount(uint32_t blocks);
    uint32_t BlockFlagCount() const { return static_cast<uint32_t>(m_flags[1].size()); }
    // Sockets 1-4 that take part; drives the DUT select register.
    void SetActiveSockets(uint8_t socket_bits);
    void SetFailPolicy(FailPolicy p) { m_fail_policy = p; }
    // Answers of the next SocketFailReport calls, one per report in order
    // (0 = stop, nonzero = go on); once used up the policy answers again.
    // Under kGoOnWhileActive the failing sockets are still taken out.
    void ScriptFailAnswers(std::vector<int> answers) {
        m_fail_script = std::move(answers);
        m_fail_script_next = 0;
    }
    // SysEvtChk answers stop from the n-th call on (0 = never).
    void AbortAfterChecks(uint64_t n) { m_abort_after = n; }
    void SetCurOpCode(uint32_t op) { m_cur_op = op; }
    void SetJobType(int t) { m_job_type = t; }
    void SetUnavailablePin(PIN_NAME_E pin) { m_unavailable_pins.push_back(pin); }
    // Register index 6 (the DUT select register) follows the socket states.
    void SyncDutSelect();
    void SetBoardLink(HostBoardLink* link) { m_board = link; }

    // Calls into the algorithm the way the host does: a raise through
    // ExceptionThrow ends up here and is recorded.  Returns the call's result
    // (true for a void call), or nothing when it raised.
    template <typename F>
    auto Call(F&& f) {
        using R = decltype(f());
        using Out = std::conditional_t<std::is_void_v<R>, bool, R>;
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                return std::optional<Out>(true);
            } else {
                return std::optional<Out>(f());
            }
        } catch (const HostException& e) {
            errors.push_back(e);
            return std::optional<Out>();
        }
    }

    // ---- Observation ----
    std::vector<std::string> evtlog;
    std::vector<HostException> errors;
    std::vector<FailReport> fail_reports;
    std::vector<std::string> calls;  // supplies, pins, timing, scan and power states
    std::function<void(const std::string&)> evtlog_echo;
    // Told of every block-flag look-up: the algorithm asks once per block it
    // walks, so a job runner can show how far an operation has got.
    std::function<void(int list, uint32_t block)> block_flag_observer;
    // Told of every setting the algorithm looks up, found or not.
    std::function<void(const std::string& name)> setting_observer;
    uint32_t flags_commits = 0;
    uint64_t sys_evt_checks = 0;
    uint64_t wait_a_total = 0, wait_b_total = 0;
    int access_mode = 1;
    int read_socket = 1;  // socket whose data the read-back port gives in mode 2

    bool SocketActive(int socket) const { return socket >= 1 && socket <= 4 && m_active[socket - 1]; }
    uint8_t ActiveDutMask() const;
    size_t LiveAllocations() const { return m_allocs.size(); }
    // The next this many MemAlloc calls answer null (a host out of memory).
    int mem_alloc_failures = 0;
    // Asked at every MemAlloc with the size; true: the call answers null
    // (one buffer of a kind the host has no room for).
    std::function<bool(uint32_t size)> mem_alloc_refuse;
    uint64_t LiveBytes() const;
    bool Flag(int list, uint32_t block) const;

    // ---- FlashProgAPI ----
    void Supply1Set(uint16_t level, int apply) override;
    void Supply2Set(uint16_t level, int apply) override;
    void Supply3Set(uint16_t level, int apply) override;
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    int SysEvtChk() override;
    void PinModeSet(PIN_NAME_E pin, int mode, int flag) override;
    void WaitA(uint32_t count) override { wait_a_total += count; }
    void WaitB(uint32_t count) override { wait_b_total += count; }
    bus::Addr SktBaseAddrGet() override { return m_map.skt_base; }
    bus::Addr GangSktBaseAddrGet() override { return m_map.gang_skt; }
    bus::Addr GangCmpBaseAddrGet() override { return m_map.gang_cmp; }
    bus::Addr AuxBaseAddrGet() override { return m_map.aux; }
    const char* InfoStrGet(int index) override;
    bool OptionFlagGet(int index) override;
    bus::Addr SingleSktBaseAddrGet() override { return m_map.single_skt; }
    void NandCtrlPinsSet(int kind, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) override;
    int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data) override;
    bool BlockFlagGet(int list, uint32_t block) override;
    bool BlockFlagSet(int list, uint32_t block, bool flag) override;
    void BusTimingSet(int timing) override;
    void* MemAlloc(uint32_t size) override;
    void MemFree(void* p) override;
    bool SFValueGet(const char* name, uint32_t* value) override;
    bool SFStringGet(const char* name, const char** text) override;
    void EvtLogWrite(const char* text) override;
    bool PinAvailableGet(PIN_NAME_E pin) override;
    void ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* text) override;
    void SocketStateSet(int state, int socket) override;
    const uint32_t* CurOpCodePtrGet() override { return &m_cur_op; }
    int SocketActiveGet(int socket) override { return SocketActive(socket) ? 1 : 0; }
    uint32_t WorkSpaceGet(void** area) override;
    uint32_t ImageBufGet(uint64_t offset, void* buffer, uint32_t length) override;
    void SktAccessModeSet(int mode) override;
    bus::Addr HWRegAddrGet(int index) override;
    void BBScanStateSet(int state) override;
    void DevicePoweredSet(int on) override;
    void BlockFlagsCommit() override { ++flags_commits; }
    int JobTypeGet() override { return m_job_type; }
    int ImageStreamCtrl(int command, uint64_t* status, uint64_t* position, uint64_t* aux) override;

    // Image stream (mass storage): the position the stream stands at.
    uint64_t stream_position = 0;
    bool stream_refuse_seek = false;
    std::vector<std::string> stream_calls;

private:
    struct Setting {
        bool has_value = false;
        uint32_t value = 0;
        bool has_text = false;
        std::string text;
    };
    HostAddressMap m_map;
    std::map<std::string, Setting> m_settings;
    std::vector<uint8_t> m_image;  // owned copy (SetImage)
    const uint8_t* m_image_data = nullptr;
    size_t m_image_size = 0;
    uint64_t m_image_extent = 0;
    std::map<int, std::string> m_info;
    std::map<int, bool> m_options;
    std::vector<uint8_t> m_work;
    std::vector<uint8_t> m_flags[2];
    std::array<bool, 4> m_active{{true, true, true, true}};
    FailPolicy m_fail_policy = FailPolicy::kGoOnWhileActive;
    std::vector<int> m_fail_script;
    size_t m_fail_script_next = 0;
    uint64_t m_abort_after = 0;
    uint32_t m_cur_op = 0;
    int m_job_type = 1;
    std::vector<PIN_NAME_E> m_unavailable_pins;
    std::map<void*, uint32_t> m_allocs;
    HostBoardLink* m_board = nullptr;
};

}  // namespace sim
