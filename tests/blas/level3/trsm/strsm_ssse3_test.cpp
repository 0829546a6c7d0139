// The ssse3 STRSM: its panel solve kernels and left solve kernels against
// models of their stated order of operations (bit for bit, every offset of B
// within 16 bytes, ldb a multiple of 4 or not), and the entry with its
// recursive blocks, panel drivers and updates against the residual bound, its
// alpha handling, its roads and its answer to missing workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "blas/level3/older_members.h"
#include "blas/level3/trsm/strsm_ssse3.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"
#include "common/trsm_model.h"

namespace {

using qvr_test::placement;
using qvr_test::trsm_case;
using qvr_test::trsm_operands;
using qvr_test::trsm_shape;

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

bool same_bits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// B placed so that the element at `anchor_offset` floats from B's start sits
// `shift` floats past a 16-byte boundary; guard values around the block.
struct placed_block {
    std::vector<float> store;
    float* b = nullptr;
    int64_t ldb = 0, rows = 0, cols = 0;
    placed_block(int64_t m, int64_t k, int64_t ldb_, int64_t anchor_offset, int shift, uint32_t seed)
        : store(static_cast<size_t>(ldb_ * k + 64), -7.0f), ldb(ldb_), rows(m), cols(k) {
        auto addr = reinterpret_cast<std::uintptr_t>(store.data() + 16);
        addr = (addr + 15) & ~std::uintptr_t(15);
        float* aligned = reinterpret_cast<float*>(addr);
        // B(anchor) at `shift` floats past a boundary.
        b = aligned + ((shift - anchor_offset) % 4 + 4) % 4;
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int64_t j = 0; j < k; ++j)
            for (int64_t i = 0; i < m; ++i) b[i + j * ldb] = u(gen);
    }
    int shift_of(int64_t anchor_offset) const {
        return int((reinterpret_cast<std::uintptr_t>(b + anchor_offset) % 16) / 4);
    }
};

// A triangle of order k (leading dimension lda) with a diagonal in [1, 2) of
// random sign and small off-diagonal values; NaN in the other triangle and,
// when unit, on the diagonal.
std::vector<float> triangle(int64_t k, int64_t lda, bool upper, bool unit, uint32_t seed) {
    std::vector<float> a(static_cast<size_t>(lda * k), nan_f);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int64_t j = 0; j < k; ++j)
        for (int64_t i = 0; i < k; ++i) {
            if (i == j)
                a[i + j * lda] = unit ? nan_f : std::copysign(1.0f + std::fabs(u(gen)), u(gen));
            else if (upper ? i < j : i > j)
                a[i + j * lda] = u(gen) / float(k);
        }
    return a;
}

// ------------------------------------------------------------ panel kernels

// The right-side cases of the panel kernels: 07 RUN, 09 RLN, 11 RUT, 13 RLT.
struct panel_kernel {
    const char* name;
    void (*fn)(const char*, const qvr_int*, const qvr_int*, const float*, const float*, const qvr_int*, float*,
               const qvr_int*);
    bool upper, trans;
    bool forward() const { return upper != trans; }
};
const panel_kernel panel_kernels[] = {
    {"part_07_run", qvr::strsm_part_07_ssse3, true, false},
    {"part_09_rln", qvr::strsm_part_09_ssse3, false, false},
    {"part_11_rut", qvr::strsm_part_11_ssse3, true, true},
    {"part_13_rlt", qvr::strsm_part_13_ssse3, false, true},
};

// Row by row: x_j = (alpha b_j - sum of c_ij x_i in solving order) / d_j,
// products rounded; alpha 1 not multiplied.
void panel_model(const panel_kernel& pk, bool unit, int64_t m, int64_t k, float alpha, const float* a, int64_t lda,
                 float* b, int64_t ldb) {
    auto coef = [&](int64_t i, int64_t j) { return pk.trans ? a[j + i * lda] : a[i + j * lda]; };
    for (int64_t r = 0; r < m; ++r)
        for (int64_t s = 0; s < k; ++s) {
            const int64_t j = pk.forward() ? s : k - 1 - s;
            float t = alpha == 1.0f ? b[r + j * ldb] : alpha * b[r + j * ldb];
            for (int64_t q = 0; q < s; ++q) {
                const int64_t i = pk.forward() ? q : k - 1 - q;
                t = t - coef(i, j) * b[r + i * ldb];
            }
            b[r + j * ldb] = unit ? t : t / a[j + j * lda];
        }
}

