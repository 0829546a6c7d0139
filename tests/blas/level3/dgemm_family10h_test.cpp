// The family-10h double-precision GEMM sub-driver (both members), its block
// sizes, packing and inner kernel.
//
// The blocked road's order is fixed: C is scaled by beta first, then every K
// block adds its own sum, started from +0 with alpha folded into A and every
// product and sum rounded, onto C in increasing k. The model replays exactly
// that, so the drivers are compared with it bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "blas/level3/dgemm_family10h.h"
#include "blas/level3/gemm_baseline.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "service/work_buffers.h"

namespace {

using namespace qvr_test;
using qvr_int = int64_t;
using driver_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                           const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                           const double *, double *, const qvr_int *);

struct member {
    const char *name;
    driver_fn driver, unpacked;
    void (*scale)(const qvr_int *, const qvr_int *, const double *, double *, const qvr_int *);
};
const member members[] = {
    {"sse2", qvr::dgemm_family10h_sse2, qvr::dgemm_unpacked_sse2, qvr::dgemm_scale_c_sse2},
    {"cnr", qvr::dgemm_family10h_cnr, qvr::dgemm_unpacked_cnr, qvr::dgemm_scale_c_cnr},
};

void call(driver_fn f, const gemm_args<double> &g) {
    const char ta[2] = {g.transa, 0}, tb[2] = {g.transb, 0};
    f(ta, tb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
}

// The blocked road's result: beta first, then one fresh sum per K block of kb.
void blocked_model(gemm_operands<double> &op, double alpha, double beta, int64_t kb) {
    model_gemm(op.model_args(alpha, beta), [&](const gemm_elem<double> &e, double c) {
        c = beta_step(c, e.beta());
        if (e.alpha() == 0.0) return c;
        for (k_block blk : k_blocks_forward(e.k(), kb)) c = e.sum(alpha_into_a, blk) + c;
        return c;
    });
}

// What the small-problem and missing-workspace roads give: C scaled by the
// path's C scaling, then the path's unpacked kernel with beta 1.
void unpacked_model(const member &mb, gemm_operands<double> &op, double alpha, double beta) {
    gemm_args<double> g = op.model_args(alpha, beta);
    if (!(beta == 1.0)) mb.scale(&g.m, &g.n, &beta, g.c, &g.ldc);
    if (alpha == 0.0) return;
    g.beta = 1.0;
    call(mb.unpacked, g);
}

TEST(DgemmFamily10h, BlockSizes) {
    struct row {
        qvr_int m, n, k, mb, nb, kb;
    };
    const row rows[] = {
        {1, 1, 5, 4, 4, 128},       {3, 5, 5, 4, 5, 128},        {129, 385, 256, 128, 384, 256},
        {128, 384, 255, 128, 384, 256}, {9, 7, 129, 12, 7, 132}, {5, 8, 257, 8, 8, 128},
        {5, 8, 258, 8, 8, 132},     {5, 8, 265, 8, 8, 132},      {5, 8, 300, 8, 8, 152},
        {5, 8, 511, 8, 8, 256},     {5, 8, 512, 8, 8, 256},      {5, 8, 1000, 8, 8, 256},
        {5, 8, 0, 8, 8, 128},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.m << "x" << r.n << "x" << r.k);
        qvr_int mb = 0, nb = 0, kb = 0, mr = 0, nr = 0, ku = 0;
        qvr::dgemm_family10h_block_sizes(&r.m, &r.n, &r.k, &mb, &nb, &kb, &mr, &nr, &ku);
        EXPECT_EQ(mb, r.mb);
        EXPECT_EQ(nb, r.nb);
        EXPECT_EQ(kb, r.kb);
        EXPECT_EQ(mr, 4);
        EXPECT_EQ(nr, 4);
        EXPECT_EQ(ku, 4);
    }
    // A size that comes in set is kept.
    const qvr_int m = 100, n = 100, k = 100;
    qvr_int mb = 20, nb = 0, kb = 8, mr = 0, nr = 0, ku = 0;
    qvr::dgemm_family10h_block_sizes(&m, &n, &k, &mb, &nb, &kb, &mr, &nr, &ku);
    EXPECT_EQ(mb, 20);
    EXPECT_EQ(nb, 100);
    EXPECT_EQ(kb, 8);
}

