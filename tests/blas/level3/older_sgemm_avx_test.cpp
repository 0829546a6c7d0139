// The single-precision kernel set of the avx path: its inner kernels bit for
// bit against scalar models of their orders of summation (the 8 x 8 kernels:
// one running sum per element from +0; the tail kernel: eight lane sums over
// the depth, a fixed reduction, the leftover steps), its kernel routine's
// split between them, its packers' layouts, its request-4096 copies, the
// template's slots, and the blocked driver over the set against a model built
// from the same orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "blas/level3/older_members.h"
#include "blas/level3/older_sgemm_avx_set.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"

namespace {

const float qnan = std::numeric_limits<float>::quiet_NaN();

uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}
// Bit equality, any NaN equal to any NaN.
bool same(float x, float y) { return (std::isnan(x) && std::isnan(y)) || bits(x) == bits(y); }

std::vector<float> random_values(size_t count, uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (auto& x : v) x = d(g);
    return v;
}

// A logical m x K block of packed A (row-major by step: a[i + m * k]) and
// K x n of packed B (b[k + K * j]).
struct logical {
    qvr_int m, n, K;
    std::vector<float> a, b;
    float A(qvr_int i, qvr_int k) const { return a[i + m * k]; }
    float B(qvr_int k, qvr_int j) const { return b[k + K * j]; }
};
logical make_logical(qvr_int m, qvr_int n, qvr_int K, uint32_t seed) {
    return {m, n, K, random_values(size_t(m * K), seed), random_values(size_t(K * n), seed + 99)};
}

// Where column j of an n-column packed B block lies (panel start, floats a
// step, position): 8-column panels at q * P, a four-column panel when n mod
// 8 >= 4, the last n mod 4 columns in a four-wide panel half a stride on.
struct spot {
    qvr_int start, width, pos;
};
spot b_spot(qvr_int j, qvr_int n, qvr_int P) {
    const qvr_int nf = n / 8 * 8;
    const bool four = n - nf >= 4;
    if (j < nf) return {j / 8 * P, 8, j % 8};
    if (four && j < nf + 4) return {n / 8 * P, 4, j - nf};
    return {n / 8 * P + (four ? P / 2 : 0), 4, j - nf - (four ? 4 : 0)};
}
// Floats from the block start to the end of the last panel's K steps: with
// `exact`, only up to the real positions of the narrow panel's last step (the
// tail kernel reads no more); else its four positions (the 8 x 8 kernels
// compute the whole four-wide tile).
qvr_int b_extent(qvr_int n, qvr_int K, qvr_int P, bool exact = true) {
    const spot s = b_spot(n - 1, n, P);
    return s.start + s.width * (K - 1) + (s.width == 8 ? 8 : n % 4 == 0 || !exact ? 4 : n % 4);
}

// Packed B of `lg` at stride P into `dst` (holding b_extent floats); the
// unused positions of the narrow panel hold NaN where they exist.
void lay_b(const logical& lg, qvr_int P, float* dst, qvr_int extent) {
    for (qvr_int t = 0; t < extent; ++t) dst[t] = qnan;
    for (qvr_int j = 0; j < lg.n; ++j) {
        const spot s = b_spot(j, lg.n, P);
        for (qvr_int k = 0; k < lg.K; ++k) dst[s.start + s.width * k + s.pos] = lg.B(k, j);
    }
}

// The 8 x 8 kernels' order: S = +0, then S = S + a * b in increasing k.
float sum_in_order(const logical& lg, qvr_int i, qvr_int j, qvr_int row0 = 0) {
    float s = 0.0f;
    for (qvr_int k = 0; k < lg.K; ++k) s = s + lg.A(row0 + i, k) * lg.B(k, j);
    return s;
}

// The tail kernel's order for row i of `rows` (rows row0 .. row0+rows-1 of
// lg) and column j: single columns (the narrow panel) of 1 .. 3 rows take
// sixteen steps at a time.
float sum_tail(const logical& lg, qvr_int rows, qvr_int i, qvr_int j, qvr_int row0 = 0) {
    const qvr_int n = lg.n, K = lg.K;
    const bool single = j >= n / 8 * 8 + (n % 8 >= 4 ? 4 : 0);
    const qvr_int U = single && rows <= 3 ? 16 : 8;
    const qvr_int kmain = K > 0 ? K - K % U : 0;
    auto p = [&](qvr_int k) { return lg.A(row0 + i, k) * lg.B(k, j); };
    float x[8] = {}, y[8] = {};
    const bool join = U == 16 && i == 0 && rows <= 2;
    for (qvr_int g = 0; g < kmain; g += U)
        for (int l = 0; l < 8; ++l) {
            x[l] = x[l] + p(g + l);
            if (U == 16) {
                if (join)
                    y[l] = y[l] + p(g + 8 + l);
                else
                    x[l] = x[l] + p(g + 8 + l);
            }
        }
    if (join)
        for (int l = 0; l < 8; ++l) x[l] = x[l] + y[l];
    float s = kmain > 0 ? ((x[0] + x[4]) + (x[2] + x[6])) + ((x[1] + x[5]) + (x[3] + x[7])) : 0.0f;
    for (qvr_int k = kmain; k < K; ++k) s = s + p(k);
    return s;
}

