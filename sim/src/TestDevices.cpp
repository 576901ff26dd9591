/*
 * Supplies a table of NAND part definitions and turns a chosen one into a simulator configuration.
 * Definitions() builds the table once, on first use: the served part, two hand-written variants
 * that borrow its pins and sectors, then one entry per row of Parts(), with records derived by
 * BuildRecords(). A Definition points at its records instead of copying them, so they live in
 * globals or in a store kept until the process ends. Callers pick an entry through Served() or
 * FindDefinition(), and ApplyDefinition() copies its geometry, ids and bad-block mark positions
 * into a SimNandConfig.
 */
#include "sim/TestDevices.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "AdapterCatalogue.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"

namespace sim {
namespace testdev {

// The size 0x08400000 is 138,412,032 bus words: 1024 blocks x 64 pages x (2048 + 64). It has to
// agree with SmPathParams. The mark position 0x8000 carries only the flag bit, so mark_offset()
// reads it as offset 0.
DEVPARMS SmPathDevParms = {
    1,
    adapter::TFBGA130_NAND,
    {0x64, 0x00},
    0x98,
    0xA1,
    8,
    0,
    0x08400000,
    1024,
    130,
    190,
    900,
    170,
    0,
    10000,
    1000,
    3,
    0x8000,
    0x1,
    0,
    0xC0000010,  // DevFlags: bit 0x4 clear, so the accelerated paths are taken
    {0, 0, 0, 0, 0},
};

// Positional, in the order BuildRecords() fills: block count twice, pages per block, bad-block
// maximum, main and spare words, ale_style, then read and reset timeouts.
StdNandParamsPins SmPathParams = {
    1024, 1024, 64, 20, 2048, 64, 2, 3500, 5000, 10, 187, 188, 189, 8, 0, nullptr, 0, 0, 0,
};

// Differs from SmPathDevParms only in the width of 16. The ids are equal too, so they cannot tell
// the two apart.
DEVPARMS SmPathX16DevParms = {
    1,
    adapter::TFBGA130_NAND,
    {0x64, 0x00},
    0x98,
    0xA1,
    16,
    0,
    0x08400000,  // still in bus words of 16 bits: 1024 x 64 x 2112 words
    1024,
    130,
    190,
    900,
    170,
    0,
    10000,
    1000,
    3,
    0x8000,
    0x1,
    0,
    0xC0000010,
    {0, 0, 0, 0, 0},
};

// The same values as SmPathParams, because page sizes count bus words: here a page of 2048 + 64
// words holds twice the bytes.
StdNandParamsPins SmPathX16Params = {
    1024, 1024, 64, 20, 2048, 64, 2, 3500, 5000, 10, 187, 188, 189, 8, 0, nullptr, 0, 0, 0,
};

DEVPINS* DevPins() { return TOS_TY9A0A111582KA_TFBGA130_DevPins; }
DEVSECTORS* DevSectors() { return TOS_TY9A0A111582KA_TFBGA130_DevSectors; }

namespace {

// What sets one part apart from another; the records are built from it.
struct Part {
    const char* name;
    const char* summary;
    uint8_t mfg_id, dev_id;
    std::vector<uint8_t> extra_id;
    uint8_t width;  // bits
    // Page sizes are in bus words, not bytes: a 16-bit page of 2048 + 64 bytes is entered as 1024
    // + 32.
    uint32_t blocks, pages, main_words, spare_words;
    uint32_t ale_style;
    uint32_t blk_bad_max;
    uint32_t bb_mark_pos;   // BBMarkPos
    uint32_t option_flags;  // OptionFlags: 0x1 two-cycle read (large pages)
    uint32_t dev_flags;     // DevFlags: bits 31, 30 as the served part; 0x70 the mark pages
    uint32_t erase_polls, prog_timeout, read_timeout, reset_timeout;
};

// The parts: the geometries the bad-block schemes are made for.  Busy
// limits grow with the page (4096-byte pages program and read slower); the
// supplies are the served part's.  None sets DevFlags 0x4, so each may take
// every FPGA path.
const std::vector<Part>& Parts() {
    // Rows are positional and must follow the field order of Part. In "512" the mark position
    // 0x8005 gives offset 5, while 0x8000 elsewhere gives 0.
    static const std::vector<Part> parts = {
        {"2k-2048", "2 Gbit part: 2048 blocks of 64 pages of 2048 + 64 bytes, 8 bits wide",
         0x98, 0xDA, {0x90, 0x15, 0x76}, 8, 2048, 64, 2048, 64, 3, 40, 0x8000, 0x1, 0xC0000010,
         10000, 1000, 3500, 5000},
        {"2k-4096", "4 Gbit part: 4096 blocks of 64 pages of 2048 + 64 bytes, 8 bits wide",
         0x98, 0xDC, {0x90, 0x15, 0x76}, 8, 4096, 64, 2048, 64, 3, 80, 0x8000, 0x1, 0xC0000010,
         10000, 1000, 3500, 5000},
        {"4k224", "8 Gbit part: 2048 blocks of 128 pages of 4096 + 224 bytes, 8 bits wide",
         0x98, 0xD3, {0x90, 0x26, 0x76}, 8, 2048, 128, 4096, 224, 3, 40, 0x8000, 0x1, 0xC0000050,
         20000, 3000, 5000, 5000},
        {"4k128", "16 Gbit part: 4096 blocks of 128 pages of 4096 + 128 bytes, 8 bits wide",
         0x98, 0xD5, {0x94, 0x25, 0x68}, 8, 4096, 128, 4096, 128, 3, 80, 0x8000, 0x1, 0xC0000010,
         20000, 3000, 5000, 5000},
        {"512", "512 Mbit small-page part: 4096 blocks of 32 pages of 512 + 16 bytes, 8 bits wide",
         0x98, 0x76, {}, 8, 4096, 32, 512, 16, 1, 80, 0x8005, 0x0, 0xC0000000,
         10000, 1000, 1000, 5000},
        {"512-x16", "512 Mbit small-page part: 4096 blocks of 32 pages of 512 + 16 bytes, 16 bits wide",
         0x98, 0x56, {}, 16, 4096, 32, 256, 8, 1, 80, 0x8000, 0x0, 0xC0000000,
         10000, 1000, 1000, 5000},
        {"2k-x16", "1 Gbit part: 1024 blocks of 64 pages of 2048 + 64 bytes, 16 bits wide",
         0x98, 0xC1, {0x80, 0x55, 0x00}, 16, 1024, 64, 1024, 32, 2, 20, 0x8000, 0x1, 0xC0000010,
         10000, 1000, 3500, 5000},
    };
    return parts;
}

// The records of one part, kept for the life of the process.
struct Records {
    DEVPARMS parms{};
    StdNandParamsPins params{};
    std::vector<DEVSECTORS> sectors;
};

// Derives the full records of one part. Each call adds another entry to the store, so it is meant
// to run once per part, as Build() does.
Records* BuildRecords(const Part& p) {
    static std::vector<std::unique_ptr<Records>> kept;
    // Holding each Records through its own pointer keeps its address fixed when the vector grows;
    // the definitions keep raw pointers into it.
    kept.push_back(std::make_unique<Records>());
    Records* r = kept.back().get();
    // Sector addresses and the device size count bus words, one sector per block.
    const uint32_t block_words = p.pages * (p.main_words + p.spare_words);
    // The product must fit in 32 bits. The largest row, "4k128", gives 4096 x 128 x 4224 =
    // 2,214,592,512 words; twice that would wrap.
    r->parms = DEVPARMS{
        1,
        adapter::TFBGA130_NAND,
        {0x64, 0x00},
        p.mfg_id,
        p.dev_id,
        p.width,
        0,
        p.blocks * block_words,
        p.blocks,
        130,
        190,
        900,
        170,
        0,
        p.erase_polls,
        p.prog_timeout,
        3,
        p.bb_mark_pos,
        p.option_flags,
        0,
        p.dev_flags,
        {0, 0, 0, 0, 0},
    };
    r->params = StdNandParamsPins{
        p.blocks, p.blocks, p.pages, p.blk_bad_max, p.main_words, p.spare_words, p.ale_style, p.read_timeout,
        p.reset_timeout, 10, 187, 188, 189, 8, 0, nullptr, 0, 0, 0,
    };
    r->sectors.resize(p.blocks);
    // Start and end are both inclusive. For "2k-2048" a block is 64 x 2112 = 135168 words, so
    // block 1 spans 135168 to 270335.
    for (uint32_t i = 0; i < p.blocks; ++i) r->sectors[i] = DEVSECTORS{i * block_words, i * block_words + block_words - 1};
    return r;
}

std::vector<Definition> Build() {
    std::vector<Definition> out;
    Definition served;
    served.name = "served";
    served.summary = "the part the module serves, TY9A0A111582KA: 1024 blocks of 64 pages of 2048 + 64 bytes, 8 bits wide";
    served.served = true;
    served.parms = &TOS_TY9A0A111582KA_TFBGA130_DevParms;
    served.pins = TOS_TY9A0A111582KA_TFBGA130_DevPins;
    served.sectors = TOS_TY9A0A111582KA_TFBGA130_DevSectors;
    served.params = &TOS_TY9A0A111582KA_TFBGA130_Params;
    // This entry has to stay first, since Served() returns the front of the table.
    out.push_back(served);

    Definition test;
    test.name = "test";
    test.summary = "the served part's geometry, taking the FPGA's own path";
    test.parms = &SmPathDevParms;
    test.pins = DevPins();
    test.sectors = DevSectors();
    test.params = &SmPathParams;
    out.push_back(test);

    // Copying keeps the pins and the sector table. The sector addresses still fit because they
    // count bus words, and the block size in words is unchanged.
    Definition x16 = test;
    x16.name = "test-x16";
    x16.summary = "the same array, 16 bits wide: 1024 blocks of 64 pages of 2048 + 64 words";
    x16.parms = &SmPathX16DevParms;
    x16.params = &SmPathX16Params;
    out.push_back(x16);

    for (const Part& p : Parts()) {
        Records* r = BuildRecords(p);
        Definition d;
        d.name = p.name;
        d.summary = p.summary;
        d.parms = &r->parms;
        d.pins = DevPins();
        // Valid for good: the sector vector is sized once in BuildRecords() and not resized
        // afterwards.
        d.sectors = r->sectors.data();
        d.params = &r->params;
        d.extra_id = p.extra_id;
        out.push_back(d);
    }
    return out;
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF, which a signed char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

uint32_t Definition::mark_offset() const {
    // Bit 0x8000 says the low 15 bits are an explicit offset, so 0x8005 gives 5. Without it the
    // width decides: 5 on 8-bit parts, otherwise 0.
    if (parms->BBMarkPos & 0x8000) return parms->BBMarkPos & 0x7FFF;
    return parms->DataWidth == 8 ? 5 : 0;
}

std::vector<uint32_t> Definition::mark_pages() const {
    return BadBlockMarkPages(parms->DevFlags, params->PagesPerBlock);
}

const std::vector<Definition>& Definitions() {
    static const std::vector<Definition> all = Build();
    return all;
}

const Definition& Served() { return Definitions().front(); }

const Definition* FindDefinition(const std::string& name) {
    // Ignores case, so "TEST-X16" finds "test-x16". The first match wins, and an unknown name
    // gives nullptr, which callers have to check.
    for (const Definition& d : Definitions())
        if (Lower(d.name) == Lower(name)) return &d;
    return nullptr;
}

void ApplyDefinition(const Definition& d, SimNandConfig& c) {
    const StdNandParamsPins& p = *d.params;
    c.blocks = p.DevBlocks;
    c.pages_per_block = p.PagesPerBlock;
    // Despite the field names these are bus words, as the 16-bit parts show: "2k-x16" passes 1024
    // and 32.
    c.main_words = p.PageMainBytes;
    c.spare_words = p.PageSpareBytes;
    c.bus_width = d.parms->DataWidth;
    c.ale_style = p.AleStyle;
    c.read_style = SimNandReadStyle::kAuto;
    c.mfg_id = static_cast<uint8_t>(d.parms->MfgId);
    c.dev_id = static_cast<uint8_t>(d.parms->DevId);
    c.extra_id = d.extra_id;
    const uint32_t of = d.parms->OptionFlags;
    // With bit 0x800000 set, bits 20 to 22 number the ready bit: 0xD00000 selects bit 5, mask
    // 0x20. Otherwise it is bit 6, 0x40.
    c.ready_bit = (of & 0x800000) ? static_cast<uint8_t>(1u << ((of >> 20) & 7)) : 0x40;
    // A factory bad block is marked on more pages than any definition reads.
    std::vector<uint32_t> pages = {0, 1, p.PagesPerBlock - 2, p.PagesPerBlock - 1};
    for (uint32_t page : d.mark_pages()) pages.push_back(page);
    // std::unique drops only neighbouring duplicates, so the sort must come first. With 64 pages
    // the fixed entries are 0, 1, 62 and 63, which the definition's own mark pages may repeat.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    c.bb_mark_pages = pages;
    c.bb_mark_offset = d.mark_offset();
    c.bb_mark_words = 1;
}

}  // namespace testdev
}  // namespace sim
