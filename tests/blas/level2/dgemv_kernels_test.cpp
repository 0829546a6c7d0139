// The seven-argument double-precision GEMV kernels of the AVX, SSE4.2 and
// SSSE3 paths against a model of their stated order, bit for bit:
//
// - trans N: every y_i receives fl(a(i, j) * fl(x_j * alpha)) one column at a
//   time in ascending j, each addition rounded; no address or blocking shows;
// - transposed: per column two sums from +0, lane 0 and lane 1, each in
//   ascending row order; y_j = (s0 * alpha + s1 * alpha) + y_j. The two-lane
//   set unaligned (avx, sse42) pairs rows from the first row of the call; the
//   SSSE3 set takes row 0 alone into lane 0 when the column starts 8 bytes off
//   a 16-byte boundary and pairs the rest from row 1, so its lanes follow the
//   address of each column (opposite in neighbouring columns for odd lda).
//
// A's rows below m and every margin hold NaN or a sentinel, and a second
// round puts A, x and y against guard pages, so reads and writes outside the
// block and the used elements show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/dgemv_kernels.h"
#include "common/bits.h"
#include "common/gemv_model.h"
#include "common/gemv_operands.h"
#include "common/members.h"

namespace {

using namespace qvr_test;
using namespace qvr_test::gemv;

using kernel7 = void (*)(const qvr_int *, const qvr_int *, const double *, const double *, const qvr_int *,
                         const double *, double *);

struct kernel_set {
    const char *name;
    const char *tag;
    kernel7 n_even, n_odd, t_even, t_odd;
    bool phased;  // SSSE3: aligned accesses only, lanes follow the column's phase
    std::vector<std::size_t> offsets;  // byte offsets modulo 16 the set accepts
};

const kernel_set sets[] = {
    {"avx", "avx", qvr::dgemv_kernel_n_even_avx, qvr::dgemv_kernel_n_odd_avx, qvr::dgemv_kernel_t_even_avx,
     qvr::dgemv_kernel_t_odd_avx, false, {0, 4, 8, 12}},
    {"sse42", "sse42", qvr::dgemv_kernel_n_even_sse42, qvr::dgemv_kernel_n_odd_sse42,
     qvr::dgemv_kernel_t_even_sse42, qvr::dgemv_kernel_t_odd_sse42, false, {0, 4, 8, 12}},
    {"ssse3", "ssse3", qvr::dgemv_kernel_n_even_ssse3, qvr::dgemv_kernel_n_odd_ssse3,
     qvr::dgemv_kernel_t_even_ssse3, qvr::dgemv_kernel_t_odd_ssse3, true, {0, 8}},
};

const qvr_int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};

bool starts_off_grid(const double *p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) != 0; }

// The transposed model on contiguous x and y; peel(j) is true when column
// j's row 0 goes to lane 0 alone and its pairs start at row 1.
template <class Peel>
void model_t(qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda, const double *x, double *y,
             Peel peel) {
    for (qvr_int j = 0; j < n; ++j) {
        const double *col = a + j * lda;
        const qvr_int p = peel(j) ? 1 : 0;
        double lane[2] = {0.0, 0.0};
        if (p) lane[0] = lane[0] + col[0] * x[0];
        for (qvr_int i = p; i < m; ++i) lane[(i - p) & 1] = lane[(i - p) & 1] + col[i] * x[i];
        y[j] = (lane[0] * alpha + lane[1] * alpha) + y[j];
    }
}

// Runs `k` on the operands and compares with the model, which works on
// aligned copies of A and x and takes the phases from the kernel's own A.
::testing::AssertionResult run_and_check(kernel7 k, bool plain, bool phased, gemv_operands<double> &op,
                                         double alpha) {
    const gemv_layout &l = op.layout();
    std::vector<double> want = op.y_copy();
    std::vector<double> xs(static_cast<std::size_t>(l.lenx()));
    for (qvr_int i = 0; i < l.lenx(); ++i) xs[i] = load<double>(op.x_ptr() + i);
    std::vector<double> as(static_cast<std::size_t>(l.a_values()));
    for (std::size_t i = 0; i < as.size(); ++i) as[i] = load<double>(op.a_ptr() + i);
    if (plain) {
        n_chain<double>(form::separate, l.m, l.n, alpha, as.data(), l.lda, {xs.data(), l.n, 1},
                        {want.data(), l.m, 1});
    } else {
        const double *a = op.a_ptr();
        const qvr_int lda = l.lda;
        model_t(l.m, l.n, alpha, as.data(), l.lda, xs.data(), want.data(),
                [&](qvr_int j) { return phased && starts_off_grid(a + j * lda); });
    }
    const qvr_int m = l.m, n = l.n, lda = l.lda;
    k(&m, &n, &alpha, op.a_ptr(), &lda, op.x_ptr(), op.y_ptr());
    return op.check(want);
}