// C of m x n at ldc, its last element the last float before a guard page;
// rows m .. ldc-1 hold a sentinel.
struct guarded_c {
    qvr_int m, n, ldc;
    qvr_test::guarded_buffer buf;
    guarded_c(qvr_int m_, qvr_int n_, qvr_int ldc_, uint32_t seed)
        : m(m_), n(n_), ldc(ldc_), buf(size_t((n_ > 0 ? ldc_ * (n_ - 1) + m_ : 1)) * 4) {
        const std::vector<float> v = random_values(size_t(ldc * (n > 0 ? n : 1)), seed);
        for (qvr_int t = 0; t < size(); ++t) data()[t] = t % ldc < m ? v[size_t(t)] : -777.0f;
    }
    float* data() const { return buf.as<float>(); }
    qvr_int size() const { return n > 0 ? ldc * (n - 1) + m : 1; }
    float& at(qvr_int i, qvr_int j) const { return data()[i + j * ldc]; }
    std::vector<float> copy() const { return std::vector<float>(data(), data() + size()); }
    bool padding_kept() const {
        for (qvr_int t = 0; t < size(); ++t)
            if (t % ldc >= m && data()[t] != -777.0f) return false;
        return true;
    }
};

// Packed A of rows row0 .. row0+rows-1 (whole panels of 8 at stride sa, the
// last one's unused positions NaN), against a guard page after the last step.
struct guarded_a {
    qvr_test::guarded_buffer buf;
    // aligned: the block starts on a 32-byte boundary (the 8 x 8 kernels'
    // loads), the last step then padded to the boundary.
    static qvr_int floats(const logical& lg, qvr_int rows, qvr_int sa, bool aligned) {
        const qvr_int f = sa * ((rows + 7) / 8 - 1) + 8 * (lg.K - 1) + (rows % 8 == 0 ? 8 : rows % 8);
        return aligned ? (f + 7) / 8 * 8 : f;
    }
    guarded_a(const logical& lg, qvr_int row0, qvr_int rows, qvr_int sa, bool aligned = false)
        : buf(size_t(floats(lg, rows, sa, aligned)) * 4) {
        float* d = buf.as<float>();
        const qvr_int total = qvr_int(buf.size() / 4);
        for (qvr_int t = 0; t < total; ++t) d[t] = qnan;
        for (qvr_int i = 0; i < rows; ++i)
            for (qvr_int k = 0; k < lg.K; ++k) d[(i / 8) * sa + 8 * k + i % 8] = lg.A(row0 + i, k);
    }
    const float* data() const { return buf.as<float>(); }
};

const char kN[] = "N";

using inner_fn = void (*)(QVR_SAVX_INNER_ARGS_, float*);

