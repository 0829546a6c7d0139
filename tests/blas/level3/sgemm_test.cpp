// Baseline and reproducible-mode SGEMM: the drivers against the scalar model
// of their accumulation order, bit for bit, and the pieces they are made of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "blas/level3/sgemm_baseline.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"

namespace {

using qvr_test::gemm_args;
using qvr_test::gemm_elem;
using qvr_test::gemm_operands;
using qvr_test::gemm_shape;
using qvr_test::k_block;
using qvr_test::lane_split;
using qvr_test::placement;

using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                         const float *, const float *, const qvr_int *, const float *, const qvr_int *,
                         const float *, float *, const qvr_int *);

struct member {
    const char *name;
    gemm_fn fn;
    bool peel;  // the baseline member: some sums depend on 16-byte alignment
};

const member drivers[] = {{"sse2", qvr::sgemm_sse2, true}, {"cnr", qvr::sgemm_cnr, false}};
const member edges[] = {{"sse2", qvr::sgemm_unpacked_sse2, true}, {"cnr", qvr::sgemm_unpacked_cnr, false}};

void call(gemm_fn fn, const gemm_args<float> &g) {
    fn(&g.transa, &g.transb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
}

// Floats from address p up to its next 16-byte boundary.
int64_t floats_to_boundary(const void *p) {
    const uintptr_t ad = reinterpret_cast<uintptr_t>(p);
    return static_cast<int64_t>(((16 - (ad & 15)) & 15) / 4);
}

// ---------------------------------------------------------------------------
// Model of the edge kernel on rows [r0, r0 + rows) of C (r0 = 0 for a whole
// problem), one K block, with `beta` as that call's beta. `real_c` is the C
// the member writes (the model works on a copy), for the baseline member's
// alignment tests.
float edge_elem(const gemm_elem<float> &e, float c, k_block blk, float beta, int64_t r0, int64_t rows, bool peel,
                const float *real_c, int64_t ldc) {
    const gemm_args<float> &g = e.args();
    if (!g.a_trans()) {
        c = qvr_test::beta_step(c, beta);
        if (peel) {
            const float *col = real_c + r0 + e.j() * ldc;
            const int64_t h = floats_to_boundary(col);
            if (h > 0 && rows >= h + 4 && e.i() - r0 < h)
                return e.grouped_chain(qvr_test::alpha_into_b, c, blk.k0, blk.end(), 8, 4);
        }
        return e.chain(qvr_test::alpha_into_b, c, blk.k0, blk.end());
    }
    if (blk.len <= 0) return qvr_test::beta_step(c, beta);
    float s;
    if (!g.b_trans()) {
        const bool four = e.i() - r0 < rows / 4 * 4;
        int64_t h = 0;
        if (peel) h = floats_to_boundary(g.b + blk.k0 + e.j() * g.ldb);
        lane_split ls;
        ls.lanes = four ? 4 : 8;
        ls.head = h;
        ls.min_terms = h + ls.lanes;
        s = e.split_sum(qvr_test::plain_product, 0.0f, blk.k0, blk.end(), ls);
    } else {
        s = e.chain(qvr_test::plain_product, 0.0f, blk.k0, blk.end());
    }
    return qvr_test::merge_dot(s, c, g.alpha, beta);
}

// Model of the GEMV that finishes column j of C (transa as the GEMM's, x the
// column of op(B), y the column of C, the caller's beta).
float gemv_column_elem(const gemm_elem<float> &e, float c, bool peel, const float *real_c, int64_t ldc) {
    const gemm_args<float> &g = e.args();
    const int64_t m = g.m, k = g.k;
    c = qvr_test::beta_step(c, g.beta);
    if (!g.a_trans()) {
        // y(i) is one chain over the columns of A; with unit strides the
        // baseline member takes the eight-column groups of its leading rows
        // as u + v.
        if (peel && !g.b_trans()) {
            const int64_t p = floats_to_boundary(real_c + e.j() * ldc);
            if (m >= p + 4 && e.i() < p) return e.grouped_chain(qvr_test::alpha_into_b, c, 0, k, 8, 4);
        }
        return e.chain(qvr_test::alpha_into_b, c, 0, k);
    }
    // Transposed: the rows of C are the GEMV's columns; s from x(0) * A(0, i).
    const float start = e.product(qvr_test::plain_product, 0);
    const int64_t m4 = m / 4 * 4;
    lane_split ls;
    if (e.i() < m4) {
        int64_t p = 0;
        if (peel) p = floats_to_boundary(g.a + 1 + (e.i() / 4 * 4 + 3) * g.lda);
        ls.lanes = 4;
        ls.head = p;
        ls.min_terms = p + 4;
    } else if (!g.b_trans()) {
        int64_t p = 0;
        if (peel) p = floats_to_boundary(g.b + 1 + e.j() * g.ldb);
        const bool second_of_pair = m % 4 >= 2 && e.i() == m4 + 1;
        ls.lanes = second_of_pair ? 4 : 8;
        ls.unit = 8;
        ls.head = p;
        ls.min_terms = p + 8;
    } else {
        ls.lanes = 8;
        ls.combine = lane_split::in_order;
        ls.tail_backward = true;
    }
    const float s = e.split_sum(qvr_test::plain_product, start, 1, k, ls);
    return c + g.alpha * s;
}

// Model of the whole driver.
void model_driver(gemm_args<float> g, const float *real_c, bool peel, bool no_workspace) {
    const int64_t m = g.m, n = g.n, k = g.k, ldc = g.ldc;
    const float alpha = g.alpha, beta = g.beta;
    if (m < 1 || n < 1) return;
    if (alpha == 0.0f) {
        qvr_test::model_gemm(g, [&](const gemm_elem<float> &, float c) { return qvr_test::beta_step(c, beta); });
        return;
    }
    if (m < 8 || n < 8 || k < 8 || no_workspace) {
        qvr_test::model_gemm(g, [&](const gemm_elem<float> &e, float c) {
            return edge_elem(e, c, {0, k}, beta, 0, m, peel, real_c, ldc);
        });
        return;
    }
    const auto blocks = qvr_test::k_blocks_remainder_first(k, 112);
    const int64_t m_main = m / 8 * 8, n_main = n / 4 * 4;
    qvr_test::model_gemm(g, [&](const gemm_elem<float> &e, float c) {
        if (e.j() >= n_main) return gemv_column_elem(e, c, peel, real_c, ldc);
        for (size_t q = 0; q < blocks.size(); ++q) {
            const float bb = q == 0 ? beta : 1.0f;
            if (e.i() < m_main) {
                const float s = e.sum(qvr_test::alpha_into_a, blocks[q]);
                c = q == 0 ? qvr_test::merge_beta_folded(s, c, beta) : s + c;
            } else {
                c = edge_elem(e, c, blocks[q], bb, m_main, m - m_main, peel, real_c, ldc);
            }
        }
        return c;
    });
}

// ---------------------------------------------------------------------------
// Drivers against the model.

struct driver_case {
    int64_t m, n, k;
    int64_t pad;  // extra rows in every leading dimension
};

const char trans_pairs[4][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'C', 't'}};