TEST(StrsmSsse3PanelKernels, MatchTheRowRecurrenceAtEveryOffsetAndLeadingDimension) {
    QVR_REQUIRE_PATH("ssse3");
    for (const panel_kernel& pk : panel_kernels)
        for (int64_t k = 1; k <= 8; ++k)
            for (bool unit : {false, true})
                for (float alpha : {1.0f, -1.5f})
                    for (int64_t m = 1; m <= 12; ++m)
                        for (int64_t ldb : {m + 3, m + 4 + (4 - m % 4) % 4})  // not / a multiple of 4
                            for (int shift = 0; shift < 4; ++shift) {
                                const int64_t lda = k + 2;
                                auto a = triangle(k, lda, pk.upper, unit,
                                                  uint32_t(k * 131 + m));
                                const int64_t anchor = pk.forward() ? (k - 1) * ldb : 0;
                                placed_block blk(m, k, ldb, anchor, shift, uint32_t(m * 7 + k));
                                ASSERT_EQ(blk.shift_of(anchor), shift);
                                std::vector<float> want(blk.b, blk.b + ldb * k);
                                panel_model(pk, unit, m, k, alpha, a.data(), lda, want.data(), ldb);
                                const char diag = unit ? (k % 2 ? 'U' : 'u') : (k % 2 ? 'N' : 'x');
                                pk.fn(&diag, &m, &k, &alpha, a.data(), &lda, blk.b, &ldb);
                                for (int64_t j = 0; j < k; ++j)
                                    for (int64_t i = 0; i < ldb; ++i) {
                                        const float w = i < m ? want[i + j * ldb] : -7.0f;
                                        ASSERT_TRUE(same_bits(blk.b[i + j * ldb], w))
                                            << pk.name << " k=" << k << " m=" << m << " unit=" << unit
                                            << " alpha=" << alpha << " ldb=" << ldb << " shift=" << shift
                                            << " at (" << i << ", " << j << ")";
                                    }
                            }
}

TEST(StrsmSsse3PanelKernels, LongBlocksNaNAlphaAndDegenerateSizes) {
    QVR_REQUIRE_PATH("ssse3");
    for (const panel_kernel& pk : panel_kernels) {
        // Long blocks (every vector step and tail), and a B that is not even
        // 4-byte aligned (all rows one at a time).
        for (int64_t k : {1, 2, 5, 8})
            for (int64_t m : {13, 15, 37, 1024}) {
                const int64_t lda = k, ldb = m + 1;
                const float alpha = 0.75f;
                auto a = triangle(k, lda, pk.upper, false, 3);
                placed_block blk(m, k, ldb, 0, 0, 5);
                std::vector<float> want(blk.b, blk.b + ldb * k);
                panel_model(pk, false, m, k, alpha, a.data(), lda, want.data(), ldb);
                std::vector<unsigned char> raw((ldb * k + 2) * sizeof(float));
                float* odd = reinterpret_cast<float*>(raw.data() + 1);
                std::memcpy(odd, blk.b, ldb * k * sizeof(float));
                pk.fn("N", &m, &k, &alpha, a.data(), &lda, blk.b, &ldb);
                pk.fn("N", &m, &k, &alpha, a.data(), &lda, odd, &ldb);
                for (int64_t j = 0; j < k; ++j)
                    for (int64_t i = 0; i < m; ++i) {
                        float o;
                        std::memcpy(&o, reinterpret_cast<unsigned char*>(odd + i + j * ldb), sizeof o);
                        ASSERT_TRUE(same_bits(blk.b[i + j * ldb], want[i + j * ldb]) && same_bits(o, want[i + j * ldb]))
                            << pk.name << " k=" << k << " m=" << m << " at (" << i << ", " << j << ")";
                    }
            }
        // A NaN alpha takes the scaling variant; k <= 0 or m <= 0 change nothing.
        {
            const int64_t k = 3, m = 9, lda = 3, ldb = 9;
            auto a = triangle(k, lda, pk.upper, true, 4);
            placed_block blk(m, k, ldb, 0, 0, 6);
            pk.fn("U", &m, &k, &nan_f, a.data(), &lda, blk.b, &ldb);
            for (int64_t i = 0; i < m * k; ++i) ASSERT_TRUE(std::isnan(blk.b[i])) << pk.name;
        }
        for (int64_t k : {0, -1, 3})
            for (int64_t m : {0, -2, 5}) {
                if (k > 0 && m > 0) continue;
                const int64_t lda = 4, ldb = 5;
                auto a = triangle(4, lda, pk.upper, false, 7);
                placed_block blk(5, 4, ldb, 0, 0, 8);
                std::vector<float> before(blk.store);
                const float alpha = 2.0f;
                pk.fn("N", &m, &k, &alpha, a.data(), &lda, blk.b, &ldb);
                ASSERT_EQ(0, std::memcmp(before.data(), blk.store.data(), before.size() * sizeof(float)))
                    << pk.name << " k=" << k << " m=" << m;
            }
    }
}

