// Time-stamp timer.
#include "service/timer.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include "platform/platform.h"

namespace qvr {
namespace {

// Time-stamp rate in GHz (ticks per nanosecond); -1.0 until measured, then
// written once.
std::atomic<double> g_rate{-1.0};

// The addend of the busy loop's chain, read from memory at run time.
volatile int64_t g_busy_step = -1;

// Set while this thread measures the rate. The last fallback of the
// measurement times the busy loop with qvr_seconds itself; inside the
// measurement those calls count ticks at a provisional 1 GHz instead of
// starting another measurement.
thread_local bool t_calibrating = false;

// Reads the counter after a serialising instruction, so that earlier
// instructions have completed.
uint64_t serialised_tsc() {
    uint32_t regs[4];
    platform::cpuid(0, 0, regs);
    return platform::rdtsc();
}

// Frequency in MHz from the processor's brand string, or 0.
int32_t brand_string_mhz() {
    uint32_t regs[4];
    platform::cpuid(0x80000000u, 0, regs);
    if (regs[0] < 0x80000004u) return 0;
    platform::cpuid(0x80000004u, 0, regs);
    char text[16];
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 4; ++b) text[4 * r + b] = static_cast<char>((regs[r] >> (8 * b)) & 0xFF);
    if (text[0] == '\0') return 0;
    return qvr_brand_mhz(text);
}

bool usable_rate(double r) { return r > 0.0 && std::isfinite(r); }

}  // namespace

int32_t qvr_brand_mhz(const char brand[16]) {
    int i = 4;
    int64_t unit = 0;
    for (; i <= 13; ++i) {
        if (brand[i + 1] != 'H' || brand[i + 2] != 'z') continue;
        if (brand[i] == 'M') unit = 1;
        else if (brand[i] == 'G') unit = 1000;
        else if (brand[i] == 'T') unit = 1000000;
        if (unit) break;
    }
    if (!unit) return 0;
    auto d = [&](int k) { return static_cast<int64_t>(brand[k] - '0'); };
    int64_t v;
    if (brand[i - 3] == '.')
        v = d(i - 4) * unit + d(i - 2) * (unit / 10) + d(i - 1) * (unit / 100);
    else
        v = d(i - 4) * 1000 + d(i - 3) * 100 + d(i - 2) * 10 + d(i - 1);
    return v > 0 ? static_cast<int32_t>(v) : 0;
}

double qvr_measure_tsc_rate(const qvr_timer_source& source) {
    const bool outer = !t_calibrating;
    t_calibrating = true;

    const int64_t f = source.frequency();
    const int64_t c0 = source.counter();
    const uint64_t t0 = serialised_tsc();
    // At least 100 ticks of the processor clock; a clock that cannot be read
    // is not waited for.
    const clock_t k0 = clock();
    if (k0 != static_cast<clock_t>(-1)) {
        for (;;) {
            const clock_t k = clock();
            if (k == static_cast<clock_t>(-1) || static_cast<double>(k - k0) >= 100.0) break;
        }
    }
    const int64_t c1 = source.counter();
    const uint64_t t1 = serialised_tsc();
    const double h = static_cast<double>(c1 - c0);

    double rate;
    if (h < 0.0001 || f == 0 || t1 == t0) {
        const int32_t mhz = brand_string_mhz();
        rate = mhz > 0 ? mhz * 0.001 : qvr_tsc_frequency();
    } else {
        rate = static_cast<double>(t1 - t0) / (h / static_cast<double>(f)) * 1e-9;
    }
    if (outer) t_calibrating = false;
    return usable_rate(rate) ? rate : 1.0;
}

double qvr_tsc_rate() {
    const double stored = g_rate.load(std::memory_order_acquire);
    if (stored != -1.0) return stored;
    const double measured = qvr_measure_tsc_rate({&platform::performance_frequency, &platform::performance_counter});
    // Two measurements never agree to the last bit: the first one stored is
    // the process's rate, so that times taken by racing first callers are
    // differences on one scale.
    double expected = -1.0;
    if (g_rate.compare_exchange_strong(expected, measured, std::memory_order_acq_rel, std::memory_order_acquire))
        return measured;
    return expected;
}

double qvr_seconds() {
    const double rate = t_calibrating ? 1.0 : qvr_tsc_rate();
    const uint64_t t = serialised_tsc();
    return static_cast<double>(t) / (rate / 1e-9);
}

int32_t qvr_busy_wait(int32_t) {
    uint32_t regs[4];
    platform::cpuid(0, 0, regs);
    // One million dependent additions, a thousand per iteration, each adding
    // a register that holds -1 to the counter: one million cycles, since an
    // addition of two registers takes one cycle and each needs the result of
    // the one before. The addend is a register loaded from memory, not an
    // immediate: newer processors fold chains of additions or decrements of
    // an immediate while renaming and ran such a chain several times faster
    // than their clock; a value known only once it is loaded cannot be
    // folded.
    const int64_t step = g_busy_step;
    int64_t c = 1000000;
    do {
        __asm__ volatile(".rept 1000\n\tadd %1, %0\n\t.endr" : "+r"(c) : "r"(step) : "cc");
    } while (c > 0);
    return 0;
}

double qvr_tsc_frequency() {
    double dmin = 0.0;
    // A counter that runs backwards between two reads (a thread moved to a
    // processor whose counter lags) gives a negative time; measure again, a
    // bounded number of times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        double d[3];
        for (double& di : d) {
            const double s = qvr_seconds();
            qvr_busy_wait(1000000);
            di = qvr_seconds() - s;
        }
        if (d[0] < 0.0 || d[1] < 0.0 || d[2] < 0.0) continue;
        dmin = std::fmin(d[0], std::fmin(d[1], d[2]));
        break;
    }
    if (!(dmin > 0.0)) return 0.0;
    return 1e6 / dmin * 1e-9;
}

double qvr_cpu_ghz() {
    const int32_t mhz = brand_string_mhz();
    if (mhz > 0) return mhz * 0.001;
    return qvr_tsc_frequency();
}

}  // namespace qvr
