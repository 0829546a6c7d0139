// GEMM with inner dimension one (C := beta * C + alpha * a * b^T), baseline
// and reproducible-mode members of both precisions, against the per-element
// formula of each branch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"

namespace {

template <class T>
using rank1_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const T *, const T *,
                          const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *, qvr_len,
                          qvr_len);

template <class T> struct members;
template <> struct members<double> {
    static constexpr rank1_fn<double> fns[2] = {qvr::dgemm_rank1_sse2, qvr::dgemm_rank1_cnr};
};
template <> struct members<float> {
    static constexpr rank1_fn<float> fns[2] = {qvr::sgemm_rank1_sse2, qvr::sgemm_rank1_cnr};
};

// The value every kernel stores, products rounded before the add.
template <class T> T expected(T c, T alpha, T beta, T a, T b) {
    if (alpha == T(0)) {
        if (beta == T(0)) return T(0);
        if (beta == T(1)) return c;
        return beta * c;
    }
    const T t = alpha * b;
    if (beta == T(0)) return t * a;
    if (beta == T(1)) return c + t * a;
    return beta * c + t * a;
}

template <class T>
class GemmRank1 : public ::testing::Test {};
using elements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GemmRank1, elements);

// Every element by the formula of its branch, bit for bit (any NaN for a
// NaN), for both members at every alignment of C, with strided a and b, an
// Inf in a meeting a zero in b, and nothing written beyond the m rows.
TYPED_TEST(GemmRank1, MatchesFormula) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T alphas[] = {T(0), -T(0), T(1.5), nan};
    const T betas[] = {T(0), -T(0), T(1), T(-2), nan};
    const T sentinel = T(-77);
    for (auto f : members<T>::fns)
        for (int64_t m : {1, 2, 3, 5, 7, 8, 9, 12, 13, 17, 24, 25, 40})
            for (int64_t n : {1, 3})
                for (int64_t inca : {1, 3})
                    for (int64_t incb : {1, 2})
                        for (int64_t off : {0, 1, 2, 3})
                            for (T alpha : alphas)
                                for (T beta : betas) {
                                    const int64_t ldc = m + 1;
                                    std::vector<T> a(m * inca + 4), b(n * incb + 4), store(ldc * n + 16);
                                    T *c = reinterpret_cast<T *>((reinterpret_cast<std::uintptr_t>(store.data()) + 15) & ~std::uintptr_t(15)) + off;
                                    for (size_t q = 0; q < a.size(); ++q) a[q] = T(0.37) * T(int(q % 7) - 3);
                                    a[0] = std::numeric_limits<T>::infinity();  // meets b = 0 below
                                    for (size_t q = 0; q < b.size(); ++q) b[q] = T(0.5) * T(int(q % 5) - 1);
                                    std::vector<T> want(ldc * n);
                                    for (int64_t j = 0; j < n; ++j)
                                        for (int64_t i = 0; i < ldc; ++i) {
                                            const T v = (i >= m) ? sentinel : ((i + j) % 5 == 0 ? nan : T(i) - T(0.25) * T(j));
                                            c[i + j * ldc] = v;
                                            want[i + j * ldc] = i >= m ? v : expected(v, alpha, beta, a[i * inca], b[j * incb]);
                                        }
                                    const qvr_int mm = m, nn = n, ia = inca, ib = incb, ld = ldc;
                                    f("N", "N", &mm, &nn, &alpha, a.data(), &ia, b.data(), &ib, &beta, c, &ld, 1, 1);
                                    for (int64_t q = 0; q < ldc * n; ++q)
                                        ASSERT_TRUE(qvr_test::same_bits(c[q], want[q], qvr_test::nan_rule::any))
                                            << "m " << m << " n " << n << " inca " << inca
                                                                         << " off " << off << " alpha " << alpha
                                                                         << " beta " << beta << " at " << q;
                                }
}

// m or n zero: nothing is read or written (null arrays); alpha 0 reads
// neither vector: beta 1 leaves C, beta 0 stores +0.
TYPED_TEST(GemmRank1, EmptyAndAlphaZeroReadNothing) {
    using T = TypeParam;
    for (auto f : members<T>::fns) {
        T c[4] = {1, 2, 3, 4};
        const qvr_int zero = 0, two = 2, one = 1;
        const T one_t = T(1), zero_t = T(0);
        f("N", "N", &zero, &two, nullptr, nullptr, &one, nullptr, &one, nullptr, c, &two, 1, 1);
        f("N", "N", &two, &zero, nullptr, nullptr, &one, nullptr, &one, nullptr, c, &two, 1, 1);
        f("N", "N", &two, &two, &zero_t, nullptr, &one, nullptr, &one, &one_t, c, &two, 1, 1);
        EXPECT_EQ(c[3], T(4));
        f("N", "N", &two, &two, &zero_t, nullptr, &one, nullptr, &one, &zero_t, c, &two, 1, 1);
        for (T v : c) EXPECT_TRUE(v == T(0) && !std::signbit(v));
    }
}

// With e the gap between 1 and the next number, (1 + e)^2 = 1 + 2e + e^2:
// rounded first it is 1 + 2e and cancels to 0 against -(1 + 2e) in every row
// of any column length; fused, e^2 would survive.
TYPED_TEST(GemmRank1, ProductIsRoundedBeforeTheAdd) {
    using T = TypeParam;
    const int digits = std::numeric_limits<T>::digits - 1;
    for (auto f : members<T>::fns)
        for (int64_t m : {2, 9, 21}) {
            const T e = std::ldexp(T(1), -digits), u = T(1) + e;
            std::vector<T> a(m, u), c(m, -(T(1) + 2 * e));
            const T b = u, one = T(1);
            const qvr_int mm = m, n = 1, inc = 1;
            f("N", "N", &mm, &n, &one, a.data(), &inc, &b, &inc, &one, c.data(), &mm, 1, 1);
            for (T v : c) EXPECT_EQ(v, T(0));
        }
}

}  // namespace
