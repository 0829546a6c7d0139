// The routines the single-complex GEMM entries of the baseline path and of
// reproducible mode are built from, each against a model of its stated order
// of operations: the copies into the packed layouts, C scaling and clearing,
// the four inner kernels, and the unpacked routine. The sse2 and cnr members
// of each routine must give the same bits, whatever the addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "blas/level3/cgemm_baseline_parts.h"
#include "common/complex_gemm_model.h"
#include "common/complex_gemm_operands.h"
#include "common/gemm_fixtures.h"
#include "common/guard_page.h"

namespace {

using namespace qvr_test;
using qvr_int = int64_t;
using cf = cx<float>;

std::vector<float> random_floats(std::size_t count, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float &x : v) x = dist(gen);
    return v;
}

bool same_float_bits(const float *x, const float *y, std::size_t count) {
    return count == 0 || std::memcmp(x, y, count * sizeof(float)) == 0;
}

// ---------------------------------------------------------------------------
// Copies

using copy_a_fn = void (*)(const qvr_int *, const qvr_int *, const float *, const qvr_int *, float *, const float *);
using copy_b_fn = void (*)(const qvr_int *, const qvr_int *, const float *, const qvr_int *, float *);

struct copy_a_member {
    char trans;
    copy_a_fn sse2, cnr;
};
const copy_a_member copy_a_members[] = {
    {'N', qvr::cgemm_copy_a_n_sse2, qvr::cgemm_copy_a_n_cnr},
    {'T', qvr::cgemm_copy_a_t_sse2, qvr::cgemm_copy_a_t_cnr},
    {'C', qvr::cgemm_copy_a_c_sse2, qvr::cgemm_copy_a_c_cnr},
};
struct copy_b_member {
    char trans;
    copy_b_fn sse2, cnr;
};
const copy_b_member copy_b_members[] = {
    {'N', qvr::cgemm_copy_b_n_sse2, qvr::cgemm_copy_b_n_cnr},
    {'T', qvr::cgemm_copy_b_t_sse2, qvr::cgemm_copy_b_t_cnr},
    {'C', qvr::cgemm_copy_b_c_sse2, qvr::cgemm_copy_b_c_cnr},
};

// The A panel the copies must write: slivers of four rows, step l the four
// real parts of alpha * op(A) then the four imaginary parts, +0 past kk.
std::vector<float> model_panel_a(const cgemm_args<float> &g, qvr_int h, qvr_int kk) {
    const qvr_int k4 = (kk + 3) / 4 * 4;
    std::vector<float> p(static_cast<std::size_t>(8 * k4 * (h / 4)), 0.0f);
    for (qvr_int s = 0; s < h / 4; ++s)
        for (qvr_int l = 0; l < kk; ++l)
            for (int r = 0; r < 4; ++r) {
                const cf v = packed_a(g, 4 * s + r, l);
                p[8 * k4 * s + 8 * l + r] = v.re;
                p[8 * k4 * s + 8 * l + 4 + r] = v.im;
            }
    return p;
}
// The B panel: slivers of four columns, step l op(B)(l, j .. j + 3), +0 past kk.
std::vector<float> model_panel_b(const cgemm_args<float> &g, qvr_int w, qvr_int kk) {
    const qvr_int k4 = (kk + 3) / 4 * 4;
    std::vector<float> p(static_cast<std::size_t>(8 * k4 * (w / 4)), 0.0f);
    for (qvr_int s = 0; s < w / 4; ++s)
        for (qvr_int l = 0; l < kk; ++l)
            for (int c = 0; c < 4; ++c) {
                const cf v = g.op_b(l, 4 * s + c);
                p[8 * k4 * s + 8 * l + 2 * c] = v.re;
                p[8 * k4 * s + 8 * l + 2 * c + 1] = v.im;
            }
    return p;
}