void run_driver_case(const member &mb, const driver_case &dc, const char tr[2], float alpha, float beta,
                     uint32_t seed, bool poison = false) {
    gemm_shape s;
    s.transa = tr[0];
    s.transb = tr[1];
    s.m = dc.m;
    s.n = dc.n;
    s.k = dc.k;
    s.pad_a = s.pad_b = s.pad_c = dc.pad;
    gemm_operands<float> ops(s, seed);
    if (poison) ops.poison_c();
    call(mb.fn, ops.args(alpha, beta));
    model_driver(ops.model_args(alpha, beta), ops.c(), mb.peel, false);
    EXPECT_TRUE(ops.matches_model()) << mb.name << " " << qvr_test::gemm_shape_name(s) << " alpha " << alpha
                                     << " beta " << beta;
    EXPECT_TRUE(ops.padding_untouched()) << mb.name << " " << qvr_test::gemm_shape_name(s);
}

// Shapes that cross every block boundary of the driver: the remainder K block
// (k = 113: one step, then 112; k = 224: two full blocks), the edge-kernel
// switch (7 versus 8), the M block of 640 (m = 650: 640 + 8 rows, 2 edge
// rows), the N panel of 2000 (2003: GEMV columns; 2004: a panel of 4).
TEST(SgemmDriver, MatchesModelAcrossBlockBoundaries) {
    const driver_case cases[] = {
        {650, 10, 113, 0}, {650, 10, 224, 1}, {650, 9, 112, 3},  {650, 10, 7, 0},   {13, 2003, 113, 1},
        {9, 2004, 224, 0}, {21, 2003, 8, 2},  {650, 2004, 8, 0}, {7, 300, 40, 1},   {40, 7, 40, 0},
        {15, 14, 200, 5},  {8, 8, 8, 0},     {31, 27, 115, 1}, {650, 2003, 9, 0},
    };
    const float scalars[][2] = {{1.0f, 0.0f}, {-1.0f, 1.0f}, {0.5f, -1.0f}, {1.0f, 0.5f}};
    uint32_t seed = 1;
    for (const member &mb : drivers)
        for (const driver_case &dc : cases)
            for (int t = 0; t < 4; ++t) {
                const float *ab = scalars[(seed + t) % 4];
                run_driver_case(mb, dc, trans_pairs[t], ab[0], ab[1], seed++);
            }
}

