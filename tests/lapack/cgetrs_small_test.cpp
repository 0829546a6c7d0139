// The small complex LU solve members of the sse42, avx, avx2, avx512 and
// avx512m paths against their scalar models, bit for bit: n and nrhs in 1..8,
// N/T/C in either case, pivots that move rows, a zero on U's diagonal, each
// member called directly and through its dispatcher on every path this
// processor runs, B against a guard page with its padding rows watched. Then
// the CGETRS front: which arguments reach the small road, its own argument
// tests, and its solves beyond order 8.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/cgetrs_small_lanes_model.h"
#include "common/lapack_kit.h"
#include "common/members.h"
#include "lapack/lapack_dispatch.h"
#include "lapack/lapack_internal.h"

namespace {

using namespace qvr_test::lapack;
using cf = std::complex<float>;
using getrs_fn = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const qvr_int*, const qvr_int*,
                          float*, const qvr_int*, qvr_int*, qvr_len);

struct solve_member {
    const char* tag;
    int kind;  // the processor type whose dispatch index is the path's
    getrs_fn fn;
};
const solve_member members[] = {{"avx512", 7, &qvr::cgetrs_small_avx512},
                                {"avx512m", 8, &qvr::cgetrs_small_avx512m},
                                {"avx2", 5, &qvr::cgetrs_small_avx2},
                                {"avx", 4, &qvr::cgetrs_small_avx},
                                {"sse42", 3, &qvr::cgetrs_small_sse42}};

// Factors of order n: random entries, a diagonal kept away from zero, and
// pivots ipiv(i) in i..n drawn from the seed (some rows stay); `zero_pivot`
// puts an exact zero on U's diagonal at row 3 (or the last row).
struct factors {
    matrix<cf> a;
    std::vector<qvr_int> ipiv;
};
factors make_factors(qvr_int n, qvr_int lda, uint64_t seed, bool zero_pivot) {
    factors f{random_matrix<cf>(n, n, lda, seed), std::vector<qvr_int>(static_cast<size_t>(n))};
    for (qvr_int i = 0; i < n; ++i) {
        f.a(i, i) += cf(2.0f, 0.5f);
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        f.ipiv[static_cast<size_t>(i)] = i + 1 + static_cast<qvr_int>((seed >> 33) % static_cast<uint64_t>(n - i));
    }
    if (zero_pivot) {
        const qvr_int k = n > 3 ? 2 : n - 1;
        f.a(k, k) = cf(0.0f, 0.0f);
    }
    return f;
}

// One solve against the model: bits of every element of the ldb x nrhs block
// (any NaN matches any NaN), A and ipiv unchanged, info 0.
void expect_model(const char* tag, getrs_fn fn, char trans, qvr_int n, qvr_int nrhs, bool zero_pivot) {
    const qvr_int lda = n + 1, ldb = n + 2;
    const factors f = make_factors(n, lda, 31 * n + nrhs + (zero_pivot ? 1000 : 0), zero_pivot);
    const factors f0 = f;
    const matrix<cf> b = random_matrix<cf>(n, nrhs, ldb, 77 * n + nrhs);
    guarded_matrix<cf> got(b);
    matrix<cf> want = b;
    qvr_int info = -9;
    fn(&trans, &n, &nrhs, raw(f.a.ptr()), &lda, f.ipiv.data(), raw(got.ptr()), &ldb, &info, 1);
    cgetrs_small_lanes_model(tag, trans, n, nrhs, raw(f.a.ptr()), lda, f.ipiv.data(), raw(want.ptr()), ldb);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(f.ipiv, f0.ipiv);
    EXPECT_EQ(std::memcmp(f.a.ptr(), f0.a.ptr(), sizeof(cf) * static_cast<size_t>(lda * n)), 0);
    const matrix<cf> g = got.copy();
    const float* gp = raw(g.ptr());
    const float* wp = raw(want.ptr());
    for (qvr_int k = 0; k < 2 * ldb * nrhs; ++k)
        if (std::memcmp(gp + k, wp + k, sizeof(float)) != 0 && !(std::isnan(gp[k]) && std::isnan(wp[k]))) {
            const qvr_int e = k / 2;
            ADD_FAILURE() << "element (" << e % ldb << ", " << e / ldb << ") is " << g(e % ldb, e / ldb)
                          << ", the model gives " << want(e % ldb, e / ldb);
            return;
        }
    if (zero_pivot) {
        // The component divided by the zero is NaN in both parts.
        bool any_nan = false;
        for (qvr_int k = 0; k < 2 * ldb * nrhs; ++k) any_nan = any_nan || std::isnan(gp[k]);
        EXPECT_TRUE(any_nan);
    }
}

