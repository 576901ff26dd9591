/*
 * Plays the host for an algorithm module: it serves settings, image data, work memory, block flags
 * and socket states, and logs the pin, supply and timing calls it receives. The setters prepare
 * the answers, and the recorded calls, fail reports and events can be read afterwards. Socket
 * activity lives in m_active, and SyncDutSelect copies it into a select register on the bus after
 * a change. When a board is attached, it is told of pin changes and stream moves.
 */
#include "sim/SimHost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {
const uint8_t NEW_MEMORY_FILL = 0xA5;  // nothing may rely on zeroed host memory
const int DUT_SELECT_INDEX = 6;

std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* f, ...) {
    // Longer text is cut to 255 characters plus the terminator.
    char buf[256];
    va_list a;
    va_start(a, f);
    std::vsnprintf(buf, sizeof buf, f, a);
    va_end(a);
    return buf;
}
}  // namespace

SimHost::SimHost() {
    SetBlockFlagCount(1024);
    SetWorkSpaceSize(1u << 20);
}

SimHost::~SimHost() {
    // Blocks the module did not free are released here, with the operator delete that matches
    // MemAlloc's operator new.
    for (auto& a : m_allocs) ::operator delete(a.first);
}

void SimHost::SetSetting(const std::string& name, uint32_t value) {
    // Number and text share one entry with separate flags, so setting one leaves the other in
    // place.
    Setting& s = m_settings[name];
    s.has_value = true;
    s.value = value;
}

void SimHost::SetSettingText(const std::string& name, const std::string& text) {
    Setting& s = m_settings[name];
    s.has_text = true;
    s.text = text;
}

void SimHost::ClearSetting(const std::string& name) { m_settings.erase(name); }

void SimHost::SetImage(std::vector<uint8_t> image) {
    m_image = std::move(image);
    m_image_data = m_image.data();
    // Taken after the move, because m_image_data must point into the vector that now owns the
    // bytes.
    m_image_size = m_image.size();
    m_info[18] = std::to_string(m_image_size);
    if (m_board) m_board->StreamPositioned(0, stream_position);
}

void SimHost::ShareImage(const uint8_t* data, size_t size) {
    // The bytes are borrowed here, not copied: the caller must keep them alive while ImageBufGet
    // may read them. The own copy is dropped to give its memory back.
    m_image.clear();
    m_image.shrink_to_fit();
    m_image_data = data;
    m_image_size = data ? size : 0;
    m_info[18] = std::to_string(m_image_size);
    if (m_board) m_board->StreamPositioned(0, stream_position);
}

void SimHost::SetImage(const uint8_t* bytes, size_t size) {
    m_image.assign(bytes, bytes + size);
    m_image_data = m_image.data();
    m_image_size = m_image.size();
    m_info[18] = std::to_string(m_image_size);
    if (m_board) m_board->StreamPositioned(0, stream_position);
}

void SimHost::SetWorkSpaceSize(uint32_t bytes) { m_work.assign(bytes, NEW_MEMORY_FILL); }

void SimHost::SetBlockFlagCount(uint32_t blocks) {
    // Resizing also sets every flag in both lists back to 1, so earlier BlockFlagSet results are
    // lost.
    m_flags[0].assign(blocks, 1);
    m_flags[1].assign(blocks, 1);
}

void SimHost::SetActiveSockets(uint8_t socket_bits) {
    // Bit 0 stands for socket 1 here, the reverse of the order in ActiveDutMask.
    for (int s = 1; s <= 4; ++s) m_active[s - 1] = (socket_bits >> (s - 1)) & 1;
    SyncDutSelect();
}

// Socket 1 maps to bit 3 and socket 4 to bit 0, so sockets 1 and 2 active give 0xC.
uint8_t SimHost::ActiveDutMask() const {
    uint8_t m = 0;
    for (int s = 1; s <= 4; ++s)
        if (m_active[s - 1]) m = static_cast<uint8_t>(m | (1u << (4 - s)));
    return m;
}

void SimHost::SyncDutSelect() {
    bus::Addr reg = m_map.reg[DUT_SELECT_INDEX];
    // The constructor and early setters may run before a bus is installed or a register is mapped;
    // m_active then holds the state alone.
    if (reg == 0 || bus::Installed() == nullptr) return;
    uint16_t v = bus::Read16(reg);
    // The top four bits are replaced and the rest kept: 0x0123 with mask 0xC becomes 0xC123.
    v = static_cast<uint16_t>((v & 0x0FFF) | (ActiveDutMask() << 12));
    bus::Write16(reg, v);
}

uint64_t SimHost::LiveBytes() const {
    uint64_t n = 0;
    for (const auto& a : m_allocs) n += a.second;
    return n;
}

bool SimHost::Flag(int list, uint32_t block) const {
    if (list < 0 || list > 1 || block >= m_flags[list].size()) return false;
    return m_flags[list][block] != 0;
}

