// The NAND flash device in one socket of the simulated programmer, driven
// cycle by cycle through NandBusDevice.
//
// The model is meant to be the ground truth of end-to-end tests, so it is
// strict: a sequence a real device would not accept is recorded as a protocol
// error (counted, the last one described) and ignored, and a program or erase
// of a factory bad block is refused and recorded as a violation.  It is also
// meant to be fast: a full-device programming pass is well over a hundred
// million bus cycles, so the cycle paths do no allocation, no string work and
// no look-ups; faults are looked up once per page operation, and page storage
// is allocated once per page that holds data.
//
// Units: columns, page sizes and mark offsets are in bus words (bytes on an
// 8-bit device, 16-bit words on a 16-bit device).  A row is
// block x pages_per_block + page.
//
// Address cycles by address style (the same layout the algorithm sends):
//   style 0      column, row bits 7-0, 15-8                    (3 cycles)
//   style 1      column, row bits 7-0, 15-8, 23-16             (4 cycles)
//   styles 2, 4  column 7-0, column 15-8, row 7-0, 15-8        (4 cycles)
//   styles 3, 5, 6, 7  column 7-0, 15-8, row 7-0, 15-8, 23-16  (5 cycles)
// An erase (0x60) takes the row cycles only; the ID command (0x90) one cycle.
// Styles 0 and 1 are small-page devices: a read starts after its last address
// cycle, the single column byte is an offset from the area the read command
// selects (0x00 first half, 0x01 second half, 0x50 spare area).  Styles 2-7
// are large-page devices: a read starts with the 0x30 confirm.
//
// Busy time counts polls, not clock time: an operation with a busy time of n
// answers n status reads (and, unless switched off, n samples of the
// ready/busy line) as busy before it reads ready.
//
// Commands accepted:
//   0xFF  reset (always accepted, also while busy); leaves OTP mode
//   0x70  status; reads return the status byte until a read command
//   0x90 + 0x00  ID: manufacturer, device, then the extra ID bytes; reads past
//         the last ID byte answer 0x00
//   0x00 (0x01, 0x50 on small pages) + address [+ 0x30]  page read into the
//         page register, data output from the column given.  A read command
//         without address cycles (after a status read) returns to data output
//         at the current column; so does 0x00 0x30 without address cycles on a
//         large-page device.
//   0x80 + address + data + 0x10  page program from the column given; bits
//         can only be cleared (new = old AND data)
//   0x60 + row address + 0xD0  block erase (every word 0xFF)
// While busy only 0x70 and 0xFF are accepted.  CE high ends an unfinished
// sequence (counted in aborted_sequences, not an error); a new read or ID
// command does too.  A program or erase sequence ended by anything but its
// confirm (or a reset, or CE high) is a protocol error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/NandBusDevice.h"

namespace sim {

// One OTP area: after its entry command cycles the device addresses OTP pages
// instead of the array, until the next reset.
struct SimNandOtpArea {
    // Command bytes that enter the area.  The first must not be a command the
    // device otherwise knows.
    std::vector<uint8_t> entry_commands;
    // Command that starts an OTP page read after its address; 0 = the read
    // starts after the last address cycle.
    uint8_t read_confirm = 0x30;
    // Command that programs an OTP page after its data (nonzero).
    uint8_t program_confirm = 0x10;
    // Rows that hold OTP pages; empty = every row of the array's range.
    std::vector<uint32_t> rows;
};

enum class SimNandReadStyle {
    kAuto,       // by address style: 0 and 1 immediate, 2-7 confirmed
    kConfirmed,  // a read starts with 0x30
    kImmediate,  // a read starts after its last address cycle
};

struct SimNandConfig {
    // Geometry.
    uint32_t blocks = 1024;
    uint32_t pages_per_block = 64;
    uint32_t main_words = 2048;
    uint32_t spare_words = 64;
    unsigned bus_width = 8;  // 8 or 16
    unsigned ale_style = 2;  // 0-7
    SimNandReadStyle read_style = SimNandReadStyle::kAuto;

    // Identity and status byte.
    uint8_t mfg_id = 0x98;
    uint8_t dev_id = 0xA1;
    std::vector<uint8_t> extra_id;  // ID bytes after the device ID
    uint8_t ready_bit = 0x40;
    bool write_protected = false;   // status bit 7 clear; program and erase refused

    // Busy times in polls (0 = ready at once).
    uint32_t reset_busy_polls = 0;
    uint32_t read_busy_polls = 0;
    uint32_t program_busy_polls = 0;
    uint32_t erase_busy_polls = 0;
    uint32_t otp_busy_polls = 0;
    // Each sample of the ready/busy line counts as a poll, so a board that
    // waits on the line rather than on status reads also sees the device
    // become ready.
    bool busy_line_counts_as_poll = true;

