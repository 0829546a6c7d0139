// Probe for the code-path decision on this machine, run by the dispatch tests
// in a child process with a chosen environment.
//   probe_dispatch type      prints "index=<i> branch=<b>"
//   probe_dispatch sdot      calls the SDOT dispatcher, prints "sdot=<member> index=<i>"
//   probe_dispatch threads   15 threads make the first calls at once; prints
//                            "agree index=<i> sdot=<member>" or "disagree"
//   probe_dispatch nosse2    asks the index on a scripted processor of the
//                            library's maker without SSE2 (ends the process)
#include <barrier>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include "dispatch/cbwr.h"
#include "dispatch/cpu_type.h"
#include "blas/level1/level1_dispatch.h"
#include "dispatch/test_seams.h"
#include "../common/scripted_cpu.h"

namespace {

const char* sdot_member() {
    const qvr::any_fn f = qvr::test_seams::dispatch_slot_value("sdot");
    struct named {
        const char* name;
        qvr::any_fn fn;
    };
    const named members[] = {
        {"avx512", reinterpret_cast<qvr::any_fn>(&qvr::sdot_avx512)},
        {"avx512m", reinterpret_cast<qvr::any_fn>(&qvr::sdot_avx512m)},
        {"avx2", reinterpret_cast<qvr::any_fn>(&qvr::sdot_avx2)},
        {"avx", reinterpret_cast<qvr::any_fn>(&qvr::sdot_avx)},
        {"sse42", reinterpret_cast<qvr::any_fn>(&qvr::sdot_sse42)},
        {"ssse3", reinterpret_cast<qvr::any_fn>(&qvr::sdot_ssse3)},
        {"sse2", reinterpret_cast<qvr::any_fn>(&qvr::sdot_sse2)},
        {"cnr", reinterpret_cast<qvr::any_fn>(&qvr::sdot_cnr)},
    };
    for (const named& m : members)
        if (m.fn == f) return m.name;
    return f ? "unknown" : "none";
}

float call_sdot() {
    const float x[4] = {1, 2, 3, 4}, y[4] = {4, 3, 2, 1};
    const qvr_int n = 4, inc = 1;
    return qvr::sdot_dispatch(&n, x, &inc, y, &inc);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "type";
    if (std::strcmp(mode, "type") == 0) {
        const int32_t index = qvr::qvr_cpu_type();
        std::printf("index=%d branch=%d\n", index, qvr::qvr_cbwr_query(1));
        return 0;
    }
    if (std::strcmp(mode, "sdot") == 0) {
        const float d = call_sdot();
        std::printf("sdot=%s index=%d value=%g\n", sdot_member(), qvr::qvr_cpu_type(), d);
        return 0;
    }
    if (std::strcmp(mode, "threads") == 0) {
        constexpr int n = 15;
        std::vector<int32_t> index(n);
        std::vector<float> dot(n);
        std::barrier start(n);
        std::vector<std::thread> pool;
        for (int t = 0; t < n; ++t)
            pool.emplace_back([&, t] {
                start.arrive_and_wait();
                if (t % 2) {
                    dot[t] = call_sdot();
                    index[t] = qvr::qvr_cpu_type();
                } else {
                    index[t] = qvr::qvr_cpu_type();
                    dot[t] = call_sdot();
                }
            });
        for (std::thread& th : pool) th.join();
        for (int t = 1; t < n; ++t)
            if (index[t] != index[0] || dot[t] != dot[0]) {
                std::printf("disagree\n");
                return 2;
            }
        std::printf("agree index=%d sdot=%s\n", index[0], sdot_member());
        return 0;
    }
    if (std::strcmp(mode, "nosse2") == 0) {
        qvr_test::scripted_cpu cpu;  // the maker's processor with x87, MMX and FXSR only
        cpu.leaf1_edx = (1u << 0) | (1u << 15) | (1u << 23) | (1u << 24);
        qvr_test::scoped_cpu use(cpu);
        std::printf("index=%d\n", qvr::qvr_cpu_type());
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
}
