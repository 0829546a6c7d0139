// The size routing of LU and Cholesky: which road each order takes (small
// kernels up to 16, the blocked factorisations above, the unblocked Cholesky
// kernels below the crossover the block-size query gives), what an empty
// matrix gets, and a stop through the progress hook.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/lapack_kit.h"
#include "lapack/factor_routes.h"
#include "lapack/lapack_internal.h"

namespace {

namespace kit = qvr_test::lapack;
using qvr::lapack_route;
using R = std::vector<lapack_route>;

TEST(FactorRoutes, LuRoadsBySize) {
    struct row {
        qvr_int m, n;
        R roads;
    };
    const row rows[] = {
        {16, 16, {lapack_route::small}},  {16, 400, {lapack_route::blocked}}, {17, 3, {lapack_route::blocked}},
        {0, 3, {lapack_route::small}},    {0, 20, {}},                        {20, 0, {}},
        {1, 1, {lapack_route::small}},    {100, 100, {lapack_route::blocked}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.m) + " x " + std::to_string(r.n));
        const qvr_int ld = r.m > 0 ? r.m + 1 : 1;
        const auto a = kit::random_matrix<double>(r.m, r.n, ld, 7);
        auto f = a;
        std::vector<qvr_int> ipiv(static_cast<size_t>(std::max<qvr_int>(1, std::min(r.m, r.n))), -9);
        qvr_int info = 77;
        kit::route_recorder roads;
        qvr::dgetrf_route(&r.m, &r.n, f.ptr(), &ld, ipiv.data(), &info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(roads.roads(), r.roads);
        if (std::min(r.m, r.n) == 0)
            EXPECT_EQ(std::memcmp(f.ptr(), a.ptr(), a.data.size() * sizeof(double)), 0);
        else
            EXPECT_LE(kit::lu_residual(a, f.ptr(), ld, ipiv.data()), 30.0);
    }
}

TEST(FactorRoutes, CholeskyRoadsBySizeAndCrossover) {
    for (qvr_int n : {0, 1, 16, 17, 40, 200, 600}) {
        for (const char* uplo : {"u", "L"}) {
            SCOPED_TRACE(std::to_string(n) + uplo);
            const qvr_int ispec = 3, unset = -1;
            const qvr_int crossover =
                qvr::lapack_block_size_query(&ispec, "SPOTRF", uplo, &n, &unset, &unset, &unset, 6, 1);
            R want;
            if (n > 16) want = {n >= crossover ? lapack_route::blocked : lapack_route::unblocked};
            else if (n > 0) want = {lapack_route::small};
            const qvr_int ld = n + 3;
            const auto a = kit::hpd_matrix<float>(n, ld, static_cast<uint64_t>(n) + 1);
            auto f = a;
            qvr_int info = 77;
            kit::route_recorder roads;
            qvr::spotrf_route(uplo, &n, f.ptr(), &ld, &info, 1);
            EXPECT_EQ(info, 0);
            EXPECT_EQ(roads.roads(), want);
            const char which = uplo[0] == 'u' ? 'U' : 'L';
            if (n > 0) EXPECT_LE(kit::cholesky_residual(which, a, f.ptr(), ld), 30.0);
            // The triangle not named is never written.
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < n; ++i)
                    if (which == 'U' ? i > j : i < j) ASSERT_EQ(f(i, j), a(i, j));
        }
    }
    // Complex: a lower-case "u" names the upper triangle as well.
    const qvr_int n = 150, ld = 151;
    const auto a = kit::hpd_matrix<std::complex<float>>(n, ld, 3);
    auto f = a;
    qvr_int info = 77;
    qvr::cpotrf_route("u", &n, kit::raw(f.ptr()), &ld, &info, 1);
    EXPECT_EQ(info, 0);
    EXPECT_LE(kit::cholesky_residual('U', a, f.ptr(), ld), 30.0);
}

TEST(FactorRoutes, ProgressStopInABlockedFactorisationGivesMinus1002) {
    const qvr_int n = 300;
    auto a = kit::random_matrix<float>(n, n, n, 8);
    std::vector<qvr_int> ipiv(n);
    qvr_int info = 0;
    kit::progress_recorder stop(1);
    qvr::sgetrf_route(&n, &n, a.ptr(), &n, ipiv.data(), &info);
    EXPECT_EQ(info, -1002);
    EXPECT_EQ(stop.calls().size(), 1u);
    auto h = kit::hpd_matrix<std::complex<float>>(n, n, 9);
    kit::progress_recorder stop2(1);
    // The blocked entry answers the final INFO.
    EXPECT_EQ(qvr::cpotrf_blocked_entry("L", &n, kit::raw(h.ptr()), &n, &info), -1002);
    EXPECT_EQ(info, -1002);
}

}  // namespace
