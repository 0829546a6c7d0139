// The oracles of the LAPACK test kit catch what they are there to catch: a
// factor or solution off by an error of order one gives a residual ratio far
// above the bound, a wrong pivot where the candidates are well apart is
// named, and the generators give what their names promise.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "common/lapack_kit.h"

namespace {

namespace lk = qvr_test::lapack;
using cfloat = std::complex<float>;

template <class T> class LapackKit : public ::testing::Test {};
using kit_types = ::testing::Types<float, double, cfloat>;
TYPED_TEST_SUITE(LapackKit, kit_types);

TYPED_TEST(LapackKit, ResidualsSeparateSoundFromPerturbed) {
    using T = TypeParam;
    const qvr_int n = 40;
    const lk::matrix<T> a = lk::random_matrix<T>(n, n, n + 1, 3);
    // The long-double reference's factors, rounded to T, are sound.
    lk::matrix<T> lu = a;
    std::vector<qvr_int> ipiv(static_cast<size_t>(n));
    {
        // A plain right-looking factorisation in T.
        for (qvr_int k = 0; k < n; ++k) {
            qvr_int p = k;
            for (qvr_int i = k + 1; i < n; ++i)
                if (std::abs(lu(i, k)) > std::abs(lu(p, k))) p = i;
            ipiv[k] = p + 1;
            for (qvr_int j = 0; j < n; ++j) std::swap(lu(k, j), lu(p, j));
            for (qvr_int i = k + 1; i < n; ++i) lu(i, k) /= lu(k, k);
            for (qvr_int j = k + 1; j < n; ++j)
                for (qvr_int i = k + 1; i < n; ++i) lu(i, j) -= lu(i, k) * lu(k, j);
        }
    }
    EXPECT_LE(lk::lu_residual(a, lu.ptr(), lu.ld, ipiv.data()), 30.0);
    EXPECT_LE(lk::lu_residual_probe(a, lu.ptr(), lu.ld, ipiv.data()), 30.0);
    lk::matrix<T> bad = lu;
    bad(n / 2, n / 2 + 3) += T(1);
    EXPECT_GT(lk::lu_residual(a, bad.ptr(), bad.ld, ipiv.data()), 1000.0);
    EXPECT_GT(lk::lu_residual_probe(a, bad.ptr(), bad.ld, ipiv.data()), 1000.0);
    std::vector<qvr_int> swapped = ipiv;
    std::swap(swapped[3], swapped[4]);
    if (swapped != ipiv) EXPECT_GT(lk::lu_residual(a, lu.ptr(), lu.ld, swapped.data()), 1000.0);

    // A solution with one entry off by one.
    const lk::matrix<T> x = lk::random_matrix<T>(n, 2, n, 4);
    lk::matrix<T> b(n, 2, n);
    for (qvr_int j = 0; j < 2; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            T s = T(0);
            for (qvr_int k = 0; k < n; ++k) s += a(i, k) * x(k, j);
            b(i, j) = s;
        }
    EXPECT_LE(lk::solve_residual('N', a, x.ptr(), x.ld, b.ptr(), b.ld, 2), 30.0);
    lk::matrix<T> xbad = x;
    xbad(7, 1) += T(1);
    EXPECT_GT(lk::solve_residual('N', a, xbad.ptr(), xbad.ld, b.ptr(), b.ld, 2), 1000.0);
}

TYPED_TEST(LapackKit, ComparePivotsNamesAWrongPivotOnlyWhereWellApart) {
    using T = TypeParam;
    lk::matrix<T> a = lk::random_matrix<T>(5, 5, 5, 9);
    // Column 0: one clear winner in row 3.
    a(3, 0) = T(10);
    const lk::reference_pivots ref = lk::reference_lu(a, lk::pivot_margin<T>(5, 5));
    EXPECT_EQ(ref.ipiv[0], 4);
    EXPECT_TRUE(ref.well_apart[0]);
    std::vector<qvr_int> ipiv = ref.ipiv;
    EXPECT_EQ(lk::compare_pivots(ref, ipiv.data()), "");
    ipiv[0] = 1;
    EXPECT_NE(lk::compare_pivots(ref, ipiv.data()), "");
    // Two equal candidates: either choice is accepted from there on.
    a(1, 0) = T(10);
    const lk::reference_pivots tie = lk::reference_lu(a, lk::pivot_margin<T>(5, 5));
    EXPECT_EQ(tie.ipiv[0], 2);
    EXPECT_FALSE(tie.well_apart[0]);
    ipiv = tie.ipiv;
    ipiv[0] = 4;
    ipiv[2] = 5;
    EXPECT_EQ(lk::compare_pivots(tie, ipiv.data()), "");
}

TYPED_TEST(LapackKit, GeneratorsKeepTheirPromises) {
    using T = TypeParam;
    const qvr_int n = 30;
    const lk::matrix<T> h = lk::hpd_matrix<T>(n, n + 3, 5);
    for (qvr_int j = 0; j < n; ++j) {
        for (qvr_int i = 0; i < n; ++i) {
            T c = h(j, i);
            if constexpr (lk::is_complex_v<T>) c = std::conj(c);
            ASSERT_EQ(h(i, j), c);
        }
        if constexpr (lk::is_complex_v<T>) ASSERT_EQ(h(j, j).imag(), 0.0f);
        for (qvr_int i = n; i < h.ld; ++i) ASSERT_EQ(h(i, j), lk::pad_value<T>());
    }
    EXPECT_EQ(lk::reference_lu(lk::singular_at<T>(n, n, n, 9, 1), 0.0).first_zero_pivot, 9);
    const lk::matrix<T> g = lk::graded_matrix<T>(n, n, n, 6.0, 2);
    double top = 0, bottom = 0;
    for (qvr_int j = 0; j < n; ++j) top += std::abs(g(0, j)), bottom += std::abs(g(n - 1, j));
    EXPECT_GT(top / bottom, 1e5);
}

TEST(LapackKitShims, Int32BoxesAndPivots) {
    lk::int32_box box;
    int32_t* a = box(5);
    int32_t* b = box(-1);
    for (int i = 0; i < 100; ++i) box(i);  // later boxes never move earlier ones
    EXPECT_EQ(*a, 5);
    EXPECT_EQ(*b, -1);
    const std::vector<qvr_int> wide = {1, 7, 3};
    EXPECT_EQ(lk::widen(lk::narrow(wide.data(), 3).data(), 3), wide);
}

}  // namespace
