// Tables of per-path members in the tests: run the members this processor
// can run, and name typed test suites by their traits.
//
//   for_each_runnable(members, body)   body(m) for every member (a record with
//                                      a `tag`) whose path the processor runs,
//                                      in table order, until a fatal failure;
//                                      the paths left out are printed, and the
//                                      test is skipped when it has run no
//                                      member at all
//   named(members, name)               the member whose `name` is `name`
//   by_name                            TYPED_TEST_SUITE name generator: a
//                                      traits type's `name`
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "common/cpu_paths.h"

namespace qvr_test {

// Members run so far by the current test.
inline int& members_run_in_this_test() {
    static const ::testing::TestInfo* test = nullptr;
    static int count = 0;
    const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
    if (now != test) {
        test = now;
        count = 0;
    }
    return count;
}

template <class Members, class Body> void for_each_runnable(const Members& members, Body&& body) {
    std::string lacked;
    for (const auto& m : members) {
        if (!path_supported(m.tag)) {
            const std::string tag = m.tag;
            if ((" " + lacked + " ").find(" " + tag + " ") == std::string::npos)
                lacked += (lacked.empty() ? "" : " ") + tag;
            continue;
        }
        ++members_run_in_this_test();
        body(m);
        if (::testing::Test::HasFatalFailure()) return;
    }
    if (members_run_in_this_test() == 0) GTEST_SKIP() << "the processor lacks " << lacked;
    if (!lacked.empty()) std::printf("not run, the processor lacks: %s\n", lacked.c_str());
}

template <class Members> const auto& named(const Members& members, const char* name) {
    for (const auto& m : members)
        if (std::string(m.name) == name) return m;
    ADD_FAILURE() << "no member " << name;
    return *std::begin(members);
}

struct by_name {
    template <class T> static std::string GetName(int) { return T::name; }
};

}  // namespace qvr_test
