// "Skip ECC BL" (0x105): the QMP partition engine with the 48 settings
// "QMP Partition 1 Start" to "QMP Partition 16 Length", and on every socket
// a block table in page 0 of image block 0 for the boot loader: the low
// byte of the socket's device block of image blocks 1 to 32 at main bytes 8
// to 39 (FF where the image block has none), the rest of the main area the
// image's, and the SmartMedia code of each 256-byte piece of the main area
// as written in the spare area:
//   spare 4j, 4j + 1, 4j + 2   second, first, third code byte of piece j
//   spare 4j + 3, and from 4 x pieces on, FF
// The mark table is built from the settings but not handed out.
#include <cstring>

#include "BBSchemeRegistration.h"
#include "Codecs.h"
#include "platform/os.h"
#include "qmp/BBMgr_QualcommMPF.h"

#define ECC_BL_FILE "..\\BBMgr_Skip_ECC_BL"

namespace {
QmpStyle EccBlStyle() {
    QmpStyle s = kQualcommMPFStyle;
    s.file = ECC_BL_FILE;
    return s;
}
const QmpStyle kStyle = EccBlStyle();

const UL kEntries = 33;     // image blocks 1 to 33 are kept; 1 to 32 are written
const UL kTableAt = 8;      // main byte of entry 0
const UL kWritten = 32;
const UL kPiece = 256;
}  // namespace

class BBMgr_Skip_ECC_BL : public BBMgr_QmpEngine {
public:
    explicit BBMgr_Skip_ECC_BL(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_Skip_ECC_BL>(params); }
    ~BBMgr_Skip_ECC_BL() override { os::dbgprintf("BBMgr_Skip_ECC_BL: dtor\n"); }

    int HasSpecialBBmark() override { return 0; }
    unsigned short* GetSpecialBBmark() override { return nullptr; }

    void Initialize() override {
        BBMgr_QmpEngine::Initialize();
        // The page holds whole 256-byte pieces, each with its three code
        // bytes in the spare area, and room for the table.
        const UL main = m_mainarea_sz_bytes;
        if (main % kPiece != 0 || main < kPiece || m_spare_sz_bytes < 4 * (main / kPiece)) {
            Fail(EXC_GENERAL, __LINE__, "The block table page needs a main area of whole 256-byte pieces and 4 spare bytes for each.");
            return;
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_table[s] == nullptr) {
                m_table[s] = m_table_buf[s].Allocate(m_flashapi_p, kEntries + 1);
                if (m_table[s] == nullptr) {
                    Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
                    return;
                }
                std::memset(m_table[s], 0xFF, kEntries + 1);
            }
            if (m_page[s] == nullptr) {
                m_page[s] = m_page_buf[s].Allocate(m_flashapi_p, m_page_sz_bytes + 100);
                if (m_page[s] == nullptr) {
                    Fail(EXC_GENERAL, __LINE__, "Not Enough Available memory.");
                    return;
                }
                std::memset(m_page[s], 0xFF, m_page_sz_bytes + 100);
            }
        }
    }

    int BadBlocksReadNotify() override {
        const int result = BBMgr_QmpEngine::BadBlocksReadNotify();
        // The tables follow the maps of this power-up (a failed base check
        // fails the power-up; the maps are then those of the last one).
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_table[s] == nullptr) continue;
            UL phys[MAX_SOCKET_NUM];
            for (UL i = 0; i < kEntries; ++i) {
                BBMgr_QmpEngine::BlockNumTranslate(i + 1, phys);
                m_table[s][i] = static_cast<uint8_t>(phys[s] & 0xFF);
            }
        }
        return result;
    }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_COMMON;
        if (block != 0 || page != 0) return;
        const uint8_t* image = data[0];
        const UL main = m_mainarea_sz_bytes;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* p = m_page[s];
            if (p == nullptr || m_table[s] == nullptr) {
                data[s] = nullptr;
                continue;
            }
            std::memset(p, 0xFF, m_page_sz_bytes);
            if (image != nullptr) std::memcpy(p, image, main);
            std::memcpy(p + kTableAt, m_table[s], kWritten);
            uint8_t* spare = p + main;
            for (UL j = 0; j < main / kPiece; ++j) {
                unsigned char first = 0, second = 0, third = 0;
                SmartMediaEcc21(p + kPiece * j, &first, &second, &third);
                spare[4 * j] = second;
                spare[4 * j + 1] = first;
                spare[4 * j + 2] = third;
            }
            data[s] = p;
        }
        mode = DATA_MODE_PER_SOCKET;
    }

private:
    HostBuffer m_table_buf[MAX_SOCKET_NUM];
    HostBuffer m_page_buf[MAX_SOCKET_NUM];
    uint8_t* m_table[MAX_SOCKET_NUM] = {};
    uint8_t* m_page[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_REGISTER(BBMgr_Skip_ECC_BL, "Skip ECC BL", 0x105, ECC_BL_FILE)
