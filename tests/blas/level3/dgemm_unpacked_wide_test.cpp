// Unpacked double-precision GEMM kernels of the avx512 and avx512m paths.
//
// Their results are fixed to the bit: how the inner dimension is cut into
// blocks, which rows of a block take which order of accumulation, and how
// the dot products are split over lanes and folded. The model below replays
// that order one element at a time with scalar operations (std::fma where the
// kernel fuses) for each path, and every member is compared with it bit for
// bit around every row step, leftover rule, block and tail. A second check
// with small integers, where nothing rounds, holds the model itself to
// alpha * op(A) * op(B) + beta * C.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/dgemm_unpacked_wide.h"
#include "common/bits.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/members.h"
#include "service/qvr_types.h"

namespace {

using qvr_test::gemm_args;
using qvr_test::gemm_elem;
using qvr_test::gemm_operands;
using qvr_test::gemm_shape;
using qvr_test::placement;

enum class plan { server, manycore };

using unpacked_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                             const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                             const double *, double *, const qvr_int *);

struct member {
    const char *tag;
    const char *name;
    plan p;
    unpacked_fn fn;
};

const member members[] = {
    {"avx512", "dgemm_unpacked_avx512", plan::server, qvr::dgemm_unpacked_avx512},
    {"avx512m", "dgemm_unpacked_avx512m", plan::manycore, qvr::dgemm_unpacked_avx512m},
};