kernel7 pick(const kernel_set &s, bool plain, qvr_int lda) {
    const bool odd = (lda & 1) != 0;
    return plain ? (odd ? s.n_odd : s.n_even) : (odd ? s.t_odd : s.t_even);
}

// Guarded placement of `values` doubles starting at `off` modulo 16.
vector_place guarded_at(guarded_buffer::side side, std::size_t off, qvr_int values) {
    const std::size_t bytes = static_cast<std::size_t>(values) * 8;
    if (side == guarded_buffer::guard_before) return vector_place::guarded(side, off);
    return vector_place::guarded(side, (32 - (off + bytes) % 16) % 16);
}

// Every m and n of the table, both operations, lda of both parities at m or
// just above and further above; the placements rotate through every
// combination of the set's offsets for A, x and y, once with margins and
// once against guard pages (both sides in turn).
TEST(DgemvKernels, MatchTheModelOverShapesAndPlacements) {
    for_each_runnable(sets, [](const kernel_set &s) {
        std::size_t turn = 0;
        const std::size_t no = s.offsets.size();
        for (const bool plain : {true, false})
            for (const qvr_int m : ms)
                for (const qvr_int n : ns)
                    for (const qvr_int extra : {0, 1, 2, 3}) {
                        const qvr_int lda = m + extra;
                        const std::size_t t = turn++;
                        const std::size_t oa = s.offsets[t % no], ox = s.offsets[(t / no) % no],
                                          oy = s.offsets[(t / (no * no)) % no];
                        gemv_layout l{plain ? 'N' : 'T', m, n, lda, 1, 1};
                        const double alpha = (t % 3 == 0) ? -1.25 : 0.3 + 0.01 * double(t % 7);
                        {
                            gemv_operands<double> op(l, gemv_places::offsets(oa, ox, oy), t);
                            ASSERT_TRUE(run_and_check(pick(s, plain, lda), plain, s.phased, op, alpha))
                                << s.name << " " << op.text();
                        }
                        if (m > 65 && n > 9 && t % 4 != 0) continue;  // guards on a subset of the big shapes
                        const auto side = (t & 1) ? guarded_buffer::guard_before : guarded_buffer::guard_after;
                        const auto other = (t & 1) ? guarded_buffer::guard_after : guarded_buffer::guard_before;
                        gemv_places g{guarded_at(side, oa, l.a_values()), guarded_at(other, ox, l.lenx()),
                                      guarded_at(side, oy, l.leny())};
                        gemv_operands<double> op(l, g, t + 1);
                        ASSERT_TRUE(run_and_check(pick(s, plain, lda), plain, s.phased, op, alpha))
                            << s.name << " guarded " << op.text();
                    }
    });
}

