// Skip with a required-good-block area: a bad block inside the area fails
// its socket as soon as it is reported; the others are skipped as usual.
// Large-page devices (64 spare words) only.  The mark table names the
// words the target's software reads the marks in, and the device's own.
//
// A block failed inside the area is still listed, so that the skip of a
// socket the host lets go on steps over it as over every bad block; the
// base check after the scan does not report that socket a second time.
#pragma once

#include <vector>

#include "BBMarkTable.h"
#include "SkipShaped.h"
#include "platform/os.h"

template <const char* File, const char* Name>
class RequiredAreaSkip : public SkipShaped<File> {
public:
    using SkipShaped<File>::SkipShaped;

    int ReportBadBlock(uint16_t mask, UL block) override {
        if (!this->m_is_initialized) {
            this->RaiseText(EXC_ASSERT, __LINE__, "not intialized");
            return 0;
        }
        int stop = 0;
        const bool inside = m_area_start <= block && static_cast<uint64_t>(block) < End();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (!(mask & (1u << d))) continue;
            if (inside) {
                os::dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
                              Name, static_cast<int>(block), static_cast<int>(m_area_start),
                              static_cast<int>(m_area_start + m_area_size - 1));
                m_area_failed |= 1u << d;
                if (this->m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d),
                                                         (block << 12) + 2048, 0) == 0)
                    stop = 1;
            }
            BadBlockMgr::ReportBadBlock(static_cast<uint16_t>(1u << d), block);
        }
        return stop;
    }
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_area_failed = 0;
    }
    int BadBlocksReadNotify() override {
        // The sockets failed inside the area sit out the base check (their
        // list is only cut to the limit, as the check would).
        UL saved[MAX_SOCKET_NUM] = {};
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (!(m_area_failed & (1u << d))) continue;
            saved[d] = this->m_bad_blk_listed[d];
            if (saved[d] > this->m_blk_bad_max) saved[d] = this->m_blk_bad_max;
            this->m_bad_blk_listed[d] = 0;
        }
        const int stop = BadBlockMgr::BadBlocksReadNotify();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            if (m_area_failed & (1u << d)) this->m_bad_blk_listed[d] = saved[d];
        return stop;
    }
    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_mark_table.get(); }

protected:
    // Base Initialize, then the large-page check.
    void InitializeBase() {
        BadBlockMgr::Initialize();
        if (this->m_spare_size != 64)
            this->RaiseText(EXC_GENERAL, __LINE__, "Only Large page devices supportted by this BBM now");
    }
    // The table (once): byte_entries on 8-bit devices, {0, whole word} on
    // 16-bit ones; m_spare_size codes, the last the end code.
    void BuildTable(const std::vector<bbmark::Entry>& byte_entries) {
        if (m_mark_table.built()) return;
        std::vector<bbmark::Entry> entries;
        if (this->m_dev_word_size == 1) {
            entries = byte_entries;
        } else if (this->m_dev_word_size == 2) {
            entries = {{0, bbmark::WORD_GOOD}};
        } else {
            this->RaiseText(EXC_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
            return;
        }
        m_mark_table.Build(*this, 2 * this->m_spare_size, this->m_spare_size, entries.data(), entries.size(), File);
    }
    uint64_t End() const { return static_cast<uint64_t>(m_area_start) + m_area_size; }

    UL m_area_start = 0;
    UL m_area_size = 0;
    BBMarkTable m_mark_table;
    unsigned m_area_failed = 0;
};