TEST(StrsmSsse3PanelKernels, NineAndMoreColumnsSolveWithinTheBound) {
    QVR_REQUIRE_PATH("ssse3");
    const trsm_case cases[] = {{'R', 'U', 'N', 'N'}, {'R', 'L', 'N', 'N'}, {'R', 'U', 'T', 'U'}, {'R', 'L', 'T', 'N'}};
    for (int c = 0; c < 4; ++c)
        for (int64_t n : {9, 16, 40}) {
            trsm_shape s;
            s.c = cases[c];
            s.m = 21;
            s.n = n;
            trsm_operands op(s, uint32_t(n));
            const qvr_int m = s.m, k = s.n, lda = op.lda(), ldb = op.ldb();
            const float alpha = 2.0f;
            panel_kernels[c].fn(&s.c.diag, &m, &k, &alpha, op.a(), &lda, op.b(), &ldb);
            EXPECT_TRUE(op.solves(alpha)) << panel_kernels[c].name << " n=" << n;
            EXPECT_TRUE(op.padding_untouched());
        }
}

// ------------------------------------------------------------- left kernels

struct left_kernel {
    const char* name;
    void (*fn)(const char*, const qvr_int*, const qvr_int*, const float*, const qvr_int*, float*, const qvr_int*);
    bool upper, trans;
};
const left_kernel left_kernels[] = {
    {"solve_left_upper", qvr::strsm_solve_left_upper_ssse3, true, false},
    {"solve_left_lower", qvr::strsm_solve_left_lower_ssse3, false, false},
    {"solve_left_upper_trans", qvr::strsm_solve_left_upper_trans_ssse3, true, true},
    {"solve_left_lower_trans", qvr::strsm_solve_left_lower_trans_ssse3, false, true},
};

int64_t elements_to_boundary(const float* p, bool& word_aligned) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    word_aligned = a % 4 == 0;
    return a % 16 ? int64_t((16 - a % 16) / 4) : 0;
}

// s - sum of a[k] * x[k] over k in [lo, hi) with the shapes of the
// transposed kernels: `lanes` 4 (one four-lane partial sum) or 8 (two,
// added lane by lane); the head decided by `ref` (element lo of the
// reference column).
float shaped_sum(float s, const float* a, const float* x, int64_t lo, int64_t hi, const float* ref, int step) {
    const int64_t q = hi - lo;
    bool wa;
    const int64_t h = elements_to_boundary(ref + lo, wa);
    int64_t k = lo;
    if (q >= step && wa && q >= h + step) {
        for (; k < lo + h; ++k) s = s - a[k] * x[k];
        float lane[8] = {s, 0, 0, 0, 0, 0, 0, 0};
        const int64_t e = hi - (q - h) % step;
        for (; k < e; k += step)
            for (int l = 0; l < step; ++l) lane[l] = lane[l] - a[k + l] * x[k + l];
        float v[4];
        for (int l = 0; l < 4; ++l) v[l] = step == 8 ? lane[l] + lane[l + 4] : lane[l];
        s = (v[0] + v[2]) + (v[1] + v[3]);
    }
    for (; k < hi; ++k) s = s - a[k] * x[k];
    return s;
}