void call(const member &mb, const gemm_args<double> &g) {
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    mb.fn(&g.transa, &g.transb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
}

double F(double a, double b, double x) { return std::fma(a, b, x); }

// ---------------------------------------------------------------------------
// Model of the column updates (op(A) not transposed).

enum class rows { full, masked, single };

// Row i of a block whose full steps are `step` rows and whose r leftover
// rows are masked when r >= masked_from.
rows treatment(int64_t i, int64_t m, int64_t step, int64_t masked_from) {
    const int64_t full = m - m % step;
    if (i < full) return rows::full;
    return m - full >= masked_from ? rows::masked : rows::single;
}

double column_element(plan p, const gemm_elem<double> &e, double c) {
    const int64_t m = e.m(), k = e.k(), i = e.i();
    const bool pair = e.j() < (e.n() & ~int64_t(1));
    const int64_t eight_step = p == plan::server ? 8 : 16, eight_from = p == plan::server ? 5 : 4;
    const int64_t four_step = p == plan::server ? 8 : 16, four_from = 3;
    c = qvr_test::beta_step(c, e.beta());
    double a[8], b[8], P[8];
    auto load = [&](int64_t l0, int s) {
        for (int t = 0; t < s; ++t) {
            a[t] = e.a(l0 + t);
            b[t] = e.alpha() * e.b(l0 + t);
            P[t] = a[t] * b[t];
        }
    };
    auto Ft = [&](double x, int t) { return F(a[t], b[t], x); };
    auto chain = [&](double x, int s) {
        for (int t = 0; t < s; ++t) x = Ft(x, t);
        return x;
    };
    const int64_t k8 = k & ~int64_t(7), k4 = k & ~int64_t(3);
    for (int64_t l0 = 0; l0 < k8; l0 += 8) {
        load(l0, 8);
        switch (treatment(i, m, eight_step, eight_from)) {
            case rows::full: c = (Ft(Ft(c, 6), 4) + Ft(P[7], 5)) + (Ft(P[2], 0) + Ft(P[3], 1)); break;
            case rows::masked: c = chain(c, 8); break;
            case rows::single:
                c = pair ? (Ft(Ft(c, 5), 7) + Ft(P[4], 6)) + (Ft(P[2], 0) + Ft(P[3], 1))
                         : (Ft(Ft(c, 1), 3) + Ft(P[0], 2)) + (Ft(P[4], 7) + Ft(P[5], 6));
                break;
        }
    }
    if (k4 != k8) {
        load(k8, 4);
        if (pair && treatment(i, m, four_step, four_from) == rows::single)
            c = Ft(Ft(c, 2), 0) + Ft(P[3], 1);
        else
            c = chain(c, 4);
    }
    if (k - k4 >= 2) {
        load(k4, 2);
        c = chain(c, 2);
    }
    if ((k - k4) % 2 == 1) {
        load(k - 1, 1);
        c = chain(c, 1);
    }
    return c;
}

// ---------------------------------------------------------------------------
// Model of the dot products (op(A) transposed).

using lanes = std::vector<double>;

double R(plan p, const lanes &v) {
    if (p == plan::server) return ((v[0] + v[4]) + (v[2] + v[6])) + ((v[1] + v[5]) + (v[3] + v[7]));
    return ((v[1] + v[5]) + (v[2] + v[6])) + ((v[0] + v[4]) + (v[3] + v[7]));
}

lanes lane_add(const lanes &x, const lanes &y) {
    lanes z(8);
    for (int u = 0; u < 8; ++u) z[u] = x[u] + y[u];
    return z;
}

// Lane (l - l0) mod 8 takes term l, for l = l0 .. k - 1 in increasing order.
void tail(const gemm_elem<double> &e, lanes &v, int64_t l0) {
    for (int64_t l = l0; l < e.k(); ++l) v[(l - l0) % 8] = F(e.a(l), e.b(l), v[(l - l0) % 8]);
}

double update(const gemm_elem<double> &e, double s, double c) {
    return e.beta() == 0.0 ? s * e.alpha() : std::fma(e.beta(), c, e.alpha() * s);
}

double tn_sum(plan p, const gemm_elem<double> &e) {
    const int64_t k = e.k(), j = e.j(), i = e.i();
    const bool pair = j < (e.n() & ~int64_t(1));
    const bool block4 = i < (e.m() & ~int64_t(3));
    auto term = [&](lanes &v, int64_t l0) {
        for (int u = 0; u < 8; ++u) v[u] = F(e.a(l0 + u), e.b(l0 + u), v[u]);
    };
    if (p == plan::server) {
        const int64_t k32 = k & ~int64_t(31), k8 = k & ~int64_t(7);
        if (pair && j % 2 == 0) {
            lanes lo(8, 0.0), hi(8, 0.0);
            for (int64_t l0 = 0; l0 < k32; l0 += 32) {
                term(lo, l0);
                term(hi, l0 + 8);
                term(lo, l0 + 16);
                term(hi, l0 + 24);
            }
            lanes acc = lane_add(lo, hi);
            tail(e, acc, k32);
            return R(p, acc);
        }
        if (pair) {
            lanes acc(8, 0.0);
            for (int64_t l0 = 0; l0 < k32; l0 += 8) term(acc, l0);
            tail(e, acc, k32);
            return R(p, acc);
        }
        if (block4) {
            lanes acc(8, 0.0);
            for (int64_t l0 = 0; l0 < k8; l0 += 8) term(acc, l0);
            double s = R(p, acc);
            if (k > k8) {
                lanes v(8, 0.0);
                v[0] = s;
                tail(e, v, k8);
                s = R(p, v);
            }
            return s;
        }
        lanes q[4] = {lanes(8, 0.0), lanes(8, 0.0), lanes(8, 0.0), lanes(8, 0.0)};
        for (int64_t l0 = 0; l0 < k32; l0 += 32)
            for (int cc = 0; cc < 4; ++cc) term(q[cc], l0 + 8 * cc);
        lanes acc = lane_add(lane_add(q[0], q[1]), lane_add(q[2], q[3]));
        tail(e, acc, k32);
        return R(p, acc);
    }
    const int64_t k16 = k & ~int64_t(15);
    lanes lo(8, 0.0), hi(8, 0.0);
    for (int64_t l0 = 0; l0 < k16; l0 += 16) {
        term(lo, l0);
        term(hi, l0 + 8);
    }
    if (!pair && block4) {
        double s = R(p, lane_add(lo, hi));
        if (k > k16) {
            lanes v(8, 0.0);
            v[0] = s;
            tail(e, v, k16);
            s = R(p, v);
        }
        return s;
    }
    tail(e, lo, k16);
    return R(p, lane_add(lo, hi));
}

// Group sums over l = 4g .. 4g + 3, named by the first product formed.
double group_sum(const gemm_elem<double> &e, int64_t g, const int (&order)[4]) {
    auto a = [&](int u) { return e.a(4 * g + u); };
    auto b = [&](int u) { return e.b(4 * g + u); };
    double s = a(order[0]) * b(order[0]);
    for (int q = 1; q < 4; ++q) s = F(a(order[q]), b(order[q]), s);
    return s;
}
const int from2[4] = {2, 3, 1, 0};  // fma(a0,b0, fma(a1,b1, fma(a3,b3, a2*b2)))
const int from1[4] = {1, 0, 2, 3};  // fma(a3,b3, fma(a2,b2, fma(a0,b0, a1*b1)))
const int from3[4] = {3, 2, 1, 0};  // fma(a0,b0, fma(a1,b1, fma(a2,b2, a3*b3)))

double tt_sum(plan p, const gemm_elem<double> &e) {
    const int64_t k = e.k(), k4 = k & ~int64_t(3), G = k4 / 4;
    const bool pair = e.j() < (e.n() & ~int64_t(1));
    if (p == plan::server) {
        double s = 0.0;
        if (pair) {
            for (int64_t g = 0; g < G; ++g) s = s + group_sum(e, g, from2);
        } else {
            const int64_t G8 = G & ~int64_t(7);
            double pp[4] = {0.0, 0.0, 0.0, 0.0};
            for (int64_t g = 0; g < G8; ++g) pp[g % 4] = pp[g % 4] + group_sum(e, g, from1);
            double x0 = pp[0] + pp[2], x1 = pp[1] + pp[3];
            int64_t g = G8;
            for (; g + 2 <= G; g += 2) {
                x0 = x0 + group_sum(e, g, from3);
                x1 = x1 + group_sum(e, g + 1, from3);
            }
            const double ss = g < G ? 0.0 + group_sum(e, g, from1) : 0.0;
            s = (x0 + x1) + ss;
        }
        for (int64_t l = k4; l < k; ++l) s = F(e.a(l), e.b(l), s);
        return s;
    }
    double s;
    const int64_t Gv = pair ? (G & ~int64_t(7)) : (G & ~int64_t(3));
    if (pair) {
        lanes acc(8, 0.0);
        for (int64_t g = 0; g < Gv; ++g) acc[g % 8] = acc[g % 8] + group_sum(e, g, from3);
        s = R(p, acc);
    } else {
        double P[4] = {0.0, 0.0, 0.0, 0.0};
        for (int64_t g = 0; g < Gv; ++g) P[g % 4] = P[g % 4] + group_sum(e, g, from3);
        s = (P[0] + P[2]) + (P[1] + P[3]);
    }
    double ss = 0.0;
    for (int64_t g = Gv; g < G; ++g) ss = ss + group_sum(e, g, from1);
    s = s + ss;
    if (k > k4) {
        lanes t(8, 0.0);
        for (int64_t l = k4; l < k; ++l) t[l - k4] = e.a(l) * e.b(l);
        s = R(p, t) + s;
    }
    return s;
}

void model(plan p, const gemm_args<double> &g) {
    gemm_args<double> h = g;
    if (h.k < 0) h.k = 0;
    qvr_test::model_gemm(h, [&](const gemm_elem<double> &e, double c) {
        if (!h.a_trans()) return column_element(p, e, c);
        return update(e, h.b_trans() ? tt_sum(p, e) : tn_sum(p, e), c);
    });
}

// ---------------------------------------------------------------------------

// One shape on one member: the operands against guard pages or shifted, odd
// leading dimensions, NaN in A's and B's padding; the member against the
// model for each (alpha, beta), C's padding untouched.
void check_shape(const member &mb, const gemm_shape &s, const std::vector<std::pair<double, double>> &scalars,
                 bool poison = false) {
    gemm_operands<double> op(s, static_cast<uint32_t>(s.m * 131 + s.n * 17 + s.k));
    if (poison) op.poison_c();
    for (const auto &[alpha, beta] : scalars) {
        op.reset_c();
        call(mb, op.args(alpha, beta));
        model(mb.p, op.model_args(alpha, beta));
        ASSERT_TRUE(op.matches_model()) << mb.name << " " << qvr_test::gemm_shape_name(s) << " alpha " << alpha
                                        << " beta " << beta;
        ASSERT_TRUE(op.padding_untouched()) << mb.name << " " << qvr_test::gemm_shape_name(s);
    }
}

placement place(int64_t q) {
    switch (q % 4) {
        case 0: return {placement::guard_after, 0};
        case 1: return {placement::guard_before, 0};
        default: return {placement::shifted, q % 8};
    }
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The transposition letters: "N"/"n" the operand itself, anything else the
// transpose (conjugation is void for real data; "X" is no option at all, and
// the kernels, which check nothing, take it as the transpose too).
const char a_letters[2][4] = {{'N', 'n', 'N', 'n'}, {'T', 'c', 'X', 't'}};

// Column updates: rows across every full step and leftover rule of both
// paths (8- and 16-row steps, 1 to 15 rows left), k across every block kind.
TEST(DgemmUnpackedWide, ColumnUpdatesMatchTheirOrderBitForBit) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        int64_t q = 0;
        for (char tb : {'N', 'T'})
            for (int64_t m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 23, 24, 28, 31, 32, 35, 47})
                for (int64_t n : {1, 2, 3, 4})
                    for (int64_t k : {1, 2, 3, 4, 5, 7, 8, 11, 12, 15, 19, 21, 24}) {
                        ++q;
                        gemm_shape s;
                        s.transa = a_letters[0][q % 4];
                        s.transb = tb == 'N' ? a_letters[0][(q / 4) % 4] : a_letters[1][(q / 4) % 4];
                        s.m = m, s.n = n, s.k = k;
                        s.pad_a = q % 3, s.pad_b = (q / 3) % 2, s.pad_c = 1 + q % 2;
                        s.place_a = place(q), s.place_b = place(q + 1), s.place_c = place(q + 2);
                        const double alpha = (q % 3 == 0) ? -1.0 : 0.75, beta = (q % 4 == 0) ? 1.0 : -0.5;
                        check_shape(mb, s, {{alpha, beta}});
                        if (::testing::Test::HasFatalFailure()) return;
                    }
    });
}

