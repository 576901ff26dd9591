// The scheme registry: registrations, the debug listing, construction by
// unique id and its errors, and the look-ups composite schemes use.
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "BBRegistrationCount.h"
#include "BBTestSupport.h"

namespace bbtest {
namespace {

// Test registrations, added at run time inside a test (never at static
// initialisation, so the registry starts with the module's own).
bool g_fail_name = false, g_fail_file = false, g_null_ctor = false;
BadBlockMgr* MinimalFactory(BadBlockMgr::BB_SCHEME_PARAMS* p) { return BadBlockMgr::Build<MinimalScheme>(p); }

// Answers the four questions of a scheme with id 0x7777. The three file-wide flags spoil one
// answer at a time while the rest stay valid, which lets a test stop the module at a chosen step.
// A flag outlives the test that sets it, so it has to be cleared again.
bool TestQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer) {
    switch (q) {
        case BadBlockMgr::BB_QUERY_NAME:
            if (g_fail_name) return false;
            *answer = const_cast<char*>("Test scheme");
            return true;
        // The id travels in the pointer value itself rather than behind it, so a reader casts it
        // back through uintptr_t and must not dereference it.
        case BadBlockMgr::BB_QUERY_UNIQUE_ID: *answer = reinterpret_cast<void*>(uintptr_t{0x7777}); return true;
        case BadBlockMgr::BB_QUERY_FILE_NAME:
            if (g_fail_file) return false;
            *answer = const_cast<char*>("..\\BBMgr_Test");
            return true;
        // With g_null_ctor set the question still counts as answered, but the answer is null. That
        // is a different case from a query that returns false.
        case BadBlockMgr::BB_QUERY_CTOR:
            *answer = g_null_ctor ? nullptr : reinterpret_cast<void*>(&MinimalFactory);
            return true;
    }
    return false;
}

// Answers the id and the name alone. The file name and constructor questions return false and
// leave the answer untouched, so the listing sees a failing entry and a scheme can't be built from
// it. Its id 1 is also the id of "Skip Bad Blocks".
bool SecondIdOneQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer) {
    if (q == BadBlockMgr::BB_QUERY_UNIQUE_ID) {
        *answer = reinterpret_cast<void*>(uintptr_t{1});
        return true;
    }
    if (q == BadBlockMgr::BB_QUERY_NAME) {
        *answer = const_cast<char*>("Second id 1");
        return true;
    }
    return false;
}

// Null both for a null query and for one that refuses the name. EXPECT_STREQ accepts null, so such
// an entry shows as a failed comparison and not as a crash.
const char* NameOf(BBSchemeQueryFn q) {
    void* a = nullptr;
    return q && q(BadBlockMgr::BB_QUERY_NAME, &a) ? static_cast<const char*>(a) : nullptr;
}

// ---------------------------------------------------------------------------

// Every registration written in bbm/ is in the registry: nothing was left
// out by the linker, and each entry answers all four questions.
TEST_F(SchemeTest, EveryWrittenRegistrationIsInTheRegistry) {
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, BB_SCHEME_REGISTRATIONS_IN_SOURCES);
    std::set<UL> ids;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BBSchemeQueryFn q = BadBlockMgr::BBQ_Ptrs[i];
        ASSERT_NE(q, nullptr);
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &name));
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id));
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_CTOR, &ctor));
        // Starts out pointing at ids, so a query that wrote anything for the unknown question 4,
        // even null, would be noticed.
        void* untouched = &ids;
        EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &untouched));
        EXPECT_EQ(untouched, &ids);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_NE(ctor, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(file)).rfind("..\\BBMgr_", 0), 0u)
            << static_cast<const char*>(file);
        // insert() reports false in second when the id is already in the set, so a clash is
        // flagged at the later of the two entries.
        EXPECT_TRUE(ids.insert(static_cast<UL>(reinterpret_cast<uintptr_t>(id))).second)
            << "id registered twice: " << reinterpret_cast<uintptr_t>(id);
    }
    // The base schemes come first.
    ASSERT_GE(BadBlockMgr::iNumBBQEntries, 3);
    EXPECT_STREQ(NameOf(BadBlockMgr::BBQ_Ptrs[0]), "None");
    EXPECT_STREQ(NameOf(BadBlockMgr::BBQ_Ptrs[1]), "Skip Bad Blocks");
}