// Destinations against a guard page, one sentinel float past the panel
// checked by hand, so that a copy writing too far is caught.
TEST(CgemmBaselineCopies, PanelsFollowTheLayoutAndTwinsAgree) {
    const qvr_int depths[] = {1, 3, 5, 61, 64};
    const qvr_int widths[] = {3, 4, 6, 8, 13};
    const cf alpha{0.75f, -1.25f};
    for (const auto &mb : copy_a_members)
        for (qvr_int kk : depths)
            for (qvr_int h : widths)
                for (int64_t shift : {0, 2, 1}) {
                    SCOPED_TRACE(::testing::Message() << "A " << mb.trans << " kk=" << kk << " h=" << h
                                                      << " shift=" << shift);
                    cx_shape s;
                    s.transa = mb.trans;
                    s.m = h;
                    s.k = kk;
                    s.n = 1;
                    s.pad_a = 3;
                    s.place = {placement::shifted, shift};
                    cx_operands<float> op(s, 11);
                    const cgemm_args<float> g = op.args(alpha, {0, 0});
                    const std::vector<float> want = model_panel_a(g, h, kk);
                    for (copy_a_fn f : {mb.sse2, mb.cnr}) {
                        guarded_buffer dst((want.size() + 1) * sizeof(float));
                        float *d = dst.as<float>();
                        for (std::size_t q = 0; q <= want.size(); ++q) d[q] = -99.0f;
                        const float al[2] = {alpha.re, alpha.im};
                        f(&h, &kk, g.a, &g.lda, d, al);
                        EXPECT_TRUE(same_float_bits(d, want.data(), want.size()));
                        EXPECT_EQ(d[want.size()], -99.0f) << "written past the panel";
                    }
                }
    for (const auto &mb : copy_b_members)
        for (qvr_int kk : depths)
            for (qvr_int w : widths)
                for (int64_t shift : {0, 2, 1}) {
                    SCOPED_TRACE(::testing::Message() << "B " << mb.trans << " kk=" << kk << " w=" << w
                                                      << " shift=" << shift);
                    cx_shape s;
                    s.transb = mb.trans;
                    s.n = w;
                    s.k = kk;
                    s.m = 1;
                    s.pad_b = 2;
                    s.place = {placement::shifted, shift};
                    cx_operands<float> op(s, 12);
                    const cgemm_args<float> g = op.args({1, 0}, {0, 0});
                    const std::vector<float> want = model_panel_b(g, w, kk);
                    for (copy_b_fn f : {mb.sse2, mb.cnr}) {
                        guarded_buffer dst((want.size() + 1) * sizeof(float));
                        float *d = dst.as<float>();
                        for (std::size_t q = 0; q <= want.size(); ++q) d[q] = -99.0f;
                        f(&kk, &w, g.b, &g.ldb, d);
                        EXPECT_TRUE(same_float_bits(d, want.data(), want.size()));
                        EXPECT_EQ(d[want.size()], -99.0f) << "written past the panel";
                    }
                }
}

// Conjugation flips the sign bit of B's imaginary parts, zeros included, and
// is folded into alpha's product for A (so +0 imaginary parts do not turn
// into -0 there by themselves).
TEST(CgemmBaselineCopies, ConjugationOfSignedZeros) {
    const qvr_int kk = 1, four = 4, ld = 4;
    const float a[8] = {1, 0, 2, -0.0f, 0, 0, -0.0f, 0};
    float pb[32], pa[32];
    for (copy_b_fn f : {qvr::cgemm_copy_b_c_sse2, qvr::cgemm_copy_b_c_cnr}) {
        f(&kk, &four, a, &ld, pb);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(std::signbit(pb[2 * c + 1]), !std::signbit(a[2 * c + 1])) << c;
            EXPECT_EQ(std::memcmp(&pb[2 * c], &a[2 * c], sizeof(float)), 0) << c;
        }
    }
    // One stored column of four rows: the conjugate copy reads A(l, i) along
    // columns, so give it four columns of one step each.
    const qvr_int one = 1;
    const float alpha[2] = {1.0f, 0.0f};
    for (copy_a_fn f : {qvr::cgemm_copy_a_c_sse2, qvr::cgemm_copy_a_c_cnr}) {
        f(&four, &kk, a, &one, pa, alpha);
        cgemm_args<float> g;
        g.transa = 'C';
        g.alpha = {1.0f, 0.0f};
        g.a = a;
        g.lda = 1;
        for (int r = 0; r < 4; ++r) {
            const cf v = packed_a(g, r, 0);
            EXPECT_EQ(std::memcmp(&pa[r], &v.re, 4), 0) << r;
            EXPECT_EQ(std::memcmp(&pa[4 + r], &v.im, 4), 0) << r;
        }
    }
}

