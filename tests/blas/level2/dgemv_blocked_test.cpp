// The double-precision GEMV members of the AVX, SSE4.2 and SSSE3 paths: the
// shared front and blocking around their two-lane kernels (whose own order is
// checked against its model in dgemv_kernels_test.cpp), bit for bit:
//
// - the front as the model states it (quick returns, beta pass, alpha zero);
// - the kernel of the call's form chosen by the parity of lda;
// - incx = incy = 1: one kernel call on the whole problem; otherwise blocks
//   of 128 columns by 1000 rows, every row block starting again at row 0,
//   the x piece (trans N) or y piece (transposed) of the column block kept
//   over its row blocks -- written here independently of the library's
//   blocked front;
// - the SSSE3 member, whose kernels take only 8-byte aligned arrays, with A,
//   x or y off that grid: its own scalar loops in its kernels' order.
//
// Then the identities: the AVX and SSE4.2 members are one code; with
// QVR_CBWR set the AVX member gives its reproducible body's bits; every row
// of the dispatcher reaches its member (child processes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "blas/level2/dgemv_kernels.h"
#include "blas/level2/level2_dispatch.h"
#include "common/child_process.h"
#include "common/dispatch_rows.h"
#include "common/gemv_model.h"
#include "common/gemv_operands.h"
#include "common/members.h"

namespace {

using namespace qvr_test::gemv;

using dgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const double *, const double *,
                          const qvr_int *, const double *, const qvr_int *, const double *, double *, const qvr_int *,
                          qvr_len);
using kernel7 = void (*)(const qvr_int *, const qvr_int *, const double *, const double *, const qvr_int *,
                         const double *, double *);

struct member {
    const char *name, *tag;
    dgemv_fn fn;
    kernel7 n_even, n_odd, t_even, t_odd;
};
const member members[] = {
    {"dgemv_avx", "avx", qvr::dgemv_avx, qvr::dgemv_kernel_n_even_avx, qvr::dgemv_kernel_n_odd_avx,
     qvr::dgemv_kernel_t_even_avx, qvr::dgemv_kernel_t_odd_avx},
    {"dgemv_sse42", "sse42", qvr::dgemv_sse42, qvr::dgemv_kernel_n_even_sse42, qvr::dgemv_kernel_n_odd_sse42,
     qvr::dgemv_kernel_t_even_sse42, qvr::dgemv_kernel_t_odd_sse42},
    {"dgemv_ssse3", "ssse3", qvr::dgemv_ssse3, qvr::dgemv_kernel_n_even_ssse3, qvr::dgemv_kernel_n_odd_ssse3,
     qvr::dgemv_kernel_t_even_ssse3, qvr::dgemv_kernel_t_odd_ssse3}};

// The product through the kernels, on the model's copy of y (yv) and the
// placed A and x: 128 by 1000 blocks unless both strides are 1.
void blocked_product(const member &mb, bool plain, qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda,
                     vec_ref<const double> x, vec_ref<double> y) {
    if (m < 1 || n < 1) return;
    const kernel7 k = plain ? (lda % 2 ? mb.n_odd : mb.n_even) : (lda % 2 ? mb.t_odd : mb.t_even);
    if (x.inc == 1 && y.inc == 1) {
        k(&m, &n, &alpha, a, &lda, &x(0), &y(0));
        return;
    }
    for (qvr_int c0 = 0; c0 < n; c0 += 128) {
        const qvr_int cols = std::min<qvr_int>(n - c0, 128);
        std::vector<double> cpiece(cols);
        for (qvr_int j = 0; j < cols; ++j) cpiece[j] = plain ? x(c0 + j) : y(c0 + j);
        for (qvr_int r0 = 0; r0 < m; r0 += 1000) {
            const qvr_int rows = std::min<qvr_int>(m - r0, 1000);
            std::vector<double> rpiece(rows);
            for (qvr_int i = 0; i < rows; ++i) rpiece[i] = plain ? y(r0 + i) : x(r0 + i);
            const double *blk = a + r0 + c0 * lda;
            if (plain) {
                k(&rows, &cols, &alpha, blk, &lda, cpiece.data(), rpiece.data());
                for (qvr_int i = 0; i < rows; ++i) y(r0 + i) = rpiece[i];
            } else {
                k(&rows, &cols, &alpha, blk, &lda, rpiece.data(), cpiece.data());
            }
        }
        if (!plain)
            for (qvr_int j = 0; j < cols; ++j) y(c0 + j) = cpiece[j];
    }
}

