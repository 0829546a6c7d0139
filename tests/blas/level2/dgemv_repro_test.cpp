// The reproducible double-precision GEMV body of the AVX path against a model
// of its order, bit for bit:
//
// - front: m or n zero returns, alpha 0 with beta 1 returns, the beta pass
//   (beta 0 stores +0; with incy 0 the one element receives beta leny times,
//   in passes of 16 over four lanes (v, 1, 1, 1) folded as (l0 l2)(l1 l3),
//   then passes of 4 likewise, then one factor at a time), alpha 0 returns;
// - trans N: per row the columns in ascending order, y + a * fl(x alpha),
//   the same whether the kernel sees the whole problem or 128 by 1000 blocks;
// - transposed: per column and per piece of rows (all m rows with both
//   increments 1, else 1000-row blocks) two sums from +0 over the rows at
//   even and odd offsets from the piece's first row, then y_j = (s0 alpha +
//   s1 alpha) + y_j, piece by piece.
//
// Nothing may depend on where A, x and y lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/dgemv_kernels.h"
#include "common/bits.h"
#include "common/gemv_model.h"
#include "common/gemv_operands.h"
#include "common/guard_page.h"
#include "common/members.h"

namespace {

using namespace qvr_test;
using namespace qvr_test::gemv;

const double nan_d = std::numeric_limits<double>::quiet_NaN();

// v * beta^len in the body's grouping for incy = 0.
double beta_power(double v, double beta, qvr_int len) {
    const auto lanes_pass = [&](qvr_int passes, int per_pass) {
        double l[4] = {v, 1.0, 1.0, 1.0};
        for (qvr_int p = 0; p < passes; ++p)
            for (int f = 0; f < per_pass; ++f)
                for (double &x : l) x = x * beta;
        v = (l[0] * l[2]) * (l[1] * l[3]);
    };
    if (len >= 16) lanes_pass(len / 16, 4);
    const qvr_int rest = len % 16;
    if (rest >= 4) lanes_pass(rest / 4, 1);
    for (qvr_int k = 0; k < rest % 4; ++k) v = beta * v;
    return v;
}

// The whole operation on a copy of y (its span of values).
void model(const gemv_layout &l, double alpha, const double *a, vec_ref<const double> x, double beta,
           vec_ref<double> y) {
    const bool plain = l.plain();
    if (l.m == 0 || l.n == 0 || (alpha == 0.0 && beta == 1.0)) return;
    if (l.incy == 0 && l.leny() >= 1 && !(beta == 1.0)) {
        y(0) = beta == 0.0 ? 0.0 : beta_power(y(0), beta, l.leny());
        if (alpha == 0.0) return;
        ADD_FAILURE() << "the product with incy = 0 is not modelled";
        return;
    }
    if (!front<double>(plain, l.m, l.n, alpha, beta, y)) return;
    if (plain) {
        n_chain<double>(form::separate, l.m, l.n, alpha, a, l.lda, x, y);
        return;
    }
    const qvr_int piece = (l.incx == 1 && l.incy == 1) ? l.m : 1000;
    for (qvr_int j = 0; j < l.n; ++j)
        for (qvr_int r0 = 0; r0 < l.m; r0 += piece) {
            const qvr_int rows = l.m - r0 < piece ? l.m - r0 : piece;
            double lane[2] = {0.0, 0.0};
            for (qvr_int i = 0; i < rows; ++i) lane[i & 1] = lane[i & 1] + a[r0 + i + j * l.lda] * x(r0 + i);
            y(j) = (lane[0] * alpha + lane[1] * alpha) + y(j);
        }
}

void call(const char *trans, const gemv_layout &l, double alpha, const double *a, const double *x, double beta,
          double *y) {
    qvr::dgemv_repro_avx(trans, &l.m, &l.n, &alpha, a, &l.lda, x, &l.incx, &beta, y, &l.incy,
                         static_cast<qvr_len>(std::strlen(trans)));
}

// Runs the body on the operands (A and x copied to aligned memory for the
// model) and checks y against the model and every margin.
::testing::AssertionResult run_and_check(const char *trans, gemv_operands<double> &op, double alpha, double beta) {
    const gemv_layout &l = op.layout();
    std::vector<double> as(static_cast<std::size_t>(l.a_values()));
    for (std::size_t i = 0; i < as.size(); ++i) as[i] = load<double>(op.a_ptr() + i);
    std::vector<double> xs(static_cast<std::size_t>(span(l.lenx(), l.incx)));
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = load<double>(op.x_ptr() + i);
    std::vector<double> want = op.y_copy();
    model(l, alpha, as.data(), {xs.data(), l.lenx(), l.incx}, beta, op.model_y(want));
    call(trans, l, alpha, op.a_ptr(), op.x_ptr(), beta, op.y_ptr());
    return op.check(want);
}

const char *const trans_texts[] = {"N", "n", "T", "t", "C", "Conjugate transpose", "x"};
const qvr_int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};
const qvr_int incxs[] = {1, 2, -1, -3, 0};
const qvr_int incys[] = {1, 2, -1, -3};
const double betas[] = {1.0, 0.0, -0.75, 0.5, 1.0 / 3.0};