// `at` is where the kernel's B lies: the heads of its sums follow its addresses.
void left_model(const left_kernel& lk, bool unit, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                int64_t ldb, const float* at) {
    auto A = [&](int64_t i, int64_t j) { return a[i + j * lda]; };
    if (!lk.trans) {
        // One pivot at a time per column (the pairs round the same way).
        for (int64_t j = 0; j < n; ++j) {
            float* x = b + j * ldb;
            for (int64_t s = 0; s < m; ++s) {
                const int64_t p = lk.upper ? m - 1 - s : s;
                if (!unit) x[p] = x[p] / A(p, p);
                for (int64_t i = 0; i < m; ++i)
                    if (lk.upper ? i < p : i > p) x[i] = x[i] - x[p] * A(i, p);
            }
        }
        return;
    }
    const int64_t groups = n / 4;
    for (int64_t j = 0; j < n; ++j) {
        float* x = b + j * ldb;
        const float* ref_col = j < 4 * groups ? at + (j / 4 * 4 + 3) * ldb : at + j * ldb;
        for (int64_t q = 0; q < m / 2; ++q) {
            const int64_t p1 = lk.upper ? 2 * q : m - 1 - 2 * q, p2 = lk.upper ? 2 * q + 1 : m - 2 - 2 * q;
            const int64_t lo = lk.upper ? 0 : p1 + 1, hi = lk.upper ? p1 : m;
            const float s1 = shaped_sum(x[p1], a + p1 * lda, x, lo, hi, ref_col, 4);
            const float s2 = shaped_sum(x[p2], a + p2 * lda, x, lo, hi, ref_col, 4);
            float x1 = unit ? s1 : s1 / A(p1, p1);
            float x2 = s2 - x1 * A(p1, p2);
            if (!unit) x2 = x2 / A(p2, p2);
            x[p1] = x1;
            x[p2] = x2;
        }
        if (m % 2) {
            const int64_t p = lk.upper ? m - 1 : 0, lo = lk.upper ? 0 : 1, hi = lk.upper ? m - 1 : m;
            const float s = shaped_sum(x[p], a + p * lda, x, lo, hi, ref_col, j < 4 * groups ? 4 : 8);
            x[p] = unit ? s : s / A(p, p);
        }
    }
}

TEST(StrsmSsse3LeftKernels, MatchTheModelAtEveryOffsetAndLeadingDimension) {
    QVR_REQUIRE_PATH("ssse3");
    for (const left_kernel& lk : left_kernels)
        for (bool unit : {false, true})
            for (int64_t m = 1; m <= 16; ++m)
                for (int64_t n : {1, 3, 4, 5, 8, 9})
                    for (int64_t pad : {0, 1, 2, 3})
                        for (int shift = 0; shift < 4; ++shift) {
                            const int64_t lda = m + 1, ldb = m + pad;
                            auto a = triangle(m, lda, lk.upper, unit, uint32_t(m * 17 + n));
                            placed_block blk(m, n, ldb, 0, shift, uint32_t(m + 100 * n));
                            std::vector<float> want(blk.b, blk.b + ldb * n);
                            left_model(lk, unit, m, n, a.data(), lda, want.data(), ldb, blk.b);
                            const char diag = unit ? (m % 2 ? 'U' : 'u') : (m % 2 ? 'N' : 'n');
                            lk.fn(&diag, &m, &n, a.data(), &lda, blk.b, &ldb);
                            for (int64_t j = 0; j < n; ++j)
                                for (int64_t i = 0; i < ldb; ++i) {
                                    const float w = i < m ? want[i + j * ldb] : -7.0f;
                                    ASSERT_TRUE(same_bits(blk.b[i + j * ldb], w))
                                        << lk.name << " m=" << m << " n=" << n << " unit=" << unit
                                        << " ldb=" << ldb << " shift=" << shift << " at (" << i << ", " << j << ")";
                                }
                        }
}

TEST(StrsmSsse3LeftKernels, SubnormalDiagonalIsDividedAndEmptySizesChangeNothing) {
    QVR_REQUIRE_PATH("ssse3");
    for (const left_kernel& lk : left_kernels) {
        // A subnormal diagonal element divides: quotients stay finite where
        // they are representable (a reciprocal would overflow).
        const int64_t m = 5, n = 5, lda = 5, ldb = 5;
        auto a = triangle(m, lda, lk.upper, false, 9);
        const float sub = std::numeric_limits<float>::denorm_min() * 8;
        for (int64_t i = 0; i < m; ++i) a[i + i * lda] = 1.0f;
        a[2 + 2 * lda] = sub;
        for (int64_t i = 0; i < m; ++i)
            for (int64_t j = 0; j < m; ++j)
                if (i != j && (lk.upper ? i < j : i > j)) a[i + j * lda] = 0.0f;
        std::vector<float> b(m * n, 0.0f);
        for (int64_t j = 0; j < n; ++j) b[2 + j * ldb] = sub * 3;
        lk.fn("N", &m, &n, a.data(), &lda, b.data(), &ldb);
        for (int64_t j = 0; j < n; ++j) EXPECT_EQ(b[2 + j * ldb], 3.0f) << lk.name;
        for (int64_t mm : {0, -1, 4})
            for (int64_t nn : {0, -3, 4}) {
                if (mm > 0 && nn > 0) continue;
                std::vector<float> before(b);
                lk.fn("N", &mm, &nn, a.data(), &lda, b.data(), &ldb);
                EXPECT_EQ(before, b) << lk.name;
            }
    }
}

