// Linear systems through LU (SGESV, CGESV) and Cholesky (SPOSV, CPOSV): the
// solution and the factors by residual, the pivots against the long-double
// reference, argument errors with the callers' arrays untouched, and the
// returns without a solution (singular, not definite, stopped).
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "common/lapack_kit.h"
#include "lapack/factor_routes.h"
#include "lapack/lapack_internal.h"

namespace {

using namespace qvr_test::lapack;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using C = std::complex<float>;

template <class T> struct api;
template <> struct api<float> {
    static constexpr auto gesv = qvr::SGESV;
    static constexpr auto posv = qvr::SPOSV;
    static constexpr auto getrf = qvr::sgetrf_route;
    static constexpr auto getrs = qvr::SGETRS;
    static constexpr auto potrf = qvr::spotrf_route;
    static constexpr auto potrs = qvr::SPOTRS;
    static constexpr const char* letter = "S";
};
template <> struct api<C> {
    static constexpr auto gesv = qvr::CGESV;
    static constexpr auto posv = qvr::CPOSV;
    static constexpr auto getrf = qvr::cgetrf_route;
    static constexpr auto getrs = qvr::CGETRS;
    static constexpr auto potrf = qvr::cpotrf_route;
    static constexpr auto potrs = qvr::CPOTRS;
    static constexpr const char* letter = "C";
};

template <class T> bool same_bits(const matrix<T>& a, const matrix<T>& b) {
    return a.data.size() == b.data.size() && std::memcmp(a.ptr(), b.ptr(), a.data.size() * sizeof(T)) == 0;
}

std::string report(int position, const std::string& name) {
    return "\nVorpa QVR ERROR: Parameter " + std::to_string(position) + " was incorrect on entry to " + name + ".\n";
}

template <class T> void check_solutions() {
    for (const qvr_int n : {0, 1, 8, 17, 100})
        for (const qvr_int nrhs : {0, 1, 9}) {
            const qvr_int lda = std::max<qvr_int>(1, n + 1), ldb = std::max<qvr_int>(1, n + 2);
            const std::string what =
                std::string(api<T>::letter) + " n=" + std::to_string(n) + " nrhs=" + std::to_string(nrhs);
            const matrix<T> b0 = random_matrix<T>(n, nrhs, ldb, 50 + n);

            // GESV.
            const matrix<T> a = random_matrix<T>(n, n, lda, 10 + n);
            guarded_matrix<T> ga(a), gb(b0);
            std::vector<qvr_int> ipiv(static_cast<size_t>(n) + 1, -7);
            qvr_int info = -9;
            api<T>::gesv(&n, &nrhs, raw(ga.ptr()), &lda, ipiv.data(), raw(gb.ptr()), &ldb, &info);
            ASSERT_EQ(info, 0) << "GESV " << what;
            const matrix<T> lu = ga.copy(), x = gb.copy();
            if (n > 0) {
                EXPECT_LE(lu_residual(a, lu.ptr(), lu.ld, ipiv.data()), 30.0) << "GESV " << what;
                EXPECT_EQ(compare_pivots(reference_lu(a, pivot_margin<T>(n, n)), ipiv.data()), "") << what;
            }
            EXPECT_EQ(ipiv[n], -7) << "pivots past N";
            if (nrhs > 0 && n > 0) EXPECT_LE(solve_residual('N', a, x.ptr(), x.ld, b0.ptr(), b0.ld, nrhs), 30.0) << what;
            if (nrhs == 0) EXPECT_TRUE(same_bits(x, b0)) << "B is not referenced";

            // POSV, both triangles; lower case is accepted.
            for (const char* uplo : {"u", "L"}) {
                const matrix<T> h = hpd_matrix<T>(n, lda, 20 + n);
                guarded_matrix<T> gh(h), gx(b0);
                info = -9;
                api<T>::posv(uplo, &n, &nrhs, raw(gh.ptr()), &lda, raw(gx.ptr()), &ldb, &info, 1);
                ASSERT_EQ(info, 0) << "POSV " << uplo << " " << what;
                const matrix<T> f = gh.copy(), y = gx.copy();
                const bool upper = *uplo == 'u';
                if (n > 0) EXPECT_LE(cholesky_residual(upper ? 'U' : 'L', h, f.ptr(), f.ld), 30.0) << uplo << what;
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < lda; ++i)
                        if (i >= n || (upper ? i > j : i < j)) ASSERT_EQ(f(i, j), h(i, j)) << "other triangle " << what;
                if (nrhs > 0 && n > 0) EXPECT_LE(solve_residual('N', h, y.ptr(), y.ld, b0.ptr(), b0.ld, nrhs), 30.0) << what;
                if (nrhs == 0) EXPECT_TRUE(same_bits(y, b0));
            }
        }
}

