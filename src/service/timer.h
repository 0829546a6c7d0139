// Time-stamp timer: processor time-stamp counter converted to seconds.
#pragma once
#include <cstdint>

namespace qvr {

// Current time in seconds: the counter divided by the process's rate; only
// differences are meaningful.
double qvr_seconds();

// The process's time-stamp rate in GHz (counter ticks per nanosecond),
// measured by the first call. First calls that race each measure, and the
// first measurement stored is the one every caller gets, then and later.
double qvr_tsc_rate();

// Processor frequency in GHz from the brand string, else measured with the
// busy loop.
double qvr_cpu_ghz();

// Frequency in GHz measured by timing qvr_busy_wait with qvr_seconds: one
// million cycles over the shortest of three timings.
double qvr_tsc_frequency();

// A fixed amount of dependent work: a chain of one million additions that
// takes one million processor cycles; returns 0. `n` is not used.
int32_t qvr_busy_wait(int32_t n);

// Frequency in MHz written in a 16-character brand text (the last third of the
// processor's brand string), or 0 when it holds none.
int32_t qvr_brand_mhz(const char brand[16]);

}  // namespace qvr

namespace qvr {

// Clocks the rate measurement reads: the monotonic counter and its frequency
// in ticks per second.
struct qvr_timer_source {
    int64_t (*frequency)();
    int64_t (*counter)();
};

// Measures the time-stamp rate in GHz against `source` (falling back on the
// brand string and then the busy loop); always positive and finite.
// qvr_tsc_rate measures with the platform's counter.
double qvr_measure_tsc_rate(const qvr_timer_source& source);

}  // namespace qvr
