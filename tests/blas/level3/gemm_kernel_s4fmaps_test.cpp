// The many-core single-real pair built on the four-step fused multiply-add,
// called directly: bit for bit against the scalar model of its layouts
// (tests/common/gemm_micro_model.h), against the generic kernel of the same
// pair and against the plain many-core pair fed the same product with B in the
// plain layout, over every row panel height (16, 8, 4, 2, 1), every column
// tile width (28, 16, 8, 4, 2, 1) and the depths where the K loop changes its
// course (the remainder steps of 4, 2 and 1, and the ends of the three phases
// of the eight-step iterations); beta zero never reads C; nothing outside the
// block is written and nothing outside the packed panels is read. And the
// whole single many-core member on a processor that reports the four-step
// instructions, whose blocked road runs on this pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/gemm_road.h"
#include "blas/level3/kernels/gemm_microkernel.h"
#include "blas/level3/level3_dispatch.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_micro_model.h"
#include "common/gemm_model.h"
#include "common/guard_page.h"
#include "dispatch/dispatch_fixture.h"

namespace {

using qvr_test::micro_layout;
using qvr_test::micro_rule;
using qvr_test::nan_rule;

using kernel_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const float*, const float*,
                           const float*, float*, qvr_int);

struct kernel_pair {
    const char* name;
    kernel_fn general, beta0;
    kernel_fn get(bool b0) const { return b0 ? beta0 : general; }
};

const kernel_pair four_step{"sgemm_kernel_4fmaps_avx512m", qvr::sgemm_kernel_4fmaps_avx512m,
                            qvr::sgemm_kernel_b0_4fmaps_avx512m};
const kernel_pair generic{"sgemm_kernel_4fmaps_generic_avx512m", qvr::sgemm_kernel_4fmaps_generic_avx512m,
                          qvr::sgemm_kernel_b0_4fmaps_generic_avx512m};
const kernel_pair plain{"sgemm_kernel_avx512m", qvr::sgemm_kernel_avx512m, qvr::sgemm_kernel_b0_avx512m};

constexpr int mr = 16, nr = 28;

// A product of the given shape: A (m x k) and B (k x n) of mixed sign and
// magnitude, so that any change of order shows in the last bits; packed A,
// packed B in the grouped and in the plain layout, each exactly as long as its
// data; C of n columns of ldc values and one more column, with negative zeros,
// NaNs and infinities among its values.
struct product {
    qvr_int m, n, k, ldc;
    std::vector<float> a, b, pa, pb, pb_plain, c;

    product(qvr_int m_, qvr_int n_, qvr_int k_, qvr_int ldc_, std::mt19937_64& rng) : m(m_), n(n_), k(k_), ldc(ldc_) {
        a = values(rng, static_cast<std::size_t>(m * k));
        b = values(rng, static_cast<std::size_t>(k * n));
        pa = qvr_test::pack_micro_a(a.data(), m, m, k, mr);
        pb = qvr_test::pack_micro_b(b.data(), k, k, n, nr, micro_layout::grouped4);
        pb_plain = qvr_test::pack_micro_b(b.data(), k, k, n, nr, micro_layout::plain);
        c = values(rng, static_cast<std::size_t>(ldc * (n + 1)));
        for (std::size_t i = 0; i < c.size(); i += 7) c[i] = -0.0f;
        for (std::size_t i = 5; i < c.size(); i += 29) c[i] = std::numeric_limits<float>::quiet_NaN();
        for (std::size_t i = 11; i < c.size(); i += 31) c[i] = -std::numeric_limits<float>::infinity();
    }

    static std::vector<float> values(std::mt19937_64& rng, std::size_t count) {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::uniform_int_distribution<int> e(-6, 6);
        std::vector<float> v(count);
        for (auto& x : v) x = static_cast<float>(std::ldexp(u(rng), e(rng)));
        return v;
    }

