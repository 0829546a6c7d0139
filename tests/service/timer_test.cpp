#include <gtest/gtest.h>
#include <cstring>
#include <utility>
#include <vector>
#include "common/child_process.h"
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

// A time-stamp counter that answers a script of values, one per read, and
// the brand string of a processor without a frequency in it.
struct counter_script {
    std::vector<uint64_t> reads;
    size_t next = 0;
    qvr_test::scripted_cpu cpu = brand_cpu(brand16("no frequency"));
    qvr::platform::cpuid_source src{};
    const qvr::platform::cpuid_source* prev = nullptr;

    explicit counter_script(std::vector<uint64_t> r) : reads(std::move(r)) {
        src.cpuid = [](void* c, uint32_t leaf, uint32_t sub, uint32_t regs[4]) {
            static_cast<counter_script*>(c)->cpu.query(leaf, sub, regs);
        };
        src.rdtsc = [](void* c) -> uint64_t {
            auto* self = static_cast<counter_script*>(c);
            return self->next < self->reads.size() ? self->reads[self->next++] : self->reads.back();
        };
        src.ctx = this;
        prev = qvr::platform::set_cpuid_source(&src);
    }
    ~counter_script() { qvr::platform::set_cpuid_source(prev); }
};

TEST(Timer, BusyLoopTimingTakesTheShortestOfThreeAndRetriesABackwardCounter) {
    // Neither the clock nor the brand gives a rate: the busy loop is timed
    // three times with ticks counted at 1 GHz, and its million cycles over
    // the shortest time is the rate. The first round sees the counter run
    // backwards once and is measured again.
    counter_script script({0, 0,                                         // the clock comparison
                           10000, 13000, 20000, 19000, 30000, 32000,     // 3000, -1000, 2000
                           40000, 44000, 50000, 52500, 60000, 62000});  // 4000, 2500, 2000
    EXPECT_NEAR(qvr::qvr_measure_tsc_rate({&no_frequency, &frozen_counter}), 500.0, 1e-6);
    EXPECT_EQ(script.next, script.reads.size());
}

TEST(Timer, CpuGhzWithoutBrandCountsTheBusyLoopAsAMillionCycles) {
    const double rate = qvr::qvr_tsc_rate();  // measured against the real processor first
    // 2.5 million ticks across each busy loop, the shortest of 2.5, 3 and 4.
    counter_script script({1000000000000, 1000003000000, 1000010000000, 1000012500000, 1000020000000,
                           1000024000000});
    const double ghz = qvr::qvr_cpu_ghz();
    EXPECT_NEAR(ghz, 1e6 / (2.5e6 / (rate * 1e9)) * 1e-9, 1e-9 * ghz);
    EXPECT_EQ(script.next, script.reads.size());
}

// The clock the rate is measured against: 10^6 ticks per second, 2.5 ms
// between its two reads.
int64_t micro_frequency() { return 1000000; }
int64_t g_micro_now = 5000;
int64_t micro_counter() {
    const int64_t now = g_micro_now;
    g_micro_now += 2500;
    return now;
}

TEST(Timer, RateIsCounterTicksPerNanosecondOfTheClock) {
    // 7.5 million counter ticks in 2.5 ms of the clock: 3 GHz.
    counter_script script({4000000000, 4007500000});
    EXPECT_NEAR(qvr::qvr_measure_tsc_rate({&micro_frequency, &micro_counter}), 3.0, 1e-12);
    EXPECT_EQ(script.next, 2u);
}

TEST(Timer, SecondsAreCounterTicksOverTheRate) {
    const double rate = qvr::qvr_tsc_rate();
    ASSERT_GT(rate, 0.0);
    EXPECT_EQ(qvr::qvr_tsc_rate(), rate);  // kept
    // 6 * 10^9 ticks apart: 6 / rate seconds.
    counter_script script({50000000000, 56000000000});
    const double t0 = qvr::qvr_seconds();
    const double t1 = qvr::qvr_seconds();
    EXPECT_NEAR(t1 - t0, 6.0 / rate, 1e-9 * (6.0 / rate));
}

// First calls that race all get the first measurement stored: each thread's
// counter runs at its own pace, so every measurement differs.
TEST(Timer, RacingFirstCallersShareOneRate) {
    const auto r = qvr_test::run_probe("timer", {"race"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "measured=8 same=1\n");
}

}  // namespace