// Every pair of alpha and beta from {0, 1, -1, 0.5, NaN} on a shape that has
// every part (packed rows and columns, edge rows, GEMV columns, two K blocks).
TEST(SgemmDriver, MatchesModelForEveryAlphaBeta) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, 1.0f, -1.0f, 0.5f, nan};
    uint32_t seed = 100;
    for (const member &mb : drivers)
        for (float alpha : values)
            for (float beta : values)
                for (int t = 0; t < 4; ++t) run_driver_case(mb, {19, 14, 130, 1}, trans_pairs[t], alpha, beta, seed++);
}

TEST(SgemmDriver, SpecialValues) {
    const driver_case shapes[] = {{19, 14, 130, 1}, {5, 9, 20, 0}};
    uint32_t seed = 300;
    for (const member &mb : drivers)
        for (const driver_case &dc : shapes)
            for (const auto &sc : qvr_test::gemm_special_cases<float>())
                for (int t = 0; t < 4; ++t) {
                    gemm_shape s;
                    s.transa = trans_pairs[t][0];
                    s.transb = trans_pairs[t][1];
                    s.m = dc.m;
                    s.n = dc.n;
                    s.k = dc.k;
                    s.pad_c = dc.pad;
                    gemm_operands<float> ops(s, seed++);
                    if (sc.poison_c) ops.poison_c();
                    call(mb.fn, ops.args(sc.alpha, sc.beta));
                    EXPECT_TRUE(qvr_test::special_invariant(sc, ops.initial_c(), ops.c(), s.m, s.n, ops.ldc()))
                        << mb.name << " " << qvr_test::gemm_shape_name(s);
                    model_driver(ops.model_args(sc.alpha, sc.beta), ops.c(), mb.peel, false);
                    EXPECT_TRUE(ops.matches_model()) << mb.name << " " << sc.name << " " << qvr_test::gemm_shape_name(s);
                }
}

TEST(SgemmDriver, EmptyProblemsTouchNothing) {
    for (const member &mb : drivers)
        for (const driver_case dc : {driver_case{0, 9, 9, 0}, driver_case{9, 0, 9, 0}}) {
            gemm_shape s;
            s.m = dc.m ? dc.m : 1;
            s.n = dc.n ? dc.n : 1;
            s.k = dc.k;
            gemm_operands<float> ops(s, 7);
            gemm_args<float> g = ops.args(1.0f, 0.0f);
            g.m = dc.m;
            g.n = dc.n;
            call(mb.fn, g);
            EXPECT_TRUE(qvr_test::same_bits(ops.c(), ops.initial_c(), s.m, s.n, ops.ldc(), ops.ldc())) << mb.name;
        }
}

// Arrays against guard pages on either side, odd leading dimensions: nothing
// outside the operands is read and nothing outside C's block is written.
TEST(SgemmDriver, StaysInsideTheArrays) {
    const placement::kind_t kinds[] = {placement::guard_after, placement::guard_before};
    uint32_t seed = 500;
    for (const member &mb : drivers)
        for (placement::kind_t kind : kinds)
            for (int t = 0; t < 4; ++t) {
                gemm_shape s;
                s.transa = trans_pairs[t][0];
                s.transb = trans_pairs[t][1];
                s.m = 27;
                s.n = 23;
                s.k = 117;
                s.pad_a = 1;
                s.pad_b = 3;
                s.pad_c = 1;
                s.place_a.kind = s.place_b.kind = s.place_c.kind = kind;
                gemm_operands<float> ops(s, seed++);
                call(mb.fn, ops.args(0.5f, -1.0f));
                model_driver(ops.model_args(0.5f, -1.0f), ops.c(), mb.peel, false);
                EXPECT_TRUE(ops.matches_model()) << mb.name;
                EXPECT_TRUE(ops.padding_untouched()) << mb.name;
            }
}

