// The GEMM block drivers of the real strategy families, driven end to end
// through a strategy built here: a scalar pack callback (alpha * A rounded,
// one element per panel line) and a scalar kernel that sums each K block in
// one fused chain and stores it (first block, beta 0) or adds it to C. The
// result then depends on where the driver cuts K, on beta being applied once
// and first, and on every block reaching its place in C, and is compared bit
// for bit with a scalar model of the same blocking. The drivers' own blocking
// set-ups and workspace callbacks are the real ones of each family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <cstdint>
#include <limits>
#include <vector>

#include "blas/level3/gemm_unpacked_avx.h"
#include "blas/level3/dgemm_unpacked_wide.h"
#include "blas/level3/gemm_copy.h"
#include "blas/level3/l3_block.h"
#include "blas/level3/l3_types.h"
#include "common/gemm_fixtures.h"
#include "common/members.h"

namespace {

using qvr::l3_block_ctx;
using qvr::l3_matrix_desc;
using qvr::l3_operation;
using qvr::l3_strategy;

template <class S>
using unpacked_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const S*,
                             const S*, const qvr_int*, const S*, const qvr_int*, const S*, S*, const qvr_int*);

// One family: its members and the blocking rules it must follow (written
// out here from the rules, not taken from the code).
template <class S>
struct family {
    const char* tag;
    const char* name;
    typename qvr::l3_callbacks<S>::block_driver_fn driver, mode4;
    typename qvr::l3_callbacks<S>::fallback_fn fallback;
    qvr::l3_blocking_setup_fn setup;
    unpacked_fn<S> unpacked;
    qvr_int mr, nr;
    qvr_int small_k, big_k, m_cap, n_cap;
};

const family<double> d_families[] = {
    {"avx512", "dgemm_blocked_avx512", qvr::dgemm_blocked_avx512, qvr::dgemm_blocked_mode4_avx512,
     qvr::dl3_fallback_avx512, qvr::dl3_blocking_setup_avx512, qvr::dgemm_unpacked_avx512, 24, 8, 384, 384, 4992, 192},
    {"avx512m", "dgemm_blocked_avx512m", qvr::dgemm_blocked_avx512m, qvr::dgemm_blocked_mode4_avx512m,
     qvr::dl3_fallback_avx512m, qvr::dl3_blocking_setup_avx512m, qvr::dgemm_unpacked_avx512m, 8, 28, 336, 336, 4992,
     112},
    {"avx2", "dgemm_blocked_avx2", qvr::dgemm_blocked_avx2, qvr::dgemm_blocked_mode4_avx2, qvr::dl3_fallback_avx2,
     qvr::dl3_blocking_setup_avx2, qvr::dgemm_unpacked_avx2, 12, 4, 256, 192, 5000, 192},
};
const family<float> s_families[] = {
    {"avx512", "sgemm_blocked_avx512", qvr::sgemm_blocked_avx512, qvr::sgemm_blocked_mode4_avx512,
     qvr::sl3_fallback_avx512, qvr::sl3_blocking_setup_avx512, qvr::sgemm_unpacked_avx512, 48, 8, 384, 384, 9984, 384},
    {"avx512m", "sgemm_blocked_avx512m", qvr::sgemm_blocked_avx512m, qvr::sgemm_blocked_mode4_avx512m,
     qvr::sl3_fallback_avx512m, qvr::sl3_blocking_setup_avx512m, qvr::sgemm_unpacked_avx512m, 16, 28, 336, 336, 9884,
     224},
    {"avx2", "sgemm_blocked_avx2", qvr::sgemm_blocked_avx2, qvr::sgemm_blocked_mode4_avx2, qvr::sl3_fallback_avx2,
     qvr::sl3_blocking_setup_avx2, qvr::sgemm_unpacked_avx2, 24, 4, 256, 192, 10000, 384},
};

template <class S> const auto& families();
template <> const auto& families<double>() { return d_families; }
template <> const auto& families<float>() { return s_families; }

template <class S>
qvr_int expected_kb(const family<S>& f, qvr_int k) {
    if (k <= f.small_k) return k < 128 ? 128 : k;
    if (k < 2 * f.big_k) return k / 2;
    return f.big_k;
}
inline qvr_int rup(qvr_int x, qvr_int u) { return (x + u - 1) / u * u; }
inline qvr_int blocks(qvr_int x, qvr_int b) { return (x + b - 1) / b; }
template <class S>
qvr_int expected_mb(const family<S>& f, qvr_int m) {
    return rup(std::min(std::max(m, f.mr), f.m_cap), f.mr);
}
template <class S>
qvr_int expected_nb(const family<S>& f, qvr_int n, qvr_int k) {
    return rup(std::min(std::max(n, f.nr), k >= 48 ? f.n_cap : qvr_int(24)), f.nr);
}

// What the callbacks saw during one driver call.
struct record {
    int pack_a = 0, pack_b = 0, kernel = 0, scale = 0, fallback = 0;
    const l3_matrix_desc *fb_a = nullptr, *fb_b = nullptr, *fb_c = nullptr;
    double fb_beta = 0;
    int bad = 0;  // a callback saw arguments it must never get
};
thread_local record rec;

