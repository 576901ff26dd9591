// The bad-block schemes the module registered, for choosing one by id or
// name and for listing them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nandjob {

struct SchemeEntry {
    uint32_t id;
    std::string name;
    std::string file;
};

// In registration order.  Empty when the module carries no scheme registry.
std::vector<SchemeEntry> RegisteredSchemes();

}  // namespace nandjob