TEST(LinearSystems, SolveAndFactorsByResidual) {
    check_solutions<float>();
    check_solutions<C>();
}

// Below the offload sizes (and with offload off) the drivers give exactly what
// the ordinary factorisation road and the solve with its factors give.
template <class T> void check_same_as_the_ordinary_road() {
    for (const qvr_int n : {5, 16, 17, 150}) {
        const qvr_int nrhs = 4, ld = n + 1;
        const matrix<T> a = random_matrix<T>(n, n, ld, 30 + n), b0 = random_matrix<T>(n, nrhs, ld, 31 + n);
        matrix<T> a1 = a, b1 = b0, a2 = a, b2 = b0;
        std::vector<qvr_int> p1(static_cast<size_t>(n)), p2(static_cast<size_t>(n));
        qvr_int i1 = -9, i2 = -9;
        api<T>::gesv(&n, &nrhs, raw(a1.ptr()), &ld, p1.data(), raw(b1.ptr()), &ld, &i1);
        api<T>::getrf(&n, &n, raw(a2.ptr()), &ld, p2.data(), &i2);
        ASSERT_EQ(i2, 0);
        api<T>::getrs("N", &n, &nrhs, raw(a2.ptr()), &ld, p2.data(), raw(b2.ptr()), &ld, &i2, 1);
        EXPECT_EQ(i1, 0);
        EXPECT_EQ(p1, p2) << n;
        EXPECT_TRUE(same_bits(a1, a2)) << "GESV factors n=" << n;
        EXPECT_TRUE(same_bits(b1, b2)) << "GESV solution n=" << n;

        const matrix<T> h = hpd_matrix<T>(n, ld, 32 + n);
        matrix<T> h1 = h, c1 = b0, h2 = h, c2 = b0;
        api<T>::posv("U", &n, &nrhs, raw(h1.ptr()), &ld, raw(c1.ptr()), &ld, &i1, 1);
        api<T>::potrf("U", &n, raw(h2.ptr()), &ld, &i2, 1);
        ASSERT_EQ(i2, 0);
        api<T>::potrs("U", &n, &nrhs, raw(h2.ptr()), &ld, raw(c2.ptr()), &ld, &i2, 1);
        EXPECT_EQ(i1, 0);
        EXPECT_TRUE(same_bits(h1, h2)) << "POSV factor n=" << n;
        EXPECT_TRUE(same_bits(c1, c2)) << "POSV solution n=" << n;
    }
}

TEST(LinearSystems, BelowTheOffloadSizesTheResultsAreThoseOfTheOrdinaryRoad) {
    check_same_as_the_ordinary_road<float>();
    check_same_as_the_ordinary_road<C>();
}

template <class T> void check_no_solution() {
    const qvr_int n = 40, nrhs = 3, ld = 41;
    const matrix<T> b0 = random_matrix<T>(n, nrhs, ld, 5);
    // GESV: an exactly zero third pivot; the factorisation is completed.
    {
        const matrix<T> a = singular_at<T>(n, n, ld, 3, 6);
        matrix<T> f = a, b = b0;
        std::vector<qvr_int> ipiv(static_cast<size_t>(n));
        qvr_int info = -9;
        api<T>::gesv(&n, &nrhs, raw(f.ptr()), &ld, ipiv.data(), raw(b.ptr()), &ld, &info);
        EXPECT_EQ(info, 3);
        EXPECT_TRUE(same_bits(b, b0));
        EXPECT_LE(lu_residual(a, f.ptr(), f.ld, ipiv.data()), 30.0);
    }
    // POSV: the leading minor of order 7 is not positive definite.
    for (const char* uplo : {"U", "l"}) {
        const matrix<T> a = not_definite_at<T>(n, ld, 7, 8);
        matrix<T> f = a, b = b0;
        qvr_int info = -9;
        api<T>::posv(uplo, &n, &nrhs, raw(f.ptr()), &ld, raw(b.ptr()), &ld, &info, 1);
        EXPECT_EQ(info, 7) << uplo;
        EXPECT_TRUE(same_bits(b, b0));
    }
    // A factorisation stopped through the progress hook: -1002, no solution.
    {
        const qvr_int big = 200, ldb = 200;
        const matrix<T> bb = random_matrix<T>(big, nrhs, ldb, 9);
        matrix<T> a = random_matrix<T>(big, big, big, 10), b = bb;
        std::vector<qvr_int> ipiv(static_cast<size_t>(big));
        qvr_int info = -9;
        {
            progress_recorder stop(1);
            api<T>::gesv(&big, &nrhs, raw(a.ptr()), &big, ipiv.data(), raw(b.ptr()), &ldb, &info);
            EXPECT_EQ(stop.calls().size(), 1u);
        }
        EXPECT_EQ(info, -1002);
        EXPECT_TRUE(same_bits(b, bb));
        matrix<T> h = hpd_matrix<T>(big, big, 11);
        info = -9;
        {
            progress_recorder stop(1);
            api<T>::posv("L", &big, &nrhs, raw(h.ptr()), &big, raw(b.ptr()), &ldb, &info, 1);
            EXPECT_EQ(stop.calls().size(), 1u);
        }
        EXPECT_EQ(info, -1002);
        EXPECT_TRUE(same_bits(b, bb));
    }
}