TEST(SmallComplexSolve, MembersMatchTheirModels) {
    qvr_test::for_each_runnable(members, [](const solve_member& mb) {
        for (const char trans : std::string("NnTtCc"))
            for (qvr_int n = 1; n <= 8; ++n)
                for (qvr_int nrhs = 1; nrhs <= 8; ++nrhs)
                    for (const bool zero_pivot : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << mb.tag << " " << trans << " n " << n << " nrhs " << nrhs
                                                          << (zero_pivot ? " zero pivot" : ""));
                        expect_model(mb.tag, mb.fn, trans, n, nrhs, zero_pivot);
                        if (::testing::Test::HasFailure()) return;
                    }
        // Called directly the general loops serve larger orders (sums longer
        // than the eight lanes).
        for (const char trans : {'N', 'T', 'C'})
            for (const qvr_int n : {9, 12, 19}) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " " << trans << " n " << n);
                expect_model(mb.tag, mb.fn, trans, n, 3, false);
            }
    });
}

TEST(SmallComplexSolve, DispatcherReachesThePathsMember) {
    qvr_test::for_each_runnable(members, [](const solve_member& mb) {
        forced_path path(mb.kind);
        for (const char trans : {'N', 't', 'C'})
            for (const qvr_int n : {2, 5, 7, 8}) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " " << trans << " n " << n);
                expect_model(mb.tag, &qvr::cgetrs_small_dispatch, trans, n, 3, false);
            }
    });
}

// The rows are exchanged before the substitutions for N and after them, in
// reverse, for T and C: with ipiv = (2, 2) and A = I the solution is B with
// its rows exchanged, and a solve against a genuine LU of a known matrix
// leaves a small residual.
TEST(SmallComplexSolve, ResidualsAgainstTheFactoredMatrix) {
    qvr_test::for_each_runnable(members, [](const solve_member& mb) {
        for (const char trans : {'N', 'T', 'c'})
            for (const qvr_int n : {1, 3, 6, 8})
                for (const qvr_int nrhs : {1, 4, 8}) {
                    SCOPED_TRACE(::testing::Message() << mb.tag << " " << trans << " n " << n << " nrhs " << nrhs);
                    const qvr_int lda = n, ldb = n + 1;
                    const matrix<cf> a = random_matrix<cf>(n, n, lda, 5 * n + nrhs);
                    matrix<cf> lu = a;
                    std::vector<qvr_int> ipiv(static_cast<size_t>(n));
                    qvr_int info = 0;
                    qvr::cgetrf_small_sse2(&n, &n, raw(lu.ptr()), &lda, ipiv.data(), &info);
                    ASSERT_EQ(info, 0);
                    const matrix<cf> b = random_matrix<cf>(n, nrhs, ldb, 9 + n);
                    guarded_matrix<cf> x(b);
                    mb.fn(&trans, &n, &nrhs, raw(lu.ptr()), &lda, ipiv.data(), raw(x.ptr()), &ldb, &info, 1);
                    EXPECT_EQ(info, 0);
                    const matrix<cf> got = x.copy();
                    EXPECT_LE(solve_residual(static_cast<char>(trans & ~0x20), a, got.ptr(), ldb, b.ptr(), ldb, nrhs),
                              30.0);
                }
        const qvr_int n = 2, nrhs = 1, ld = 2;
        const qvr_int ipiv[2] = {2, 2};
        const cf eye[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        for (const char trans : {'N', 'T', 'C'}) {
            cf b[2] = {cf(1, 2), cf(3, 4)};
            qvr_int info = -1;
            mb.fn(&trans, &n, &nrhs, raw(eye), &ld, ipiv, raw(b), &ld, &info, 1);
            EXPECT_EQ(b[0], cf(3, 4)) << mb.tag << " " << trans;
            EXPECT_EQ(b[1], cf(1, 2)) << mb.tag << " " << trans;
        }
    });
}

// Argument tests of the members, the first failure winning, reported once
// under "CGETRS" with B untouched; empty problems return without a report.
TEST(SmallComplexSolve, ArgumentErrors) {
    struct bad {
        char trans;
        qvr_int n, nrhs, lda, ldb, info;
    };
    const bad cases[] = {{'x', -1, 1, 1, 1, -1}, {'N', -1, -1, 1, 1, -2}, {'T', 0, -1, 1, 1, -3},
                         {'c', 2, 1, 1, 2, -5},  {'n', 2, 1, 2, 1, -8},   {'N', 0, 1, 0, 1, -5},
                         {'\xce', 1, 1, 1, 1, -1}, {'N', 0, 1, 1, 1, 0},   {'t', 3, 0, 3, 3, 0}};
    qvr_test::for_each_runnable(members, [&](const solve_member& mb) {
        for (const bad& c : cases) {
            SCOPED_TRACE(::testing::Message() << mb.tag << " trans " << c.trans << " n " << c.n << " nrhs " << c.nrhs);
            xerbla_recorder rec;
            std::vector<cf> a(9, cf(1, 0)), b(9, cf(2, -1));
            const qvr_int ipiv[3] = {3, 3, 3};
            qvr_int info = 7;
            mb.fn(&c.trans, &c.n, &c.nrhs, raw(a.data()), &c.lda, ipiv, raw(b.data()), &c.ldb, &info, 1);
            EXPECT_EQ(info, c.info);
            const auto reports = rec.reports();
            if (c.info == 0) {
                EXPECT_TRUE(reports.empty());
            } else {
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(reports[0].name, "CGETRS");
                EXPECT_EQ(reports[0].code, -c.info);
                EXPECT_EQ(reports[0].length, 6u);
            }
            for (const cf& v : b) EXPECT_EQ(v, cf(2, -1));
        }
    });
}

// ---------------------------------------------------------------------------
// The CGETRS front.

// Orders and right-hand sides up to 8 (negative ones too) take the small road
// before any test: the result is the dispatcher's, bit for bit; beyond that
// the front tests the arguments itself with the same codes.
TEST(ComplexSolveFront, SmallRoadAndArgumentTests) {
    for (const char trans : {'N', 't', 'C'}) {
        const qvr_int n = 8, nrhs = 8, ld = 8;
        const factors f = make_factors(n, ld, 4242, false);
        const matrix<cf> b = random_matrix<cf>(n, nrhs, ld, 99);
        matrix<cf> front = b, direct = b;
        qvr_int info = -1, info2 = -1;
        qvr::CGETRS(&trans, &n, &nrhs, raw(f.a.ptr()), &ld, f.ipiv.data(), raw(front.ptr()), &ld, &info, 1);
        qvr::cgetrs_small_dispatch(&trans, &n, &nrhs, raw(f.a.ptr()), &ld, f.ipiv.data(), raw(direct.ptr()), &ld,
                                   &info2, 1);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(std::memcmp(front.ptr(), direct.ptr(), sizeof(cf) * 64), 0) << trans;
    }
    struct bad {
        char trans;
        qvr_int n, nrhs, lda, ldb, info;
    };
    const bad cases[] = {
        {'N', -1, 3, 1, 1, -2},  // small road
        {'N', -1, 9, 1, 1, -2},  // front
        {'X', 9, 1, 9, 9, -1},   {'n', 9, 2, 8, 9, -5}, {'t', 9, 2, 9, 8, -8}, {'c', 9, 2, 8, 8, -5},
        {'N', 0, 20, 1, 1, 0},   {'N', 0, 20, 0, 1, -5}, {'N', 12, 0, 12, 12, 0}, {'T', 9, -1, 9, 9, -3},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(::testing::Message() << "trans " << c.trans << " n " << c.n << " nrhs " << c.nrhs);
        xerbla_recorder rec;
        std::vector<cf> a(144, cf(1, 0)), b(240, cf(3, 1));
        std::vector<qvr_int> ipiv(12, 1);
        qvr_int info = 5;
        qvr::CGETRS(&c.trans, &c.n, &c.nrhs, raw(a.data()), &c.lda, ipiv.data(), raw(b.data()), &c.ldb, &info, 1);
        EXPECT_EQ(info, c.info);
        const auto reports = rec.reports();
        if (c.info == 0) {
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].name, "CGETRS");
            EXPECT_EQ(reports[0].code, -c.info);
        }
        for (const cf& v : b) EXPECT_EQ(v, cf(3, 1));
    }
}

