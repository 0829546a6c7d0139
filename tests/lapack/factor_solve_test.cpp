// Solves with the factors: SGETRS with LU factors and pivots (both
// transpositions, the one-vector road for one right-hand side, the
// small-system kernels for n and nrhs up to 8), CPOTRS and SPOTRS with a
// Cholesky factor of either triangle; their argument checks, first failure
// wins, with A and B untouched.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "common/lapack_kit.h"
#include "lapack/lapack_internal.h"

namespace {

namespace lk = qvr_test::lapack;
using cfloat = std::complex<float>;

// LU factors of a random n x n single matrix (through the blocked routine).
struct lu_factors {
    lk::matrix<float> a0, lu;
    std::vector<qvr_int> ipiv;
};
lu_factors factor_lu(qvr_int n, qvr_int ld, uint64_t seed) {
    lu_factors f;
    f.a0 = lk::random_matrix<float>(n, n, ld, seed);
    f.lu = f.a0;
    f.ipiv.assign(static_cast<size_t>(n), 0);
    qvr_int info = 0;
    if (n > 0) qvr::sgetrf_blocked_call(&n, &n, f.lu.ptr(), &f.lu.ld, f.ipiv.data(), &info);
    EXPECT_EQ(info, 0);
    return f;
}

TEST(Sgetrs, SolvesWithEitherTransposition) {
    struct row {
        qvr_int n, nrhs, lda, ldb;
    };
    // Small-system kernels (n, nrhs <= 8), the front with one and many
    // right-hand sides, odd leading dimensions.
    const row rows[] = {{3, 2, 3, 5}, {8, 8, 9, 8}, {9, 1, 9, 9}, {20, 9, 23, 21}, {100, 1, 101, 100}, {150, 33, 150, 151}};
    for (const char* trans : {"N", "T", "C", "n", "t", "c"}) {
        for (const row& c : rows) {
            SCOPED_TRACE(::testing::Message() << "trans=" << trans << " n=" << c.n << " nrhs=" << c.nrhs);
            const lu_factors f = factor_lu(c.n, c.lda, 60 + c.n);
            const lk::matrix<float> b0 = lk::random_matrix<float>(c.n, c.nrhs, c.ldb, 90 + c.nrhs);
            lk::matrix<float> x = b0;
            qvr_int info = -9;
            qvr::SGETRS(trans, &c.n, &c.nrhs, f.lu.ptr(), &f.lu.ld, f.ipiv.data(), x.ptr(), &x.ld, &info, 1);
            EXPECT_EQ(info, 0);
            // "C" on real data is the transpose.
            const char op = (trans[0] == 'N' || trans[0] == 'n') ? 'N' : 'T';
            EXPECT_LE(lk::solve_residual(op, f.a0, x.ptr(), x.ld, b0.ptr(), b0.ld, c.nrhs), 30.0);
            for (qvr_int j = 0; j < c.nrhs; ++j)
                for (qvr_int i = c.n; i < c.ldb; ++i) ASSERT_EQ(x(i, j), lk::pad_value<float>());
        }
    }
}

// One right-hand side goes to the one-vector solve; the many-right-hand-side
// solve gives the same solution for the same column.
TEST(Sgetrs, OneVectorRoadMatchesTheManyRightHandSideRoad) {
    const qvr_int n = 9;
    const lu_factors f = factor_lu(n, n, 5);
    for (const char* trans : {"N", "T"}) {
        const lk::matrix<float> b = lk::random_matrix<float>(n, 9, n, 6);
        lk::matrix<float> many = b, one(n, 1, n);
        for (qvr_int i = 0; i < n; ++i) one(i, 0) = b(i, 0);
        qvr_int nrhs = 9, single = 1, info1 = -1, info2 = -1;
        qvr::SGETRS(trans, &n, &nrhs, f.lu.ptr(), &f.lu.ld, f.ipiv.data(), many.ptr(), &many.ld, &info1, 1);
        qvr::SGETRS(trans, &n, &single, f.lu.ptr(), &f.lu.ld, f.ipiv.data(), one.ptr(), &one.ld, &info2, 1);
        EXPECT_EQ(info1, 0);
        EXPECT_EQ(info2, 0);
        for (qvr_int i = 0; i < n; ++i) EXPECT_NEAR(one(i, 0), many(i, 0), 1e-5f * (1.0f + std::fabs(many(i, 0))));
    }
}

struct error_case {
    const char* option;
    qvr_int n, nrhs, lda, ldb;
    int32_t position;
};

// The checks of the front and of the small-system kernels report the same
// positions under "SGETRS"; nothing is touched.
TEST(Sgetrs, ArgumentErrors) {
    const error_case cases[] = {
        {"X", 3, 2, 3, 3, 1},   // small kernel
        {"X", 20, 2, 20, 20, 1},  // front
        {"N", -1, 1, 1, 1, 2},    // small kernel: negative n takes the small road
        {"N", -1, 9, 1, 1, 2},    // front
        {"T", 9, -1, 9, 9, 3},    // front
        {"N", 9, 2, 8, 9, 5},     {"N", 9, 2, 9, 8, 8},   {"N", 0, 0, 0, 1, 5},
        {"N", 0, 0, 1, 0, 8},     {"N", 20, 9, 0, 0, 5},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " n=" << c.n << " nrhs=" << c.nrhs << " lda=" << c.lda
                                          << " ldb=" << c.ldb);
        std::vector<float> a(400, 2.5f), b(400, 3.5f);
        const std::vector<float> a0 = a, b0 = b;
        std::vector<qvr_int> ipiv(20, 1);
        lk::xerbla_recorder errors;
        qvr_int info = 0;
        qvr::SGETRS(c.option, &c.n, &c.nrhs, a.data(), &c.lda, ipiv.data(), b.data(), &c.ldb, &info, 1);
        EXPECT_EQ(info, -c.position);
        ASSERT_EQ(errors.reports().size(), 1u);
        EXPECT_EQ(errors.reports()[0].name, "SGETRS");
        EXPECT_EQ(errors.reports()[0].code, c.position);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
    }
    // Empty problems with valid leading dimensions return at once, info 0.
    for (qvr_int n : {qvr_int(0), qvr_int(12)}) {
        lk::xerbla_recorder errors;
        qvr_int nrhs = n == 0 ? 3 : 0, ld = n > 0 ? n : 1, info = 7;
        std::vector<float> a(144, 1.0f), b(144, 1.0f);
        std::vector<qvr_int> ipiv(12, 1);
        qvr::SGETRS("N", &n, &nrhs, a.data(), &ld, ipiv.data(), b.data(), &ld, &info, 1);
        EXPECT_EQ(info, 0);
        EXPECT_TRUE(errors.reports().empty());
    }
}