template <class S>
S at(const l3_matrix_desc* d, qvr_int i, qvr_int j) {
    return *reinterpret_cast<const S*>(d->elem_addr(i, j, d));
}

// Packed element (k, r) of a K x E panel set lies at r * K + k, so that the
// slice of a first line r0 starts where the packed descriptor's address
// routine puts it (r0 times the K extent).
template <class S>
void ref_pack_a(const l3_matrix_desc* src, l3_matrix_desc* dst, const S* scale, const qvr_int*) {
    ++rec.pack_a;
    dst->rows = src->cols;
    dst->cols = src->rows;
    S* p = reinterpret_cast<S*>(dst->base);
    for (qvr_int r = 0; r < src->rows; ++r)
        for (qvr_int k = 0; k < src->cols; ++k) p[r * dst->rows + k] = *scale * at<S>(src, r, k);
}
template <class S>
void ref_pack_b(const l3_matrix_desc* src, l3_matrix_desc* dst, const S* scale, const qvr_int*) {
    ++rec.pack_b;
    if (*scale != S(1)) ++rec.bad;
    dst->rows = src->rows;
    dst->cols = src->cols;
    S* p = reinterpret_cast<S*>(dst->base);
    for (qvr_int j = 0; j < src->cols; ++j)
        for (qvr_int k = 0; k < src->rows; ++k) p[j * dst->rows + k] = *scale * at<S>(src, k, j);
}
template <class S>
void ref_kernel(const S* alpha, const l3_matrix_desc* pa, const l3_matrix_desc* pb, const S* beta,
                const l3_matrix_desc* c, const qvr_int* extra) {
    ++rec.kernel;
    if (*alpha != S(1) || *extra != 0 || !(*beta == S(0) || *beta == S(1)) || pa->rows != pb->rows ||
        pa->cols != c->rows || pb->cols != c->cols)
        ++rec.bad;
    const S* a = reinterpret_cast<const S*>(pa->base);
    const S* b = reinterpret_cast<const S*>(pb->base);
    const qvr_int k = pa->rows;
    for (qvr_int j = 0; j < c->cols; ++j)
        for (qvr_int i = 0; i < c->rows; ++i) {
            S acc = 0;
            for (qvr_int l = 0; l < k; ++l) acc = std::fma(a[i * k + l], b[j * k + l], acc);
            S* e = reinterpret_cast<S*>(c->elem_addr(i, j, c));
            *e = *beta == S(0) ? acc : *e + acc;
        }
}
template <class S>
void ref_scale(const l3_matrix_desc* c, const S* beta) {
    ++rec.scale;
    for (qvr_int j = 0; j < c->cols; ++j)
        for (qvr_int i = 0; i < c->rows; ++i) {
            S* e = reinterpret_cast<S*>(c->elem_addr(i, j, c));
            *e = *beta == S(0) ? S(0) : *beta * *e;
        }
}
template <class S>
void recording_fallback(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                        const l3_matrix_desc* c) {
    ++rec.fallback;
    rec.fb_a = a;
    rec.fb_b = b;
    rec.fb_c = c;
    rec.fb_beta = double(op->beta);
}

template <class S>
l3_strategy<S> ref_strategy(const family<S>& f, uint32_t loop_order) {
    l3_strategy<S> st{};
    st.scale_c = ref_scale<S>;
    st.pack_a = ref_pack_a<S>;
    st.pack_b = ref_pack_b<S>;
    st.kernel = ref_kernel<S>;
    st.fallback = recording_fallback<S>;
    st.kernel_info.mode = 2;
    st.kernel_info.kernel_type = 2;
    st.kernel_info.loop_order = loop_order;
    st.kernel_info.mr = f.mr;
    st.kernel_info.nr = f.nr;
    st.kernel_info.ku = 1;
    return st;
}

l3_matrix_desc operand(void* base, qvr_int rows, qvr_int cols, qvr_int ld, qvr_int es, bool trans) {
    l3_matrix_desc d{};
    d.base = static_cast<char*>(base);
    d.rows = rows;
    d.cols = cols;
    d.ld = ld;
    d.elem_size = es;
    d.flags = trans ? qvr::l3_flag_t : qvr::l3_flag_n;
    d.elem_addr = trans ? qvr::l3_elem_addr_t : qvr::l3_elem_addr_n;
    return d;
}

// The scalar model: C scaled first when beta is neither 0 nor 1; then per K
// block of kb one fused chain over (alpha * a) * b, stored for the first block
// when beta is 0 and added to C otherwise.
template <class S>
void model(const qvr_test::gemm_args<S>& g, qvr_int kb) {
    const bool beta0 = g.beta == S(0), beta1 = g.beta == S(1);
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            S& c = g.c_at(i, j);
            if (!beta0 && !beta1) c = g.beta * c;
            if (g.k == 0 || g.alpha == S(0)) {
                if (beta0) c = 0;
                continue;
            }
            for (int64_t k0 = 0; k0 < g.k; k0 += kb) {
                S acc = 0;
                for (int64_t l = k0; l < std::min(g.k, k0 + kb); ++l)
                    acc = std::fma(g.alpha * g.op_a(i, l), g.op_b(l, j), acc);
                c = (k0 == 0 && beta0) ? acc : c + acc;
            }
        }
}

