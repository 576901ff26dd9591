// The page maps the GBBM classes share: where each control page kind lands,
// per control block and page, for each page size (tokens in GbbmPages.h).
#pragma once

#include "GbbmPages.h"

namespace gbbm {
namespace maps {

// Three control blocks (0 UPCB, 1 its copy, 2 LPCB), the whole kind buffer
// per page; the LPCB's pages 2-3 carry the image.
inline constexpr GbbmPageRule kGbbm2x8[] = {
    {0, 0, 1, "k0", "k0"}, {0, 4, kLastPage, "k3", "k3"},
    {2, 0, 1, "k2", "k2"}, {2, 2, 3, "IM", "IM"}, {2, 4, kLastPage, "k4", "k4"},
};
inline constexpr GbbmPageRule kGbbm2x16[] = {
    {0, 0, 1, "k0 k0.1", "k0 k0.1"}, {0, 4, kLastPage, "k3 k3.1", "k3 k3.1"},
    {2, 0, 1, "k2 k2.1", "k2 k2.1"}, {2, 2, 3, "IM IM", "IM IM"}, {2, 4, kLastPage, "k4 k4.1", "k4 k4.1"},
};
inline constexpr GbbmPageRule kGbbm2Large[] = {
    {0, 0, 0, "k0 k0 FF FF", "k0 k0 FF FF"}, {0, 1, 1, "k3 k3 k3c k3c", "k3 k3 k3 k3"},
    {2, 0, 0, "k2 k2 IM IM", "k2 k2 IM IM"}, {2, 1, 1, "k4 k4 k4c k4c", "k4 k4 k4 k4"},
};
// The image's control-block data kept in sectors 2-3 of every page 0; the
// copy's header names the UPCB.
inline constexpr GbbmPageRule kUpcbLarge[] = {
    {0, 0, 0, "k0 k0 IM IM", "k0 k0 IM IM"},   {0, 1, 1, "k3 k3 k3c k3c", "k3 k3 k3 k3"},
    {1, 0, 0, "k0u k0u IM IM", "k0 k0 IM IM"}, {1, 1, 1, "k3 k3 k3c k3c", "k3 k3 k3 k3"},
    {2, 0, 0, "k2 k2 IM IM", "k2 k2 IM IM"},   {2, 1, 1, "k4 k4 k4c k4c", "k4 k4 k4 k4"},
};
// Three control blocks with a partition page in the LPCB.
inline constexpr GbbmPageRule kXsrx8[] = {
    {0, 0, 1, "k0", "k0"}, {0, 4, kLastPage, "k3", "k3"},
    {2, 0, 1, "k2", "k2"}, {2, 2, 3, "k1", "k1"}, {2, 4, kLastPage, "k4", "k4"},
};
inline constexpr GbbmPageRule kXsrx16[] = {
    {0, 0, 0, "k0 k0", "k0 k0.1"}, {0, 2, 3, "k3 k3", "k3 k3.1"},
    {2, 0, 0, "k2 k2", "k2 k2.1"}, {2, 1, 1, "k1 k1", "k1 k1.1"}, {2, 2, 3, "k4 k4", "k4 k4.1"},
};
inline constexpr GbbmPageRule kXsrLarge[] = {
    {0, 0, 0, "k0 k0 M M", "k0 k0 Mp Mp"},   {0, 1, 1, "k3 k3 k3c k3c", "k3 k3 k3 k3"},
    {2, 0, 0, "k2 k2 k1 k1", "k2 k2 k1 k1"}, {2, 1, 1, "k4 k4 k4c k4c", "k4 k4 k4 k4"},
};
// Six control blocks (0, 1 blank, 2 first UPCB, 3 second UPCB, 4 first LPCB,
// 5 second LPCB).
inline constexpr GbbmPageRule kSixx8[] = {
    {2, 0, 1, "k0", "k0"}, {2, 4, kLastPage, "k3", "k3"},
    {4, 0, 1, "k2", "k2"}, {4, 2, 3, "k1", "k1"}, {4, 4, kLastPage, "k4", "k4"},
};
inline constexpr GbbmPageRule kSixx16[] = {
    {2, 0, 0, "k0 k0", "k0 k0.1"}, {2, 2, 3, "k3 k3", "k3 k3.1"},
    {4, 0, 0, "k2 k2", "k2 k2.1"}, {4, 1, 1, "k1 k1", "k1 k1.1"}, {4, 2, 3, "k4 k4", "k4 k4.1"},
};
inline constexpr GbbmPageRule kPiaLarge[] = {
    {2, 0, 0, "k0 k0 FF FF", "k0 k0 FF FF"}, {2, 1, 1, "k3 k3 k3c k3c", "k3 k3 k3 k3"},
    {4, 0, 0, "k2 k2 k1 k1", "k2 k2 k1 k1"}, {4, 1, 1, "k4 k4 k4c k4c", "k4 k4 k4 k4"},
};
inline constexpr GbbmPageRule kV22x16Large[] = {
    {2, 0, 0, "k0 k0 FF FF", "k0 k0 FF FF"}, {2, 1, 1, "k3 k3 k3.1 k3.1", "k3 k3 k3 k3"},
    {4, 0, 0, "k2 k2 k1 k1", "k2 k2 k1 k1"}, {4, 1, 1, "k4 k4 k4.1 k4.1", "k4 k4 k4 k4"},
};
inline constexpr GbbmPageRule kV22x8Large[] = {
    {2, 0, 0, "k0 k0 k6 k6", "k0 k0 k0 k0"}, {2, 1, 1, "k3 k3 k3.1 k3.1", "k3 k3 k3 k3"},
    {3, 0, 0, "k5 k5 k6 k6", "k0 k0 k0 k0"}, {3, 1, 1, "k3 k3 k3.1 k3.1", "k3 k3 k3 k3"},
    {4, 0, 0, "k2 k2 k1 k1", "k2 k2 k1 k1"}, {4, 1, 1, "k4 k4 k4.1 k4.1", "k4 k4 k4 k4"},
};
inline constexpr GbbmPageRule kAdiLarge[] = {
    {2, 0, 0, "k0 k0 FF FF", "k0 k0 FF FF"}, {2, 1, 1, "k3 k3 k5 k5", "k3 k3 k5 k5"},
    {4, 0, 0, "k2 k2 k1 k1", "k2 k2 k1 k1"}, {4, 1, 1, "k4 k4 k5 k5", "k4 k4 k5 k5"},
};

template <size_t N>
constexpr GbbmPageMap Map(const GbbmPageRule (&rules)[N], PieceCode code = PieceCode::kNone) {
    return GbbmPageMap{rules, N, code, nullptr};
}
constexpr GbbmPageMap Refused(const char* message) { return GbbmPageMap{nullptr, 0, PieceCode::kNone, message}; }

}  // namespace maps
}  // namespace gbbm