template <class T> struct potrs_traits;
template <> struct potrs_traits<float> {
    static constexpr const char* name = "SPOTRS";
    static void solve(const char* uplo, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda,
                      float* b, const qvr_int* ldb, qvr_int* info) {
        qvr::SPOTRS(uplo, n, nrhs, a, lda, b, ldb, info, 1);
    }
    static qvr_int factor(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
        return qvr::spotrf_blocked_call(uplo, n, a, lda, info);
    }
};
template <> struct potrs_traits<cfloat> {
    static constexpr const char* name = "CPOTRS";
    static void solve(const char* uplo, const qvr_int* n, const qvr_int* nrhs, const cfloat* a, const qvr_int* lda,
                      cfloat* b, const qvr_int* ldb, qvr_int* info) {
        qvr::CPOTRS(uplo, n, nrhs, lk::raw(a), lda, lk::raw(b), ldb, info, 1);
    }
    static qvr_int factor(const char* uplo, const qvr_int* n, cfloat* a, const qvr_int* lda, qvr_int* info) {
        return qvr::cpotrf_blocked_call(uplo, n, lk::raw(a), lda, info);
    }
};

template <class T> class Potrs : public ::testing::Test {};
using potrs_types = ::testing::Types<float, cfloat>;
TYPED_TEST_SUITE(Potrs, potrs_types);

