/*
 * Keeps the process-wide target pointer that bus accesses go through, and aborts when an access
 * finds none installed.
 */
#include "platform/bus.h"

#include <cstdio>
#include <cstdlib>

namespace bus {
namespace detail {
Target* g_target = nullptr;

void NoTarget() {
    std::fputs("bus: access with no hardware target installed\n", stderr);
    std::abort();
}
}  // namespace detail

void Install(Target* target) { detail::g_target = target; }
Target* Installed() { return detail::g_target; }

}  // namespace bus
