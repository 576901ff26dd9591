// Per-socket page buffers in host memory for schemes that generate pages:
// one buffer per DUT, taken in Initialize when not held yet (so a second
// Initialize reuses them) and returned to the host with their owner.
#pragma once

#include <cstring>

#include "BadBlockMgr.h"
#include "HostBuffer.h"

class SocketPages {
public:
    // Takes the buffers that are missing, each `size` bytes filled with
    // `fill`; false when the host has no memory left (what is held stays).
    bool Ensure(FlashProgAPI* api, UL size, uint8_t fill) {
        for (HostBuffer& b : m_buf) {
            if (b.get() != nullptr) continue;
            if (b.Allocate(api, size) == nullptr) return false;
            std::memset(b.get(), fill, size);
        }
        return true;
    }
    bool held() const { return m_buf[0].get() != nullptr; }
    uint8_t* operator[](int dut) const { return m_buf[dut].get(); }

private:
    HostBuffer m_buf[MAX_SOCKET_NUM];
};