// Dot products: k across the 32- and 16-value steps, the eight-lane tails,
// the groups of four and their vector parts (8 groups for a pair, 4 for the
// last column on the many-core path, 8 for the last column on the server
// path); m across the blocks of four rows.
TEST(DgemmUnpackedWide, DotProductsMatchTheirOrderBitForBit) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        int64_t q = 0;
        for (char tb : {'N', 'T'})
            for (int64_t m : {1, 2, 3, 4, 5, 7, 8, 9, 13})
                for (int64_t n : {1, 2, 3, 4, 5})
                    for (int64_t k : {1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 15, 16, 17, 20, 23, 24, 28, 31, 32,
                                      33, 35, 36, 39, 40, 44, 47, 48, 51, 52, 56, 63, 64, 65, 71, 72, 95, 100, 131}) {
                        ++q;
                        gemm_shape s;
                        s.transa = a_letters[1][q % 4];
                        s.transb = tb == 'N' ? a_letters[0][(q / 4) % 4] : a_letters[1][(q / 4) % 4];
                        s.m = m, s.n = n, s.k = k;
                        s.pad_a = q % 3, s.pad_b = (q / 3) % 2, s.pad_c = 1 + q % 2;
                        s.place_a = place(q), s.place_b = place(q + 1), s.place_c = place(q + 2);
                        const double alpha = (q % 3 == 0) ? -1.0 : 0.75, beta = (q % 4 == 0) ? 1.0 : -0.5;
                        check_shape(mb, s, {{alpha, beta}});
                        if (::testing::Test::HasFatalFailure()) return;
                    }
    });
}