struct case_shape {
    qvr_int m, n, k;
    char ta, tb;
};

// Shapes on both sides of every block boundary of a family.
template <class S>
std::vector<case_shape> boundary_shapes(const family<S>& f) {
    const qvr_int two_c = 2 * f.big_k;
    return {
        {f.mr + 1, 25, 10, 'N', 'N'},                // K < 48: N block at most 24
        {2 * f.mr + 3, 49, 47, 'T', 'N'},            //
        {f.mr - 1, f.n_cap + 1, 48, 'N', 'T'},       // K >= 48: N cap
        {7, 9, f.small_k, 'T', 'T'},                 // one K block, up to the small-K bound
        {7, 9, f.small_k + 1, 'N', 'N'},             // halves
        {13, 5, two_c - 1, 'N', 'T'},                //
        {13, 5, two_c, 'T', 'N'},                    // the large-K block
        {13, 5, two_c + 5, 'N', 'N'},                // and a short last block
        {rup(f.m_cap, f.mr) + 3, 3, 5, 'N', 'N'},    // two M blocks
        {f.mr + 1, f.n_cap + 3, f.small_k + 1, 'N', 'N'},  // several blocks along every dimension
    };
}

template <class S>
std::vector<S> betas() {
    return {S(0), S(1), S(-1), S(0.5), std::numeric_limits<S>::quiet_NaN()};
}

// Runs the member on one shape and checks it against the model, the C
// padding and the number of packings the blocking implies.
template <class S>
void run_case(const family<S>& f, const case_shape& cs, S alpha, S beta, uint32_t loop_order) {
    qvr_test::gemm_shape gs;
    gs.transa = cs.ta;
    gs.transb = cs.tb;
    gs.m = cs.m;
    gs.n = cs.n;
    gs.k = cs.k;
    gs.pad_a = 2;
    gs.pad_b = 1;
    gs.pad_c = 3;
    gs.place_c.kind = qvr_test::placement::guard_after;
    qvr_test::gemm_operands<S> ops(gs, uint32_t(cs.m * 7 + cs.n * 3 + cs.k));
    if (beta == S(0)) ops.poison_c();  // beta 0 must never read C
    const qvr_int es = sizeof(S);
    l3_matrix_desc a = operand(ops.a(), cs.m, cs.k, ops.lda(), es, cs.ta != 'N');
    l3_matrix_desc b = operand(ops.b(), cs.k, cs.n, ops.ldb(), es, cs.tb != 'N');
    l3_matrix_desc c = operand(ops.c(), cs.m, cs.n, ops.ldc(), es, false);
    l3_operation<S> op{};
    op.op = qvr::l3_op_gemm;
    op.alpha = alpha;
    op.beta = beta;
    const l3_strategy<S> st = ref_strategy(f, loop_order);
    rec = record{};
    EXPECT_EQ(f.driver(&op, &a, &b, &c, nullptr, &st), 0);

    const qvr_int kb = expected_kb(f, cs.k);
    model(ops.model_args(alpha, beta), kb);
    const std::string what = std::string(f.name) + " m=" + std::to_string(cs.m) + " n=" + std::to_string(cs.n) +
                             " k=" + std::to_string(cs.k) + " beta=" + std::to_string(double(beta)) +
                             " order=" + std::to_string(loop_order);
    EXPECT_TRUE(ops.matches_model()) << what;
    EXPECT_TRUE(ops.padding_untouched()) << what;
    EXPECT_EQ(rec.bad, 0) << what;
    EXPECT_EQ(rec.fallback, 0) << what;
    const bool scaled = !(beta == S(0) || beta == S(1));
    EXPECT_EQ(rec.scale, scaled ? 1 : 0) << what;
    EXPECT_TRUE(op.beta == (scaled ? S(1) : beta) || (beta != beta && op.beta == S(1))) << what;

    const qvr_int mb = expected_mb(f, cs.m), nb = expected_nb(f, cs.n, cs.k);
    const qvr_int n_m = blocks(cs.m, mb), n_k = blocks(cs.k, kb), n_n = blocks(cs.n, nb);
    EXPECT_EQ(rec.pack_b, n_m * n_k * n_n) << what;
    if (loop_order == 128) {
        EXPECT_EQ(rec.pack_a, n_m * n_k) << what;
        EXPECT_EQ(rec.kernel, n_m * n_k * n_n) << what;
    } else {
        // The first N block packs and multiplies register block by register
        // block; every later one makes one call per M block.
        qvr_int slices = 0;
        for (qvr_int m0 = 0; m0 < cs.m; m0 += mb) slices += blocks(std::min(mb, cs.m - m0), f.mr);
        EXPECT_EQ(rec.pack_a, slices * n_k) << what;
        EXPECT_EQ(rec.kernel, (slices + n_m * (n_n - 1)) * n_k) << what;
    }
}

