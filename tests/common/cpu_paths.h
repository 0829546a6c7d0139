// Which code paths this processor can run, for tests that call per-path
// members directly.
#pragma once
#include <gtest/gtest.h>

namespace qvr_test {

// Path tags: "sse2", "ssse3", "sse42", "avx", "avx2", "avx512m", "avx512", "cnr".
bool path_supported(const char* tag);

// Whether this build runs the members of `tag` with their instructions
// emulated in software (the avx512 and avx512m members of the emulated build).
bool path_emulated(const char* tag);

// The eight tags in dispatch-index order from the widest down, cnr last.
extern const char* const all_paths[8];

}  // namespace qvr_test

// Skips the current test when the processor lacks the instructions of `tag`.
#define QVR_REQUIRE_PATH(tag)                                                       \
    do {                                                                            \
        if (!qvr_test::path_supported(tag)) GTEST_SKIP() << "processor lacks " << (tag); \
    } while (0)