// alpha and beta over {0, 1, -1, 0.5, NaN} (and -0 for beta) in all four
// cases, with NaN and Inf in C: beta 0 must drop them unread, beta NaN spread,
// alpha 0 still form its products.
TEST(DgemmUnpackedWide, ScalarsFollowTheirOrderWithPoisonedC) {
    const double values[] = {0.0, 1.0, -1.0, 0.5, nan};
    std::vector<std::pair<double, double>> scalars;
    for (double alpha : values)
        for (double beta : values) scalars.push_back({alpha, beta});
    scalars.push_back({0.5, -0.0});
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        for (const char *t : {"NN", "NT", "TN", "TT"})
            for (int64_t k : {0, 7, 37}) {
                gemm_shape s;
                s.transa = t[0], s.transb = t[1];
                s.m = 21, s.n = 3, s.k = k;
                s.pad_c = 3;
                check_shape(mb, s, scalars, /*poison=*/true);
                if (::testing::Test::HasFatalFailure()) return;
            }
    });
}

// The outcomes the scalars alone decide, from the shared table. A zero alpha
// is left out: the kernels take no shortcut for it (their entries never pass
// one), so the dot products give beta * C only up to the sign of a zero; the
// model tests above hold those cases to the bit.
TEST(DgemmUnpackedWide, SpecialCasesKeepTheirInvariant) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        for (const char *t : {"NN", "NT", "TN", "TT"})
            for (const auto &sc : qvr_test::gemm_special_cases<double>()) {
                if (sc.alpha == 0.0) continue;
                gemm_shape s;
                s.transa = t[0], s.transb = t[1];
                s.m = 19, s.n = 5, s.k = 13;
                s.pad_c = 1;
                gemm_operands<double> op(s, 7);
                if (sc.poison_c) op.poison_c();
                call(mb, op.args(sc.alpha, sc.beta));
                EXPECT_TRUE(qvr_test::special_invariant(sc, op.initial_c(), op.c(), s.m, s.n, op.ldc()))
                    << mb.name << " " << t;
            }
    });
}