template <class S>
class GemmBlocked : public ::testing::Test {};
using scalar_types = ::testing::Types<double, float>;
struct scalar_name {
    template <class S> static std::string GetName(int) { return sizeof(S) == 8 ? "double" : "single"; }
};
TYPED_TEST_SUITE(GemmBlocked, scalar_types, scalar_name);

TYPED_TEST(GemmBlocked, BlockedRoadMatchesModelAcrossBlockBoundaries) {
    using S = TypeParam;
    qvr_test::for_each_runnable(families<S>(), [](const family<S>& f) {
        for (const case_shape& cs : boundary_shapes(f))
            for (S beta : betas<S>()) run_case(f, cs, S(-0.8125), beta, 4);
    });
}

// Loop orders 32 and 128 put the same K blocks in the same order into every
// element of C.
TYPED_TEST(GemmBlocked, OtherLoopOrdersGiveTheSameResult) {
    using S = TypeParam;
    qvr_test::for_each_runnable(families<S>(), [](const family<S>& f) {
        const std::vector<case_shape> shapes = boundary_shapes(f);
        for (uint32_t order : {32u, 128u})
            for (size_t i : {size_t(1), size_t(7), size_t(8), size_t(9)})
                for (S beta : {S(0), S(0.5)}) run_case(f, shapes[i], S(1.5), beta, order);
    });
}

// The prologue: empty problems, K = 0, alpha = 0, and a loop order that
// selects no nest.
TYPED_TEST(GemmBlocked, PrologueScalesOnlyWhatTheScalarsDecide) {
    using S = TypeParam;
    const S nan = std::numeric_limits<S>::quiet_NaN();
    struct pcase {
        qvr_int m, n, k;
        S alpha, beta;
        uint32_t order;
        int scale_calls;
        S want;  // every element of C afterwards (NaN: C as before, times beta when scaled)
    };
    const pcase cases[] = {
        {0, 3, 4, S(1), S(0), 4, 0, nan},     // M = 0: C untouched even for beta 0
        {3, 0, 4, S(1), S(0), 4, 0, nan},     //
        {3, 4, 0, nan, S(0), 4, 1, S(0)},     // K = 0: alpha not looked at
        {3, 4, 0, S(1), S(1), 4, 0, nan},     //
        {3, 4, 0, S(1), S(2), 4, 1, nan},     //
        {3, 4, 5, S(0), S(0), 4, 1, S(0)},    // alpha 0, beta 0: zeros
        {3, 4, 5, S(0), S(3), 4, 1, nan},     // alpha 0, beta 3: tripled once
        {3, 4, 5, S(0), S(1), 4, 0, nan},     //
        {3, 4, 5, S(1), S(3), 7, 1, nan},     // no nest: the scaling only
    };
    qvr_test::for_each_runnable(families<S>(), [&](const family<S>& f) {
        for (const pcase& pc : cases) {
            std::vector<S> c(12, S(0)), before;
            for (size_t i = 0; i < c.size(); ++i) c[i] = (i % 3 == 0) ? nan : S(i) + S(0.25);
            before = c;
            std::vector<S> a(64, S(1)), b(64, S(1));
            l3_matrix_desc da = operand(a.data(), pc.m, pc.k, 8, sizeof(S), false);
            l3_matrix_desc db = operand(b.data(), pc.k, pc.n, 8, sizeof(S), false);
            l3_matrix_desc dc = operand(c.data(), pc.m, pc.n, 3, sizeof(S), false);
            l3_operation<S> op{};
            op.alpha = pc.alpha;
            op.beta = pc.beta;
            const l3_strategy<S> st = ref_strategy(f, pc.order);
            rec = record{};
            if (pc.order == 4) {
                // No workspace is asked for: with every allocation failing, a
                // driver that asked would end in the fallback.
                qvr_test::work_buffer_failure failing;
                f.driver(&op, &da, &db, &dc, nullptr, &st);
            } else {
                f.driver(&op, &da, &db, &dc, nullptr, &st);
            }
            const std::string what = std::string(f.name) + " m=" + std::to_string(pc.m) + " k=" +
                                     std::to_string(pc.k) + " beta=" + std::to_string(double(pc.beta));
            EXPECT_EQ(rec.scale, pc.scale_calls) << what;
            EXPECT_EQ(rec.pack_a + rec.pack_b + rec.kernel, 0) << what;
            EXPECT_EQ(rec.fallback, 0) << what;
            for (size_t i = 0; i < c.size(); ++i) {
                const bool inside = pc.m > 0 && pc.n > 0 && qvr_int(i % 3) < pc.m && qvr_int(i / 3) < pc.n;
                S want = before[i];
                if (inside && pc.scale_calls == 1) want = pc.want == pc.want ? pc.want : pc.beta * before[i];
                EXPECT_TRUE(qvr_test::same_bits(&c[i], &want, 1, 1, 1, 1)) << what << " element " << i;
            }
        }
    });
}

