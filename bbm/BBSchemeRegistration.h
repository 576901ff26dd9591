// Registering a bad-block scheme with the registry: one line per scheme file.
//
//   BB_SCHEME_REGISTER(BBMgr_Foo, "Foo style", 0x123, "..\\BBMgr_Foo")
//       the file's class, its display name, unique id and file name text;
//       the factory is BBMgr_Foo::Construct.
//   BB_SCHEME_REGISTER_FACTORY(&BBMgr_Skip::Construct, "Bar", 0x124, "..\\BBMgr_Bar")
//       a file without a class of its own: its id with another class's
//       factory.
//
// Each use defines, local to its file, the texts, the id and the factory
// (_BBSchemeName, _BBFileName, _BBUniqueID, _fpBBSchemeCtr), the query
// function QueryBBScheme, and _BBDummy, whose initialiser registers the query
// function at static initialisation.  So a file holds at most one
// registration.  The unit tests count the uses of these macros in bbm/ and
// compare the count with the registry, so every registration must be written
// with one of them, at the start of a line.
#pragma once

#include <cstdint>

#include "BadBlockMgr.h"

// The answers of a query function, shared by every registration.
inline bool BBSchemeQueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E question, void** answer, const char* name,
                                UL unique_id, const char* file, BBSchemeCtorFn ctor) {
    if (answer == nullptr) return false;
    switch (question) {
        case BadBlockMgr::BB_QUERY_NAME: *answer = const_cast<char*>(name); return true;
        case BadBlockMgr::BB_QUERY_UNIQUE_ID:
            *answer = reinterpret_cast<void*>(static_cast<uintptr_t>(unique_id));
            return true;
        case BadBlockMgr::BB_QUERY_FILE_NAME: *answer = const_cast<char*>(file); return true;
        case BadBlockMgr::BB_QUERY_CTOR: *answer = reinterpret_cast<void*>(ctor); return true;
    }
    return false;
}

// Registers a query function from a class-type object, which (unlike a
// plain int) can be given an initialisation priority.
struct BBSchemeRegistrar {
    explicit BBSchemeRegistrar(BBSchemeQueryFn query) : result(BadBlockMgr::AddBBScheme(query)) {}
    int result;
};

#define BB_SCHEME_QUERY_(Factory, DisplayName, UniqueId, FileName)                                            \
    namespace {                                                                                               \
    const char* const _BBSchemeName = DisplayName;                                                            \
    const char* const _BBFileName = FileName;                                                                 \
    const UL _BBUniqueID = UniqueId;                                                                          \
    const BBSchemeCtorFn _fpBBSchemeCtr = Factory;                                                            \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E question, void** answer) {                             \
        return BBSchemeQueryAnswer(question, answer, _BBSchemeName, _BBUniqueID, _BBFileName, _fpBBSchemeCtr); \
    }                                                                                                         \
    }

#define BB_SCHEME_REGISTER_FACTORY(Factory, DisplayName, UniqueId, FileName) \
    BB_SCHEME_QUERY_(Factory, DisplayName, UniqueId, FileName)               \
    namespace {                                                              \
    [[maybe_unused]] int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);                 \
    }

#define BB_SCHEME_REGISTER(ClassName, DisplayName, UniqueId, FileName) \
    BB_SCHEME_REGISTER_FACTORY(&ClassName::Construct, DisplayName, UniqueId, FileName)

// The base schemes come first in the registry ("None", then "Skip Bad
// Blocks"), whatever order the linker gives the files: rank 1, 2, ...
// registers before every ordinary registration, in rank order.
#define BB_SCHEME_REGISTER_BASE(ClassName, DisplayName, UniqueId, FileName, Rank)                   \
    BB_SCHEME_QUERY_(&ClassName::Construct, DisplayName, UniqueId, FileName)                          \
    namespace {                                                                                       \
    const BBSchemeRegistrar _BBRegistrar __attribute__((init_priority(1000 + (Rank))))(&QueryBBScheme); \
    [[maybe_unused]] int _BBDummy = _BBRegistrar.result;                                                               \
    }