// k = 0: the column updates leave beta * C (+0 for beta 0, C itself for beta
// 1); the dot products store fma(beta, C, alpha * 0), so an infinite or NaN
// alpha gives NaN, and beta 0 a zero with alpha's sign. A negative k acts as 0.
TEST(DgemmUnpackedWide, EmptyInnerDimensionAppliesBetaByTheCaseRule) {
    const double alphas[] = {2.0, -3.0, inf, -inf, nan};
    const double betas[] = {0.0, -0.0, 1.0, -0.5, nan};
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        for (const char *t : {"NN", "NT", "TN", "TT"})
            for (int64_t k : {0, -3})
                for (double alpha : alphas)
                    for (double beta : betas) {
                        const bool dot = t[0] == 'T';
                        const int64_t m = 13, n = 3, ldc = 15;
                        std::vector<double> c(ldc * n), before;
                        for (int64_t q = 0; q < ldc * n; ++q) c[q] = 0.25 * double(q % 7) - 0.75;
                        before = c;
                        const double dummy[1] = {nan};
                        const qvr_int mm = m, nn = n, kk = k, ld = ldc, one = 1, ldbig = 64;
                        mb.fn(&t[0], &t[1], &mm, &nn, &kk, &alpha, dummy, &ldbig, dummy, &one, &beta, c.data(), &ld);
                        for (int64_t j = 0; j < n; ++j)
                            for (int64_t i = 0; i < ldc; ++i) {
                                const double old = before[i + j * ldc], got = c[i + j * ldc];
                                double want;
                                if (i >= m)
                                    want = old;
                                else if (dot)
                                    want = beta == 0.0 ? 0.0 * alpha : std::fma(beta, old, alpha * 0.0);
                                else
                                    want = beta == 0.0 ? 0.0 : beta == 1.0 ? old : beta * old;
                                ASSERT_TRUE(qvr_test::same_bits(got, want, qvr_test::nan_rule::any))
                                    << mb.name << " " << t << " k " << k << " alpha " << alpha << " beta " << beta
                                    << " at (" << i << ", " << j << "): got " << qvr_test::bits_text(got) << ", want "
                                    << qvr_test::bits_text(want);
                            }
                    }
    });
}

