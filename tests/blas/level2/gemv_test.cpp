// GEMV members of the baseline path and of reproducible mode, both
// precisions: the behaviours that do not depend on the summation order (quick
// returns, scalar special cases, a zero stride of y, staying inside the
// arrays, reproducible mode ignoring alignment). The order itself is checked
// against each family's model in sgemv_test.cpp and dgemv_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/gemm_fixtures.h"
#include "common/strided.h"

namespace {

using qvr_test::placement;

template <class T>
using gemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const T *, const T *, const qvr_int *,
                         const T *, const qvr_int *, const T *, T *, const qvr_int *, qvr_len);

template <class T>
struct gemv_member {
    const char *tag;
    gemv_fn<T> fn;
};

template <class T> struct family;
template <> struct family<double> {
    static constexpr gemv_member<double> members[2] = {{"sse2", qvr::dgemv_sse2}, {"cnr", qvr::dgemv_cnr}};
    static constexpr gemv_fn<double> reproducible = qvr::dgemv_cnr;
};
template <> struct family<float> {
    static constexpr gemv_member<float> members[2] = {{"sse2", qvr::sgemv_sse2}, {"cnr", qvr::sgemv_cnr}};
    static constexpr gemv_fn<float> reproducible = qvr::sgemv_cnr;
};

template <class T>
class GemvMember : public ::testing::Test {};
using elements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GemvMember, elements);

// m or n zero, or alpha 0 with beta 1: nothing is read or written (null
// arrays). alpha 0 reads neither A nor x: beta 0 stores +0 (NaN in y
// included), another beta scales, once per logical element even with a zero
// stride. beta 0 clears NaN in y; a NaN alpha is no quick return; a NaN beta
// multiplies.
TYPED_TEST(GemvMember, QuickReturnsAndScalarSpecialCases) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (const gemv_member<T> &mb : family<T>::members) {
        SCOPED_TRACE(mb.tag);
        const qvr_int zero = 0, one = 1, five = 5, m = 3, n = 2, ld = 3;
        const T alpha1 = T(1), alpha0 = T(0), beta1 = T(1), beta0 = T(0);
        mb.fn("N", &zero, &five, &alpha1, nullptr, &five, nullptr, &one, &beta0, nullptr, &one, 1);
        mb.fn("T", &five, &zero, &alpha1, nullptr, &five, nullptr, &one, &beta0, nullptr, &one, 1);
        mb.fn("N", &five, &five, &alpha0, nullptr, &five, nullptr, &one, &beta1, nullptr, &one, 1);

        const T a[6] = {1, 2, 3, 4, 5, 6}, x[3] = {1, -1, 2};
        auto run = [&](const char *t, const qvr_int *mm, const qvr_int *nn, T alpha, const T *pa, const T *px, T beta,
                       std::vector<T> y, const qvr_int *iy = nullptr) {
            mb.fn(t, mm, nn, &alpha, pa, &ld, px, &one, &beta, y.data(), iy ? iy : &one, 1);
            return y;
        };
        const std::vector<T> y0 = {nan, -T(0), T(3)};
        auto y = run("N", &zero, &n, T(1), a, x, T(0), y0);
        EXPECT_TRUE(std::isnan(y[0]) && std::signbit(y[1]));
        y = run("N", &m, &zero, T(1), a, x, T(0), y0);
        EXPECT_TRUE(std::isnan(y[0]));
        y = run("N", &m, &n, T(0), nullptr, nullptr, T(1), y0);
        EXPECT_TRUE(std::isnan(y[0]) && std::signbit(y[1]) && y[2] == T(3));
        y = run("N", &m, &n, -T(0), nullptr, nullptr, T(0), y0);
        for (T v : y) EXPECT_TRUE(v == T(0) && !std::signbit(v));
        y = run("T", &m, &n, T(0), nullptr, nullptr, T(2), {T(1.5), T(-4)});
        EXPECT_EQ(y, (std::vector<T>{T(3), T(-8)}));
        y = run("N", &m, &n, T(2), a, x, T(0), y0);
        EXPECT_EQ(y, (std::vector<T>{T(-6), T(-6), T(-6)}));
        y = run("T", &m, &n, nan, a, x, T(1), {T(1), T(2)});
        EXPECT_TRUE(std::isnan(y[0]) && std::isnan(y[1]));
        y = run("N", &m, &n, T(1), a, x, nan, {T(0), T(0), T(0)});
        for (T v : y) EXPECT_TRUE(std::isnan(v));
        const qvr_int iy0 = 0;
        y = run("N", &m, &n, T(0), nullptr, nullptr, T(0.5), {T(8)}, &iy0);
        EXPECT_EQ(y[0], T(1));

        // alpha 0, beta 0 on a strided y: +0 on the walk, nothing between.
        for (const char *tr : {"N", "T"})
            for (qvr_int incy : {1, -2}) {
                std::vector<T> yy(9, nan);
                mb.fn(tr, &five, &five, &alpha0, nullptr, &five, nullptr, &one, &beta0, yy.data(), &incy, 1);
                for (size_t q = 0; q < yy.size(); ++q) {
                    const bool on_walk = incy == 1 ? q < 5 : q % 2 == 0;
                    if (on_walk)
                        EXPECT_TRUE(yy[q] == T(0) && !std::signbit(yy[q])) << tr << " incy " << incy << " " << q;
                    else
                        EXPECT_TRUE(std::isnan(yy[q])) << tr << " incy " << incy << " " << q;
                }
            }
    }
}