// Shapes around every blocking edge: the smallest blocked problem, partial
// row panels, narrow B panels of each width, row blocks 128 + 1, column blocks
// 384 + 1, and K blocks of 128 + 128 + 1, 152 + 148, 256 + 255, 256 x 3 + 232
// and a padded K block.
TEST(DgemmFamily10h, MatchesModelOverTransposesAndBlockEdges) {
    struct row {
        int64_t m, n, k, kb;
    };
    const row rows[] = {
        {3, 5, 5, 128},  {3, 5, 6, 128},   {6, 5, 9, 128},    {9, 7, 100, 128}, {7, 6, 256, 256},
        {5, 9, 257, 128}, {6, 5, 300, 152}, {5, 6, 511, 256}, {4, 5, 1000, 256}, {129, 7, 10, 128},
        {5, 385, 7, 128}, {131, 390, 5, 128},
    };
    const char trans[][2] = {{'N', 'N'}, {'n', 'T'}, {'T', 'n'}, {'C', 'c'}, {'t', 'x'}};
    for (const member &mb : members)
        for (const row &r : rows)
            for (const auto &t : trans) {
                gemm_shape s;
                s.transa = t[0];
                s.transb = t[1];
                s.m = r.m;
                s.n = r.n;
                s.k = r.k;
                s.pad_a = 1;
                s.pad_b = 2;
                s.pad_c = 3;
                // Operands against the end of their pages, then against their start.
                s.place_c.kind = (r.k % 2) ? placement::guard_before : placement::guard_after;
                SCOPED_TRACE(::testing::Message() << mb.name << " " << gemm_shape_name(s));
                gemm_operands<double> op(s, uint32_t(r.m * 31 + r.n * 7 + r.k));
                const double alpha = 0.75, beta = -1.25;
                call(mb.driver, op.args(alpha, beta));
                blocked_model(op, alpha, beta, r.kb);
                EXPECT_TRUE(op.matches_model());
                EXPECT_TRUE(op.padding_untouched());
            }
}

// The result depends only on k and the values: the two members, and operands
// moved by 8 bytes, give the same bits.
TEST(DgemmFamily10h, SameBitsForEveryMemberAndPlacement) {
    std::vector<double> first;
    for (const member &mb : members)
        for (int64_t shift : {0, 1, 3}) {
            gemm_shape s;
            s.transa = 'T';
            s.m = 11;
            s.n = 10;
            s.k = 37;
            s.place_a = {placement::shifted, shift};
            s.place_b = {placement::shifted, (shift + 1) % 2};
            s.place_c = {placement::shifted, shift};
            SCOPED_TRACE(::testing::Message() << mb.name << " shift " << shift);
            gemm_operands<double> op(s, 5);
            call(mb.driver, op.args(1.5, 0.5));
            std::vector<double> got(s.m * s.n);
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) got[i + j * s.m] = op.c()[i + j * op.ldc()];
            if (first.empty())
                first = got;
            else
                EXPECT_TRUE(same_bits(got.data(), first.data(), s.m, s.n, s.m, s.m));
        }
}

TEST(DgemmFamily10h, SpecialValues) {
    for (const member &mb : members)
        for (const auto &sc : gemm_special_cases<double>()) {
            gemm_shape s;
            s.m = 7;
            s.n = 9;
            s.k = 6;
            s.pad_c = 1;
            SCOPED_TRACE(::testing::Message() << mb.name << " " << sc.name);
            gemm_operands<double> op(s, 11);
            if (sc.poison_c) op.poison_c();
            call(mb.driver, op.args(sc.alpha, sc.beta));
            EXPECT_TRUE(special_invariant(sc, op.initial_c(), op.c(), s.m, s.n, op.ldc()));
            blocked_model(op, sc.alpha, sc.beta, 128);
            EXPECT_TRUE(op.matches_model());
            EXPECT_TRUE(op.padding_untouched());
        }
}