// m or n below 1: nothing is read or written.
TEST(DgemmUnpackedWide, EmptyCIsLeftAlone) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        for (const char *t : {"NN", "NT", "TN", "TT"})
            for (auto [m, n] : {std::pair<int64_t, int64_t>{0, 4}, {4, 0}, {-1, 4}, {4, -2}}) {
                double c[16];
                for (double &x : c) x = 3.5;
                const qvr_int mm = m, nn = n, kk = 5, ld = 4;
                const double alpha = 1.0, beta = 0.0;
                mb.fn(&t[0], &t[1], &mm, &nn, &kk, &alpha, nullptr, &ld, nullptr, &ld, &beta, c, &ld);
                for (double x : c) ASSERT_EQ(x, 3.5) << mb.name << " " << t << " m " << m << " n " << n;
            }
    });
}

// With small integers no operation rounds, so every order gives exactly
// alpha * op(A) * op(B) + beta * C: the members, and the model the other
// tests trust, must both get it.
TEST(DgemmUnpackedWide, ExactWhereNothingRounds) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        for (const char *t : {"NN", "nT", "Tn", "CC"})
            for (int64_t m : {3, 9, 17, 20})
                for (int64_t n : {1, 2, 3})
                    for (int64_t k : {0, 1, 3, 4, 7, 8, 12, 21, 33, 45}) {
                        gemm_shape s;
                        s.transa = t[0], s.transb = t[1];
                        s.m = m, s.n = n, s.k = k, s.pad_a = 1, s.pad_b = 2, s.pad_c = 1;
                        gemm_operands<double> op(s);
                        gemm_args<double> g = op.args(2.0, -3.0);
                        // Small integers in place of the random values (padding keeps its NaN).
                        // C holds no zero: beta * 0 would keep a sign the sum drops.
                        auto fill = [](double *p, int64_t rows, int64_t cols, int64_t ld, int64_t seed,
                                       bool nonzero) {
                            for (int64_t jj = 0; jj < cols; ++jj)
                                for (int64_t ii = 0; ii < rows; ++ii) {
                                    const int64_t v = (ii * 7 + jj * 3 + seed) % 9 - 4;
                                    p[ii + jj * ld] = double(nonzero && v == 0 ? 5 : v);
                                }
                        };
                        fill(op.a(), g.a_trans() ? k : m, g.a_trans() ? m : k, g.lda, 1, false);
                        fill(op.b(), g.b_trans() ? n : k, g.b_trans() ? k : n, g.ldb, 2, false);
                        fill(op.c(), m, n, g.ldc, 3, true);
                        std::vector<double> want(m * n), model_c(op.c(), op.c() + (n - 1) * g.ldc + m);
                        for (int64_t j = 0; j < n; ++j)
                            for (int64_t i = 0; i < m; ++i) {
                                double d = 0;
                                for (int64_t l = 0; l < k; ++l) d += g.op_a(i, l) * g.op_b(l, j);
                                want[i + j * m] = 2.0 * d - 3.0 * g.c_at(i, j);
                            }
                        gemm_args<double> h = g;
                        h.c = model_c.data();
                        model(mb.p, h);
                        call(mb, g);
                        ASSERT_TRUE(qvr_test::same_bits(op.c(), want.data(), m, n, g.ldc, m))
                            << mb.name << " " << qvr_test::gemm_shape_name(s);
                        ASSERT_TRUE(qvr_test::same_bits(model_c.data(), want.data(), m, n, g.ldc, m))
                            << "model " << mb.name << " " << qvr_test::gemm_shape_name(s);
                    }
    });
}

}  // namespace