    // CE high ends an unfinished command sequence.  Off models a device that
    // keeps its sequence across a CE pulse.
    bool ce_high_aborts_sequence = true;

    // Factory bad blocks: each carries mark_words zero words from
    // bb_mark_offset of the spare area on every page of bb_mark_pages.
    std::vector<uint32_t> factory_bad_blocks;
    std::vector<uint32_t> bb_mark_pages{0, 1};
    uint32_t bb_mark_offset = 0;
    uint32_t bb_mark_words = 1;
    // Status fail bit after a refused program or erase of a factory bad block
    // (a real part may report either).
    bool bad_block_ops_fail = false;

    // False: an empty socket.  Nothing drives the bus: every read answers all
    // ones of the bus width, cycles are counted but do nothing, the
    // ready/busy line reads ready.
    bool present = true;

    std::vector<SimNandOtpArea> otp;

    // Depth of the cycle trace (0 = off).
    size_t trace_depth = 0;

    // The device the module serves: 1024 blocks of 64 pages of 2048 + 64
    // bytes, 8-bit, ID 0x98 0xA1, address style 2, mark at spare offset 0.
    // Factory marks sit on pages 0 and 1 and on the last page of a block,
    // the page the algorithm reads for this part.
    static SimNandConfig ServedDevice();
};

// The pages of a block that carry a bad-block mark for a device definition's
// DevFlags (bits 0x70; none set = pages 0 and 1), in the order the algorithm
// reads them.  For setting bb_mark_pages.
std::vector<uint32_t> BadBlockMarkPages(uint32_t dev_flags, uint32_t pages_per_block);

struct SimNandCounters {
    // Bus cycles as the board delivered them.
    uint64_t ce_changes = 0;
    uint64_t commands = 0;
    uint64_t address_cycles = 0;
    uint64_t data_writes = 0;
    uint64_t read_cycles = 0;   // every read cycle
    uint64_t data_reads = 0;    // reads of page data
    uint64_t status_reads = 0;  // reads of the status byte
    uint64_t id_reads = 0;      // reads of ID bytes
    uint64_t stray_reads = 0;   // reads with no data to give (no output
                                // selected, or past the page register): all ones
    // Operations.
    uint64_t resets = 0;
    uint64_t page_reads = 0;    // array pages loaded into the page register
    uint64_t programs = 0;      // array page programs started (good blocks)
    uint64_t erases = 0;        // block erases started (good blocks)
    uint64_t otp_reads = 0;
    uint64_t otp_programs = 0;
    uint64_t resets_while_busy = 0;  // a reset that cut a busy operation short
    uint64_t aborted_sequences = 0;  // unfinished sequences dropped
    uint64_t write_protect_refusals = 0;
    uint64_t fault_hits = 0;         // injected faults that took effect
    // Problems.
    uint64_t protocol_errors = 0;
    uint64_t violations = 0;
};

// Something a device was asked to do that a correct job never asks: a
// program or erase of a factory bad block (refused), an address beyond the
// device (also a protocol error; nothing happens), or a second program of a
// page since its block was last erased (carried out, bits AND together, as
// a real part would; set-up writes with WritePage count as programs).
struct SimNandViolation {
    enum Op : uint8_t { kProgram, kErase, kRead };
    enum Kind : uint8_t { kFactoryBad, kBeyondDevice, kProgrammedTwice };
    Op op;
    uint32_t block;
    uint32_t page;
    Kind kind = kFactoryBad;
};

struct SimNandTraceEntry {
    enum Kind : uint8_t { kCeLow, kCeHigh, kCommand, kAddress, kDataWrite, kDataRead };
    Kind kind;
    uint16_t value;  // the byte or word on the bus (the value read for kDataRead)
};

class SimNandDevice final : public NandBusDevice {
public:
    // Operations that can be made to hang (InjectStuckBusy).
    enum StuckOp : unsigned {
        kStuckReset = 1,
        kStuckRead = 2,
        kStuckProgram = 4,
        kStuckErase = 8,
        kStuckAll = 15,
    };

    // Throws std::invalid_argument for a configuration the model cannot
    // serve (geometry that the address cycles cannot reach, marks outside a
    // page, an OTP entry that starts with a known command).
    explicit SimNandDevice(const SimNandConfig& config = SimNandConfig());
    ~SimNandDevice() override;
    SimNandDevice(const SimNandDevice&) = delete;
    SimNandDevice& operator=(const SimNandDevice&) = delete;

