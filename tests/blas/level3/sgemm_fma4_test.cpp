// The single-precision GEMM driver of the other vendor's FMA4 processors and
// its pieces: workspace, packed layouts, the kernel and the driver against a
// scalar model composed over its K blocks, bit for bit; the C scaling it
// shares with the family-10h sub-drivers; the small and no-workspace roads.
// The kernel is built with the three-operand fused multiply-add (one
// rounding, as FMA4's), so the tests that run it need a processor with AVX
// and FMA and skip elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/gemm_baseline.h"
#include "blas/level3/sgemm_fma4.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/guard_page.h"
#include "service/work_buffers.h"
#include "baseline_gemm_model.h"

namespace {

using namespace qvr_test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The kernel needs AVX and FMA; the avx2 path's instructions include both.
#define REQUIRE_FMA() QVR_REQUIRE_PATH("avx2")

void call(const gemm_args<float> &g) {
    qvr::sgemm_fma4_sse2(&g.transa, &g.transb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c,
                         &g.ldc);
}

// The model's own knowledge of the blocking (it fixes the sums).
int64_t k_block_of(int64_t k) {
    if (k <= 128) return 128;
    if (k <= 255) return k;
    if (k == 256 || k >= 512) return 256;
    return k / 2;
}
int64_t m_block_of(int64_t m) { return std::min<int64_t>((m + 23) / 24 * 24, 10000); }
int64_t n_block_of(int64_t n) { return std::min<int64_t>(std::max<int64_t>(n, 4), 512); }

// Height of the row strip that holds row r of a block of mm rows: 24 while 24
// remain, then 16, 8, 4, 2, 1 by the bits of the rest.
int64_t strip_height(int64_t r, int64_t mm) {
    const int64_t full = mm / 24 * 24;
    if (r < full) return 24;
    int64_t at = full;
    for (int64_t h = 16; h >= 1; h /= 2)
        if ((mm - full) & h) {
            if (r < at + h) return h;
            at += h;
        }
    return 0;
}

// Width of the column strip that holds column c of a block of nn columns.
int64_t strip_width(int64_t c, int64_t nn) {
    const int64_t full = nn / 4 * 4;
    if (c < full) return 4;
    if (nn - full >= 2 && c < full + 2) return 2;
    return 1;
}

// One K block's sum for an element in a block of height h and width w: one
// chain from 0, or the even and odd steps of the first 4 floor(kc / 4) in two
// chains added together, then the rest.
float block_sum(const gemm_elem<float> &e, k_block blk, int64_t h, int64_t w) {
    const bool two = !(h >= 16 || w == 2) && (w == 1 || h != 1);
    if (!two) return e.sum(alpha_into_a_fused, blk);
    lane_split ls;
    ls.lanes = 2;
    ls.unit = 4;
    ls.combine = lane_split::in_order;
    return e.split_sum(alpha_into_a_fused, 0.0f, blk.k0, blk.end(), ls);
}

// The driver's result for one element of the blocked road.
float blocked_elem(const gemm_elem<float> &e, float c) {
    const int64_t mb = m_block_of(e.m()), nb = n_block_of(e.n());
    const int64_t i0 = e.i() / mb * mb, j0 = e.j() / nb * nb;
    const int64_t h = strip_height(e.i() - i0, std::min(mb, e.m() - i0));
    const int64_t w = strip_width(e.j() - j0, std::min(nb, e.n() - j0));
    for (const k_block blk : k_blocks_forward(e.k(), k_block_of(e.k()))) c = radd(c, block_sum(e, blk, h, w));
    return c;
}

// The whole driver into the model's C: scaling, then alpha 0, the unpacked
// road (small or no workspace) on the scaled C with beta 1, or the blocks.
void driver_model(gemm_args<float> g, const float *real_c, bool no_buffer) {
    const float beta = g.beta;
    if (!(beta == 1.0f)) model_gemm(g, [&](const gemm_elem<float> &, float c) { return beta_step(c, beta); });
    if (g.alpha == 0.0f) return;
    g.beta = 1.0f;
    if (g.m < 12 || g.n < 4 || g.k < 2 || no_buffer) {
        baseline_gemm_model<float>::unpacked(g, real_c, true);
        return;
    }
    model_gemm(g, blocked_elem);
}

// Runs the driver and the model on one shape; every element bit for bit, the
// padding of C untouched, the guard pages intact.
void check_driver(const gemm_shape &s, float alpha, float beta, bool poison = false, bool no_buffer = false,
                  uint32_t seed = 1) {
    gemm_operands<float> op(s, seed);
    if (poison) op.poison_c();
    driver_model(op.model_args(alpha, beta), op.c(), no_buffer);
    call(op.args(alpha, beta));
    EXPECT_TRUE(op.matches_model()) << gemm_shape_name(s) << " alpha " << alpha << " beta " << beta;
    EXPECT_TRUE(op.padding_untouched()) << gemm_shape_name(s);
}

// Every transposition (the case bit ignored; any character but N is the
// transpose) over heights that give each strip mix (12: 8 + 4; 23: 16, 4, 2,
// 1; 47; 48: two 24s; 49), widths that give each column strip mix (4, 6, 7,
// 9) and depths up to one K block and beyond (128, 129, 255, 256, 257: 128,
// 128 and 1; 301; 511; 600: 256, 256, 88).
TEST(SgemmFma4Driver, MatchesTheModelOverItsKBlocks) {
    REQUIRE_FMA();
    const char trans[][2] = {{'N', 'N'}, {'n', 'T'}, {'t', 'n'}, {'C', 'x'}};
    struct mnk {
        int64_t m, n, k;
    };
    const mnk shapes[] = {{12, 4, 2},   {23, 7, 3},   {24, 5, 4},   {25, 6, 5},    {47, 9, 7},    {48, 8, 128},
                          {49, 4, 129}, {13, 7, 255}, {31, 6, 256}, {26, 5, 257},  {19, 4, 301},  {14, 9, 511},
                          {12, 5, 512}, {15, 4, 600}, {71, 13, 33}, {40, 11, 66}};
    uint32_t seed = 1;
    for (const auto &t : trans)
        for (const auto &d : shapes) {
            gemm_shape s;
            s.transa = t[0];
            s.transb = t[1];
            s.m = d.m;
            s.n = d.n;
            s.k = d.k;
            s.pad_a = seed % 3;
            s.pad_b = (seed + 1) % 2;
            s.pad_c = 1 + seed % 2;
            s.place_a.kind = seed % 2 ? placement::guard_after : placement::guard_before;
            s.place_c.kind = placement::shifted;
            s.place_c.shift = seed % 4;
            check_driver(s, 0.75f, seed % 3 == 0 ? 1.0f : -1.5f, false, false, seed);
            ++seed;
        }
}

// Row blocks of 10000 and 1 (B packed twice per K block) and column blocks
// of 512 and 488.
TEST(SgemmFma4Driver, RowAndColumnBlockEdges) {
    REQUIRE_FMA();
    for (const auto &d : {gemm_shape{'N', 'N', 10001, 4, 3}, gemm_shape{'T', 'N', 10001, 5, 2},
                          gemm_shape{'N', 'T', 12, 1000, 3}, gemm_shape{'T', 'T', 13, 1000, 5}})
        check_driver(d, -1.25f, 0.5f);
}

// The scalar and C-content cases: beta 0 over NaN and Inf in C, beta NaN,
// alpha 0 and -0, alpha NaN, on the blocked road and on the small one.
TEST(SgemmFma4Driver, SpecialScalars) {
    REQUIRE_FMA();
    for (const gemm_shape &s : {gemm_shape{'N', 'T', 29, 7, 9}, gemm_shape{'T', 'N', 11, 3, 1}})
        for (const auto &sc : gemm_special_cases<float>()) {
            gemm_operands<float> op(s, 5);
            if (sc.poison_c) op.poison_c();
            std::vector<float> before(op.c(), op.c() + op.ldc() * s.n);
            driver_model(op.model_args(sc.alpha, sc.beta), op.c(), false);
            call(op.args(sc.alpha, sc.beta));
            EXPECT_TRUE(op.matches_model()) << sc.name << " " << gemm_shape_name(s);
            EXPECT_TRUE(special_invariant(sc, before.data(), op.c(), s.m, s.n, op.ldc())) << sc.name;
            EXPECT_TRUE(op.padding_untouched()) << sc.name;
        }
}

// Below 12 rows, 4 columns or 2 steps the unpacked kernel takes the whole
// problem on the scaled C: no workspace is asked for, so nothing is reported
// even while every allocation fails.
TEST(SgemmFma4Driver, SmallProblemsTakeTheUnpackedKernel) {
    const gemm_shape shapes[] = {{'N', 'N', 11, 9, 9}, {'T', 'N', 30, 3, 9}, {'N', 'T', 30, 9, 1},
                                 {'T', 'T', 30, 9, 0}, {'N', 'N', 1, 1, 5}};
    for (const auto &s : shapes)
        for (float beta : {0.0f, 1.0f, -2.0f}) {
            work_buffer_failure fail;
            CaptureStdout();
            check_driver(s, 1.5f, beta, beta == 0.0f);
            EXPECT_EQ(GetCapturedStdout(), "") << gemm_shape_name(s);
        }
}

// A workspace that can't be had is reported as the work-memory error under
// "xdgemm" (no handler is installed here, so the catalogue message is
// printed), and the unpacked kernel still delivers the product.
TEST(SgemmFma4Driver, FailedWorkspaceReportsAndFallsBack) {
    for (const gemm_shape &s : {gemm_shape{'N', 'N', 40, 9, 20}, gemm_shape{'T', 'T', 12, 4, 300}}) {
        work_buffer_failure fail;
        CaptureStdout();
        check_driver(s, -0.5f, 2.0f, false, true);
        EXPECT_EQ(GetCapturedStdout(), "\nVorpa QVR INTERNAL ERROR: Not enough work memory in function xdgemm\n");
    }
}

// ---------------------------------------------------------------------------
// Pieces.

// The kernel alone on blocks of every strip height (mm 1 to 50) and column
// strip mix, depths around the four-step unroll, packed by the adapters of
// both transpositions; C shifted by one float so nothing is aligned.
TEST(SgemmFma4Kernel, EveryBlockShapeMatchesItsOrder) {
    REQUIRE_FMA();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int64_t mm = 1; mm <= 50; ++mm)
        for (int64_t nn : {1, 2, 3, 4, 5, 6, 7, 8})
            for (int64_t kc : {1, 2, 3, 4, 5, 7, 8, 9, 17}) {
                const bool ta = (mm + kc) % 2, tb = (nn + kc) % 2;
                const int64_t lda = (ta ? kc : mm) + 1, ldb = (tb ? nn : kc) + 2, ldc = mm + 1;
                std::vector<float> a(lda * (ta ? mm : kc)), b(ldb * (tb ? kc : nn));
                std::vector<float> c(ldc * nn + 1), want;
                for (auto &x : a) x = std::ldexp(u(rng), (int)(rng() % 9) - 4);
                for (auto &x : b) x = std::ldexp(u(rng), (int)(rng() % 9) - 4);
                for (auto &x : c) x = u(rng);
                want = c;
                const float alpha = -1.75f;
                guarded_buffer pa(static_cast<size_t>(mm * kc) * 4), pb(static_cast<size_t>(nn * kc) * 4);
                if (ta)
                    qvr::sgemm_fma4_pack_a_t(&mm, &kc, a.data(), &lda, pa.as<float>(), nullptr, &alpha);
                else
                    qvr::sgemm_fma4_pack_a_n(&mm, &kc, a.data(), &lda, pa.as<float>(), nullptr, &alpha);
                if (tb)
                    qvr::sgemm_fma4_pack_b_t(&kc, &nn, b.data(), &ldb, pb.as<float>(), nullptr);
                else
                    qvr::sgemm_fma4_pack_b_n(&kc, &nn, b.data(), &ldb, pb.as<float>(), nullptr);
                qvr::sgemm_fma4_kernel(&mm, &nn, &kc, nullptr, pa.as<float>(), pb.as<float>(), c.data() + 1, ldc);
                gemm_args<float> g;
                g.transa = ta ? 'T' : 'N';
                g.transb = tb ? 'T' : 'N';
                g.m = mm;
                g.n = nn;
                g.k = kc;
                g.alpha = alpha;
                g.a = a.data();
                g.lda = lda;
                g.b = b.data();
                g.ldb = ldb;
                g.c = want.data() + 1;
                g.ldc = ldc;
                model_gemm(g, [&](const gemm_elem<float> &e, float cv) {
                    return radd(cv, block_sum(e, {0, kc}, strip_height(e.i(), mm), strip_width(e.j(), nn)));
                });
                ASSERT_TRUE(same_bits(c.data(), want.data(), ldc, nn, ldc, ldc))
                    << "mm " << mm << " nn " << nn << " kc " << kc;
            }
}

