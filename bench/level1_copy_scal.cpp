// Throughput of the copy, scaling and exchange members of every path this
// processor runs, at unit stride, in GB/s of memory traffic (bytes read plus
// bytes written): copies and in-place scaling move 2 n elements, exchanges 4 n.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include "bench_common.h"
#include "blas/level1/copy_scal_swap.h"

namespace {

// Two 64-byte aligned arrays of `bytes` each, filled with small values.
struct arrays {
    void* x;
    void* y;
    explicit arrays(std::size_t bytes) {
        const std::size_t b = (bytes + 63) / 64 * 64;
        x = std::aligned_alloc(64, b);
        y = std::aligned_alloc(64, b);
        float* fx = static_cast<float*>(x);
        float* fy = static_cast<float*>(y);
        for (std::size_t i = 0; i < b / 4; ++i) {
            fx[i] = 0.25f + static_cast<float>(i % 97);
            fy[i] = 0.5f - static_cast<float>(i % 89);
        }
    }
    ~arrays() {
        std::free(x);
        std::free(y);
    }
};

template <class R>
void bench_copy(benchmark::State& st, void (*f)(const qvr_int*, const R*, const qvr_int*, R*, const qvr_int*),
                int values_per_elem) {
    const qvr_int n = st.range(0), one = 1;
    const std::size_t bytes = static_cast<std::size_t>(n) * values_per_elem * sizeof(R);
    arrays a(bytes);
    for (auto _ : st) {
        f(&n, static_cast<const R*>(a.x), &one, static_cast<R*>(a.y), &one);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 2 * static_cast<int64_t>(bytes));
}

template <class R>
void bench_scal(benchmark::State& st, void (*f)(const qvr_int*, const R*, R*, const qvr_int*), int values_per_elem,
                const R* alpha) {
    const qvr_int n = st.range(0), one = 1;
    const std::size_t bytes = static_cast<std::size_t>(n) * values_per_elem * sizeof(R);
    arrays a(bytes);
    for (auto _ : st) {
        f(&n, alpha, static_cast<R*>(a.x), &one);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 2 * static_cast<int64_t>(bytes));
}

template <class R>
void bench_swap(benchmark::State& st, void (*f)(const qvr_int*, R*, const qvr_int*, R*, const qvr_int*),
                int values_per_elem) {
    const qvr_int n = st.range(0), one = 1;
    const std::size_t bytes = static_cast<std::size_t>(n) * values_per_elem * sizeof(R);
    arrays a(bytes);
    for (auto _ : st) {
        f(&n, static_cast<R*>(a.x), &one, static_cast<R*>(a.y), &one);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 4 * static_cast<int64_t>(bytes));
}

// alpha = -1 (and i for the complex alpha) keeps the values bounded over
// repeated in-place scaling and is no value any member treats specially.
const float s_alpha[2] = {-1.0f, 0.0f};
const double d_alpha[1] = {-1.0};
const float c_alpha[2] = {0.0f, 1.0f};

template <class Fn> void add(const std::string& name, const std::string& tag, Fn fn) {
    if (!qvr_bench::path_runs(tag.c_str())) return;
    benchmark::RegisterBenchmark((name + "_" + tag).c_str(), fn)->Apply(qvr_bench::level1_sizes);
}

#define COPY_AND_SCAL(tag)                                                                                         \
    add("scopy", #tag, [](benchmark::State& s) { bench_copy<float>(s, qvr::scopy_##tag, 1); });                 \
    add("dcopy", #tag, [](benchmark::State& s) { bench_copy<double>(s, qvr::dcopy_##tag, 1); });                \
    add("ccopy", #tag, [](benchmark::State& s) { bench_copy<float>(s, qvr::ccopy_##tag, 2); });                 \
    add("zcopy", #tag, [](benchmark::State& s) { bench_copy<double>(s, qvr::zcopy_##tag, 2); });                \
    add("sscal", #tag, [](benchmark::State& s) { bench_scal<float>(s, qvr::sscal_##tag, 1, s_alpha); });        \
    add("dscal", #tag, [](benchmark::State& s) { bench_scal<double>(s, qvr::dscal_##tag, 1, d_alpha); });       \
    add("cscal", #tag, [](benchmark::State& s) { bench_scal<float>(s, qvr::cscal_##tag, 2, c_alpha); });        \
    add("csscal", #tag, [](benchmark::State& s) { bench_scal<float>(s, qvr::csscal_##tag, 2, s_alpha); });

#define SWAP_SC(tag)                                                                                               \
    add("sswap", #tag, [](benchmark::State& s) { bench_swap<float>(s, qvr::sswap_##tag, 1); });                 \
    add("cswap", #tag, [](benchmark::State& s) { bench_swap<float>(s, qvr::cswap_##tag, 2); });

const int registered = [] {
    COPY_AND_SCAL(avx512)
    COPY_AND_SCAL(avx512m)
    COPY_AND_SCAL(avx2)
    COPY_AND_SCAL(avx)
    COPY_AND_SCAL(sse42)
    COPY_AND_SCAL(ssse3)
    COPY_AND_SCAL(sse2)
    COPY_AND_SCAL(cnr)
    SWAP_SC(avx)
    SWAP_SC(sse42)
    SWAP_SC(ssse3)
    SWAP_SC(sse2)
    SWAP_SC(cnr)
    add("dswap", "avx", [](benchmark::State& s) { bench_swap<double>(s, qvr::dswap_avx, 1); });
    add("dswap", "sse42", [](benchmark::State& s) { bench_swap<double>(s, qvr::dswap_sse42, 1); });
    add("dswap", "ssse3", [](benchmark::State& s) { bench_swap<double>(s, qvr::dswap_ssse3, 1); });
    return 0;
}();

}  // namespace
