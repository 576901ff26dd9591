// The simulated socket board.
//
// Address map (B = 0xFA800000, the FPGA base; the board answers B to
// B + 0x2FFFF):
//   B + 0x000C          scope register (plain)
//   B + 0x0040          gang data port (16 bits)
//   B + 0x0042          gang compare port: compare value, reads back
//   B + 0x0044          compare-mask register (bits set are not compared)
//   B + 0x0046          read-back port (also the host's socket window)
//   B + 0x0080..0x00B0  state machine: control/status, configuration, count,
//                       compare result, three switch masks, pin selection,
//                       bit errors, external pins, busy-wait delay, page-RAM
//                       start address
//   B + 0x0100 + 4 i    host register index i (0-31): 0-3 per-DUT address,
//                       4 NAND control, 5 mode, 6 DUT select, 7 override,
//                       8 pin drive, 9 pin auxiliary (8 bits), 12 version
//                       (read-only), 13-16 per-DUT data, 21 pin route and
//                       oscillator, 26 NAND mode; the others plain
//   B + 0x0218          mass-storage loader control and status
//   B + 0x0224..0x024C  further loader registers (plain)
//   B + 0x0250          loader page-RAM address (twice the byte address)
//   B + 0x10000         BRAM1, page buffer 1 (0x2000 bytes)
//   B + 0x12000         BRAM2, the state machine's address sets
//   B + 0x14000         BRAM3, page buffer 2 (accelerated FPGA, revision 4 on)
//   B + 0x18000         Super-Boost page RAM (0x4800 bytes, Super-Boost only)
//   B + 0x24000         read window of the page RAM (read-only)
// Registers are big-endian: a 16-bit register is the upper half of its
// 32-bit slot.  Plain registers read back what was written, at any width;
// the 8-bit pin auxiliary register keeps only its low byte; status bits are
// read-only; start bits read back as 0.  Memories absent on a variant read 0
// and ignore writes.
//
// Processor cycles.  A write of the gang data port is one bus cycle on every
// active DUT (DUT select bits 12-15) whose chip enable is low: a command
// while a CLE bit is set in the NAND control register, else an address while
// an ALE bit is set, else data.  The strobe bits are those of the pins the
// host was told with NandCtrlPinsSet (bit p - 160 of pin p).  While the
// override register holds 0xFFFF each DUT gets its own per-DUT register
// instead of the written value.  A read of the gang data port is one read
// cycle on every active DUT: the per-DUT data registers take what each
// returned, and the answer has bit d set when DUT d differs from the compare
// value (or, with NAND mode bit 0x8, from its own per-DUT register) in a bit
// the compare mask leaves in.  An active DUT whose chip enable is high, or an
// empty socket, reads all ones.  The read-back port reads the one DUT of DUT
// select bits 8-9.  Chip enables: NAND control bits 3-0 (low = enabled) with
// NAND mode bit 0x10 (legacy per-DUT CE); with mode bit 0x4000 and the CE on
// pin 4 or 8, external-pin register bits 19-16; otherwise the level of the CE
// pin set through the host.  In legacy CE mode, while pin-drive bit 0x40 is
// set, a write of the gang data port only drives the data bus (no strobe).
//
// Page state machine.  A start bit (0x100 write, 0x200/0x400 compare) runs
// one page operation at once on the active DUTs with chip enable low; the
// control register then reads busy for `faults.sm_busy_reads` reads.  A
// write sends 0x80, the address cycles (configuration bits 2-0) from address
// set 1 (BRAM2) or 2 (BRAM2 + 0x20; count bit 29), byte d of each word to
// DUT d, the count's words of data, 0x10, then 0x70 and status reads until
// every DUT shows ready (0x40): a DUT that does not within
// `faults.sm_ready_polls` reads gets its timeout bit (status bit 4 + d); a
// DUT whose status has the fail bit gets its compare-result bit.  With
// configuration bit 5 (interleaved verify) the page is then compared as
// below.  A compare sends 0x00, the address cycles, 0x30 when configuration
// bit 4 is set, waits for ready as above, sends 0x00 and reads the count's
// words, comparing each under the compare mask with the page buffer: a DUT
// that differs gets its compare-result bit, and its differing bits are added
// to its nibble of the bit-error register (saturating at 15).  Data come from
// page buffer 1 (BRAM1) or 2 (count bit 29: BRAM3 from revision 4 on, else
// BRAM1 + 0x1000); on the Super-Boost FPGA from the page RAM at the start
// address (in bus words).  Elements are bytes, or big-endian 16-bit words
// with configuration width bits 0x400.  Each start clears the results; the
// reset bit (0x10000) clears busy, status and results.
//
// Host stream model (Super-Boost).  The host's mass-storage stream is the
// host image, addressed by byte offset; its position P is the image offset
// of the data the host has primed into the page RAM.  Whenever the stream is
// positioned (a seek, an advance, a new image, or PrimeStream), the host
// switches the loader's current half (control bit 14), copies the loader's
// sector count (control bits 29-24, plus 1; 16 by default) of 512-byte
// sectors from P into that half (half h starts at h x 0x2000) and leaves the
// loader's stream pointer right after them.  A load (control bit 17) copies
// its sector count from the stream pointer into the page RAM at the loader
// address (B + 0x250 holds twice it), wrapping inside the page RAM in wrap
// mode (bit 23) and raising the overrun flag 0x800 otherwise; both advance.
// An advance to P' is expected at P + 512 x (sectors loaded since the
// priming), which is what the driver's fill bookkeeping tells the host; any
// other value is recorded as a violation.  Stream bytes past the image end
// read 0xFF.  The transfer-size registers only record what they are given.
#include "sim/SimSocketBoard.h"