// The packed layouts: A strips of 24, then 16, 8, 4, 2, 1 by the bits of the
// rest, h floats a step, alpha * op(A) with one rounding; B strips of 4, 2, 1
// columns, w floats a step, copied exactly; no padding (the buffers end at
// inaccessible pages).
TEST(SgemmFma4Pack, LayoutsAreStripsBackToBack) {
    const float alpha = 3.0f;
    for (int64_t mm : {1, 12, 23, 24, 47, 61})
        for (int64_t kc : {1, 3, 6})
            for (bool t : {false, true}) {
                const int64_t lda = (t ? kc : mm) + 3;
                std::vector<float> a(lda * (t ? mm : kc));
                for (size_t x = 0; x < a.size(); ++x) a[x] = 0.1f * static_cast<float>(x) - 7.0f;
                guarded_buffer dst(static_cast<size_t>(mm * kc) * 4);
                float *p = dst.as<float>();
                if (t)
                    qvr::sgemm_fma4_pack_a_t(&mm, &kc, a.data(), &lda, p, nullptr, &alpha);
                else
                    qvr::sgemm_fma4_pack_a_n(&mm, &kc, a.data(), &lda, p, nullptr, &alpha);
                int64_t at = 0;
                for (int64_t i = 0; i < mm;) {
                    const int64_t h = strip_height(i, mm);
                    for (int64_t l = 0; l < kc; ++l)
                        for (int64_t r = 0; r < h; ++r) {
                            const float v = t ? a[l + (i + r) * lda] : a[i + r + l * lda];
                            ASSERT_EQ(p[at + h * l + r], alpha * v) << "mm " << mm << " row " << i + r;
                        }
                    at += h * kc;
                    i += h;
                }
            }
    for (int64_t nn : {1, 2, 3, 4, 5, 6, 7, 11})
        for (int64_t kc : {1, 4})
            for (bool t : {false, true}) {
                const int64_t ldb = (t ? nn : kc) + 1;
                std::vector<float> b(ldb * (t ? kc : nn));
                for (size_t x = 0; x < b.size(); ++x) b[x] = x % 5 == 4 ? -0.0f : 1.0f / (1.0f + x);
                guarded_buffer dst(static_cast<size_t>(nn * kc) * 4);
                float *p = dst.as<float>();
                if (t)
                    qvr::sgemm_fma4_pack_b_t(&kc, &nn, b.data(), &ldb, p, nullptr);
                else
                    qvr::sgemm_fma4_pack_b_n(&kc, &nn, b.data(), &ldb, p, nullptr);
                int64_t at = 0;
                for (int64_t j = 0; j < nn;) {
                    const int64_t w = strip_width(j, nn);
                    for (int64_t l = 0; l < kc; ++l)
                        for (int64_t c = 0; c < w; ++c) {
                            const float v = t ? b[j + c + l * ldb] : b[l + (j + c) * ldb];
                            ASSERT_TRUE(same_bits(&p[at + w * l + c], &v, 1, 1, 1, 1)) << "nn " << nn;
                        }
                    at += w * kc;
                    j += w;
                }
            }
}