void SimHost::Supply1Set(uint16_t level, int apply) { calls.push_back(Fmt("Supply1Set(%u,%d)", level, apply)); }
void SimHost::Supply2Set(uint16_t level, int apply) { calls.push_back(Fmt("Supply2Set(%u,%d)", level, apply)); }
void SimHost::Supply3Set(uint16_t level, int apply) { calls.push_back(Fmt("Supply3Set(%u,%d)", level, apply)); }

void SimHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) {
    calls.push_back(Fmt("PinLevelSet(%u,%d,%d,%d)", static_cast<unsigned>(pin), level, a, b));
    if (m_board) m_board->PinLevelChanged(pin, level);
}

void SimHost::PinModeSet(PIN_NAME_E pin, int mode, int flag) {
    calls.push_back(Fmt("PinModeSet(%u,%d,%d)", static_cast<unsigned>(pin), mode, flag));
}

void SimHost::NandCtrlPinsSet(int kind, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    calls.push_back(Fmt("NandCtrlPinsSet(%d,%u,%u,%u,%u)", kind, static_cast<unsigned>(we), static_cast<unsigned>(oe),
                        static_cast<unsigned>(ale), static_cast<unsigned>(cle)));
    if (m_board) m_board->NandCtrlPinsChanged(we, oe, ale, cle);
}

void SimHost::BusTimingSet(int timing) { calls.push_back(Fmt("BusTimingSet(%d)", timing)); }
void SimHost::BBScanStateSet(int state) { calls.push_back(Fmt("BBScanStateSet(%d)", state)); }
void SimHost::DevicePoweredSet(int on) { calls.push_back(Fmt("DevicePoweredSet(%d)", on)); }

int SimHost::SysEvtChk() {
    ++sys_evt_checks;
    // Zero switches the abort off. With 3, the third check and those after it return 1.
    return (m_abort_after != 0 && sys_evt_checks >= m_abort_after) ? 1 : 0;
}

const char* SimHost::InfoStrGet(int index) {
    auto it = m_info.find(index);
    return it == m_info.end() ? "" : it->second.c_str();
}

bool SimHost::OptionFlagGet(int index) {
    auto it = m_options.find(index);
    return it != m_options.end() && it->second;
}

int SimHost::SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data) {
    int answer = 1;
    switch (m_fail_policy) {
        case FailPolicy::kStop: answer = 0; break;
        case FailPolicy::kGoOn: answer = 1; break;
        case FailPolicy::kGoOnWhileActive:
            // The mask counts DUTs from bit 0, so 0x1 drops socket 4 and 0x8 drops socket 1.
            for (int d = 0; d < 4; ++d)
                if (mask & (1u << d)) m_active[3 - d] = false;  // DUT d is socket 4 - d
            SyncDutSelect();
            answer = ActiveDutMask() != 0 ? 1 : 0;
            break;
    }
    // A scripted answer replaces the policy's answer, but sockets the policy has switched off stay
    // off. Once the script is used up, the policy decides again.
    if (m_fail_script_next < m_fail_script.size()) answer = m_fail_script[m_fail_script_next++];
    // The event log's size is stored to show which entries were written before this report.
    fail_reports.push_back({op, mask, address, data, answer, evtlog.size()});
    return answer;
}

bool SimHost::BlockFlagGet(int list, uint32_t block) {
    // The observer runs before the range check, so it also sees requests for blocks outside the
    // list.
    if (block_flag_observer) block_flag_observer(list, block);
    return Flag(list, block);
}

bool SimHost::BlockFlagSet(int list, uint32_t block, bool flag) {
    if (list < 0 || list > 1 || block >= m_flags[list].size()) return false;
    m_flags[list][block] = flag ? 1 : 0;
    return true;
}

void* SimHost::MemAlloc(uint32_t size) {
    // Counted failures come first and do not consult mem_alloc_refuse; a count of 2 fails the next
    // two calls.
    if (mem_alloc_failures > 0) {
        --mem_alloc_failures;
        return nullptr;
    }
    if (mem_alloc_refuse && mem_alloc_refuse(size)) return nullptr;
    // A zero-size request still gets a real block of one byte, while LiveBytes counts it as 0.
    void* p = ::operator new(size == 0 ? 1 : size);
    std::memset(p, NEW_MEMORY_FILL, size == 0 ? 1 : size);
    m_allocs[p] = size;
    return p;
}

void SimHost::MemFree(void* p) {
    if (p == nullptr) return;
    auto it = m_allocs.find(p);
    if (it == m_allocs.end()) {
        // Freeing memory the host never gave (or freeing twice) is a module
        // fault; raise it as the host would.
        ExceptionThrow(EXC_GENERAL, 0, "host", "MemFree of unknown memory");
        return;
    }
    ::operator delete(p);
    // Dropping the entry is what makes a second free of the same pointer count as unknown memory.
    m_allocs.erase(it);
}