#include "sim/SimNandDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {
const size_t MAX_VIOLATIONS = 200;
const size_t MAX_WATCHED = 1u << 20;

inline uint32_t GetBE(const uint8_t* p, unsigned width) {
    switch (width) {
        case 1: return p[0];
        case 2: return static_cast<uint32_t>((p[0] << 8) | p[1]);
        default:
            return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                   (static_cast<uint32_t>(p[2]) << 8) | p[3];
    }
}
inline void PutBE(uint8_t* p, unsigned width, uint32_t v) {
    for (unsigned k = 0; k < width; ++k) p[k] = static_cast<uint8_t>(v >> (8 * (width - 1 - k)));
}
inline uint32_t WidthMask(unsigned width) { return width >= 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1); }

uint32_t HostSlot(int index) { return SimSocketBoard::OFF_HOST_REGS + 4u * static_cast<uint32_t>(index); }

const uint32_t SLOT_NAND_CTRL = HostSlot(SimSocketBoard::REG_NAND_CTRL);
const uint32_t SLOT_MODE = HostSlot(SimSocketBoard::REG_MODE);
const uint32_t SLOT_DUT_SELECT = HostSlot(SimSocketBoard::REG_DUT_SELECT);
const uint32_t SLOT_OVERRIDE = HostSlot(SimSocketBoard::REG_OVERRIDE);
const uint32_t SLOT_PIN_DRIVE = HostSlot(SimSocketBoard::REG_PIN_DRIVE);
const uint32_t SLOT_PIN_AUX = HostSlot(SimSocketBoard::REG_PIN_AUX);
const uint32_t SLOT_VERSION = HostSlot(SimSocketBoard::REG_VERSION);
const uint32_t SLOT_NAND_MODE = HostSlot(SimSocketBoard::REG_NAND_MODE);

const uint32_t SM_RESET = 0x10000;
const uint32_t SM_STARTS = 0x700;
const uint32_t MS_START = 0x20000;
const uint32_t MS_BUSY = 0x400;
const uint32_t MS_ERRORS = 0x3800;
const uint32_t MS_WRAP = 0x800000;
const uint32_t MS_HALF = 0x4000;
const uint32_t MS_READ_ONLY = MS_BUSY | MS_ERRORS | MS_START;
const uint32_t SECTOR = 512;
const uint8_t READY = 0x40;
}  // namespace

SimSocketBoard::SimSocketBoard()
    : m_bram1(BRAM_SIZE, 0), m_bram2(BRAM_SIZE, 0), m_bram3(BRAM_SIZE, 0), m_page_ram(PAGE_RAM_SIZE, 0) {
    std::memset(m_regs, 0, sizeof m_regs);
    // The loader loads 16 sectors unless told otherwise.
    PutBE(m_regs + OFF_MS_CTRL, 4, 15u << 24);
}

HostAddressMap SimSocketBoard::AddressMap() {
    HostAddressMap m;
    for (int i = 0; i < HOST_REG_COUNT; ++i) m.reg[static_cast<size_t>(i)] = HostRegAddr(i);
    m.gang_skt = BASE + OFF_GANG_DATA;
    m.gang_cmp = BASE + OFF_GANG_CMP;
    m.aux = BASE + OFF_CMP_MASK;
    m.single_skt = BASE + OFF_READBACK;
    m.skt_base = BASE + OFF_READBACK;
    return m;
}

// ---------------------------------------------------------------------------
// Variant and wiring.

void SimSocketBoard::SetVersion(uint16_t version, uint8_t revision) {
    m_version = version;
    m_revision = revision;
}

void SimSocketBoard::SetVariant(Variant variant, uint8_t revision) {
    switch (variant) {
        case Variant::kStandard: SetVersion(STANDARD_VERSION, revision); break;
        case Variant::kX16Tsop: SetVersion(0xF019, revision); break;
        case Variant::kAccelerated: SetVersion(0xF110, revision); break;
        case Variant::kAcceleratedF111: SetVersion(0xF111, revision); break;
        case Variant::kSuperBoost: SetVersion(0xF112, revision); break;
    }
}

bool SimSocketBoard::HasStateMachine() const { return m_version == 0xF110 || m_version == 0xF111 || m_version == 0xF112; }
bool SimSocketBoard::HasBram3() const { return (m_version == 0xF110 || m_version == 0xF111) && m_revision >= 4; }

void SimSocketBoard::Attach(SimBus& bus) { bus.Map(BASE, WINDOW_SIZE, this); }

void SimSocketBoard::ConnectHost(SimHost* host) {
    m_host = host;
    if (host) {
        host->SetAddressMap(AddressMap());
        host->SetBoardLink(this);
        PrimeStream(host->stream_position);
    }
}

