// An oracle is a well-known tool that judges our output (a disassembler
// the assembler's bytes, a reader the documents). Where one is missing its
// test is skipped with the reason; under CI (CI=true), which installs every
// oracle, it fails instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace vorne::test {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace vorne::test

// In a test's body: `present` false skips the test, or fails it under CI,
// saying `why` (what is missing, from which package).
#define VORNE_NEED_ORACLE(present, why)                                                \
    do {                                                                               \
        if (!(present)) {                                                              \
            if (::vorne::test::under_ci()) FAIL() << (why) << ", and CI needs it";     \
            GTEST_SKIP() << (why);                                                     \
        }                                                                              \
    } while (0)