// ------------------------------------------------------------------ entry

void call_entry(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
                int64_t ldb, qvr_len length = 1) {
    qvr::strsm_ssse3(&c.side, &c.uplo, &c.transa, &c.diag, &m, &n, &alpha, a, &lda, b, &ldb, length, -length, 0,
                     length * 7);
}

trsm_case lower_case(const trsm_case& c) {
    auto low = [](char x) { return char(x | 0x20); };
    return {low(c.side), low(c.uplo), low(c.transa), low(c.diag)};
}

struct entry_shape {
    int64_t m, n;
};

// Lower-case letters, lengths that mean nothing, lda and ldb above the
// order. Side L at the orders where the recursion changes its cut and the column
// chunks of 1000; side R at the widths where panels, update blocks and row
// chunks of 1024 begin.
const entry_shape left_shapes[] = {{16, 9}, {17, 8}, {300, 129}, {1025, 9}, {33, 1000}, {20, 1001}, {128, 3}};
const entry_shape right_shapes[] = {{16, 8}, {17, 9}, {300, 129}, {1025, 9}, {33, 1000}, {5, 1001}, {1025, 129}};

TEST(StrsmSsse3Entry, EveryCaseSolvesWithinTheBoundOnTheShapeTable) {
    QVR_REQUIRE_PATH("ssse3");
    for (const trsm_case& c : qvr_test::trsm_cases(true))
        for (const entry_shape& es : c.left() ? left_shapes : right_shapes) {
            trsm_shape s;
            s.c = c;
            s.m = es.m;
            s.n = es.n;
            s.pad_a = 3;
            s.pad_b = es.m % 2 ? 2 : 5;
            s.place_b = es.m % 3 ? placement{placement::guard_after, 0} : placement{placement::shifted, 1};
            trsm_operands op(s, uint32_t(es.m + es.n));
            const float alpha = c.diag == 'U' ? 1.0f : -2.0f;
            call_entry(lower_case(c), es.m, es.n, alpha, op.a(), op.lda(), op.b(), op.ldb(), es.m);
            EXPECT_TRUE(op.solves(alpha)) << qvr_test::trsm_shape_name(s);
            EXPECT_TRUE(op.padding_untouched()) << qvr_test::trsm_shape_name(s);
        }
}

TEST(StrsmSsse3Entry, SmallRightProblemsAreTheSolveKernelOfTheirCase) {
    QVR_REQUIRE_PATH("ssse3");
    void (*const kernel_of[2][2])(const char*, const qvr_int*, const qvr_int*, const float*, const float*,
                                  const qvr_int*, float*, const qvr_int*) = {
        {qvr::strsm_part_13_ssse3, qvr::strsm_part_11_ssse3},   // transposed: lower, upper
        {qvr::strsm_part_09_ssse3, qvr::strsm_part_07_ssse3}};  // no transpose: lower, upper
    for (const trsm_case& c : qvr_test::trsm_cases(true)) {
        if (c.left()) continue;
        for (int64_t n : {1, 8}) {
            trsm_shape s;
            s.c = c;
            s.m = 37;
            s.n = n;
            trsm_operands op(s, uint32_t(n));
            std::vector<float> want = op.copy_of_initial_b();
            const qvr_int m = s.m, lda = op.lda(), ldb = op.ldb();
            const float alpha = 1.25f;
            kernel_of[c.no_transpose()][c.upper()](&c.diag, &m, &n, &alpha, op.a(), &lda, want.data(), &ldb);
            call_entry(c, m, n, alpha, op.a(), lda, op.b(), ldb);
            EXPECT_TRUE(op.matches(want.data())) << c.name() << " n=" << n;
        }
    }
}

