#include "MtkImage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "AlgorithmTypes.h"
#include "ByteOrder.h"
#include "FlashProgAPI.h"

void MtkImageReader::Fail(int line, const char* fmt, ...) const {
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    m_api->ExceptionThrow(EXC_GENERAL, static_cast<uint16_t>(line), m_file, text);
    // The host's raise does not return; a host that did would leave the
    // caller's values undefined, so unwind here as well.
    throw std::runtime_error(text);
}

void MtkImageReader::GetImageData(uint64_t offset, uint8_t* buffer, uint32_t size, bool mainOnly, bool words32,
                                  bool swap16) const {
    if (offset >= m_g.ImageBytes() || buffer == nullptr || size == 0)
        Fail(__LINE__, "Invalid parameter for GetImageData.\n");
    uint32_t got = 0;
    if (!mainOnly) {
        got = m_api->ImageBufGet(offset, buffer, size);
    } else {
        uint64_t at = offset;
        while (got < size) {
            const uint64_t in_page = at % m_g.page_bytes;
            if (in_page >= m_g.main_bytes) {  // in a spare area: on at the next main area
                at += m_g.page_bytes - in_page;
                continue;
            }
            const uint32_t piece =
                static_cast<uint32_t>(std::min<uint64_t>(size - got, m_g.main_bytes - in_page));
            const uint32_t n = m_api->ImageBufGet(at, buffer + got, piece);
            got += std::min(n, piece);
            if (n != piece) break;
            at += piece;
        }
    }
    if (got != size) Fail(__LINE__, "Size unmatch.\n");
    if (swap16 && m_g.word_bytes == 2)
        for (uint32_t k = 0; k + 1 < size; k += 2) std::swap(buffer[k], buffer[k + 1]);
    if (words32)
        for (uint32_t k = 0; k + 3 < size; k += 4) {
            const uint32_t v = bo::GetLE32(buffer + k);
            std::memcpy(buffer + k, &v, 4);
        }
}

std::vector<uint32_t> MtkImageReader::ReadLE32(uint64_t offset, uint32_t count, bool mainOnly) const {
    if (count == 0) return {};
    if (count > (1u << 28)) Fail(__LINE__, "Invalid parameter for GetImageData.\n");
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
    GetImageData(offset, bytes.data(), static_cast<uint32_t>(bytes.size()), mainOnly, false, true);
    std::vector<uint32_t> out(count);
    for (uint32_t k = 0; k < count; ++k) out[k] = bo::GetLE32(&bytes[static_cast<size_t>(k) * 4]);
    return out;
}

std::vector<MtkFsRegion> MtkReadFsRegions(const MtkImageReader& reader, UL start, UL blocks, bool multi_block_tables,
                                          const char* prefix) {
    const MtkImageGeometry& g = reader.geometry();
    const uint64_t end = static_cast<uint64_t>(start) + blocks;
    if (blocks == 0 || end > g.dev_blocks)
        reader.Fail(__LINE__, "%sFS disk at image block %u of %u blocks does not fit the device.", prefix,
                    static_cast<unsigned>(start), static_cast<unsigned>(blocks));
    const uint64_t block_main = static_cast<uint64_t>(g.pages_per_block) * g.main_bytes;
    std::vector<MtkFsRegion> out;
    uint64_t b = start;
    while (b < end) {
        MtkFsRegion r;
        r.start = static_cast<UL>(b);
        const std::vector<uint32_t> w = reader.ReadLE32(b * g.BlockBytes(), 8, false);
        r.h = FsRegionHeader{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
        const FsRegionHeader& h = r.h;
        auto bad = [&](int line, const char* what) {
            reader.Fail(line, "%sFS region at image block %u: %s.", prefix, static_cast<unsigned>(b), what);
        };
        if (h.GroupNum == 0 || h.GroupNum > 8) bad(__LINE__, "GroupNum must be 1 to 8");
        if (h.MapTableSize < 16) bad(__LINE__, "MapTableSize below 16 bytes");
        if (static_cast<uint64_t>(h.DataBlknum) * 2 > h.MapTableSize - 16u)
            bad(__LINE__, "MapTableSize has no row for every data block");
        uint64_t mb = 1;
        if (multi_block_tables)
            mb = (h.MapTableSize + block_main - 1) / block_main;
        else if (h.MapTableSize > block_main)
            bad(__LINE__, "MapTableSize exceeds one block");
        const uint64_t next = b + h.LeadBlkNum + mb + h.DataBlknum;
        if (next > end) bad(__LINE__, "the region runs past the end of its disk");
        if (h.DataBlknum > h.PhysicalBlkNum) bad(__LINE__, "DataBlknum exceeds PhysicalBlkNum");
        if (h.RvdBlkStartAddr > h.PhysicalBlkNum) bad(__LINE__, "RvdBlkStartAddr exceeds PhysicalBlkNum");
        if (h.PhysicalBlkNum > g.dev_blocks) bad(__LINE__, "PhysicalBlkNum exceeds the device's blocks");
        if (b * g.BlockBytes() + 48 + static_cast<uint64_t>(h.PhysicalBlkNum) * 4 > g.ImageBytes())
            bad(__LINE__, "the entry list runs past the image");
        if (h.PhysicalBlkNum) r.entries = reader.ReadLE32(b * g.BlockBytes() + 48, h.PhysicalBlkNum, false);
        for (uint32_t e : r.entries) {
            if (MtkFsRegion::Block(e) >= g.dev_blocks) bad(__LINE__, "an entry's device block lies beyond the device");
            if (MtkFsRegion::Group(e) >= h.GroupNum) bad(__LINE__, "an entry's group is not below GroupNum");
        }
        r.table = static_cast<UL>(b + h.LeadBlkNum);
        r.table_blocks = static_cast<UL>(mb);
        r.data = static_cast<UL>(r.table + mb);
        r.next = static_cast<UL>(next);
        out.push_back(std::move(r));
        b = next;
    }
    return out;
}