// ---------------------------------------------------------------------------
// C scaling and clearing

TEST(CgemmBaselineScale, ScaleAndZeroFollowTheFormulasInsideTheBlockOnly) {
    const cf betas[] = {{0.5f, -2.0f}, {0, 0}, {1, 0}, {0, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (int64_t shift : {0, 2, 1})
        for (qvr_int m : {1, 2, 5})
            for (const cf beta : betas) {
                SCOPED_TRACE(::testing::Message() << "m=" << m << " shift=" << shift << " beta=" << beta.re << ","
                                                  << beta.im);
                cx_shape s;
                s.m = m;
                s.n = 3;
                s.k = 1;
                s.pad_c = 1;
                s.place = {placement::shifted, shift};
                cx_operands<float> op(s, 5);
                op.poison_c();
                const float b[2] = {beta.re, beta.im};
                for (int z = 0; z < 2; ++z)
                    for (auto f : {qvr::cgemm_scale_c_sse2, qvr::cgemm_scale_c_cnr}) {
                        op.reset_c();
                        cgemm_args<float> g = op.model_args({0, 0}, beta);
                        for (qvr_int j = 0; j < g.n; ++j)
                            for (qvr_int i = 0; i < g.m; ++i)
                                g.c_set(i, j, z ? cf{0.0f, 0.0f} : scale_c(beta, g.c_get(i, j)));
                        const qvr_int ldc = op.ldc();
                        if (z)
                            (f == qvr::cgemm_scale_c_sse2 ? qvr::cgemm_zero_c_sse2 : qvr::cgemm_zero_c_cnr)(
                                &s.m, &s.n, op.c(), &ldc);
                        else
                            f(&s.m, &s.n, b, op.c(), &ldc);
                        EXPECT_TRUE(op.matches_model());
                    }
            }
}

// ---------------------------------------------------------------------------
// Inner kernels

using inner_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const float *, const float *,
                          const qvr_int *, float *, const qvr_int *, float *, const float *);
struct inner_member {
    const char *name;
    inner_fn sse2, cnr;
    kernel_rule rule;
    bool fixed_depth;
};
const inner_member inner_members[] = {
    {"v1", qvr::cgemm_inner_v1_sse2, qvr::cgemm_inner_v1_cnr, kernel_rule::general_beta, false},
    {"v2", qvr::cgemm_inner_v2_sse2, qvr::cgemm_inner_v2_cnr, kernel_rule::add_c, true},
    {"v3", qvr::cgemm_inner_v3_sse2, qvr::cgemm_inner_v3_cnr, kernel_rule::beta_zero, false},
    {"v4", qvr::cgemm_inner_v4_sse2, qvr::cgemm_inner_v4_cnr, kernel_rule::add_c, false},
};

// Packed panels of random values, widely spread magnitudes so that another
// grouping of the running pair shows. The B panel and the broadcast buffer
// end at a guard page; the A panel, which the kernels read with aligned loads
// and touch 8 bytes past, is followed by 16 readable bytes, then the guard.
struct kernel_panels {
    qvr_int m, n, k;
    guarded_buffer a, b, bcast;
    std::vector<float> av, bv;
    kernel_panels(qvr_int m_, qvr_int n_, qvr_int k_, qvr_int live, uint64_t seed)
        : m(m_), n(n_), k(k_), a((8 * k_ * (m_ / 4) + 4) * sizeof(float)), b(8 * k_ * (n_ / 4) * sizeof(float)),
          bcast(32 * k_ * sizeof(float)) {
        av = random_floats(static_cast<std::size_t>(8 * k * (m / 4) + 4), seed);
        bv = random_floats(static_cast<std::size_t>(8 * k * (n / 4)), seed + 1);
        std::mt19937_64 gen(seed + 2);
        for (std::size_t q = 0; q < av.size(); ++q) av[q] = std::ldexp(av[q], static_cast<int>(gen() % 24) - 12);
        // Steps past `live` are the zero steps the copies write.
        for (qvr_int s = 0; s < m / 4; ++s)
            for (qvr_int l = live; l < k; ++l)
                for (int q = 0; q < 8; ++q) av[8 * k * s + 8 * l + q] = 0.0f;
        for (qvr_int s = 0; s < n / 4; ++s)
            for (qvr_int l = live; l < k; ++l)
                for (int q = 0; q < 8; ++q) bv[8 * k * s + 8 * l + q] = 0.0f;
        std::memcpy(a.data(), av.data(), av.size() * sizeof(float));
        std::memcpy(b.data(), bv.data(), bv.size() * sizeof(float));
    }
    cf a_at(qvr_int i, qvr_int l) const {
        const float *p = &av[8 * k * (i / 4) + 8 * l];
        return {p[i % 4], p[4 + i % 4]};
    }
    cf b_at(qvr_int l, qvr_int j) const {
        const float *p = &bv[8 * k * (j / 4) + 8 * l + 2 * (j % 4)];
        return {p[0], p[1]};
    }
};

TEST(CgemmBaselineInnerKernels, RunningPairAndWriteBackBitForBit) {
    struct shape {
        qvr_int m, n, k, live, pad_c;
        int64_t shift;
    };
    const shape shapes[] = {
        {4, 4, 4, 4, 0, 0},   {4, 4, 4, 3, 1, 2},    {8, 12, 64, 64, 0, 0}, {12, 8, 60, 58, 3, 1},
        {16, 4, 8, 5, 2, 0},  {4, 8, 64, 61, 1, 2},  {20, 12, 32, 32, 0, 1},
    };
    const cf beta{-0.625f, 1.5f};
    const float beta_pair_raw[8 + 4] = {beta.re, beta.re, beta.re, beta.re, beta.im, beta.im, beta.im, beta.im};
    alignas(16) float beta_pair[8];
    std::memcpy(beta_pair, beta_pair_raw, sizeof(beta_pair));
    for (const shape &sh : shapes)
        for (const inner_member &km : inner_members) {
            const qvr_int k = km.fixed_depth ? 64 : sh.k, live = km.fixed_depth ? 64 : sh.live;
            SCOPED_TRACE(::testing::Message() << km.name << " m=" << sh.m << " n=" << sh.n << " k=" << k
                                              << " live=" << live << " pad_c=" << sh.pad_c << " shift=" << sh.shift);
            kernel_panels p(sh.m, sh.n, k, live, 100 + static_cast<uint64_t>(sh.m * sh.n + k));
            cx_shape s;
            s.m = sh.m;
            s.n = sh.n;
            s.k = 1;
            s.pad_c = sh.pad_c;
            s.place = {placement::shifted, sh.shift};
            cx_operands<float> op(s, 7);
            if (km.rule == kernel_rule::beta_zero) op.poison_c();
            for (inner_fn f : {km.sse2, km.cnr}) {
                op.reset_c();
                cgemm_args<float> g = op.model_args({1, 0}, beta);
                for (qvr_int j = 0; j < sh.n; ++j)
                    for (qvr_int i = 0; i < sh.m; ++i) {
                        running_pair<float> acc;
                        for (qvr_int l = 0; l < k; ++l) acc.step(p.a_at(i, l), p.b_at(l, j));
                        const cf old = km.rule == kernel_rule::beta_zero ? cf{0, 0} : g.c_get(i, j);
                        g.c_set(i, j, kernel_write(km.rule, acc.value(), old, beta));
                    }
                // The fixed-depth kernel does not read the depth argument.
                const qvr_int k_arg = km.fixed_depth ? 4 : k, unread = 64, ldc = op.ldc();
                f(&s.m, &s.n, &k_arg, p.a.as<float>(), p.b.as<float>(), &unread, op.c(), &ldc, p.bcast.as<float>(),
                  beta_pair);
                EXPECT_TRUE(op.matches_model());
            }
        }
}

// ---------------------------------------------------------------------------
// Unpacked routine

using centry_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                           const float *, const float *, const qvr_int *, const float *, const qvr_int *,
                           const float *, float *, const qvr_int *);

