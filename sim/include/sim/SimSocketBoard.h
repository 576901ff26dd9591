// The simulated socket board: the NAND FPGA with its host registers, the
// gang data, compare, compare-mask and read-back ports, the page state
// machine with its block RAM, the Super-Boost page RAM with the
// mass-storage loader, and four sockets, each holding a device (or empty).
//
// The address map and the behaviour are described at the top of
// SimSocketBoard.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/NandBusDevice.h"
#include "sim/SimBus.h"
#include "sim/SimHost.h"

namespace sim {

class SimNandDevice;

class SimSocketBoard : public BusRegion, public HostBoardLink {
public:
    // ---- Address map ----
    static const bus::Addr BASE = 0xFA800000;
    static const uint32_t WINDOW_SIZE = 0x30000;
    enum Offset : uint32_t {
        OFF_SCOPE = 0x0C,
        OFF_GANG_DATA = 0x40,
        OFF_GANG_CMP = 0x42,
        OFF_CMP_MASK = 0x44,
        OFF_READBACK = 0x46,
        OFF_SM_CTRL = 0x80,
        OFF_SM_CONFIG = 0x84,
        OFF_SM_COUNT = 0x88,
        OFF_SM_COMP_Q = 0x8C,
        OFF_SM_SWITCH0 = 0x90,
        OFF_SM_SWITCH1 = 0x94,
        OFF_SM_SWITCH2 = 0x98,
        OFF_PIN_SELECT = 0xA0,
        OFF_SM_BITERR = 0xA4,
        OFF_EXT_PIN = 0xA8,
        OFF_SM_BUSYWAIT = 0xAC,
        OFF_SM_START_ADDR = 0xB0,
        OFF_HOST_REGS = 0x100,  // host register index i at OFF_HOST_REGS + 4 i
        OFF_MS_CTRL = 0x218,
        OFF_MS_REG_FIRST = 0x224,
        OFF_MS_BRAM_ADDR = 0x250,
        REG_PAGE_SIZE = 0x400,
        OFF_BRAM1 = 0x10000,
        OFF_BRAM2 = 0x12000,
        OFF_BRAM3 = 0x14000,
        BRAM_SIZE = 0x2000,
        OFF_PAGE_RAM = 0x18000,
        PAGE_RAM_SIZE = 0x4800,
        OFF_PAGE_RAM_WINDOW = 0x24000,
    };
    // Host register indices with a meaning on the board.
    enum HostRegIndex : int {
        REG_DUT_ADDR0 = 0,  // 0-3
        REG_NAND_CTRL = 4,
        REG_MODE = 5,
        REG_DUT_SELECT = 6,
        REG_OVERRIDE = 7,
        REG_PIN_DRIVE = 8,
        REG_PIN_AUX = 9,
        REG_VERSION = 12,
        REG_DUT_DATA0 = 13,  // 13-16
        REG_PIN_ROUTE = 21,
        REG_NAND_MODE = 26,
        HOST_REG_COUNT = 32,
    };
    static bus::Addr HostRegAddr(int index) { return BASE + OFF_HOST_REGS + 4u * static_cast<uint32_t>(index); }
    static HostAddressMap AddressMap();

    // ---- FPGA variant ----
    enum class Variant { kStandard, kX16Tsop, kAccelerated, kAcceleratedF111, kSuperBoost };
    static const uint16_t STANDARD_VERSION = 0x0100;
    void SetVersion(uint16_t version, uint8_t revision);
    void SetVariant(Variant variant, uint8_t revision);
    uint16_t version() const { return m_version; }
    uint8_t revision() const { return m_revision; }
    bool HasStateMachine() const;
    bool HasSuperBoost() const { return m_version == 0xF112; }
    bool HasBram3() const;

    // ---- Wiring ----
    void Attach(SimBus& bus);
    void ConnectHost(SimHost* host);
    // Socket of DUT d (socket 4 - d); nullptr = empty socket.
    void SetSocket(int dut, NandBusDevice* device);
    NandBusDevice* Socket(int dut) const { return (dut >= 0 && dut < 4) ? m_socket[dut] : nullptr; }
    // The host pin that carries the devices' chip enable (8 unless told).
    void SetCePin(PIN_NAME_E pin);