TEST_F(SchemeTest, ListingOfTheBaseSchemes) {
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The capture has been running since SetUp, so nothing may be written before the
    // heading.
    EXPECT_EQ(debug.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    for (const char* line : {
             "    None                          \tID=0x 0  FileName=..\\BBMgr_None       \n",
             "    Skip Bad Blocks               \tID=0x 1  FileName=..\\BBMgr_Skip       \n",
             "    Qualcomm MSM6100 style        \tID=0x 6  FileName=..\\BBMgr_Qualcomm   \n",
         })
        EXPECT_NE(debug.find(line), std::string::npos) << line;
    EXPECT_LT(debug.find("None "), debug.find("Skip Bad Blocks "));
}

TEST_F(SchemeTest, ListingIsWrittenInPiecesOfAtLeast1024Characters) {
    while (BadBlockMgr::iNumBBQEntries < 128) BadBlockMgr::AddBBScheme(&TestQuery);
    // A line is about 74 characters long, so 128 entries give more than 9000 characters, well over
    // the 1024 needed for a second piece.
    BadBlockMgr::AddBBScheme(&SecondIdOneQuery);  // one failing entry among them
    std::vector<std::string> pieces;
    // The fixture's sink joins everything into one string and would hide where the pieces end, so
    // it is swapped for one that keeps them apart. It is put back before the first ASSERT: an
    // early return would otherwise leave a sink that refers to the dead local pieces.
    os::DebugSink outer = os::set_debug_sink([&](const char* t, size_t n) { pieces.emplace_back(t, n); });
    int n = BadBlockMgr::GetAllBBSchemes();
    os::set_debug_sink(std::move(outer));
    EXPECT_EQ(n, BadBlockMgr::iNumBBQEntries);
    ASSERT_GE(pieces.size(), 2u);
    // Writing i + 1 < size() avoids the unsigned wrap of size() - 1. The last piece is exempt
    // because it carries whatever text was left over.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_GE(pieces[i].size(), 1024u);
    EXPECT_LT(pieces.back().size(), 1024u);
    std::string all;
    for (const auto& p : pieces) all += p;
    size_t lines = 0;
    for (char c : all) lines += c == '\n';
    // An entry whose query fails still takes one line, the error text, so the sum holds with
    // SecondIdOneQuery among the entries.
    EXPECT_EQ(lines, static_cast<size_t>(n) + 1);  // the heading and one line per entry
    EXPECT_NE(all.find("Error querying BadBlocking Scheme\n"), std::string::npos);
}

TEST_F(SchemeTest, ListingShowsAFailingQueryAndGoesOn) {
    // Two entries fail for different reasons: TestQuery because of this flag, SecondIdOneQuery
    // because it has no file name at all. Two error lines are therefore expected, and no raise.
    // The flag is cleared before the checks so that a failed ASSERT can't leave it set.
    g_fail_file = true;
    BadBlockMgr::AddBBScheme(&TestQuery);
    BadBlockMgr::AddBBScheme(&SecondIdOneQuery);
    BadBlockMgr::GetAllBBSchemes();
    g_fail_file = false;
    size_t error = debug.find("Error querying BadBlocking Scheme\n");
    ASSERT_NE(error, std::string::npos);
    EXPECT_NE(debug.find("Error querying BadBlocking Scheme\n", error + 1), std::string::npos);
    EXPECT_TRUE(host.errors.empty());
}

// The registry is module-wide: tests that add entries put it back as the
// linker left it, so the other tests see the real schemes even when they run
// in the same process.
struct RegistryRestore {
    // Taken when the object is created, so a RegistryRestore has to be declared before the test's
    // first AddBBScheme. The destructor also runs when an ASSERT leaves the test early.
    int count = BadBlockMgr::iNumBBQEntries;
    ~RegistryRestore() {
        for (int i = count; i < 256; ++i) BadBlockMgr::BBQ_Ptrs[i] = nullptr;
        BadBlockMgr::iNumBBQEntries = count;
    }
};

TEST_F(SchemeTest, ListingAssertsOnANullEntry) {
    RegistryRestore restore;
    // Registration accepts the null pointer without a raise; it is the listing that asserts when
    // it reaches the entry.
    BadBlockMgr::AddBBScheme(nullptr);
    sim::HostException e = Raised([] { BadBlockMgr::GetAllBBSchemes(); });
    EXPECT_EQ(e.code, unsigned(EXC_ASSERT));
    EXPECT_EQ(e.message, "assert failed: fpQuery!=NULL");
}

TEST_F(SchemeTest, The257thRegistrationIsRefused) {
    RegistryRestore restore;
    BBSchemeQueryFn first = BadBlockMgr::BBQ_Ptrs[0];
    // AddBBScheme answers the number of entries after the addition, so the call that fills the
    // last slot gives 256. Starting last at 256 keeps the check below valid if the loop body never
    // runs.
    int last = 256;
    while (BadBlockMgr::iNumBBQEntries < 256) last = BadBlockMgr::AddBBScheme(&TestQuery);
    EXPECT_EQ(last, 256);
    debug.clear();
    // A refused registration answers -1 and leaves the registry alone. Slots 0 and 255 are both
    // compared afterwards, since a wrapped index would overwrite the first and a clamped one the
    // last.
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&SecondIdOneQuery), -1);
    EXPECT_EQ(debug, "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    EXPECT_EQ(BadBlockMgr::BBQ_Ptrs[0], first);
    EXPECT_EQ(BadBlockMgr::BBQ_Ptrs[255], &TestQuery);
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 256);
}

