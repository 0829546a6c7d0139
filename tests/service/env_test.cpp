#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <cstring>
#include <string>
#include "common/child_process.h"
#include "service/env.h"

namespace {

struct getenv_case {
    const char* value;  // null: unset
    int32_t length;
    int32_t result;
    const char* buffer;  // expected buffer; null: untouched
};

TEST(Getenv, SizeRules) {
    const getenv_case cases[] = {
        {"abc", 4, 3, "abc"},    // length - 1 characters fit
        {"abc", 100, 3, "abc"},
        {"abcd", 4, -5, ""},     // length characters do not
        {"abc", 1, -4, ""},
        {"", 8, 0, ""},          // empty counts as unset
        {nullptr, 8, 0, ""},
        {"abc", 0, -4, nullptr}, // no room: never written
        {"abc", -3, -4, nullptr},
        {nullptr, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        if (c.value)
            setenv("QVR_TEST_GETENV", c.value, 1);
        else
            unsetenv("QVR_TEST_GETENV");
        char buf[128];
        std::memset(buf, '#', sizeof buf);
        buf[127] = '\0';
        const int32_t r = qvr::qvr_getenv("QVR_TEST_GETENV", buf, c.length);
        const std::string where = std::string("value ") + (c.value ? c.value : "(unset)") + " length " +
                                  std::to_string(c.length);
        EXPECT_EQ(r, c.result) << where;
        if (c.buffer)
            EXPECT_STREQ(buf, c.buffer) << where;
        else
            EXPECT_EQ(buf[0], '#') << where;
    }
    unsetenv("QVR_TEST_GETENV");
}

TEST(VerboseFlag, OnlyTheNumberOneTurnsItOn) {
    struct flag_case {
        const char* value;
        const char* expected;
    };
    const flag_case cases[] = {
        {"1", "flag=1\n"},  {"0x1", "flag=1\n"}, {"01", "flag=1\n"}, {" 1", "flag=1\n"},
        {"2", "flag=0\n"},  {"1a", "flag=0\n"},  {"1 ", "flag=0\n"}, {"", "flag=0\n"},
        {"0", "flag=0\n"},  {nullptr, "flag=0\n"},
    };
    for (const auto& c : cases) {
        std::vector<qvr_test::env_var> env;
        if (c.value) env.push_back({"QVR_VERBOSE", std::string(c.value)});
        const auto r = qvr_test::run_probe("verbose", {"flag"}, env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << "QVR_VERBOSE=" << (c.value ? c.value : "(unset)");
    }
}

TEST(VerboseFlag, OverlongValueIsOff) {
    const auto r = qvr_test::run_probe("verbose", {"flag"}, {{"QVR_VERBOSE", std::string(127, '0') + "1"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "flag=0\n");
    // 126 leading zeros and a 1 fit the 128-byte buffer: octal 1.
    const auto r2 = qvr_test::run_probe("verbose", {"flag"}, {{"QVR_VERBOSE", std::string(126, '0') + "1"}});
    EXPECT_EQ(r2.out, "flag=1\n");
}

TEST(ExitList, RunsLastRegisteredFirstIncludingOnesAddedWhileRunning) {
    const auto r = qvr_test::run_probe("exit_list", {"order"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "first:CDBA\nsecond:\n");
}

TEST(ExitList, ThirtyThirdRegistrationEndsTheProcessWithCode3) {
    const auto r = qvr_test::run_probe("exit_list", {"overflow"});
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.out.find("registering 33\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("registering 34"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not ended"), std::string::npos);
}

}  // namespace