// The 8 x 8 kernels: every element is the running sum from +0, stored (b0) or
// added to C, whatever panel its column lies in; heights of one to three
// panels, widths across the full, four-column and narrow panels, depths
// around the groups of eight and four; operands against guard pages, NaN in
// the narrow panel's unused positions, rows past m untouched.
TEST(OlderSgemmAvx, EightRowKernelsFollowTheRunningSum) {
    QVR_REQUIRE_PATH("avx");
    const qvr_int heights[] = {8, 16, 24};
    const qvr_int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 20, 23};
    const qvr_int depths[] = {4, 8, 12, 16, 20, 28, 36, 256};
    for (bool b0 : {true, false})
        for (qvr_int m : heights)
            for (qvr_int n : widths)
                for (qvr_int K : depths) {
                    if (m > 8 && K > 40 && n > 9) continue;
                    SCOPED_TRACE(::testing::Message() << (b0 ? "b0" : "add") << " m=" << m << " n=" << n
                                                      << " K=" << K);
                    const logical lg = make_logical(m, n, K, uint32_t(m * 1000 + n * 10 + K));
                    const qvr_int sa = 8 * K, sb = 8 * K + 8 * (n % 3);
                    // A: 32-byte aligned panels, the last ending at a page.
                    guarded_a ga(lg, 0, m, sa);
                    const qvr_int be = b_extent(n, K, sb, false);
                    qvr_test::guarded_buffer gb(size_t(be) * 4);
                    lay_b(lg, sb, gb.as<float>(), be);
                    guarded_c c(m, n, m + 3, uint32_t(K));
                    if (b0)
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < m; ++i) c.at(i, j) = qnan;
                    const std::vector<float> before = c.copy();
                    const float beta = b0 ? 0.0f : 1.0f;
                    const inner_fn f = b0 ? qvr::sgemm_inner_m8_b0_avx : qvr::sgemm_inner_m8_avx;
                    f(kN, kN, &m, &n, &K, nullptr, ga.data(), &sa, gb.as<float>(), &sb, &beta, c.data(), &c.ldc,
                      nullptr);
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < m; ++i) {
                            const float s = sum_in_order(lg, i, j);
                            const float want = b0 ? s : s + before[size_t(i + j * c.ldc)];
                            ASSERT_TRUE(same(c.at(i, j), want)) << "i=" << i << " j=" << j;
                        }
                    ASSERT_TRUE(c.padding_kept());
                }
}

// Signed zeros and special values: all products -0 give +0 (the sum starts
// at +0), with C = -0 too; NaN in C survives only the adding kernel; Inf in
// A reaches exactly its row; n = 0 touches nothing.
TEST(OlderSgemmAvx, EightRowKernelsSpecialValues) {
    QVR_REQUIRE_PATH("avx");
    const qvr_int m = 8, n = 13, K = 12, sa = 8 * K, sb = 8 * K, ldc = 8;
    logical lg{m, n, K, std::vector<float>(size_t(m * K), -0.5f), std::vector<float>(size_t(K * n), 0.0f)};
    const qvr_int be = b_extent(n, K, sb, false);
    std::vector<float> pb(static_cast<size_t>(be), 0.0f);
    alignas(32) static float pa[8 * 12];
    for (qvr_int i = 0; i < m; ++i)
        for (qvr_int k = 0; k < K; ++k) pa[8 * k + i] = lg.A(i, k);
    lay_b(lg, sb, pb.data(), be);
    std::vector<float> c(size_t(ldc * n), -0.0f);
    const float one = 1.0f, zero = 0.0f;
    qvr::sgemm_inner_m8_avx(kN, kN, &m, &n, &K, nullptr, pa, &sa, pb.data(), &sb, &one, c.data(), &ldc, nullptr);
    for (float x : c) ASSERT_EQ(bits(x), 0u);
    std::fill(c.begin(), c.end(), qnan);
    qvr::sgemm_inner_m8_b0_avx(kN, kN, &m, &n, &K, nullptr, pa, &sa, pb.data(), &sb, &zero, c.data(), &ldc,
                               nullptr);
    for (float x : c) ASSERT_EQ(bits(x), 0u);
    std::fill(c.begin(), c.end(), qnan);
    qvr::sgemm_inner_m8_avx(kN, kN, &m, &n, &K, nullptr, pa, &sa, pb.data(), &sb, &one, c.data(), &ldc, nullptr);
    for (float x : c) ASSERT_TRUE(std::isnan(x));
    // Inf in row 3 at step 5, finite nonzero B: row 3 only.
    for (float& x : pb)
        if (!std::isnan(x)) x = 0.25f;
    pa[8 * 5 + 3] = std::numeric_limits<float>::infinity();
    std::fill(c.begin(), c.end(), 0.0f);
    qvr::sgemm_inner_m8_b0_avx(kN, kN, &m, &n, &K, nullptr, pa, &sa, pb.data(), &sb, &zero, c.data(), &ldc,
                               nullptr);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) ASSERT_EQ(std::isinf(c[size_t(i + j * ldc)]), i == 3) << i << "," << j;
    const qvr_int n0 = 0;
    std::fill(c.begin(), c.end(), 5.0f);
    qvr::sgemm_inner_m8_avx(kN, kN, &m, &n0, &K, nullptr, nullptr, &sa, nullptr, &sb, &one, c.data(), &ldc,
                            nullptr);
    for (float x : c) ASSERT_EQ(x, 5.0f);
}