    // C before a call: for beta zero, NaN over the whole block.
    std::vector<float> c_before(bool beta0) const {
        std::vector<float> out = c;
        if (beta0)
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < m; ++i) out[i + j * ldc] = std::numeric_limits<float>::quiet_NaN();
        return out;
    }

    std::vector<float> run(const kernel_pair& kp, bool beta0, const std::vector<float>& packed_b) const {
        std::vector<float> out = c_before(beta0);
        // The plain many-core pair reads up to 256 bytes past packed A (values
        // it never uses), as the workspace allows; give it that room here.
        std::vector<float> padded_a = pa;
        padded_a.resize(pa.size() + 64, std::numeric_limits<float>::quiet_NaN());
        kp.get(beta0)(&m, &n, &k, nullptr, padded_a.data(), packed_b.data(), out.data(), ldc);
        return out;
    }
};

// The four-step pair against the model, the generic pair and the plain pair,
// both members. Where C holds a NaN the general member's result is NaN,
// whichever payload the addition passes on: any NaN matches any NaN;
// everything else, outside the block included, to the bit.
void check_product(const product& p, const std::string& where) {
    for (bool beta0 : {false, true}) {
        const std::string what = where + (beta0 ? " (beta zero)" : "");
        const std::vector<float> got = p.run(four_step, beta0, p.pb);
        std::vector<float> want = p.c_before(beta0);
        qvr_test::micro_model(micro_rule::one_chain, mr, nr, micro_layout::grouped4, beta0, p.m, p.n, p.k,
                              p.pa.data(), p.pb.data(), want.data(), p.ldc);
        ASSERT_TRUE(qvr_test::same_values<float>(got.data(), want.data(), got.size(), nan_rule::any))
            << "model, " << what;
        const std::vector<float> gen = p.run(generic, beta0, p.pb);
        ASSERT_TRUE(qvr_test::same_values<float>(got.data(), gen.data(), got.size(), nan_rule::any))
            << generic.name << ", " << what;
        const std::vector<float> pl = p.run(plain, beta0, p.pb_plain);
        ASSERT_TRUE(qvr_test::same_values<float>(got.data(), pl.data(), got.size(), nan_rule::any))
            << plain.name << ", " << what;
        if (beta0) {
            for (qvr_int j = 0; j < p.n; ++j)
                for (qvr_int i = 0; i < p.m; ++i)
                    ASSERT_FALSE(std::isnan(got[i + j * p.ldc])) << "read C at " << i << "," << j << ", " << what;
        }
    }
}

std::string shape_text(qvr_int m, qvr_int n, qvr_int k, qvr_int ldc) {
    return "m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" + std::to_string(k) +
           " ldc=" + std::to_string(ldc);
}

// m = 31 runs every row panel height once (16, 8, 4, 2, 1) and n = 59 every
// column tile width once (28, 16, 8, 4, 2, 1).
constexpr qvr_int all_heights = 31, all_widths = 59;

// Every row count up to a full panel and past it, against a block of every
// tile width; every column count up to a full tile and past it, against a
// block of every height; for each depth of the remainder steps of 4, 2 and 1
// and a few iterations of eight.
TEST(SgemmKernel4Fmaps, MatchesModelGenericAndPlainPairOverEveryTileShape) {
    QVR_REQUIRE_PATH("avx512m");
    std::mt19937_64 rng(0x4f4a);
    struct shape {
        qvr_int m, n;
    };
    std::vector<shape> shapes;
    for (qvr_int m = 1; m <= mr; ++m) shapes.push_back({m, all_widths});
    for (qvr_int m : {17, 24, 32, 33, 40, 47}) shapes.push_back({m, all_widths});
    for (qvr_int n = 1; n <= nr; ++n) shapes.push_back({all_heights, n});
    for (qvr_int n : {29, 44, 56, 57, 84}) shapes.push_back({all_heights, n});
    for (qvr_int k : {0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 140})
        for (const shape& s : shapes) {
            // An odd leading dimension a few rows past the block.
            const qvr_int ldc = s.m + 3;
            check_product(product(s.m, s.n, k, ldc, rng), shape_text(s.m, s.n, k, ldc));
            if (::testing::Test::HasFatalFailure()) return;
        }
}