void SimSocketBoard::SetSocket(int dut, NandBusDevice* device) {
    if (dut < 0 || dut > 3) return;
    m_socket[dut] = device;
    m_nand[dut] = dynamic_cast<SimNandDevice*>(device);
    if (device) device->ChipEnable((m_ce_low >> dut) & 1);
}

void SimSocketBoard::SetCePin(PIN_NAME_E pin) {
    m_ce_pin = pin;
    UpdateChipEnables();
}

void SimSocketBoard::PinLevelChanged(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (pin != m_ce_pin) return;
    m_ce_pin_low = level == PIN_LOW;
    UpdateChipEnables();
}

void SimSocketBoard::NandCtrlPinsChanged(PIN_NAME_E, PIN_NAME_E, PIN_NAME_E ale, PIN_NAME_E cle) {
    auto bit = [](PIN_NAME_E p) -> uint32_t {
        uint32_t n = static_cast<uint32_t>(p);
        return (n >= 160 && n <= 191) ? (1u << (n - 160)) : 0u;
    };
    m_ale_bits = bit(ale);
    m_cle_bits = bit(cle);
}

void SimSocketBoard::UpdateChipEnables() {
    uint8_t low;
    const uint32_t ce = static_cast<uint32_t>(m_ce_pin);
    if (m_nand_mode & 0x10)
        low = static_cast<uint8_t>(~m_nand_ctrl & 0xF);
    else if ((m_mode & 0x4000) && (ce == 4 || ce == 8))
        low = static_cast<uint8_t>(~(GetBE(m_regs + OFF_EXT_PIN, 4) >> 16) & 0xF);
    else
        low = m_ce_pin_low ? 0xF : 0;
    const uint8_t changed = static_cast<uint8_t>(low ^ m_ce_low);
    m_ce_low = low;
    if (changed == 0) return;
    for (int d = 0; d < 4; ++d)
        if ((changed >> d) & 1)
            if (m_socket[d]) m_socket[d]->ChipEnable((low >> d) & 1);
}

void SimSocketBoard::UpdateSwitchMasks() {
    m_switch_set = GetBE(m_regs + OFF_SM_SWITCH0, 4) != 0 || GetBE(m_regs + OFF_SM_SWITCH1, 4) != 0 ||
                   GetBE(m_regs + OFF_SM_SWITCH2, 4) != 0;
}

// ---------------------------------------------------------------------------
// Fault injection and observation.

void SimSocketBoard::StickBits(bus::Addr byte_addr, uint8_t mask, uint8_t value) {
    m_stuck.push_back({byte_addr, mask, static_cast<uint8_t>(value & mask)});
}

void SimSocketBoard::StickBits16(bus::Addr addr, uint16_t mask, uint16_t value) {
    StickBits(addr, static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(value >> 8));
    StickBits(addr + 1, static_cast<uint8_t>(mask), static_cast<uint8_t>(value));
}

void SimSocketBoard::StickBits32(bus::Addr addr, uint32_t mask, uint32_t value) {
    for (unsigned k = 0; k < 4; ++k)
        StickBits(addr + k, static_cast<uint8_t>(mask >> (24 - 8 * k)), static_cast<uint8_t>(value >> (24 - 8 * k)));
}

void SimSocketBoard::ClearStuckBits() { m_stuck.clear(); }

uint32_t SimSocketBoard::ApplyStuck(bus::Addr addr, unsigned width, uint32_t value) const {
    for (const auto& s : m_stuck) {
        if (s.addr < addr || s.addr >= addr + width || s.mask == 0) continue;
        const unsigned shift = 8 * (width - 1 - (s.addr - addr));
        value = (value & ~(static_cast<uint32_t>(s.mask) << shift)) | (static_cast<uint32_t>(s.value) << shift);
    }
    return value;
}

void SimSocketBoard::EnableTrace(size_t capacity) {
    m_trace.assign(capacity, Cycle{});
    m_trace_next = 0;
    m_trace_count = 0;
}

void SimSocketBoard::ClearTrace() {
    m_trace_next = 0;
    m_trace_count = 0;
}

std::vector<SimSocketBoard::Cycle> SimSocketBoard::Trace() const {
    std::vector<Cycle> out;
    out.reserve(m_trace_count);
    const size_t cap = m_trace.size();
    const size_t first = (m_trace_next + cap - m_trace_count) % (cap ? cap : 1);
    for (size_t i = 0; i < m_trace_count; ++i) out.push_back(m_trace[(first + i) % cap]);
    return out;
}

void SimSocketBoard::WatchWrites(bus::Addr addr) {
    m_watch = addr;
    watched_writes.clear();
}

void SimSocketBoard::Violation(const std::string& text) {
    if (violations.size() < MAX_VIOLATIONS) violations.push_back(text);
}

uint16_t SimSocketBoard::HostReg16(int index) const {
    return static_cast<uint16_t>(GetBE(m_regs + HostSlot(index), 2));
}

uint32_t SimSocketBoard::HostReg32(int index) const { return GetBE(m_regs + HostSlot(index), 4); }

uint32_t SimSocketBoard::Reg32At(uint32_t offset) const {
    if (offset == OFF_SM_COMP_Q) return m_sm_comp_q;
    if (offset == OFF_SM_BITERR) return m_sm_biterr;
    return offset + 4 <= REG_PAGE_SIZE ? GetBE(m_regs + offset, 4) : 0;
}

