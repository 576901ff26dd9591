/*
 * Simulates a NAND flash chip at the level of single bus cycles. Command and address bytes build
 * up a sequence in seq_ and addr_; a complete address or a confirm command then loads a page into
 * the register reg_, programs a page from it or erases a block. An operation that is carried out
 * starts a busy time, which status reads count down. Pages are stored sparsely, with a null
 * pointer for an erased page. Direct access methods reach the same pages without bus traffic,
 * injected faults alter results, and counters, violations and a trace ring record what happened.
 */
#include "sim/SimNandDevice.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

// Commands the device knows in some form; an OTP entry may not start with one
// of them, or it could not be told from ordinary traffic.
bool IsKnownCommand(uint8_t c) {
    switch (c) {
    case 0x00: case 0x01: case 0x10: case 0x30: case 0x50: case 0x60:
    case 0x70: case 0x80: case 0x90: case 0xD0: case 0xFF:
        return true;
    default:
        return false;
    }
}

// Styles 0 and 1 are the small-page ones; the constructor uses the same limit for small_page_, and
// the two must agree because ParseColumn reads one or two bytes accordingly.
unsigned ColumnCycles(unsigned style) { return style <= 1 ? 1 : 2; }

// Two row bytes reach 65536 pages, three reach 16777216. The constructor refuses a geometry with
// more pages than that.
unsigned RowCycles(unsigned style) {
    switch (style) {
    case 0: case 2: case 4:
        return 2;
    default:
        return 3;
    }
}

std::unique_ptr<uint8_t[]> NewPage(size_t bytes) {
    // Not value-initialised: every caller fills the whole page.
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
}

bool AllErased(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0xFF) return false;
    }
    return true;
}

}  // namespace

SimNandConfig SimNandConfig::ServedDevice() {
    SimNandConfig c;
    // The last mark page is computed from the default pages_per_block, so a caller who changes
    // that value afterwards must set this list again.
    c.bb_mark_pages = {0, 1, c.pages_per_block - 1};
    return c;
}

// Turns flag bits into the pages of a block that carry the bad-block mark: 0x40 selects the first
// page, 0x20 the last but one and 0x10 the last. With 64 pages per block, 0x70 gives 0, 62 and 63,
// and 0x50 gives 0 and 63. Without these bits the first two pages are used.
std::vector<uint32_t> BadBlockMarkPages(uint32_t dev_flags, uint32_t pages_per_block) {
    const uint32_t bits = dev_flags & 0x70;
    if (bits == 0) return {0, 1};
    unsigned count = 0;
    for (uint32_t b = 0x10; b <= 0x40; b <<= 1) {
        if (bits & b) ++count;
    }
    std::vector<uint32_t> pages;
    // There is one turn for each set bit, and the order of the tests keeps the list ascending:
    // first page at the start, last page in the final turn, last but one in between.
    for (unsigned n = 0; n < count; ++n) {
        if ((bits & 0x40) && n == 0) {
            pages.push_back(0);
        } else if ((bits & 0x10) && n == count - 1) {
            pages.push_back(pages_per_block - 1);
        } else if (bits & 0x20) {
            pages.push_back(pages_per_block - 2);
        } else {
            pages.push_back(n);
        }
    }
    return pages;
}