// The SSSE3 member's own loops, for A, x or y off the 8-byte grid: its
// kernels' order with scalar steps over the whole problem.
void own_product(bool plain, qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda,
                 vec_ref<const double> x, vec_ref<double> y) {
    if (plain) {
        n_chain(form::separate, m, n, alpha, a, lda, x, y);
        return;
    }
    dot_order<double> o;
    o.lanes = 2;
    o.lane_of = [](qvr_int i, qvr_int) { return int(i % 2); };
    o.accumulate = form::separate;
    for (qvr_int j = 0; j < n; ++j) {
        const auto s = dot_lanes(o, m, a + j * lda, x);
        y(j) = (s[0] * alpha + s[1] * alpha) + y(j);
    }
}

bool off_grid(const void *p) { return qvr_test::addr(p) % 8 != 0; }

void run_member(const member &mb, const gemv_layout &l, const char *trans, const gemv_places &p, double alpha,
                double beta, uint64_t seed) {
    gemv_operands<double> op(l, p, seed);
    std::vector<double> want = op.y_copy();
    const vec_ref<double> wy = op.model_y(want);
    const bool own = std::string(mb.tag) == "ssse3" &&
                     (off_grid(op.a_ptr()) || off_grid(op.x_ptr()) || off_grid(op.y_ptr()));
    if (front(l.plain(), l.m, l.n, alpha, beta, wy) && l.m > 0 && l.n > 0) {
        if (own)
            own_product(l.plain(), l.m, l.n, alpha, op.a_ptr(), l.lda, op.xv(), wy);
        else
            blocked_product(mb, l.plain(), l.m, l.n, alpha, op.a_ptr(), l.lda, op.xv(), wy);
    }
    mb.fn(trans, &l.m, &l.n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &beta, op.y_ptr(), &l.incy, 1);
    ASSERT_TRUE(op.check(want)) << mb.name << " trans \"" << trans << "\" alpha " << alpha << " beta " << beta
                                << " " << op.text();
}

const qvr_int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};
const std::size_t offsets[] = {0, 4, 8, 12};
const char *const letters[] = {"N", "n", "T", "t", "C", "c", "Conjugate transpose", "X"};
const qvr_int incxs[] = {1, 2, -1, -3, 0};
const qvr_int incys[] = {1, 2, -1, -3};
const double betas[] = {1.0, 0.0, -1.25, 0.5};

TEST(DgemvParityDrivers, MatchFrontBlocksAndKernelsOverShapes) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        int idx = 0;
        for (qvr_int m : ms)
            for (qvr_int n : ns) {
                ++idx;
                const char *trans = letters[idx % 8];
                gemv_layout l;
                l.trans = trans[0];
                l.m = m;
                l.n = n;
                l.lda = m + idx % 3;
                l.incx = incxs[idx % 5];
                l.incy = incys[(idx / 5) % 4];
                const auto p = gemv_places::offsets(offsets[(idx / 2) % 4], offsets[(idx + 1) % 4],
                                                    offsets[(idx / 3 + 1) % 4]);
                run_member(mb, l, trans, p, 0.625 + double(idx % 2), betas[idx % 4], uint64_t(idx));
                if (::testing::Test::HasFatalFailure()) return;
            }
    });
}

TEST(DgemvParityDrivers, MatchFrontBlocksAndKernelsOverStridePairs) {
    struct shape {
        qvr_int m, n;
    };
    const shape shapes[] = {{1, 1}, {6, 3}, {17, 9}, {33, 129}, {1001, 7}, {2001, 2}, {64, 257}};
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        int idx = 0;
        for (const shape &s : shapes)
            for (const char *trans : {"N", "T"})
                for (qvr_int incx : incxs)
                    for (qvr_int incy : incys) {
                        ++idx;
                        gemv_layout l;
                        l.trans = trans[0];
                        l.m = s.m;
                        l.n = s.n;
                        l.lda = s.m + (idx % 2);
                        l.incx = incx;
                        l.incy = incy;
                        const auto p =
                            gemv_places::offsets(offsets[idx % 4], offsets[(idx + 3) % 4], offsets[(idx + 1) % 4]);
                        run_member(mb, l, trans, p, -1.5, betas[idx % 4], uint64_t(idx + 1000));
                        if (::testing::Test::HasFatalFailure()) return;
                    }
    });
}

TEST(DgemvParityDrivers, StayInsideTheirOperands) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        for (auto side : qvr_test::both_guard_sides)
            for (const char *trans : {"N", "T"})
                for (qvr_int incx : {1, -2, 0})
                    for (qvr_int incy : {1, 3})
                        for (qvr_int m : {1, 5, 33})
                            for (qvr_int n : {1, 6, 9}) {
                                gemv_layout l;
                                l.trans = trans[0];
                                l.m = m;
                                l.n = n;
                                l.lda = m;
                                l.incx = incx;
                                l.incy = incy;
                                run_member(mb, l, trans, gemv_places::guarded(side), 0.5, 2.0, uint64_t(m * 10 + n));
                                if (::testing::Test::HasFatalFailure()) return;
                            }
    });
}

