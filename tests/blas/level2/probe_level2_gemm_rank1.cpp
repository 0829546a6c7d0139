// Probe for the real inner-dimension-one GEMM dispatchers: runs a fixed set
// of calls in both precisions (every branch, contiguous and strided a, row
// counts round the steps and masks) and prints the bits of every result, one
// hex word a line.
//   probe_level2_gemm_rank1 dispatch      through dgemm_rank1_dispatch and sgemm_rank1_dispatch
//   probe_level2_gemm_rank1 member TAG    through dgemm_rank1_TAG and sgemm_rank1_TAG
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blas/level2/level2_dispatch.h"

namespace {

template <class T>
using rank1_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const T *, const T *,
                          const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *, qvr_len,
                          qvr_len);

struct pair_of_members {
    rank1_fn<double> d;
    rank1_fn<float> s;
};

bool member(const std::string &tag, pair_of_members &p) {
#define QVR_PROBE_TAG_(t)                                  \
    if (tag == #t) {                                       \
        p = {qvr::dgemm_rank1_##t, qvr::sgemm_rank1_##t}; \
        return true;                                       \
    }
    QVR_PROBE_TAG_(sse2)
    QVR_PROBE_TAG_(cnr)
    QVR_PROBE_TAG_(ssse3)
    QVR_PROBE_TAG_(sse42)
    QVR_PROBE_TAG_(avx)
    QVR_PROBE_TAG_(avx2)
    QVR_PROBE_TAG_(avx512m)
    QVR_PROBE_TAG_(avx512)
#undef QVR_PROBE_TAG_
    return false;
}

// Full-mantissa values in [-2, 2).
template <class T> T value(std::uint64_t &s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return T(std::int64_t(s >> 11) - (std::int64_t(1) << 52)) / T(std::int64_t(1) << 51);
}

template <class T> void run(rank1_fn<T> f) {
    std::uint64_t s = 0x2545F4914F6CDD1Dull;
    for (qvr_int inca : {1, 3})
        for (qvr_int m : {5, 17, 33})
            for (const T *ab : {(const T[2]){T(0), T(-1.5)}, (const T[2]){T(0.75), T(0)},
                                (const T[2]){T(0.75), T(1)}, (const T[2]){T(0.75), T(-1.25)}}) {
                const qvr_int n = 3, ldc = m + 1, incb = 2;
                std::vector<T> a(m * inca), b(n * incb), c(ldc * n);
                for (T &v : a) v = value<T>(s);
                for (T &v : b) v = value<T>(s);
                for (T &v : c) v = value<T>(s);
                f("N", "N", &m, &n, &ab[0], a.data(), &inca, b.data(), &incb, &ab[1], c.data(), &ldc, 1, 1);
                for (const T &v : c) {
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &v, sizeof v);
                    std::printf("%llx\n", static_cast<unsigned long long>(bits));
                }
            }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    pair_of_members p = {qvr::dgemm_rank1_dispatch, qvr::sgemm_rank1_dispatch};
    if (mode == "member") {
        if (argc < 3 || !member(argv[2], p)) return 2;
    } else if (mode != "dispatch") {
        return 2;
    }
    run<double>(p.d);
    run<float>(p.s);
    return 0;
}