SimNandDevice::SimNandDevice(const SimNandConfig& config)
    : config_(config),
      bus16_(config.bus_width == 16),
      small_page_(config.ale_style <= 1),
      write_protected_(config.write_protected) {
    if (config_.bus_width != 8 && config_.bus_width != 16)
        throw std::invalid_argument("SimNandDevice: bus width must be 8 or 16");
    if (config_.ale_style > 7) throw std::invalid_argument("SimNandDevice: address style must be 0-7");
    if (config_.blocks == 0 || config_.pages_per_block == 0 || config_.main_words == 0)
        throw std::invalid_argument("SimNandDevice: empty geometry");
    col_cycles_ = ColumnCycles(config_.ale_style);
    row_cycles_ = RowCycles(config_.ale_style);
    // Widened to 64 bits before multiplying, so a large geometry cannot wrap and slip past the
    // limit below. With two row cycles, 2048 blocks of 32 pages just fit.
    const uint64_t rows = uint64_t(config_.blocks) * config_.pages_per_block;
    if (rows > (uint64_t(1) << (8 * row_cycles_)))
        throw std::invalid_argument("SimNandDevice: the row address cycles cannot reach every page");
    const uint64_t words = uint64_t(config_.main_words) + config_.spare_words;
    // A small page has one column byte added to a base of 0, 256 or main_words, which limits main
    // to 512 words and spare to 256. Two column bytes reach 65536 words.
    if (small_page_ ? (config_.main_words > 512 || config_.spare_words > 256) : words > 0x10000)
        throw std::invalid_argument("SimNandDevice: the column address cycles cannot reach every word");
    rows_ = uint32_t(rows);
    page_words_ = uint32_t(words);
    page_bytes_ = page_words_ * (config_.bus_width / 8);
    // An immediate read loads the page as soon as the address is complete; otherwise the load
    // waits for 0x30. Automatic choice makes small pages immediate.
    immediate_read_ = config_.read_style == SimNandReadStyle::kImmediate ||
                      (config_.read_style == SimNandReadStyle::kAuto && small_page_);
    present_ = config_.present;

    // The slots start out null, which means erased, so a large device takes page memory only for
    // pages that hold data.
    pages_.resize(rows_);
    // Kept apart from pages_, because a page programmed with all ones has no storage but still
    // counts as programmed.
    programmed_.assign(rows_, 0);
    factory_bad_.assign(config_.blocks, 0);
    reg_ = NewPage(page_bytes_);
    std::memset(reg_.get(), 0xFF, page_bytes_);
    id_.assign({config_.mfg_id, config_.dev_id});
    id_.insert(id_.end(), config_.extra_id.begin(), config_.extra_id.end());

    // The mark settings are checked only when there are factory-bad blocks to mark.
    if (!config_.factory_bad_blocks.empty()) {
        if (config_.bb_mark_words == 0 ||
            uint64_t(config_.bb_mark_offset) + config_.bb_mark_words > config_.spare_words)
            throw std::invalid_argument("SimNandDevice: bad-block mark outside the spare area");
        for (uint32_t p : config_.bb_mark_pages) {
            if (p >= config_.pages_per_block)
                throw std::invalid_argument("SimNandDevice: bad-block mark page outside the block");
        }
    }
    const size_t bpw = config_.bus_width / 8;
    for (uint32_t b : config_.factory_bad_blocks) {
        if (b >= config_.blocks) throw std::invalid_argument("SimNandDevice: factory bad block outside the device");
        factory_bad_[b] = 1;
        for (uint32_t p : config_.bb_mark_pages) {
            std::unique_ptr<uint8_t[]>& page = pages_[b * config_.pages_per_block + p];
            // A block listed twice, or a page already created, is not counted again:
            // written_pages_ follows the number of non-null slots.
            if (!page) {
                page = NewPage(page_bytes_);
                std::memset(page.get(), 0xFF, page_bytes_);
                ++written_pages_;
            }
            // Word positions become byte positions through bpw: 1024 main words on a 16-bit bus
            // and a mark offset of 0 put the mark at byte 2048.
            std::memset(page.get() + (config_.main_words + config_.bb_mark_offset) * bpw, 0x00,
                        config_.bb_mark_words * bpw);
        }
    }

    for (const SimNandOtpArea& area : config_.otp) {
        if (area.entry_commands.empty() || IsKnownCommand(area.entry_commands[0]))
            throw std::invalid_argument("SimNandDevice: an OTP entry must start with a command of its own");
        if (area.program_confirm == 0) throw std::invalid_argument("SimNandDevice: OTP program confirm missing");
        for (uint32_t r : area.rows) {
            if (r >= rows_) throw std::invalid_argument("SimNandDevice: OTP row outside the device");
        }
    }
    // One progress counter for each OTP area, used by OtpEntryStep with the same index as
    // config_.otp.
    otp_progress_.assign(config_.otp.size(), 0);
    otp_pages_.resize(config_.otp.size());

    SetTraceDepth(config_.trace_depth);
}

SimNandDevice::~SimNandDevice() = default;

unsigned SimNandDevice::BusWidth() const { return config_.bus_width; }

// ---------------------------------------------------------------------------
// Bus cycles

void SimNandDevice::ChipEnable(bool low) {
    ++counters_.ce_changes;
    if (!trace_.empty()) Record(low ? SimNandTraceEntry::kCeLow : SimNandTraceEntry::kCeHigh, 0);
    // Absent devices still count and trace the cycle, but none of their state moves. The other bus
    // cycles follow the same rule.
    if (!present_) return;
    ce_low_ = low;
    if (low || !config_.ce_high_aborts_sequence) return;
    // Raising CE drops the sequence without a protocol error, even for an unconfirmed program.
    // Half-finished OTP entries are forgotten as well.
    EndSequence(false);
    std::fill(otp_progress_.begin(), otp_progress_.end(), 0);
}