// Without a workspace the whole problem goes through the edge kernel; the
// result is the same product within rounding.
TEST(SgemmDriver, MissingWorkspaceUsesTheEdgeKernel) {
    uint32_t seed = 600;
    for (const member &mb : drivers)
        for (int t = 0; t < 4; ++t)
            for (float beta : {0.0f, 1.0f, 0.5f}) {
                gemm_shape s;
                s.transa = trans_pairs[t][0];
                s.transb = trans_pairs[t][1];
                s.m = 21;
                s.n = 18;
                s.k = 130;
                s.pad_c = 3;
                gemm_operands<float> ops(s, seed++);
                if (beta == 0.0f) ops.poison_c();
                std::vector<long double> ref, bound;
                qvr_test::reference_gemm(ops.args(-1.0f, beta), ref, &bound);
                {
                    qvr_test::work_buffer_failure no_buffers;
                    call(mb.fn, ops.args(-1.0f, beta));
                }
                model_driver(ops.model_args(-1.0f, beta), ops.c(), mb.peel, true);
                EXPECT_TRUE(ops.matches_model()) << mb.name << " beta " << beta;
                EXPECT_TRUE(ops.padding_untouched()) << mb.name;
                EXPECT_TRUE(qvr_test::near_reference(ops.c(), ops.ldc(), ref, bound, s.m, s.n, s.k)) << mb.name;
            }
}

// The reproducible-mode driver gives the same bits when the operands move by
// 4, 8 or 12 bytes; the model follows the baseline driver wherever they lie.
TEST(SgemmDriver, ShiftedOperands) {
    for (int t = 0; t < 4; ++t) {
        std::vector<float> first;
        for (int64_t shift : {0, 1, 2, 3}) {
            gemm_shape s;
            s.transa = trans_pairs[t][0];
            s.transb = trans_pairs[t][1];
            s.m = 29;
            s.n = 26;
            s.k = 125;
            s.pad_a = 2;
            s.pad_b = 1;
            s.pad_c = 3;
            s.place_a = s.place_b = s.place_c = placement{placement::shifted, shift};
            for (const member &mb : drivers) {
                gemm_operands<float> ops(s, 77);  // same values at every shift
                call(mb.fn, ops.args(0.75f, 0.5f));
                model_driver(ops.model_args(0.75f, 0.5f), ops.c(), mb.peel, false);
                EXPECT_TRUE(ops.matches_model()) << mb.name << " shift " << shift;
                if (!mb.peel) {
                    std::vector<float> got(ops.c(), ops.c() + (s.n - 1) * ops.ldc() + s.m);
                    if (first.empty())
                        first = got;
                    else
                        EXPECT_TRUE(qvr_test::same_bits(got.data(), first.data(), s.m, s.n, ops.ldc(), ops.ldc()))
                            << "cnr moved by " << shift << " floats";
                }
            }
        }
    }
}

// Against the long-double reference, so that a model and driver that agree on
// a wrong order would still be caught.
TEST(SgemmDriver, CloseToExactProduct) {
    uint32_t seed = 800;
    for (const member &mb : drivers)
        for (int t = 0; t < 4; ++t) {
            gemm_shape s;
            s.transa = trans_pairs[t][0];
            s.transb = trans_pairs[t][1];
            s.m = 45;
            s.n = 43;
            s.k = 300;
            gemm_operands<float> ops(s, seed++);
            std::vector<long double> ref, bound;
            qvr_test::reference_gemm(ops.args(-0.5f, 0.25f), ref, &bound);
            call(mb.fn, ops.args(-0.5f, 0.25f));
            EXPECT_TRUE(qvr_test::near_reference(ops.c(), ops.ldc(), ref, bound, s.m, s.n, s.k)) << mb.name;
        }
}

// ---------------------------------------------------------------------------
// The edge kernel on its own.

