// Baseline and reproducible-mode DGEMM: the drivers against a scalar model
// of their blocking and summation order, bit for bit, and the routines they are
// built from (inner kernel, packing, C scaling, unpacked kernel).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "blas/level3/gemm_baseline.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "service/test_seams.h"

namespace {

using namespace qvr_test;


const double nan_d = std::numeric_limits<double>::quiet_NaN();

using dgemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *,
                          const qvr_int *, const double *, const double *, const qvr_int *,
                          const double *, const qvr_int *, const double *, double *,
                          const qvr_int *);

struct member {
    const char *name;
    dgemm_fn driver, unpacked;
    bool peels;  // the baseline member moves its vector loops to 16-byte boundaries
};
const member members[] = {
    {"sse2", qvr::dgemm_sse2, qvr::dgemm_unpacked_sse2, true},
    {"cnr", qvr::dgemm_cnr, qvr::dgemm_unpacked_cnr, false},
};

bool off16(const void *p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) != 0; }

void call(dgemm_fn f, const gemm_args<double> &g) {
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    f(&g.transa, &g.transb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
}

// ---------------------------------------------------------------------------
// Model of the unpacked kernel on a sub-problem: rows of op(A) from i_sub's
// block of m_sub rows, inner indices [l0, l1), beta applied by the caller
// for the column forms (`c` is already scaled) and folded in for the dot
// forms.
double unpacked_term(const gemm_elem<double> &e, double c, int64_t l0, int64_t l1, int64_t i_sub,
                     int64_t m_sub, double beta, bool peels) {
    const auto &g = e.args();
    if (!g.a_trans()) return e.chain(alpha_into_b, c, l0, l1);
    lane_split split;
    if (!g.b_trans()) {
        const bool peel = peels && off16(&g.b[l0 + e.j() * g.ldb]);
        if (i_sub < (m_sub & ~int64_t(3)))
            split = {2, peel ? 1 : 0, 2, 0, lane_split::fold_halves, false};
        else
            split = {8, peel ? 1 : 0, 8, 0, lane_split::fold_halves, false};
    } else {
        const bool peel = peels && off16(&g.a[l0 + e.i() * g.lda]);
        split = {8, peel ? 1 : 0, 8, 0, lane_split::fold_halves, false};
    }
    return merge_dot(e.split_sum(plain_product, 0.0, l0, l1, split), c, e.alpha(), beta);
}

// The whole unpacked kernel with the caller's beta.
double unpacked_model(const gemm_elem<double> &e, double c, bool peels) {
    const double beta = e.beta();
    if (!e.args().a_trans()) return unpacked_term(e, beta_step(c, beta), 0, e.k(), e.i(), e.m(), beta, peels);
    return unpacked_term(e, c, 0, e.k(), e.i(), e.m(), beta, peels);
}

int64_t k_block_of(int64_t k) { return (k > 128 && k <= 256) ? ((k / 2) & ~int64_t(3)) : 128; }

// The driver: beta first, then per K block the packed kernel (fresh sum of
// alpha*A times B added to C), the edge kernel for an odd last row, and one
// GEMV over all of k for the last n mod 4 columns.
double driver_model(const gemm_elem<double> &e, double c, bool peels, bool no_buffer = false) {
    const auto &g = e.args();
    c = beta_step(c, e.beta());
    if (e.alpha() == 0.0 || e.k() < 1) return c;
    const int64_t m = e.m(), n = e.n(), k = e.k();
    if (m < 2 || n < 2 || k < 2 || no_buffer) return unpacked_term(e, c, 0, k, e.i(), m, 1.0, peels);
    const int64_t m_even = m & ~int64_t(1), n_main = n & ~int64_t(3);
    if (e.j() < n_main) {
        for (const k_block blk : k_blocks_forward(k, k_block_of(k))) {
            if (e.i() < m_even)
                c = radd(e.sum(alpha_into_a, blk), c);
            else
                c = unpacked_term(e, c, blk.k0, blk.end(), 0, 1, 1.0, peels);
        }
        return c;
    }
    if (!g.a_trans()) return e.chain(alpha_into_b, c, 0, k);
    // Transposed GEMV: column i of the stored A against column j of op(B).
    const double *col = &g.a[e.i() * g.lda];
    const int64_t head = (peels && off16(col + 1)) ? 2 : 1;
    const bool wide = e.i() >= (m & ~int64_t(3));
    const lane_split split = wide ? lane_split{8, head, 8, 0, lane_split::fold_halves, false}
                                   : lane_split{2, head, 2, 0, lane_split::fold_halves, false};
    return radd(rmul(e.split_sum(plain_product, 0.0, 0, k, split), e.alpha()), c);
}

struct shape_case {
    int64_t m, n, k;
};

const char *const trans_pairs[4][2] = {{"N", "N"}, {"N", "T"}, {"T", "N"}, {"C", "t"}};

// Runs `mb` on every transposition case of the shape for the given scalars
// and compares with the driver model.
void check_driver(const member &mb, const shape_case &sc, const std::vector<std::pair<double, double>> &scalars,
                  int64_t pad_a = 1, int64_t pad_b = 3, int64_t pad_c = 1) {
    for (const auto &tp : trans_pairs) {
        gemm_shape s;
        s.transa = tp[0][0];
        s.transb = tp[1][0];
        s.m = sc.m;
        s.n = sc.n;
        s.k = sc.k;
        s.pad_a = pad_a;
        s.pad_b = pad_b;
        s.pad_c = pad_c;
        s.place_a = {placement::guard_before, 0};
        s.place_b = {placement::guard_after, 0};
        s.place_c = {placement::guard_after, 0};
        gemm_operands<double> op(s, static_cast<uint32_t>(sc.m * 131 + sc.n * 7 + sc.k));
        for (const auto &ab : scalars) {
            op.reset_c();
            call(mb.driver, op.args(ab.first, ab.second));
            model_gemm(op.model_args(ab.first, ab.second),
                       [&](const gemm_elem<double> &e, double c) { return driver_model(e, c, mb.peels); });
            ASSERT_TRUE(op.matches_model()) << mb.name << " " << gemm_shape_name(s) << " alpha " << ab.first
                                            << " beta " << ab.second;
            ASSERT_TRUE(op.padding_untouched()) << mb.name << " " << gemm_shape_name(s);
        }
    }
}

std::vector<std::pair<double, double>> all_scalars() {
    const double v[] = {0.0, 1.0, -1.0, 0.5, nan_d};
    std::vector<std::pair<double, double>> r;
    for (double a : v)
        for (double b : v) r.push_back({a, b});
    return r;
}

// K blocking (1, 2, 127 .. 257), odd m, n around multiples of 4 and 12, and
// M blocks of 512 rows.
TEST(DgemmBaseline, MatchesModelAcrossBlockBoundaries) {
    const shape_case shapes[] = {
        {5, 4, 1},    {5, 7, 2},     {7, 13, 127}, {6, 16, 128}, {9, 20, 129}, {5, 24, 136},
        {4, 12, 256}, {7, 8, 257},   {1, 9, 50},   {9, 1, 50},   {2, 2, 2},    {3, 3, 3},
        {11, 30, 5},  {1030, 10, 40},
    };
    const auto scalars = all_scalars();
    for (const member &mb : members)
        for (const shape_case &sc : shapes) check_driver(mb, sc, sc.m > 100 ? std::vector<std::pair<double, double>>{{0.5, -1.0}} : scalars);
}

// N panels of 4992 columns: 4994 leaves two GEMV columns, 5000 a second
// panel of 8 columns.
TEST(DgemmBaseline, MatchesModelAcrossNPanels) {
    for (const member &mb : members) {
        check_driver(mb, {3, 4994, 9}, {{-1.0, 0.5}});
        check_driver(mb, {5, 5000, 5}, {{0.5, 1.0}});
    }
}

// m + n = 10000 with k = 8 switches to A blocks of 1536 rows; 9999 keeps 512.
TEST(DgemmBaseline, MatchesModelAroundMBlockSwitch) {
    for (const member &mb : members) {
        for (int64_t n : {8400, 8399}) {
            gemm_shape s;
            s.transa = 'N';
            s.transb = 'T';
            s.m = 1600;
            s.n = n;
            s.k = 8;
            s.pad_c = 3;
            gemm_operands<double> op(s, 5);
            call(mb.driver, op.args(-0.5, 2.0));
            // Every row of a sample of columns (the blocks split rows only).
            const gemm_args<double> g = op.model_args(-0.5, 2.0);
            for (int64_t j : {int64_t(0), int64_t(5), int64_t(4991), int64_t(4995), n - 1}) {
                for (int64_t i = 0; i < s.m; ++i) {
                    const gemm_elem<double> e(g, i, j);
                    g.c_at(i, j) = driver_model(e, g.c_at(i, j), mb.peels);
                }
                EXPECT_TRUE(same_bits(op.c() + j * op.ldc(), &g.c_at(0, j), s.m, 1, op.ldc(), op.ldc()))
                    << mb.name << " n " << n << " column " << j;
            }
            EXPECT_TRUE(op.padding_untouched());
        }
    }
}

TEST(DgemmBaseline, ScalarAndCSpecialCases) {
    const shape_case shapes[] = {{7, 10, 9}, {2, 3, 1}, {6, 8, 130}};
    for (const member &mb : members)
        for (const shape_case &sc : shapes)
            for (const auto &tp : trans_pairs) {
                gemm_shape s;
                s.transa = tp[0][0];
                s.transb = tp[1][0];
                s.m = sc.m;
                s.n = sc.n;
                s.k = sc.k;
                s.pad_c = 1;
                gemm_operands<double> op(s, 3);
                for (const auto &spc : gemm_special_cases<double>()) {
                    if (spc.poison_c)
                        op.poison_c();
                    else
                        op.reset_c();
                    std::vector<double> before(op.initial_c(), op.initial_c() + (sc.n - 1) * op.ldc() + sc.m);
                    call(mb.driver, op.args(spc.alpha, spc.beta));
                    EXPECT_TRUE(special_invariant(spc, before.data(), op.c(), sc.m, sc.n, op.ldc()))
                        << mb.name << " " << gemm_shape_name(s);
                    EXPECT_TRUE(op.padding_untouched());
                }
            }
}

TEST(DgemmBaseline, EmptyProblemsLeaveCAlone) {
    for (const member &mb : members) {
        double c[4] = {nan_d, 1.0, 2.0, 3.0};
        const double alpha = 1.0, beta = 0.0;
        const qvr_int zero = 0, two = 2, ld = 2;
        mb.driver("N", "N", &zero, &two, &two, &alpha, nullptr, &ld, nullptr, &ld, &beta, c, &ld);
        mb.driver("N", "N", &two, &zero, &two, &alpha, nullptr, &ld, nullptr, &ld, &beta, c, &ld);
        EXPECT_TRUE(std::isnan(c[0]));
        EXPECT_EQ(c[3], 3.0);
        // k = 0: C becomes beta * C whatever alpha holds; A and B are not read.
        const double inf_alpha = std::numeric_limits<double>::infinity(), half = 0.5;
        double d[4] = {-0.0, 1.0, 2.0, -4.0};
        for (const char *ta : {"N", "T"}) {
            double e[4];
            std::memcpy(e, d, sizeof e);
            mb.driver(ta, "N", &two, &two, &zero, &inf_alpha, nullptr, &ld, nullptr, &ld, &half, e, &ld);
            EXPECT_TRUE(std::signbit(e[0]) && e[0] == 0.0) << ta;
            EXPECT_EQ(e[1], 0.5);
            EXPECT_EQ(e[3], -2.0);
        }
    }
}

// Without a work buffer the whole problem runs through the unpacked kernel:
// bit for bit its order, and within rounding of the blocked result.
TEST(DgemmBaseline, WorkBufferFailureTakesUnpackedRoad) {
    for (const member &mb : members)
        for (const auto &tp : trans_pairs) {
            gemm_shape s;
            s.transa = tp[0][0];
            s.transb = tp[1][0];
            s.m = 37;
            s.n = 22;
            s.k = 140;
            s.pad_a = 2;
            s.pad_c = 1;
            gemm_operands<double> op(s, 11);
            std::vector<long double> ref, bound;
            reference_gemm(op.args(0.75, -0.5), ref, &bound);
            qvr::test_seams::set_work_buffer_failure(true);
            call(mb.driver, op.args(0.75, -0.5));
            qvr::test_seams::set_work_buffer_failure(false);
            model_gemm(op.model_args(0.75, -0.5), [&](const gemm_elem<double> &e, double c) {
                return driver_model(e, c, mb.peels, true);
            });
            EXPECT_TRUE(op.matches_model()) << mb.name << " " << gemm_shape_name(s);
            EXPECT_TRUE(near_reference(op.c(), op.ldc(), ref, bound, s.m, s.n, s.k));
            op.reset_c();
            call(mb.driver, op.args(0.75, -0.5));
            EXPECT_TRUE(near_reference(op.c(), op.ldc(), ref, bound, s.m, s.n, s.k));
        }
}

// Reproducible mode: the same bits when every operand moves by 8 bytes.
TEST(DgemmBaseline, ReproducibleMemberIgnoresAlignment) {
    const shape_case shapes[] = {{9, 14, 129}, {7, 3, 40}, {6, 10, 1}, {5, 2, 11}};
    for (const shape_case &sc : shapes)
        for (const auto &tp : trans_pairs) {
            std::vector<double> results[2];
            int64_t ldc = 0;
            for (int shift = 0; shift < 2; ++shift) {
                gemm_shape s;
                s.transa = tp[0][0];
                s.transb = tp[1][0];
                s.m = sc.m;
                s.n = sc.n;
                s.k = sc.k;
                s.pad_a = 1;
                s.pad_b = 2;
                s.pad_c = 3;
                s.place_a = s.place_b = s.place_c = {placement::shifted, shift};
                gemm_operands<double> op(s, 21);
                call(qvr::dgemm_cnr, op.args(-1.25, 0.5));
                ldc = op.ldc();
                results[shift].assign(op.c(), op.c() + (sc.n - 1) * ldc + sc.m);
            }
            EXPECT_TRUE(same_bits(results[0].data(), results[1].data(), sc.m, sc.n, ldc, ldc))
                << tp[0] << tp[1] << " m " << sc.m << " n " << sc.n << " k " << sc.k;
        }
}

// ---------------------------------------------------------------------------
// Inner kernel

TEST(DgemmInner, SliversTilesAndCAlignment) {
    for (int64_t n : {4, 8, 12, 16, 20, 24})
        for (int64_t k : {4, 8, 128}) {
            const int64_t m = 6;
            std::vector<double, std::allocator<double>> astore(m * k + 8), bstore(k * n + 8);
            double *a = reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(astore.data()) + 15) & ~std::uintptr_t(15));
            for (int64_t q = 0; q < m * k; ++q) a[q] = std::ldexp(double((q * 37) % 101) - 50.0, -3) + 1e-9 * q;
            for (int64_t q = 0; q < k * n; ++q) bstore[q] = std::sin(double(q)) * 3.0;
            // Expected: per element, s = +0 then s + B(p, j) * A(i, p), then s + C.
            std::vector<double> want(m * n);
            for (int64_t j = 0; j < n; ++j) {
                const int64_t sl = j / 12, w = (j / 12 < n / 12) ? 12 : n % 12, jj = j - 12 * sl;
                for (int64_t i = 0; i < m; ++i) {
                    double s = 0.0;
                    for (int64_t p = 0; p < k; ++p)
                        s = s + bstore[12 * k * sl + p * w + jj] * a[(i / 2) * 2 * k + 2 * p + (i & 1)];
                    want[i + j * m] = s + (i == 0 && j == 0 ? -0.0 : double(i - j));
                }
            }
            std::vector<double> work(k * 12 * 2 + 2);
            double *wk = reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(work.data()) + 15) & ~std::uintptr_t(15));
            for (int64_t ldc : {m, m + 1})
                for (int64_t off : {0, 1}) {
                    std::vector<double> cstore(ldc * n + 4, 99.0);
                    double *c = reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(cstore.data()) + 15) & ~std::uintptr_t(15)) + off;
                    for (int64_t j = 0; j < n; ++j)
                        for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = (i == 0 && j == 0) ? -0.0 : double(i - j);
                    const qvr_int mm = m, nn = n, kk = k, ld = ldc, zero = 0;
                    alignas(16) double beta_pair[2] = {1.0, 1.0};
                    if (k == 128)
                        qvr::dgemm_inner_k128_sse2(&mm, &nn, &kk, a, bstore.data(), &zero, c, &ld, wk, beta_pair);
                    else
                        qvr::dgemm_inner_cnr(&mm, &nn, &kk, a, bstore.data(), &zero, c, &ld, wk, beta_pair);
                    EXPECT_TRUE(same_bits(c, want.data(), m, n, ldc, m)) << "n " << n << " k " << k << " ldc " << ldc << " off " << off;
                    for (int64_t j = 0; j + 1 < n; ++j)
                        for (int64_t i = m; i < ldc; ++i) EXPECT_EQ(c[i + j * ldc], 99.0);
                    if (k == 128) {
                        // The general entry gives the same bits at depth 128.
                        for (int64_t j = 0; j < n; ++j)
                            for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = (i == 0 && j == 0) ? -0.0 : double(i - j);
                        qvr::dgemm_inner_sse2(&mm, &nn, &kk, a, bstore.data(), &zero, c, &ld, wk, beta_pair);
                        EXPECT_TRUE(same_bits(c, want.data(), m, n, ldc, m));
                    }
                }
        }
}