// Decodes in a fixed order: presence, CE, busy, OTP entry, the confirms of an active OTP area,
// then the ordinary commands. A command taken at one stage does not reach the next, so moving a
// stage changes which meaning wins.
void SimNandDevice::CommandCycle(uint8_t c) {
    ++counters_.commands;
    if (!trace_.empty()) Record(SimNandTraceEntry::kCommand, c);
    if (!present_) return;
    if (!ce_low_) {
        Error("command cycle with CE high", c);
        return;
    }
    // While an operation runs, only status (0x70) and reset (0xFF) get through; others are
    // reported and have no effect.
    if (IsBusy() && c != 0x70 && c != 0xFF) {
        Error("command while busy", c);
        last_command_ = c;
        return;
    }
    // Entry sequences are tried first because their later bytes may equal ordinary commands, which
    // the switch would otherwise carry out.
    if (!otp_progress_.empty() && OtpEntryStep(c)) {
        last_command_ = c;
        return;
    }
    if (otp_mode_ >= 0) {
        // In OTP mode the area's own confirm commands start its operations.
        const SimNandOtpArea& area = config_.otp[size_t(otp_mode_)];
        if (seq_ == Seq::kRead && addr_done_ && area.read_confirm != 0 && c == area.read_confirm) {
            LoadPage();
            last_command_ = c;
            return;
        }
        if (seq_ == Seq::kProgram && addr_done_ && c == area.program_confirm) {
            Program();
            last_command_ = c;
            return;
        }
        // The area's own confirms have returned above, so 0x30 or 0x10 arriving here is not one of
        // them. Commands such as 0x00, 0x80, 0x70 and 0xFF fall through to the ordinary switch.
        if ((c == 0x30 || c == 0x10) && addr_done_) {
            Error("confirm command that the OTP area does not take", c);
            last_command_ = c;
            return;
        }
        if (c == 0x60) {
            Error("erase in OTP mode", c);
            last_command_ = c;
            return;
        }
    }

    switch (c) {
    case 0xFF:
        // Tested before busy_op_ is cleared below. The flag is set by Program and Erase and
        // cleared by LoadPage, so a reset during a read is not counted.
        if (IsBusy() && busy_op_) ++counters_.resets_while_busy;
        EndSequence(false);
        out_ = Out::kNone;
        reg_valid_ = false;
        fail_bit_ = false;
        // A reset is the way back from OTP mode to the main array over the bus.
        otp_mode_ = -1;
        area_base_ = 0;
        busy_op_ = false;
        ++counters_.resets;
        // The reset itself takes time, so the busy count of the interrupted operation is replaced,
        // not added to.
        StartBusy(config_.reset_busy_polls, kStuckReset);
        break;
    case 0x70:
        // The column and the page register stay as they are, so after polling the status a plain
        // 0x00 can go back to data output.
        EndSequence(true);
        out_ = Out::kStatus;
        break;
    case 0x00:
    case 0x01:
    case 0x50:
        // The commands 0x01 and 0x50 move the column base of small pages; 0x01, which selects the
        // second 256 words, also needs an 8-bit bus.
        if (c != 0x00 && (!small_page_ || (c == 0x01 && bus16_))) {
            Error("unknown command", c);
            break;
        }
        EndSequence(true);
        // The base is added to the single column byte later: with 512 main words, 0x50 followed by
        // column 5 means word 517.
        if (small_page_) area_base_ = c == 0x00 ? 0 : c == 0x01 ? 256 : config_.main_words;
        StartSequence(Seq::kRead, c, col_cycles_ + row_cycles_);
        // Without address cycles this returns to data output at the current
        // column; the first address cycle starts a new read instead.
        out_ = reg_valid_ ? Out::kData : Out::kNone;
        break;
    case 0x30:
        if (small_page_) {
            Error("unknown command", c);
        } else if (seq_ == Seq::kRead && addr_done_) {
            LoadPage();
        } else if (seq_ == Seq::kRead && addr_count_ == 0) {
            // 0x30 directly after 0x00, with no address between them, resumes output of the loaded
            // page. Nothing is read from the array and no busy time starts.
            seq_ = Seq::kNone;
            if (reg_valid_) {
                out_ = Out::kData;
            } else {
                Error("0x30 with no page in the page register", c);
            }
        } else {
            Error("0x30 without a complete read address", c);
        }
        break;
    case 0x80:
        EndSequence(true);
        StartSequence(Seq::kProgram, c, col_cycles_ + row_cycles_);
        // The register takes the new data over all ones.
        std::memset(reg_.get(), 0xFF, page_bytes_);
        // The old page is gone from the register, so a later 0x00 must not offer these bytes as
        // read data.
        reg_valid_ = false;
        out_ = Out::kNone;
        col_ = 0;
        break;
    case 0x10:
        if (seq_ == Seq::kProgram && addr_done_) {
            Program();
        } else {
            Error("0x10 without 0x80 and a complete address", c);
        }
        break;
    case 0x60:
        EndSequence(true);
        // An erase takes row bytes only; there is no column to send.
        StartSequence(Seq::kErase, c, row_cycles_);
        out_ = Out::kNone;
        break;
    case 0xD0:
        if (seq_ == Seq::kErase && addr_done_) {
            Erase();
        } else {
            Error("0xD0 without 0x60 and a complete row address", c);
        }
        break;
    case 0x90:
        EndSequence(true);
        StartSequence(Seq::kId, c, 1);
        out_ = Out::kNone;
        break;
    default:
        Error("unknown command", c);
        break;
    }
    // Updated after the switch, so that Error can report the command that came before the
    // offending one.
    last_command_ = c;
}

void SimNandDevice::AddressCycle(uint8_t a) {
    ++counters_.address_cycles;
    if (!trace_.empty()) Record(SimNandTraceEntry::kAddress, a);
    if (!present_) return;
    if (!ce_low_) {
        Error("address cycle with CE high", a);
        return;
    }
    if (IsBusy()) {
        Error("address cycle while busy", a);
        return;
    }
    if (seq_ == Seq::kNone) {
        Error("address cycle outside a command", a);
        return;
    }
    if (addr_done_) {
        Error("too many address cycles", a);
        return;
    }
    // The first address byte shows that 0x00 starts a new read and does not resume the old output.
    if (addr_count_ == 0 && seq_ == Seq::kRead) out_ = Out::kNone;
    addr_[addr_count_++] = a;
    // The last expected byte may already start a page load, so the caller can find the device busy
    // right after this cycle.
    if (addr_count_ == addr_expected_) AddressComplete();
}

