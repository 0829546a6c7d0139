// The blocked recursive LU factorisations (DGETRF, SGETRF, CGETRF) through
// their blocked-call stubs: P L U reproduces A, the pivots are those of a
// long-double factorisation with partial pivoting wherever the candidates are
// well apart, the first zero pivot is reported while the rest is still
// factored, and the leaves report their steps to the progress hook, which
// can stop the factorisation.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "common/cpu_paths.h"
#include "common/lapack_kit.h"
#include "dispatch/dispatch.h"
#include "lapack/lapack_internal.h"

namespace {

namespace lk = qvr_test::lapack;
using cfloat = std::complex<float>;

template <class T> struct lu_traits;
template <> struct lu_traits<double> {
    static constexpr const char* name = "DGETRF";
    static qvr_int call(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv,
                        qvr_int* info) {
        return qvr::dgetrf_blocked_call(m, n, a, lda, ipiv, info);
    }
};
template <> struct lu_traits<float> {
    static constexpr const char* name = "SGETRF";
    static qvr_int call(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                        qvr_int* info) {
        return qvr::sgetrf_blocked_call(m, n, a, lda, ipiv, info);
    }
};
template <> struct lu_traits<cfloat> {
    static constexpr const char* name = "CGETRF";
    static qvr_int call(const qvr_int* m, const qvr_int* n, cfloat* a, const qvr_int* lda, qvr_int* ipiv,
                        qvr_int* info) {
        return qvr::cgetrf_blocked_call(m, n, lk::raw(a), lda, ipiv, info);
    }
};

// The routes set INFO to 0 before they call the blocked routines, which
// never clear it.
struct lu_run {
    qvr_int info = 0;
    qvr_int result = -999;
    std::vector<qvr_int> ipiv;
};

template <class T> lu_run factor(lk::matrix<T>& a) {
    lu_run r;
    r.ipiv.assign(static_cast<size_t>(std::min(a.rows, a.cols)) + 1, -5);
    r.result = lu_traits<T>::call(&a.rows, &a.cols, a.ptr(), &a.ld, r.ipiv.data(), &r.info);
    return r;
}

// The padding rows of every column and the pivot beyond min(m, n) are untouched.
template <class T> void expect_padding_untouched(const lk::matrix<T>& a, const lu_run& r) {
    for (qvr_int j = 0; j < a.cols; ++j)
        for (qvr_int i = a.rows; i < a.ld; ++i)
            ASSERT_EQ(a(i, j), lk::pad_value<T>()) << "row " << i << " column " << j;
    EXPECT_EQ(r.ipiv.back(), -5);
}

template <class T> class LuFactor : public ::testing::Test {};
using lu_types = ::testing::Types<double, float, cfloat>;
TYPED_TEST_SUITE(LuFactor, lu_types);

// Square, tall and wide shapes around the block widths (16, 17: the first
// block of the left-looking routines; 129: one past a width of the list),
// odd leading dimensions.
TYPED_TEST(LuFactor, ReproducesAAndChoosesTheReferencePivots) {
    using T = TypeParam;
    struct shape {
        qvr_int m, n, ld;
    };
    const shape shapes[] = {{17, 17, 17},  {17, 17, 20},   {100, 100, 101}, {100, 37, 103}, {37, 100, 39},
                            {129, 129, 131}, {300, 170, 301}, {170, 300, 171}, {1, 40, 3},     {40, 1, 41}};
    for (const shape& s : shapes) {
        SCOPED_TRACE(::testing::Message() << lu_traits<T>::name << " m=" << s.m << " n=" << s.n << " ld=" << s.ld);
        const lk::matrix<T> a0 = lk::random_matrix<T>(s.m, s.n, s.ld, 1000 + s.m * 7 + s.n);
        lk::matrix<T> a = a0;
        const lu_run r = factor(a);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.info, 0);
        EXPECT_LE(lk::lu_residual(a0, a.ptr(), a.ld, r.ipiv.data()), 30.0);
        const lk::reference_pivots ref = lk::reference_lu(a0, lk::pivot_margin<T>(s.m, s.n));
        EXPECT_EQ(lk::compare_pivots(ref, r.ipiv.data()), "");
        expect_padding_untouched(a, r);
    }
}

