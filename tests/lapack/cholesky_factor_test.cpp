// The blocked Cholesky factorisations (CPOTRF, SPOTRF) through their
// blocked-call stubs, and the unblocked CPOTF2 / SPOTF2 in front of the
// per-path kernels: the factor reproduces A from the named triangle alone,
// the other triangle is untouched, the first leading minor that is not
// positive definite is reported by its global order, the leaves report their
// steps, and the hook can stop the factorisation.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "common/lapack_kit.h"
#include "lapack/lapack_internal.h"

namespace {

namespace lk = qvr_test::lapack;
using cfloat = std::complex<float>;

template <class T> struct chol_traits;
template <> struct chol_traits<float> {
    static constexpr const char* name = "SPOTRF";
    static constexpr const char* unblocked_name = "SPOTF2";
    static qvr_int call(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
        return qvr::spotrf_blocked_call(uplo, n, a, lda, info);
    }
    static void unblocked(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
        qvr::SPOTF2(uplo, n, a, lda, info, 1);
    }
};
template <> struct chol_traits<cfloat> {
    static constexpr const char* name = "CPOTRF";
    static constexpr const char* unblocked_name = "CPOTF2";
    static qvr_int call(const char* uplo, const qvr_int* n, cfloat* a, const qvr_int* lda, qvr_int* info) {
        return qvr::cpotrf_blocked_call(uplo, n, lk::raw(a), lda, info);
    }
    static void unblocked(const char* uplo, const qvr_int* n, cfloat* a, const qvr_int* lda, qvr_int* info) {
        qvr::CPOTF2(uplo, n, lk::raw(a), lda, info, 1);
    }
};

template <class T> class CholeskyFactor : public ::testing::Test {};
using chol_types = ::testing::Types<float, cfloat>;
TYPED_TEST_SUITE(CholeskyFactor, chol_types);

bool in_triangle(char uplo, qvr_int i, qvr_int j) { return (uplo == 'U' || uplo == 'u') ? i <= j : i >= j; }

// Both triangles (lower-case letters too), orders that are one leaf, several
// leaves and several levels, odd leading dimensions; the other triangle and
// the padding rows keep their values.
TYPED_TEST(CholeskyFactor, ReproducesAFromItsTriangle) {
    using T = TypeParam;
    struct row {
        qvr_int n, ld;
    };
    const row rows[] = {{17, 17}, {128, 131}, {129, 129}, {300, 303}};
    for (const char* uplo : {"U", "L", "u", "l"}) {
        for (const row& c : rows) {
            SCOPED_TRACE(::testing::Message() << chol_traits<T>::name << " uplo=" << uplo << " n=" << c.n);
            const lk::matrix<T> a0 = lk::hpd_matrix<T>(c.n, c.ld, 21 + c.n);
            lk::matrix<T> a = a0;
            qvr_int info = -999;
            EXPECT_EQ(chol_traits<T>::call(uplo, &a.rows, a.ptr(), &a.ld, &info), 0);
            EXPECT_EQ(info, 0);
            EXPECT_LE(lk::cholesky_residual(uplo[0], a0, a.ptr(), a.ld), 30.0);
            for (qvr_int j = 0; j < c.n; ++j)
                for (qvr_int i = 0; i < c.ld; ++i)
                    if (i >= c.n || !in_triangle(uplo[0], i, j)) ASSERT_EQ(a(i, j), a0(i, j)) << i << "," << j;
        }
    }
}

// The matrix ends against a guard page: no routine reads or writes past it.
TYPED_TEST(CholeskyFactor, StaysInsideTheCallersArray) {
    using T = TypeParam;
    for (const char* uplo : {"U", "L"}) {
        for (qvr_int n : {qvr_int(129), qvr_int(200)}) {
            SCOPED_TRACE(::testing::Message() << uplo << " n=" << n);
            const lk::matrix<T> a0 = lk::hpd_matrix<T>(n, n, 12);
            lk::guarded_matrix<T> g(a0);
            qvr_int info = -1;
            EXPECT_EQ(chol_traits<T>::call(uplo, &n, g.ptr(), &a0.ld, &info), 0);
            EXPECT_EQ(info, 0);
            const lk::matrix<T> f = g.copy();
            EXPECT_LE(lk::cholesky_residual(uplo[0], a0, f.ptr(), f.ld), 30.0);
        }
    }
}

// "U" and "L" give conjugate-transposed factors of the same matrix.
TYPED_TEST(CholeskyFactor, UpperAndLowerFactorsAgree) {
    using T = TypeParam;
    const qvr_int n = 200;
    const lk::matrix<T> a0 = lk::hpd_matrix<T>(n, n, 8);
    lk::matrix<T> u = a0, l = a0;
    qvr_int info_u = -1, info_l = -1;
    chol_traits<T>::call("U", &u.rows, u.ptr(), &u.ld, &info_u);
    chol_traits<T>::call("L", &l.rows, l.ptr(), &l.ld, &info_l);
    ASSERT_EQ(info_u, 0);
    ASSERT_EQ(info_l, 0);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i <= j; ++i) {
            T lt = l(j, i);
            if constexpr (lk::is_complex_v<T>) lt = std::conj(lt);
            ASSERT_NEAR(std::abs(u(i, j) - lt), 0.0, 1e-4 * std::abs(u(j, j))) << i << "," << j;
        }
}