void SimNandDevice::DataWriteCycleSlow(uint16_t value) {
    ++counters_.data_writes;
    if (!trace_.empty()) Record(SimNandTraceEntry::kDataWrite, value);
    if (!present_) return;
    if (!ce_low_) {
        Error("data write with CE high", value);
        return;
    }
    // Data is accepted only between a complete program address and its confirm; otherwise the word
    // is reported and dropped, and the register keeps its contents.
    if (seq_ != Seq::kProgram || !addr_done_) {
        Error("data input without 0x80 and a complete address", value);
        return;
    }
    if (col_ >= page_words_) {
        Error("data input past the end of the page", value);
        return;
    }
    StoreWord(value);
}

uint16_t SimNandDevice::DataReadCycleSlow() {
    ++counters_.read_cycles;
    uint16_t v;
    if (!present_) {
        v = AllOnes();
    } else if (!ce_low_) {
        Error("read cycle with CE high", 0);
        v = AllOnes();
    } else {
        switch (out_) {
        case Out::kData:
            if (IsBusy()) {
                Error("data read while busy", 0);
                v = AllOnes();
            } else if (col_ >= page_words_) {
                // Past the page register a real part drives undefined data;
                // the algorithm's dummy reads land here.  Not an error.
                ++counters_.stray_reads;
                v = AllOnes();
            } else {
                ++counters_.data_reads;
                v = LoadWord();
            }
            break;
        case Out::kStatus:
            ++counters_.status_reads;
            // The status is taken before the count drops. A busy time of 3 is thus used up by
            // three status reads, unless the device is stuck, where the count stands still.
            v = StatusByte();
            if (!stuck_ && busy_left_ != 0) --busy_left_;
            break;
        case Out::kId:
            ++counters_.id_reads;
            // Reading past the last ID byte gives zeros; the index goes back to the start when the
            // ID address is sent again.
            v = id_index_ < id_.size() ? id_[id_index_] : 0x00;
            ++id_index_;
            break;
        default:
            // No output selected (after a reset, say): undefined data, as on
            // a real part; the algorithm's dummy reads land here.
            ++counters_.stray_reads;
            v = AllOnes();
            break;
        }
    }
    if (!trace_.empty()) Record(SimNandTraceEntry::kDataRead, v);
    return v;
}

bool SimNandDevice::Busy() const {
    if (!present_) return false;
    if (stuck_) return true;
    if (busy_left_ == 0) return false;
    // Although the method is const, asking can shorten the busy time. Without this, a loop that
    // watches only the busy line would not end. A count of 2 gives true twice, then false.
    if (config_.busy_line_counts_as_poll) --busy_left_;
    return true;
}