void call(centry_fn f, const cgemm_args<float> &g) {
    const float al[2] = {g.alpha.re, g.alpha.im}, be[2] = {g.beta.re, g.beta.im};
    f(&g.transa, &g.transb, &g.m, &g.n, &g.k, al, g.a, &g.lda, g.b, &g.ldb, be, g.c, &g.ldc);
}

TEST(CgemmBaselineUnpacked, EveryCaseFollowsItsFormAndScheme) {
    const char opts[] = {'N', 'T', 'C', 'n', 't', 'c'};
    struct dims {
        qvr_int m, n, k;
    };
    const dims shapes[] = {{1, 1, 1}, {3, 2, 7}, {6, 3, 10}, {5, 2, 13}, {8, 1, 17}, {4, 3, 0}, {3, 2, -3}, {9, 2, 26}};
    const cf betas[] = {{0.5f, -0.75f}, {0, 0}, {1, 0}};
    for (char ta : opts)
        for (char tb : opts)
            for (const dims &d : shapes)
                for (const cf beta : betas)
                    for (int64_t shift : {0, 2}) {
                        cx_shape s;
                        s.transa = ta;
                        s.transb = tb;
                        s.m = d.m;
                        s.n = d.n;
                        s.k = d.k;
                        s.pad_a = 1;
                        s.pad_b = 2;
                        s.pad_c = 1;
                        s.place = {placement::shifted, shift};
                        SCOPED_TRACE(cx_shape_name(s) + " beta=" + std::to_string(beta.re));
                        cx_operands<float> op(s, 3);
                        if (is_zero(beta)) op.poison_c();
                        const cf alpha{1.25f, -0.5f};
                        for (centry_fn f : {qvr::cgemm_unpacked_cnr, qvr::cgemm_unpacked_sse2}) {
                            op.reset_c();
                            model_cgemm_unpacked(op.model_args(alpha, beta));
                            call(f, op.args(alpha, beta));
                            EXPECT_TRUE(op.matches_model()) << (f == qvr::cgemm_unpacked_cnr ? "cnr" : "sse2");
                        }
                    }
}

// beta one in the dot form is a complex product (an infinite part of C gives
// NaN in the other part), while the update form leaves C to the additions.
TEST(CgemmBaselineUnpacked, DotFormBetaOneMultiplies) {
    cx_shape s;
    s.transa = 'T';
    s.m = 1;
    s.n = 1;
    s.k = 3;
    s.place = {placement::shifted, 0};
    for (char ta : {'T', 'N'}) {
        s.transa = ta;
        cx_operands<float> op(s, 9);
        cgemm_args<float> g = op.args({1, 0}, {1, 0});
        g.c_set(0, 0, {1.0f, std::numeric_limits<float>::infinity()});
        for (centry_fn f : {qvr::cgemm_unpacked_cnr, qvr::cgemm_unpacked_sse2}) {
            g.c_set(0, 0, {1.0f, std::numeric_limits<float>::infinity()});
            call(f, g);
            if (ta == 'T')
                EXPECT_TRUE(std::isnan(g.c_get(0, 0).re));
            else
                EXPECT_FALSE(std::isnan(g.c_get(0, 0).re));
            EXPECT_TRUE(std::isinf(g.c_get(0, 0).im));
        }
    }
}

}  // namespace
