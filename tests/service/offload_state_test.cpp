// The offload state behind the offload-aware factorisation entries: the
// enabling setting (read once per process), the per-thread state, the mark
// a failed session start leaves, and the processor topology.
#include <gtest/gtest.h>

#include <thread>

#include "common/child_process.h"
#include "service/offload.h"

namespace {

TEST(OffloadState, EnablingSettingIsANumberInAnyBaseElseOff) {
    struct row {
        const char* value;  // null: unset
        const char* answer;
    };
    const row rows[] = {
        {nullptr, "1 1\n"}, {"", "1 1\n"},    {"0", "1 1\n"},    {"1", "0 0\n"},  {"-3", "0 0\n"},
        {"0x10", "0 0\n"},  {"010", "0 0\n"}, {"0x0", "1 1\n"},  {"1x", "1 1\n"}, {"yes", "1 1\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "(unset)");
        std::vector<qvr_test::env_var> env;
        if (r.value) env.push_back({"QVR_HMZ_ENABLE", std::string(r.value)});
        const auto p = qvr_test::run_probe("offload", {"disabled"}, env);
        ASSERT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(p.out, r.answer);
    }
}

TEST(OffloadState, EveryThreadReadsOneUntilSomeThreadStores) {
    const auto p = qvr_test::run_probe("offload", {"threads"});
    ASSERT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(p.out,
              "main 1\n"
              "other 1\n"
              "main set 1 now 5\n"
              "other 0 set 0\n"  // a thread that never stored reads 0 once another has
              "main 5\n");
}

TEST(OffloadState, FailedSessionStartMarksAThreadThatReadOne) {
    auto p = qvr_test::run_probe("offload", {"session", "clear"});
    ASSERT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(p.out, "began 1 state 2 name 127 elapsed 0\nagain state 2 name SPOTRF\n");
    p = qvr_test::run_probe("offload", {"session", "set"});
    ASSERT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(p.out, "began 1 state -2 name 127 elapsed 0\nagain state -2 name SPOTRF\n");
}

TEST(OffloadState, SessionHoldsTheOffloadLockUntilItEnds) {
    qvr::test_seams::set_offload_sessions_run(true);
    qvr::qvr_ao_session first{}, second{};
    ASSERT_EQ(qvr::qvr_ao_session_begin(&first, "DGETRF", 0), 0);
    int32_t other = 0;
    std::thread([&] { other = qvr::qvr_ao_session_begin(&second, "SGETRF", 0); }).join();
    EXPECT_NE(other, 0);  // only tried, and the lock is held
    EXPECT_EQ(qvr::qvr_ao_session_end(&first), 0);
    EXPECT_EQ(qvr::qvr_ao_session_end(&first), -1);  // nothing runs any more
    EXPECT_GE(first.elapsed, 0.0);
    std::thread([&] {
        other = qvr::qvr_ao_session_begin(&second, "SGETRF", 0);
        if (other == 0) qvr::qvr_ao_session_end(&second);
    }).join();
    EXPECT_EQ(other, 0);
    qvr::test_seams::set_offload_sessions_run(false);
}

TEST(OffloadState, TopologyIsAtLeastOneCoreAndStable) {
    const int32_t t = qvr::qvr_processor_topology();
    EXPECT_GE(t, 1);
    EXPECT_LE(t, static_cast<int32_t>(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1));
    EXPECT_EQ(qvr::qvr_processor_topology(), t);
}

}  // namespace
