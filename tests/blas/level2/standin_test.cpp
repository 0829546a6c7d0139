// The plain rank-one members that serve the paths whose tuned kernels are not
// written yet (real: ssse3 to avx512; complex: every path),
// called directly, against a long-double reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/cpu_paths.h"
#include "common/members.h"
#include "common/strided.h"
#include "common/plain_reference.h"
#include "blas/level2/level2_dispatch.h"

namespace {

using qvr_test::wide_complex;

template <class T>
using rank1_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const T*, const T*,
                          const qvr_int*, const T*, const qvr_int*, const T*, T*, const qvr_int*, qvr_len, qvr_len);

template <class F>
struct member {
    const char* tag;
    F fn;
};

template <class T>
struct scalars {
    T alpha[2], beta[2];
    bool poison;  // NaN in the output, which beta 0 must not read
};

template <class T>
std::vector<scalars<T>> scalar_cases() {
    return {
        {{T(0.75), T(-0.5)}, {T(-1.25), T(0.25)}, false},
        {{T(1), T(0)}, {T(0), T(0)}, true},
        {{T(0), T(0)}, {T(1), T(0)}, false},
        {{T(0), T(0)}, {T(0), T(0)}, true},
        {{T(0), T(0)}, {T(0.5), T(2)}, false},
        {{T(-2), T(1)}, {T(1), T(0)}, false},
    };
}

using qvr_test::at;

template <class T>
void check_rank1(const member<rank1_fn<T>>& mb, bool complex_data) {
    const int w = complex_data ? 2 : 1;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct shape {
        qvr_int m, n;
    };
    uint32_t seed = 5;
    for (const shape s : {shape{2, 3}, shape{13, 5}, shape{70, 2}, shape{0, 2}, shape{3, 0}})
        for (const char* opts : {"NN", "TC", "Cn", "cT", "tt"})
            for (qvr_int incx : {1, 3})
                for (qvr_int incy : {1, 4})
                    for (const auto& sc : scalar_cases<T>()) {
                        SCOPED_TRACE(::testing::Message() << mb.tag << " " << opts << " m=" << s.m << " n=" << s.n
                                                          << " incx=" << incx << " incy=" << incy
                                                          << " alpha=" << sc.alpha[0] << " beta=" << sc.beta[0]);
                        const qvr_int ldc = std::max<qvr_int>(1, s.m) + 1;
                        auto x = qvr_test::random_reals<T>(w * std::max<qvr_int>(1, s.m) * incx, seed++);
                        auto y = qvr_test::random_reals<T>(w * std::max<qvr_int>(1, s.n) * incy, seed++);
                        auto c = qvr_test::random_reals<T>(w * ldc * std::max<qvr_int>(1, s.n), seed++);
                        if (sc.poison)
                            for (qvr_int j = 0; j < s.n; ++j)
                                for (qvr_int i = 0; i < s.m; ++i) c[w * (i + j * ldc)] = nan;
                        const auto c0 = c;
                        const char sa[2] = {opts[0], 0}, sb[2] = {opts[1], 0};
                        mb.fn(sa, sb, &s.m, &s.n, sc.alpha, x.data(), &incx, y.data(), &incy, sc.beta, c.data(), &ldc,
                              1, 1);
                        // Complex data: x (y) conjugated unless its option is "N" or "T".
                        const bool conj_x = complex_data && (opts[0] | 0x20) == 'c';
                        const bool conj_y = complex_data && (opts[1] | 0x20) == 'c';
                        const wide_complex alpha = qvr_test::element(sc.alpha, 0, complex_data);
                        const wide_complex beta = qvr_test::element(sc.beta, 0, complex_data);
                        for (qvr_int j = 0; j < s.n; ++j)
                            for (qvr_int i = 0; i < s.m; ++i) {
                                const qvr_int pos = i + j * ldc;
                                if (alpha == 0.0L && beta == 1.0L) {
                                    ASSERT_TRUE(qvr_test::same_bits(c[w * pos], c0[w * pos]));
                                    continue;
                                }
                                wide_complex xv = qvr_test::element(x.data(), i * incx, complex_data);
                                wide_complex yv = qvr_test::element(y.data(), j * incy, complex_data);
                                if (conj_x) xv = std::conj(xv);
                                if (conj_y) yv = std::conj(yv);
                                const wide_complex old = qvr_test::element(c0.data(), pos, complex_data);
                                wide_complex want = alpha * xv * yv;
                                long double bound = std::abs(alpha) * std::abs(xv) * std::abs(yv);
                                if (beta != 0.0L) {
                                    want += beta * old;
                                    bound += std::abs(beta) * std::abs(old);
                                }
                                const wide_complex got = qvr_test::element(c.data(), pos, complex_data);
                                ASSERT_TRUE(qvr_test::close_to<T>(got, want, bound, 1)) << i << "," << j;
                            }
                        for (size_t p = 0; p < c.size(); ++p) {
                            const qvr_int row = static_cast<qvr_int>(p / w) % ldc, col = static_cast<qvr_int>(p / w) / ldc;
                            if (row >= s.m || col >= s.n) {
                                ASSERT_TRUE(qvr_test::same_bits(c[p], c0[p])) << "padding " << p;
                            }
                        }
                    }
}

// The four element kinds and their stand-in members: the real ones serve the
// paths from ssse3 to avx512 (sse2 and cnr have tuned members), the complex
// ones every path.
#define QVR_REAL_STANDINS_(f)                                                                              \
    {{"ssse3", qvr::f##_ssse3}, {"sse42", qvr::f##_sse42}, {"avx", qvr::f##_avx}, {"avx2", qvr::f##_avx2}, \
     {"avx512m", qvr::f##_avx512m}, {"avx512", qvr::f##_avx512}}
#define QVR_COMPLEX_STANDINS_(f)                                                                          \
    {{"sse2", qvr::f##_sse2}, {"ssse3", qvr::f##_ssse3}, {"sse42", qvr::f##_sse42}, {"avx", qvr::f##_avx}, \
     {"avx2", qvr::f##_avx2}, {"avx512m", qvr::f##_avx512m}, {"avx512", qvr::f##_avx512}, {"cnr", qvr::f##_cnr}}
#define QVR_KIND_(kind, T_, complex_, standins_)                                                   \
    struct kind##_kind {                                                                           \
        using T = T_;                                                                              \
        static constexpr bool complex_data = complex_;                                             \
        static constexpr const char* name = #kind;                                                 \
        static std::vector<member<rank1_fn<T>>> rank1() { return standins_(kind##gemm_rank1); }    \
    };
QVR_KIND_(s, float, false, QVR_REAL_STANDINS_)
QVR_KIND_(d, double, false, QVR_REAL_STANDINS_)
QVR_KIND_(c, float, true, QVR_COMPLEX_STANDINS_)
QVR_KIND_(z, double, true, QVR_COMPLEX_STANDINS_)
#undef QVR_KIND_
#undef QVR_COMPLEX_STANDINS_
#undef QVR_REAL_STANDINS_

template <class K>
class Level2Standin : public ::testing::Test {};
using kinds = ::testing::Types<s_kind, d_kind, c_kind, z_kind>;
TYPED_TEST_SUITE(Level2Standin, kinds, qvr_test::by_name);

TYPED_TEST(Level2Standin, RankOneUpdate) {
    using K = TypeParam;
    qvr_test::for_each_runnable(K::rank1(), [](const auto& mb) { check_rank1<typename K::T>(mb, K::complex_data); });
}

}  // namespace
