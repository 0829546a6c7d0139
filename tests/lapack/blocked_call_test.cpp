// The calls of the blocked factorisations that the routes use: a completed
// factorisation keeps the info it set, one that the progress hook stopped
// reports -1002, and the progress position starts at thread 0, step 0.
#include <gtest/gtest.h>

#include <complex>

#include "common/lapack_kit.h"
#include "lapack/lapack_internal.h"

namespace {

using namespace qvr_test::lapack;
using cf = std::complex<float>;

TEST(BlockedCalls, KeepInfoOrMarkAStop) {
    const qvr_int n = 200, ld = 203;
    for (const int stop_at : {0, 1}) {
        SCOPED_TRACE(stop_at);
        {
            const matrix<double> a = random_matrix<double>(n, n, ld, 1);
            matrix<double> lu = a;
            std::vector<qvr_int> ipiv(n);
            qvr_int info = 0;  // as the routes leave it before the call
            progress_recorder rec(stop_at);
            const qvr_int r = qvr::dgetrf_blocked_call(&n, &n, lu.ptr(), &ld, ipiv.data(), &info);
            ASSERT_FALSE(rec.calls().empty());
            EXPECT_EQ(rec.calls()[0].stage, "DGETRF");
            EXPECT_EQ(rec.calls()[0].thread, 0);
            if (stop_at) {
                EXPECT_NE(r, 0);
                EXPECT_EQ(info, -1002);
                EXPECT_EQ(rec.calls().size(), 1u);
            } else {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(info, 0);
                EXPECT_EQ(rec.steps().back(), n);
                EXPECT_LE(lu_residual(a, lu.ptr(), ld, ipiv.data()), 30.0);
            }
        }
        for (const char uplo : {'U', 'l'}) {
            const matrix<cf> a = hpd_matrix<cf>(n, ld, 2);
            matrix<cf> f = a;
            qvr_int info = 0;  // as the routes leave it before the call
            progress_recorder rec(stop_at);
            const qvr_int r = qvr::cpotrf_blocked_call(&uplo, &n, raw(f.ptr()), &ld, &info);
            ASSERT_FALSE(rec.calls().empty());
            EXPECT_EQ(rec.calls()[0].stage, "CPOTRF");
            if (stop_at) {
                EXPECT_NE(r, 0);
                EXPECT_EQ(info, -1002);
            } else {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(info, 0);
                EXPECT_LE(cholesky_residual(static_cast<char>(uplo & ~0x20), a, f.ptr(), ld), 30.0);
            }
        }
    }
    // A factorisation that meets a zero pivot keeps its positive info.
    const matrix<float> a = singular_at<float>(n, n, ld, 150, 5);
    matrix<float> lu = a;
    std::vector<qvr_int> ipiv(n);
    qvr_int info = 0;
    EXPECT_EQ(qvr::sgetrf_blocked_call(&n, &n, lu.ptr(), &ld, ipiv.data(), &info), 0);
    EXPECT_EQ(info, 150);
}

}  // namespace
