// Probe for the rank-one update dispatchers (dger, sger, cgerc): runs a fixed
// set of calls (unit and strided x, a zero y element facing an infinity in x,
// products whose rounding tells fused from separate members) and prints the
// bits of every element of A, one hex word a line.
//   probe_level2_ger dispatch FAMILY      through FAMILY_dispatch
//   probe_level2_ger member FAMILY TAG    through FAMILY_TAG
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/probe_values.h"
#include "blas/level2/level2_dispatch.h"

namespace {

template <class T>
using ger_fn = void (*)(const qvr_int*, const qvr_int*, const T*, const T*, const qvr_int*, const T*, const qvr_int*,
                        T*, const qvr_int*);

#define QVR_PROBE_MEMBERS_(family)                                                                              \
    {"avx512", qvr::family##_avx512}, {"avx512m", qvr::family##_avx512m}, {"avx2", qvr::family##_avx2},         \
        {"avx", qvr::family##_avx}, {"sse42", qvr::family##_sse42}, {"ssse3", qvr::family##_ssse3},              \
        {"sse2", qvr::family##_sse2}, {"cnr", qvr::family##_cnr}, {"dispatch", qvr::family##_dispatch}

template <class T> struct named_fn {
    const char* name;
    ger_fn<T> fn;
};
const named_fn<double> dger_fns[] = {QVR_PROBE_MEMBERS_(dger)};
const named_fn<float> sger_fns[] = {QVR_PROBE_MEMBERS_(sger)};
const named_fn<float> cgerc_fns[] = {QVR_PROBE_MEMBERS_(cgerc)};

template <class T, std::size_t N> ger_fn<T> find(const named_fn<T> (&fns)[N], const std::string& name) {
    for (const auto& f : fns)
        if (name == f.name) return f.fn;
    return nullptr;
}

uint64_t bits(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return u;
}
uint64_t bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// Values with full mantissas of a double in [-1, 1) from a fixed sequence.
template <class T> std::vector<T> values(std::size_t count, uint64_t seed) {
    std::vector<T> v(count);
    uint64_t s = qvr_test::probe_state(seed);
    for (auto& e : v) e = T(qvr_test::probe_next<double>(s));
    return v;
}

// width: values per element (1 real, 2 complex).
template <class T> void run(ger_fn<T> f, int width) {
    const T inf = std::numeric_limits<T>::infinity();
    for (qvr_int incx : {1, 3})
        for (qvr_int m : {5, 19}) {
            const qvr_int n = 6, lda = m + 3, incy = 1;
            std::vector<T> x = values<T>(std::size_t(width * m * incx), 11 + m);
            std::vector<T> y = values<T>(std::size_t(width * n), 23 + m);
            std::vector<T> a = values<T>(std::size_t(width * lda * n), 37 + m);
            x[0] = inf;  // meets the zero y element of column 3
            for (int w = 0; w < width; ++w) y[std::size_t(width * 2 + w)] = T(0);
            const T alpha[2] = {T(0.75), T(-0.375)};
            f(&m, &n, alpha, x.data(), &incx, y.data(), &incy, a.data(), &lda);
            for (T v : a) std::printf("%" PRIx64 "\n", bits(v));
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string how = argv[1], family = argv[2];
    const std::string name = how == "dispatch" ? "dispatch" : (argc > 3 ? argv[3] : "");
    if (family == "dger") {
        if (auto f = find(dger_fns, name)) return run(f, 1), 0;
    } else if (family == "sger") {
        if (auto f = find(sger_fns, name)) return run(f, 1), 0;
    } else if (family == "cgerc") {
        if (auto f = find(cgerc_fns, name)) return run(f, 2), 0;
    }
    return 2;
}
