// Spin locks: mutual exclusion, one-attempt acquisition, the instrumentation
// hook and loading optional libraries by bare name.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "common/child_process.h"
#include "platform/platform.h"
#include "service/spinlock.h"

namespace {

TEST(SpinLock, MutualExclusionUnderContention) {
    static qvr::qvr_spinlock lock{0};
    // Plain (non-atomic) data guarded only by the lock: a lost update or, in
    // the thread-sanitizer build, a reported race shows a broken lock.
    static long counter;
    static int inside;
    static int overlaps;
    counter = 0, inside = 0, overlaps = 0;
    constexpr int threads = 15, rounds = 20000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([] {
            for (int i = 0; i < rounds; ++i) {
                qvr::qvr_spin_lock(&lock);
                if (inside++) ++overlaps;
                ++counter;
                --inside;
                qvr::qvr_spin_unlock(&lock);
            }
        });
    for (auto& t : pool) t.join();
    EXPECT_EQ(counter, long{threads} * rounds);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(lock.load(), 0);
}

TEST(SpinLock, TryLockIsOneAttempt) {
    qvr::qvr_spinlock lock{0};
    EXPECT_EQ(qvr::qvr_spin_trylock(&lock), 1);
    EXPECT_EQ(lock.load(), 1);
    EXPECT_EQ(qvr::qvr_spin_trylock(&lock), 0);
    int other = -1;
    std::thread([&] { other = qvr::qvr_spin_trylock(&lock); }).join();
    EXPECT_EQ(other, 0);
    qvr::qvr_spin_unlock(&lock);
    EXPECT_EQ(lock.load(), 0);
    qvr::qvr_spin_guard g(&lock);
    EXPECT_EQ(lock.load(), 1);
}

TEST(SpinLock, LibraryNamesWithDirectoriesAreNeverLoaded) {
    static std::vector<std::string> asked;
    asked.clear();
    qvr::platform::library_source src{
        [](void*, const char* name) -> void* {
            asked.emplace_back(name);
            return nullptr;
        },
        [](void*, void*, const char*) -> void* { return nullptr; }, nullptr, nullptr};
    const auto* prev = qvr::platform::set_library_source(&src);
    const std::string long_name(260, 'x');
    for (const char* name : {"dir/bravtok.dll", "dir\\bravtok.dll", "/abs.dll", ".\\x.dll", "", long_name.c_str()})
        EXPECT_EQ(qvr::qvr_load_library_by_name(name), nullptr) << name;
    EXPECT_EQ(qvr::qvr_load_library_by_name(nullptr), nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(qvr::qvr_load_library_by_name("bravtok.dll"), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "bravtok.dll");
    qvr::platform::set_library_source(prev);
}

// The hook library is looked for once per process, by the first acquisition;
// when present its entry runs once per acquisition and never at release.
TEST(SpinLock, InstrumentationHook) {
    auto present = qvr_test::run_probe("spin_hook", {"present"});
    EXPECT_EQ(present.exit_code, 0) << present.err;
    EXPECT_EQ(present.out, "state=1 loads=1 calls=3 args=1/255/0/0\n");
    auto absent = qvr_test::run_probe("spin_hook", {"absent"});
    EXPECT_EQ(absent.exit_code, 0) << absent.err;
    EXPECT_EQ(absent.out, "state=0 loads=1 calls=0 args=-/-/-/-\n");
    auto no_entry = qvr_test::run_probe("spin_hook", {"no_entry"});
    EXPECT_EQ(no_entry.out, "state=0 loads=1 calls=0 args=-/-/-/-\n");
}

}  // namespace