    // ---- The bus ----
    void ChipEnable(bool low) override;
    void CommandCycle(uint8_t command) override;
    void AddressCycle(uint8_t address) override;
    // Data cycles are most of a job's bus traffic: the plain case (a page
    // register transfer inside the page, no trace) is inline, the rest out
    // of line.
    void DataWriteCycle(uint16_t value) override {
        if (present_ && ce_low_ && seq_ == Seq::kProgram && addr_done_ && col_ < page_words_ && trace_.empty()) {
            ++counters_.data_writes;
            StoreWord(value);
            return;
        }
        DataWriteCycleSlow(value);
    }
    uint16_t DataReadCycle() override {
        if (present_ && ce_low_ && out_ == Out::kData && !IsBusy() && col_ < page_words_ && trace_.empty()) {
            ++counters_.read_cycles;
            ++counters_.data_reads;
            return LoadWord();
        }
        return DataReadCycleSlow();
    }
    bool Busy() const override;
    unsigned BusWidth() const override;

    // ---- Geometry ----
    const SimNandConfig& config() const { return config_; }
    uint32_t page_words() const { return page_words_; }
    uint32_t page_bytes() const { return page_bytes_; }
    uint32_t rows() const { return rows_; }

    // ---- The array, for test set-up and device dumps (no counters, no
    // violations, no faults).  Page bytes are main then spare; a 16-bit word
    // is stored low byte first.  Out-of-range blocks or pages throw
    // std::out_of_range. ----
    std::vector<uint8_t> ReadPage(uint32_t block, uint32_t page) const;
    // The page's bytes, or null when the page is erased (all 0xFF).
    const uint8_t* PageData(uint32_t block, uint32_t page) const;
    uint16_t ReadWord(uint32_t block, uint32_t page, uint32_t word) const;
    bool IsPageErased(uint32_t block, uint32_t page) const;
    // Replaces the page's content; bytes past `size` read 0xFF.
    void WritePage(uint32_t block, uint32_t page, const uint8_t* data, size_t size);
    void WritePage(uint32_t block, uint32_t page, const std::vector<uint8_t>& data) {
        WritePage(block, page, data.data(), data.size());
    }
    void EraseBlockDirect(uint32_t block);
    // Pages that hold storage (programmed with data, not erased since).
    size_t WrittenPages() const { return written_pages_; }
    bool IsFactoryBad(uint32_t block) const;
    // OTP pages of area `area` by row; an unwritten page reads 0xFF.
    std::vector<uint8_t> ReadOtpPage(size_t area, uint32_t row) const;
    bool InOtpMode() const { return otp_mode_ >= 0; }

    // ---- Fault injection (until ClearFaults) ----
    // Every program of the page sets the status fail bit; the first
    // `words_written` words of the page register are programmed, the rest
    // of the page is left as it was (0 = nothing is written).
    void InjectProgramFail(uint32_t block, uint32_t page, uint32_t words_written = 0);
    // Every erase of the block sets the status fail bit and leaves the block
    // as it was.
    void InjectEraseFail(uint32_t block);
    // Bits of the page (bit b of word w is position w x bus width + b) read
    // inverted each time the page is read; the stored page is not changed.
    void InjectBitFlips(uint32_t block, uint32_t page, const std::vector<uint32_t>& bits);
    // The next operation of a kind in `ops` leaves the device busy for good
    // (a reset does not help).
    void InjectStuckBusy(unsigned ops = kStuckAll);
    // The device is busy from now on, for good.
    void SetStuckBusy();
    // ID byte `index` (0 manufacturer, 1 device, 2... extra) reads `value`.
    void InjectWrongId(unsigned index, uint8_t value);
    void SetPresent(bool present);
    void SetWriteProtected(bool wp);
    void ClearFaults();

    // ---- Observation ----
    const SimNandCounters& counters() const { return counters_; }
    void ResetCounters();
    uint64_t protocol_errors() const { return counters_.protocol_errors; }
    // The last protocol error ("" when there was none), with the cycle number
    // and the last command.
    std::string LastProtocolError() const;
    const std::vector<SimNandViolation>& violations() const { return violations_; }
    void ClearViolations();
    // The status byte as a status read would answer it (without counting a poll).
    uint8_t StatusByte() const;
    // Trace of the last `depth` cycles (0 switches it off and drops it).
    void SetTraceDepth(size_t depth);
    std::vector<SimNandTraceEntry> Trace() const;  // oldest first
    std::string TraceText() const;                  // one line per cycle

private:
    enum class Seq : uint8_t { kNone, kRead, kProgram, kErase, kId };
    enum class Out : uint8_t { kNone, kData, kStatus, kId };