// The tail kernel on 1 .. 7 rows: lane sums, reduction and leftover steps,
// sixteen-step groups for the single columns of 1 .. 3 rows; depths around 8
// and 16 (and 0 or below); reads stop at the rows and real columns of the
// last step (guard pages right after them); beta -0 overwrites NaN without
// reading C, beta NaN and 2.5 add C once.
TEST(OlderSgemmAvx, TailKernelFollowsLaneSumsAndReduction) {
    QVR_REQUIRE_PATH("avx");
    const qvr_int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 19};
    const qvr_int depths[] = {-3, 0, 1, 4, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 40, 100};
    const float betas[] = {-0.0f, 1.0f, 2.5f, qnan};
    for (qvr_int m = 1; m <= 7; ++m)
        for (qvr_int n : widths)
            for (qvr_int K : depths)
                for (float beta : betas) {
                    if (K <= 0 && beta != -0.0f && beta != 1.0f) continue;
                    SCOPED_TRACE(::testing::Message() << "m=" << m << " n=" << n << " K=" << K << " beta=" << beta);
                    const qvr_int Kd = K > 0 ? K : 1;  // storage for the empty depth
                    logical lg = make_logical(m, n, Kd, uint32_t(m * 7919 + n * 31 + K));
                    lg.K = K;
                    const qvr_int sb = 8 * Kd + 2 * (n % 4);
                    guarded_a ga(logical{m, n, Kd, lg.a, lg.b}, 0, m, 8 * Kd);
                    const qvr_int be = b_extent(n, Kd, sb);
                    qvr_test::guarded_buffer gb(size_t(be) * 4);
                    lay_b(logical{m, n, Kd, lg.a, lg.b}, sb, gb.as<float>(), be);
                    guarded_c c(m, n, m + 1, uint32_t(n));
                    if (beta == 0.0f)
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < m; ++i) c.at(i, j) = qnan;
                    const std::vector<float> before = c.copy();
                    const qvr_int sa = 8 * Kd;
                    qvr::sgemm_inner_tail_avx(kN, kN, &m, &n, &K, nullptr, ga.data(), &sa, gb.as<float>(), &sb, &beta,
                                              c.data(), &c.ldc, 2);
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < m; ++i) {
                            const float s = sum_tail(lg, m, i, j);
                            const float want = beta == 0.0f ? s : s + before[size_t(i + j * c.ldc)];
                            ASSERT_TRUE(same(c.at(i, j), want)) << "i=" << i << " j=" << j;
                        }
                    ASSERT_TRUE(c.padding_kept());
                }
}

// The tail kernel's own guards: m of 0 or 8, n of 0, a B form other than 2
// return before touching C; K = 0 with beta 1 turns -0 into +0.
TEST(OlderSgemmAvx, TailKernelGuardsAndEmptyDepth) {
    QVR_REQUIRE_PATH("avx");
    std::vector<float> a(64, 1.0f), b(64, 1.0f), c(16, -0.0f);
    const qvr_int sa = 8, sb = 8, ldc = 8, K = 4, one_col = 1, zero = 0;
    const float beta = 1.0f;
    struct call {
        qvr_int m, n;
        int32_t form;
    };
    for (const call& t : {call{0, 1, 2}, call{8, 1, 2}, call{3, 0, 2}, call{3, 1, 3}, call{-1, 1, 2}}) {
        qvr::sgemm_inner_tail_avx(kN, kN, &t.m, &t.n, &K, nullptr, a.data(), &sa, b.data(), &sb, &beta, c.data(),
                                  &ldc, t.form);
        for (float x : c) ASSERT_EQ(bits(x), 0x80000000u) << t.m << " " << t.n << " " << t.form;
    }
    const qvr_int m3 = 3;
    qvr::sgemm_inner_tail_avx(kN, kN, &m3, &one_col, &zero, nullptr, a.data(), &sa, b.data(), &sb, &beta, c.data(),
                              &ldc, 2);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(bits(c[size_t(i)]), 0u);
    ASSERT_EQ(bits(c[3]), 0x80000000u);
}