std::vector<uint8_t>& SimSocketBoard::Bram(int n) {
    if (n == 2) return m_bram2;
    if (n == 3) return m_bram3;
    return m_bram1;
}

// ---------------------------------------------------------------------------
// Bus access.  The ports are checked first: they carry nearly every access.

uint32_t SimSocketBoard::Read(bus::Addr addr, unsigned width) {
    const uint32_t off = addr - BASE;
    uint32_t v;
    if (off == OFF_GANG_DATA)
        v = GangRead();
    else
        v = ReadRaw(off, width);
    if (!m_stuck.empty()) v = ApplyStuck(addr, width, v);
    return v;
}

void SimSocketBoard::Write(bus::Addr addr, uint32_t value, unsigned width) {
    const uint32_t off = addr - BASE;
    if (off == OFF_GANG_DATA) {
        GangWrite(static_cast<uint16_t>(value));
        return;
    }
    if (addr == m_watch && watched_writes.size() < MAX_WATCHED) watched_writes.push_back(value);
    WriteRaw(off, value, width);
}

uint8_t* SimSocketBoard::Memory(uint32_t off, uint32_t* size, bool* page_ram) {
    *page_ram = false;
    if (off >= OFF_BRAM1 && off < OFF_BRAM1 + BRAM_SIZE) {
        if (!HasStateMachine()) return nullptr;
        *size = BRAM_SIZE;
        return m_bram1.data() + (off - OFF_BRAM1);
    }
    if (off >= OFF_BRAM2 && off < OFF_BRAM2 + BRAM_SIZE) {
        if (!HasStateMachine()) return nullptr;
        *size = BRAM_SIZE;
        return m_bram2.data() + (off - OFF_BRAM2);
    }
    if (off >= OFF_BRAM3 && off < OFF_BRAM3 + BRAM_SIZE) {
        if (!HasBram3()) return nullptr;
        *size = BRAM_SIZE;
        return m_bram3.data() + (off - OFF_BRAM3);
    }
    if (off >= OFF_PAGE_RAM && off < OFF_PAGE_RAM + PAGE_RAM_SIZE) {
        if (!HasSuperBoost()) return nullptr;
        *page_ram = true;
        return m_page_ram.data() + (off - OFF_PAGE_RAM);
    }
    return nullptr;
}

uint32_t SimSocketBoard::ReadRaw(uint32_t off, unsigned width) {
    switch (off) {
        case OFF_GANG_CMP: ++counters.reg_read; return m_cmp_value;
        case OFF_CMP_MASK: ++counters.reg_read; return m_cmp_mask;
        case OFF_READBACK: return ReadbackRead();
        default: break;
    }
    if (off < REG_PAGE_SIZE) {
        ++counters.reg_read;
        const uint32_t slot = off & ~3u;
        const uint32_t v = SlotRead(slot);
        const unsigned lane = off & 3u;
        if (lane + width > 4) return v;  // misaligned wide access: the slot as a whole
        return (v >> (8 * (4 - lane - width))) & WidthMask(width);
    }
    if (off >= OFF_PAGE_RAM_WINDOW && off < OFF_PAGE_RAM_WINDOW + PAGE_RAM_SIZE) {
        ++counters.mem_read;
        if (!HasSuperBoost()) return 0;
        uint32_t a = off - OFF_PAGE_RAM_WINDOW;
        uint32_t v = 0;
        for (unsigned k = 0; k < width; ++k) v = (v << 8) | m_page_ram[(a + k) % PAGE_RAM_SIZE];
        return v;
    }
    uint32_t size = 0;
    bool page_ram = false;
    if (uint8_t* p = Memory(off, &size, &page_ram)) {
        ++counters.mem_read;
        return GetBE(p, width);
    }
    ++counters.reg_read;
    return 0;
}

void SimSocketBoard::WriteRaw(uint32_t off, uint32_t value, unsigned width) {
    switch (off) {
        case OFF_GANG_CMP: ++counters.reg_write; m_cmp_value = static_cast<uint16_t>(value); return;
        case OFF_CMP_MASK: ++counters.reg_write; m_cmp_mask = static_cast<uint16_t>(value); return;
        case OFF_READBACK: ++counters.reg_write; return;
        default: break;
    }
    if (off < REG_PAGE_SIZE) {
        ++counters.reg_write;
        const uint32_t slot = off & ~3u;
        const unsigned lane = off & 3u;
        if (lane + width > 4) return;
        const unsigned shift = 8 * (4 - lane - width);
        const uint32_t mask = WidthMask(width) << shift;
        uint32_t old = GetBE(m_regs + slot, 4);
        if (slot == OFF_SM_CTRL) old &= ~(0xFFu | SM_STARTS);
        SlotWrite(slot, (old & ~mask) | ((value << shift) & mask));
        return;
    }
    uint32_t size = 0;
    bool page_ram = false;
    if (uint8_t* p = Memory(off, &size, &page_ram)) {
        ++counters.mem_write;
        if (SmBusy() && !faults.sm_stuck_busy) {
            // The buffer of a running page operation must stay as it is.
            const uint32_t count = GetBE(m_regs + OFF_SM_COUNT, 4);
            const bool second = (count & 0x20000000) != 0;
            const bool in_set = off >= OFF_BRAM2 + (second ? 0x20u : 0u) && off < OFF_BRAM2 + (second ? 0x34u : 0x14u);
            if (in_set) Violation("address set of a running page operation overwritten");
        }
        PutBE(p, width, value);
        return;
    }
    ++counters.reg_write;
}

