// "Samsung PocketMory Filesystem": the image holds up to four banks of
// logical blocks, each cut into seven partitions by settings.  Most blocks
// map one to one inside their bank; the TOC partition goes to its first good
// block, the pair partition to good block pairs, and the two data partitions
// (4 and 7) through a VFL context that gives every bad block a block of the
// VFS reserved partition (6).  Per socket and bank the scheme writes the VFL
// context page (page 0 of the first context block) and the context-block
// flag page (page 126 of the bank's first block), both with the BCH sector
// codes in the spare area; all-FF image pages are left unwritten.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "BBSchemeRegistration.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "platform/os.h"

#define PM_FILE "..\\BBMgr_SAM_PocketMory"

using bo::GetLE16;
using bo::GetLE32;
using bo::PutLE16;
using bo::PutLE32;

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    enum : UL {
        kParts = 7,
        kCxtBytes = 2012,
        kReplEntries = 800,
        kBitmapBytes = 256,
        kFlagPage = 126,
        kNotGiven = 0xFFFFFFFFu,
    };
    // Context field offsets (on flash every number little-endian).
    enum : UL {
        kCxtBank = 0,
        kCxtList = 4,
        kCxtListTail = 24,
        kCxtSlot = 140,
        kCxtBadCount = 144,
        kCxtAdjusted = 150,
        kCxtRepl = 152,
        kCxtBitmap = 1752,
        kCxtFlags = 2008,
    };

    BBMgr_SAMSUNG_Pocketmory(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size,
                             UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                             UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                      data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                      mark_offset) {
        os::dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_SAMSUNG_Pocketmory>(p); }
    ~BBMgr_SAMSUNG_Pocketmory() override { os::dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n"); }

    void Initialize() override {
        os::dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
        BadBlockMgr::Initialize();
        // The flag page is page 126 of a bank's first block, the context
        // takes 2012 main bytes, and the bad-group bitmap covers 16384 blocks.
        if (m_pages_per_block <= kFlagPage)
            Raise(EXC_GENERAL, __LINE__, PM_FILE, "PocketMory needs at least 127 pages per block");
        if (m_mainarea_sz_bytes < kCxtBytes)
            Raise(EXC_GENERAL, __LINE__, PM_FILE, "PocketMory needs main areas of at least 2012 bytes");
        if (SpareLayoutBytes() > m_spare_sz_bytes)
            Raise(EXC_GENERAL, __LINE__, PM_FILE, "PocketMory spare data does not fit the spare area");
        if (m_dev_blocks > 8 * 8 * kBitmapBytes)
            Raise(EXC_GENERAL, __LINE__, PM_FILE, "PocketMory serves devices of at most 16384 blocks");
        static const char* const kField[4] = {"Start", "End", "Length", "Option"};
        UL* const fields[4] = {m_S, m_E, m_L, m_O};
        for (UL k = 0; k < kParts; ++k) {
            for (int f = 0; f < 4; ++f) {
                char name[48];
                std::snprintf(name, sizeof name, "PocketMory %u %s", static_cast<unsigned>(k + 1), kField[f]);
                SFValueGetPrivate(name, &fields[f][k], __LINE__, PM_FILE);
            }
            if (m_E[k] != kNotGiven && m_E[k] > m_dev_blocks)
                Raise(EXC_GENERAL, __LINE__, PM_FILE, "Partition End Address exceeds device size.");
        }
        const UL o0 = m_O[0];
        m_banks = ((o0 & 0x0F000000u) ? 2u : 1u) * (o0 >= 0x10000000u ? 2u : 1u);
        m_a = (o0 & 0x000F0000u) ? 2u : 1u;
        os::dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_banks));
        CheckSettings();
        if (m_img_blocks > m_dev_blocks)
            Raise(EXC_GENERAL, __LINE__, PM_FILE, "PocketMory image has more blocks than the device");
        for (UL i = 0; i < m_banks; ++i) {
            m_bank_log[i] = i * (m_E[6] + 1);
            m_bank_phys[i] = i * (m_dev_blocks / m_banks);
        }
        m_pad[0] = m_S[0];
        for (UL k = 1; k <= 5; ++k) m_pad[k] = m_S[k] - (m_S[k - 1] + m_L[k - 1]);
        m_pad[6] = m_E[6] - m_S[6] - m_L[6] + 1;
        for (int k = 6; k >= 0; --k) {
            for (UL i = 0; i < m_banks; ++i) {
                const UL start = k == 6 ? m_E[6] : m_S[k];
                os::dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(i),
                              static_cast<int>(start), k, static_cast<int>(m_pad[k]));
                for (UL j = 1; j <= m_pad[k]; ++j) m_flashapi_p->BlockFlagSet(1, m_bank_log[i] + start - j, false);
                m_flashapi_p->BlockFlagSet(1, m_bank_log[i] + m_S[4], true);
            }
            m_flashapi_p->BlockFlagSet(1, 0, true);
        }
        m_flashapi_p->BlockFlagsCommit();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            Alloc(m_map[s], m_dev_blocks * 4);
            Alloc(m_page[s], m_page_bytes);
            for (UL i = 0; i < 4; ++i) Alloc(m_cxt[s][i], kCxtBytes);
            std::memset(m_page[s].get(), 0xFF, m_page_bytes);
            for (UL b = 0; b < m_dev_blocks; ++b) PutMap(s, b, 0xFFFFFFFFu);
        }
        Alloc(m_ff_page, m_page_bytes);
        std::memset(m_ff_page.get(), 0xFF, m_page_bytes);
    }

    // Past the device's blocks the map has no entry.
    void BlockNumTranslate(UL block, UL* phys) override {
        if (block >= m_dev_blocks) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, PM_FILE, nullptr);
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = GetLE32(m_map[s].get() + 4 * block);
    }
    UL NumBlocksProgGet() override { return m_img_blocks; }
    UL NumBlocksReadGet() override { return m_img_blocks; }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        mode = DATA_MODE_COMMON;
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        for (UL i = 0; i < m_banks; ++i) {
            if (block == m_bank_log[i] && page == kFlagPage) {
                mode = DATA_MODE_PER_SOCKET;
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                    uint8_t* p = m_page[s].get();
                    std::memset(p, 0xFF, m_page_bytes);
                    std::memcpy(p, m_cxt[s][i].get() + kCxtFlags, 4);
                    MakeSpareData(p, p + m_mainarea_sz_bytes, 0);
                    data[s] = p;
                }
                return;
            }
            if (block == m_bank_log[i] + m_S[4] && page == 0) {
                mode = DATA_MODE_PER_SOCKET;
                for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
                    uint8_t* p = m_page[s].get();
                    std::memset(p, 0xFF, m_page_bytes);
                    std::memset(p, 0x00, m_mainarea_sz_bytes);
                    std::memcpy(p, m_cxt[s][i].get(), kCxtBytes);
                    MakeSpareData(p, p + m_mainarea_sz_bytes, 1);
                    data[s] = p;
                }
                return;
            }
        }
        if (mode == DATA_MODE_COMMON && data[0] != nullptr &&
            std::memcmp(data[0], m_ff_page.get(), m_page_bytes) == 0)
            for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }

    int BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return 1;
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (UL i = 0; i < m_banks; ++i) {
                const UL b = m_bank_phys[i];
                if (Good(s, b)) continue;
                char msg[80];
                std::snprintf(msg, sizeof msg, "System block is bad, %d bad block in socket %d \n",
                              static_cast<int>(b), static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
                if (Fail(s, msg)) stop = 1;
            }
        if (stop) return 1;
        return MapBlocks();
    }

    // The context of a socket and bank as it goes to flash (2012 bytes).
    const uint8_t* Context(int dut, UL bank) const { return m_cxt[dut][bank].get(); }

