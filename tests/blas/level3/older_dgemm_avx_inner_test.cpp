// The AVX DGEMM inner kernels of the older framework: on A packed in slivers
// of 8, 4, 2, 1 rows and B in slivers of 4, 2, 1 columns (back to back, the
// sliver that starts at index p lying p * k values in), every element is
// s = a(0) b(0), then s = s + a(q) b(q) in increasing q, each product
// rounded; the b1 kernels store c + s, the b0 kernels s without reading C.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "blas/level3/older_members.h"
#include "common/bits.h"
#include "common/cpu_paths.h"

namespace {

// Start of the sliver holding index `idx` of `total`, its width and the place in it.
struct spot {
    int64_t start, width, r;
};
spot sliver(int64_t idx, int64_t total, int64_t k, int64_t w) {
    const int64_t full = total / w * w;
    if (idx < full) return {(idx / w) * w * k, w, idx % w};
    int64_t pos = full;
    for (int64_t bit = w / 2; bit >= 1; bit /= 2)
        if ((total - full) & bit) {
            if (idx < pos + bit) return {pos * k, bit, idx - pos};
            pos += bit;
        }
    return {0, 1, 0};
}

using kernel_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const double *, const double *,
                           const double *, double *, qvr_int);

TEST(OlderDgemmAvxInner, OneChainPerElementOverEverySliver) {
    QVR_REQUIRE_PATH("avx");
    struct member {
        const char *name;
        kernel_fn fn;
        bool b0;
    } members[] = {{"klong_b1", qvr::dgemm_inner_avx_klong_b1, false},
                   {"klong_b0", qvr::dgemm_inner_avx_klong_b0, true},
                   {"kshort_b1", qvr::dgemm_inner_avx_kshort_b1, false},
                   {"kshort_b0", qvr::dgemm_inner_avx_kshort_b0, true}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (const member &mem : members)
        for (int64_t m : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 23})
            for (int64_t n : {1, 2, 3, 4, 5, 7, 9})
                for (int64_t k : {0, 1, 2, 5, 64, 67}) {
                    std::vector<double> a(m * k + 1), b(n * k + 1);
                    for (double &x : a) x = dist(rng);
                    for (double &x : b) x = dist(rng);
                    const int64_t ldc = m + 3;
                    std::vector<double> c(ldc * n);
                    for (size_t i = 0; i < c.size(); ++i)
                        c[i] = i % 5 == 0 ? -0.0 : i % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : dist(rng);
                    std::vector<double> want = c;
                    for (int64_t j = 0; j < n; ++j)
                        for (int64_t i = 0; i < m; ++i) {
                            const spot sa = sliver(i, m, k, 8), sb = sliver(j, n, k, 4);
                            double s = 0.0;
                            for (int64_t q = 0; q < k; ++q) {
                                const double p = a[sa.start + q * sa.width + sa.r] * b[sb.start + q * sb.width + sb.r];
                                s = q == 0 ? p : s + p;
                            }
                            double &w = want[i + j * ldc];
                            w = mem.b0 ? s : w + s;
                        }
                    mem.fn(&m, &n, &k, nullptr, a.data(), b.data(), c.data(), ldc);
                    for (size_t i = 0; i < c.size(); ++i)
                        ASSERT_TRUE(qvr_test::same_bits(c[i], want[i]))
                            << mem.name << " m=" << m << " n=" << n << " k=" << k << " at " << i;
                }
}

}  // namespace