uint32_t SimSocketBoard::SlotRead(uint32_t slot) {
    switch (slot) {
        case OFF_SM_CTRL: {
            ++counters.sm_status_reads;
            const uint32_t status = (SmBusy() ? 1u : 0u) | (static_cast<uint32_t>(m_sm_timeouts) << 4);
            if (m_sm_busy_left > 0) --m_sm_busy_left;
            return GetBE(m_regs + slot, 4) | status;
        }
        case OFF_SM_COMP_Q: return m_sm_comp_q;
        case OFF_SM_BITERR: return m_sm_biterr;
        case OFF_MS_CTRL: {
            const uint32_t v = GetBE(m_regs + slot, 4) | (LoaderBusy() ? MS_BUSY : 0u) | m_ms_errors;
            if (m_ld_busy_left > 0) --m_ld_busy_left;
            return v;
        }
        case OFF_MS_BRAM_ADDR: return ((2 * m_ld_addr) & ~7u) | (m_ld_noise++ & 7u);
        default: break;
    }
    if (slot == SLOT_VERSION) return (static_cast<uint32_t>(m_revision) << 24) | m_version;
    return GetBE(m_regs + slot, 4);
}

void SimSocketBoard::SlotWrite(uint32_t slot, uint32_t v) {
    switch (slot) {
        case OFF_SM_CTRL: SmCtrlWrite(v); return;
        case OFF_SM_COMP_Q:
        case OFF_SM_BITERR: return;  // read-only
        case OFF_MS_CTRL: LoaderCtrlWrite(v); return;
        case OFF_MS_BRAM_ADDR:
            PutBE(m_regs + slot, 4, v);
            m_ld_addr = v / 2;
            return;
        default: break;
    }
    if (slot == SLOT_VERSION) return;
    if (slot == SLOT_PIN_AUX) v &= 0x00FF0000u;  // an 8-bit register: low byte of the 16-bit access
    PutBE(m_regs + slot, 4, v);
    if (slot == SLOT_NAND_CTRL) {
        m_nand_ctrl = v;
        UpdateChipEnables();
    } else if (slot == SLOT_NAND_MODE) {
        m_nand_mode = static_cast<uint16_t>(v >> 16);
        UpdateChipEnables();
    } else if (slot == SLOT_MODE) {
        m_mode = static_cast<uint16_t>(v >> 16);
        UpdateChipEnables();
    } else if (slot == OFF_EXT_PIN) {
        UpdateChipEnables();
    } else if (slot == OFF_SM_SWITCH0 || slot == OFF_SM_SWITCH1 || slot == OFF_SM_SWITCH2) {
        UpdateSwitchMasks();
    } else if (slot == SLOT_DUT_SELECT) {
        m_dut_select = static_cast<uint16_t>(v >> 16);
        m_active = static_cast<uint8_t>((m_dut_select >> 12) & 0xF);
    } else if (slot == SLOT_OVERRIDE) {
        m_override = static_cast<uint16_t>(v >> 16);
    } else if (slot == SLOT_PIN_DRIVE) {
        m_pin_drive = v;
    }
}

// ---------------------------------------------------------------------------
// Processor-driven cycles.

void SimSocketBoard::Record(CycleSource src, CycleKind kind, uint8_t duts, bool per_dut, uint16_t value) {
    if (m_trace.empty()) return;
    m_trace[m_trace_next] = Cycle{src, kind, duts, per_dut, value};
    m_trace_next = (m_trace_next + 1) % m_trace.size();
    if (m_trace_count < m_trace.size()) ++m_trace_count;
}

inline void SimSocketBoard::DataWriteTo(int dut, uint16_t value) {
    if (m_nand[dut])
        m_nand[dut]->DataWriteCycle(value);
    else if (m_socket[dut])
        m_socket[dut]->DataWriteCycle(value);
}

inline uint16_t SimSocketBoard::DataReadFrom(int dut) {
    if (m_nand[dut]) return m_nand[dut]->DataReadCycle();
    return m_socket[dut] ? m_socket[dut]->DataReadCycle() : 0xFFFF;
}

void SimSocketBoard::WriteCycle(CycleSource src, CycleKind kind, uint8_t duts, uint16_t value) {
    switch (kind) {
        case CYCLE_COMMAND:
            ++counters.command;
            m_last_command = static_cast<uint8_t>(value);
            for (int d = 0; d < 4; ++d)
                if (((duts >> d) & 1) && m_socket[d]) m_socket[d]->CommandCycle(static_cast<uint8_t>(value));
            break;
        case CYCLE_ADDRESS:
            ++counters.address;
            for (int d = 0; d < 4; ++d)
                if (((duts >> d) & 1) && m_socket[d]) m_socket[d]->AddressCycle(static_cast<uint8_t>(value));
            break;
        default:
            ++counters.data_write;
            for (int d = 0; d < 4; ++d)
                if ((duts >> d) & 1) DataWriteTo(d, value);
            break;
    }
    Record(src, kind, duts, false, value);
}