// The workspace: the A area at the block's first 4096-byte boundary, the B
// area at the first one after mb * kb floats, room for 2 * nb * kb floats
// behind it; nothing allocated when a size is 0.
TEST(SgemmFma4Buffer, AreasOnPageBoundariesInsideTheBlock) {
    struct sizes {
        qvr_int mb, nb, kb;
    };
    for (const sizes &z : {sizes{24, 4, 128}, sizes{10000, 512, 256}, sizes{48, 7, 129}}) {
        void *raw = nullptr;
        float *a = nullptr, *b = nullptr;
        qvr::sgemm_fma4_buffer(&z.mb, &z.nb, &z.kb, &raw, &a, &b);
        ASSERT_NE(raw, nullptr);
        const uintptr_t r = reinterpret_cast<uintptr_t>(raw), pa = reinterpret_cast<uintptr_t>(a),
                        pb = reinterpret_cast<uintptr_t>(b);
        const uintptr_t end = r + static_cast<uintptr_t>((z.nb * 8 + z.mb * 4) * z.kb + 16896);
        EXPECT_EQ(pa % 4096, 0u);
        EXPECT_EQ(pb % 4096, 0u);
        EXPECT_GE(pa, r);
        EXPECT_LT(pa - r, 4096u);
        EXPECT_GE(pb, pa + 4 * z.mb * z.kb);
        EXPECT_LT(pb - (pa + 4 * z.mb * z.kb), 4096u);
        EXPECT_LE(pb + 8 * z.nb * z.kb, end);
        // The areas are usable end to end.
        std::memset(a, 0x5a, static_cast<size_t>(4 * z.mb * z.kb));
        std::memset(b, 0x5a, static_cast<size_t>(8 * z.nb * z.kb));
        qvr::qvr_buffer_free(raw);
    }
    const qvr_int zero = 0, some = 24;
    void *raw = &raw;
    float *a, *b;
    qvr::sgemm_fma4_buffer(&zero, &some, &some, &raw, &a, &b);
    EXPECT_EQ(raw, nullptr);
}

