// "BBM_ReadBack": reads a window of chip blocks one for one into the image
// (loading a master device, a read job): at the same block numbers or moved
// to the start of the image; a block bad on any socket is left out of the
// read unless the user asks for bad blocks too.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "BBMarkTable.h"
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "platform/os.h"

#define READBACK_FILE "..\\BBMgr_ReadBack"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_ReadBack>(p); }

    void Initialize() override {
        const std::string rule(58, '!');
        Log("BBMgr_ReadBack::Initialize()\n");
        Log(("\n" + rule + "\n").c_str());
        Log("This BBM can only be used for 'Load Master' or 'Read Job'\n");
        Log("If you machine get dead while read or verify, Please ask Korvanth Algo Engineer\n");
        Log("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
            "properly\n");
        Log("\nAnd, it's prefered to close the 'partial download' feature\n");
        Log((rule + "\n\n").c_str());

        BadBlockMgr::Initialize();

        m_read_bad = false;
        m_move = false;
        m_first = 0;
        m_count = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
        m_default_style = true;

        UL v = 0;
        if (m_flashapi_p->SFValueGet("BBM RB: Read Bad Blocks", &v)) m_read_bad = v != 0;
        if (m_flashapi_p->SFValueGet("BBM RB: Move Read Blocks", &v)) m_move = v != 0;
        if (m_flashapi_p->SFValueGet("BBM RB: Read Chip Blocks From", &v)) {
            const UL limit = m_move ? m_dev_blocks : m_count;
            m_first = v < limit ? v : 0;
        }
        // Sums in 64 bits: a huge total must not wrap into an accepted one.
        if (m_flashapi_p->SFValueGet("BBM RB: Total Read Blocks", &v)) {
            if (m_move) {
                if (v != 0 && v <= m_img_blocks && static_cast<uint64_t>(m_first) + v <= m_dev_blocks)
                    m_count = v;
                else
                    m_count = m_dev_blocks - m_first;
                if (m_count > m_img_blocks) m_count = m_img_blocks;
            } else {
                if (v != 0 && static_cast<uint64_t>(m_first) + v <= m_count)
                    m_count = v;
                else
                    m_count = m_count - m_first;
            }
        } else {
            // Without a total the window still ends at the device's (and the
            // image's) last block, as the total's own fallback has it.
            if (m_move) {
                if (m_count > m_dev_blocks - m_first) m_count = m_dev_blocks - m_first;
            } else {
                m_count = m_count - m_first;
            }
        }

        if (m_flashapi_p->SFValueGet("BBM RB: BB Mark Style", &v)) {
            m_default_style = v == 0;
            if (v != 0) {
                const UL style = v;
                UL location = 0;
                if (!m_flashapi_p->SFValueGet("BBM RB: BB Mark Location", &location)) {
                    Raise(EXC_GENERAL, __LINE__, READBACK_FILE, "'BBM RB: BB Mark Location' missed");
                    return;
                }
                if (location >= m_spare_size) {
                    Raise(EXC_GENERAL, __LINE__, READBACK_FILE, "'BBM RB: BB Mark Location' has bad value");
                    return;
                }
                // Only the codes 1 to 6 name a mark word.
                if (style > bbmark::HIGH_BAD) {
                    Raise(EXC_GENERAL, __LINE__, READBACK_FILE, "'BBM RB: BB Mark Style' has bad value");
                    return;
                }
                // The user's mark word is read instead of the device's own
                // mark: a good block with data where the device's mark would
                // be must not be taken for bad (and left out of the read on
                // every socket).
                const bbmark::Entry entry{location, static_cast<uint16_t>(style)};
                m_mark_table.Build(*this, 2 * m_spare_size + 20, m_spare_size + 1, &entry, 1, READBACK_FILE, true,
                                   false);
                LogF("BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(location),
                     static_cast<unsigned>(style));
            }
        }

        Log("\nAccording the default settings and/or the special feature settings, \n");
        Log("This BBM will work as below information: \n");
        if (m_read_bad) {
            Log("As enabled to read the bad block, Please pay attention to the below settings:\n");
            Log("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
            Log("___2nd, Verify may have errors because of the error-bits;\n\n");
        }
        const UL last = m_first + m_count - 1;
        LogF("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
             "meaningless\n",
             static_cast<int>(m_first), static_cast<int>(last));
        if (m_move)
            LogF("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                 static_cast<int>(m_first), static_cast<int>(last), static_cast<int>(m_count - 1));
        else
            LogF("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                 static_cast<int>(m_first), static_cast<int>(last));
        Log("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
            "range!\n");
    }

    void BlockNumTranslate(UL block, UL* phys) override {
        const UL chip = Chip(block);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = chip;
        if (m_read_bad) return;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (!Listed(d, chip)) continue;
            phys[d] = 0;
            os::dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", d, static_cast<int>(chip));
        }
    }
    UL NumBlocksProgGet() override {
        if (m_move) return m_count;
        return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
    }
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        mode = DATA_MODE_COMMON;
        uint8_t* p = nullptr;
        PageDataGetRead(block, page, p, window);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
    }

    void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window) override {
        data = nullptr;
        const uint64_t offset =
            (static_cast<uint64_t>(block) * m_pages_per_block + page) * static_cast<uint64_t>(m_page_sz_bytes);
        // The page's distance from the window start, as the target's 32-bit
        // pointer arithmetic has it; one in front of the window wraps past
        // its end and is refused with the pages behind it.
        const uint32_t delta = static_cast<uint32_t>(offset) - window.img_offset_lo;
        if (window.beg_data_p == nullptr || window.end_data_p < window.beg_data_p ||
            static_cast<uint64_t>(delta) + m_page_sz_bytes - 1 >
                static_cast<uint64_t>(window.end_data_p - window.beg_data_p)) {
            Raise(EXC_OUT_OF_RANGE, __LINE__, READBACK_FILE, nullptr);
            return;
        }
        uint8_t* p = window.beg_data_p + delta;
        if (!m_move && !(m_first <= block && block - m_first < m_count)) {
            if (page == 0) os::dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
            return;
        }
        if (m_move && block >= m_count) {
            if (page == 0) os::dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
            return;
        }
        if (!m_read_bad) {
            const UL chip = Chip(block);
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                if (!Listed(d, chip)) continue;
                if (page == 0)
                    os::dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", d, static_cast<int>(chip));
                return;
            }
        }
        data = p;
    }

    int BadBlocksReadNotify() override { return 0; }
    int HasSpecialBBmark() override { return m_default_style ? 0 : 1; }
    unsigned short* GetSpecialBBmark() override { return m_default_style ? nullptr : m_mark_table.get(); }
    ~BBMgr_ReadBack() override { os::dbgprintf("BBMgr_ReadBack: dtor\n"); }

private:
    UL Chip(UL block) const { return m_move ? block + m_first : block; }
    bool Listed(int d, UL block) const {
        for (UL k = 0; k < m_bad_blk_listed[d]; ++k)
            if (m_bad_blk_table[d][k].block_no == block) return true;
        return false;
    }
    void Log(const char* text) { m_flashapi_p->EvtLogWrite(text); }
    void LogF(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        // The longest line with ten-digit numbers fits.
        char text[256];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof text, fmt, args);
        va_end(args);
        Log(text);
    }

    bool m_read_bad = false;
    bool m_move = false;
    UL m_first = 0;
    UL m_count = 0;
    bool m_default_style = true;
    BBMarkTable m_mark_table;
};

BB_SCHEME_REGISTER(BBMgr_ReadBack, "BBM_ReadBack", 0x8c, "..\\BBMgr_ReadBack")