// The kernel routine: whole groups of eight rows in the running-sum order,
// the rest in the tail order at the right A panel and C row; beta -0 stores
// over NaN, beta NaN adds C once (C is never scaled by beta here).
TEST(OlderSgemmAvx, KernelRoutineSplitsRowsBetweenTheKernels) {
    QVR_REQUIRE_PATH("avx");
    const qvr_int heights[] = {1, 7, 8, 9, 15, 16, 17, 23, 29};
    for (qvr_int m : heights)
        for (qvr_int n : {3, 12, 21})
            for (float beta : {-0.0f, 1.0f, qnan}) {
                const qvr_int K = 20;
                SCOPED_TRACE(::testing::Message() << "m=" << m << " n=" << n << " beta=" << beta);
                const logical lg = make_logical(m, n, K, uint32_t(m + 100 * n));
                const qvr_int sa = 8 * K + 16, sb = 8 * K + 8;
                guarded_a ga(lg, 0, m, sa, true);
                const qvr_int be = b_extent(n, K, sb, false);
                std::vector<float> pb(static_cast<size_t>(be), 0.0f);
                lay_b(lg, sb, pb.data(), be);
                guarded_c c(m, n, m + 2, 5);
                if (beta == 0.0f)
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < m; ++i) c.at(i, j) = qnan;
                const std::vector<float> before = c.copy();
                const float alpha = 3.0f;  // already inside A: not applied
                qvr::sgemm_kernel_wrapper_avx(kN, kN, &m, &n, &K, &alpha, ga.data(), &sa, pb.data(), &sb, &beta,
                                              c.data(), &c.ldc, nullptr, 2);
                const qvr_int m8 = m / 8 * 8;
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < m; ++i) {
                        const float s = i < m8 ? sum_in_order(lg, i, j) : sum_tail(lg, m - m8, i - m8, j, m8);
                        const float want = beta == 0.0f ? s : s + before[size_t(i + j * c.ldc)];
                        ASSERT_TRUE(same(c.at(i, j), want)) << "i=" << i << " j=" << j;
                    }
                ASSERT_TRUE(c.padding_kept());
            }
}

// Packed A: alpha * op(A), one product per element, in panels of 8 at the
// stride; a partial panel's lanes past its rows untouched below depth k;
// depths k .. kp-1 +0 in all 8 lanes of every panel; nothing written past
// the last panel's kp steps. Sources against guard pages, odd leading
// dimensions.
TEST(OlderSgemmAvx, PackALayout) {
    QVR_REQUIRE_PATH("avx");
    const float sentinel = -999.0f;
    for (bool trans : {false, true})
        for (qvr_int m : {1, 5, 8, 13, 16, 21})
            for (qvr_int k : {1, 3, 4, 6, 8, 9, 17}) {
                SCOPED_TRACE(::testing::Message() << (trans ? "T" : "N") << " m=" << m << " k=" << k);
                const qvr_int kp = (k + 3) / 4 * 4, stride = 8 * kp + 8, lda = (trans ? k : m) + 3;
                const qvr_int cols = trans ? m : k;
                qvr_test::guarded_buffer src(size_t(lda * (cols - 1) + (trans ? k : m)) * 4);
                const std::vector<float> v = random_values(size_t(lda * cols), uint32_t(m * k));
                for (size_t t = 0; t < src.size() / 4; ++t) src.as<float>()[t] = v[t];
                const float alpha = trans ? -1.7f : 0.3f;
                const qvr_int panels = (m + 7) / 8;
                std::vector<float> dst(size_t(stride * panels + 16), sentinel);
                (trans ? qvr::sgemm_pack_a_t_avx : qvr::sgemm_pack_a_n_avx)(&m, &k, src.as<float>(), &lda,
                                                                              dst.data(), &stride, &alpha);
                for (qvr_int t = 0; t < qvr_int(dst.size()); ++t) {
                    const qvr_int q = t / stride, off = t % stride, p = off / 8, i = 8 * q + off % 8;
                    float want = sentinel;
                    if (q < panels && p < kp) {
                        if (p >= k)
                            want = 0.0f;
                        else if (i < m)
                            want = alpha * src.as<float>()[trans ? p + i * lda : i + p * lda];
                    }
                    ASSERT_EQ(bits(dst[size_t(t)]), bits(want)) << "at " << t;
                }
                const qvr_int zero = 0;
                std::vector<float> untouched(64, sentinel);
                qvr::sgemm_pack_a_n_avx(&zero, &k, src.as<float>(), &lda, untouched.data(), &stride, &alpha);
                qvr::sgemm_pack_a_t_avx(&m, &zero, src.as<float>(), &lda, untouched.data(), &stride, &alpha);
                for (float x : untouched) ASSERT_EQ(x, sentinel);
            }
}

