// "QMP with Special BB Mark": the "Qualcomm Multiple Partition style" layout
// whose power-up scan (when "bad block detection" is on) finds bad blocks
// by a mark in the main area: in `pages` consecutive pages from "BBM
// location Page within Block" of every block, the bytes from "BBM location
// in Main Area" ("BBM bytes in Main Area" of them) must read 0xFF, else the
// block is bad on that socket.
//
// The page-check arrays are filled over the whole page (main and spare
// words) on both device widths, so no word of them is left unset.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_spBBM(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BBMGR_SCHEME_CTOR_ARGS) {
        os::dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QMP_spBBM>(params); }
    ~BBMgr_QMP_spBBM() override { os::dbgprintf("BBMgr_QMP_spBBM Destruct()\n"); }

    void Initialize() override {
        os::dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
        if (!m_BBTable) {
            m_BBTable.reset(new (std::nothrow) uint8_t[m_dev_blocks ? m_dev_blocks : 1]);
            if (!m_BBTable) {
                Raise(EXC_GENERAL, __LINE__, "Not Enough Available Memory., NULL == m_BBTable\n", nullptr);
                return;
            }
            std::memset(m_BBTable.get(), 0, m_dev_blocks);
        }
        m_page = 0;
        m_pages = 2;
        m_position = 0;
        m_bytes = static_cast<uint16_t>(m_dev_word_size);
        // Each range uses the values already settled; a value outside it is
        // ignored.
        UL v = 0;
        if (m_flashapi_p->SFValueGet("BBM location Page within Block", &v) && v < m_pages_per_block)
            m_page = static_cast<uint16_t>(v);
        if (m_flashapi_p->SFValueGet("BBM location Pages", &v) && v <= m_pages_per_block - m_page)
            m_pages = static_cast<uint16_t>(v);
        if (m_flashapi_p->SFValueGet("BBM location in Main Area", &v) && v < m_data_words)
            m_position = static_cast<uint16_t>(v);
        if (m_flashapi_p->SFValueGet("BBM bytes in Main Area", &v) && v <= (m_data_words - m_position) * m_dev_word_size)
            m_bytes = static_cast<uint16_t>(v);

        char line[120];
        m_flashapi_p->EvtLogWrite("If use the BBM specified BBM detection, then:\n");
        std::snprintf(line, sizeof line,
                      "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                      m_position, m_bytes);
        m_flashapi_p->EvtLogWrite(line);
        std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", m_page,
                      m_page + m_pages - 1);
        m_flashapi_p->EvtLogWrite(line);
        m_flashapi_p->EvtLogWrite("----------------------------------------------\n");
    }

    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        if (m_BBTable) std::memset(m_BBTable.get(), 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return m_pages; }

    int BB_MarkQueryPage(int n, int, int& page, uint16_t* expected, uint16_t* mask) override {
        page = n + m_page;
        CheckWidth(__LINE__);
        // Every word: erased expected, every bit ignored.
        std::fill(expected, expected + m_full_page_size, 0xFFFF);
        std::fill(mask, mask + m_full_page_size, 0xFFFF);
        if (m_data_width == 8) {
            // The device byte is compared with 0xFF, the upper bits ignored.
            for (UL k = 0; k < m_bytes; ++k) mask[m_position + k] = 0xFF00;
        } else {
            for (UL k = 0; k < m_bytes; k += 2) mask[m_position + k / 2] = (k + 1 == m_bytes) ? 0xFF00 : 0x0000;
        }
        return 1;
    }

    int BB_MarkAnalyzePageResult(int, int block, uint16_t* result) override {
        CheckWidth(__LINE__);
        uint16_t r = 0;
        if (m_data_width == 8) {
            for (UL k = 0; k < m_bytes; ++k) r = static_cast<uint16_t>(r | result[m_position + k]);
        } else {
            for (UL k = 0; k < m_bytes; k += 2) r = static_cast<uint16_t>(r | result[m_position + k / 2]);
        }
        r &= 0x0F;
        if (m_BBTable && block >= 0 && static_cast<UL>(block) < m_dev_blocks)
            m_BBTable[static_cast<size_t>(block)] = static_cast<uint8_t>(m_BBTable[static_cast<size_t>(block)] | r);
        return r;
    }

    int BB_GetBadBlockInfo(uint8_t* info) override {
        if (m_BBTable) std::memcpy(info, m_BBTable.get(), m_dev_blocks);
        return 1;
    }

private:
    void CheckWidth(int line) const {
        if (m_data_width != 8 && m_data_width != 16) Raise(EXC_GENERAL, line, "DEVICE WIDTH not supported!\n", nullptr);
    }

    std::unique_ptr<uint8_t[]> m_BBTable;
    uint16_t m_page = 0;
    uint16_t m_pages = 2;
    uint16_t m_position = 0;
    uint16_t m_bytes = 0;
};

BB_SCHEME_REGISTER(BBMgr_QMP_spBBM, "QMP with Special BB Mark", 0xdb, "..\\BBMgr_QMPwithSpecialBBM")
