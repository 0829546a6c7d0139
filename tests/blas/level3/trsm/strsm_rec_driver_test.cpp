// The recursive triangular-solve drivers, taken with a leaf and a GEMM that
// record what they are given (and do the arithmetic in long double): the
// blocks they cut, the order and operands of the coupling updates, and that
// the composition solves every case for both update orders.
#define QVR_PATH_NS qvr_test_rec_driver
#include "blas/level3/trsm/strsm_rec_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/trsm_model.h"

namespace {

using qvr::l3_trsm_level_row;
using qvr_test::trsm_case;

struct leaf_call {
    bool left;
    int64_t m, n, level;
    const float* a;
    float* b;
};
struct gemm_call {
    std::string ta, tb;
    int64_t m, n, k;
    const float *x, *y;
    float* c;
    float alpha, beta;
    int64_t mb, nb, kb;  // the kernel set's block sizes at the call (blocked only)
    int32_t mode;
    bool blocked;
};

std::vector<leaf_call> g_leaves;
std::vector<gemm_call> g_gemms;

// op(X) element (i, j) for a column-major X.
inline long double op_at(const char* t, const float* x, int64_t ld, int64_t i, int64_t j) {
    return (*t == 'N') ? x[i + j * ld] : x[j + i * ld];
}

void naive_gemm(const char* ta, const char* tb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                const float* alpha, const float* x, const qvr_int* ldx, const float* y, const qvr_int* ldy,
                const float* beta, float* c, const qvr_int* ldc) {
    for (int64_t j = 0; j < *n; ++j)
        for (int64_t i = 0; i < *m; ++i) {
            long double s = 0;
            for (int64_t p = 0; p < *k; ++p) s += op_at(ta, x, *ldx, i, p) * op_at(tb, y, *ldy, p, j);
            c[i + j * *ldc] = float(*alpha * s + *beta * (long double)c[i + j * *ldc]);
        }
}

void leaf_solve(bool left, QVR_TRSM_REC_ARGS_(float)) {
    g_leaves.push_back({left, *m, *n, level, a, b});
    EXPECT_EQ(*alpha, 1.0f);
    const trsm_case c{left ? 'L' : 'R', *upper ? 'U' : 'L', *no_transpose ? 'N' : 'T', *diag};
    qvr_test::trsm_model(c, *m, *n, 1.0f, a, *lda, b, *ldb);
}

struct recording {
    using T = float;
    static void leaf_left(QVR_TRSM_REC_ARGS_(float)) {
        leaf_solve(true, upper, no_transpose, t_flag, diag, m, n, alpha, a, lda, b, ldb, level, last, table, ks);
    }
    static void leaf_right(QVR_TRSM_REC_ARGS_(float)) {
        leaf_solve(false, upper, no_transpose, t_flag, diag, m, n, alpha, a, lda, b, ldb, level, last, table, ks);
    }
    static void gemm(const char* ta, const char* tb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                     const float* alpha, const float* x, const qvr_int* ldx, const float* y, const qvr_int* ldy,
                     const float* beta, float* c, const qvr_int* ldc) {
        g_gemms.push_back({ta, tb, *m, *n, *k, x, y, c, *alpha, *beta, -1, -1, -1, 0, false});
        naive_gemm(ta, tb, m, n, k, alpha, x, ldx, y, ldy, beta, c, ldc);
    }
    static constexpr bool has_blocked = true;
    static void blocked(const char* ta, const char* tb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                        const float* alpha, const float* x, const qvr_int* ldx, const float* y, const qvr_int* ldy,
                        const float* beta, float* c, const qvr_int* ldc, int32_t mode, qvr::l3_kernel_set<float>* ks) {
        g_gemms.push_back({ta, tb, *m, *n, *k, x, y, c, *alpha, *beta, ks->mb, ks->nb, ks->kb, mode, true});
        naive_gemm(ta, tb, m, n, k, alpha, x, ldx, y, ldy, beta, c, ldc);
    }
};

struct problem {
    trsm_case c;
    int64_t m, n;
    std::vector<l3_trsm_level_row> rows;
    qvr::l3_kernel_set<float>* ks = nullptr;
};

// Runs the driver of the case's side at level 0 on operands of the kit.
void run(const problem& p, qvr_test::trsm_operands& ops) {
    g_leaves.clear();
    g_gemms.clear();
    const uint8_t upper = p.c.upper(), notr = p.c.no_transpose(), t = p.c.transa == 'T';
    const qvr_int m = p.m, n = p.n, lda = ops.lda(), ldb = ops.ldb(), last = int64_t(p.rows.size()) - 1;
    const float one = 1.0f;
    const char diag = p.c.diag;
    if (p.c.left())
        qvr_test_rec_driver::trsm_rec_left<recording>(&upper, &notr, &t, &diag, &m, &n, &one, ops.a(), &lda, ops.b(),
                                                      &ldb, 0, &last, p.rows.data(), p.ks);
    else
        qvr_test_rec_driver::trsm_rec_right<recording>(&upper, &notr, &t, &diag, &m, &n, &one, ops.a(), &lda,
                                                       ops.b(), &ldb, 0, &last, p.rows.data(), p.ks);
}

l3_trsm_level_row row(int64_t w0, int64_t w1, int64_t order) {
    l3_trsm_level_row r{};
    r.rows = w0;
    r.cols = w1;
    r.order = order;
    return r;
}

qvr_test::trsm_shape shape_of(const problem& p) {
    qvr_test::trsm_shape s;
    s.c = p.c;
    s.m = p.m;
    s.n = p.n;
    return s;
}

// Every case, both update orders, on both sides, with tables that split the
// triangle twice and the other dimension into chunks (and a chunk height of
// all rows): the result solves the system.
TEST(StrsmRecDriver, EveryCaseAndOrderSolves) {
    for (const trsm_case& c : qvr_test::trsm_cases(true)) {
        for (int64_t order : {0, 1}) {
            problem p{c, 37, 29, {}};
            if (c.left())
                p.rows = {row(16, 11, order), row(5, 11, order)};
            else
                p.rows = {row(10, 16, order), row(-1, 5, order)};
            qvr_test::trsm_operands ops(shape_of(p));
            run(p, ops);
            EXPECT_TRUE(ops.solves(1.0f)) << c.name() << " order " << order;
            EXPECT_TRUE(ops.padding_untouched()) << c.name();
            for (const gemm_call& g : g_gemms) {
                EXPECT_EQ(g.alpha, -1.0f);
                EXPECT_EQ(g.beta, 1.0f);
                EXPECT_TRUE(g.m > 0 && g.n > 0 && g.k > 0) << "no empty update is issued";
                // transa C travels as C.
                const std::string& tr = c.left() ? g.ta : g.tb;
                EXPECT_EQ(tr, c.no_transpose() ? "N" : std::string(1, c.transa)) << c.name();
                EXPECT_EQ(c.left() ? g.tb : g.ta, "N");
            }
            for (const leaf_call& l : g_leaves) EXPECT_EQ(l.level, 1);
        }
    }
}

// Left, upper, no transpose, m = 600, blocks of 256: rows 344..599, then
// 88..343, then 0..87; with the right-looking order every update follows its
// block's solve and reads A in the block's columns.
TEST(StrsmRecDriver, BackwardWalkLeavesTheShortBlockLast) {
    problem p{{'L', 'U', 'N', 'U'}, 600, 3, {row(256, 1024, 0)}};
    qvr_test::trsm_operands ops(shape_of(p));
    run(p, ops);
    const float* b = ops.b();
    const int64_t lda = ops.lda();
    ASSERT_EQ(g_leaves.size(), 3u);
    EXPECT_EQ(g_leaves[0].b, b + 344);
    EXPECT_EQ(g_leaves[0].m, 256);
    EXPECT_EQ(g_leaves[1].b, b + 88);
    EXPECT_EQ(g_leaves[2].b, b + 0);
    EXPECT_EQ(g_leaves[2].m, 88);
    ASSERT_EQ(g_gemms.size(), 2u);
    EXPECT_EQ(g_gemms[0].m, 344);
    EXPECT_EQ(g_gemms[0].k, 256);
    EXPECT_EQ(g_gemms[0].x, ops.a() + 344 * lda);
    EXPECT_EQ(g_gemms[1].m, 88);
    EXPECT_EQ(g_gemms[1].x, ops.a() + 88 * lda);
    EXPECT_TRUE(ops.solves(1.0f));
}

// Right, lower, transposed, n = 2000, m = 50 under the two-row table
// (1024, 256), (1024, 64): column blocks of 256 ascending (seven, then 208),
// each split into 64s (the last into 64, 64, 64, 16) for the leaf.
TEST(StrsmRecDriver, TwoLevelsSplitTheTriangleForTheLeaf) {
    problem p{{'R', 'L', 'T', 'N'}, 50, 2000, {row(1024, 256, 0), row(1024, 64, 0)}};
    qvr_test::trsm_operands ops(shape_of(p));
    run(p, ops);
    ASSERT_EQ(g_leaves.size(), 7u * 4 + 4);
    const int64_t ldb = ops.ldb();
    for (size_t i = 0; i < g_leaves.size(); ++i) {
        EXPECT_EQ(g_leaves[i].b, ops.b() + int64_t(i) * 64 * ldb) << i;
        EXPECT_EQ(g_leaves[i].n, i + 1 == g_leaves.size() ? 16 : 64) << i;
        EXPECT_EQ(g_leaves[i].m, 50);
    }
    EXPECT_TRUE(ops.solves(1.0f));
}

// Three rows (256, 1000), (64, 1000), (16, 1000): m = 10 goes to the leaf
// whole (the last row's block covers it) from level 0; m = 600 reaches the
// leaf only in blocks of at most 16 rows.
TEST(StrsmRecDriver, LeafWhenTheLastBlockCoversTheTriangle) {
    const std::vector<l3_trsm_level_row> rows = {row(256, 1000, 1), row(64, 1000, 1), row(16, 1000, 1)};
    problem small{{'L', 'L', 'T', 'N'}, 10, 2100, rows};
    qvr_test::trsm_operands ops(shape_of(small));
    run(small, ops);
    ASSERT_EQ(g_leaves.size(), 3u);  // one per chunk of 1000 columns
    for (const leaf_call& l : g_leaves) EXPECT_EQ(l.m, 10);
    EXPECT_EQ(g_leaves[2].n, 100);
    EXPECT_TRUE(g_gemms.empty());
    EXPECT_TRUE(ops.solves(1.0f));

    problem big{{'L', 'L', 'T', 'N'}, 600, 4, rows};
    qvr_test::trsm_operands ops2(shape_of(big));
    run(big, ops2);
    for (const leaf_call& l : g_leaves) {
        EXPECT_LE(l.m, 16);
        EXPECT_EQ(l.level, 2);
    }
    EXPECT_TRUE(ops2.solves(1.0f));
}

// Right driver, rows in chunks of 1024 over m = 2500: every column block is
// solved and updated chunk by chunk (1024, 1024, 452 rows), each update on
// its chunk's rows only.
TEST(StrsmRecDriver, RowChunksOnTheRight) {
    problem p{{'R', 'U', 'N', 'N'}, 2500, 20, {row(1024, 8, 1)}};
    qvr_test::trsm_operands ops(shape_of(p));
    run(p, ops);
    ASSERT_EQ(g_leaves.size(), 3u * 3);
    const int64_t heights[] = {1024, 1024, 452};
    for (size_t i = 0; i < g_leaves.size(); ++i) EXPECT_EQ(g_leaves[i].m, heights[i % 3]) << i;
    for (const gemm_call& g : g_gemms) EXPECT_LE(g.m, 1024);
    EXPECT_TRUE(ops.solves(1.0f));
}

// With a kernel set every update goes to the blocked GEMM with the set's
// mode word, after its three block sizes have been set to 0, even when they
// were not 0 on entry.
TEST(StrsmRecDriver, KernelSetUpdatesResetTheBlockSizes) {
    qvr::l3_kernel_set<float> ks{};
    ks.mb = 96, ks.nb = 200, ks.kb = 64;
    ks.partition = 4;
    problem p{{'L', 'L', 'N', 'N'}, 70, 9, {row(32, 1024, 0)}, &ks};
    qvr_test::trsm_operands ops(shape_of(p));
    run(p, ops);
    ASSERT_EQ(g_gemms.size(), 2u);
    for (const gemm_call& g : g_gemms) {
        EXPECT_TRUE(g.blocked);
        EXPECT_EQ(g.mode, 4);
        EXPECT_EQ(g.mb, 0);
        EXPECT_EQ(g.nb, 0);
        EXPECT_EQ(g.kb, 0);
    }
    EXPECT_TRUE(ops.solves(1.0f));
}

TEST(StrsmRecDriver, EmptyProblemsDoNothing) {
    problem p{{'L', 'U', 'N', 'N'}, 0, 5, {row(16, 16, 0)}};
    qvr_test::trsm_shape s = shape_of(p);
    s.m = 1;  // operands for a 1 x 5 B; the driver is told m = 0
    qvr_test::trsm_operands ops(s);
    run(p, ops);
    EXPECT_TRUE(g_leaves.empty());
    EXPECT_TRUE(g_gemms.empty());
    EXPECT_TRUE(ops.matches(ops.initial_b()));
}

}  // namespace
