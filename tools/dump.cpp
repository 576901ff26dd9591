/*
 * Writes device contents page by page to a caller's stream or to a file, and plain byte buffers to
 * files. Both file writers go through one stdio wrapper that keeps the first failure, so their
 * loops run unchecked and the closing call returns the message, empty on success. A page the view
 * gives as null is written from a buffer of 0xFF bytes.
 */
#include "dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace nandjob {

namespace {

// A file written through stdio, with the first error's reason kept.
class OutFile {
public:
    OutFile(const std::string& path, const std::string& what) : m_path(path), m_what(what) {
        m_f = std::fopen(path.c_str(), "wb");
        if (m_f == nullptr) m_error = "cannot create " + what + " " + path + ": " + std::strerror(errno);
    }
    ~OutFile() {
        if (m_f) std::fclose(m_f);
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    void Write(const void* p, size_t n) {
        // Once the open or a write has failed, later writes do nothing, so the first reason is the
        // one reported.
        if (m_f == nullptr || !m_error.empty() || n == 0) return;
        if (std::fwrite(p, 1, n, m_f) != n) Fail();
    }
    std::string Close() {
        if (m_f) {
            // Buffered bytes may reach the disk only now, so a full disk can first show at the
            // flush or the close.
            if (m_error.empty() && std::fflush(m_f) != 0) Fail();
            if (std::fclose(m_f) != 0 && m_error.empty()) Fail();
            // Keeps the destructor from closing the stream a second time.
            m_f = nullptr;
        }
        return m_error;
    }

private:
    // A failure that left errno at 0 is reported as EIO.
    void Fail() { m_error = "cannot write " + m_what + " " + m_path + ": " + std::strerror(errno ? errno : EIO); }
    std::string m_path, m_what, m_error;
    FILE* m_f = nullptr;
};

}  // namespace

// Returns no result: a failed write shows in the state of `out`.
void WriteNandDump(const DeviceView& device, std::ostream& out) {
    const Geometry& g = device.geometry;
    const std::vector<char> erased(g.page_bytes(), static_cast<char>(0xFF));
    for (uint32_t b = 0; b < g.blocks; ++b) {
        for (uint32_t p = 0; p < g.pages_per_block; ++p) {
            const uint8_t* data = device.page(b, p);
            out.write(data ? reinterpret_cast<const char*>(data) : erased.data(),
                      static_cast<std::streamsize>(g.page_bytes()));
        }
    }
}

std::string WriteNandDumpFile(const DeviceView& device, const std::string& path) {
    errno = 0;
    OutFile f(path, "dump file");
    const Geometry& g = device.geometry;
    const std::vector<uint8_t> erased(g.page_bytes(), 0xFF);
    for (uint32_t b = 0; b < g.blocks; ++b) {
        for (uint32_t p = 0; p < g.pages_per_block; ++p) {
            // Written out before the next call, which may invalidate the pointer.
            const uint8_t* data = device.page(b, p);
            f.Write(data ? data : erased.data(), g.page_bytes());
        }
    }
    return f.Close();
}

std::string WriteWholeFile(const std::string& path, const void* bytes, size_t size, const std::string& what) {
    errno = 0;
    OutFile f(path, what);
    f.Write(bytes, size);
    return f.Close();
}

}  // namespace nandjob
