#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include "common/scripted_cpu.h"
#include "service/timer.h"

namespace {

// 16 characters of brand text, padded on the left with blanks.
std::string brand16(const std::string& tail) { return std::string(16 - tail.size(), ' ') + tail; }

TEST(Timer, BrandTextFrequency) {
    struct bc {
        const char* text;  // 16 characters
        int32_t mhz;
    };
    const bc cases[] = {
        {"   CPU @ 2.40GHz", 2400}, {"   CPU @ 3000MHz", 3000}, {"   CPU @ 3.50MHz", 3},
        {"   CPU @ 1.50THz", 1500000}, {"2400 3.10GHz    ", 3100}, {"         1.70GHz", 1700},
        {"     CPU at 2400", 0},    {"         0.00GHz", 0},    {"   CPU @ 2.40kHz", 0},
        {"2.4GHz          ", 0},  // too close to the start to hold four digits
    };
    for (const auto& c : cases) EXPECT_EQ(qvr::qvr_brand_mhz(c.text), c.mhz) << c.text;
}

qvr_test::scripted_cpu brand_cpu(const std::string& last16) {
    qvr_test::scripted_cpu cpu;
    cpu.brand = std::string(32, ' ') + last16;
    return cpu;
}

TEST(Timer, CpuGhzFromTheBrandString) {
    const auto cpu = brand_cpu(brand16("CPU @ 2.40GHz"));
    qvr_test::scoped_cpu use(cpu);
    EXPECT_DOUBLE_EQ(qvr::qvr_cpu_ghz(), 2.4);
}

int64_t no_frequency() { return 0; }
int64_t frozen_counter() { return 12345; }

TEST(Timer, RateFallsBackOnTheBrandWhenTheCounterIsUnusable) {
    const auto cpu = brand_cpu(brand16("CPU @ 3.10GHz"));
    qvr_test::scoped_cpu use(cpu);
    EXPECT_DOUBLE_EQ(qvr::qvr_measure_tsc_rate({&no_frequency, &frozen_counter}), 3.1);
}

TEST(Timer, RateWithoutCounterOrBrandEndsAndIsUsable) {
    // No clock to measure against and no frequency in the brand: the busy loop
    // is timed with ticks counted at a provisional 1 GHz. The scripted counter
    // advances 1000 ticks per read, so each timing is 1 microsecond.
    auto cpu = brand_cpu(brand16("no frequency"));
    qvr_test::scoped_cpu use(cpu);
    const double r = qvr::qvr_measure_tsc_rate({&no_frequency, &frozen_counter});
    EXPECT_NEAR(r, 1000.0, 1e-6);
    // Without any brand text at all.
    auto bare = cpu;
    bare.max_ext_leaf = 0x80000000u;
    qvr_test::scoped_cpu use2(bare);
    EXPECT_NEAR(qvr::qvr_measure_tsc_rate({&no_frequency, &frozen_counter}), 1000.0, 1e-6);
}

TEST(Timer, CpuGhzWithoutBrandMeasuresTheBusyLoop) {
    // A brand without a frequency, and the real time-stamp counter.
    static const auto cpu = brand_cpu(brand16("no frequency"));
    qvr::platform::cpuid_source src{};
    src.cpuid = [](void*, uint32_t leaf, uint32_t sub, uint32_t r[4]) { cpu.query(leaf, sub, r); };
    qvr::qvr_seconds();  // the rate is measured against the real processor first
    const auto* prev = qvr::platform::set_cpuid_source(&src);
    const double ghz = qvr::qvr_cpu_ghz();
    qvr::platform::set_cpuid_source(prev);
    // One million dependent decrements take about a million cycles.
    EXPECT_GT(ghz, 0.2);
    EXPECT_LT(ghz, 10.0);
}

TEST(Timer, SecondsFollowTheWallClock) {
    const double t0 = qvr::qvr_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double t1 = qvr::qvr_seconds();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    EXPECT_NEAR(t1 - t0, wall, 0.05 * wall);
}

TEST(Timer, BusyWaitReturnsZero) { EXPECT_EQ(qvr::qvr_busy_wait(0), 0); }

}  // namespace