// Packed B: op(B) copied into 8-column panels at the stride, a four-column
// panel, and the last 1 .. 3 columns in a four-lane panel half a stride
// further on (lanes past them +0); depths k .. kp-1 +0. Checked through the
// kernel-facing positions, with everything else left as it was.
TEST(OlderSgemmAvx, PackBLayout) {
    QVR_REQUIRE_PATH("avx");
    const float sentinel = -999.0f;
    for (bool trans : {false, true})
        for (qvr_int n : {1, 3, 4, 5, 8, 12, 13, 15, 16, 19})
            for (qvr_int k : {1, 4, 5, 8, 9, 11, 16, 19}) {
                SCOPED_TRACE(::testing::Message() << (trans ? "T" : "N") << " n=" << n << " k=" << k);
                const qvr_int kp = (k + 3) / 4 * 4, stride = 8 * kp + 4, ldb = (trans ? n : k) + 1;
                const qvr_int cols = trans ? k : n;
                qvr_test::guarded_buffer src(size_t(ldb * (cols - 1) + (trans ? n : k)) * 4);
                const std::vector<float> v = random_values(size_t(ldb * cols), uint32_t(n * 50 + k));
                for (size_t t = 0; t < src.size() / 4; ++t) src.as<float>()[t] = v[t];
                std::vector<float> dst(size_t(stride * (n / 8 + 1) + 64), sentinel), want(dst.size(), sentinel);
                for (qvr_int j = 0; j < (n + 3) / 4 * 4; ++j) {
                    const spot s = b_spot(j < n ? j : n - 1, n, stride);
                    const qvr_int pos = j < n ? s.pos : s.pos + (j - (n - 1));
                    for (qvr_int p = 0; p < kp; ++p)
                        want[size_t(s.start + s.width * p + pos)] =
                            (j < n && p < k) ? src.as<float>()[trans ? j + p * ldb : p + j * ldb] : 0.0f;
                }
                (trans ? qvr::sgemm_pack_b_t_avx : qvr::sgemm_pack_b_n_avx)(&k, &n, src.as<float>(), &ldb,
                                                                              dst.data(), &stride, nullptr);
                for (size_t t = 0; t < dst.size(); ++t) ASSERT_EQ(bits(dst[t]), bits(want[t])) << "at " << t;
            }
}

// The request-4096 copies: any other request answers 1 and writes nothing;
// the A copy is unscaled with 4 or 8 lanes of a partial panel written (+0
// past the rows); the B split writes alpha * op(B) in complex arithmetic,
// real and imaginary planes, and copies for alpha 1 + 0i (negating the
// imaginary part for the conjugate transpose).
TEST(OlderSgemmAvx, RequestCopies) {
    QVR_REQUIRE_PATH("avx");
    const float sentinel = -999.0f;
    const qvr_int k = 6, kp = 8, stride = 8 * kp;
    for (qvr_int m : {3, 4, 5, 13})
        for (char t : {'N', 'T'}) {
            const char tr[2] = {t, 0};
            const qvr_int lda = 20;
            const std::vector<float> a = random_values(size_t(lda * 20), uint32_t(m));
            std::vector<float> dst(size_t(stride * 2 + 8), sentinel);
            float* holder = dst.data();
            ASSERT_EQ(qvr::sgemm_pack_a_copy_avx(4095, tr, nullptr, nullptr, nullptr, &m, &k, a.data(), &lda, &holder,
                                                 &stride), 1);
            for (float x : dst) ASSERT_EQ(x, sentinel);
            ASSERT_EQ(qvr::sgemm_pack_a_copy_avx(4096, tr, nullptr, nullptr, nullptr, &m, &k, a.data(), &lda, &holder,
                                                 &stride), 0);
            const qvr_int r = m % 8, lanes_last = r == 0 ? 8 : r <= 4 ? 4 : 8;
            for (qvr_int x = 0; x < qvr_int(dst.size()); ++x) {
                const qvr_int q = x / stride, p = (x % stride) / 8, l = x % 8, i = 8 * q + l;
                const bool panel = q < (m + 7) / 8 && p < kp;
                const bool written = panel && (q < m / 8 || l < lanes_last);
                float want = sentinel;
                if (written) want = (p < k && i < m) ? a[size_t(t == 'N' ? i + p * lda : p + i * lda)] : 0.0f;
                ASSERT_EQ(bits(dst[size_t(x)]), bits(want)) << t << " m=" << m << " at " << x;
            }
        }
    // B split: n = 13 (a full, a four-column and a narrow panel), k = 5.
    const qvr_int n = 13, kb = 5, ldb = 2 * 16;
    const std::vector<float> b = random_values(size_t(ldb * 16), 7);
    struct scalar_case {
        float re, im;
    };
    for (const scalar_case al : {scalar_case{0.5f, -1.25f}, scalar_case{1.0f, -0.0f}})
        for (char t : {'N', 'T', 'C'}) {
            const char tr[2] = {t, 0};
            const float alpha[2] = {al.re, al.im};
            std::vector<float> re(size_t(stride * 3), sentinel), im(re);
            float* planes[2] = {re.data(), im.data()};
            ASSERT_EQ(qvr::sgemm_pack_b_split_avx(1, tr, nullptr, nullptr, nullptr, &kb, &n, b.data(), &ldb, planes,
                                                  &stride, alpha), 1);
            for (float x : re) ASSERT_EQ(x, sentinel);
            ASSERT_EQ(qvr::sgemm_pack_b_split_avx(4096, tr, nullptr, nullptr, nullptr, &kb, &n, b.data(), &ldb,
                                                  planes, &stride, alpha), 0);
            const bool copy = al.re == 1.0f;
            for (qvr_int j = 0; j < 16; ++j) {
                const spot s = b_spot(j < n ? j : n - 1, n, stride);
                const qvr_int pos = j < n ? s.pos : s.pos + (j - (n - 1));
                for (qvr_int p = 0; p < 8; ++p) {
                    float wr = 0.0f, wi = 0.0f;
                    if (j < n && p < kb) {
                        const float* e = t == 'N' ? &b[size_t(2 * p + j * ldb)] : &b[size_t(2 * j + p * ldb)];
                        if (copy) {
                            wr = e[0];
                            wi = t == 'C' ? -e[1] : e[1];
                        } else if (t == 'C') {
                            wr = al.re * e[0] + al.im * e[1];
                            wi = al.im * e[0] - al.re * e[1];
                        } else {
                            wr = al.re * e[0] - al.im * e[1];
                            wi = al.im * e[0] + al.re * e[1];
                        }
                    }
                    const size_t at = size_t(s.start + s.width * p + pos);
                    ASSERT_EQ(bits(re[at]), bits(wr)) << t << " j=" << j << " p=" << p;
                    ASSERT_EQ(bits(im[at]), bits(wi)) << t << " j=" << j << " p=" << p;
                }
            }
        }
}