// The matrix ends against a guard page (last column, last padding row): no
// routine of the factorisation reads or writes past the caller's array.
TYPED_TEST(LuFactor, StaysInsideTheCallersArray) {
    using T = TypeParam;
    struct shape {
        qvr_int m, n, ld;
    };
    const shape shapes[] = {{130, 130, 130}, {131, 40, 133}, {40, 131, 41}, {17, 300, 17}};
    for (const shape& s : shapes) {
        SCOPED_TRACE(::testing::Message() << "m=" << s.m << " n=" << s.n << " ld=" << s.ld);
        const lk::matrix<T> a0 = lk::random_matrix<T>(s.m, s.n, s.ld, 55);
        lk::guarded_matrix<T> g(a0);
        std::vector<qvr_int> ipiv(static_cast<size_t>(std::min(s.m, s.n)));
        qvr_int info = 0;
        EXPECT_EQ(lu_traits<T>::call(&s.m, &s.n, g.ptr(), &s.ld, ipiv.data(), &info), 0);
        EXPECT_EQ(info, 0);
        const lk::matrix<T> f = g.copy();
        EXPECT_LE(lk::lu_residual(a0, f.ptr(), f.ld, ipiv.data()), 30.0);
    }
}

// A graded matrix (rows spanning eight decades) pivots as the reference does.
TYPED_TEST(LuFactor, GradedMatrixPivotsAsTheReference) {
    using T = TypeParam;
    const lk::matrix<T> a0 = lk::graded_matrix<T>(150, 150, 150, 8.0, 77);
    lk::matrix<T> a = a0;
    const lu_run r = factor(a);
    EXPECT_EQ(r.info, 0);
    EXPECT_LE(lk::lu_residual(a0, a.ptr(), a.ld, r.ipiv.data()), 30.0);
    EXPECT_EQ(lk::compare_pivots(lk::reference_lu(a0, lk::pivot_margin<T>(150, 150)), r.ipiv.data()), "");
}

// Exactly zero pivots: INFO names the first, and the factorisation goes on
// past it (P L U still reproduces A). Columns on both sides of block
// boundaries.
TYPED_TEST(LuFactor, FirstZeroPivotIsReportedAndTheRestFactored) {
    using T = TypeParam;
    struct row {
        qvr_int m, n, zero1, zero2;
    };
    const row rows[] = {{40, 40, 5, 0}, {40, 40, 5, 30}, {130, 130, 17, 3}, {130, 130, 129, 0}, {60, 130, 60, 0}};
    for (const row& c : rows) {
        SCOPED_TRACE(::testing::Message() << lu_traits<T>::name << " m=" << c.m << " n=" << c.n << " zero "
                                          << c.zero1 << "," << c.zero2);
        lk::matrix<T> a0 = lk::singular_at<T>(c.m, c.n, c.m, c.zero1, 5);
        if (c.zero2)
            for (qvr_int i = 0; i < c.m; ++i) a0(i, c.zero2 - 1) = T(0);
        lk::matrix<T> a = a0;
        const lu_run r = factor(a);
        EXPECT_EQ(r.result, 0);
        const qvr_int expected = c.zero2 && c.zero2 < c.zero1 ? c.zero2 : c.zero1;
        EXPECT_EQ(r.info, expected);
        EXPECT_EQ(lk::reference_lu(a0, 0.0).first_zero_pivot, expected);
        EXPECT_LE(lk::lu_residual(a0, a.ptr(), a.ld, r.ipiv.data()), 30.0);
    }
}