void SimSocketBoard::WriteCyclePerDut(CycleSource src, CycleKind kind, uint8_t duts, const uint16_t values[4]) {
    switch (kind) {
        case CYCLE_COMMAND:
            ++counters.command;
            m_last_command = static_cast<uint8_t>(values[0]);
            for (int d = 0; d < 4; ++d)
                if (((duts >> d) & 1) && m_socket[d]) m_socket[d]->CommandCycle(static_cast<uint8_t>(values[d]));
            break;
        case CYCLE_ADDRESS:
            ++counters.address;
            for (int d = 0; d < 4; ++d)
                if (((duts >> d) & 1) && m_socket[d]) m_socket[d]->AddressCycle(static_cast<uint8_t>(values[d]));
            break;
        default:
            ++counters.data_write;
            for (int d = 0; d < 4; ++d)
                if ((duts >> d) & 1) DataWriteTo(d, values[d]);
            break;
    }
    Record(src, kind, duts, true, values[0]);
}

void SimSocketBoard::ReadCycle(CycleSource src, uint8_t duts, uint16_t out[4], uint16_t answer) {
    const bool status = m_last_command == 0x70;
    if (status)
        ++counters.status_poll;
    else
        ++counters.data_read;
    for (int d = 0; d < 4; ++d) {
        if (!((duts >> d) & 1)) continue;
        out[d] = ((m_ce_low >> d) & 1) ? DataReadFrom(d) : 0xFFFF;
    }
    Record(src, status ? CYCLE_STATUS_READ : CYCLE_DATA_READ, duts, false, answer);
}

void SimSocketBoard::GangWrite(uint16_t value) {
    if ((m_nand_mode & 0x10) && (m_pin_drive & 0x40)) {
        m_bus_hold = value;
        ++counters.bus_drive;
        return;
    }
    if (SmBusy()) Violation("processor cycle while a page operation runs");
    if (SwitchMasksSet()) ++counters.cpu_cycles_with_sm_pins;
    const CycleKind kind =
        (m_nand_ctrl & m_cle_bits) ? CYCLE_COMMAND : ((m_nand_ctrl & m_ale_bits) ? CYCLE_ADDRESS : CYCLE_DATA_WRITE);
    const uint8_t duts = static_cast<uint8_t>(m_active & m_ce_low);
    if (m_override == 0xFFFF) {
        uint16_t values[4];
        for (int d = 0; d < 4; ++d) values[d] = static_cast<uint16_t>(GetBE(m_regs + HostSlot(REG_DUT_ADDR0 + d), 2));
        WriteCyclePerDut(FROM_CPU, kind, duts, values);
    } else {
        WriteCycle(FROM_CPU, kind, duts, value);
    }
}

uint16_t SimSocketBoard::GangRead() {
    if (SmBusy()) Violation("processor cycle while a page operation runs");
    if (SwitchMasksSet()) ++counters.cpu_cycles_with_sm_pins;
    const uint8_t duts = m_active;
    const bool own = (m_nand_mode & 0x8) != 0;
    const uint16_t keep = static_cast<uint16_t>(~m_cmp_mask);
    const bool status = m_last_command == 0x70;
    if (status)
        ++counters.status_poll;
    else
        ++counters.data_read;
    uint16_t answer = 0;
    for (int d = 0; d < 4; ++d) {
        if (!((duts >> d) & 1)) continue;
        const uint16_t v = ((m_ce_low >> d) & 1) ? DataReadFrom(d) : 0xFFFF;
        uint8_t* data_reg = m_regs + HostSlot(REG_DUT_DATA0 + d);
        data_reg[0] = static_cast<uint8_t>(v >> 8);
        data_reg[1] = static_cast<uint8_t>(v);
        const uint16_t expected =
            own ? static_cast<uint16_t>(GetBE(m_regs + HostSlot(REG_DUT_ADDR0 + d), 2)) : m_cmp_value;
        if ((v ^ expected) & keep) answer = static_cast<uint16_t>(answer | (1u << d));
    }
    Record(FROM_CPU, status ? CYCLE_STATUS_READ : CYCLE_DATA_READ, duts, false, answer);
    return answer;
}

uint16_t SimSocketBoard::ReadbackRead() {
    ++counters.readback;
    const int d = (m_dut_select >> 8) & 3;
    const uint16_t v = ((m_ce_low >> d) & 1) ? DataReadFrom(d) : 0xFFFF;
    Record(FROM_CPU, CYCLE_DATA_READ, static_cast<uint8_t>(1u << d), false, v);
    return v;
}

// ---------------------------------------------------------------------------
// Page state machine.

void SimSocketBoard::SmReset() {
    m_sm_busy_left = 0;
    m_sm_timeouts = 0;
    m_sm_comp_q = 0;
    m_sm_biterr = 0;
}

void SimSocketBoard::SmCtrlWrite(uint32_t v) {
    const uint32_t starts = v & SM_STARTS;
    PutBE(m_regs + OFF_SM_CTRL, 4, v & ~(0xFFu | SM_STARTS));
    if (v & SM_RESET) {
        SmReset();
        return;
    }
    if (starts) SmStart(starts);
}