// No workspace: the whole call goes to the fallback with the caller's
// descriptors, after C has been scaled once; the family's fallback switch
// then gives exactly what the path's unpacked GEMM gives with beta 1.
TYPED_TEST(GemmBlocked, FailedAllocationTakesTheFallback) {
    using S = TypeParam;
    qvr_test::for_each_runnable(families<S>(), [](const family<S>& f) {
        for (S beta : betas<S>()) {
            qvr_test::gemm_shape gs;
            gs.m = 37;
            gs.n = 29;
            gs.k = 53;
            gs.transa = 'T';
            gs.pad_c = 1;
            qvr_test::gemm_operands<S> ops(gs, 5);
            const qvr_int es = sizeof(S);
            l3_matrix_desc a = operand(ops.a(), gs.m, gs.k, ops.lda(), es, true);
            l3_matrix_desc b = operand(ops.b(), gs.k, gs.n, ops.ldb(), es, false);
            l3_matrix_desc c = operand(ops.c(), gs.m, gs.n, ops.ldc(), es, false);
            l3_operation<S> op{};
            op.op = qvr::l3_op_gemm;
            op.arg_transa = "T";
            op.arg_transb = "N";
            op.alpha = S(0.75);
            op.beta = beta;
            l3_strategy<S> st = ref_strategy(f, 4);

            // The slot is called with the caller's descriptors and beta 1
            // once C has been scaled.
            rec = record{};
            {
                qvr_test::work_buffer_failure failing;
                f.driver(&op, &a, &b, &c, nullptr, &st);
            }
            const bool scaled = !(beta == S(0) || beta == S(1));
            EXPECT_EQ(rec.fallback, 1);
            EXPECT_TRUE(rec.fb_a == &a && rec.fb_b == &b && rec.fb_c == &c);
            EXPECT_EQ(rec.scale, scaled ? 1 : 0);
            if (scaled) EXPECT_EQ(rec.fb_beta, 1.0);
            EXPECT_EQ(rec.pack_a + rec.pack_b + rec.kernel, 0);

            // The family's fallback switch: the unpacked GEMM's result on the
            // scaled C.
            ops.reset_c();
            op.beta = beta;
            st.scale_c = ref_scale<S>;
            st.fallback = f.fallback;
            {
                qvr_test::work_buffer_failure failing;
                f.driver(&op, &a, &b, &c, nullptr, &st);
            }
            qvr_test::gemm_args<S> g = ops.model_args(S(0.75), beta);
            if (scaled) {
                for (int64_t j = 0; j < g.n; ++j)
                    for (int64_t i = 0; i < g.m; ++i) g.c_at(i, j) = beta * g.c_at(i, j);
                g.beta = S(1);
            }
            const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
            f.unpacked("T", "N", &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
            EXPECT_TRUE(ops.matches_model()) << f.name << " beta " << double(beta);
            EXPECT_TRUE(ops.padding_untouched()) << f.name;
        }
    });
}

// SYMM: on the left the symmetric A is read through the transposed accessor
// and the caller's descriptor keeps the mark; on the right the general B is
// the left factor (packed with alpha) and A the right one.
TYPED_TEST(GemmBlocked, SymmetricOperandRoles) {
    using S = TypeParam;
    qvr_test::for_each_runnable(families<S>(), [](const family<S>& f) {
        const qvr_int m = 19, n = 11;
        for (int32_t side : {0, 1}) {
            const qvr_int ka = side == 0 ? m : n;  // order of the symmetric A
            std::vector<S> a(size_t(ka * ka)), b(size_t(m * n)), c(size_t(m * n), S(0.5)), want;
            for (qvr_int j = 0; j < ka; ++j)
                for (qvr_int i = 0; i < ka; ++i) a[size_t(i + j * ka)] = S(0.125) * S((i * 7 + j * 3) % 11) - S(0.5);
            for (size_t i = 0; i < b.size(); ++i) b[i] = S(0.25) * S(i % 9) - S(1);
            want = c;
            l3_matrix_desc da = operand(a.data(), ka, ka, ka, sizeof(S), false);
            l3_matrix_desc db = operand(b.data(), m, n, m, sizeof(S), false);
            l3_matrix_desc dc = operand(c.data(), m, n, m, sizeof(S), false);
            l3_operation<S> op{};
            op.op = qvr::l3_op_symm;
            op.side = side;
            op.alpha = S(2);
            op.beta = S(1);
            const l3_strategy<S> st = ref_strategy(f, 4);
            rec = record{};
            f.driver(&op, &da, &db, &dc, nullptr, &st);
            EXPECT_EQ(rec.bad, 0);
            if (side == 0) {
                EXPECT_EQ(da.flags & qvr::l3_flag_t, qvr::l3_flag_t);
                EXPECT_EQ(da.elem_addr, &qvr::l3_elem_addr_t);
            } else {
                EXPECT_EQ(da.flags, uint32_t(qvr::l3_flag_n));
            }
            // One K block: C + fma chain over (alpha * left) * right, where
            // left(i, l) is A(l, i) on the left side and B(i, l) on the right.
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < m; ++i) {
                    S acc = 0;
                    const qvr_int k = side == 0 ? m : n;
                    for (qvr_int l = 0; l < k; ++l) {
                        const S left = side == 0 ? a[size_t(l + i * ka)] : b[size_t(i + l * m)];
                        const S right = side == 0 ? b[size_t(l + j * m)] : a[size_t(l + j * ka)];
                        acc = std::fma(S(2) * left, right, acc);
                    }
                    want[size_t(i + j * m)] = want[size_t(i + j * m)] + acc;
                }
            EXPECT_TRUE(qvr_test::same_bits(c.data(), want.data(), m, n, m, m)) << f.name << " side " << side;
        }
    });
}