// A zero stride of y adds every row into the one element. The terms are
// exact, so the sum is whatever the grouping.
TYPED_TEST(GemvMember, ZeroStrideOfYSumsIntoOneElement) {
    using T = TypeParam;
    for (const gemv_member<T> &mb : family<T>::members) {
        const int64_t m = 21, n = 7;
        std::vector<T> a(m * n), x(n);
        double want = 0.5;
        for (int64_t j = 0; j < n; ++j) x[j] = T(1) + T(0.25) * T(j);
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) {
                a[i + j * m] = T(0.125) * T((i * 7 + j) % 11);
                want += double(a[i + j * m]) * double(x[j]) * 2.0;
            }
        const qvr_int mm = m, nn = n, ld = m, one = 1, zero = 0;
        const T alpha = T(2), beta = T(1);
        T y = T(0.5);
        mb.fn("N", &mm, &nn, &alpha, a.data(), &ld, x.data(), &one, &beta, &y, &zero, 1);
        EXPECT_EQ(double(y), want) << mb.tag;
    }
}

// Reproducible mode: the same bits when A, x and y move by 1 to 3 elements
// from a 64-byte boundary.
TYPED_TEST(GemvMember, ReproducibleMemberIgnoresAlignment) {
    using T = TypeParam;
    const int64_t m = 37, n = 23, lda = m + 1;
    for (const char *trans : {"N", "T"})
        for (qvr_int incx : {1, 2}) {
            const bool plain = *trans == 'N';
            const int64_t lenx = plain ? n : m, leny = plain ? m : n;
            std::vector<T> first;
            for (int64_t shift : {0, 1, 2, 3}) {
                const placement pl{placement::shifted, shift};
                qvr_test::gemm_array<T> a(lda * n, pl), x(qvr_test::span(lenx, incx), pl), y(leny, pl);
                std::mt19937 gen(77);  // the same values at every shift
                std::uniform_real_distribution<double> d(-1, 1);
                for (int64_t q = 0; q < a.size(); ++q) a.data()[q] = T(d(gen));
                for (int64_t q = 0; q < x.size(); ++q) x.data()[q] = T(d(gen));
                for (int64_t q = 0; q < y.size(); ++q) y.data()[q] = T(d(gen));
                const qvr_int mm = m, nn = n, ld = lda, iy = 1;
                const T alpha = T(0.75), beta = T(-1);
                family<T>::reproducible(trans, &mm, &nn, &alpha, a.data(), &ld, x.data(), &incx, &beta, y.data(), &iy,
                                        1);
                std::vector<T> got(y.data(), y.data() + leny);
                if (first.empty())
                    first = got;
                else
                    EXPECT_TRUE(qvr_test::same_values<T>(got.data(), first.data(), got.size()))
                        << trans << " incx " << incx << " moved by " << shift;
            }
        }
}

// Operands against guard pages: nothing beyond the last stored element of A,
// x or y is read or written.
TYPED_TEST(GemvMember, StaysInsideTheArrays) {
    using T = TypeParam;
    for (const gemv_member<T> &mb : family<T>::members)
        for (auto side : {placement::guard_after, placement::guard_before})
            for (const char *tr : {"N", "T"})
                for (const auto &st : {std::pair<qvr_int, qvr_int>{1, 1}, {-2, 3}, {1, 0}})
                    for (qvr_int m : {1, 7, 18})
                        for (qvr_int n : {1, 3, 9}) {
                            const bool plain = *tr == 'N';
                            const qvr_int lenx = plain ? n : m, leny = plain ? m : n, lda = m;
                            qvr_test::gemm_array<T> a((n - 1) * lda + m, placement{side, 0});
                            qvr_test::gemm_array<T> x(qvr_test::span(lenx, st.first), placement{side, 0});
                            qvr_test::gemm_array<T> y(qvr_test::span(leny, st.second), placement{side, 0});
                            for (int64_t q = 0; q < a.size(); ++q) a.data()[q] = T(0.5);
                            for (int64_t q = 0; q < x.size(); ++q) x.data()[q] = T(0.25);
                            for (int64_t q = 0; q < y.size(); ++q) y.data()[q] = T(1);
                            const T alpha = T(1), beta = T(0.5);
                            mb.fn(tr, &m, &n, &alpha, a.data(), &lda, x.data(), &st.first, &beta, y.data(),
                                  &st.second, 1);
                            if (st.second != 0) {
                                const T want = T(0.5) + T(lenx) * T(0.125);
                                for (qvr_int q = 0; q < leny; ++q)
                                    EXPECT_EQ(y.data()[qvr_test::at(leny, st.second, q)], want)
                                        << mb.tag << " " << tr << " m " << m << " n " << n;
                            }
                        }
}

}  // namespace