// Bit 7 is set when the device is not write-protected. The ready bit and the fail bit appear only
// after the busy time, so a failure cannot be seen early.
uint8_t SimNandDevice::StatusByte() const {
    uint8_t s = write_protected_ ? 0x00 : 0x80;
    if (!IsBusy()) {
        s |= config_.ready_bit;
        if (fail_bit_) s |= 0x01;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Sequences and operations

void SimNandDevice::StartBusy(uint32_t polls, unsigned op) {
    busy_left_ = polls;
    // A fault for this kind of operation makes the device stay busy whatever the poll count is;
    // the hit is counted each time such an operation starts.
    if (stuck_ops_ & op) {
        stuck_ = true;
        ++counters_.fault_hits;
    }
}

void SimNandDevice::StartSequence(Seq seq, uint8_t command, unsigned cycles) {
    seq_ = seq;
    seq_cmd_ = command;
    addr_count_ = 0;
    addr_expected_ = cycles;
    addr_done_ = false;
    // The mode is noted at the start, so that the address check, load and program of one sequence
    // agree on whether it addresses an OTP area.
    seq_otp_ = otp_mode_ >= 0;
}

// Drops the running sequence. A lone 0x00 without address bytes is a normal way to resume output
// and is not counted as aborted. An unconfirmed program or erase is an error only when a new
// command ends it, not on reset or CE high.
void SimNandDevice::EndSequence(bool by_new_command) {
    if (seq_ == Seq::kNone) return;
    const bool started = seq_ != Seq::kRead || addr_count_ > 0;
    if (started) ++counters_.aborted_sequences;
    if (by_new_command && (seq_ == Seq::kProgram || seq_ == Seq::kErase))
        Error("program or erase sequence ended before its confirm", seq_cmd_);
    seq_ = Seq::kNone;
    addr_count_ = 0;
    addr_done_ = false;
}

// Follows the entry sequences of all areas in parallel and returns true when the command belongs
// to one. For an entry of X then Y, X sets progress to 1 and Y completes it; a second X instead of
// Y starts again at 1.
bool SimNandDevice::OtpEntryStep(uint8_t c) {
    bool consumed = false;
    bool broken = false;
    for (size_t i = 0; i < otp_progress_.size(); ++i) {
        const std::vector<uint8_t>& entry = config_.otp[i].entry_commands;
        size_t& progress = otp_progress_[i];
        if (entry[progress] == c) {
            ++progress;
        } else if (progress > 0) {
            broken = true;
            progress = entry[0] == c ? 1 : 0;
        }
        // Progress of 0 means that this area did not take the command; another area still may.
        if (progress == 0) continue;
        consumed = true;
        if (progress == entry.size()) {
            // Clearing all counters stops other areas that share the same beginning from
            // continuing. If two complete on one command, the first in the list wins.
            std::fill(otp_progress_.begin(), otp_progress_.end(), 0);
            EndSequence(true);
            otp_mode_ = int(i);
            out_ = Out::kNone;
            return true;
        }
    }
    // The broken entry is reported, but false is returned, so the command is still decoded as an
    // ordinary one.
    if (broken && !consumed) Error("incomplete OTP entry sequence", c);
    return consumed;
}

uint32_t SimNandDevice::ParseColumn() const {
    if (small_page_) return addr_[0] + area_base_;
    // Low byte first: 0x10 then 0x08 is column 0x0810, which is 2064.
    return uint32_t(addr_[0]) | (uint32_t(addr_[1]) << 8);
}

uint32_t SimNandDevice::ParseRow(unsigned first) const {
    uint32_t row = 0;
    // Low byte first as well: 0x41 then 0x02 is row 577, which with 64 pages per block is block 9,
    // page 1.
    for (unsigned i = 0; i < row_cycles_; ++i) row |= uint32_t(addr_[first + i]) << (8 * i);
    return row;
}

// Called from AddressCycle with the last expected byte. It checks where the address points and
// either starts ID output, loads a page, sets the column for data input, or leaves the sequence
// waiting for its confirm.
void SimNandDevice::AddressComplete() {
    addr_done_ = true;
    if (seq_ == Seq::kId) {
        // The ID needs no confirm, so the sequence ends here and the following read cycles deliver
        // ID bytes.
        seq_ = Seq::kNone;
        addr_done_ = false;
        if (addr_[0] == 0x00) {
            out_ = Out::kId;
            id_index_ = 0;
        } else {
            Error("unsupported ID address", addr_[0]);
        }
        return;
    }
    const bool row_only = seq_ == Seq::kErase;
    // An erase address has its row in the first bytes; for reads and programs the row follows the
    // column bytes.
    seq_row_ = ParseRow(row_only ? 0 : col_cycles_);
    seq_col_ = row_only ? 0 : ParseColumn();
    if (seq_row_ >= rows_) {
        Error("row address beyond the device", uint16_t(seq_row_));
        const SimNandViolation::Op op = seq_ == Seq::kProgram ? SimNandViolation::kProgram
                                        : seq_ == Seq::kErase ? SimNandViolation::kErase
                                                              : SimNandViolation::kRead;
        // Recorded as a violation besides the protocol error, with block and page worked out from
        // the raw row. Ending the sequence makes a following confirm fail too, so seq_row_ is not
        // used as an index.
        violations_.push_back(SimNandViolation{op, seq_row_ / config_.pages_per_block,
                                               seq_row_ % config_.pages_per_block,
                                               SimNandViolation::kBeyondDevice});
        ++counters_.violations;
        seq_ = Seq::kNone;
        addr_done_ = false;
        return;
    }
    if (seq_otp_) {
        const std::vector<uint32_t>& allowed = config_.otp[size_t(otp_mode_)].rows;
        // An empty list allows every row of the device as an OTP page.
        if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), seq_row_) == allowed.end()) {
            Error("row address that holds no OTP page", uint16_t(seq_row_));
            seq_ = Seq::kNone;
            addr_done_ = false;
            return;
        }
    }
    if (seq_ == Seq::kProgram) {
        // Data input starts at the addressed column; words before it keep the ones that 0x80 put
        // into the register. For reads, LoadPage sets the column.
        col_ = seq_col_;
        return;
    }
    if (seq_ == Seq::kRead) {
        const bool immediate = seq_otp_ ? config_.otp[size_t(otp_mode_)].read_confirm == 0 : immediate_read_;
        if (immediate) LoadPage();
    }
}

void SimNandDevice::LoadPage() {
    seq_ = Seq::kNone;
    addr_done_ = false;
    uint8_t* reg = reg_.get();
    const uint8_t* src = nullptr;
    if (seq_otp_) {
        const OtpPage* p = FindOtpPage(size_t(otp_mode_), seq_row_);
        if (p) src = p->data.get();
        ++counters_.otp_reads;
    } else {
        src = pages_[seq_row_].get();
        ++counters_.page_reads;
    }
    if (src) {
        // The register gets a copy, so what happens to it later does not touch the stored page.
        std::memcpy(reg, src, page_bytes_);
    } else {
        std::memset(reg, 0xFF, page_bytes_);
    }
    // Flips change the register only, so the array stays intact and the same errors come back at
    // each load of that row. A bit listed twice flips back. OTP pages are left out.
    if (!seq_otp_ && !bit_flips_.empty()) {
        for (const BitFlips& f : bit_flips_) {
            if (f.row != seq_row_) continue;
            for (uint32_t bit : f.bits) reg[bit / 8] ^= uint8_t(1u << (bit % 8));
            ++counters_.fault_hits;
        }
    }
    reg_row_ = seq_row_;
    reg_valid_ = true;
    col_ = seq_col_;
    out_ = Out::kData;
    if (area_base_ == 256) area_base_ = 0;  // the second-half pointer lasts one operation
    // Marks this busy time as a read, so that a reset during it is not counted among
    // resets_while_busy.
    busy_op_ = false;
    StartBusy(seq_otp_ ? config_.otp_busy_polls : config_.read_busy_polls, kStuckRead);
}

