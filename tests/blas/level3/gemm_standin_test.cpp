// The plain GEMM members that serve the paths whose tuned drivers are not
// written yet (complex, every path), called directly, against a long-double
// reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/cpu_paths.h"
#include "common/members.h"
#include "common/plain_reference.h"
#include "blas/level3/level3_dispatch.h"

namespace {

template <class T>
using gemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const T*,
                         const T*, const qvr_int*, const T*, const qvr_int*, const T*, T*, const qvr_int*);

template <class T>
struct member {
    const char* tag;
    gemm_fn<T> fn;
};

struct shape {
    qvr_int m, n, k;
};

template <class T>
void check_member(const member<T>& mb, bool complex_data) {
    const int w = complex_data ? 2 : 1;
    const shape shapes[] = {{1, 1, 1}, {3, 5, 2}, {17, 9, 13}, {8, 4, 0}, {0, 3, 2}, {6, 7, 5}};
    const char letters[] = {'N', 'T', 'C', 'n', 't', 'c'};
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct scalars {
        T alpha[2], beta[2];
        bool poison;
    };
    const scalars cases[] = {
        {{T(0.75), T(-0.5)}, {T(-1.25), T(0.25)}, false},
        {{T(1), T(0)}, {T(0), T(0)}, true},    // beta 0: C not read
        {{T(0), T(0)}, {T(1), T(0)}, false},   // nothing changes
        {{T(0), T(0)}, {T(0), T(0)}, true},    // C cleared
        {{T(0), T(0)}, {T(2), T(-1)}, false},  // C only scaled
        {{T(-2), T(1)}, {T(1), T(0)}, false},
    };
    uint32_t seed = 1;
    for (const auto& s : shapes)
        for (char ta : letters)
            for (char tb : letters)
                for (const auto& sc : cases) {
                    const int oa = qvr_test::option_of(ta, complex_data), ob = qvr_test::option_of(tb, complex_data);
                    const qvr_int rows_a = oa == 0 ? s.m : s.k, cols_a = oa == 0 ? s.k : s.m;
                    const qvr_int rows_b = ob == 0 ? s.k : s.n, cols_b = ob == 0 ? s.n : s.k;
                    const qvr_int lda = std::max<qvr_int>(1, rows_a) + 1, ldb = std::max<qvr_int>(1, rows_b) + 2,
                                  ldc = std::max<qvr_int>(1, s.m) + 1;
                    SCOPED_TRACE(::testing::Message() << mb.tag << " " << ta << tb << " m=" << s.m << " n=" << s.n
                                                      << " k=" << s.k << " alpha=" << sc.alpha[0]
                                                      << " beta=" << sc.beta[0]);
                    auto a = qvr_test::random_reals<T>(w * lda * std::max<qvr_int>(1, cols_a), seed++);
                    auto b = qvr_test::random_reals<T>(w * ldb * std::max<qvr_int>(1, cols_b), seed++);
                    auto c = qvr_test::random_reals<T>(w * ldc * std::max<qvr_int>(1, s.n), seed++);
                    if (sc.poison)
                        for (qvr_int j = 0; j < s.n; ++j)
                            for (qvr_int i = 0; i < s.m; ++i)
                                c[w * (i + j * ldc)] = (i + j) % 2 ? nan : -std::numeric_limits<T>::infinity();
                    const auto c0 = c;
                    const char sa[2] = {ta, 0}, sb[2] = {tb, 0};
                    mb.fn(sa, sb, &s.m, &s.n, &s.k, sc.alpha, a.data(), &lda, b.data(), &ldb, sc.beta, c.data(), &ldc);

                    const qvr_test::wide_complex alpha = qvr_test::element(sc.alpha, 0, complex_data);
                    const qvr_test::wide_complex beta = qvr_test::element(sc.beta, 0, complex_data);
                    for (qvr_int j = 0; j < s.n; ++j)
                        for (qvr_int i = 0; i < s.m; ++i) {
                            const qvr_int pos = i + j * ldc;
                            const auto old = qvr_test::element(c0.data(), pos, complex_data);
                            qvr_test::wide_complex want = 0;
                            long double bound = 0;
                            if (alpha != 0.0L) {
                                for (qvr_int l = 0; l < s.k; ++l) {
                                    auto x = oa == 0 ? qvr_test::element(a.data(), i + l * lda, complex_data)
                                                     : qvr_test::element(a.data(), l + i * lda, complex_data);
                                    auto y = ob == 0 ? qvr_test::element(b.data(), l + j * ldb, complex_data)
                                                     : qvr_test::element(b.data(), j + l * ldb, complex_data);
                                    if (oa == 2) x = std::conj(x);
                                    if (ob == 2) y = std::conj(y);
                                    want += alpha * x * y;
                                    bound += std::abs(alpha) * std::abs(x) * std::abs(y);
                                }
                            }
                            if (beta != 0.0L) {
                                want += beta * old;
                                bound += std::abs(beta) * std::abs(old);
                            }
                            const auto got = qvr_test::element(c.data(), pos, complex_data);
                            if (alpha == 0.0L && beta == 1.0L) {
                                ASSERT_TRUE(qvr_test::same_bits(c[w * pos], c0[w * pos])) << i << "," << j;
                                continue;
                            }
                            ASSERT_TRUE(qvr_test::close_to<T>(got, want, bound, s.k)) << i << "," << j << ": " << got
                                                                                       << " vs " << want;
                        }
                    // Nothing between the columns of C is written.
                    for (size_t p = 0; p < c.size(); ++p) {
                        const qvr_int row = static_cast<qvr_int>(p / w) % ldc, col = static_cast<qvr_int>(p / w) / ldc;
                        if (row >= s.m || col >= s.n) {
                            ASSERT_TRUE(qvr_test::same_bits(c[p], c0[p])) << "padding " << p;
                        }
                    }
                }
}

// The element kinds that still have stand-in members: the complex ones, on
// every path (every real member has its own driver: sse2 and cnr the baseline
// ones, ssse3 to avx the kernel-set framework, avx2 to avx512 the strategy
// layer).
#define QVR_COMPLEX_STANDINS_(f)                                                                          \
    {{"sse2", qvr::f##_sse2}, {"ssse3", qvr::f##_ssse3}, {"sse42", qvr::f##_sse42}, {"avx", qvr::f##_avx}, \
     {"avx2", qvr::f##_avx2}, {"avx512m", qvr::f##_avx512m}, {"avx512", qvr::f##_avx512}, {"cnr", qvr::f##_cnr}}
#define QVR_KIND_(kind, T_, complex_, standins_)                                      \
    struct kind##_kind {                                                              \
        using T = T_;                                                                 \
        static constexpr bool complex_data = complex_;                                \
        static constexpr const char* name = #kind;                                    \
        static std::vector<member<T>> gemm() { return standins_(kind##gemm); }        \
    };
QVR_KIND_(c, float, true, QVR_COMPLEX_STANDINS_)
QVR_KIND_(z, double, true, QVR_COMPLEX_STANDINS_)
#undef QVR_KIND_
#undef QVR_COMPLEX_STANDINS_

template <class K>
class GemmStandin : public ::testing::Test {};
using kinds = ::testing::Types<c_kind, z_kind>;
TYPED_TEST_SUITE(GemmStandin, kinds, qvr_test::by_name);

TYPED_TEST(GemmStandin, MatchesReference) {
    using K = TypeParam;
    qvr_test::for_each_runnable(K::gemm(), [](const auto& mb) { check_member<typename K::T>(mb, K::complex_data); });
}

}  // namespace