// Too small to block (m <= 2, n <= 4 or k <= 4), or without a workspace: C
// scaled, then the whole product from the unpacked kernel with beta 1.
TEST(DgemmFamily10h, SmallOrWithoutWorkspaceTakesTheUnpackedKernel) {
    struct row {
        int64_t m, n, k;
        bool no_buffer;
    };
    const row rows[] = {{2, 5, 5, false}, {3, 4, 5, false}, {3, 5, 4, false}, {3, 5, 0, false},
                        {6, 9, 300, true}, {3, 5, 5, true}};
    for (const member &mb : members)
        for (const row &r : rows)
            for (double beta : {0.0, 1.0, -2.0}) {
                gemm_shape s;
                s.transa = 'T';
                s.m = r.m;
                s.n = r.n;
                s.k = r.k;
                s.pad_c = 2;
                SCOPED_TRACE(::testing::Message() << mb.name << " " << gemm_shape_name(s) << " beta " << beta
                                                  << (r.no_buffer ? " no workspace" : ""));
                gemm_operands<double> op(s, 3);
                if (beta == 0.0) op.poison_c();
                {
                    std::unique_ptr<work_buffer_failure> fail;
                    if (r.no_buffer) fail = std::make_unique<work_buffer_failure>();
                    call(mb.driver, op.args(0.5, beta));
                }
                unpacked_model(mb, op, 0.5, beta);
                EXPECT_TRUE(op.matches_model());
                EXPECT_TRUE(op.padding_untouched());
            }
}

TEST(DgemmFamily10h, EmptyProblemsLeaveC) {
    for (const member &mb : members)
        for (int64_t m : {0, -1, 5})
            for (int64_t n : {0, -3, 5}) {
                if (m > 0 && n > 0) continue;
                double c[4] = {1.0, 2.0, 3.0, 4.0};
                const double alpha = 1.0, beta = 0.0, a = 1.0, b = 1.0;
                const qvr_int k = 5, ld = 1;
                mb.driver("N", "N", &m, &n, &k, &alpha, &a, &ld, &b, &ld, &beta, c, &ld);
                EXPECT_EQ(c[0], 1.0);
                EXPECT_EQ(c[3], 4.0);
            }
}

// The workspace layout: packed A on a 4096-byte boundary, the scratch 256
// bytes after the 128-byte end of mb * kb doubles, packed B on the first
// 4096-byte boundary after the scratch's room, all inside the request.
TEST(DgemmFamily10h, WorkspaceAreas) {
    struct row {
        qvr_int mb, nb, kb;
    };
    for (const row r : {row{4, 5, 128}, row{128, 384, 256}, row{12, 9, 132}})
        for (const member &m : members) {
            void *raw = nullptr;
            double *a = nullptr, *b = nullptr, *scratch = nullptr;
            if (std::strcmp(m.name, "sse2") == 0)
                qvr::dgemm_family10h_buffer_sse2(&r.mb, &r.nb, &r.kb, &raw, &a, &b, &scratch);
            else
                qvr::dgemm_family10h_buffer_cnr(&r.mb, &r.nb, &r.kb, &raw, &a, &b, &scratch);
            ASSERT_NE(raw, nullptr);
            const auto base = reinterpret_cast<uintptr_t>(raw), pa = reinterpret_cast<uintptr_t>(a),
                       pb = reinterpret_cast<uintptr_t>(b), ps = reinterpret_cast<uintptr_t>(scratch);
            const uintptr_t size = uintptr_t(((r.mb + r.nb) * 8 + 64) * r.kb + 21760);
            const uintptr_t e = (pa + uintptr_t(r.mb * r.kb * 8) + 127) & ~uintptr_t(127);
            EXPECT_EQ(base % 128, 0u);
            EXPECT_EQ(pa % 4096, 0u);
            EXPECT_LT(pa - base, 4096u);
            EXPECT_EQ(ps, e + 256);
            EXPECT_EQ(pb % 4096, 0u);
            EXPECT_GE(pb, e + uintptr_t(64 * r.kb + 768));
            EXPECT_LT(pb - (e + uintptr_t(64 * r.kb + 768)), 4096u);
            // Packed B of ceil(nb / 4) panels of 4 * kb doubles fits.
            EXPECT_LE(pb + uintptr_t(4 * r.kb * ((r.nb + 3) / 4) * 8), base + size);
            qvr::qvr_buffer_free(raw);
        }
    work_buffer_failure fail;
    const qvr_int mb = 4, nb = 5, kb = 128;
    void *raw = reinterpret_cast<void *>(1);
    double *a, *b, *scratch = reinterpret_cast<double *>(1);
    qvr::dgemm_family10h_buffer_sse2(&mb, &nb, &kb, &raw, &a, &b, &scratch);
    EXPECT_EQ(raw, nullptr);
}