// Every m and n of the table; trans letters, increments, lda (even, odd,
// above m), beta and the offsets of A, x and y modulo 16 rotate with the case.
TEST(DgemvReproAvx, MatchesTheModelOverShapes) {
    QVR_REQUIRE_PATH("avx");
    std::size_t t = 0;
    for (const qvr_int m : ms)
        for (const qvr_int n : ns) {
            ++t;
            const char *trans = trans_texts[t % 7];
            const qvr_int incx = incxs[(t / 7) % 5], incy = incys[(t / 3) % 4];
            const qvr_int lda = m + qvr_int(t % 3);
            const gemv_layout l{trans[0], m, n, lda, incx, incy};
            gemv_operands<double> op(l, gemv_places::offsets(4 * (t % 4), 4 * ((t / 4) % 4), 4 * ((t / 2) % 4)), t);
            if (betas[t % 5] == 0.0)
                for (qvr_int k = 0; k < l.leny(); ++k) op.y().set(op.y().index(k), nan_d);
            ASSERT_TRUE(run_and_check(trans, op, t % 2 ? -1.5 : 0.7, betas[t % 5])) << trans << " " << op.text();
        }
}

// Every increment pair with every trans letter and both parities of lda on
// small shapes (a third of them against guard pages), and the cases where the direct call and the 128 by 1000
// blocks meet: m = 1001, n = 129 with incy = -1 (two row blocks, two column
// blocks, y walked from its far end), m = 2001 with unit and non-unit strides.
TEST(DgemvReproAvx, MatchesTheModelOverIncrementsAndLetters) {
    QVR_REQUIRE_PATH("avx");
    std::size_t t = 0;
    for (const char *trans : trans_texts)
        for (const qvr_int incx : incxs)
            for (const qvr_int incy : incys)
                for (const qvr_int m : {1, 3, 17})
                    for (const qvr_int n : {1, 5, 9})
                        for (const qvr_int extra : {0, 1}) {
                            ++t;
                            const gemv_layout l{trans[0], m, n, m + extra, incx, incy};
                            const gemv_places places =
                                t % 3 == 0 ? gemv_places::guarded(both_guard_sides[(t / 3) % 2])
                                           : gemv_places::offsets(4 * (t % 4), 8, 4 * ((t / 4) % 4));
                            gemv_operands<double> op(l, places, t);
                            ASSERT_TRUE(run_and_check(trans, op, -0.3, betas[t % 5])) << trans << " " << op.text();
                        }
    struct big {
        char trans;
        qvr_int m, n, incx, incy;
    };
    for (const big b : {big{'N', 1001, 129, 1, -1}, big{'T', 1001, 129, 1, -1}, big{'N', 1001, 129, 2, 1},
                        big{'T', 2001, 3, 1, 1}, big{'T', 2001, 3, -3, 2}, big{'C', 1000, 2, 2, 1}})
        for (const qvr_int lda : {b.m, b.m + 1}) {
            const gemv_layout l{b.trans, b.m, b.n, lda, b.incx, b.incy};
            gemv_operands<double> op(l, gemv_places::offsets(12, 4, 8), lda);
            const char trans[2] = {b.trans, 0};
            ASSERT_TRUE(run_and_check(trans, op, 1.25, 0.5)) << op.text();
        }
}

// The same data at other addresses (modulo 16 and 64) give the same bits,
// direct and blocked, N and transposed, lda even and odd.
TEST(DgemvReproAvx, ResultsDoNotDependOnAddresses) {
    QVR_REQUIRE_PATH("avx");
    struct shape {
        char trans;
        qvr_int m, n, incx, incy;
    };
    for (const shape s : {shape{'N', 37, 11, 1, 1}, shape{'T', 37, 11, 1, 1}, shape{'N', 1001, 129, 1, -1},
                          shape{'T', 1001, 130, -3, 2}, shape{'T', 33, 7, 0, 1}})
        for (const qvr_int lda : {s.m, s.m + 1}) {
            const gemv_layout l{s.trans, s.m, s.n, lda, s.incx, s.incy};
            std::vector<double> first;
            for (const std::size_t off : {0, 4, 8, 12, 16, 28, 32, 52}) {
                gemv_operands<double> op(l, gemv_places::offsets(off, (off * 3) % 64, (off * 5) % 64), 2024);
                const char trans[2] = {s.trans, 0};
                call(trans, l, 0.9, op.a_ptr(), op.x_ptr(), -1.1, op.y_ptr());
                if (first.empty()) first = op.y_copy();
                else EXPECT_TRUE(op.check(first, nan_rule::exact)) << op.text();
            }
        }
}