// The eight-step iterations of a tile run in three phases whose lengths
// depend on the tile width (7 iterations at 28 columns, 4 at 16, 2 at 8, 1 at
// 4, none at 2 and 1): depths where phases are empty, exactly full, one past
// full, and the strategy layer's K block of 432, each with and without the
// remainder steps.
TEST(SgemmKernel4Fmaps, SameBitsAcrossTheKLoopPhases) {
    QVR_REQUIRE_PATH("avx512m");
    std::mt19937_64 rng(0x8a5e);
    for (qvr_int iters : {2, 4, 7, 8, 10, 13, 14, 15, 20, 54})
        for (qvr_int rest : {0, 7}) {
            const qvr_int k = 8 * iters + rest;
            for (qvr_int m : {qvr_int(16), all_heights}) {
                check_product(product(m, all_widths, k, m, rng), shape_text(m, all_widths, k, m));
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
}

// Packed A, packed B and a dense C block (ldc = m) each ending right before
// an inaccessible page, then each starting right after one: the kernels read
// nothing past either end of a packed operand and touch nothing outside the
// block. The row counts end on each of the narrow panels (m = 31 on the
// 1-row panel, 40 on the 8-row panel, 20 on the 4-row one); the depths cover
// every remainder step with and without full iterations.
TEST(SgemmKernel4Fmaps, StaysInsideTheBlockAndThePanels) {
    QVR_REQUIRE_PATH("avx512m");
    std::mt19937_64 rng(0x9a4d);
    using gb = qvr_test::guarded_buffer;
    for (qvr_int m : {31, 40, 20, 1})
        for (qvr_int n : {all_widths, qvr_int(29), qvr_int(1)})
            for (qvr_int k : {0, 1, 2, 5, 8, 71}) {
                const product p(m, n, k, m, rng);
                for (auto side : {gb::guard_after, gb::guard_before}) {
                    gb ga(p.pa.size() * sizeof(float), side), gbb(p.pb.size() * sizeof(float), side);
                    if ((ga.size()) != 0) std::memcpy(ga.data(), p.pa.data(), ga.size());
                    if ((gbb.size()) != 0) std::memcpy(gbb.data(), p.pb.data(), gbb.size());
                    for (bool beta0 : {false, true}) {
                        std::vector<float> want(p.c.begin(), p.c.begin() + m * n);
                        gb gc(want.size() * sizeof(float), side);
                        if ((gc.size()) != 0) std::memcpy(gc.data(), want.data(), gc.size());
                        qvr_test::micro_model(micro_rule::one_chain, mr, nr, micro_layout::grouped4, beta0, m, n, k,
                                              p.pa.data(), p.pb.data(), want.data(), m);
                        four_step.get(beta0)(&m, &n, &k, nullptr, ga.as<float>(), gbb.as<float>(), gc.as<float>(), m);
                        ASSERT_TRUE(qvr_test::same_values<float>(gc.data(), want.data(), want.size(), nan_rule::any))
                            << shape_text(m, n, k, m) << (side == gb::guard_after ? " guard after" : " guard before")
                            << (beta0 ? " beta zero" : "");
                    }
                }
            }
}

// m = 0 or n = 0: nothing is read (null panels) and nothing is written.
TEST(SgemmKernel4Fmaps, EmptyBlockTouchesNothing) {
    QVR_REQUIRE_PATH("avx512m");
    const qvr_int sizes[][2] = {{0, 5}, {5, 0}, {0, 0}, {0, 40}, {40, 0}};
    for (auto& s : sizes) {
        const qvr_int m = s[0], n = s[1], k = 9;
        std::vector<float> c(64, std::numeric_limits<float>::quiet_NaN());
        for (std::size_t i = 0; i < c.size(); i += 2) c[i] = -0.0f;
        const std::vector<float> before = c;
        four_step.general(&m, &n, &k, nullptr, nullptr, nullptr, c.data(), 8);
        four_step.beta0(&m, &n, &k, nullptr, nullptr, nullptr, c.data(), 8);
        ASSERT_TRUE(qvr_test::same_values<float>(c.data(), before.data(), c.size())) << "m=" << m << " n=" << n;
    }
}

// The whole member sgemm_avx512m on a scripted many-core processor with the
// four-step instructions: its blocked road packs B in the grouped layout, cuts
// K into blocks of at most 432 steps (multiples of four; the last one takes
// what is left, so the pair and single blocks of packed B occur), multiplies
// with this pair and adds each block's fresh chain onto C. Every element is
// checked against that composition, with alpha in the packed A values.
class SgemmKernel4FmapsMember : public qvr_test::DispatchStateTest {};

std::vector<qvr_test::k_block> four_step_k_blocks(qvr_int k) {
    // The K block of the four-step set: up to 336 steps one block of at least
    // 128, below 864 half of K, else 432; rounded up to a multiple of four.
    qvr_int kb = k <= 336 ? (k < 128 ? 128 : k) : k < 864 ? k / 2 : 432;
    kb = (kb + 3) / 4 * 4;
    return qvr_test::k_blocks_forward(k, kb);
}

int32_t last_road = 0;
void note_road(int32_t road) { last_road = road; }

TEST_F(SgemmKernel4FmapsMember, BlockedRoadComposesOneChainPerKBlock) {
    QVR_REQUIRE_PATH("avx512m");
    use(qvr_test::make_cpu(qvr_test::cpu_kind::manycore_e1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct member_case {
        char ta, tb;
        qvr_int m, n, k;
        float alpha, beta;
    };
    // 203 rows: 12 panels of 16, then 8, 2 and 1; 197 columns: 7 tiles of 28
    // and one column. K of 501 cuts blocks of 252 and 249, 1003 blocks of 432,
    // 432 and 139.
    const member_case cases[] = {
        {'N', 'N', 203, 197, 100, 1.0f, 0.0f},  {'N', 'T', 203, 197, 501, -0.5f, 1.0f},
        {'T', 'N', 203, 197, 1003, 1.0f, nan},  {'T', 'T', 203, 197, 501, 1.5f, 0.5f},
        {'N', 'N', 131, 345, 1003, 1.0f, -1.0f},
    };
    for (const member_case& mc : cases) {
        qvr_test::gemm_shape s;
        s.transa = mc.ta;
        s.transb = mc.tb;
        s.m = mc.m;
        s.n = mc.n;
        s.k = mc.k;
        s.pad_c = 1;
        qvr_test::gemm_operands<float> ops(s, 23);
        const qvr_test::gemm_args<float> g = ops.args(mc.alpha, mc.beta);
        const std::vector<float> c0(ops.initial_c(), ops.initial_c() + g.ldc * (g.n - 1) + g.m);
        last_road = 0;
        __atomic_store_n(&qvr::gemm_road_seam, &note_road, __ATOMIC_RELAXED);
        qvr::sgemm_avx512m(&g.transa, &g.transb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c,
                           &g.ldc);
        __atomic_store_n(&qvr::gemm_road_seam, static_cast<qvr::gemm_road_observer>(nullptr), __ATOMIC_RELAXED);
        const std::string what = std::string(1, mc.ta) + mc.tb + " " + shape_text(mc.m, mc.n, mc.k, g.ldc);
        ASSERT_EQ(last_road, qvr::gemm_road_blocked) << what;
        const std::vector<qvr_test::k_block> blocks = four_step_k_blocks(mc.k);
        for (qvr_int j = 0; j < g.n; ++j)
            for (qvr_int i = 0; i < g.m; ++i) {
                const qvr_test::gemm_elem<float> e(g, i, j);
                float c = c0[i + j * g.ldc];
                if (!(mc.beta == 0.0f) && !(mc.beta == 1.0f)) c = c * mc.beta;
                bool first = true;
                for (const qvr_test::k_block& blk : blocks) {
                    const float sum = e.sum(qvr_test::alpha_into_a_fused, blk);
                    c = first && mc.beta == 0.0f ? sum : sum + c;
                    first = false;
                }
                ASSERT_TRUE(qvr_test::same_bits(g.c[i + j * g.ldc], c, nan_rule::any))
                    << what << " at " << i << "," << j << ": got " << qvr_test::bits_text(g.c[i + j * g.ldc])
                    << ", want " << qvr_test::bits_text(c);
            }
        ASSERT_TRUE(ops.padding_untouched()) << what;
    }
}

}  // namespace