// The block sizes: mr 24, nr 4, ku 1; mb, nb and kb from the sizes, each only
// when it comes in as 0.
TEST(SgemmFma4Blocks, SizesFromTheProblem) {
    struct row {
        qvr_int m, n, k, mb, nb, kb;
    };
    const row rows[] = {{1, 1, 1, 24, 4, 128},         {25, 5, 128, 48, 5, 128},   {9999, 511, 129, 10000, 511, 129},
                        {10001, 513, 255, 10000, 512, 255}, {24, 4, 256, 24, 4, 256}, {24, 4, 257, 24, 4, 128},
                        {24, 4, 301, 24, 4, 150},       {24, 4, 511, 24, 4, 255},   {24, 4, 512, 24, 4, 256},
                        {24, 4, 600, 24, 4, 256}};
    for (const row &r : rows) {
        qvr_int mb = 0, nb = 0, kb = 0, mr = 0, nr = 0, ku = 0;
        qvr::sgemm_fma4_block_sizes(&r.m, &r.n, &r.k, &mb, &nb, &kb, &mr, &nr, &ku);
        EXPECT_EQ(mb, r.mb) << r.m;
        EXPECT_EQ(nb, r.nb) << r.n;
        EXPECT_EQ(kb, r.kb) << r.k;
        EXPECT_EQ(mr, 24);
        EXPECT_EQ(nr, 4);
        EXPECT_EQ(ku, 1);
        EXPECT_EQ(kb, k_block_of(r.k));
        mb = 7, nb = 9, kb = 11;
        qvr::sgemm_fma4_block_sizes(&r.m, &r.n, &r.k, &mb, &nb, &kb, &mr, &nr, &ku);
        EXPECT_EQ(mb, 7);
        EXPECT_EQ(nb, 9);
        EXPECT_EQ(kb, 11);
    }
}

