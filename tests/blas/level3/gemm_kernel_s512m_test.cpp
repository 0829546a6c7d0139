// The single-precision micro-kernel pair of the many-core path, called
// directly, where its own plan could go wrong: the three K-loop stretches and
// the single steps after them (every k mod 8, group counts around each
// stretch boundary), every row block and column block in one block, the A
// look-ahead that loads past the end of packed A (its lanes must never reach
// C, and it must stay within the stated slack), and C written in exactly the
// block's elements. The oracle is the scalar model of one fused chain per
// element (tests/common/gemm_micro_model.h); the generic kernel of the path
// must agree with it too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/kernels/gemm_microkernel.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/gemm_micro_model.h"
#include "common/guard_page.h"

namespace {

using qvr_test::micro_layout;
using qvr_test::micro_rule;
using qvr_test::nan_rule;

using kernel_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const float*, const float*, const float*,
                           float*, qvr_int);

constexpr int MR = 16, NR = 28;
const float nan_f = std::numeric_limits<float>::quiet_NaN();

kernel_fn member(bool beta0) { return beta0 ? qvr::sgemm_kernel_b0_avx512m : qvr::sgemm_kernel_avx512m; }
kernel_fn generic(bool beta0) {
    return beta0 ? qvr::sgemm_kernel_b0_generic_avx512m : qvr::sgemm_kernel_generic_avx512m;
}

std::vector<float> random_values(std::mt19937_64& rng, std::size_t count) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-6, 6);
    std::vector<float> v(count);
    for (auto& x : v) x = static_cast<float>(std::ldexp(u(rng), e(rng)));
    return v;
}

// C before a call: random values with negative zeros, NaNs and infinities,
// and NaN over the whole block before a beta-zero call.
std::vector<float> c_before(std::mt19937_64& rng, qvr_int m, qvr_int n, qvr_int ldc, std::size_t size, bool beta0) {
    std::vector<float> c = random_values(rng, size);
    for (std::size_t i = 0; i < c.size(); i += 7) c[i] = -0.0f;
    for (std::size_t i = 5; i < c.size(); i += 29) c[i] = nan_f;
    for (std::size_t i = 11; i < c.size(); i += 31) c[i] = -std::numeric_limits<float>::infinity();
    if (beta0)
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) c[static_cast<std::size_t>(i + j * ldc)] = nan_f;
    return c;
}

std::string shape_text(qvr_int m, qvr_int n, qvr_int k, bool beta0) {
    return "m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" + std::to_string(k) +
           (beta0 ? " (beta zero)" : "");
}

// Every row block (16, 16, 8, 4, 2, 1 rows) and every column block (28, 28,
// 16, 8, 2, 1 columns) in one call, with an odd ldc and a spare column, for
// each remainder of k by 8 and group counts on both sides of where the K loop
// changes stretch (ten groups and fewer: no first stretch; no more groups
// than the closing stretch takes, three in the 28-column block and six in the
// 16-column one: no C-prefetch stretch). Whatever the look-ahead loads behind
// packed A is NaN.
TEST(SgemmKernelManyCore, MatchesOneChainAcrossTheKLoop) {
    QVR_REQUIRE_PATH("avx512m");
    const qvr_int m = 2 * MR + 15, n = 2 * NR + 27, ldc = m + 2;
    std::mt19937_64 rng(0x51a);
    std::vector<qvr_int> depths;
    for (qvr_int k = 0; k <= 17; ++k) depths.push_back(k);
    for (qvr_int k : {20, 23, 24, 31, 32, 56, 79, 80, 81, 87, 88, 95, 96, 167, 336, 343}) depths.push_back(k);
    for (qvr_int k : depths) {
        const std::vector<float> a = random_values(rng, static_cast<std::size_t>(m * k));
        const std::vector<float> b = random_values(rng, static_cast<std::size_t>(k * n));
        std::vector<float> pa = qvr_test::pack_micro_a(a.data(), m, m, k, MR);
        const std::vector<float> pb = qvr_test::pack_micro_b(b.data(), k, k, n, NR, micro_layout::plain);
        pa.resize(pa.size() + 64, nan_f);
        for (bool beta0 : {false, true}) {
            const std::vector<float> c0 = c_before(rng, m, n, ldc, static_cast<std::size_t>(ldc * (n + 1)), beta0);
            std::vector<float> want = c0, got = c0, gen = c0;
            qvr_test::micro_model(micro_rule::one_chain, MR, NR, micro_layout::plain, beta0, m, n, k, pa.data(),
                                  pb.data(), want.data(), ldc);
            member(beta0)(&m, &n, &k, nullptr, pa.data(), pb.data(), got.data(), ldc);
            generic(beta0)(&m, &n, &k, nullptr, pa.data(), pb.data(), gen.data(), ldc);
            // Any NaN matches any NaN (the general member adds a NaN of C);
            // everything else, outside the block included, to the bit.
            ASSERT_TRUE(qvr_test::same_values<float>(got.data(), want.data(), got.size(), nan_rule::any))
                << shape_text(m, n, k, beta0);
            ASSERT_TRUE(qvr_test::same_values<float>(gen.data(), want.data(), gen.size(), nan_rule::any))
                << "generic " << shape_text(m, n, k, beta0);
        }
    }
}