// Programming can clear bits but not set them: 0xF0 programmed with 0x3C becomes 0x30. The bytes
// count may stop short of the page for an injected fault; the rest of a new page is then filled
// with ones.
void SimNandDevice::ProgramInto(std::unique_ptr<uint8_t[]>& page, size_t bytes, bool count_written) {
    const uint8_t* src = reg_.get();
    if (!page) {
        // An erased page ANDed with all ones stays erased: no storage for it.
        if (AllErased(src, bytes)) return;
        page = NewPage(page_bytes_);
        std::memcpy(page.get(), src, bytes);
        std::memset(page.get() + bytes, 0xFF, page_bytes_ - bytes);
        if (count_written) ++written_pages_;
        return;
    }
    uint8_t* dst = page.get();
    for (size_t i = 0; i < bytes; ++i) dst[i] &= src[i];
}

// Carries out the confirmed program in the order write protection, OTP, factory-bad block,
// ordinary page. The earlier cases return, so a bad block is not counted among the programs and
// its pages do not change.
void SimNandDevice::Program() {
    seq_ = Seq::kNone;
    addr_done_ = false;
    out_ = Out::kNone;
    if (area_base_ == 256) area_base_ = 0;
    const uint32_t row = seq_row_;
    const uint32_t block = row / config_.pages_per_block;
    if (write_protected_) {
        ++counters_.write_protect_refusals;
        // A refused program starts no busy time and leaves the fail bit as it was; the status
        // shows the protection through bit 7.
        return;
    }
    busy_op_ = true;
    if (seq_otp_) {
        OtpPage* p = FindOtpPage(size_t(otp_mode_), row);
        if (!p) {
            // The entry may keep null data if all ones are programmed, so LoadPage and ReadOtpPage
            // must accept a row without storage.
            otp_pages_[size_t(otp_mode_)].push_back(OtpPage{row, nullptr});
            p = &otp_pages_[size_t(otp_mode_)].back();
        }
        ProgramInto(p->data, page_bytes_, false);
        ++counters_.otp_programs;
        fail_bit_ = false;
        StartBusy(config_.otp_busy_polls, kStuckProgram);
        return;
    }
    if (factory_bad_[block]) {
        violations_.push_back(SimNandViolation{SimNandViolation::kProgram, block, row % config_.pages_per_block});
        ++counters_.violations;
        // Whether the status shows a failure for a bad block is up to the configuration; the
        // violation is recorded in both cases.
        fail_bit_ = config_.bad_block_ops_fail;
        StartBusy(config_.program_busy_polls, kStuckProgram);
        return;
    }
    ++counters_.programs;
    // Programming again without an erase is recorded but still carried out, and the new data is
    // ANDed with the old.
    if (programmed_[row]) {
        violations_.push_back(SimNandViolation{SimNandViolation::kProgram, block, row % config_.pages_per_block,
                                               SimNandViolation::kProgrammedTwice});
        ++counters_.violations;
    }
    programmed_[row] = 1;
    uint32_t words = page_words_;
    bool fail = false;
    for (const PageFault& f : program_faults_) {
        if (f.row == row) {
            // Only the first words reach the array: a fault at 100 words on a 16-bit bus stores
            // 200 bytes. The fault stays listed, so a retry on the same row fails as well.
            words = std::min(f.words, page_words_);
            fail = true;
            ++counters_.fault_hits;
            break;
        }
    }
    if (words != 0) ProgramInto(pages_[row], size_t(words) * (config_.bus_width / 8), true);
    fail_bit_ = fail;
    StartBusy(config_.program_busy_polls, kStuckProgram);
}

// Erases the block that holds the addressed row; the page part of the row does not matter, except
// that a violation records it. Checks come in the same order as in Program.
void SimNandDevice::Erase() {
    seq_ = Seq::kNone;
    addr_done_ = false;
    out_ = Out::kNone;
    const uint32_t block = seq_row_ / config_.pages_per_block;
    if (write_protected_) {
        ++counters_.write_protect_refusals;
        return;
    }
    busy_op_ = true;
    if (factory_bad_[block]) {
        violations_.push_back(SimNandViolation{SimNandViolation::kErase, block, seq_row_ % config_.pages_per_block});
        ++counters_.violations;
        fail_bit_ = config_.bad_block_ops_fail;
        StartBusy(config_.erase_busy_polls, kStuckErase);
        return;
    }
    ++counters_.erases;
    // A failed erase leaves the old data and the programmed_ marks of the whole block, so later
    // programs there count as programmed twice.
    fail_bit_ = std::find(erase_faults_.begin(), erase_faults_.end(), block) != erase_faults_.end();
    if (fail_bit_) {
        ++counters_.fault_hits;
    } else {
        EraseBlockDirect(block);
    }
    StartBusy(config_.erase_busy_polls, kStuckErase);
}