    // ---- Fault injection ----
    // Bits of the byte at a bus address read back as `value` (reads by the
    // processor of registers, ports and memories).
    void StickBits(bus::Addr byte_addr, uint8_t mask, uint8_t value);
    void StickBits16(bus::Addr addr, uint16_t mask, uint16_t value);
    void StickBits32(bus::Addr addr, uint32_t mask, uint32_t value);
    void ClearStuckBits();
    struct Faults {
        unsigned sm_busy_reads = 2;        // status reads a started page operation stays busy
        bool sm_stuck_busy = false;        // the state machine never leaves busy
        unsigned sm_ready_polls = 100000;  // status reads before the state machine times a DUT out
        unsigned loader_busy_reads = 2;    // control reads a load stays busy
        bool loader_stuck_busy = false;
        uint32_t loader_error_next = 0;    // error flags raised by the next load (then cleared)
    } faults;

    // ---- Observation ----
    struct Counters {
        uint64_t command = 0;      // command cycles (processor and state machine)
        uint64_t address = 0;      // address cycles
        uint64_t data_write = 0;   // data write cycles
        uint64_t data_read = 0;    // data read cycles other than status reads
        uint64_t status_poll = 0;  // read cycles while the devices give status (after 0x70)
        uint64_t readback = 0;     // reads of the read-back port
        uint64_t bus_drive = 0;    // legacy data-bus drives without a strobe
        uint64_t reg_read = 0;     // other register and port reads
        uint64_t reg_write = 0;
        uint64_t mem_read = 0;     // block RAM and page RAM
        uint64_t mem_write = 0;
        uint64_t sm_ops = 0;       // page operations started
        uint64_t sm_cycles = 0;    // bus cycles the state machine produced
        uint64_t sm_status_reads = 0;
        uint64_t loader_loads = 0;
        uint64_t loader_sectors = 0;
        uint64_t cpu_cycles_with_sm_pins = 0;  // processor cycles while the switch masks hand the pins to the SM
    } counters;
    void ResetCounters() { counters = Counters(); }

    enum CycleKind : uint8_t { CYCLE_COMMAND, CYCLE_ADDRESS, CYCLE_DATA_WRITE, CYCLE_DATA_READ, CYCLE_STATUS_READ };
    enum CycleSource : uint8_t { FROM_CPU, FROM_SM };
    struct Cycle {
        CycleSource source;
        CycleKind kind;
        uint8_t duts;     // DUTs that took part
        bool per_dut;     // each DUT got its own value (override); value is DUT 0's
        uint16_t value;   // written value, or the compare answer of a gang read
        bool operator==(const Cycle& o) const {
            return source == o.source && kind == o.kind && duts == o.duts && per_dut == o.per_dut &&
                   value == o.value;
        }
    };
    // Keeps the last `capacity` bus cycles (0 = no trace).
    void EnableTrace(size_t capacity);
    std::vector<Cycle> Trace() const;
    void ClearTrace();

    // Every value written to one bus address (bounded), for tests.
    void WatchWrites(bus::Addr addr);
    std::vector<uint32_t> watched_writes;

    // Protocol faults of the module seen by the board (rare; text kept).
    std::vector<std::string> violations;

    // Raw state.
    uint16_t HostReg16(int index) const;
    uint32_t HostReg32(int index) const;
    uint32_t Reg32At(uint32_t offset) const;
    uint16_t CompareValue() const { return m_cmp_value; }
    uint16_t CompareMask() const { return m_cmp_mask; }
    uint8_t ActiveDuts() const { return m_active; }
    uint8_t CeLowDuts() const { return m_ce_low; }
    const std::vector<uint8_t>& PageRam() const { return m_page_ram; }
    std::vector<uint8_t>& Bram(int n);  // 1, 2 or 3
    uint32_t LoaderAddress() const { return m_ld_addr; }
    uint64_t StreamPointer() const { return m_stream_ptr; }

    // The host primes the current half of the page RAM from its stream at
    // `position` (see the stream model in SimSocketBoard.cpp).
    void PrimeStream(uint64_t position);

    // ---- BusRegion ----
    uint32_t Read(bus::Addr addr, unsigned width) override;
    void Write(bus::Addr addr, uint32_t value, unsigned width) override;

    // ---- HostBoardLink ----
    void PinLevelChanged(PIN_NAME_E pin, PIN_LEVEL_E level) override;
    void NandCtrlPinsChanged(PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) override;
    void StreamPositioned(int command, uint64_t position) override;

    SimSocketBoard();

private:
    uint32_t ReadRaw(uint32_t off, unsigned width);
    void WriteRaw(uint32_t off, uint32_t value, unsigned width);
    uint32_t SlotRead(uint32_t slot);
    void SlotWrite(uint32_t slot, uint32_t value);
    uint32_t ApplyStuck(bus::Addr addr, unsigned width, uint32_t value) const;
    uint8_t* Memory(uint32_t off, uint32_t* size, bool* page_ram);