TEST(SgemmEdgeKernel, MatchesModel) {
    // TN with m = 5, k = 9: rows 0-3 on four lanes, row 4 on eight; k below
    // 4 and 8; groups of 8, 4, pairs and a single step.
    const driver_case cases[] = {{5, 3, 9, 0}, {7, 4, 3, 1}, {6, 5, 7, 2}, {13, 6, 23, 1},
                                 {3, 2, 17, 0}, {11, 3, 0, 1}, {9, 2, 15, 3}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float betas[] = {0.0f, 1.0f, -2.0f, nan};
    uint32_t seed = 900;
    for (const member &mb : edges)
        for (const driver_case &dc : cases)
            for (int t = 0; t < 4; ++t)
                for (float beta : betas)
                    for (int64_t shift : {0, 1, 3}) {
                        gemm_shape s;
                        s.transa = trans_pairs[t][0];
                        s.transb = trans_pairs[t][1];
                        s.m = dc.m;
                        s.n = dc.n;
                        s.k = dc.k;
                        s.pad_a = s.pad_b = s.pad_c = dc.pad;
                        s.place_b = s.place_c = placement{placement::shifted, shift};
                        gemm_operands<float> ops(s, seed++);
                        ops.poison_c();
                        call(mb.fn, ops.args(1.5f, beta));
                        qvr_test::model_gemm(ops.model_args(1.5f, beta), [&](const gemm_elem<float> &e, float c) {
                            return edge_elem(e, c, {0, s.k}, beta, 0, s.m, mb.peel, ops.c(), ops.ldc());
                        });
                        EXPECT_TRUE(ops.matches_model())
                            << mb.name << " " << qvr_test::gemm_shape_name(s) << " beta " << beta << " shift " << shift;
                        EXPECT_TRUE(ops.padding_untouched());
                    }
}

// The baseline edge kernel really regroups: with C one float past a 16-byte
// boundary its three leading rows add each group of 8 steps as u + v. Terms
// 1, 0, 0, 0 and four times 2^-24: the chain loses every small term (1 + 2^-24
// rounds to 1), the split keeps their sum 2^-22.
TEST(SgemmEdgeKernel, BaselineRegroupsLeadingRows) {
    const qvr_int m = 8, n = 1, k = 8, lda = 8, ldb = 8, ldc = 8;
    std::vector<float> a(lda * k, 1.0f), b(ldb * n, 0.0f);
    b[0] = 1.0f;
    for (int l = 4; l < 8; ++l) b[l] = std::ldexp(1.0f, -24);
    alignas(16) float c1[16] = {}, c2[16] = {};
    float *cs = c1 + 1, *cc = c2 + 1;
    const char nn = 'N';
    const float alpha = 1.0f, beta = 0.0f;
    qvr::sgemm_unpacked_sse2(&nn, &nn, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, cs, &ldc);
    qvr::sgemm_unpacked_cnr(&nn, &nn, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, cc, &ldc);
    for (int64_t i = 0; i < m; ++i) {
        EXPECT_EQ(cc[i], 1.0f) << i;
        EXPECT_EQ(cs[i], i < 3 ? 1.0f + std::ldexp(1.0f, -22) : 1.0f) << i;
    }
}

// ---------------------------------------------------------------------------
// Packing.

TEST(SgemmPack, ALayoutBothTranspositions) {
    // rows = 16, kc = 5: two panels of 8 x 8, steps 5..7 zero; rows = 12 packs one panel.
    const int64_t kc = 5, lda = 23;
    std::vector<float> an(lda * kc), at(lda * 16);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> d(-1, 1);
    for (auto &v : an) v = d(gen);
    for (int64_t i = 0; i < 16; ++i)
        for (int64_t q = 0; q < kc; ++q) at[q + i * lda] = an[i + q * lda];
    const float alpha = -1.25f;
    for (int64_t rows : {16, 12}) {
        alignas(16) float pn[2 * 8 * 8 + 8], pt[2 * 8 * 8 + 8];
        std::fill(std::begin(pn), std::end(pn), 7.0f);
        std::fill(std::begin(pt), std::end(pt), 7.0f);
        qvr::sgemm_pack_a_n_sse2(&rows, &kc, an.data(), &lda, pn, &alpha);
        qvr::sgemm_pack_a_t_cnr(&rows, &kc, at.data(), &lda, pt, &alpha);
        for (int64_t t = 0; t < 2; ++t)
            for (int64_t q = 0; q < 8; ++q)
                for (int64_t r = 0; r < 8; ++r) {
                    const size_t off = static_cast<size_t>(64 * t + 8 * q + r);
                    float want = 7.0f;  // untouched
                    if (t < rows / 8) want = q < kc ? alpha * an[8 * t + r + q * lda] : 0.0f;
                    EXPECT_EQ(pn[off], want) << "N rows " << rows << " panel " << t << " step " << q << " row " << r;
                    EXPECT_EQ(pt[off], want) << "T rows " << rows << " panel " << t << " step " << q << " row " << r;
                }
    }
}

TEST(SgemmPack, BLayoutBothTranspositions) {
    const int64_t kc = 6, cols = 10, ldb = 13;  // two panels of 4 columns; columns 8, 9 not packed
    std::vector<float> bn(ldb * cols), bt(ldb * kc);
    for (int64_t j = 0; j < cols; ++j)
        for (int64_t q = 0; q < kc; ++q) {
            bn[q + j * ldb] = static_cast<float>(100 * q + j);
            bt[j + q * ldb] = bn[q + j * ldb];
        }
    // A signalling-NaN pattern is copied as bits.
    const uint32_t snan = 0x7f800001u;
    std::memcpy(&bn[1 + 2 * ldb], &snan, 4);
    std::memcpy(&bt[2 + 1 * ldb], &snan, 4);
    float pn[2 * 4 * 8 + 4], pt[2 * 4 * 8 + 4];
    std::fill(std::begin(pn), std::end(pn), -3.0f);
    std::fill(std::begin(pt), std::end(pt), -3.0f);
    qvr::sgemm_pack_b_n_cnr(&kc, &cols, bn.data(), &ldb, pn);
    qvr::sgemm_pack_b_t_sse2(&kc, &cols, bt.data(), &ldb, pt);
    for (int64_t t = 0; t < 2; ++t)
        for (int64_t q = 0; q < 8; ++q)
            for (int64_t c = 0; c < 4; ++c) {
                const size_t off = static_cast<size_t>(32 * t + 4 * q + c);
                const float want = q < kc ? bn[q + (4 * t + c) * ldb] : 0.0f;
                EXPECT_EQ(std::memcmp(&pn[off], &want, 4), 0) << "N panel " << t << " step " << q << " col " << c;
                EXPECT_EQ(std::memcmp(&pt[off], &want, 4), 0) << "T panel " << t << " step " << q << " col " << c;
            }
    EXPECT_EQ(pn[64], -3.0f);
    EXPECT_EQ(pt[64], -3.0f);
}

TEST(SgemmScale, MulAndZeroStayInTheBlock) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int64_t shift : {0, 1, 2, 3})
        for (int64_t m : {1, 7, 8, 13, 30}) {
            const int64_t n = 3, ldc = m + 3;
            std::vector<float> base(static_cast<size_t>(ldc * n + 8));
            for (size_t q = 0; q < base.size(); ++q) base[q] = (q % 5 == 0) ? nan : static_cast<float>(q) - 9.5f;
            for (int which = 0; which < 4; ++which) {
                std::vector<float> c = base;
                float *cp = c.data() + shift;
                const float beta = -0.75f;
                if (which == 0) qvr::sgemm_mul_c_sse2(&m, &n, &beta, cp, &ldc);
                if (which == 1) qvr::sgemm_mul_c_cnr(&m, &n, &beta, cp, &ldc);
                if (which == 2) qvr::sgemm_zero_c_sse2(&m, &n, cp, &ldc);
                if (which == 3) qvr::sgemm_zero_c_cnr(&m, &n, cp, &ldc);
                for (int64_t q = 0; q < static_cast<int64_t>(c.size()); ++q) {
                    const int64_t rel = q - shift, i = rel % ldc, j = rel / ldc;
                    const float orig = base[static_cast<size_t>(q)];
                    float want = orig;
                    if (rel >= 0 && j < n && i < m) want = which < 2 ? orig * beta : 0.0f;
                    EXPECT_TRUE(qvr_test::same_bits(&c[static_cast<size_t>(q)], &want, 1, 1, 1, 1))
                        << "routine " << which << " m " << m << " shift " << shift << " at " << q;
                }
            }
        }
}

