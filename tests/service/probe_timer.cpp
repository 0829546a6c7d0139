// Child process for the time-stamp rate, which is measured once per process.
//   probe_timer race
//       eight threads make their first timer call at once. Each thread's
//       counter advances at its own pace, so each measures another rate, and
//       every thread reads the counter inside the measurement before any of
//       them may go on: all eight measure. Prints "measured=<threads that
//       measured> same=<1 when every thread got the rate kept afterwards>".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include "platform/platform.h"
#include "service/timer.h"

namespace {

constexpr int k_threads = 8;

std::atomic<int> g_arrived{0};
thread_local int t_pace = 0;  // 0: this thread has not read the counter yet
thread_local uint64_t t_ticks = 0;

uint64_t paced_counter(void*) {
    if (t_pace == 0) {
        t_pace = g_arrived.fetch_add(1) + 1;
        // Wait (boundedly) until every thread is inside its measurement.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (g_arrived.load() < k_threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    t_ticks += static_cast<uint64_t>(t_pace) * 1000000;
    return t_ticks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "race") != 0) return 2;
    qvr::platform::cpuid_source src{nullptr, nullptr, &paced_counter, nullptr};
    qvr::platform::set_cpuid_source(&src);
    double rates[k_threads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < k_threads; ++i) threads.emplace_back([&rates, i] { rates[i] = qvr::qvr_tsc_rate(); });
    for (auto& t : threads) t.join();
    const double kept = qvr::qvr_tsc_rate();
    bool same = true;
    for (double r : rates) same = same && r == kept;
    std::printf("measured=%d same=%d\n", g_arrived.load(), same ? 1 : 0);
    qvr::platform::set_cpuid_source(nullptr);
    return 0;
}