    // Processor cycles.
    void GangWrite(uint16_t value);
    uint16_t GangRead();
    uint16_t ReadbackRead();
    // One bus cycle on the DUTs of a mask.
    void WriteCycle(CycleSource src, CycleKind kind, uint8_t duts, uint16_t value);
    void WriteCyclePerDut(CycleSource src, CycleKind kind, uint8_t duts, const uint16_t values[4]);
    void ReadCycle(CycleSource src, uint8_t duts, uint16_t out[4], uint16_t answer);
    void Record(CycleSource src, CycleKind kind, uint8_t duts, bool per_dut, uint16_t value);
    void Violation(const std::string& text);

    void UpdateChipEnables();
    bool SmBusy() const { return faults.sm_stuck_busy || m_sm_busy_left > 0; }
    bool SwitchMasksSet() const { return m_switch_set; }
    void UpdateSwitchMasks();

    // State machine.
    void SmCtrlWrite(uint32_t value);
    void SmReset();
    void SmStart(uint32_t starts);
    uint16_t SmElement(uint32_t k, bool wide, bool second);
    uint8_t SmWaitReady(uint8_t duts, uint16_t status[4]);
    void SmAddress(uint8_t duts, uint32_t naddr, bool second);
    void SmCompare(uint8_t duts, uint32_t words, bool wide, bool second, bool two_cycle, uint32_t naddr);

    // Loader.
    void LoaderCtrlWrite(uint32_t value);
    void LoaderStart();
    bool LoaderBusy() const { return faults.loader_stuck_busy || m_ld_busy_left > 0; }
    uint8_t StreamByte(uint64_t pos) const;
    // A data cycle on the device in a socket (an empty socket: nothing
    // written, the pull-ups' all ones read).
    inline void DataWriteTo(int dut, uint16_t value);
    inline uint16_t DataReadFrom(int dut);

    uint16_t m_version = STANDARD_VERSION;
    uint8_t m_revision = 0;
    SimHost* m_host = nullptr;
    NandBusDevice* m_socket[4] = {nullptr, nullptr, nullptr, nullptr};
    // The same sockets when they hold the NAND model (null otherwise): its
    // data cycles are called directly, most of a job's bus time.
    SimNandDevice* m_nand[4] = {nullptr, nullptr, nullptr, nullptr};

    uint8_t m_regs[REG_PAGE_SIZE];
    std::vector<uint8_t> m_bram1, m_bram2, m_bram3, m_page_ram;
    uint16_t m_cmp_value = 0;
    uint16_t m_cmp_mask = 0;

    // Decoded register state, kept current on writes.
    uint32_t m_nand_ctrl = 0;
    uint16_t m_nand_mode = 0;
    uint16_t m_mode = 0;
    uint16_t m_dut_select = 0;
    uint16_t m_override = 0;
    uint32_t m_pin_drive = 0;
    uint8_t m_active = 0;
    uint8_t m_ce_low = 0;
    uint32_t m_cle_bits = 1u << (189 - 160);
    uint32_t m_ale_bits = 1u << (188 - 160);
    PIN_NAME_E m_ce_pin = PinName(8);
    bool m_ce_pin_low = false;
    uint8_t m_last_command = 0;
    uint16_t m_bus_hold = 0xFFFF;
    bool m_switch_set = false;

    // State machine.
    unsigned m_sm_busy_left = 0;
    uint8_t m_sm_timeouts = 0;
    uint32_t m_sm_comp_q = 0;
    uint32_t m_sm_biterr = 0;
    bool m_sm_pins_warned = false;

    // Loader.
    unsigned m_ld_busy_left = 0;
    uint32_t m_ms_errors = 0;
    uint32_t m_ld_addr = 0;  // page-RAM byte address of the next load
    uint32_t m_ld_noise = 0;
    uint64_t m_stream_ptr = 0;
    uint64_t m_prime_pos = 0;
    uint64_t m_sectors_since_prime = 0;

    // Fault injection and observation.
    struct Stuck {
        bus::Addr addr;
        uint8_t mask;
        uint8_t value;
    };
    std::vector<Stuck> m_stuck;
    std::vector<Cycle> m_trace;
    size_t m_trace_next = 0;
    size_t m_trace_count = 0;
    bus::Addr m_watch = 0;
};

}  // namespace sim