// A context handed in: the driver works on a copy, so the caller's context is
// as it was, and the result is that of the driver's own context.
TYPED_TEST(GemmBlocked, PreparedContextIsNotChanged) {
    using S = TypeParam;
    qvr_test::for_each_runnable(families<S>(), [](const family<S>& f) {
        const case_shape cs{2 * f.mr + 1, 30, 60, 'N', 'N'};
        std::vector<S> a(size_t(cs.m * cs.k)), b(size_t(cs.k * cs.n)), c1(size_t(cs.m * cs.n)), c2;
        for (size_t i = 0; i < a.size(); ++i) a[i] = S(i % 13) * S(0.0625) - S(0.3);
        for (size_t i = 0; i < b.size(); ++i) b[i] = S(i % 7) * S(0.125) - S(0.4);
        for (size_t i = 0; i < c1.size(); ++i) c1[i] = S(i % 5);
        c2 = c1;
        l3_matrix_desc da = operand(a.data(), cs.m, cs.k, cs.m, sizeof(S), false);
        l3_matrix_desc db = operand(b.data(), cs.k, cs.n, cs.k, sizeof(S), false);
        l3_matrix_desc dc1 = operand(c1.data(), cs.m, cs.n, cs.m, sizeof(S), false);
        l3_matrix_desc dc2 = operand(c2.data(), cs.m, cs.n, cs.m, sizeof(S), false);
        const l3_strategy<S> st = ref_strategy(f, 4);
        l3_operation<S> op{};
        op.alpha = S(1.25);
        op.beta = S(0.5);
        f.driver(&op, &da, &db, &dc1, nullptr, &st);

        l3_block_ctx prepared{};
        f.setup(&da, &db, &st.kernel_info, &prepared);
        const l3_block_ctx copy = prepared;
        op.beta = S(0.5);
        f.driver(&op, &da, &db, &dc2, &prepared, &st);
        EXPECT_EQ(prepared.block, copy.block) << f.name;
        EXPECT_EQ(prepared.packed_a.base, copy.packed_a.base) << f.name;
        EXPECT_EQ(prepared.packed_b.base, copy.packed_b.base) << f.name;
        EXPECT_EQ(prepared.packed_a.rows, copy.packed_a.rows) << f.name;
        EXPECT_EQ(prepared.packed_a.cols, copy.packed_a.cols) << f.name;
        EXPECT_EQ(prepared.packed_b.cols, copy.packed_b.cols) << f.name;
        EXPECT_TRUE(qvr_test::same_bits(c2.data(), c1.data(), cs.m, cs.n, cs.m, cs.m)) << f.name;
    });
}

// Kernel type 4: the caller's context holds all of alpha * A packed; B is
// packed one N block at a time and each kernel call covers all of M and K
// with the one beta.
TYPED_TEST(GemmBlocked, Mode4DriverMultipliesTheCallersPackedA) {
    using S = TypeParam;
    qvr_test::for_each_runnable(families<S>(), [](const family<S>& f) {
        for (S beta : betas<S>()) {
            const qvr_int m = f.mr + 5, n = f.n_cap + 7, k = 70;
            qvr_test::gemm_shape gs;
            gs.m = m;
            gs.n = n;
            gs.k = k;
            gs.pad_c = 3;
            qvr_test::gemm_operands<S> ops(gs, 11);
            if (beta == S(0)) ops.poison_c();
            const S alpha = S(-1.375);
            l3_matrix_desc a = operand(ops.a(), m, k, ops.lda(), sizeof(S), false);
            l3_matrix_desc b = operand(ops.b(), k, n, ops.ldb(), sizeof(S), false);
            l3_matrix_desc c = operand(ops.c(), m, n, ops.ldc(), sizeof(S), false);
            l3_strategy<S> st = ref_strategy(f, 4);
            st.kernel_info.kernel_type = 4;
            l3_block_ctx ctx{};
            f.setup(&a, &b, &st.kernel_info, &ctx);
            ASSERT_EQ(ctx.layout, uint32_t(qvr::l3_ws_b_only));
            ctx.alloc(&ctx);
            ASSERT_NE(ctx.block, nullptr);
            std::vector<S> packed(size_t(m * k));
            ctx.packed_a.base = reinterpret_cast<char*>(packed.data());
            for (qvr_int i = 0; i < m; ++i)
                for (qvr_int l = 0; l < k; ++l) packed[size_t(i * k + l)] = alpha * ops.a()[i + l * ops.lda()];
            l3_operation<S> op{};
            op.alpha = alpha;
            op.beta = beta;
            rec = record{};
            f.mode4(&op, &a, &b, &c, &ctx, &st);
            model(ops.model_args(alpha, beta), k);  // K is not blocked
            EXPECT_TRUE(ops.matches_model()) << f.name << " beta " << double(beta);
            EXPECT_TRUE(ops.padding_untouched()) << f.name;
            EXPECT_EQ(rec.bad, 0);
            EXPECT_EQ(rec.pack_a, 0);
            EXPECT_EQ(rec.pack_b, blocks(n, ctx.n_block));
            EXPECT_EQ(rec.kernel, blocks(n, ctx.n_block));
            EXPECT_EQ(ctx.packed_b.rows, k);
            EXPECT_EQ(ctx.packed_b.cols, n - (blocks(n, ctx.n_block) - 1) * ctx.n_block);
            ctx.free(&ctx);

            // Without a workspace (none, or no context at all) the call goes
            // to the fallback, after the scaling.
            for (bool no_ctx : {false, true}) {
                rec = record{};
                op.beta = beta;
                f.mode4(&op, &a, &b, &c, no_ctx ? nullptr : &ctx, &st);
                EXPECT_EQ(rec.fallback, 1) << f.name;
                EXPECT_EQ(rec.pack_b + rec.kernel, 0) << f.name;
            }
        }
    });
}

