// Host memory (FlashProgAPI::MemAlloc) held for the life of a scope or an
// object, and returned to the host when its owner goes - also when a raise
// unwinds through the owner.
#pragma once

#include <cstdint>

#include "FlashProgAPI.h"

class HostBuffer {
public:
    HostBuffer() = default;
    explicit HostBuffer(FlashProgAPI* api) : m_api(api) {}
    HostBuffer(FlashProgAPI* api, uint32_t size) : m_api(api) { Allocate(size); }
    ~HostBuffer() { Release(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // Releases what is held and takes a new block; null when the host has
    // none left.
    uint8_t* Allocate(uint32_t size) {
        Release();
        m_p = m_api ? static_cast<uint8_t*>(m_api->MemAlloc(size)) : nullptr;
        return m_p;
    }
    // The same from another host (or for an owner built without one).
    uint8_t* Allocate(FlashProgAPI* api, uint32_t size) {
        Release();
        m_api = api;
        return Allocate(size);
    }
    void Release() {
        if (m_p != nullptr) m_api->MemFree(m_p);
        m_p = nullptr;
    }
    uint8_t* get() const { return m_p; }

private:
    FlashProgAPI* m_api = nullptr;
    uint8_t* m_p = nullptr;
};