// How far the look-ahead reads past the end of packed A: each row block of h
// rows loads 16 floats at every k step up to max(8 * floor(k / 8) + 3, k) of
// its panel (h floats a step), the last row block's loads and those of a
// taller block before an empty or short panel reaching furthest (an upper
// bound for k = 0, where nothing is loaded).
std::size_t a_slack_after(qvr_int m, qvr_int k) {
    const qvr_int last_step = (k & ~qvr_int(7)) + 3 > k ? (k & ~qvr_int(7)) + 3 : k;
    qvr_int start = 0, reach = 0;
    auto block = [&](qvr_int h) {
        const qvr_int end = start + 4 * (last_step * h + 16);
        if (end > reach) reach = end;
        start += 4 * h * k;
    };
    for (qvr_int r = m; r >= MR; r -= MR) block(MR);
    for (qvr_int h = MR / 2; h >= 1; h /= 2)
        if (m % MR & h) block(h);
    return static_cast<std::size_t>(reach - start);
}

// Packed A followed by exactly that slack (NaN; never more than 256 bytes,
// the 16-row block's four steps) and then an inaccessible page,
// packed B ending at one, and a dense C block (ldc = m) against one on either
// side: the loads stay inside, the slack never reaches C, and only the block
// is written. Each height ends on a different row block.
TEST(SgemmKernelManyCore, StaysInsideItsPanelsAndBlock) {
    QVR_REQUIRE_PATH("avx512m");
    std::mt19937_64 rng(0x5a1);
    for (qvr_int m : {1, 2, 3, 4, 6, 8, 12, 15, 16, 17, 19, 24, 31, 32}) {
        for (qvr_int k : {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 19}) {
            const qvr_int n = NR + 27;
            const std::vector<float> a = random_values(rng, static_cast<std::size_t>(m * k));
            const std::vector<float> b = random_values(rng, static_cast<std::size_t>(k * n));
            const std::vector<float> pa0 = qvr_test::pack_micro_a(a.data(), m, m, k, MR);
            const std::vector<float> pb0 = qvr_test::pack_micro_b(b.data(), k, k, n, NR, micro_layout::plain);
            const std::size_t slack = a_slack_after(m, k);
            ASSERT_LE(slack, 256u);
            const std::size_t pa_bytes = pa0.size() * sizeof(float), pb_bytes = pb0.size() * sizeof(float);
            qvr_test::guarded_buffer ga(pa_bytes + slack), gb(pb_bytes + sizeof(float));
            float* pa = ga.as<float>();
            float* pb = reinterpret_cast<float*>(static_cast<char*>(gb.data()) + gb.size() - pb_bytes);
            if ((pa_bytes) != 0) std::memcpy(pa, pa0.data(), pa_bytes);
            for (std::size_t i = 0; i < slack / sizeof(float); ++i) pa[pa0.size() + i] = nan_f;
            if ((pb_bytes) != 0) std::memcpy(pb, pb0.data(), pb_bytes);
            const std::size_t c_count = static_cast<std::size_t>(m * n);
            for (auto side : {qvr_test::guarded_buffer::guard_after, qvr_test::guarded_buffer::guard_before})
                for (bool beta0 : {false, true}) {
                    const std::vector<float> c0 = c_before(rng, m, n, m, c_count, beta0);
                    std::vector<float> want = c0;
                    qvr_test::micro_model(micro_rule::one_chain, MR, NR, micro_layout::plain, beta0, m, n, k,
                                          pa0.data(), pb0.data(), want.data(), m);
                    qvr_test::guarded_buffer gc(c_count * sizeof(float), side);
                    float* c = gc.as<float>();
                    if ((c_count * sizeof(float)) != 0) std::memcpy(c, c0.data(), c_count * sizeof(float));
                    member(beta0)(&m, &n, &k, nullptr, pa, pb, c, m);
                    ASSERT_TRUE(qvr_test::same_values<float>(c, want.data(), c_count, nan_rule::any))
                        << shape_text(m, n, k, beta0);
                }
        }
    }
}

// Without k steps nothing is read from the panels (null here): the general
// member adds +0.0 to the block (a negative zero becomes +0.0, NaN stays NaN)
// and the beta-zero member stores +0.0; nothing else changes.
TEST(SgemmKernelManyCore, ZeroDepthReadsNoPanel) {
    QVR_REQUIRE_PATH("avx512m");
    std::mt19937_64 rng(0);
    const float* none = nullptr;
    for (qvr_int m : {1, 2, 3, 8, 31, 32}) {
        const qvr_int n = NR + 27, k = 0, ldc = m + 1;
        for (bool beta0 : {false, true}) {
            const std::vector<float> c0 = c_before(rng, m, n, ldc, static_cast<std::size_t>(ldc * (n + 1)), beta0);
            std::vector<float> want = c0, got = c0;
            qvr_test::micro_model(micro_rule::one_chain, MR, NR, micro_layout::plain, beta0, m, n, k, none, none,
                                  want.data(), ldc);
            member(beta0)(&m, &n, &k, nullptr, none, none, got.data(), ldc);
            ASSERT_TRUE(qvr_test::same_values<float>(got.data(), want.data(), got.size(), nan_rule::any))
                << shape_text(m, n, k, beta0);
        }
    }
}

}  // namespace