// ---------------------------------------------------------------------------
// Construct.

struct ConstructCase {
    const char* name;
    const char* setting_name;  // null: the default name
    bool set;                  // the setting is present
    UL value;
    // Exactly one of scheme and message is set in a row. A null scheme sends the test down the
    // branch that expects a raise.
    const char* scheme;   // display name of the built scheme, or null
    const char* message;  // the raise when no scheme is built
};

// GoogleTest picks this up by argument-dependent lookup and prints the row's name instead of the
// raw bytes of the struct.
void PrintTo(const ConstructCase& c, std::ostream* os) { *os << c.name; }

class ConstructTest : public SchemeTest, public ::testing::WithParamInterface<ConstructCase> {};

TEST_P(ConstructTest, BuildsOrRaises) {
    const ConstructCase& c = GetParam();
    BadBlockMgr::AddBBScheme(&TestQuery);
    const std::string setting = c.setting_name ? c.setting_name : "Bad block handling type";
    // When set is false the setting stays absent, because SetUp has already cleared the default
    // name.
    if (c.set) host.SetSetting(setting, c.value);
    // A value under the other name must not be taken.
    if (c.setting_name) host.SetSetting("Bad block handling type", 1);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    BadBlockMgr* raw = nullptr;
    // host.Call records a raise in host.errors, and raw then keeps its null, which is how the two
    // branches below are told apart.
    host.Call([&] { raw = BadBlockMgr::Construct(&p, c.setting_name); });
    BBMgrPtr s(raw);
    if (c.scheme) {
        ASSERT_TRUE(s) << host.errors.back().message;
        EXPECT_EQ(host.evtlog, std::vector<std::string>{std::string("Bad blocking scheme = ") + c.scheme});
        return;
    }
    EXPECT_FALSE(s);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].code, unsigned(EXC_GENERAL));
    EXPECT_EQ(host.errors[0].message, c.message);
    EXPECT_EQ(host.errors[0].file, "..\\BadBlockMgr");
}

// The id appears in hexadecimal, padded with a space to two places: 5 gives "0x 5", 0x1FF gives
// "0x1FF". In the override rows the message carries the name that was asked for.
// OverrideNameMissing has a usable value 1 under the default name and must still raise, so there
// is no fallback to it.
INSTANTIATE_TEST_SUITE_P(
    ById, ConstructTest,
    ::testing::Values(
        ConstructCase{"None", nullptr, true, 0x0, "None", nullptr},
        ConstructCase{"Skip", nullptr, true, 0x1, "Skip Bad Blocks", nullptr},
        ConstructCase{"Qualcomm", nullptr, true, 0x6, "Qualcomm MSM6100 style", nullptr},
        ConstructCase{"Missing", nullptr, false, 0, nullptr, "Missing parameter: Bad block handling type"},
        ConstructCase{"UnknownThreeDigits", nullptr, true, 0x1FF, nullptr,
                      "Unsupported Bad block handling type ID=0x1FF"},
        ConstructCase{"UnknownOneDigit", nullptr, true, 0x5, nullptr, "Unsupported Bad block handling type ID=0x 5"},
        ConstructCase{"UnknownWide", nullptr, true, 0xFFFFFFFF, nullptr,
                      "Unsupported Bad block handling type ID=0xFFFFFFFF"},
        ConstructCase{"OverrideName", "NAND BBM Type", true, 0x6, "Qualcomm MSM6100 style", nullptr},
        ConstructCase{"OverrideNameMissing", "NAND BBM Type", false, 0, nullptr, "Missing parameter: NAND BBM Type"},
        ConstructCase{"OverrideNameUnknown", "NAND BBM Type", true, 0x1FF, nullptr,
                      "Unsupported NAND BBM Type ID=0x1FF"},
        ConstructCase{"RunTimeRegistration", nullptr, true, 0x7777, "Test scheme", nullptr}),
    [](const ::testing::TestParamInfo<ConstructCase>& i) { return std::string(i.param.name); });