uint16_t SimSocketBoard::SmElement(uint32_t k, bool wide, bool second) {
    const uint32_t bytes = wide ? 2 : 1;
    if (HasSuperBoost()) {
        const uint32_t start = GetBE(m_regs + OFF_SM_START_ADDR, 4);
        const uint32_t a = (start * bytes + k * bytes) % PAGE_RAM_SIZE;
        if (!wide) return m_page_ram[a];
        return static_cast<uint16_t>((m_page_ram[a] << 8) | m_page_ram[(a + 1) % PAGE_RAM_SIZE]);
    }
    const uint8_t* base;
    uint32_t limit;
    if (!second) {
        base = m_bram1.data();
        limit = BRAM_SIZE;
    } else if (HasBram3()) {
        base = m_bram3.data();
        limit = BRAM_SIZE;
    } else {
        base = m_bram1.data() + 0x1000;
        limit = BRAM_SIZE - 0x1000;
    }
    const uint32_t off = k * bytes;
    if (off + bytes > limit) {
        Violation("page operation runs past its page buffer");
        return 0xFFFF;
    }
    return static_cast<uint16_t>(GetBE(base + off, bytes));
}

void SimSocketBoard::SmAddress(uint8_t duts, uint32_t naddr, bool second) {
    const uint8_t* set = m_bram2.data() + (second ? 0x20 : 0);
    for (uint32_t i = 0; i < naddr && i < 5; ++i) {
        const uint32_t word = GetBE(set + 4 * i, 4);
        uint16_t values[4];
        for (int d = 0; d < 4; ++d) values[d] = static_cast<uint16_t>((word >> (8 * d)) & 0xFF);
        WriteCyclePerDut(FROM_SM, CYCLE_ADDRESS, duts, values);
        ++counters.sm_cycles;
    }
}

