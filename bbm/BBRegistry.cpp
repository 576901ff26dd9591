// The scheme registry: every scheme source registers its query function at
// static initialisation; the algorithm builds the scheme the user selected
// by its unique id, and composite schemes find, name and build others.
#include <cstdint>
#include <cstdio>
#include <string>

#include "BadBlockMgr.h"
#include "platform/os.h"

// Constant-initialised, so registrations from any file's static
// initialisation find the table ready.
BBSchemeQueryFn BadBlockMgr::BBQ_Ptrs[BadBlockMgr::MAX_BB_SCHEMES] = {};
int BadBlockMgr::iNumBBQEntries = 0;

namespace {
// The selecting setting when the algorithm names none.
const char* const DEFAULT_SETTING_NAME = "Bad block handling type";
// Longest setting name Construct takes.
const size_t SETTING_NAME_MAX = 99;
// The listing is written to the debug output in pieces of about this size.
const size_t LISTING_PIECE = 1024;
const size_t LISTING_BUFFER = 2048;

UL IdOf(void* answer) { return static_cast<UL>(reinterpret_cast<uintptr_t>(answer)); }

void RaiseVia(FlashProgAPI* api, unsigned code, int line, const char* text) {
    if (api)
        api->ExceptionThrow(code, static_cast<uint16_t>(line), BBMGR_FILE, text);
    else
        ExcErrorMsg(code, static_cast<unsigned short>(line), BBMGR_FILE, text);
}
}  // namespace

int BadBlockMgr::AddBBScheme(QueryFn query) {
    if (iNumBBQEntries >= MAX_BB_SCHEMES) {
        os::dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries] = query;
    return ++iNumBBQEntries;
}

int BadBlockMgr::GetAllBBSchemes() {
    std::string text;
    text.reserve(LISTING_BUFFER);
    text = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        QueryFn query = BBQ_Ptrs[i];
        if (query == nullptr) {
            ExcErrorMsg(EXC_ASSERT, __LINE__, BBMGR_FILE, "assert failed: fpQuery!=NULL");
            return iNumBBQEntries;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        bool ok = query(BB_QUERY_NAME, &name) && query(BB_QUERY_UNIQUE_ID, &id) &&
                  query(BB_QUERY_FILE_NAME, &file) && query(BB_QUERY_CTOR, &ctor);
        if (ok) {
            const char* n = name ? static_cast<const char*>(name) : "";
            const char* f = file ? static_cast<const char*>(file) : "";
            int len = std::snprintf(nullptr, 0, "    %-30s\tID=0x%2X  FileName=%-20s\n", n, IdOf(id), f);
            std::string line(static_cast<size_t>(len) + 1, '\0');
            std::snprintf(&line[0], line.size(), "    %-30s\tID=0x%2X  FileName=%-20s\n", n, IdOf(id), f);
            line.resize(static_cast<size_t>(len));
            text += line;
        } else {
            text += "Error querying BadBlocking Scheme\n";
        }
        if (text.size() >= LISTING_PIECE) {
            os::dbgwrite(text.data(), text.size());
            text.clear();
        }
    }
    if (!text.empty()) os::dbgwrite(text.data(), text.size());
    return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* setting_name) {
    FlashProgAPI* api = params ? params->flashapi_p : nullptr;
    if (api == nullptr) {
        RaiseVia(nullptr, EXC_ASSERT, __LINE__, "assert failed: flashapi_p != NULL");
        return nullptr;
    }
    char name[SETTING_NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%s", setting_name ? setting_name : DEFAULT_SETTING_NAME);

    UL value = 0;
    if (!api->SFValueGet(name, &value)) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Missing parameter: %s", name);
        RaiseVia(api, EXC_GENERAL, __LINE__, msg);
        return nullptr;
    }

    QueryFn query = nullptr;
    for (int i = 0; i < iNumBBQEntries && query == nullptr; ++i) {
        if (BBQ_Ptrs[i] == nullptr) continue;
        void* id = nullptr;
        if (BBQ_Ptrs[i](BB_QUERY_UNIQUE_ID, &id) && IdOf(id) == value) query = BBQ_Ptrs[i];
    }
    if (query == nullptr) {
        char unsupported[16 + SETTING_NAME_MAX];
        std::snprintf(unsupported, sizeof unsupported, "Unsupported %s", name);
        char msg[sizeof unsupported + 16];
        std::snprintf(msg, sizeof msg, "%s ID=0x%2X", unsupported, value);
        RaiseVia(api, EXC_GENERAL, __LINE__, msg);
        return nullptr;
    }

    void* display = nullptr;
    if (!query(BB_QUERY_NAME, &display) || display == nullptr) {
        RaiseVia(api, EXC_GENERAL, __LINE__, "Error querying BadBlocking Scheme");
        return nullptr;
    }
    std::string line = "Bad blocking scheme = ";
    line += static_cast<const char*>(display);
    api->EvtLogWrite(line.c_str());

    void* ctor = nullptr;
    if (!query(BB_QUERY_CTOR, &ctor) || ctor == nullptr) {
        RaiseVia(api, EXC_GENERAL, __LINE__, "Error constructing BadBlocking Scheme");
        return nullptr;
    }
    return reinterpret_cast<CtorFn>(ctor)(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int unique_id, QueryFn* out) {
    if (out) *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        if (BBQ_Ptrs[i] == nullptr) continue;
        void* id = nullptr;
        if (BBQ_Ptrs[i](BB_QUERY_UNIQUE_ID, &id) && IdOf(id) == static_cast<UL>(unique_id)) {
            if (out) *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(QueryFn query, const char** name) {
    if (name) *name = nullptr;
    if (query == nullptr || name == nullptr) return false;
    void* answer = nullptr;
    bool ok = query(BB_QUERY_NAME, &answer);
    *name = static_cast<const char*>(answer);
    return *name != nullptr && ok;
}

bool BadBlockMgr::BBSchemeContruct(QueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    if (query == nullptr) return false;
    void* ctor = nullptr;
    if (!query(BB_QUERY_CTOR, &ctor) || ctor == nullptr) return false;
    BadBlockMgr* scheme = reinterpret_cast<CtorFn>(ctor)(params);
    if (out) *out = scheme;
    return true;
}