// A hook that answers nonzero at its first call stops the factorisation
// after the first leaf: the stub reports -1002 and no further leaf runs.
TYPED_TEST(LuFactor, ProgressHookStopsAfterTheFirstLeaf) {
    using T = TypeParam;
    lk::matrix<T> a = lk::random_matrix<T>(200, 200, 200, 9);
    lk::progress_recorder progress(1);
    const lu_run r = factor(a);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.info, -1002);
    ASSERT_EQ(progress.calls().size(), 1u);
    EXPECT_EQ(progress.calls()[0].stage, lu_traits<T>::name);
    EXPECT_EQ(progress.calls()[0].stage_len, 6);
    EXPECT_EQ(progress.calls()[0].thread, 0);
}

// The left-looking routines' block widths: the first of 8192, 4096, 2048,
// 1024, 128, 64, 32, 16 below N, so the leaves are at most 16 wide and the
// steps follow the widths of the list.
TEST(LuFactorSteps, LeftLookingLeavesFollowTheWidthList) {
    {
        lk::matrix<float> a = lk::random_matrix<float>(17, 17, 17, 3);
        lk::progress_recorder progress;
        factor(a);
        EXPECT_EQ(progress.steps(), (std::vector<int32_t>{16, 17}));
    }
    // N = 1024: blocks of 128, each split down to leaves of 16.
    // N = 1025: one block of 1024 (128s, then 16s) and one of 1.
    for (qvr_int n : {qvr_int(1024), qvr_int(1025)}) {
        SCOPED_TRACE(n);
        lk::matrix<cfloat> a = lk::random_matrix<cfloat>(n, n, n, 4);
        const lk::matrix<cfloat> a0 = a;
        lk::progress_recorder progress;
        const lu_run r = factor(a);
        EXPECT_EQ(r.info, 0);
        std::vector<int32_t> expected;
        for (int32_t s = 16; s <= 1024; s += 16) expected.push_back(s);
        if (n == 1025) expected.push_back(1025);
        EXPECT_EQ(progress.steps(), expected);
        for (const auto& c : progress.calls()) ASSERT_EQ(c.stage, "CGETRF");
        EXPECT_LE(lk::lu_residual(a0, a.ptr(), a.ld, r.ipiv.data()), 30.0);
    }
}

// DGETRF's widths come from the block-size query of the running path: the
// leaves are at most 8 columns (10 for a leaf of at most 10 rows) where the
// rule halves (sse2, ssse3, sse42, avx), 24 on avx2 and 48 on the AVX-512
// paths; every path factors to the same accuracy.
TEST(LuFactorSteps, DgetrfLeavesFollowThePathsRule) {
    struct row {
        int index;
        qvr_int widest_leaf;
    };
    const row rows[] = {{0, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 24}, {6, 48}, {7, 48}};
    const lk::matrix<double> a0 = lk::random_matrix<double>(1000, 1000, 1001, 11);
    const lk::reference_pivots ref = lk::reference_lu(a0, lk::pivot_margin<double>(1000, 1000));
    for (const row& c : rows) {
        if (!qvr_test::path_supported(lk::path_tag(c.index))) continue;
        SCOPED_TRACE(lk::path_tag(c.index));
        lk::forced_path path(c.index);
        // The debug setting names a path this processor may not be given.
        if (qvr::qvr_cpu_type() != c.index) continue;
        lk::matrix<double> a = a0;
        lk::progress_recorder progress;
        const lu_run r = factor(a);
        EXPECT_EQ(r.info, 0);
        const std::vector<int32_t> steps = progress.steps();
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), 1000);
        int32_t before = 0, widest = 0;
        for (int32_t s : steps) {
            ASSERT_GT(s, before);
            widest = std::max(widest, s - before);
            before = s;
        }
        EXPECT_EQ(widest, c.widest_leaf);
        if (c.index == 5) {
            // 41 leaves of 24 and the last of 16.
            std::vector<int32_t> expected;
            for (int32_t s = 24; s <= 984; s += 24) expected.push_back(s);
            expected.push_back(1000);
            EXPECT_EQ(steps, expected);
        }
        EXPECT_LE(lk::lu_residual_probe(a0, a.ptr(), a.ld, r.ipiv.data()), 30.0);
        EXPECT_EQ(lk::compare_pivots(ref, r.ipiv.data()), "");
    }
}

}  // namespace