// Returns null for a row that has not been programmed. Adding an entry to the same area may move
// the others, so the pointer must not be kept across a push_back.
SimNandDevice::OtpPage* SimNandDevice::FindOtpPage(size_t area, uint32_t row) {
    for (OtpPage& p : otp_pages_[area]) {
        if (p.row == row) return &p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Direct access

void SimNandDevice::CheckPlace(uint32_t block, uint32_t page) const {
    // Page numbers are checked against one block, so a page past its end cannot silently reach the
    // next block.
    if (block >= config_.blocks || page >= config_.pages_per_block)
        throw std::out_of_range("SimNandDevice: block or page outside the device");
}

std::vector<uint8_t> SimNandDevice::ReadPage(uint32_t block, uint32_t page) const {
    const uint8_t* p = PageData(block, page);
    if (!p) return std::vector<uint8_t>(page_bytes_, 0xFF);
    return std::vector<uint8_t>(p, p + page_bytes_);
}

// Null means an erased page, not an error; a wrong place throws. The pointer is good until the
// page is erased or replaced by erased data.
const uint8_t* SimNandDevice::PageData(uint32_t block, uint32_t page) const {
    CheckPlace(block, page);
    return pages_[block * config_.pages_per_block + page].get();
}

uint16_t SimNandDevice::ReadWord(uint32_t block, uint32_t page, uint32_t word) const {
    const uint8_t* p = PageData(block, page);
    if (word >= page_words_) throw std::out_of_range("SimNandDevice: word outside the page");
    if (!p) return AllOnes();
    // Words on a 16-bit bus are stored low byte first: 0x34, 0x12 reads as 0x1234.
    if (bus16_) return uint16_t(p[2 * size_t(word)] | (p[2 * size_t(word) + 1] << 8));
    return p[word];
}

// The pointer test is enough because ProgramInto and WritePage give no storage to data that is all
// ones.
bool SimNandDevice::IsPageErased(uint32_t block, uint32_t page) const { return PageData(block, page) == nullptr; }

// Replaces the page instead of ANDing, so bits can go back to 1, and no violation is recorded.
// Shorter data is padded with 0xFF. Data that is empty or all ones leaves the page erased and
// frees its storage.
void SimNandDevice::WritePage(uint32_t block, uint32_t page, const uint8_t* data, size_t size) {
    CheckPlace(block, page);
    if (size > page_bytes_) throw std::invalid_argument("SimNandDevice: page data larger than the page");
    std::unique_ptr<uint8_t[]>& slot = pages_[block * config_.pages_per_block + page];
    // Set as if the page had been programmed over the bus, so a later bus program of this page
    // counts as a second one.
    programmed_[block * config_.pages_per_block + page] = AllErased(data, size) ? 0 : 1;
    if (AllErased(data, size)) {
        if (slot) {
            slot.reset();
            --written_pages_;
        }
        return;
    }
    if (!slot) {
        slot = NewPage(page_bytes_);
        ++written_pages_;
    }
    std::memcpy(slot.get(), data, size);
    std::memset(slot.get() + size, 0xFF, page_bytes_ - size);
}

// Shared by the bus erase and by direct callers. Factory-bad blocks are not refused here: their
// mark pages are freed too, while IsFactoryBad still reports them.
void SimNandDevice::EraseBlockDirect(uint32_t block) {
    CheckPlace(block, 0);
    const size_t first = size_t(block) * config_.pages_per_block;
    for (size_t r = first; r < first + config_.pages_per_block; ++r) {
        programmed_[r] = 0;
        if (pages_[r]) {
            pages_[r].reset();
            --written_pages_;
        }
    }
}

bool SimNandDevice::IsFactoryBad(uint32_t block) const {
    CheckPlace(block, 0);
    return factory_bad_[block] != 0;
}

std::vector<uint8_t> SimNandDevice::ReadOtpPage(size_t area, uint32_t row) const {
    if (area >= otp_pages_.size()) throw std::out_of_range("SimNandDevice: no such OTP area");
    for (const OtpPage& p : otp_pages_[area]) {
        // Entries without data are passed over, and the row then reads as all ones like one that
        // was not programmed.
        if (p.row == row && p.data) return std::vector<uint8_t>(p.data.get(), p.data.get() + page_bytes_);
    }
    return std::vector<uint8_t>(page_bytes_, 0xFF);
}

// ---------------------------------------------------------------------------
// Faults

void SimNandDevice::InjectProgramFail(uint32_t block, uint32_t page, uint32_t words_written) {
    CheckPlace(block, page);
    const uint32_t row = block * config_.pages_per_block + page;
    for (PageFault& f : program_faults_) {
        if (f.row == row) {
            // A second call for the same page replaces the word count, because Program stops at
            // the first match.
            f.words = words_written;
            return;
        }
    }
    program_faults_.push_back(PageFault{row, words_written});
}

void SimNandDevice::InjectEraseFail(uint32_t block) {
    CheckPlace(block, 0);
    erase_faults_.push_back(block);
}

void SimNandDevice::InjectBitFlips(uint32_t block, uint32_t page, const std::vector<uint32_t>& bits) {
    CheckPlace(block, page);
    // All bits are checked before one is stored, so an exception leaves the flip list unchanged.
    // Bit 19, for example, is bit 3 of byte 2.
    for (uint32_t bit : bits) {
        if (bit >= uint64_t(page_bytes_) * 8) throw std::out_of_range("SimNandDevice: bit outside the page");
    }
    const uint32_t row = block * config_.pages_per_block + page;
    for (BitFlips& f : bit_flips_) {
        if (f.row == row) {
            f.bits.insert(f.bits.end(), bits.begin(), bits.end());
            return;
        }
    }
    bit_flips_.push_back(BitFlips{row, bits});
}

// Adds to the operations already chosen. It takes effect when such an operation next starts, while
// SetStuckBusy acts at once.
void SimNandDevice::InjectStuckBusy(unsigned ops) { stuck_ops_ |= ops & kStuckAll; }

void SimNandDevice::SetStuckBusy() { stuck_ = true; }

void SimNandDevice::InjectWrongId(unsigned index, uint8_t value) {
    // The ID grows with zeros when needed: a two-byte ID changed at index 3 becomes four bytes
    // long, with 0 at index 2.
    if (index >= id_.size()) id_.resize(index + 1, 0x00);
    id_[index] = value;
}

// Resets the bus state on insertion and on removal alike. Stored pages, faults, violations and
// counters stay, so the same device can be taken out and put back with its data.
void SimNandDevice::SetPresent(bool present) {
    present_ = present;
    // A device put into the socket starts from power-on.
    ce_low_ = false;
    seq_ = Seq::kNone;
    addr_count_ = 0;
    addr_done_ = false;
    out_ = Out::kNone;
    reg_valid_ = false;
    busy_left_ = 0;
    otp_mode_ = -1;
    std::fill(otp_progress_.begin(), otp_progress_.end(), 0);
}

void SimNandDevice::SetWriteProtected(bool wp) { write_protected_ = wp; }

void SimNandDevice::ClearFaults() {
    program_faults_.clear();
    erase_faults_.clear();
    bit_flips_.clear();
    // The remaining busy time of a stuck device is dropped, so it is ready at once; a normal busy
    // time runs on.
    if (stuck_) busy_left_ = 0;
    stuck_ = false;
    stuck_ops_ = 0;
    // Rebuilt from the configuration to undo InjectWrongId, including any bytes it added.
    id_.assign({config_.mfg_id, config_.dev_id});
    id_.insert(id_.end(), config_.extra_id.begin(), config_.extra_id.end());
}

// ---------------------------------------------------------------------------
// Observation

void SimNandDevice::Error(const char* what, uint16_t value) {
    ++counters_.protocol_errors;
    // The pointer alone is kept and read later by LastProtocolError, so callers must pass text
    // that lives as long as the device, such as a string literal.
    last_error_ = what;
    last_error_value_ = value;
    last_error_command_ = last_command_;
    // The sum numbers the bus cycles since the last ResetCounters. Each cycle counts itself before
    // it can fail, so the number includes the offending one.
    last_error_cycle_ =
        counters_.commands + counters_.address_cycles + counters_.data_writes + counters_.read_cycles;
}

std::string SimNandDevice::LastProtocolError() const {
    if (!last_error_) return std::string();
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s (value 0x%X, last command 0x%02X, bus cycle %" PRIu64 ")", last_error_,
                  unsigned(last_error_value_), unsigned(last_error_command_), last_error_cycle_);
    return buf;
}

void SimNandDevice::ResetCounters() {
    // The count goes with the list in violations_, which is kept here, so it must survive.
    // ClearViolations resets the two together.
    const uint64_t violations = counters_.violations;
    counters_ = SimNandCounters();
    counters_.violations = violations;
    last_error_ = nullptr;
}

void SimNandDevice::ClearViolations() {
    violations_.clear();
    counters_.violations = 0;
}

void SimNandDevice::SetTraceDepth(size_t depth) {
    // A depth of 0 leaves the ring empty and turns tracing off, since the bus cycles call Record
    // only when trace_ has entries. Changing the depth drops what was recorded.
    trace_.assign(depth, SimNandTraceEntry{SimNandTraceEntry::kCeHigh, 0});
    trace_head_ = 0;
    trace_count_ = 0;
}

void SimNandDevice::Record(SimNandTraceEntry::Kind kind, uint16_t value) {
    trace_[trace_head_] = SimNandTraceEntry{kind, value};
    // The head is the next place to write and, once the ring is full, also the oldest entry.
    if (++trace_head_ == trace_.size()) trace_head_ = 0;
    if (trace_count_ < trace_.size()) ++trace_count_;
}

std::vector<SimNandTraceEntry> SimNandDevice::Trace() const {
    std::vector<SimNandTraceEntry> out;
    out.reserve(trace_count_);
    const size_t n = trace_.size();
    // Goes from oldest to newest. With a depth of 4 and six records, the head is at 2 and the
    // indexes run 2, 3, 0, 1. With a depth of 0 the loop does not run, so there is no division by
    // zero.
    for (size_t i = 0; i < trace_count_; ++i) out.push_back(trace_[(trace_head_ + n - trace_count_ + i) % n]);
    return out;
}

std::string SimNandDevice::TraceText() const {
    // Indexed by the entry's kind, so the order of the names must follow the values of
    // SimNandTraceEntry::Kind.
    static const char* const kNames[] = {"CE low", "CE high", "CMD", "ADDR", "DW", "DR"};
    std::string text;
    char line[32];
    for (const SimNandTraceEntry& e : Trace()) {
        if (e.kind == SimNandTraceEntry::kCeLow || e.kind == SimNandTraceEntry::kCeHigh) {
            std::snprintf(line, sizeof line, "%s\n", kNames[e.kind]);
        } else {
            std::snprintf(line, sizeof line, "%s 0x%02X\n", kNames[e.kind], unsigned(e.value));
        }
        text += line;
    }
    return text;
}

}  // namespace sim