// The template: its eight integers and what each slot holds; the init loads
// it as template 0.
TEST(OlderSgemmAvx, TemplateSlots) {
    QVR_REQUIRE_PATH("avx");
    const auto& t = qvr::sgemm_template_avx;
    EXPECT_EQ(t.mr, 8);
    EXPECT_EQ(t.nr, 8);
    EXPECT_EQ(t.ku, 4);
    EXPECT_EQ(t.scratch_strips, 4);
    EXPECT_EQ(t.min_m, 2);
    EXPECT_EQ(t.min_n, 2);
    EXPECT_EQ(t.min_k, 2);
    EXPECT_EQ(t.partition_mask, 106u);
    EXPECT_EQ(t.block_sizes, &qvr::sgemm_choose_blocks_avx);
    EXPECT_EQ(t.workspace_size, &qvr::sgemm_workspace_size_avx);
    EXPECT_EQ(t.workspace_alloc, &qvr::sgemm_workspace_alloc_avx);
    EXPECT_EQ(t.pack_a_n, &qvr::sgemm_pack_a_n_avx);
    EXPECT_EQ(t.pack_a_t, &qvr::sgemm_pack_a_t_avx);
    EXPECT_EQ(t.pack_a_c, &qvr::sgemm_pack_a_t_avx);
    EXPECT_EQ(t.pack_b_n, &qvr::sgemm_pack_b_n_avx);
    EXPECT_EQ(t.pack_b_t, &qvr::sgemm_pack_b_t_avx);
    EXPECT_EQ(t.pack_b_c, &qvr::sgemm_pack_b_t_avx);
    EXPECT_EQ(t.kernel, &qvr::sgemm_kernel_wrapper_avx);
    EXPECT_EQ(t.aux_pack, &qvr::sgemm_pack_a_copy_avx);
    EXPECT_EQ(t.aux_pack_complex, &qvr::sgemm_pack_b_split_avx);
    qvr::l3_kernel_set<float> ks;
    std::memset(&ks, 0x5a, sizeof ks);
    qvr::l3_kernel_set_reset_avx(&ks);
    qvr::sgemm_kernel_set_init_avx(&ks);
    EXPECT_EQ(ks.template_index, 0);
    EXPECT_EQ(ks.kernel, &qvr::sgemm_kernel_wrapper_avx);
    EXPECT_EQ(ks.aux_pack_complex, &qvr::sgemm_pack_b_split_avx);
}

