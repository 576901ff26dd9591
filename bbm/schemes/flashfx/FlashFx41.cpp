/*
 * Adds the FlashFX 4.1 spare-area bytes to the header map pages that the core scheme builds.
 * Initialize runs the core's setup, then reads optional programmer settings into byte positions
 * and flags, along a 4.1 or an OMAP branch that the style fixes at construction. PageDataGet lets
 * the core choose the page buffers and then patches the map pages in place, so the settings have
 * to be read before the first header page is asked for.
 */
#include "flashfx/FlashFx41.h"

#include <cstdio>
#include <cstring>

#include "Codecs.h"
#include "platform/os.h"

namespace {
// A null API counts as a missing setting, so callers keep their defaults; they use the value only
// after a true answer.
bool Present(FlashProgAPI* api, const char* name, UL* value) { return api != nullptr && api->SFValueGet(name, value); }
}  // namespace

FlashFx41::FlashFx41(const flashfx::Style& style, UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max,
                     UL page_size, UL spare_size, FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start,
                     UL die_img_start, UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset)
    : FlashFxCore(style, dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p,
                  data_width, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size,
                  mark_offset),
      m_name(style.variant), m_omap(style.omap) {
    os::dbgprintf("%s construct\n", m_name);
}

FlashFx41::~FlashFx41() { os::dbgprintf("%s Destruct()\n", m_name); }

// With the default start of 4, blocks 0 to 3 answer 0 and blocks from 4 on answer 15.
int FlashFx41::QueryExpOnChipECCState(int block) {
    if (!Omap()) return 0;
    return block < m_onchip_ecc_start ? 0 : 15;
}

void FlashFx41::Initialize() {
    os::dbgprintf("%s Initialize()\n", m_name);
    FlashFxCore::Initialize();
    if (Omap())
        InitOmap();
    else
        Init41();
}

void FlashFx41::Init41() {
    const UL spare = m_spare_sz_bytes;
    UL v = 0;
    // Defaults are set again so that a repeated Initialize keeps no earlier setting. Below, spare
    // >= 3 is tested first because the unsigned spare - 3 would wrap; 64 spare bytes allow
    // positions up to 61.
    m_ecc1_pos = 12;
    m_ecc2_pos = 8;
    // A position whose three code bytes would leave the spare area is
    // ignored.
    if (Present(m_flashapi_p, "ECC1 store from", &v) && spare >= 3 && v <= spare - 3) m_ecc1_pos = static_cast<uint16_t>(v);
    if (Present(m_flashapi_p, "ECC2 store from", &v) && spare >= 3 && v <= spare - 3) m_ecc2_pos = static_cast<uint16_t>(v);
    // The status byte sits just below the second copy, 7 for the default 8. A second copy at 0
    // wraps this to 65535, which fails the later range tests, so no status byte is written.
    m_block_status_pos = static_cast<uint16_t>(m_ecc2_pos - 1);
    m_hw_ecc = false;
    if (Present(m_flashapi_p, "Hardware ECC", &v) && v == 1) {
        m_hw_ecc = true;
        m_block_status_pos = 3;
    }
    // Read last so that an explicit position overrides both the derived one and the hardware ECC
    // one.
    if (Present(m_flashapi_p, "Block Status Position", &v)) m_block_status_pos = static_cast<uint16_t>(v);
    char line[128];
    if (m_hw_ecc)
        std::snprintf(line, sizeof line, "HW ECC will be used for the header.");
    else
        std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                      m_ecc1_pos, m_ecc2_pos);
    m_flashapi_p->EvtLogWrite(line);
    if (m_block_status_pos < spare) {
        std::snprintf(line, sizeof line,
                      "Block Status is stored at #%dth byte of spare area, 0 based. will be updated", m_block_status_pos);
        m_flashapi_p->EvtLogWrite(line);
    }
    // Only a setting that is present and 0 turns the header patch off, status byte included.
    m_header_ecc = !(Present(m_flashapi_p, "FlashFX: Header ECC", &v) && v == 0);
}

void FlashFx41::InitOmap() {
    UL v = 0;
    m_onchip_ecc_start = 4;
    if (Present(m_flashapi_p, "OMAP ECC Block Cnt", &v)) m_onchip_ecc_start = static_cast<int32_t>(v);
    m_ecc_pos = 2;
    char line[128];
    if (Present(m_flashapi_p, "ECC store from", &v)) {
        // Signed arithmetic lets a small spare area give a negative limit that rejects the value.
        // A 2048-byte page with 64 spare bytes gives 64 - 12 = 52, so 0 to 51 pass.
        const long t = static_cast<long>(m_spare_sz_bytes) - 3 * static_cast<long>(m_mainarea_sz_bytes / 512);
        if (static_cast<long>(v) < t) {
            m_ecc_pos = static_cast<uint16_t>(v);
        } else {
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          static_cast<int>(v), static_cast<int>(t - 1));
            m_flashapi_p->EvtLogWrite(line);
        }
    }
    std::snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_ecc_pos);
    m_flashapi_p->EvtLogWrite(line);
}

void FlashFx41::PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) {
    FlashFxCore::PageDataGet(block, page, mode, data, window);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Null for user blocks, pages other than 0 and sockets without a map. Otherwise this is
        // the buffer data[s] already points to, so patching it changes what is handed out.
        uint8_t* p = HeaderMapPage(s, block, page);
        if (p == nullptr) continue;
        if (Omap())
            PatchOmap(p);
        else if (m_header_ecc)
            Patch41(p);
    }
}

// The values are the same on every call, so verify sees what program wrote.
void FlashFx41::Patch41(uint8_t* p) {
    const UL spare = m_spare_sz_bytes;
    uint8_t* sp = p + m_mainarea_sz_bytes;
    if (m_block_status_pos < spare) sp[m_block_status_pos] = 0x0F;
    if (m_hw_ecc) return;
    BBMgr_SwapEndian(p, 0, nullptr, 0);
    // Codes are stored only while both runs stay apart: the default positions 12 and 8 leave a gap
    // of 4, so sector 0 (3 bytes) is stored and sector 1 (6 bytes) ends the loop.
    const UL gap = m_ecc1_pos > m_ecc2_pos ? m_ecc1_pos - m_ecc2_pos : m_ecc2_pos - m_ecc1_pos;
    for (UL k = 0; k < m_mainarea_sz_bytes / 512; ++k) {
        // The two copies never overlap.
        if (3 * k + 3 > gap) break;
        const uint32_t code = DclEccGenerate(p + 512 * k, 512);
        // Bits 21 to 0 of the code fill three bytes, with the two lowest bits of the last one set:
        // code 0 becomes 00 00 03.
        const uint8_t bytes[3] = {static_cast<uint8_t>(code >> 14), static_cast<uint8_t>(code >> 6),
                                  static_cast<uint8_t>((code << 2) | 3)};
        // The settings were checked for sector 0 only, so each later sector's copy is tested
        // against the spare size by itself.
        for (UL at : {static_cast<UL>(m_ecc1_pos + 3 * k), static_cast<UL>(m_ecc2_pos + 3 * k)})
            if (at + 3 <= spare) std::memcpy(sp + at, bytes, 3);
    }
    BBMgr_SwapEndian(p, 0, nullptr, 0);
}

void FlashFx41::PatchOmap(uint8_t* p) {
    BBMgr_SwapEndian(p, 0, nullptr, 0);
    p[m_mainarea_sz_bytes + 3] = 0x00;
    BBMgr_SwapEndian(p, 0, nullptr, 0);
}
