// Double-precision GEMM inner kernel over many row pairs: every tile merges
// half of its columns into C at once and the other half while a later tile
// runs, the last tiles' halves after the loop. Whatever the tile count, sliver
// width, depth and C form, C must get exactly s + C per element and nothing
// outside the block may change; the baseline and reproducible-mode members
// and, at depth 128, the general and the fixed-depth entries give these bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "blas/level3/gemm_baseline.h"
#include "service/qvr_types.h"

namespace {

double *align16(std::vector<double> &v) {
    return reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(v.data()) + 15) &
                                      ~std::uintptr_t(15));
}

TEST(DgemmInner, MergesEveryTileOfLongSlivers) {
    const double sentinel = -7.25;
    using inner_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const double *, const double *,
                              const qvr_int *, double *, const qvr_int *, double *, const double *);
    struct entry {
        const char *name;
        inner_fn fn;
        bool fixed_depth;  // serves depth 128 only
    };
    const entry entries[] = {{"dgemm_inner_sse2", qvr::dgemm_inner_sse2, false},
                             {"dgemm_inner_cnr", qvr::dgemm_inner_cnr, false},
                             {"dgemm_inner_k128_sse2", qvr::dgemm_inner_k128_sse2, true},
                             {"dgemm_inner_k128_cnr", qvr::dgemm_inner_k128_cnr, true}};
    // Row pairs around the four-tile lag (1, 3, 4, 5, 8, 9, 13); widths 12,
    // 8, 4 and mixes; depths of one group, of an odd group count and full.
    for (int64_t m : {2, 6, 8, 10, 16, 18, 26})
        for (int64_t n : {4, 8, 12, 16, 20, 24, 28})
            for (int64_t k : {4, 12, 128}) {
                std::vector<double> astore(m * k + 2), bstore(k * n);
                double *a = align16(astore);
                for (int64_t q = 0; q < m * k; ++q)
                    a[q] = std::ldexp(double((q * 53) % 211) - 105.0, -4) + 1e-7 * double(q % 13);
                for (int64_t q = 0; q < k * n; ++q) bstore[q] = std::cos(double(q)) * 1.5;

                // s = +0, s = s + B(p, j) * A(i, p) for p ascending, C = s + C.
                auto c0 = [](int64_t i, int64_t j) { return double(3 * i - 2 * j) / 8.0; };
                std::vector<double> want(m * n);
                for (int64_t j = 0; j < n; ++j) {
                    const int64_t sl = j / 12, w = sl < n / 12 ? 12 : n % 12, jj = j - 12 * sl;
                    for (int64_t i = 0; i < m; ++i) {
                        double s = 0.0;
                        for (int64_t p = 0; p < k; ++p)
                            s = s + bstore[12 * k * sl + p * w + jj] * a[(i / 2) * 2 * k + 2 * p + (i & 1)];
                        want[i + j * m] = s + c0(i, j);
                    }
                }

                std::vector<double> wstore(k * 24 + 2);
                for (int64_t ldc : {m, m + 3, int64_t(512)})
                    for (int64_t off : {0, 1})
                        for (const entry &en : entries) {
                            if (en.fixed_depth && k != 128) continue;
                            std::vector<double> cstore(ldc * n + 4, sentinel);
                            double *c = align16(cstore) + off;
                            for (int64_t j = 0; j < n; ++j)
                                for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = c0(i, j);
                            const qvr_int mm = m, nn = n, kk = k, ld = ldc, zero = 0;
                            en.fn(&mm, &nn, &kk, a, bstore.data(), &zero, c, &ld, align16(wstore), nullptr);
                            int64_t wrong = 0, outside = 0;
                            for (int64_t j = 0; j < n; ++j)
                                for (int64_t i = 0; i < ldc; ++i) {
                                    const double got = c[i + j * ldc];
                                    if (i < m)
                                        wrong += std::memcmp(&got, &want[i + j * m], sizeof got) != 0;
                                    else
                                        outside += got != sentinel;
                                }
                            for (double *p = cstore.data(); p < c; ++p) outside += *p != sentinel;
                            EXPECT_EQ(wrong, 0) << en.name << " m " << m << " n " << n << " k " << k << " ldc "
                                                << ldc << " off " << off;
                            EXPECT_EQ(outside, 0) << en.name << " m " << m << " n " << n << " k " << k
                                                  << " ldc " << ldc << " off " << off;
                        }
            }
}

}  // namespace