// Packed layouts: panels of 4 rows (A, alpha folded in) and of 4 columns (B)
// with a narrow last B panel of w values per step, +0 in the missing rows and
// in the padding steps; the routines for stored and transposed operands give
// the same packed data.
TEST(DgemmFamily10h, PackedLayouts) {
    const int64_t kc = 6, kcr = 8, mm = 7, nn = 7, ld = 9;
    const double alpha = -0.5, nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> a(ld * ld), at(ld * ld);
    for (int64_t x = 0; x < ld * ld; ++x) a[x] = 1.0 + double(x) * 0.125;
    for (int64_t i = 0; i < ld; ++i)
        for (int64_t l = 0; l < ld; ++l) at[l + i * ld] = a[i + l * ld];  // op(A) the same from both
    struct pack_set {
        decltype(&qvr::dgemm_family10h_pack_a_n_sse2) an, at;
        decltype(&qvr::dgemm_family10h_pack_b_n_sse2) bn, bt;
    };
    const pack_set sets[] = {
        {qvr::dgemm_family10h_pack_a_n_sse2, qvr::dgemm_family10h_pack_a_t_sse2, qvr::dgemm_family10h_pack_b_n_sse2,
         qvr::dgemm_family10h_pack_b_t_sse2},
        {qvr::dgemm_family10h_pack_a_n_cnr, qvr::dgemm_family10h_pack_a_t_cnr, qvr::dgemm_family10h_pack_b_n_cnr,
         qvr::dgemm_family10h_pack_b_t_cnr},
    };
    for (const pack_set &p : sets)
        for (double al : {alpha, 1.0}) {
            const qvr_int sa = 4 * kcr + 16, sb = 4 * kcr + 8;  // strides wider than a panel
            alignas(64) double pa_n[2 * (4 * kcr + 16)], pa_t[2 * (4 * kcr + 16)];
            alignas(64) double pb_n[2 * (4 * kcr + 8)], pb_t[2 * (4 * kcr + 8)];
            for (double *d : {pa_n, pa_t}) std::fill(d, d + 2 * sa, nan);
            for (double *d : {pb_n, pb_t}) std::fill(d, d + 2 * sb, nan);
            p.an(&mm, &kc, a.data(), &ld, pa_n, &sa, &al);
            p.at(&mm, &kc, at.data(), &ld, pa_t, &sa, &al);
            p.bn(&kc, &nn, a.data(), &ld, pb_n, &sb);
            p.bt(&kc, &nn, at.data(), &ld, pb_t, &sb);
            for (int64_t t = 0; t < 2; ++t)
                for (int64_t q = 0; q < kcr; ++q)
                    for (int64_t r = 0; r < 4; ++r) {
                        const int64_t i = 4 * t + r;
                        const double want = (i < mm && q < kc) ? al * a[i + q * ld] : 0.0;
                        const double got_n = pa_n[t * sa + 4 * q + r], got_t = pa_t[t * sa + 4 * q + r];
                        EXPECT_EQ(std::memcmp(&got_n, &want, 8), 0) << "A N " << t << " " << q << " " << r;
                        EXPECT_EQ(std::memcmp(&got_t, &want, 8), 0) << "A T " << t << " " << q << " " << r;
                    }
            for (int64_t q = 0; q < kcr; ++q) {
                for (int64_t c = 0; c < 4; ++c) {  // the full panel
                    const double want = q < kc ? a[q + c * ld] : 0.0;
                    EXPECT_EQ(std::memcmp(&pb_n[4 * q + c], &want, 8), 0) << "B N " << q << " " << c;
                    EXPECT_EQ(std::memcmp(&pb_t[4 * q + c], &want, 8), 0) << "B T " << q << " " << c;
                }
                for (int64_t c = 0; c < 3; ++c) {  // the narrow panel, 3 values a step
                    const double want = q < kc ? a[q + (4 + c) * ld] : 0.0;
                    EXPECT_EQ(std::memcmp(&pb_n[sb + 3 * q + c], &want, 8), 0) << "B N narrow " << q << " " << c;
                    EXPECT_EQ(std::memcmp(&pb_t[sb + 3 * q + c], &want, 8), 0) << "B T narrow " << q << " " << c;
                }
            }
            // Nothing beyond the panels is written.
            EXPECT_TRUE(std::isnan(pa_n[4 * kcr]) && std::isnan(pa_t[sa + 4 * kcr]));
            EXPECT_TRUE(std::isnan(pb_n[4 * kcr]) && std::isnan(pb_t[sb + 3 * kcr]));
        }
}