// The AVX and SSE4.2 members are one code: the same bits for the same call.
TEST(DgemvParityDrivers, AvxAndSse42AreOneCode) {
    QVR_REQUIRE_PATH("avx");
    int idx = 0;
    for (const char *trans : {"N", "T"})
        for (qvr_int m : {7, 1001})
            for (qvr_int n : {5, 129})
                for (qvr_int incx : {1, -3})
                    for (qvr_int lda_pad : {0, 1}) {
                        ++idx;
                        gemv_layout l;
                        l.trans = trans[0];
                        l.m = m;
                        l.n = n;
                        l.lda = m + lda_pad;
                        l.incx = incx;
                        const auto p = gemv_places::offsets(8 * (idx % 2), 4 * (idx % 3), 8);
                        gemv_operands<double> a(l, p, uint64_t(idx)), b(l, p, uint64_t(idx));
                        const double alpha = -0.375, beta = 1.5;
                        qvr::dgemv_avx(trans, &l.m, &l.n, &alpha, a.a_ptr(), &l.lda, a.x_ptr(), &l.incx, &beta,
                                       a.y_ptr(), &l.incy, 1);
                        qvr::dgemv_sse42(trans, &l.m, &l.n, &alpha, b.a_ptr(), &l.lda, b.x_ptr(), &l.incx, &beta,
                                         b.y_ptr(), &l.incy, 1);
                        ASSERT_TRUE(b.check(a.y_copy())) << a.text();
                    }
}

// The AVX and SSE4.2 members test no address: the same values at every
// placement give the same bits (the SSSE3 member's kernels follow A's phase).
TEST(DgemvParityDrivers, AvxAndSse42IgnorePlacement) {
    for (const member &mb : members) {
        if (std::string(mb.tag) == "ssse3" || !qvr_test::path_supported(mb.tag)) continue;
        for (const char *trans : {"N", "T"})
            for (qvr_int incy : {1, -2}) {
                gemv_layout l;
                l.trans = trans[0];
                l.m = 37;
                l.n = 11;
                l.lda = 39;
                l.incy = incy;
                std::vector<double> first;
                for (std::size_t off : {0, 4, 8, 12, 16, 32}) {
                    gemv_operands<double> op(l, gemv_places::offsets(off, (off + 8) % 64, (off + 4) % 64), 7);
                    const double alpha = 1.0 / 3.0, beta = 0.5;
                    mb.fn(trans, &l.m, &l.n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &beta, op.y_ptr(),
                          &l.incy, 1);
                    if (first.empty()) first = op.y_copy();
                    else
                        EXPECT_TRUE(op.check(first)) << mb.name << " " << op.text();
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Child processes: the dispatcher under every row reaches the row's member,
// and the AVX member in reproducible mode gives its reproducible body's bits.
TEST(DgemvDispatch, EveryRowReachesItsMember) {
    for (const qvr_test::dispatch_row &row : qvr_test::runnable_dispatch_rows()) {
        const auto env = qvr_test::dispatch_env(row);
        const auto via = qvr_test::run_probe("level2_dgemv", {"dispatch"}, env);
        const auto direct = qvr_test::run_probe("level2_dgemv", {"member", row.member}, env);
        ASSERT_EQ(via.exit_code, 0) << describe(row) << via.err;
        ASSERT_EQ(direct.exit_code, 0) << describe(row) << direct.err;
        EXPECT_FALSE(via.out.empty());
        EXPECT_TRUE(via.out == direct.out) << describe(row) << " member " << row.member;
    }
}

TEST(DgemvDispatch, AvxMemberHandsReproducibleModeToItsBody) {
    QVR_REQUIRE_PATH("avx");
    const auto body = qvr_test::run_probe("level2_dgemv", {"member", "repro_avx"});
    ASSERT_EQ(body.exit_code, 0) << body.err;
    // The probe's data tell the member from its body (the beta powers of a
    // zero stride are grouped differently).
    EXPECT_TRUE(qvr_test::run_probe("level2_dgemv", {"member", "avx"}).out != body.out)
        << "dgemv_avx and dgemv_repro_avx give the same bits on the probe's data";
    for (const char *cbwr : {"COMPATIBLE", "AUTO", "AVX"}) {
        const auto avx = qvr_test::run_probe("level2_dgemv", {"member", "avx"}, {{"QVR_CBWR", std::string(cbwr)}});
        ASSERT_EQ(avx.exit_code, 0) << avx.err;
        EXPECT_TRUE(avx.out == body.out) << "QVR_CBWR=" << cbwr;
        // Through the dispatcher at index 4 too.
        const auto via = qvr_test::run_probe("level2_dgemv", {"dispatch"},
                                             {{"QVR_DEBUG_CPU_TYPE", "4"}, {"QVR_CBWR", std::string(cbwr)}});
        EXPECT_TRUE(via.out == body.out) << "QVR_CBWR=" << cbwr << " via the dispatcher";
    }
}

}  // namespace
