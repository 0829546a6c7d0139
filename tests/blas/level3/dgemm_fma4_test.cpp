// The double-precision GEMM driver of the other vendor's FMA4 processors and
// its pieces: block sizes, workspace, packing layouts, the 12 x 4 kernel, and
// both driver members against a scalar model composed over the K blocks, bit
// for bit. The kernel is built with the three-operand fused multiply-add, so
// the tests that run it need a processor with FMA and skip elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "blas/level3/dgemm_fma4.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/guard_page.h"
#include "service/work_buffers.h"
#include "baseline_gemm_model.h"

namespace {

using namespace qvr_test;

// The kernel needs AVX and FMA; the avx2 path's instructions include both.
#define REQUIRE_FMA() QVR_REQUIRE_PATH("avx2")

using dgemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                          const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                          const double *, double *, const qvr_int *);

struct member {
    const char *tag;
    dgemm_fn fn;
    bool peels;  // the baseline member's unpacked kernel and GEMV regroup sums at 16-byte boundaries
};
const member members[] = {{"sse2", qvr::dgemm_fma4_sse2, true}, {"cnr", qvr::dgemm_fma4_cnr, false}};

void call(dgemm_fn fn, const gemm_args<double> &g) {
    fn(&g.transa, &g.transb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
}

// The model's own knowledge of the K block depth.
int64_t k_block_of(int64_t k) {
    if (k <= 255) return std::max<int64_t>((k + 1) / 2 * 2, 128);
    if (k == 256 || k >= 512) return 256;
    return (k / 2 + 1) / 2 * 2;
}

// One element of C as the driver forms it.
double driver_elem(const gemm_elem<double> &e, double c, bool peels, bool no_buffer) {
    using model = baseline_gemm_model<double>;
    const auto &g = e.args();
    const int64_t m = e.m(), n = e.n(), k = e.k();
    if (!(e.beta() == 1.0)) c = beta_step(c, e.beta());
    if (e.alpha() == 0.0) return c;
    if (m < 12 || n < 4 || k < 2 || no_buffer) return model::unpacked_term(e, c, 0, k, e.i(), m, 1.0, peels);
    const int64_t m_full = m / 12 * 12, n_full = n / 4 * 4;
    if (e.j() < n_full) {
        for (const k_block blk : k_blocks_forward(k, k_block_of(k))) {
            if (e.i() < m_full)
                c = e.chain(alpha_into_a_fused, c, blk.k0, blk.end());
            else
                c = model::unpacked_term(e, c, blk.k0, blk.end(), e.i() - m_full, m - m_full, 1.0, peels);
        }
        return c;
    }
    // GEMV over all of k.
    if (!g.a_trans()) return e.chain(alpha_into_b, c, 0, k);
    const double *col = &g.a[e.i() * g.lda];
    const int64_t head = (peels && off16(col + 1)) ? 2 : 1;
    const bool wide = e.i() >= (m & ~int64_t(3));
    const lane_split split = wide ? lane_split{8, head, 8, 0, lane_split::fold_halves, false}
                                  : lane_split{2, head, 2, 0, lane_split::fold_halves, false};
    return radd(rmul(e.split_sum(plain_product, 0.0, 0, k, split), e.alpha()), c);
}

void run_model(gemm_args<double> g, bool peels, bool no_buffer) {
    if (g.m < 1 || g.n < 1) return;
    model_gemm(g, [&](const gemm_elem<double> &e, double c) { return driver_elem(e, c, peels, no_buffer); });
}

// Runs one member and the model on the same operands and expects them to agree
// bit for bit, with nothing written outside C's block.
void check(const member &mb, gemm_operands<double> &op, double alpha, double beta, bool no_buffer = false) {
    op.reset_c();
    {
        std::unique_ptr<work_buffer_failure> fail;
        if (no_buffer) fail = std::make_unique<work_buffer_failure>();
        call(mb.fn, op.args(alpha, beta));
    }
    run_model(op.model_args(alpha, beta), mb.peels, no_buffer);
    EXPECT_TRUE(op.matches_model()) << mb.tag << " " << gemm_shape_name(op.shape()) << " alpha " << alpha
                                    << " beta " << beta << (no_buffer ? " no workspace" : "");
    EXPECT_TRUE(op.padding_untouched()) << mb.tag << " " << gemm_shape_name(op.shape());
}

// ---------------------------------------------------------------------------
// Block sizes

TEST(DgemmFma4Pieces, BlockSizes) {
    struct row {
        int64_t m, n, k, mb, nb, kb;
        std::vector<int64_t> blocks;  // the K blocks that kb gives
    };
    const row rows[] = {
        {12, 4, 2, 12, 4, 128, {2}},
        {13, 3, 100, 24, 4, 128, {100}},
        {600, 6000, 129, 504, 5000, 130, {129}},
        {504, 5000, 255, 504, 5000, 256, {255}},
        {505, 4999, 256, 504, 4999, 256, {256}},
        {1, 1, 257, 12, 4, 128, {128, 128, 1}},
        {24, 8, 300, 24, 8, 150, {150, 150}},
        {24, 8, 302, 24, 8, 152, {152, 150}},
        {24, 8, 509, 24, 8, 254, {254, 254, 1}},
        {24, 8, 511, 24, 8, 256, {256, 255}},
        {24, 8, 512, 24, 8, 256, {256, 256}},
        {24, 8, 600, 24, 8, 256, {256, 256, 88}},
    };
    for (const row &r : rows) {
        qvr_int mb = 0, nb = 0, kb = 0, mr = 0, nr = 0, ku = 0;
        qvr::dgemm_fma4_block_sizes(&r.m, &r.n, &r.k, &mb, &nb, &kb, &mr, &nr, &ku);
        EXPECT_EQ(mr, 12);
        EXPECT_EQ(nr, 4);
        EXPECT_EQ(ku, 2);
        EXPECT_EQ(mb, r.mb) << "m " << r.m;
        EXPECT_EQ(nb, r.nb) << "n " << r.n;
        EXPECT_EQ(kb, r.kb) << "k " << r.k;
        std::vector<int64_t> got;
        for (qvr_int k0 = 0; k0 < r.k; k0 += kb) got.push_back(std::min<qvr_int>(kb, r.k - k0));
        EXPECT_EQ(got, r.blocks) << "k " << r.k;
        EXPECT_EQ(kb, k_block_of(r.k)) << "the driver test's model disagrees at k " << r.k;
        // A size the caller already set is kept.
        qvr_int mb2 = 36, nb2 = 8, kb2 = 64;
        qvr::dgemm_fma4_block_sizes(&r.m, &r.n, &r.k, &mb2, &nb2, &kb2, &mr, &nr, &ku);
        EXPECT_EQ(mb2, 36);
        EXPECT_EQ(nb2, 8);
        EXPECT_EQ(kb2, 64);
    }
}

// ---------------------------------------------------------------------------
// Workspace

TEST(DgemmFma4Pieces, WorkspaceAreas) {
    struct row {
        int64_t mb, nb, kw;
        bool has;
    };
    const int64_t huge = std::numeric_limits<int64_t>::max() / 4;
    const row rows[] = {{12, 4, 2, true}, {504, 5000, 258, true}, {36, 7, 130, true},
                        {0, 4, 2, false}, {12, 0, 2, false},       {12, 4, 0, false},
                        {504, 5000, huge, false}};
    for (const row &r : rows) {
        void *raw = reinterpret_cast<void *>(1);
        double *pa = reinterpret_cast<double *>(1), *pb = pa;
        qvr::dgemm_fma4_buffer(&r.mb, &r.nb, &r.kw, &raw, &pa, &pb);
        if (!r.has) {
            EXPECT_EQ(raw, nullptr) << r.mb << " " << r.nb << " " << r.kw;
            continue;
        }
        ASSERT_NE(raw, nullptr);
        const auto at = [](const void *p) { return reinterpret_cast<std::uintptr_t>(p); };
        const std::uintptr_t bytes = (r.mb + r.nb) * r.kw * 8 + 16896;
        EXPECT_EQ(at(raw) % 128, 0u);
        EXPECT_EQ(at(pa) % 4096, 0u);
        EXPECT_EQ(at(pb) % 4096, 0u);
        EXPECT_GE(at(pa), at(raw));
        EXPECT_LT(at(pa) - at(raw), 4096u);
        EXPECT_GE(at(pb), at(pa + r.mb * r.kw));
        EXPECT_LT(at(pb) - at(pa + r.mb * r.kw), 4096u);
        EXPECT_LE(at(pb + r.nb * r.kw), at(raw) + bytes);
        // Both areas are usable in full.
        std::memset(pa, 0x5a, r.mb * r.kw * 8);
        std::memset(pb, 0xa5, r.nb * r.kw * 8);
        qvr::qvr_buffer_free(raw);
    }
    {
        work_buffer_failure fail;
        const qvr_int mb = 12, nb = 4, kw = 2;
        void *raw = reinterpret_cast<void *>(1);
        double *pa = nullptr, *pb = nullptr;
        qvr::dgemm_fma4_buffer(&mb, &nb, &kw, &raw, &pa, &pb);
        EXPECT_EQ(raw, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Packing: layouts, alpha folded into A by one multiplication, +0 pad step,
// sources read in place against a guard page.

TEST(DgemmFma4Pieces, PackingLayouts) {
    struct row {
        int64_t rows, kc, pad;  // mm or nn, depth, extra leading-dimension rows
    };
    const row rows[] = {{12, 1, 0}, {12, 2, 3}, {24, 7, 1}, {36, 130, 0}, {4, 3, 5}, {8, 129, 2}};
    const double alpha = -1.0 / 3.0;
    for (const row &r : rows)
        for (bool trans : {false, true})
            for (bool is_a : {true, false}) {
                const int64_t unit = is_a ? 12 : 4;
                if (r.rows % unit) continue;
                const int64_t kpad = (r.kc + 1) / 2 * 2;
                // op(X) is rows x kc for A, kc x rows for B; stored as given.
                const bool stored_rows_first = is_a ? !trans : trans;
                const int64_t srows = stored_rows_first ? r.rows : r.kc;
                const int64_t scols = stored_rows_first ? r.kc : r.rows;
                const int64_t ld = srows + r.pad;
                gemm_array<double> src(ld * (scols - 1) + srows, placement{placement::guard_after, 0});
                for (int64_t q = 0; q < src.size(); ++q) src.data()[q] = std::ldexp(double(q % 977) + 0.5, -3);
                std::vector<double> dst(r.rows * kpad + 8, 7.0);
                const qvr_int mm = r.rows, kc = r.kc, ldv = ld;
                if (is_a)
                    (trans ? qvr::dgemm_fma4_pack_a_t : qvr::dgemm_fma4_pack_a_n)(&mm, &kc, src.data(), &ldv,
                                                                                 dst.data(), &alpha);
                else
                    (trans ? qvr::dgemm_fma4_pack_b_t : qvr::dgemm_fma4_pack_b_n)(&kc, &mm, src.data(), &ldv,
                                                                                 dst.data());
                for (int64_t s = 0; s < r.rows / unit; ++s)
                    for (int64_t l = 0; l < kpad; ++l)
                        for (int64_t u = 0; u < unit; ++u) {
                            const int64_t x = s * unit + u;  // row of op(A) or column of op(B)
                            const double got = dst[s * unit * kpad + l * unit + u];
                            double want = 0.0;
                            if (l < r.kc) {
                                const double v = stored_rows_first ? src.data()[x + l * ld] : src.data()[l + x * ld];
                                want = is_a ? alpha * v : v;
                            }
                            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                                << (is_a ? "A" : "B") << (trans ? "t" : "n") << " rows " << r.rows << " kc " << r.kc
                                << " strip " << s << " step " << l << " unit " << u;
                        }
                for (int q = 0; q < 8; ++q) EXPECT_EQ(dst[r.rows * kpad + q], 7.0) << "written past the block";
            }
}

// ---------------------------------------------------------------------------
// Kernel: every element of the block gets one fused multiply-add per step in
// increasing l onto its value; nothing outside the block is touched.

TEST(DgemmFma4Pieces, KernelAddsFusedTermsInOrder) {
    REQUIRE_FMA();
    struct row {
        int64_t mm, nn, kc, ldc_pad, c_shift;
    };
    const row rows[] = {{12, 4, 1, 0, 0}, {12, 4, 2, 1, 1}, {24, 8, 7, 3, 1}, {36, 12, 130, 0, 3}};
    for (const row &r : rows) {
        const int64_t kpad = (r.kc + 1) / 2 * 2;
        // Packed blocks as the pack routines write them, in 32-byte aligned storage.
        std::vector<double> store_a(r.mm * kpad + 4), store_b(r.nn * kpad + 4);
        double *pa = reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(store_a.data()) + 31) & ~std::uintptr_t(31));
        double *pb = reinterpret_cast<double *>((reinterpret_cast<std::uintptr_t>(store_b.data()) + 31) & ~std::uintptr_t(31));
        uint64_t state = 12345;
        auto next = [&] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return std::ldexp(double(int64_t(state >> 11) - (int64_t(1) << 52)), -52);
        };
        for (int64_t q = 0; q < r.mm * kpad; ++q) pa[q] = (q / 12) % kpad < r.kc ? next() : 0.0;
        for (int64_t q = 0; q < r.nn * kpad; ++q) pb[q] = (q / 4) % kpad < r.kc ? next() : 0.0;
        const int64_t ldc = r.mm + r.ldc_pad;
        gemm_array<double> c(ldc * r.nn + r.c_shift, placement{placement::guard_after, 0});
        for (int64_t q = 0; q < c.size(); ++q) c.data()[q] = next();
        std::vector<double> want(c.data(), c.data() + c.size());
        double *cb = c.data() + r.c_shift;
        for (int64_t j = 0; j < r.nn; ++j)
            for (int64_t i = 0; i < r.mm; ++i) {
                double &w = want[r.c_shift + i + j * ldc];
                for (int64_t l = 0; l < r.kc; ++l)
                    w = std::fma(pa[(i / 12) * 12 * kpad + 12 * l + i % 12], pb[(j / 4) * 4 * kpad + 4 * l + j % 4],
                                 w);
            }
        const qvr::dgemm_fma4_kernel_args rec{pa, pb, cb, r.mm, r.nn, r.kc, ldc};
        qvr::dgemm_fma4_kernel(&rec, nullptr);
        EXPECT_TRUE(same_bits(c.data(), want.data(), c.size(), 1, c.size(), c.size()))
            << "mm " << r.mm << " nn " << r.nn << " kc " << r.kc;
    }
}

// ---------------------------------------------------------------------------
// Drivers

const char trans_pairs[][2] = {{'N', 'N'}, {'n', 'T'}, {'T', 'n'}, {'C', 't'}, {'c', 'N'}, {'N', 'x'}};

TEST(DgemmFma4Driver, MatchesModelAroundTheBlockEdges) {
    REQUIRE_FMA();
    struct row {
        int64_t m, n, k;
    };
    // Rows around 12, columns around 4, depths around one, two and three
    // K blocks (257 gives 128, 128, 1; 511 gives 256, 255), odd depths with a
    // padded step, and the shapes too small for the kernel.
    const row rows[] = {{11, 8, 9},  {12, 3, 9},   {12, 4, 1},   {12, 4, 2},   {13, 4, 3},   {25, 7, 129},
                        {24, 5, 256}, {37, 9, 257}, {13, 6, 300}, {14, 4, 302}, {12, 8, 511}, {23, 4, 512}};
    uint32_t seed = 1;
    for (const member &mb : members)
        for (const auto &t : trans_pairs)
            for (const row &r : rows) {
                gemm_shape s;
                s.transa = t[0];
                s.transb = t[1];
                s.m = r.m;
                s.n = r.n;
                s.k = r.k;
                s.pad_a = seed % 3;
                s.pad_b = (seed + 1) % 2;
                s.pad_c = seed % 2;
                gemm_operands<double> op(s, seed++);
                check(mb, op, 0.75, -1.5);
            }
}

TEST(DgemmFma4Driver, LargeBlocksSplitRowsAndColumns) {
    REQUIRE_FMA();
    // m = 600: row blocks of 504 and 96; m = 517: 504 + 12 and one row below;
    // n = 5007: column blocks of 5000 and 4, the last three columns by GEMV.
    struct row {
        char ta, tb;
        int64_t m, n, k;
    };
    const row rows[] = {{'N', 'T', 600, 8, 5}, {'T', 'N', 517, 4, 3}, {'N', 'N', 13, 5007, 2}};
    for (const member &mb : members)
        for (const row &r : rows) {
            gemm_shape s;
            s.transa = r.ta;
            s.transb = r.tb;
            s.m = r.m;
            s.n = r.n;
            s.k = r.k;
            gemm_operands<double> op(s, 7);
            check(mb, op, -0.5, 1.0);
        }
}

TEST(DgemmFma4Driver, SpecialValues) {
    REQUIRE_FMA();
    struct row {
        int64_t m, n, k;
    };
    // Whole problem to the unpacked kernel; the blocked road with rows below
    // and columns beside the kernel's blocks.
    const row rows[] = {{11, 3, 5}, {25, 6, 7}};
    for (const member &mb : members)
        for (const auto &t : trans_pairs)
            for (const row &r : rows)
                for (const auto &sc : gemm_special_cases<double>()) {
                    gemm_shape s;
                    s.transa = t[0];
                    s.transb = t[1];
                    s.m = r.m;
                    s.n = r.n;
                    s.k = r.k;
                    s.pad_c = 1;
                    gemm_operands<double> op(s, 3);
                    if (sc.poison_c) op.poison_c();
                    check(mb, op, sc.alpha, sc.beta);
                    EXPECT_TRUE(special_invariant(sc, op.initial_c(), op.c(), r.m, r.n, op.ldc()))
                        << mb.tag << " " << sc.name << " " << gemm_shape_name(s);
                }
}

TEST(DgemmFma4Driver, GuardPagesAndShiftedOperands) {
    REQUIRE_FMA();
    const placement places[] = {{placement::guard_after, 0}, {placement::guard_before, 0}, {placement::shifted, 1},
                                {placement::shifted, 3}};
    for (const member &mb : members)
        for (const auto &t : trans_pairs)
            for (const placement &p : places) {
                gemm_shape s;
                s.transa = t[0];
                s.transb = t[1];
                s.m = 25;
                s.n = 7;
                s.k = 131;
                s.pad_a = 1;
                s.place_a = p;
                s.place_b = p;
                s.place_c = p;
                gemm_operands<double> op(s, 11);
                check(mb, op, 1.25, 0.0);
            }
}

TEST(DgemmFma4Driver, MissingWorkspaceTakesTheUnpackedKernel) {
    REQUIRE_FMA();
    for (const member &mb : members)
        for (const auto &t : trans_pairs) {
            gemm_shape s;
            s.transa = t[0];
            s.transb = t[1];
            s.m = 26;
            s.n = 9;
            s.k = 257;
            s.pad_c = 2;
            gemm_operands<double> op(s, 5);
            check(mb, op, 0.5, 2.0, true);
        }
}

// The unpacked fallback and scaling never run the kernel: small problems and
// alpha zero are right on any processor.
TEST(DgemmFma4Driver, SmallProblemsWithoutTheKernel) {
    const int64_t dims[][3] = {{11, 8, 9}, {12, 3, 9}, {12, 4, 1}, {30, 30, 30}};
    for (const member &mb : members)
        for (const auto &t : trans_pairs)
            for (const auto &d : dims) {
                gemm_shape s;
                s.transa = t[0];
                s.transb = t[1];
                s.m = d[0];
                s.n = d[1];
                s.k = d[2];
                gemm_operands<double> op(s, 9);
                // The 30 x 30 x 30 problem only with alpha zero.
                check(mb, op, d[0] == 30 ? 0.0 : 1.5, 3.0);
            }
}

}  // namespace
