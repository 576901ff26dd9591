// "Skip with DPS": the plain skip, except that the last four image blocks
// (which carry the i.MX DPS boot structure) go top-down to the four highest
// good blocks of each socket; page 0 of each of them is patched per socket:
// the block number at 52 and the entries' block numbers become the device
// blocks they land on, the socket's bad-block count goes to 68 and every
// sector's Hamming code is computed again.
//
// A value in the structure that names no device block (at or past the
// device end, 0xFFFFFFFF for an unused entry, say) is left as it stands; a
// block whose forward skip on an active socket runs past the device end is
// refused.
#include <cstdio>
#include <cstring>

#include "BBMarkTable.h"
#include "BBSchemeRegistration.h"
#include "imx/DpsStructure.h"
#include "skip/SkipShaped.h"
#include "skip/SocketPages.h"
#include "platform/os.h"

namespace {
constexpr char kFile[] = "..\\BBMgr_Skip_DPS";
const UL kTopBlocks = 4;      // image blocks placed top-down
const UL kTableCodes = 56;    // 112 bytes
}  // namespace

class BBMgr_Skip_DPS : public SkipShaped<kFile> {
public:
    using SkipShaped<kFile>::SkipShaped;
    using SkipShaped<kFile>::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Skip_DPS>(p); }
    ~BBMgr_Skip_DPS() override { os::dbgprintf("BBMgr_Skip_DPS: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_mark_table.built()) {
            if (m_dev_word_size != 1) {
                RaiseText(EXC_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
                return;
            }
            const bbmark::Entry entries[] = {{0, bbmark::LOW_GOOD}, {53, bbmark::LOW_GOOD}};
            m_mark_table.Build(*this, 2 * kTableCodes, kTableCodes, entries, 2, kFile, true);
        }
        // The structure and its codes fill four 528-byte sectors a page.
        if (m_mainarea_sz_bytes != dps::kMainBytes || m_spare_sz_bytes != dps::kSpareBytes) {
            RaiseText(EXC_GENERAL, __LINE__, "Skip with DPS supports pages of 2048 main and 64 spare bytes only.");
            return;
        }
        if (!m_pages.Ensure(m_flashapi_p, m_page_bytes, 0xFF)) {
            RaiseText(EXC_GENERAL, __LINE__, "Allocation of DPS Failed.");
            return;
        }
    }

    UL NumBlocksReadGet() override {
        const UL p = NumBlocksProgGet();
        return p > kTopBlocks ? p - kTopBlocks : 0;
    }

    void BlockNumTranslate(UL block, UL* phys, UL start) override {
        const UL p = NumBlocksProgGet();
        if (block + kTopBlocks < p) {
            SkipTranslate(block, phys, start);
            return;
        }
        if (block >= p) {
            RaiseText(EXC_OUT_OF_RANGE, __LINE__, nullptr);
            return;
        }
        // Image block p - 1 - t on the t-th good block from the device end.
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!dps::TopDownBlock(m_bad_blk_table[s], m_bad_blk_listed[s], m_dev_blocks, p - 1 - block, &phys[s])) {
                RaiseText(EXC_OUT_OF_RANGE, __LINE__, nullptr);
                return;
            }
        }
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (page != 0 || block + kTopBlocks < NumBlocksProgGet()) return;
        if (!m_pages.held()) {
            RaiseText(EXC_ASSERT, __LINE__, "not intialized");
            return;
        }
        const uint8_t* image = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::memcpy(m_pages[s], image, m_page_bytes);
            Patch(s, m_pages[s]);
            data[s] = m_pages[s];
        }
    }

    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_mark_table.get(); }

private:
    // The forward skip of an image block number on one DUT; values that name
    // no device block stay as they are.
    UL Forward(int s, UL value, const char* field) {
        if (value >= m_dev_blocks) return value;
        const uint64_t b = SkipWalk(s, value, 0);
        if (b >= m_dev_blocks && ActiveDut(s)) Refuse(s, value, field);
        return static_cast<UL>(b);
    }

    bool ActiveDut(int s) const {
        LM_Phapi::InitIfNeeded();
        return (theLM_Phapi.ActiveDUTMaskGet() & (1u << s)) != 0;
    }

    void Refuse(int s, UL value, const char* field) {
        char msg[120];
        std::snprintf(msg, sizeof msg, "DPS %s names block %u, which has no device block on Skt%d", field,
                      static_cast<unsigned>(value), static_cast<int>(SocketNumChange(static_cast<UL>(s) + 1)));
        RaiseText(EXC_OUT_OF_RANGE, __LINE__, msg);
    }

    void Patch(int s, uint8_t* area) {
        dps::Put(area, dps::kBlockField, Forward(s, dps::Get(area, dps::kBlockField), "block number"));
        dps::Put(area, dps::kBadCountField, m_bad_blk_listed[s]);

        UL blocks[dps::kEntries];
        for (UL j = 0; j < dps::kEntries; ++j) blocks[j] = dps::Get(area, dps::EntryBlockField(j));
        // The entries that rise from entry 0 on (at most 14) are image block
        // numbers; entry 15 names a block of the top-down area.
        UL rising = 14;
        for (UL j = 1; j < 15; ++j)
            if (blocks[j] <= blocks[j - 1]) {
                rising = j;
                break;
            }
        for (UL j = 0; j < rising; ++j)
            dps::Put(area, dps::EntryBlockField(j), Forward(s, blocks[j], "entry block"));
        UL top = blocks[15];
        if (!dps::TopDownValue(m_bad_blk_table[s], m_bad_blk_listed[s], blocks[15], &top) && ActiveDut(s))
            Refuse(s, blocks[15], "entry 15");
        dps::Put(area, dps::EntryBlockField(15), top);

        for (UL k = 0; k < dps::kSectorsPerPage; ++k) dps::SectorEccWords(area + k * dps::kSectorBytes);
    }

    BBMarkTable m_mark_table;
    SocketPages m_pages;
};

BB_SCHEME_REGISTER(BBMgr_Skip_DPS, "Skip with DPS", 0x54, "..\\BBMgr_Skip_DPS")
