#include "scheme_catalogue.h"

#include <cstdint>

#include "BadBlockMgr.h"

namespace nandjob {

std::vector<SchemeEntry> RegisteredSchemes() {
    std::vector<SchemeEntry> out;
    // The registry is filled at static initialisation, before main; reading
    // it asks each scheme's query function, as the module's own listing does.
    const auto ask = [](BadBlockMgr::QueryFn q, int question, void** answer) {
        *answer = nullptr;
        return q != nullptr && q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(question), answer);
    };
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::QueryFn q = BadBlockMgr::BBQ_Ptrs[i];
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        if (!ask(q, 0, &name) || !ask(q, 1, &id)) continue;
        ask(q, 2, &file);
        out.push_back({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)),
                       name ? static_cast<const char*>(name) : "", file ? static_cast<const char*>(file) : ""});
    }
    return out;
}

}  // namespace nandjob