TYPED_TEST(Potrs, SolvesWithEitherTriangle) {
    using T = TypeParam;
    struct row {
        qvr_int n, nrhs, ldb;
    };
    const row rows[] = {{1, 1, 1}, {17, 1, 19}, {130, 9, 131}, {130, 0, 130}};
    for (const char* uplo : {"U", "L", "u", "l"}) {
        for (const row& c : rows) {
            SCOPED_TRACE(::testing::Message() << potrs_traits<T>::name << " " << uplo << " n=" << c.n << " nrhs=" << c.nrhs);
            const lk::matrix<T> a0 = lk::hpd_matrix<T>(c.n, c.n + 1, 70 + c.n);
            lk::matrix<T> f = a0;
            qvr_int info = -1;
            potrs_traits<T>::factor(uplo, &c.n, f.ptr(), &f.ld, &info);
            ASSERT_EQ(info, 0);
            const lk::matrix<T> b0 = lk::random_matrix<T>(c.n, c.nrhs, c.ldb, 4);
            lk::matrix<T> x = b0;
            const lk::matrix<T> f0 = f;
            potrs_traits<T>::solve(uplo, &c.n, &c.nrhs, f.ptr(), &f.ld, x.ptr(), &x.ld, &info);
            EXPECT_EQ(info, 0);
            EXPECT_EQ(f.data, f0.data);
            EXPECT_LE(lk::solve_residual('N', a0, x.ptr(), x.ld, b0.ptr(), b0.ld, c.nrhs), 30.0);
        }
    }
}

// With a diagonal factor D the solution is B divided row by row by |d|^2.
TYPED_TEST(Potrs, DiagonalFactorDividesByTheSquaredMagnitude) {
    using T = TypeParam;
    const qvr_int n = 4, nrhs = 2;
    lk::matrix<T> d(n, n, n);
    const float mags[] = {2.0f, 0.5f, 4.0f, 1.0f};
    for (qvr_int i = 0; i < n; ++i) {
        if constexpr (lk::is_complex_v<T>) d(i, i) = T(0.6f * mags[i], 0.8f * mags[i]);
        else d(i, i) = T(i % 2 ? -mags[i] : mags[i]);
    }
    const lk::matrix<T> b0 = lk::random_matrix<T>(n, nrhs, n, 2);
    for (const char* uplo : {"U", "L"}) {
        lk::matrix<T> x = b0;
        qvr_int info = -1;
        potrs_traits<T>::solve(uplo, &n, &nrhs, d.ptr(), &d.ld, x.ptr(), &x.ld, &info);
        EXPECT_EQ(info, 0);
        for (qvr_int j = 0; j < nrhs; ++j)
            for (qvr_int i = 0; i < n; ++i) {
                const T expected = b0(i, j) / (mags[i] * mags[i]);
                EXPECT_NEAR(std::abs(x(i, j) - expected), 0.0, 1e-6 * std::abs(expected)) << uplo << i << "," << j;
            }
    }
}

TYPED_TEST(Potrs, ArgumentErrors) {
    using T = TypeParam;
    const error_case cases[] = {{"X", 3, 2, 3, 3, 1}, {"X", -1, -1, 0, 0, 1}, {"U", -1, 1, 1, 1, 2},
                                {"L", 3, -1, 3, 3, 3}, {"U", 3, 2, 2, 3, 5},  {"L", 3, 2, 3, 2, 7},
                                {"U", 0, 0, 0, 1, 5},  {"L", 0, 0, 1, 0, 7}};
    for (const error_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " n=" << c.n << " nrhs=" << c.nrhs << " lda=" << c.lda
                                          << " ldb=" << c.ldb);
        std::vector<T> a(16, T(2)), b(16, T(3));
        const std::vector<T> a0 = a, b0 = b;
        lk::xerbla_recorder errors;
        qvr_int info = 0;
        potrs_traits<T>::solve(c.option, &c.n, &c.nrhs, a.data(), &c.lda, b.data(), &c.ldb, &info);
        EXPECT_EQ(info, -c.position);
        ASSERT_EQ(errors.reports().size(), 1u);
        EXPECT_EQ(errors.reports()[0].name, potrs_traits<T>::name);
        EXPECT_EQ(errors.reports()[0].code, c.position);
        EXPECT_EQ(errors.reports()[0].length, 6);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
    }
}

}  // namespace