TEST(StrsmSsse3Entry, AlphaZeroNaNAndNonFiniteRightHandSides) {
    QVR_REQUIRE_PATH("ssse3");
    // Alpha 0 (either sign) stores +0 over NaN and Inf without reading A: A
    // points at an inaccessible page.
    qvr_test::guarded_buffer guard(16, qvr_test::guarded_buffer::guard_after);
    const float* unreadable = guard.as<float>() + 4;
    for (const trsm_case& c : qvr_test::trsm_cases(false))
        for (float zero : {0.0f, -0.0f}) {
            trsm_shape s;
            s.c = c;
            s.m = 19;
            s.n = 23;
            trsm_operands op(s);
            op.poison_b();
            call_entry(c, s.m, s.n, zero, unreadable, op.lda(), op.b(), op.ldb());
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) ASSERT_TRUE(same_bits(op.b()[i + j * op.ldb()], 0.0f)) << c.name();
            EXPECT_TRUE(op.padding_untouched());
        }
    // NaN alpha spoils every element; alpha 1 and 2 with NaN and Inf in B
    // leave non-finite values exactly where the plain substitution does.
    for (const trsm_case& c : qvr_test::trsm_cases(false)) {
        for (float alpha : {nan_f, 1.0f, 2.0f}) {
            trsm_shape s;
            s.c = c;
            s.m = 40;
            s.n = 140;
            trsm_operands op(s, 11);
            op.poison_b();
            std::vector<float> want = op.copy_of_initial_b();
            qvr_test::trsm_model(c, s.m, s.n, alpha, op.a(), op.lda(), want.data(), op.ldb());
            call_entry(c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) {
                    const float got = op.b()[i + j * op.ldb()], w = want[i + j * op.ldb()];
                    if (std::isnan(alpha))
                        ASSERT_TRUE(std::isnan(got)) << c.name();
                    else
                        ASSERT_EQ(std::isfinite(got), std::isfinite(w))
                            << c.name() << " alpha=" << alpha << " at (" << i << ", " << j << ")";
                }
            EXPECT_TRUE(op.padding_untouched());
        }
    }
}

TEST(StrsmSsse3Entry, RightSideTakesOneFixedPackedBuffer) {
    QVR_REQUIRE_PATH("ssse3");
    // 1024 x 128 floats plus 4096 bytes of slack, plus two 4096-byte
    // alignment steps: whatever m and n are.
    for (int64_t m : {0, 3, 1025}) {
        trsm_shape s;
        s.c = {'R', 'L', 'N', 'N'};
        s.m = m;
        s.n = 130;
        trsm_operands op(s);
        qvr_test::trsm_road_log log;
        call_entry(s.c, s.m, s.n, 3.0f, op.a(), op.lda(), op.b(), op.ldb());
        ASSERT_FALSE(log.requests().empty());
        EXPECT_EQ(log.requests()[0].bytes, 536576u);
        EXPECT_EQ(log.requests()[0].alignment, 128);
        ASSERT_EQ(log.roads().size(), 1u);
        EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_blocked);
        if (m == 0) {
            EXPECT_EQ(log.requests().size(), 1u);  // no update without rows
            EXPECT_TRUE(op.matches(op.initial_b()));
        } else {
            EXPECT_TRUE(op.solves(3.0f));
        }
    }
    // The left side takes no packed buffer of its own (its SGEMM updates
    // may take theirs).
    trsm_shape s;
    s.c = {'L', 'U', 'T', 'N'};
    s.m = 300;
    s.n = 40;
    trsm_operands op(s);
    qvr_test::trsm_road_log log;
    call_entry(s.c, s.m, s.n, 3.0f, op.a(), op.lda(), op.b(), op.ldb());
    for (const auto& r : log.requests()) EXPECT_NE(r.bytes, 536576u);
    ASSERT_EQ(log.roads().size(), 1u);
    EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_recursive);
}