// incy = 0: the one element of y receives beta leny times in the stated
// grouping (leny 37: two passes of sixteen, one of four, one single factor);
// with beta 0.5 that is an exact 2^-37. The product with incy = 0 is left
// open; alpha 0 keeps these calls to the beta pass.
TEST(DgemvReproAvx, BetaPowersWithZeroIncy) {
    QVR_REQUIRE_PATH("avx");
    guarded_buffer nothing(64);
    const double *unreadable = nothing.as<double>() + 8;  // the guard page itself
    for (const char trans : {'N', 'T'})
        for (const qvr_int leny : {1, 3, 4, 5, 15, 16, 17, 20, 36, 37, 64, 100})
            for (const double beta : {0.5, 1.1, -0.93, 0.0, nan_d}) {
                const qvr_int other = 5;
                const gemv_layout l{trans, trans == 'N' ? leny : other, trans == 'N' ? other : leny, 1, 1, 0};
                double y = 1.7;
                call(trans == 'N' ? "N" : "T", l, 0.0, unreadable, unreadable, beta, &y);
                const double want = beta == 0.0 ? 0.0 : beta_power(1.7, beta, leny);
                EXPECT_TRUE(same_bits(y, want, nan_rule::any))
                    << trans << " leny " << leny << " beta " << beta << ": " << bits_text(y) << " want " << bits_text(want);
                if (beta == 0.5) {
                    EXPECT_EQ(y, std::ldexp(1.7, -int(leny)));
                }
            }
    // The grouping shows: leny 37 with a beta whose powers round.
    double y = 1.0;
    const gemv_layout l{'T', 2, 37, 2, 1, 0};
    call("T", l, 0.0, unreadable, unreadable, 1.1, &y);
    double plain = 1.0;
    for (int k = 0; k < 37; ++k) plain = plain * 1.1;
    EXPECT_TRUE(same_bits(y, beta_power(1.0, 1.1, 37)));
    EXPECT_FALSE(same_bits(y, plain)) << "one factor at a time gives the same bits here; pick another beta";
}

// The front's special cases with A and x unreadable where they must not be
// read; beta 0 clears NaN; NaN alpha or beta go through.
TEST(DgemvReproAvx, FrontReadsOnlyWhatItNeeds) {
    QVR_REQUIRE_PATH("avx");
    guarded_buffer nothing(64);
    const double *unreadable = nothing.as<double>() + 8;
    const double y0[4] = {nan_d, -0.0, 3.0, -2.5};
    struct front_case {
        qvr_int m, n;
        double alpha, beta;
        double want[4];  // NaN: any NaN
    };
    const front_case cases[] = {
        {0, 4, 1.0, 0.0, {nan_d, -0.0, 3.0, -2.5}},  // m = 0: y untouched, even with beta 0
        {4, 0, 1.0, 0.0, {nan_d, -0.0, 3.0, -2.5}},  // n = 0
        {4, 4, 0.0, 1.0, {nan_d, -0.0, 3.0, -2.5}},  // alpha 0, beta 1: nothing touched
        {4, 4, 0.0, 0.0, {0.0, 0.0, 0.0, 0.0}},      // beta 0 stores +0 over NaN and -0
        {4, 4, 0.0, 2.0, {nan_d, -0.0, 6.0, -5.0}},  // y doubled
        {4, 4, 0.0, nan_d, {nan_d, nan_d, nan_d, nan_d}},
    };
    for (const front_case &c : cases)
        for (const char *trans : {"N", "T"})
            for (const qvr_int incy : {1, -1, 2}) {
                double y[8];
                for (double &v : y) v = 99.0;
                const gemv_layout l{trans[0], c.m, c.n, 4, 1, incy};
                for (int k = 0; k < 4; ++k) y[at(4, incy, k)] = y0[k];
                call(trans, l, c.alpha, unreadable, unreadable, c.beta, y);
                for (int k = 0; k < 4; ++k)
                    EXPECT_TRUE(same_bits(y[at(4, incy, k)], c.want[k], nan_rule::any))
                        << trans << " m " << c.m << " n " << c.n << " alpha " << c.alpha << " beta " << c.beta
                        << " incy " << incy << " element " << k << ": " << bits_text(y[at(4, incy, k)]);
                if (incy == 2) {
                    for (int k = 1; k < 8; k += 2) EXPECT_EQ(y[k], 99.0) << "gap " << k << " written";
                }
            }
    // NaN alpha with beta 1 takes no return: every element becomes NaN.
    for (const char *trans : {"N", "T"}) {
        const gemv_layout l{trans[0], 3, 3, 3, 1, 1};
        gemv_operands<double> op(l, gemv_places::offsets(8, 0, 4), 4);
        ASSERT_TRUE(run_and_check(trans, op, nan_d, 1.0));
        for (qvr_int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(load<double>(op.y_ptr() + k)));
    }
}

}  // namespace
