#include "SkipShaped.h"

namespace skipfamily {

bool FailSocket(BadBlockMgr& s, int dut, const char* fmt, ...) {
    char text[160];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    s.m_flashapi_p->EvtLogWrite(text);
    return s.m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1) == 0;
}

unsigned BaseFailMask(const BadBlockMgr& s) {
    unsigned mask = s.m_owner_reported & 0xFu;
    const bool block0 = !s.m_serves_bad_block0 && !s.m_owner_checks_blocks;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const UL n = s.m_bad_blk_listed[d];
        if (n > s.m_blk_bad_max) {
            mask |= 1u << d;
            continue;
        }
        for (UL k = 0; k < n; ++k) {
            const UL b = s.m_bad_blk_table[d][k].block_no;
            if ((b == 0 && block0) || (s.m_needed_good_blk_start <= b &&
                           b < s.m_needed_good_blk_start + s.m_needed_good_blk_size)) {
                mask |= 1u << d;
                break;
            }
        }
    }
    return mask;
}

}  // namespace skipfamily