private:
    // Spare bytes MakeSpareData fills: 64 of a 2048-byte page, 104 of a
    // 4096-byte one, else the first four.
    UL SpareLayoutBytes() const {
        if (m_mainarea_sz_bytes == 2048) return 64;
        if (m_mainarea_sz_bytes == 4096) return 104;
        return 4;
    }

    void Alloc(HostBuffer& b, UL size) {
        if (b.get() == nullptr && b.Allocate(m_flashapi_p, size) == nullptr)
            Raise(EXC_GENERAL, __LINE__, PM_FILE, "Not Enough Available memory.");
    }

    void PartRaise(UL k, const char* field, const char* why) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "PocketMory %u %s %s", static_cast<unsigned>(k + 1), field, why);
        Raise(EXC_GENERAL, __LINE__, PM_FILE, msg);
    }

    // Every value that later indexes a map, a context or a flag loop is
    // checked here: the banks fit the device, the partitions follow one
    // another inside a bank, the reserve fits the replacement table and the
    // context partition its four flag bytes.
    void CheckSettings() {
        const UL bank_blocks = m_dev_blocks / m_banks;
        for (UL k : {1u, 3u, 5u, 6u})
            if (m_E[k] == kNotGiven) PartRaise(k, "End", "must be given");
        if (m_E[6] + 1 > bank_blocks) PartRaise(6, "End", "exceeds the bank size");
        for (UL k = 1; k < kParts; ++k)
            if (static_cast<uint64_t>(m_S[k - 1]) + m_L[k - 1] > m_S[k]) PartRaise(k, "Start", "overlaps the previous partition");
        if (static_cast<uint64_t>(m_S[6]) + m_L[6] > static_cast<uint64_t>(m_E[6]) + 1)
            PartRaise(6, "Length", "exceeds the partition");
        if (m_E[1] < m_S[1] || m_E[1] - m_S[1] + 1 < m_L[1]) PartRaise(1, "End", "is below the TOC's data");
        if (m_E[3] < m_S[3] || m_E[5] < m_S[5]) PartRaise(m_E[3] < m_S[3] ? 3 : 5, "End", "is below its Start");
        if (m_S[6] - m_S[5] > kReplEntries) PartRaise(5, "Start", "reserve exceeds 800 blocks");
        if (m_S[5] - m_S[4] > 8) PartRaise(4, "Start", "context partition exceeds 8 blocks");
    }

    bool Good(int s, UL b) const {
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_table[s][k].block_no == b) return false;
        return true;
    }
    UL BadIn(int s, UL lo, UL hi) const {
        UL n = 0;
        for (UL k = 0; k < m_bad_blk_listed[s]; ++k) {
            const UL b = m_bad_blk_table[s][k].block_no;
            if (b >= lo && b <= hi) ++n;
        }
        return n;
    }
    void PutMap(int s, UL logical, UL phys) {
        if (logical < m_dev_blocks) PutLE32(m_map[s].get() + 4 * logical, phys);
    }
    // Event-log line and socket report; true when the host ends the job.
    bool Fail(int s, const char* msg) {
        m_flashapi_p->EvtLogWrite(msg);
        return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
    }
    // Once the host has ended the job nothing more is reported.
    bool FailDut(int s, const char* format, int stop) {
        if (stop) return true;
        char msg[96];
        std::snprintf(msg, sizeof msg, format, static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
        return Fail(s, msg);
    }

    void MakeVFLCxtLs() {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (UL i = 0; i < m_banks; ++i) {
                uint8_t* c = m_cxt[s][i].get();
                const UL bp = m_bank_phys[i];
                std::memset(c, 0xFF, kCxtBytes);
                PutLE32(c + kCxtBank, i);
                for (UL k = 0; k < 10; ++k) PutLE16(c + kCxtList + 2 * k, static_cast<uint16_t>(m_S[6] / m_a + k));
                PutLE16(c + 134, 0);
                PutLE32(c + 136, 0xFFFFFFFFu);
                PutLE32(c + kCxtSlot, 3);
                PutLE16(c + 146, 0);
                PutLE16(c + 148, 0);
                for (UL k = 0; k < kReplEntries; ++k) PutLE16(c + kCxtRepl + 2 * k, 0);
                UL bad = 0;
                for (UL b = m_S[5]; b < m_S[6]; ++b) {
                    const bool good = Good(s, b + bp);
                    if (!good) ++bad;
                    PutLE16(c + kCxtRepl + 2 * (b - m_S[5]), good ? 0 : 0xFFFF);
                }
                UL next = 0;
                auto data_block = [&](UL b) {
                    if (Good(s, b + bp)) return;
                    ++bad;
                    c[kCxtBitmap + (b >> 6)] &= static_cast<uint8_t>(~(1u << (7 - ((b >> 3) & 7))));
                    if (next < kReplEntries) PutLE16(c + kCxtRepl + 2 * next++, static_cast<uint16_t>(b));
                };
                for (UL b = m_S[3]; b < m_S[4]; ++b) data_block(b);
                for (UL b = m_S[4]; b < m_S[5]; b += m_a) {
                    const bool good = Good(s, b + bp);
                    if (!good) ++bad;
                    c[kCxtFlags + ((b - m_S[4]) >> 1)] = good ? 0 : 1;
                }
                for (UL b = m_S[6]; b < m_dev_blocks; ++b) data_block(b);
                PutLE16(c + kCxtBadCount, static_cast<uint16_t>(bad));
                PutLE16(c + kCxtAdjusted, static_cast<uint16_t>(m_a == 1 ? bad : bad - bad / 2));
            }
    }

    // Device block of bank-relative data block x of bank i on socket s:
    // itself when good, else the reserve block the context gives it.  A
    // block of the partition's data without a good replacement is the
    // socket's failure (kNotGiven).
    UL Replace(int s, UL i, UL x, bool in_data) {
        const UL p = x + m_bank_phys[i];
        if (Good(s, p)) return p;
        const uint8_t* c = m_cxt[s][i].get();
        const UL reserve = m_S[6] - m_S[5];
        for (UL j = 0; j < kReplEntries; ++j) {
            if (GetLE16(c + kCxtRepl + 2 * j) != x) continue;
            const UL r = m_S[5] + m_bank_phys[i] + j;
            if (j < reserve && Good(s, r)) return r;
            break;
        }
        return in_data ? kNotGiven : p;
    }

    int MapBlocks() {
        MakeVFLCxtLs();
        int stop = 0;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            bool failed = false;
            auto fail = [&](const char* format) {
                if (!failed && FailDut(s, format, stop)) stop = 1;
                failed = true;
            };
            const UL bank_blocks = m_dev_blocks / m_banks;
            for (UL i = 0; i < m_banks; ++i)
                for (UL k = 0; k < bank_blocks; ++k) PutMap(s, m_bank_log[i] + k, m_bank_phys[i] + k);
            // The shortage reports: the socket stays when the host answers
            // nonzero, the job ends when it answers 0.
            if (BadIn(s, m_S[1], m_E[1]) > m_E[1] - m_S[1] - m_L[1] + 1 &&
                FailDut(s, "Not enough blocks in TOC on DUT%d \n", stop))
                stop = 1;
            for (UL i = 0; i < m_banks; ++i)
                if ((BadIn(s, m_S[3], m_E[3]) > m_E[5] - m_S[5] || BadIn(s, m_S[6], m_E[6]) > m_E[5] - m_S[5]) &&
                    FailDut(s, "Not enough blocks in VFS reserved area on DUT%d \n", stop))
                    stop = 1;
            for (UL i = 0; i < m_banks; ++i) {
                UL m = m_S[1];
                while (m < m_E[1] && !Good(s, m + m_bank_phys[i])) ++m;
                if (m >= m_E[1]) fail("No good TOC block on DUT%d \n");
                PutMap(s, m_bank_log[i] + m_S[1], m + m_bank_phys[i]);
            }
            UL l = m_S[2];
            for (UL m = m_S[2]; m <= m_S[2] + m_L[2] && m + 1 < m_dev_blocks; m += 2)
                if (Good(s, m) && Good(s, m + 1)) {
                    PutMap(s, l, m);
                    PutMap(s, l + 1, m + 1);
                    l += 2;
                }
            // Fewer good pairs than data blocks would put two pair-partition
            // blocks on one device block.
            if (l < m_S[2] + m_L[2]) fail("Not enough good block pairs in the pair partition on DUT%d \n");
            auto data_partition = [&](UL k) {
                for (UL m = m_S[k]; m <= m_S[k] + m_L[k]; m += 2)
                    for (UL i = 0; i < m_banks; ++i)
                        for (UL x = m; x <= m + 1 && x <= m_E[6]; ++x) {
                            const UL p = Replace(s, i, x, x < m_S[k] + m_L[k]);
                            if (p == kNotGiven) fail("No replacement block in VFS reserved area on DUT%d \n");
                            else PutMap(s, m_bank_log[i] + x, p);
                        }
            };
            data_partition(3);
            for (UL i = 0; i < m_banks; ++i) {
                uint8_t* c = m_cxt[s][i].get();
                UL a = 0;
                while (a < 4 && c[kCxtFlags + a] != 0) ++a;
                // The context page goes to block S4 + A: never onto a bad one.
                if (a == 4 || !Good(s, m_S[4] + a)) {
                    fail("No good VFL context block on DUT%d \n");
                    continue;
                }
                PutLE32(c + kCxtSlot, (a + 3) % 4);
                PutMap(s, m_S[4], m_S[4] + a);
            }
            data_partition(6);
        }
        return stop;
    }

    // Spare area of a generated page: the info block, the code of every
    // 512-byte sector and the code of those entries, twice.
    void MakeSpareData(const uint8_t* main, uint8_t* spare, int kind) {
        spare[0] = 0xFF;
        spare[1] = 0x00;
        spare[2] = 0xFF;
        spare[3] = 0xFF;
        UL info;
        if (m_mainarea_sz_bytes == 2048) info = 12;
        else if (m_mainarea_sz_bytes == 4096) info = 20;
        else return;
        uint8_t* e = spare + 4;
        std::memset(e, 0xFF, info);
        e[4] = kind == 0 ? 0xFF : 0x00;
        const UL sectors = m_mainarea_sz_bytes / 512;
        for (UL i = 0; i < sectors; ++i) {
            uint8_t* entry = e + info + 8 * i;
            enc_reg(512, main + 512 * i, entry);
            entry[7] = 0x00;
        }
        const UL n = info + 8 * sectors;  // 44 or 84
        uint8_t block[512];
        std::memset(block, 0xFF, sizeof block);
        std::memcpy(block, e, n);
        uint8_t* code = e + n;
        enc_reg(512, block, code);
        code[7] = 0x00;
        std::memcpy(code + 8, code, 8);
    }

    UL m_pad[kParts] = {};
    std::array<HostBuffer, MAX_SOCKET_NUM> m_map;
    std::array<HostBuffer, MAX_SOCKET_NUM> m_page;
    HostBuffer m_ff_page;
    UL m_S[kParts] = {}, m_E[kParts] = {}, m_L[kParts] = {}, m_O[kParts] = {};
    HostBuffer m_cxt[MAX_SOCKET_NUM][4];
    UL m_bank_phys[4] = {}, m_bank_log[4] = {};
    UL m_banks = 1;
    UL m_a = 1;
};

BB_SCHEME_REGISTER(BBMgr_SAMSUNG_Pocketmory, "Samsung PocketMory Filesystem", 0x6f, "..\\BBMgr_SAM_PocketMory")