// A zero product sum meets a -0 in C as +0 + -0 = +0; m = 0 touches no C.
TEST(DgemmInner, SignedZeroAndEmptyRows) {
    alignas(16) double a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double b[16] = {0};
    alignas(16) double work[4 * 12 * 2];
    double c[8] = {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
    const qvr_int m = 2, n = 4, k = 4, ldc = 2, zero = 0;
    qvr::dgemm_inner_sse2(&m, &n, &k, a, b, &zero, c, &ldc, work, nullptr);
    for (double x : c) EXPECT_FALSE(std::signbit(x));
    double d[8] = {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
    qvr::dgemm_inner_sse2(&zero, &n, &k, a, b, &zero, d, &ldc, work, nullptr);
    for (double x : d) EXPECT_TRUE(std::signbit(x));
}

// ---------------------------------------------------------------------------
// Packing

TEST(DgemmPack, LayoutsTranspositionsAndPadding) {
    using pack_a_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, double *, const double *);
    using pack_b_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, double *);
    const pack_a_fn pa[2][2] = {{qvr::dgemm_pack_a_n_sse2, qvr::dgemm_pack_a_t_sse2}, {qvr::dgemm_pack_a_n_cnr, qvr::dgemm_pack_a_t_cnr}};
    const pack_b_fn pb[2][2] = {{qvr::dgemm_pack_b_n_sse2, qvr::dgemm_pack_b_t_sse2}, {qvr::dgemm_pack_b_n_cnr, qvr::dgemm_pack_b_t_cnr}};
    const double alpha = -1.5;
    for (int64_t kc : {1, 5, 128, 129})
        for (int64_t rows : {1, 2, 7, 10}) {
            const int64_t kp = (kc + 3) & ~int64_t(3), ld = rows + 3, ldt = kc + 1;
            std::vector<double> a(ld * kc), at(ldt * rows);
            for (int64_t p = 0; p < kc; ++p)
                for (int64_t i = 0; i < rows; ++i) at[p + i * ldt] = a[i + p * ld] = std::cos(double(i * 1000 + p));
            for (int path = 0; path < 2; ++path)
                for (int t = 0; t < 2; ++t) {
                    std::vector<double> dst(2 * kp * (rows / 2) + 8, 7.0);  // stale values
                    const qvr_int r = rows, kk = kc, l = t ? ldt : ld;
                    pa[path][t](&r, &kk, t ? at.data() : a.data(), &l, dst.data(), &alpha);
                    for (int64_t tt = 0; tt < rows / 2; ++tt)
                        for (int64_t p = 0; p < kp; ++p)
                            for (int h = 0; h < 2; ++h) {
                                const double want = p < kc ? a[2 * tt + h + p * ld] * alpha : 0.0;
                                ASSERT_EQ(dst[2 * kp * tt + 2 * p + h], want) << "pack A t " << t << " kc " << kc;
                            }
                    EXPECT_EQ(dst[2 * kp * (rows / 2)], 7.0) << "wrote past the packed rows";
                }
        }
    for (int64_t kc : {1, 5, 128, 129})
        for (int64_t cols : {4, 8, 12, 16, 20, 24, 27}) {
            const int64_t kp = (kc + 3) & ~int64_t(3), ld = kc + 2, ldt = cols + 1;
            std::vector<double> b(ld * cols), bt(ldt * kc);
            for (int64_t p = 0; p < kc; ++p)
                for (int64_t j = 0; j < cols; ++j) bt[j + p * ldt] = b[p + j * ld] = std::sin(double(j * 1000 + p));
            const int64_t packed = cols & ~int64_t(3);
            for (int path = 0; path < 2; ++path)
                for (int t = 0; t < 2; ++t) {
                    std::vector<double> dst(kp * packed + 8, 7.0);
                    const qvr_int kk = kc, cc = cols, l = t ? ldt : ld;
                    pb[path][t](&kk, &cc, t ? bt.data() : b.data(), &l, dst.data());
                    for (int64_t j = 0; j < packed; ++j) {
                        const int64_t g = j / 12, w = (g < cols / 12) ? 12 : (cols % 12 >= 8 ? 8 : 4), jj = j - 12 * g;
                        for (int64_t p = 0; p < kp; ++p)
                            ASSERT_EQ(dst[12 * kp * g + p * w + jj], p < kc ? b[p + j * ld] : 0.0)
                                << "pack B t " << t << " kc " << kc << " cols " << cols;
                    }
                    EXPECT_EQ(dst[kp * packed], 7.0) << "wrote past the packed columns";
                }
        }
}