// Beyond order 8 or 8 right-hand sides: interchanges and the one-vector or
// many-vector triangular solves, in either case of trans.
TEST(ComplexSolveFront, LargerSystemsSolve) {
    struct shape {
        qvr_int n, nrhs;
    };
    for (const shape s : {shape{9, 1}, shape{8, 9}, shape{12, 3}, shape{16, 1}})
        for (const char trans : std::string("NnTtCc")) {
            SCOPED_TRACE(::testing::Message() << trans << " n " << s.n << " nrhs " << s.nrhs);
            const qvr_int n = s.n, nrhs = s.nrhs, lda = n + 1, ldb = n + 2;
            const matrix<cf> a = random_matrix<cf>(n, n, lda, 3 * n + nrhs);
            matrix<cf> lu = a;
            std::vector<qvr_int> ipiv(static_cast<size_t>(n));
            qvr_int info = 0;
            qvr::cgetrf_small_sse2(&n, &n, raw(lu.ptr()), &lda, ipiv.data(), &info);
            ASSERT_EQ(info, 0);
            const matrix<cf> b = random_matrix<cf>(n, nrhs, ldb, 11 + n);
            guarded_matrix<cf> x(b);
            qvr::CGETRS(&trans, &n, &nrhs, raw(lu.ptr()), &lda, ipiv.data(), raw(x.ptr()), &ldb, &info, 1);
            EXPECT_EQ(info, 0);
            const matrix<cf> got = x.copy();
            EXPECT_LE(solve_residual(static_cast<char>(trans & ~0x20), a, got.ptr(), ldb, b.ptr(), ldb, nrhs), 30.0);
            for (qvr_int j = 0; j < nrhs; ++j)
                for (qvr_int i = n; i < ldb; ++i) EXPECT_EQ(got(i, j), b(i, j));
        }
}

}  // namespace