// The plain pack callbacks: each describes a K x (M or N) panel set (A side
// crosswise, B side as the view) and packs through its own copy routine.
template <class S>
struct pack_member {
    const char* tag;
    const char* name;
    typename qvr::l3_callbacks<S>::pack_fn callback;
    void (*copy)(const qvr_int*, const qvr_int*, const S*, const qvr_int*, const S*, S*, const void*);
    bool a_side;
};
#define PACK_(p, v, tag, copy, a_side) \
    { #tag, #p "l3_pack_cb_" #v "_" #tag, qvr::p##l3_pack_cb_##v##_##tag, qvr::copy##_##tag, a_side }
#define PACK_PATH_(tag)                                                                                        \
    PACK_(d, v1, tag, dl3_pack_b_n, false), PACK_(d, v2, tag, dl3_pack_a_n, true),                             \
        PACK_(d, v3, tag, dl3_pack_a_t, true), PACK_(d, v4, tag, dl3_pack_b_t, false)
const pack_member<double> d_packs[] = {PACK_PATH_(avx512), PACK_PATH_(avx512m), PACK_PATH_(avx2)};
const pack_member<float> s_packs[] = {
    PACK_(s, v1, avx512, sl3_pack_b_n, false),          PACK_(s, v2, avx512, sl3_pack_a_n, true),
    PACK_(s, v3, avx512, sl3_pack_a_t, true),           PACK_(s, v4, avx512, sl3_pack_b_t, false),
    PACK_(s, v1, avx2, sl3_pack_b_n, false),            PACK_(s, v2, avx2, sl3_pack_a_n, true),
    PACK_(s, v3, avx2, sl3_pack_a_t, true),             PACK_(s, v4, avx2, sl3_pack_b_t, false),
    PACK_(s, v1, avx512m, sl3_pack_b_n_4fmaps, false),  PACK_(s, v2, avx512m, sl3_pack_a_n, true),
    PACK_(s, v3, avx512m, sl3_pack_b_n, false),         PACK_(s, v4, avx512m, sl3_pack_a_t, true),
    PACK_(s, v5, avx512m, sl3_pack_b_t_4fmaps, false),  PACK_(s, v6, avx512m, sl3_pack_b_t, false),
};
#undef PACK_PATH_
#undef PACK_
template <class S> const auto& pack_members();
template <> const auto& pack_members<double>() { return d_packs; }
template <> const auto& pack_members<float>() { return s_packs; }

TYPED_TEST(GemmBlocked, PackCallbacksDescribeThePanelsAndForwardToTheirCopy) {
    using S = TypeParam;
    qvr_test::for_each_runnable(pack_members<S>(), [](const pack_member<S>& pm) {
        // A 37 x 19 view on the A side (K extent 19), a 19 x 37 view on the B
        // side: full panels and tails of every width.
        const qvr_int rows = pm.a_side ? 37 : 19, cols = pm.a_side ? 19 : 37, ld = 41;
        std::vector<S> src(size_t(ld * 41));
        for (size_t i = 0; i < src.size(); ++i) src[i] = S(0.5) + S(i % 23) * S(0.25);
        const qvr_int k = pm.a_side ? cols : rows, e = pm.a_side ? rows : cols;
        std::vector<S> got(size_t(k * e + 64), S(-7)), want = got;
        l3_matrix_desc view = operand(src.data(), rows, cols, ld, sizeof(S), false);
        l3_matrix_desc packed{};
        packed.base = reinterpret_cast<char*>(got.data());
        packed.ld = 1234;
        const S scale = S(1.5);
        const qvr_int diag = 0;
        pm.callback(&view, &packed, &scale, &diag);
        EXPECT_EQ(packed.rows, k) << pm.name;
        EXPECT_EQ(packed.cols, e) << pm.name;
        EXPECT_EQ(packed.ld, 1234) << pm.name;
        pm.copy(&k, &e, src.data(), &ld, &scale, want.data(), nullptr);
        EXPECT_TRUE(qvr_test::same_bits(got.data(), want.data(), qvr_int(got.size()), 1, qvr_int(got.size()),
                                        qvr_int(got.size())))
            << pm.name;
    });
}

// The scale-C callbacks: beta * C over the described block, zeros without
// reading C for beta 0, nothing for an empty block.
template <class S>
struct scale_member {
    const char* tag;
    const char* name;
    typename qvr::l3_callbacks<S>::scale_c_fn scale;
};
const scale_member<double> d_scales[] = {{"avx512", "dl3_scale_c_avx512", qvr::dl3_scale_c_avx512},
                                         {"avx512m", "dl3_scale_c_avx512m", qvr::dl3_scale_c_avx512m},
                                         {"avx2", "dl3_scale_c_avx2", qvr::dl3_scale_c_avx2}};
const scale_member<float> s_scales[] = {{"avx512", "sl3_scale_c_avx512", qvr::sl3_scale_c_avx512},
                                        {"avx512m", "sl3_scale_c_avx512m", qvr::sl3_scale_c_avx512m},
                                        {"avx2", "sl3_scale_c_avx2", qvr::sl3_scale_c_avx2}};
template <class S> const auto& scale_members();
template <> const auto& scale_members<double>() { return d_scales; }
template <> const auto& scale_members<float>() { return s_scales; }

TYPED_TEST(GemmBlocked, ScaleCallbacksScaleTheDescribedBlock) {
    using S = TypeParam;
    qvr_test::for_each_runnable(scale_members<S>(), [](const scale_member<S>& sm) {
        for (S beta : {S(0), S(-0.0), S(0.5), S(3), std::numeric_limits<S>::quiet_NaN()})
            for (qvr_int m : {0, 1, 17, 40}) {
                qvr_test::gemm_shape gs;
                gs.m = m;
                gs.n = 7;
                gs.pad_c = 3;
                qvr_test::gemm_operands<S> ops(gs, 9);
                ops.poison_c();
                const l3_matrix_desc c = operand(ops.c(), m, 7, ops.ldc(), sizeof(S), false);
                sm.scale(&c, &beta);
                qvr_test::gemm_args<S> g = ops.model_args(S(1), beta);
                for (int64_t j = 0; j < g.n; ++j)
                    for (int64_t i = 0; i < g.m; ++i) g.c_at(i, j) = beta == S(0) ? S(0) : beta * g.c_at(i, j);
                EXPECT_TRUE(ops.matches_model()) << sm.name << " m " << m << " beta " << double(beta);
                if (m == 0)  // nothing at all may change
                    EXPECT_TRUE(qvr_test::same_bits(ops.c(), ops.initial_c(), 1, 1, 1, 1)) << sm.name;
                else
                    EXPECT_TRUE(ops.padding_untouched()) << sm.name;
            }
    });
}

// The fallback switch: the real Hermitian codes run the unpacked GEMM with
// the operation's own transpositions; a code whose unblocked routine the
// library lacks stops the process rather than compute something else.
TYPED_TEST(GemmBlocked, FallbackSwitchRoutesByOperationCode) {
    using S = TypeParam;
    qvr_test::for_each_runnable(families<S>(), [](const family<S>& f) {
        qvr_test::gemm_shape gs;
        gs.m = 21;
        gs.n = 13;
        gs.k = 9;
        gs.transb = 'T';
        gs.pad_c = 1;
        qvr_test::gemm_operands<S> ops(gs, 4);
        l3_matrix_desc a = operand(ops.a(), gs.m, gs.k, ops.lda(), sizeof(S), false);
        l3_matrix_desc b = operand(ops.b(), gs.k, gs.n, ops.ldb(), sizeof(S), true);
        l3_matrix_desc c = operand(ops.c(), gs.m, gs.n, ops.ldc(), sizeof(S), false);
        l3_operation<S> op{};
        op.arg_transa = "N";
        op.arg_transb = "T";
        op.alpha = S(-2);
        op.beta = S(0.5);
        for (int32_t code : {qvr::l3_op_gemm, qvr::l3_op_hemm, qvr::l3_op_herk, qvr::l3_op_her2k}) {
            ops.reset_c();
            op.op = code;
            f.fallback(&op, &a, &b, &c);
            qvr_test::gemm_args<S> g = ops.model_args(S(-2), S(0.5));
            const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
            f.unpacked("N", "T", &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
            EXPECT_TRUE(ops.matches_model()) << f.name << " code " << code;
        }
        op.op = qvr::l3_op_syrk;
        EXPECT_EXIT(f.fallback(&op, &a, &b, &c), ::testing::ExitedWithCode(1), "") << f.name;
    });
}

}  // namespace
