// "Quillet Multiple Partition V2 style": the QMP partition layout with the
// 64-entry mark table, and for partitions 5 and up a count of valid pages
// ("QMP Partition %d validpagecnt"): in the last data block of such a
// partition the pages after page V, V = validpagecnt - (Length - 1) x pages
// per block, are neither programmed nor verified.  Reads hand out the image
// page unchanged.
#include <cstdio>
#include <string>
#include <vector>

#include "BBSchemeRegistration.h"
#include "platform/os.h"
#include "qmp/QmpEngine.h"
#include "qmp/QuilletStyle.h"

#define QUILLET_V2_FILE "..\\BBMgr_QuilletMPF_V2"

namespace {
const QmpStyle kStyle = QuilletStyle(QUILLET_V2_FILE);
// Partitions from this index (0-based) on carry a valid-page count.
const UL kFirstCounted = 4;
}  // namespace

class BBMgr_QuilletMPF_V2 : public BBMgr_QmpEngine {
public:
    explicit BBMgr_QuilletMPF_V2(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QuilletMPF_V2>(params); }
    ~BBMgr_QuilletMPF_V2() override { os::dbgprintf("BBMgr_QuilletMPF_V2: dtor\n"); }

    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override {
        mode = DATA_MODE_COMMON;
        const auto& parts = Partitions();
        for (UL k = kFirstCounted; k < m_num_part && k < parts.size(); ++k) {
            const Partition& p = parts[k];
            // A partition without data has no last data block.
            if (p.length == 0 || block != p.start + p.length - 1) continue;
            const UL v = m_valid_pages[k] - (p.length - 1) * m_pages_per_block;
            if (page > v && page < m_pages_per_block) {
                for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
                return;
            }
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }

protected:
    void PartitionsRead() override {
        const auto& parts = Partitions();
        m_num_part = 0;
        while (m_num_part < parts.size() && parts[m_num_part].used()) ++m_num_part;
        m_valid_pages.assign(parts.size(), 0);
        for (UL k = kFirstCounted; k < m_num_part; ++k) {
            char name[48];
            std::snprintf(name, sizeof name, "QMP Partition %d validpagecnt", static_cast<int>(k + 1));
            SFValueGetPrivate(name, &m_valid_pages[k], __LINE__, QUILLET_V2_FILE);
        }
    }

private:
    UL m_num_part = 0;
    std::vector<UL> m_valid_pages;
};

BB_SCHEME_REGISTER(BBMgr_QuilletMPF_V2, "Quillet Multiple Partition V2 style", 0xdd, "..\\BBMgr_QuilletMPF_V2")