bool SimHost::SFValueGet(const char* name, uint32_t* value) {
    // Called before the lookup, so names that are not set are seen too.
    if (setting_observer) setting_observer(name ? name : "");
    auto it = m_settings.find(name ? name : "");
    // An entry that holds only text counts as missing here, and *value is left untouched.
    if (it == m_settings.end() || !it->second.has_value) return false;
    if (value) *value = it->second.value;
    return true;
}

bool SimHost::SFStringGet(const char* name, const char** text) {
    if (setting_observer) setting_observer(name ? name : "");
    auto it = m_settings.find(name ? name : "");
    if (it == m_settings.end() || !it->second.has_text) return false;
    // The pointer leads into the stored string and stays good until that setting's text is changed
    // or the setting is cleared.
    if (text) *text = it->second.text.c_str();
    return true;
}

void SimHost::EvtLogWrite(const char* text) {
    evtlog.emplace_back(text ? text : "");
    if (evtlog_echo) evtlog_echo(evtlog.back());
}

bool SimHost::PinAvailableGet(PIN_NAME_E pin) {
    return std::find(m_unavailable_pins.begin(), m_unavailable_pins.end(), pin) == m_unavailable_pins.end();
}

void SimHost::ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* text) {
    // The last field tells a null text from an empty one, since both are stored as an empty
    // string.
    throw HostException{code, line, file ? file : "", text ? text : "", text != nullptr};
}

void SimHost::SocketStateSet(int state, int socket) {
    calls.push_back(Fmt("SocketStateSet(%d,%d)", state, socket));
    if (socket < 1 || socket > 4) return;
    // State 4 switches a socket off and state 1 switches it on; other states are logged but leave
    // m_active as it was.
    if (state == 4) m_active[socket - 1] = false;
    if (state == 1) m_active[socket - 1] = true;
    SyncDutSelect();
}

uint32_t SimHost::WorkSpaceGet(void** area) {
    // The pointer is valid until SetWorkSpaceSize is called again, which may move the area.
    if (area) *area = m_work.data();
    return static_cast<uint32_t>(m_work.size());
}

uint32_t SimHost::ImageBufGet(uint64_t offset, void* buffer, uint32_t length) {
    // The extent may be larger than the held bytes; the difference reads as 0xFF. With 100 bytes
    // held, an extent of 256, offset 90 and length 32, 10 bytes are copied, 22 are filled and 32
    // is returned.
    const uint64_t extent = std::max<uint64_t>(m_image_size, m_image_extent);
    if (offset >= extent || buffer == nullptr) return 0;
    const uint64_t n = std::min<uint64_t>(length, extent - offset);
    const uint64_t held = offset < m_image_size ? std::min<uint64_t>(n, m_image_size - offset) : 0;
    if (held) std::memcpy(buffer, m_image_data + offset, static_cast<size_t>(held));
    std::memset(static_cast<uint8_t*>(buffer) + held, 0xFF, static_cast<size_t>(n - held));
    return static_cast<uint32_t>(n);
}

void SimHost::SktAccessModeSet(int mode) {
    access_mode = mode;
    bus::Addr reg = m_map.reg[DUT_SELECT_INDEX];
    if (reg == 0 || bus::Installed() == nullptr) return;
    if (mode == 2) {
        // Data is read from the read socket only.
        int dut = 4 - read_socket;
        uint16_t v = bus::Read16(reg);
        v = static_cast<uint16_t>((v & ~0x0300) | ((dut & 3) << 8));
        bus::Write16(reg, v);
    }
}

bus::Addr SimHost::HWRegAddrGet(int index) {
    // Zero means that there is no such register; SyncDutSelect and SktAccessModeSet treat a zero
    // map entry in the same way.
    if (index < 0 || index >= static_cast<int>(m_map.reg.size())) return 0;
    return m_map.reg[static_cast<size_t>(index)];
}

int SimHost::ImageStreamCtrl(int command, uint64_t* status, uint64_t* position, uint64_t* aux) {
    stream_calls.push_back(Fmt("ImageStreamCtrl(%d)", command));
    switch (command) {
        case IMAGE_STREAM_QUERY:
            if (status) *status = 1;
            if (position) *position = stream_position;
            if (aux) *aux = 0;
            return 1;
        case IMAGE_STREAM_ADVANCE:
            if (position) stream_position = *position;
            if (m_board) m_board->StreamPositioned(IMAGE_STREAM_ADVANCE, stream_position);
            return 1;
        case IMAGE_STREAM_SEEK:
            // A refused seek returns before the position changes and before the board hears of it.
            if (stream_refuse_seek) return 0;
            if (position) stream_position = *position;
            if (m_board) m_board->StreamPositioned(IMAGE_STREAM_SEEK, stream_position);
            return 1;
        default: return 0;
    }
}

}  // namespace sim