    struct PageFault {
        uint32_t row;
        uint32_t words;
    };
    struct BitFlips {
        uint32_t row;
        std::vector<uint32_t> bits;
    };
    struct OtpPage {
        uint32_t row;
        std::unique_ptr<uint8_t[]> data;
    };

    bool IsBusy() const { return stuck_ || busy_left_ != 0; }
    // The page register's word at the column (low byte first), then the
    // next column.
    void StoreWord(uint16_t value) {
        if (bus16_) {
            reg_[2 * size_t(col_)] = uint8_t(value);
            reg_[2 * size_t(col_) + 1] = uint8_t(value >> 8);
        } else {
            reg_[col_] = uint8_t(value);
        }
        ++col_;
    }
    uint16_t LoadWord() {
        const uint16_t v = bus16_ ? uint16_t(reg_[2 * size_t(col_)] | (reg_[2 * size_t(col_) + 1] << 8)) : reg_[col_];
        ++col_;
        return v;
    }
    void DataWriteCycleSlow(uint16_t value);
    uint16_t DataReadCycleSlow();
    void StartBusy(uint32_t polls, unsigned op);
    void Error(const char* what, uint16_t value);
    void Record(SimNandTraceEntry::Kind kind, uint16_t value);
    uint16_t AllOnes() const { return bus16_ ? 0xFFFF : 0x00FF; }
    void EndSequence(bool by_new_command);
    bool OtpEntryStep(uint8_t command);
    void StartSequence(Seq seq, uint8_t command, unsigned cycles);
    void AddressComplete();
    uint32_t ParseColumn() const;
    uint32_t ParseRow(unsigned first) const;
    void LoadPage();
    void Program();
    void Erase();
    void ProgramInto(std::unique_ptr<uint8_t[]>& page, size_t bytes, bool count_written);
    void CheckPlace(uint32_t block, uint32_t page) const;
    OtpPage* FindOtpPage(size_t area, uint32_t row);

    SimNandConfig config_;
    bool bus16_;
    bool small_page_;
    bool immediate_read_;
    unsigned col_cycles_;
    unsigned row_cycles_;
    uint32_t page_words_;
    uint32_t page_bytes_;
    uint32_t rows_;

    std::vector<std::unique_ptr<uint8_t[]>> pages_;  // by row; null = erased
    std::vector<uint8_t> programmed_;                // by row: programmed since the last erase
    size_t written_pages_ = 0;
    std::vector<uint8_t> factory_bad_;               // by block
    std::unique_ptr<uint8_t[]> reg_;                 // the page register
    std::vector<uint8_t> id_;                        // ID bytes as read

    // Bus state.
    bool present_;
    bool ce_low_ = false;
    Seq seq_ = Seq::kNone;
    uint8_t seq_cmd_ = 0;
    unsigned addr_count_ = 0;
    unsigned addr_expected_ = 0;
    uint8_t addr_[8] = {};
    bool addr_done_ = false;
    uint32_t seq_row_ = 0;
    uint32_t seq_col_ = 0;
    uint32_t area_base_ = 0;  // small-page read area
    Out out_ = Out::kNone;
    uint32_t col_ = 0;        // data column of the page register
    uint32_t reg_row_ = 0;
    bool reg_valid_ = false;  // the register holds a page read
    unsigned id_index_ = 0;
    bool fail_bit_ = false;
    bool write_protected_;
    mutable uint32_t busy_left_ = 0;
    bool busy_op_ = false;    // the busy time belongs to a program or erase
    bool stuck_ = false;
    unsigned stuck_ops_ = 0;
    uint8_t last_command_ = 0;

    // OTP.
    int otp_mode_ = -1;
    std::vector<size_t> otp_progress_;
    std::vector<std::vector<OtpPage>> otp_pages_;
    bool seq_otp_ = false;

    // Faults.
    std::vector<PageFault> program_faults_;
    std::vector<uint32_t> erase_faults_;
    std::vector<BitFlips> bit_flips_;

    // Observation.
    SimNandCounters counters_;
    std::vector<SimNandViolation> violations_;
    const char* last_error_ = nullptr;
    uint16_t last_error_value_ = 0;
    uint8_t last_error_command_ = 0;
    uint64_t last_error_cycle_ = 0;
    std::vector<SimNandTraceEntry> trace_;
    size_t trace_head_ = 0;
    size_t trace_count_ = 0;
};

}  // namespace sim