// The blocked driver over the set (code 2, the avx road): per element the
// beta step, then per K block of the set's kb the kernel's order on the
// packed values (alpha * a rounded, then the running sum or the tail order by
// the element's row within its M block), the first block stored or added by
// beta 0 or 1, later blocks added.
TEST(OlderSgemmAvx, BlockedDriverComposesTheKernelOrders) {
    QVR_REQUIRE_PATH("avx");
    struct shape {
        qvr_int m, n, k, mb, kb;
    };
    const shape shapes[] = {{37, 29, 300, 16, 152}, {19, 13, 21, 8, 8}, {23, 45, 70, 24, 64}, {64, 40, 256, 0, 0}};
    for (const shape& sh : shapes)
        for (char ta : {'N', 'T'})
            for (char tb : {'N', 'T'})
                for (float beta : {0.0f, 1.0f, -0.5f}) {
                    SCOPED_TRACE(::testing::Message() << ta << tb << " m=" << sh.m << " n=" << sh.n << " k=" << sh.k
                                                      << " beta=" << beta);
                    const qvr_int m = sh.m, n = sh.n, k = sh.k;
                    const qvr_int lda = (ta == 'N' ? m : k) + 1, ldb = (tb == 'N' ? k : n) + 2, ldc = m + 3;
                    const std::vector<float> a = random_values(size_t(lda * (ta == 'N' ? k : m)), 1);
                    const std::vector<float> b = random_values(size_t(ldb * (tb == 'N' ? n : k)), 2);
                    std::vector<float> c = random_values(size_t(ldc * n), 3);
                    const std::vector<float> c0 = c;
                    const float alpha = 0.75f;
                    qvr::l3_kernel_set<float> ks;
                    std::memset(&ks, 0, sizeof ks);
                    qvr::l3_kernel_set_reset_avx(&ks);
                    qvr::sgemm_kernel_set_init_avx(&ks);
                    ks.mb = sh.mb;
                    ks.kb = sh.kb;
                    if (sh.mb == 0) {
                        ks.block_sizes(&m, &n, &k, &ks);
                    } else {
                        ks.nb = n;
                    }
                    const qvr_int mb = ks.mb, kb = ks.kb;
                    const char tra[2] = {ta, 0}, trb[2] = {tb, 0};
                    ASSERT_EQ(qvr::sgemm_blocked_avx(tra, trb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb,
                                                     &beta, c.data(), &ldc, 2, &ks),
                              0);
                    auto A = [&](qvr_int i, qvr_int p) {
                        return ta == 'N' ? a[size_t(i + p * lda)] : a[size_t(p + i * lda)];
                    };
                    auto B = [&](qvr_int p, qvr_int j) {
                        return tb == 'N' ? b[size_t(p + j * ldb)] : b[size_t(j + p * ldb)];
                    };
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < m; ++i) {
                            float cv = c0[size_t(i + j * ldc)];
                            const bool store_first = beta == 0.0f;
                            if (!store_first && beta != 1.0f) cv = cv * beta;
                            const qvr_int i0 = i / mb * mb, mblk = std::min(mb, m - i0), r = i - i0;
                            const qvr_int m8 = mblk / 8 * 8;
                            for (qvr_int p0 = 0; p0 < k; p0 += kb) {
                                const qvr_int len = std::min(kb, k - p0), kr = (len + 3) / 4 * 4;
                                // One row and one column of the block, padded to kr.
                                logical lg{1, 1, kr, std::vector<float>(size_t(kr), 0.0f),
                                           std::vector<float>(size_t(kr), 0.0f)};
                                for (qvr_int p = 0; p < len; ++p) {
                                    lg.a[size_t(p)] = alpha * A(i, p0 + p);
                                    lg.b[size_t(p)] = B(p0 + p, j);
                                }
                                float s;
                                if (r < m8) {
                                    s = sum_in_order(lg, 0, 0);
                                } else {
                                    // The tail order depends on the rows of the tail and
                                    // on whether column j is a single column of its N block.
                                    logical wide{mblk - m8, n, kr, {}, {}};
                                    wide.a.assign(size_t(wide.m * kr), 0.0f);
                                    wide.b.assign(size_t(kr * n), 0.0f);
                                    for (qvr_int p = 0; p < kr; ++p) {
                                        wide.a[size_t((r - m8) + wide.m * p)] = lg.a[size_t(p)];
                                        wide.b[size_t(p + kr * j)] = lg.b[size_t(p)];
                                    }
                                    s = sum_tail(wide, wide.m, r - m8, j);
                                }
                                cv = (p0 == 0 && store_first) ? s : cv + s;
                            }
                            ASSERT_TRUE(same(c[size_t(i + j * ldc)], cv)) << "i=" << i << " j=" << j;
                        }
                }
}

}  // namespace