// The C scaling of both members: +0 without reading C for beta 0 of either
// sign (NaN and Inf in C vanish), one multiplication per element otherwise
// (beta 1 and NaN included), whatever the alignment of C; nothing for empty
// blocks; the padding rows untouched.
TEST(SgemmScaleC, OneMultiplicationPerElementOrZeros) {
    using scale_fn = void (*)(const qvr_int *, const qvr_int *, const float *, float *, const qvr_int *);
    const scale_fn members[] = {qvr::sgemm_scale_c_sse2, qvr::sgemm_scale_c_cnr};
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float vals[] = {1.5f, -0.0f, nan, inf, -3.0f, 1e-40f, 7.25f};
    for (scale_fn fn : members)
        for (float beta : {0.0f, -0.0f, 1.0f, -2.5f, nan, 1e30f})
            for (qvr_int m : {0, 1, 3, 4, 9, 17, 33})
                for (qvr_int n : {0, 1, 3, 4, 6})
                    for (int shift : {0, 1, 3}) {
                        const qvr_int ldc = m + 2;
                        std::vector<float> store(static_cast<size_t>(ldc * n + shift + 1));
                        for (size_t x = 0; x < store.size(); ++x) store[x] = vals[x % 7];
                        const std::vector<float> before = store;
                        float *c = store.data() + shift;
                        fn(&m, &n, &beta, c, &ldc);
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < ldc; ++i) {
                                const float old = before[shift + i + j * ldc];
                                const float want = i >= m ? old : beta == 0.0f ? 0.0f : old * beta;
                                ASSERT_TRUE(same_bits(&c[i + j * ldc], &want, 1, 1, 1, 1))
                                    << "beta " << beta << " m " << m << " n " << n << " (" << i << ", " << j << ")";
                            }
                    }
}

}  // namespace
