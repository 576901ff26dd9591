// CTest runs every test in a process of its own, and each process registers
// every parameterised row of every table first: a row that builds its image
// (or any large buffer) when it is declared costs that in all of the
// processes.  Rows make large images when they run (JobImage(maker, blocks),
// HostImage(maker)); this keeps it so.
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define NAND_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NAND_TEST_SANITIZED 1
#endif
#endif

TEST(TestRegistration, RegisteringEveryRowKeepsAProcessSmall) {
#ifdef NAND_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory hides what the rows cost";
#else
    struct rusage u {};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &u), 0);
    // ru_maxrss is in kilobytes; a process that registered every row and ran
    // nothing yet stays well below this.
    EXPECT_LT(u.ru_maxrss, 64 * 1024) << "peak resident " << u.ru_maxrss / 1024 << " MB before any test ran";
#endif
}

}  // namespace