TEST(LinearSystems, NoSolutionWhenTheFactorisationDoesNotComplete) {
    check_no_solution<float>();
    check_no_solution<C>();
}

template <class T> void check_argument_errors() {
    struct gesv_row {
        qvr_int n, nrhs, lda, ldb, want;
    };
    const gesv_row gesv_rows[] = {{-1, -1, 0, 0, -1}, {2, -1, 0, 0, -2}, {3, 1, 2, 3, -4},
                                  {0, 0, 0, 1, -4},   {3, 1, 3, 2, -7},  {0, 1, 1, 0, -7}};
    const std::string gesv_name = std::string(api<T>::letter) + "GESV ";
    for (const gesv_row& r : gesv_rows) {
        std::vector<T> a(16, T(2)), b(16, T(3));
        std::vector<qvr_int> ipiv(4, -7);
        qvr_int info = 0;
        CaptureStdout();
        api<T>::gesv(&r.n, &r.nrhs, raw(a.data()), &r.lda, ipiv.data(), raw(b.data()), &r.ldb, &info);
        EXPECT_EQ(GetCapturedStdout(), report(int(-r.want), gesv_name)) << r.n << " " << r.nrhs;
        EXPECT_EQ(info, r.want);
        EXPECT_EQ(a, std::vector<T>(16, T(2)));
        EXPECT_EQ(b, std::vector<T>(16, T(3)));
        EXPECT_EQ(ipiv, std::vector<qvr_int>(4, -7));
    }
    struct posv_row {
        const char* uplo;
        qvr_int n, nrhs, lda, ldb, want;
    };
    const posv_row posv_rows[] = {{"X", -1, -1, 0, 0, -1}, {"U", -1, -1, 0, 0, -2}, {"l", 2, -1, 0, 0, -3},
                                  {"u", 3, 1, 2, 3, -5},   {"L", 0, 0, 0, 1, -5},   {"U", 3, 1, 3, 2, -7}};
    const std::string posv_name = std::string(api<T>::letter) + "POSV ";
    for (const posv_row& r : posv_rows) {
        std::vector<T> a(16, T(2)), b(16, T(3));
        qvr_int info = 0;
        CaptureStdout();
        api<T>::posv(r.uplo, &r.n, &r.nrhs, raw(a.data()), &r.lda, raw(b.data()), &r.ldb, &info, 1);
        EXPECT_EQ(GetCapturedStdout(), report(int(-r.want), posv_name)) << r.uplo << r.n << " " << r.nrhs;
        EXPECT_EQ(info, r.want);
        EXPECT_EQ(a, std::vector<T>(16, T(2)));
        EXPECT_EQ(b, std::vector<T>(16, T(3)));
    }
    // Order 0 with leading dimensions of 1 is no error and computes nothing.
    const qvr_int zero = 0, one = 1;
    qvr_int info = -9;
    api<T>::gesv(&zero, &one, nullptr, &one, nullptr, nullptr, &one, &info);
    EXPECT_EQ(info, 0);
    info = -9;
    api<T>::posv("U", &zero, &one, nullptr, &one, nullptr, &one, &info, 1);
    EXPECT_EQ(info, 0);
}

TEST(LinearSystems, ArgumentErrorsNameRoutineAndPositionFirstFaultWins) {
    check_argument_errors<float>();
    check_argument_errors<C>();
}

}  // namespace