// A leading minor that is not positive definite: INFO is its global order
// (in the last leaf, in a middle leaf, inside a small leaf of the unblocked
// kernels), and the blocks before it are factored.
TYPED_TEST(CholeskyFactor, FirstIndefiniteMinorIsReported) {
    using T = TypeParam;
    struct row {
        qvr_int n, k;
    };
    const row rows[] = {{129, 129}, {129, 50}, {300, 300}, {300, 1}, {20, 7}};
    for (const char* uplo : {"U", "L"}) {
        for (const row& c : rows) {
            SCOPED_TRACE(::testing::Message() << chol_traits<T>::name << " uplo=" << uplo << " n=" << c.n << " k=" << c.k);
            const lk::matrix<T> a0 = lk::not_definite_at<T>(c.n, c.n, c.k, 31);
            lk::matrix<T> a = a0;
            qvr_int info = -999;
            EXPECT_EQ(chol_traits<T>::call(uplo, &a.rows, a.ptr(), &a.ld, &info), 0);
            EXPECT_EQ(info, c.k);
            // The leading block of order k - 1 is a sound factor of A's.
            if (c.k > 1) {
                lk::matrix<T> lead(c.k - 1, c.k - 1, c.k - 1);
                for (qvr_int j = 0; j < c.k - 1; ++j)
                    for (qvr_int i = 0; i < c.k - 1; ++i) lead(i, j) = a0(i, j);
                EXPECT_LE(lk::cholesky_residual(uplo[0], lead, a.ptr(), a.ld), 30.0);
            }
        }
    }
}

// The leaves' steps: N = 128 is one leaf (the query's block size is not
// below N); N = 129 splits into blocks of 24 and a last one of 9.
TYPED_TEST(CholeskyFactor, LeavesReportTheirSteps) {
    using T = TypeParam;
    struct row {
        qvr_int n;
        std::vector<int32_t> steps;
    };
    const row rows[] = {{128, {128}}, {129, {24, 48, 72, 96, 120, 129}}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.n);
        lk::matrix<T> a = lk::hpd_matrix<T>(c.n, c.n, 3);
        lk::progress_recorder progress;
        qvr_int info = -1;
        chol_traits<T>::call("L", &a.rows, a.ptr(), &a.ld, &info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(progress.steps(), c.steps);
        for (const auto& call : progress.calls()) {
            EXPECT_EQ(call.stage, chol_traits<T>::name);
            EXPECT_EQ(call.thread, 0);
        }
    }
}

TYPED_TEST(CholeskyFactor, ProgressHookStopsAfterTheFirstLeaf) {
    using T = TypeParam;
    lk::matrix<T> a = lk::hpd_matrix<T>(300, 300, 4);
    lk::progress_recorder progress(1);
    qvr_int info = -1;
    EXPECT_EQ(chol_traits<T>::call("U", &a.rows, a.ptr(), &a.ld, &info), 1);
    EXPECT_EQ(info, -1002);
    EXPECT_EQ(progress.calls().size(), 1u);
}

// The unblocked routine's checks, first failure wins; nothing is touched.
TYPED_TEST(CholeskyFactor, UnblockedArgumentErrors) {
    using T = TypeParam;
    struct row {
        const char* uplo;
        qvr_int n, lda, info;
    };
    const row rows[] = {{"X", 5, 5, -1}, {"X", -1, 0, -1}, {"U", -1, 1, -2}, {"L", 5, 4, -4}, {"u", 0, 0, -4}};
    for (const row& c : rows) {
        SCOPED_TRACE(::testing::Message() << c.uplo << " n=" << c.n << " lda=" << c.lda);
        lk::matrix<T> a = lk::hpd_matrix<T>(5, 5, 1);
        const lk::matrix<T> a0 = a;
        lk::xerbla_recorder errors;
        qvr_int info = 0;
        chol_traits<T>::unblocked(c.uplo, &c.n, a.ptr(), &c.lda, &info);
        EXPECT_EQ(info, c.info);
        ASSERT_EQ(errors.reports().size(), 1u);
        EXPECT_EQ(errors.reports()[0].name, chol_traits<T>::unblocked_name);
        EXPECT_EQ(errors.reports()[0].code, -c.info);
        EXPECT_EQ(a.data, a0.data);
    }
    // N = 0 returns at once with info 0.
    lk::xerbla_recorder errors;
    qvr_int n = 0, lda = 1, info = 5;
    T dummy{};
    chol_traits<T>::unblocked("L", &n, &dummy, &lda, &info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(errors.reports().empty());
}

// The unblocked routine itself factors orders on both sides of 17 (small
// kernels below, per-path kernels from 17 on) and reports indefiniteness.
TYPED_TEST(CholeskyFactor, UnblockedFactorsBothSidesOfTheSmallCrossover) {
    using T = TypeParam;
    for (qvr_int n : {qvr_int(1), qvr_int(16), qvr_int(17), qvr_int(60)}) {
        for (const char* uplo : {"U", "L"}) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " " << uplo);
            const lk::matrix<T> a0 = lk::hpd_matrix<T>(n, n + 2, 40 + n);
            lk::matrix<T> a = a0;
            qvr_int info = -1;
            chol_traits<T>::unblocked(uplo, &n, a.ptr(), &a.ld, &info);
            EXPECT_EQ(info, 0);
            EXPECT_LE(lk::cholesky_residual(uplo[0], a0, a.ptr(), a.ld), 30.0);
            lk::matrix<T> bad = lk::not_definite_at<T>(n, n, n, 2);
            chol_traits<T>::unblocked(uplo, &n, bad.ptr(), &bad.ld, &info);
            EXPECT_EQ(info, n);
        }
    }
}

}  // namespace