TEST_F(SchemeTest, ConstructWithoutNameOrFactory) {
    BadBlockMgr::AddBBScheme(&TestQuery);
    host.SetSetting("Bad block handling type", 0x7777);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();

    // The name is queried before anything is logged, so a failure here leaves the event log empty.
    g_fail_name = true;
    sim::HostException e = Raised([&] { BadBlockMgr::Construct(&p, nullptr); });
    g_fail_name = false;
    EXPECT_EQ(e.code, unsigned(EXC_GENERAL));
    EXPECT_EQ(e.message, "Error querying BadBlocking Scheme");
    EXPECT_TRUE(host.evtlog.empty());

    // By the time the constructor is found to be null the name has been read and logged, so the
    // log line is present although no scheme was built.
    g_null_ctor = true;
    e = Raised([&] { BadBlockMgr::Construct(&p, nullptr); });
    g_null_ctor = false;
    EXPECT_EQ(e.code, unsigned(EXC_GENERAL));
    EXPECT_EQ(e.message, "Error constructing BadBlocking Scheme");
    EXPECT_EQ(host.evtlog, std::vector<std::string>{"Bad blocking scheme = Test scheme"});
}

TEST_F(SchemeTest, FirstRegistrationOfAnIdWins) {
    BadBlockMgr::AddBBScheme(&SecondIdOneQuery);
    // Had the later entry been chosen, the build would have failed, as SecondIdOneQuery doesn't
    // answer the constructor question.
    BBMgrPtr s = BuildById(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(host.evtlog.back(), "Bad blocking scheme = Skip Bad Blocks");
}

TEST_F(SchemeTest, OverlongSettingNameIsCutTo99Characters) {
    const std::string name(120, 'n');
    // The value is stored under the first 99 characters alone. An uncut name of 120 would not find
    // it and would raise "Missing parameter" instead of "Unsupported".
    host.SetSetting(name.substr(0, 99), 0x1FF);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    sim::HostException e = Raised([&] { BadBlockMgr::Construct(&p, name.c_str()); });
    EXPECT_EQ(e.message, "Unsupported " + name.substr(0, 99) + " ID=0x1FF");
}

// ---------------------------------------------------------------------------
// Look-ups.

TEST_F(SchemeTest, LookUpNameAndBuildById) {
    // Preset to a valid query so that the null after the failed look-up must have been written by
    // the call.
    BBSchemeQueryFn q = &TestQuery;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x1FF, &q));
    EXPECT_EQ(q, nullptr);

    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(6, &q));
    const char* name = nullptr;
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Qualcomm MSM6100 style");

    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    BadBlockMgr* raw = nullptr;
    NoRaise([&] { EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &raw)); });
    BBMgrPtr s(raw);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_TRUE(host.evtlog.empty());  // only Construct logs the choice

    BadBlockMgr::AddBBScheme(&TestQuery);
    g_fail_name = true;
    // The two look-ups treat their output differently on failure: BBSchemeGetName overwrites it
    // with null, while BBSchemeContruct below leaves it as it was.
    name = "unchanged";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&TestQuery, &name));
    EXPECT_EQ(name, nullptr);
    g_fail_name = false;
    g_null_ctor = true;
    // A non-null marker that is only compared and must not be dereferenced, since it points at the
    // parameters and not at a scheme.
    BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&p);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&TestQuery, &p, &out));
    EXPECT_EQ(out, reinterpret_cast<BadBlockMgr*>(&p));
    g_null_ctor = false;
    // Here the constructor question itself is refused. The result is the same false as for a
    // constructor answered with null.
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&SecondIdOneQuery, &p, &out));
}

}  // namespace
}  // namespace bbtest