// The even and odd members compute the same: the two-lane set takes any lda
// with either member (the odd one's shifted loads need no parity), and both
// give the model's bits; the same data through the avx and the sse42
// instances give the same bits.
TEST(DgemvKernels, EvenAndOddMembersAndTheTwoInstancesAgree) {
    for_each_runnable(sets, [](const kernel_set &s) {
        if (s.phased) return;  // the SSSE3 members rely on the parity for aligned loads
        for (const bool plain : {true, false})
            for (const qvr_int m : {1, 7, 16, 17, 31, 33, 65})
                for (const qvr_int n : {1, 2, 3, 4, 5, 6, 7, 9})
                    for (const qvr_int lda : {m, m + 1})
                        for (const kernel7 k : {plain ? s.n_even : s.t_even, plain ? s.n_odd : s.t_odd})
                            for (const std::size_t off : {std::size_t(0), std::size_t(8)}) {
                                gemv_layout l{plain ? 'N' : 'T', m, n, lda, 1, 1};
                                gemv_operands<double> op(l, gemv_places::offsets(off, 8 - off, off), m * 31 + n);
                                ASSERT_TRUE(run_and_check(k, plain, false, op, 0.75)) << s.name << " " << op.text();
                            }
    });
    if (!path_supported("avx") || !path_supported("sse42")) return;
    for (const bool plain : {true, false})
        for (const qvr_int lda : {qvr_int(130), qvr_int(131)}) {
            gemv_layout l{plain ? 'N' : 'T', 129, 11, lda, 1, 1};
            gemv_operands<double> one(l, gemv_places::offsets(4, 12, 8), 5), two(l, gemv_places::offsets(4, 12, 8), 5);
            const qvr_int m = l.m, n = l.n;
            const double alpha = -0.6;
            pick(sets[0], plain, lda)(&m, &n, &alpha, one.a_ptr(), &lda, one.x_ptr(), one.y_ptr());
            pick(sets[1], plain, lda)(&m, &n, &alpha, two.a_ptr(), &lda, two.x_ptr(), two.y_ptr());
            EXPECT_TRUE(two.check(one.y_copy(), nan_rule::exact)) << l.text();
        }
}

// Lanes that receive no row still hold +0 and meet alpha: with an infinite
// alpha the transposed result is NaN where a lane is empty (m = 1; and on
// SSSE3 m = 2 with the column off the 16-byte grid) and infinite where both
// lanes hold a row. The N results do not depend on the phases of A and y.
TEST(DgemvKernels, EmptyLaneMeetsAlphaAndPhasesOnlyMoveTransposedLanes) {
    for_each_runnable(sets, [](const kernel_set &s) {
        const double inf = std::numeric_limits<double>::infinity();
        for (const qvr_int m : {1, 2})
            for (const std::size_t oa : s.offsets) {
                gemv_layout l{'T', m, 1, m, 1, 1};
                gemv_operands<double> op(l, gemv_places::offsets(oa, 0, 0), 3);
                for (qvr_int i = 0; i < m; ++i) store(op.a_ptr() + i, 0.5), store(op.x_ptr() + i, 0.25);
                store(op.y_ptr(), 1.0);
                const qvr_int one = 1;
                pick(s, false, m)(&m, &one, &inf, op.a_ptr(), &m, op.x_ptr(), op.y_ptr());
                const bool empty_lane = m == 1 || (s.phased && oa % 16 == 8);
                const double got = load<double>(op.y_ptr());
                EXPECT_TRUE(empty_lane ? std::isnan(got) : got == inf)
                    << s.name << " m " << m << " A at +" << oa << ": " << bits_text(got);
            }
        // Same values of A, x and y at every combination of phases: the same N bits.
        for (const qvr_int lda : {qvr_int(37), qvr_int(38)}) {
            gemv_layout l{'N', 35, 9, lda, 1, 1};
            std::vector<double> first;
            for (const std::size_t oa : s.offsets)
                for (const std::size_t oy : s.offsets) {
                    gemv_operands<double> op(l, gemv_places::offsets(oa, 8, oy), 77);
                    const qvr_int m = l.m, n = l.n;
                    const double alpha = 1.0 / 3.0;
                    pick(s, true, lda)(&m, &n, &alpha, op.a_ptr(), &lda, op.x_ptr(), op.y_ptr());
                    if (first.empty()) first = op.y_copy();
                    else EXPECT_TRUE(op.check(first, nan_rule::exact)) << s.name << " " << op.text();
                }
        }
    });
}

// A kernel called again on the same y adds to what it holds (the blocked
// drivers call it once per block of rows); it never clears y.
TEST(DgemvKernels, RepeatedCallsAccumulate) {
    for_each_runnable(sets, [](const kernel_set &s) {
        for (const bool plain : {true, false}) {
            gemv_layout l{plain ? 'N' : 'T', 21, 6, 22, 1, 1};
            gemv_operands<double> op(l, gemv_places::offsets(0, 8, 0), 9);
            ASSERT_TRUE(run_and_check(pick(s, plain, l.lda), plain, s.phased, op, 0.5)) << s.name;
            ASSERT_TRUE(run_and_check(pick(s, plain, l.lda), plain, s.phased, op, 0.5)) << s.name << " second call";
        }
    });
}

}  // namespace