// The inner kernel on packed operands: gaps between the panels (strides
// above 4k) hold NaN and are not read, C may sit anywhere, a -0 in C whose
// products are all zero becomes +0, and each element is C + its sum.
TEST(DgemmFamily10h, KernelOnPackedOperands) {
    using kernel_fn = decltype(&qvr::dgemm_family10h_kernel_sse2);
    const kernel_fn kernels[] = {qvr::dgemm_family10h_kernel_sse2, qvr::dgemm_family10h_kernel_cnr};
    struct row {
        qvr_int m, n, k;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (kernel_fn kern : kernels)
        for (const row r : {row{9, 7, 100}, row{1, 1, 4}, row{2, 2, 256}, row{3, 3, 8}, row{6, 5, 64},
                            row{4, 4, 36}})
            for (int64_t shift : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << r.m << "x" << r.n << "x" << r.k << " shift " << shift);
                const qvr_int ldp = 4 * r.k + 6, ldq = 4 * r.k + 4, ldc = r.m + 3;
                const int64_t panels_a = (r.m + 3) / 4, nf = r.n / 4, w = r.n % 4;
                double *pa = static_cast<double *>(std::aligned_alloc(64, (8 * (panels_a * ldp + 8) + 63) / 64 * 64));
                double *pb = static_cast<double *>(std::aligned_alloc(64, (8 * ((nf + 1) * ldq + 8) + 63) / 64 * 64));
                double *work = static_cast<double *>(std::aligned_alloc(64, (8 * (2 * 4 * r.k + 8) + 63) / 64 * 64));
                std::fill(pa, pa + panels_a * ldp + 8, nan);
                std::fill(pb, pb + (nf + 1) * ldq + 8, nan);
                auto av = [&](int64_t i, int64_t q) {  // row i of the last panel beyond m holds a value too
                    return (i * 7 + q * 3) % 11 == 0 ? 0.0 : 0.25 * double((i * 13 + q * 5) % 17) - 2.0;
                };
                auto bv = [&](int64_t q, int64_t j) { return j == 0 ? 0.0 : 0.5 * double((q * 3 + j * 11) % 13) - 3.0; };
                for (int64_t i = 0; i < 4 * panels_a; ++i)
                    for (int64_t q = 0; q < r.k; ++q) pa[(i / 4) * ldp + 4 * q + i % 4] = av(i, q);
                for (int64_t j = 0; j < r.n; ++j)
                    for (int64_t q = 0; q < r.k; ++q) {
                        const int64_t t = j / 4;
                        if (t < nf)
                            pb[t * ldq + 4 * q + j % 4] = bv(q, j);
                        else
                            pb[nf * ldq + w * q + j % 4] = bv(q, j);
                    }
                std::vector<double> cbuf(ldc * r.n + 2, 7.0);
                double *c = cbuf.data() + shift;
                for (int64_t j = 0; j < r.n; ++j)
                    for (int64_t i = 0; i < r.m; ++i) c[i + j * ldc] = (i + j) % 3 == 0 ? -0.0 : 0.5 * double(i - j);
                std::vector<double> want(cbuf);
                double *wc = want.data() + shift;
                for (int64_t j = 0; j < r.n; ++j)
                    for (int64_t i = 0; i < r.m; ++i) {
                        double s = 0.0;
                        for (int64_t q = 0; q < r.k; ++q) s = s + av(i, q) * bv(q, j);
                        wc[i + j * ldc] = s + wc[i + j * ldc];
                    }
                kern(nullptr, nullptr, &r.m, &r.n, &r.k, nullptr, pa, &ldp, pb, &ldq, nullptr, c, &ldc, work);
                EXPECT_TRUE(same_bits(cbuf.data(), want.data(), int64_t(cbuf.size()), 1, 1, 1));
                for (size_t x = 0; x < cbuf.size(); ++x)
                    if (cbuf[x] == 0.0) EXPECT_FALSE(std::signbit(cbuf[x])) << x;
                std::free(pa);
                std::free(pb);
                std::free(work);
            }
}

}  // namespace