// ---------------------------------------------------------------------------
// C scaling

TEST(DgemmScaleC, BetaCasesShapesAndAlignment) {
    using scale_fn = void (*)(const qvr_int *, const qvr_int *, const double *, double *, const qvr_int *);
    const scale_fn fns[] = {qvr::dgemm_scale_c_sse2, qvr::dgemm_scale_c_cnr};
    const double betas[] = {0.0, -0.0, nan_d, 2.0, 1.0, -0.25};
    for (scale_fn f : fns)
        for (double beta : betas)
            for (int64_t m : {1, 3, 9, 13, 17})
                for (int64_t n : {1, 2, 3, 4, 5, 9})
                    for (int64_t pad : {0, 1})
                        for (int64_t off : {0, 1}) {
                            const int64_t ldc = m + pad;
                            std::vector<double> store(ldc * n + 4, -7.0);
                            double *c = reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(store.data()) + 15) & ~std::uintptr_t(15)) + off;
                            std::vector<double> want(m * n);
                            for (int64_t j = 0; j < n; ++j)
                                for (int64_t i = 0; i < m; ++i) {
                                    const double v = ((i + j) % 4 == 0) ? nan_d : double(i * 3 - j) + 0.5;
                                    c[i + j * ldc] = v;
                                    want[i + j * m] = beta == 0.0 ? 0.0 : v * beta;
                                }
                            const qvr_int mm = m, nn = n, ld = ldc;
                            f(&mm, &nn, &beta, c, &ld);
                            ASSERT_TRUE(same_bits(c, want.data(), m, n, ldc, m)) << "m " << m << " n " << n << " beta " << beta;
                            if (beta == 0.0) {
                                for (int64_t j = 0; j < n; ++j)
                                    for (int64_t i = 0; i < m; ++i) ASSERT_FALSE(std::signbit(c[i + j * ldc]));
                            }
                            for (int64_t j = 0; j + 1 < n; ++j)
                                for (int64_t i = m; i < ldc; ++i) ASSERT_EQ(c[i + j * ldc], -7.0);
                            ASSERT_EQ(c[m + (n - 1) * ldc], -7.0);
                        }
}