// ---------------------------------------------------------------------------
// Inner kernels on packed blocks.

TEST(SgemmInner, VariantsMatchTheirMerge) {
    using inner_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const float *, const float *,
                              const qvr_int *, float *, const qvr_int *, float *, const float *);
    const inner_fn v[2][4] = {
        {qvr::sgemm_inner_v1_sse2, qvr::sgemm_inner_v2_sse2, qvr::sgemm_inner_v3_sse2, qvr::sgemm_inner_v4_sse2},
        {qvr::sgemm_inner_v1_cnr, qvr::sgemm_inner_v2_cnr, qvr::sgemm_inner_v3_cnr, qvr::sgemm_inner_v4_cnr}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> d(-1, 1);
    struct shape {
        int64_t mb, nb, len;  // len: the real inner length; the kernels run it rounded up to 4
    };
    for (const shape sh : {shape{8, 4, 4}, shape{16, 8, 5}, shape{24, 12, 112}, shape{8, 4, 1}, shape{40, 8, 37}})
        for (int var = 0; var < 4; ++var)
            for (int64_t cshift : {0, 1})
                for (int64_t ldc_extra : {0, 3}) {
                    const int64_t len = var == 3 ? 112 : sh.len;
                    const int64_t kk = (len + 3) / 4 * 4;
                    std::vector<float> pa(static_cast<size_t>(sh.mb * kk + 4)), pb(static_cast<size_t>(sh.nb * kk));
                    // Packed layouts with zero steps beyond len.
                    for (int64_t t = 0; t < sh.mb / 8; ++t)
                        for (int64_t q = 0; q < kk; ++q)
                            for (int64_t r = 0; r < 8; ++r) pa[8 * kk * t + 8 * q + r] = q < len ? d(gen) : 0.0f;
                    for (int64_t t = 0; t < sh.nb / 4; ++t)
                        for (int64_t q = 0; q < kk; ++q)
                            for (int64_t c = 0; c < 4; ++c) pb[4 * kk * t + 4 * q + c] = q < len ? d(gen) : 0.0f;
                    const int64_t ldc = sh.mb + ldc_extra;
                    std::vector<float> cbuf(static_cast<size_t>(ldc * sh.nb + 8));
                    for (auto &x : cbuf) x = d(gen);
                    float *c = cbuf.data() + 4 + cshift;
                    c[1 + ldc] = nan;  // shows whether C is read
                    const std::vector<float> c0 = cbuf;
                    alignas(16) float scratch[112 * 16];
                    for (const float beta : {0.5f, -0.0f, nan}) {
                        if (var != 0 && beta != 0.5f) continue;
                        alignas(16) const float beta4[4] = {beta, beta, beta, beta};
                        // Packed A must be 16-byte aligned.
                        std::vector<float> pa_al(pa.size() + 4);
                        float *pap = reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(pa_al.data()) + 15) & ~uintptr_t(15));
                        std::copy(pa.begin(), pa.end(), pap);
                        std::vector<float> results[2];
                        for (int path = 0; path < 2; ++path) {
                            cbuf = c0;
                            const qvr_int kb = 112, kk_arg = var == 3 ? 4 : kk;  // v4 ignores its length
                            v[path][var](&sh.mb, &sh.nb, &kk_arg, pap, pb.data(), &kb, c, &ldc, scratch, beta4);
                            results[path] = cbuf;
                        }
                        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * 4), 0);
                        for (int64_t j = 0; j < sh.nb; ++j)
                            for (int64_t i = 0; i < sh.mb; ++i) {
                                float s = 0.0f;
                                for (int64_t q = 0; q < len; ++q)
                                    s = s + pb[4 * kk * (j / 4) + 4 * q + j % 4] * pa[8 * kk * (i / 8) + 8 * q + i % 8];
                                const float cold = c0[static_cast<size_t>(c - cbuf.data() + i + j * ldc)];
                                // v1 multiplies whatever beta it is given.
                                const float want = var == 0 ? s + cold * beta : var == 1 ? s : s + cold;
                                const float got = results[0][static_cast<size_t>(c - cbuf.data() + i + j * ldc)];
                                EXPECT_TRUE(qvr_test::same_bits(&got, &want, 1, 1, 1, 1))
                                    << "variant " << var + 1 << " mb " << sh.mb << " len " << len << " (" << i << ", "
                                    << j << ") beta " << beta;
                            }
                        // Outside the block: untouched.
                        for (int64_t j = 0; j < sh.nb; ++j)
                            for (int64_t i = sh.mb; i < ldc && j + 1 < sh.nb; ++i) {
                                const size_t off = static_cast<size_t>(c - cbuf.data() + i + j * ldc);
                                EXPECT_EQ(std::memcmp(&results[0][off], &c0[off], 4), 0);
                            }
                    }
                }
}

}  // namespace