uint8_t SimSocketBoard::SmWaitReady(uint8_t duts, uint16_t status[4]) {
    WriteCycle(FROM_SM, CYCLE_COMMAND, duts, 0x70);
    ++counters.sm_cycles;
    uint8_t pending = duts;
    uint16_t values[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (unsigned poll = 0; poll < faults.sm_ready_polls && pending; ++poll) {
        ReadCycle(FROM_SM, duts, values, 0);
        ++counters.sm_cycles;
        for (int d = 0; d < 4; ++d) {
            if (!((pending >> d) & 1)) continue;
            if (values[d] & READY) {
                status[d] = values[d];
                pending = static_cast<uint8_t>(pending & ~(1u << d));
            }
        }
    }
    return pending;
}

void SimSocketBoard::SmCompare(uint8_t duts, uint32_t words, bool wide, bool second, bool two_cycle,
                               uint32_t naddr) {
    WriteCycle(FROM_SM, CYCLE_COMMAND, duts, 0x00);
    ++counters.sm_cycles;
    SmAddress(duts, naddr, second);
    if (two_cycle) {
        WriteCycle(FROM_SM, CYCLE_COMMAND, duts, 0x30);
        ++counters.sm_cycles;
    }
    uint16_t status[4] = {0, 0, 0, 0};
    const uint8_t timeouts = SmWaitReady(duts, status);
    m_sm_timeouts = static_cast<uint8_t>(m_sm_timeouts | timeouts);
    WriteCycle(FROM_SM, CYCLE_COMMAND, duts, 0x00);
    ++counters.sm_cycles;
    const uint16_t keep = static_cast<uint16_t>(~m_cmp_mask & (wide ? 0xFFFF : 0xFF));
    unsigned errors[4] = {0, 0, 0, 0};
    uint16_t values[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (uint32_t k = 0; k < words; ++k) {
        const uint16_t expected = SmElement(k, wide, second);
        ReadCycle(FROM_SM, duts, values, 0);
        ++counters.sm_cycles;
        for (int d = 0; d < 4; ++d) {
            if (!((duts >> d) & 1)) continue;
            const uint16_t diff = static_cast<uint16_t>((values[d] ^ expected) & keep);
            if (diff) errors[d] += static_cast<unsigned>(__builtin_popcount(diff));
        }
    }
    for (int d = 0; d < 4; ++d) {
        if (!((duts >> d) & 1) || ((timeouts >> d) & 1) || errors[d] == 0) continue;
        m_sm_comp_q |= 1u << d;
        const uint32_t nibble = std::min<uint32_t>(15, ((m_sm_biterr >> (4 * d)) & 0xF) + errors[d]);
        m_sm_biterr = (m_sm_biterr & ~(0xFu << (4 * d))) | (nibble << (4 * d));
    }
}

void SimSocketBoard::SmStart(uint32_t starts) {
    if (!HasStateMachine()) {
        Violation("page operation started on an FPGA without state machine");
        return;
    }
    if (SmBusy()) Violation("page operation started while another runs");
    if (!SwitchMasksSet() && !m_sm_pins_warned) {
        m_sm_pins_warned = true;
        Violation("page operation started without the switch masks set");
    }
    ++counters.sm_ops;
    SmReset();
    const uint32_t config = GetBE(m_regs + OFF_SM_CONFIG, 4);
    const uint32_t count = GetBE(m_regs + OFF_SM_COUNT, 4);
    const uint32_t words = count & 0xFFFF;
    const bool second = (count & 0x20000000) != 0;
    const uint32_t naddr = config & 7;
    const bool two_cycle = (config & 0x10) != 0;
    const bool interleaved = (config & 0x20) != 0;
    const bool wide = (config & 0x700) == 0x400;
    if ((config & 0x700) != 0x300 && !wide) Violation("page operation started without a bus width");
    const uint8_t duts = static_cast<uint8_t>(m_active & m_ce_low);

    if (starts & 0x100) {
        WriteCycle(FROM_SM, CYCLE_COMMAND, duts, 0x80);
        ++counters.sm_cycles;
        SmAddress(duts, naddr, second);
        for (uint32_t k = 0; k < words; ++k) {
            WriteCycle(FROM_SM, CYCLE_DATA_WRITE, duts, SmElement(k, wide, second));
            ++counters.sm_cycles;
        }
        WriteCycle(FROM_SM, CYCLE_COMMAND, duts, 0x10);
        ++counters.sm_cycles;
        uint16_t status[4] = {0, 0, 0, 0};
        const uint8_t timeouts = SmWaitReady(duts, status);
        m_sm_timeouts = timeouts;
        for (int d = 0; d < 4; ++d)
            if (((duts >> d) & 1) && !((timeouts >> d) & 1) && (status[d] & 0x01)) m_sm_comp_q |= 1u << d;
        if (interleaved && timeouts != duts) SmCompare(static_cast<uint8_t>(duts & ~timeouts), words, wide, second, two_cycle, naddr);
    } else {
        SmCompare(duts, words, wide, second, two_cycle, naddr);
    }
    m_sm_busy_left = faults.sm_busy_reads;
}

// ---------------------------------------------------------------------------
// Mass-storage loader.

uint8_t SimSocketBoard::StreamByte(uint64_t pos) const {
    if (m_host == nullptr) return 0xFF;
    return pos < m_host->ImageSize() ? m_host->ImageData()[static_cast<size_t>(pos)] : 0xFF;
}

void SimSocketBoard::LoaderCtrlWrite(uint32_t v) {
    PutBE(m_regs + OFF_MS_CTRL, 4, v & ~MS_READ_ONLY);
    if (v & MS_START) LoaderStart();
}

void SimSocketBoard::LoaderStart() {
    if (!HasSuperBoost()) {
        Violation("load started on an FPGA without page RAM");
        return;
    }
    if (LoaderBusy()) Violation("load started while the loader is busy");
    const uint32_t ctrl = GetBE(m_regs + OFF_MS_CTRL, 4);
    const uint32_t sectors = ((ctrl >> 24) & 0x3F) + 1;
    const bool wrap = (ctrl & MS_WRAP) != 0;
    m_ms_errors = 0;
    ++counters.loader_loads;
    for (uint32_t s = 0; s < sectors; ++s) {
        for (uint32_t k = 0; k < SECTOR; ++k) {
            uint32_t a = m_ld_addr + k;
            if (a >= PAGE_RAM_SIZE) {
                if (!wrap) {
                    m_ms_errors |= 0x800;
                    break;
                }
                a %= PAGE_RAM_SIZE;
            }
            m_page_ram[a] = StreamByte(m_stream_ptr + k);
        }
        if (m_ms_errors) break;
        m_stream_ptr += SECTOR;
        m_ld_addr = wrap ? (m_ld_addr + SECTOR) % PAGE_RAM_SIZE : m_ld_addr + SECTOR;
        ++m_sectors_since_prime;
        ++counters.loader_sectors;
    }
    if (faults.loader_error_next) {
        m_ms_errors |= faults.loader_error_next & MS_ERRORS;
        faults.loader_error_next = 0;
    }
    m_ld_busy_left = faults.loader_busy_reads;
}

void SimSocketBoard::PrimeStream(uint64_t position) {
    uint32_t ctrl = GetBE(m_regs + OFF_MS_CTRL, 4) ^ MS_HALF;
    PutBE(m_regs + OFF_MS_CTRL, 4, ctrl);
    const uint32_t half = (ctrl & MS_HALF) ? 1 : 0;
    const uint32_t bytes = (((ctrl >> 24) & 0x3F) + 1) * SECTOR;
    const uint32_t start = half * 0x2000;
    for (uint32_t k = 0; k < bytes; ++k) m_page_ram[(start + k) % PAGE_RAM_SIZE] = StreamByte(position + k);
    m_prime_pos = position;
    m_stream_ptr = position + bytes;
    m_sectors_since_prime = 0;
    m_ld_addr = (start + bytes) % PAGE_RAM_SIZE;
    m_ld_busy_left = faults.loader_busy_reads;
}

void SimSocketBoard::StreamPositioned(int command, uint64_t position) {
    if (command == IMAGE_STREAM_ADVANCE) {
        const uint64_t expected = m_prime_pos + m_sectors_since_prime * SECTOR;
        if (position != expected) {
            char text[128];
            std::snprintf(text, sizeof text, "stream advanced to 0x%llX, loader consumed up to 0x%llX",
                          static_cast<unsigned long long>(position), static_cast<unsigned long long>(expected));
            Violation(text);
        }
    }
    PrimeStream(position);
}

}  // namespace sim
