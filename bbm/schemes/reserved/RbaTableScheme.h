// RbaTableScheme: the engine of the reserved-area redirection-table schemes
// (RBAQZN25, RBAQZN22, RBAQZN14, SORVANE).
//
// Image blocks keep their numbers (or move up by one when the user area
// starts at device block 1); a bad user block is redirected to a good block
// of the reserved block area (RBA), taken from the top of the RBA downwards
// with the shared ReplacementWalk; the socket's redirection table goes to
// page 0 of its table block(s) and the target's boot code reads it there.
//
// A scheme is a row of RbaTableLayout (block constants of the device size,
// magic, field width and byte order, the page code, where the table copies
// sit) and its registration line.  The row's texts and source lines are the
// ones the scheme reports with.
#pragma once

#include <cstdint>

#include "BadBlockMgr.h"
#include "HostBuffer.h"

struct RbaTableBlocks {
    UL user_first;   // first user device block (logical block 0 goes there)
    UL rba_start;    // first RBA block (as the log line and the table tell it)
    UL rba_size;     // reserved blocks; the bad-block maximum is lowered to it
    UL table;        // logical block of the table
    UL dup;          // logical block of the table copy, kNone: no copy
    UL cand_lo;      // replacement candidates [cand_lo, cand_hi], top first
    UL cand_hi;
    UL user_end;     // listed blocks below it are user blocks (replaced)
    UL entry_end;    // listed blocks below it are entered in the table
    UL count_end;    // listed blocks below it count in the header; kNone:
                     // the header counts the replacements handed out
    UL prog_blocks;  // NumBlocksProgGet
    UL clear_lo;     // program flags cleared on [clear_lo, clear_hi]
    UL clear_hi;
    // A replacement is sought only while the next candidate (one below the
    // last one handed out) lies above `search_above`; stepping past bad
    // candidates may still reach cand_lo.  kNone: always sought.
    UL search_above;
    // Listed user blocks from `no_data_from` on are out of the job: one
    // that finds no replacement keeps 0 and its socket goes on.  kNone:
    // every user block needs its replacement.
    UL no_data_from;
    static const UL kNone = 0xFFFFFFFFu;
};

struct RbaTableLayout {
    enum Code {
        kBch4Sectors,   // 7 BCH bytes per 512-byte sector in its 16-byte spare chunk
        kRs528Chunks,   // 528-byte chunks, 10 Reed-Solomon bytes at chunk spare 6
        kHammingSpare6  // inverted 3-byte Hamming code of main 0-511 at spare 6
    };
    enum Placement {
        kTableAreaBelowRba,  // first good block of the table area, copy in its last good block
        kDeviceBlock0,       // the table on device block 0
        kTopTwoBlocks        // the two highest device blocks, bad or not
    };
    const char* file;
    const char* dtor_trace;
    Code code;
    Placement placement;
    UL magic;
    bool wide;        // 32-bit fields and a next-candidate header word (else 16-bit, none)
    bool big_endian;  // fields most significant byte first
    uint8_t fill;     // the main area after the header and the unused entries
    bool blank_pages; // the other pages of the table blocks are the scheme's blank page
    bool flags_set_first;
    bool own_scan_checks;  // the scan checks of its own (block 0 not refused)
    bool tell_block0;      // a bad block 0 is logged and reported again while mapping
    // Source lines the host shows with the layout's refusals (0: no such
    // refusal): image larger than the device, UBA start not below the
    // device, device word neither 8 nor 16 bits.
    int line_image;
    int line_uba;
    int line_width;
    // Source line of a blank page the host has no memory for (0: the
    // engine's own).
    int line_blank;
    // The block constants of a device of D blocks; false: the layout does
    // not fit the device (refused in Initialize).
    bool (*blocks)(UL dev_blocks, RbaTableBlocks* out);
    // The refusal text of a device the layout does not fit.
    const char* no_fit;
};

class RbaTableScheme : public BadBlockMgr {
public:
    RbaTableScheme(const RbaTableLayout& layout, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                   UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                   UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    ~RbaTableScheme() override;

    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksProgGet() override { return m_blk.prog_blocks; }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    const RbaTableBlocks& Blocks() const { return m_blk; }

protected:
    // Socket s's table page and block map (after a power-up).
    const uint8_t* TablePage(int s) const { return m_table[s].get(); }

private:
    int ScanChecks();
    // Maps socket s; false when the socket was reported (and is left out).
    bool MapBlocks(int s, int* stop);
    void BuildTablePage(int s);
    void PutField(uint8_t* p, UL v) const;
    UL FieldBytes() const { return m_lay.wide ? 4u : 2u; }
    UL HeaderBytes() const { return (m_lay.wide ? 3u : 2u) * FieldBytes(); }
    // Table entries a page holds.
    UL Capacity() const;
    void ApplyCode(uint8_t* page) const;
    void Log(const char* fmt, ...) const;
    int Report(int s);
    UL* Map(int s) const { return reinterpret_cast<UL*>(m_map[s].get()); }

    const RbaTableLayout& m_lay;
    RbaTableBlocks m_blk;
    UL m_count[MAX_SOCKET_NUM];
    UL m_next[MAX_SOCKET_NUM];
    HostBuffer m_map[MAX_SOCKET_NUM];
    HostBuffer m_table[MAX_SOCKET_NUM];
    HostBuffer m_blank;
};