// ---------------------------------------------------------------------------
// Unpacked kernel called on its own, with the caller's beta

TEST(DgemmUnpacked, MatchesModelWithAnyBeta) {
    const shape_case shapes[] = {{1, 1, 1}, {9, 3, 17}, {6, 5, 8}, {13, 2, 0}, {4, 4, 3}};
    const double betas[] = {0.0, 1.0, -2.0, nan_d};
    for (const member &mb : members)
        for (const shape_case &sc : shapes)
            for (const auto &tp : trans_pairs) {
                gemm_shape s;
                s.transa = tp[0][0];
                s.transb = tp[1][0];
                s.m = sc.m;
                s.n = sc.n;
                s.k = sc.k;
                s.pad_a = 1;
                s.pad_b = 1;
                s.pad_c = 1;
                gemm_operands<double> op(s, 9);
                op.poison_c();
                for (double beta : betas) {
                    op.reset_c();
                    call(mb.unpacked, op.args(1.5, beta));
                    model_gemm(op.model_args(1.5, beta),
                               [&](const gemm_elem<double> &e, double c) { return unpacked_model(e, c, mb.peels); });
                    EXPECT_TRUE(op.matches_model()) << mb.name << " " << gemm_shape_name(s) << " beta " << beta;
                    EXPECT_TRUE(op.padding_untouched());
                }
            }
}

}  // namespace