TEST(StrsmSsse3Entry, MissingWorkspaceStillGivesTheSolution) {
    QVR_REQUIRE_PATH("ssse3");
    for (const trsm_case& c : qvr_test::trsm_cases(false)) {
        if (c.left()) continue;
        trsm_shape s;
        s.c = c;
        s.m = 1030;
        s.n = 140;
        // Without the packed buffer: the whole problem through the solver
        // that needs no workspace, bit for bit.
        {
            trsm_operands op(s, 21);
            std::vector<float> want = op.copy_of_initial_b();
            const qvr_int m = s.m, n = s.n, lda = op.lda(), ldb = op.ldb();
            const float alpha = -0.5f;
            qvr::strsm_part_14_ssse3(&c.side, &c.uplo, &c.transa, &c.diag, &m, &n, &alpha, op.a(), &lda,
                                     want.data(), &ldb);
            qvr_test::trsm_road_log log;
            {
                qvr_test::work_buffer_fail_at fail(1);
                call_entry(c, m, n, alpha, op.a(), lda, op.b(), ldb);
            }
            EXPECT_TRUE(op.matches(want.data())) << c.name();
            ASSERT_EQ(log.roads().size(), 1u);
            EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_unblocked);
        }
        // Without the workspace of one update (inside a panel, or of the
        // panel's updates of the other columns): that update is still made.
        for (int64_t k : {2, 3, 33, 35, 40}) {
            trsm_operands op(s, 22);
            const float alpha = -0.5f;
            qvr_test::trsm_road_log log;
            {
                qvr_test::work_buffer_fail_at fail(k);
                call_entry(c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
            }
            ASSERT_GE(log.requests().size(), size_t(k)) << c.name();
            EXPECT_FALSE(log.requests()[k - 1].served);
            EXPECT_TRUE(op.solves(alpha)) << c.name() << " failing request " << k;
            EXPECT_TRUE(op.padding_untouched());
        }
    }
}

TEST(StrsmSsse3Entry, LettersCountWithoutRegardToCaseAndCIsT) {
    QVR_REQUIRE_PATH("ssse3");
    // Lower-case letters, any side letter other than L meaning R, and C as T
    // give the same bits as their counterparts.
    struct pair {
        trsm_case a, b;
    };
    const pair pairs[] = {{{'l', 'u', 'c', 'n'}, {'L', 'U', 'T', 'N'}},
                          {{'x', 'l', 'c', 'u'}, {'R', 'L', 'T', 'U'}},
                          {{'r', 'u', 'n', 'N'}, {'R', 'U', 'N', 'N'}}};
    for (const pair& p : pairs) {
        trsm_shape s;
        s.c = p.b;
        s.m = 70;
        s.n = 300;
        trsm_operands x(s, 5), y(s, 5);
        call_entry(p.a, s.m, s.n, 1.5f, x.a(), x.lda(), x.b(), x.ldb());
        call_entry(p.b, s.m, s.n, 1.5f, y.a(), y.lda(), y.b(), y.ldb());
        std::vector<float> got(y.b(), y.b() + y.ldb() * s.n);
        EXPECT_TRUE(x.matches(got.data())) << p.a.name();
    }
}

TEST(StrsmSsse3KernelSet, LoaderCopiesTemplateZeroOrOneAndRefusesOtherIndexes) {
    QVR_REQUIRE_PATH("ssse3");
    for (int32_t index : {0, 1}) {
        qvr::l3_kernel_set<float> set{};
        qvr::l3_kernel_set_reset_sse42(&set);
        ASSERT_EQ(qvr::strsm_part_05_ssse3(index, &set), 0);
        const auto& t = qvr::sgemm_templates_ssse3[index];
        EXPECT_EQ(set.template_index, index);
        EXPECT_EQ(set.mr, 8);
        EXPECT_EQ(set.nr, 4);
        EXPECT_EQ(set.ku, 4);
        EXPECT_EQ(set.min_m, t.min_m);
        EXPECT_EQ(set.partition_mask, t.partition_mask);
        EXPECT_EQ(set.pack_a_n, t.pack_a_n);
        EXPECT_EQ(set.workspace_alloc, t.workspace_alloc);
        EXPECT_EQ(set.kernel, t.kernel);
    }
    qvr::l3_kernel_set<float> set{};
    qvr::l3_kernel_set_reset_sse42(&set);
    EXPECT_EQ(qvr::strsm_part_05_ssse3(2, &set), 1);
    EXPECT_EQ(set.template_index, 0);
    EXPECT_EQ(set.mr, 0);
    EXPECT_EQ(set.pack_a_n, nullptr);
    EXPECT_EQ(set.workspace_alloc, nullptr);
}

}  // namespace
