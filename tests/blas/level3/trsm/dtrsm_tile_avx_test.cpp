// The avx double-precision triangular-solve leaves from the bottom up: the
// packed triangle against the layouts written out by hand, the 24 tile
// kernels against the plain substitution in solve order bit for bit (every
// panel, the scratch area reused), and the leaves' splits between kernels,
// the unblocked solver and the GEMM.
#include "blas/level3/trsm/dtrsm_tile_avx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/older_kernels.h"
#include "blas/level3/trsm/dtrsm_rec.h"
#include "common/cpu_paths.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSentinel = -12345.5;

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// A k x k column-major A (leading dimension k + 2) whose element (i, j) is
// the recognisable 1 + i + j / 16 (diagonal: 2 + i / 8), NaN in the padding.
struct coded_a {
    int64_t k, lda;
    std::vector<double> v;
    explicit coded_a(int64_t order) : k(order), lda(order + 2), v(static_cast<size_t>(lda * order + 1), kNaN) {
        for (int64_t j = 0; j < k; ++j)
            for (int64_t i = 0; i < k; ++i) at(i, j) = i == j ? 2.0 + i / 8.0 : 1.0 + i + j / 16.0;
    }
    double& at(int64_t i, int64_t j) { return v[static_cast<size_t>(i + j * lda)]; }
    double r(int64_t i) { return 1.0 / at(i, i); }
};

using pack_fn = void (*)(const char*, const char*, const char*, const char*, const int64_t*, const double*,
                         const int64_t*, double*);

// Packs into a buffer with sentinels beyond `expect` entries and checks them.
::testing::AssertionResult packs_as(pack_fn fn, const char* side, const char* uplo, const char* trans, const char* diag,
                                    const double* a, int64_t k, int64_t lda, const std::vector<double>& expect) {
    std::vector<double> out(expect.size() + 8, kSentinel);
    fn(side, uplo, trans, diag, &k, a, &lda, out.data());
    for (size_t i = 0; i < expect.size(); ++i)
        if (!same_bits(out[i], expect[i]))
            return ::testing::AssertionFailure() << "slot " << i << ": " << out[i] << " want " << expect[i];
    for (size_t i = expect.size(); i < out.size(); ++i)
        if (!same_bits(out[i], kSentinel)) return ::testing::AssertionFailure() << "wrote past the end at " << i;
    return ::testing::AssertionSuccess();
}

class DtrsmTileAvx : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qvr_test::path_supported("avx")) GTEST_SKIP() << "no avx";
    }
};

TEST_F(DtrsmTileAvx, PacksTheWrittenOutLayouts) {
    // Side L, upper, no transpose, non-unit, k = 8: backward, groups 7..4 and 3..0.
    coded_a a8(8);
    auto A = [&](int64_t i, int64_t j) { return a8.at(i, j); };
    std::vector<double> want8 = {a8.r(7), A(6, 7), a8.r(6), A(5, 7), A(5, 6),
                                 a8.r(5), A(4, 7), A(4, 6), A(4, 5), a8.r(4)};
    for (int64_t q = 7; q >= 4; --q)
        for (int64_t i = 3; i >= 0; --i) want8.push_back(A(i, q));
    const std::vector<double> tail8 = {a8.r(3), A(2, 3), a8.r(2), A(1, 3), A(1, 2),
                                       a8.r(1), A(0, 3), A(0, 2), A(0, 1), a8.r(0)};
    want8.insert(want8.end(), tail8.begin(), tail8.end());
    ASSERT_EQ(want8.size(), 36u);
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "L", "U", "N", "N", a8.v.data(), 8, a8.lda, want8));
    // Side L, upper, no transpose packs as side R, upper, transposed.
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "R", "u", "t", "n", a8.v.data(), 8, a8.lda, want8));

    // Side R, upper, no transpose, non-unit, k = 6: forward, one group, then 4 and 5 alone.
    coded_a a6(6);
    auto B = [&](int64_t i, int64_t j) { return a6.at(i, j); };
    const std::vector<double> want6 = {a6.r(0), B(0, 1), a6.r(1), B(0, 2), B(1, 2), a6.r(2), B(0, 3),
                                       B(1, 3), B(2, 3), a6.r(3), B(0, 4), B(1, 4), B(2, 4), B(3, 4),
                                       a6.r(4), B(0, 5), B(1, 5), B(2, 5), B(3, 5), B(4, 5), a6.r(5)};
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "R", "U", "N", "N", a6.v.data(), 6, a6.lda, want6));
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "L", "U", "T", "N", a6.v.data(), 6, a6.lda, want6));

    // k = 3, no group of four: row by row.
    coded_a a3(3);
    auto C = [&](int64_t i, int64_t j) { return a3.at(i, j); };
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "R", "U", "N", "N", a3.v.data(), 3, a3.lda,
                         {a3.r(0), C(0, 1), a3.r(1), C(0, 2), C(1, 2), a3.r(2)}));

    // k = 5, backward (side R, lower, no transpose: c(u, v) = A(v, u)):
    // variables 4 .. 1 as a group, then variable 0 with four coefficients.
    coded_a a5(5);
    auto D = [&](int64_t i, int64_t j) { return a5.at(i, j); };
    // c(u, v) = A(v, u) over the lower triangle, so c(3, 4) = A(4, 3).
    const std::vector<double> want5 = {a5.r(4), D(4, 3), a5.r(3), D(4, 2), D(3, 2), a5.r(2), D(4, 1), D(3, 1),
                                       D(2, 1), a5.r(1), D(4, 0), D(3, 0), D(2, 0), D(1, 0), a5.r(0)};
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "R", "L", "N", "N", a5.v.data(), 5, a5.lda, want5));
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "L", "L", "T", "N", a5.v.data(), 5, a5.lda, want5));

    // k = 1: the slot alone, or nothing for a unit diagonal.
    coded_a a1(1);
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, "L", "L", "N", "N", a1.v.data(), 1, a1.lda, {a1.r(0)}));
    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_div_avx, "L", "L", "N", "U", a1.v.data(), 1, a1.lda, {}));
}

TEST_F(DtrsmTileAvx, DiagonalSlotsByVariantAndTheOtherTriangleUnread) {
    for (const int64_t k : {3, 5, 8, 11}) {
        coded_a a(k);
        a.at(1, 1) = 3e-310;  // subnormal: kept bit for bit by the dividing packer
        // The unit arrays are the non-unit ones without their slots.
        for (const char* side : {"L", "R"})
            for (const char* uplo : {"U", "L"})
                for (const char* trans : {"N", "T"}) {
                    coded_a clean = a;
                    for (int64_t j = 0; j < k; ++j)
                        for (int64_t i = 0; i < k; ++i)
                            if ((*uplo == 'U') ? i > j : i < j) clean.at(i, j) = kNaN;  // never read
                    std::vector<double> rec(static_cast<size_t>(k * (k + 1) / 2)), dv(rec.size());
                    int64_t kk = k, ld = a.lda;
                    qvr::dtrsm_tile_pack_recip_avx(side, uplo, trans, "N", &kk, clean.v.data(), &ld, rec.data());
                    qvr::dtrsm_tile_pack_div_avx(side, uplo, trans, "N", &kk, clean.v.data(), &ld, dv.data());
                    std::vector<double> unit_want;
                    int slots = 0;
                    for (size_t i = 0; i < rec.size(); ++i) {
                        ASSERT_FALSE(std::isnan(rec[i])) << side << uplo << trans << " slot " << i;
                        if (same_bits(rec[i], dv[i])) {
                            unit_want.push_back(rec[i]);
                            continue;
                        }
                        // A diagonal slot: the reciprocal as one division rounds it.
                        ++slots;
                        EXPECT_TRUE(same_bits(rec[i], 1.0 / dv[i])) << side << uplo << trans << " slot " << i;
                    }
                    EXPECT_EQ(slots, k) << side << uplo << trans;
                    // A unit diagonal: garbage there is never read.
                    coded_a garbage = clean;
                    for (int64_t i = 0; i < k; ++i) garbage.at(i, i) = kNaN;
                    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_recip_avx, side, uplo, trans, "U", garbage.v.data(), k,
                                         a.lda, unit_want));
                    EXPECT_TRUE(packs_as(qvr::dtrsm_tile_pack_div_avx, side, uplo, trans, "u", garbage.v.data(), k,
                                         a.lda, unit_want));
                }
    }
}

// ---------------------------------------------------------------------------
// The kernels against the plain substitution.

enum variant { recip, dividing, unit };

struct tile_member {
    const char* name;
    qvr::dtrsm_tile_fn fn;
    bool left, backward;
    variant var;
    int width;
};

#define TILE_ROW(dir, left, backward, wide, w)                                                                     \
    {"dtrsm_tile_" #dir "_recip_" #wide, qvr::dtrsm_tile_##dir##_recip_##wide##_avx, left, backward, recip, w},    \
        {"dtrsm_tile_" #dir "_recip_4x4", qvr::dtrsm_tile_##dir##_recip_4x4_avx, left, backward, recip, 4},        \
        {"dtrsm_tile_" #dir "_div_" #wide, qvr::dtrsm_tile_##dir##_div_##wide##_avx, left, backward, dividing, w}, \
        {"dtrsm_tile_" #dir "_div_4x4", qvr::dtrsm_tile_##dir##_div_4x4_avx, left, backward, dividing, 4},         \
        {"dtrsm_tile_" #dir "_unit_" #wide, qvr::dtrsm_tile_##dir##_unit_##wide##_avx, left, backward, unit, w}, { \
        "dtrsm_tile_" #dir "_unit_4x4", qvr::dtrsm_tile_##dir##_unit_4x4_avx, left, backward, unit, 4              \
    }
const tile_member kTiles[] = {TILE_ROW(lb, true, true, 4x8, 8), TILE_ROW(lf, true, false, 4x8, 8),
                              TILE_ROW(rf, false, false, 8x4, 8), TILE_ROW(rb, false, true, 8x4, 8)};
#undef TILE_ROW

// The (uplo, transposition) cases each member serves.
struct tri_case {
    char uplo, trans;
};
std::vector<tri_case> cases_of(const tile_member& t) {
    // Left backward: upper N, lower T; left forward: upper T, lower N;
    // right forward: upper N, lower T; right backward: upper T, lower N.
    const bool upper_n = t.left == t.backward;
    return upper_n ? std::vector<tri_case>{{'U', 'N'}, {'L', 'T'}} : std::vector<tri_case>{{'U', 'T'}, {'L', 'N'}};
}

// Plain substitution in solve order: x = b(u), minus c(u, v) x(v) for the
// earlier variables one by one with rounded products, then the diagonal step.
void substitute(bool left, char uplo, char trans, variant var, int64_t k, int64_t count, const double* a, int64_t lda,
                double* b, int64_t ldb) {
    const bool c_uv = left == (trans == 'N');
    const bool forward = (uplo == 'L') == c_uv;
    auto vr = [&](int64_t p) { return forward ? p : k - 1 - p; };
    auto c = [&](int64_t u, int64_t v) { return c_uv ? a[u + v * lda] : a[v + u * lda]; };
    for (int64_t r = 0; r < count; ++r) {
        auto x = [&](int64_t u) -> double& { return left ? b[u + r * ldb] : b[r + u * ldb]; };
        for (int64_t p = 0; p < k; ++p) {
            const int64_t u = vr(p);
            double s = x(u);
            for (int64_t q = 0; q < p; ++q) {
                const double prod = c(u, vr(q)) * x(vr(q));
                s = s - prod;
            }
            if (var == recip) s = s * (1.0 / a[u + u * lda]);
            if (var == dividing) s = s / a[u + u * lda];
            x(u) = s;
        }
    }
}

struct tile_fixture {
    int64_t k, count, lda, ldb, rows, cols;
    std::vector<double> a, b;
    tile_fixture(const tile_member& t, char uplo, int64_t order, int64_t cnt, uint32_t seed)
        : k(order), count(cnt), lda(order + 3) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        a.assign(static_cast<size_t>(lda * (k > 0 ? k : 1)), kNaN);
        for (int64_t j = 0; j < k; ++j)
            for (int64_t i = 0; i < k; ++i) {
                if (i == j)
                    a[i + j * lda] = (g() & 1 ? 1.0 : -1.0) * (1.0 + std::abs(u(g)));
                else if ((uplo == 'U') ? i < j : i > j)
                    a[i + j * lda] = u(g) / static_cast<double>(k);
            }
        if (t.var == unit)
            for (int64_t i = 0; i < k; ++i) a[i + i * lda] = kNaN;
        // Side L: k rows of count columns; side R: count rows of k columns.
        // An odd ldb, padding rows and one more column hold the sentinel.
        rows = t.left ? k : count;
        cols = (t.left ? count : k) + 1;
        ldb = rows + 3;
        b.assign(static_cast<size_t>(ldb * cols), kSentinel);
        for (int64_t j = 0; j + 1 < cols; ++j)
            for (int64_t i = 0; i < rows; ++i) b[i + j * ldb] = u(g);
    }
};

TEST_F(DtrsmTileAvx, EveryKernelMatchesThePlainSubstitutionBitForBit) {
    uint32_t seed = 7;
    for (const tile_member& t : kTiles) {
        const std::vector<int64_t> orders =
            t.left ? std::vector<int64_t>{4, 8, 12, 20} : std::vector<int64_t>{1, 2, 3, 4, 5, 7, 9, 13};
        for (const tri_case& tc : cases_of(t))
            for (const int64_t k : orders)
                for (const int64_t panels : {1, 3}) {
                    const int64_t count = panels * t.width;
                    tile_fixture f(t, tc.uplo, k, count, ++seed);
                    std::vector<double> want = f.b;
                    const variant model_var = t.var;
                    std::vector<double> a_model = f.a;
                    if (t.var == unit)
                        for (int64_t i = 0; i < k; ++i) a_model[i + i * f.lda] = 1.0;
                    substitute(t.left, tc.uplo, tc.trans, model_var, k, count, a_model.data(), f.lda, want.data(),
                               f.ldb);
                    std::vector<double> packed(static_cast<size_t>(k * (k + 1) / 2 + 1), kNaN);
                    std::vector<double> scratch(static_cast<size_t>(8 * k), kNaN);
                    const char side[2] = {t.left ? 'L' : 'R', 0}, uplo[2] = {tc.uplo, 0}, tr[2] = {tc.trans, 0};
                    const char* diag = t.var == unit ? "U" : "N";
                    int64_t kk = k, lda = f.lda, ldb = f.ldb;
                    (t.var == dividing ? qvr::dtrsm_tile_pack_div_avx : qvr::dtrsm_tile_pack_recip_avx)(
                        side, uplo, tr, diag, &kk, f.a.data(), &lda, packed.data());
                    t.fn(&kk, &count, packed.data(), scratch.data(), f.b.data(), &ldb);
                    for (size_t i = 0; i < want.size(); ++i)
                        ASSERT_TRUE(same_bits(f.b[i], want[i]))
                            << t.name << " " << tc.uplo << tc.trans << " k=" << k << " count=" << count << " at " << i
                            << ": " << f.b[i] << " want " << want[i];
                }
    }
}

TEST_F(DtrsmTileAvx, ACountOfZeroLeavesBUnchanged) {
    for (const tile_member& t : kTiles) {
        tile_fixture f(t, cases_of(t)[0].uplo, 8, 8, 3);
        const std::vector<double> before = f.b;
        std::vector<double> packed(64, 0.0), scratch(64, 0.0);
        int64_t k = 8, zero = 0, ldb = f.ldb;
        t.fn(&k, &zero, packed.data(), scratch.data(), f.b.data(), &ldb);
        EXPECT_EQ(std::memcmp(before.data(), f.b.data(), before.size() * sizeof(double)), 0) << t.name;
    }
}

// ---------------------------------------------------------------------------
// The leaves: which rows and columns go to the kernels, the GEMM and the
// unblocked solver. The expected result is built from the pieces the leaf
// must use, the kernel part from the plain substitution above.

struct leaf_fixture {
    int64_t m, n, k, lda, ldb;
    std::vector<double> a, b;
    leaf_fixture(bool left, char uplo, int64_t rows, int64_t cols, uint32_t seed)
        : m(rows), n(cols), k(left ? rows : cols), lda(k + 2), ldb(rows + 3) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        a.assign(static_cast<size_t>(lda * (k > 0 ? k : 1)), kNaN);  // the other triangle is NaN
        for (int64_t j = 0; j < k; ++j)
            for (int64_t i = 0; i < k; ++i) {
                if (i == j)
                    a[i + j * lda] = (g() & 1 ? 1.0 : -1.0) * (1.0 + std::abs(u(g)));
                else if ((uplo == 'U') ? i < j : i > j)
                    a[i + j * lda] = u(g) / static_cast<double>(k);
            }
        b.assign(static_cast<size_t>(ldb * (n + 1)), kSentinel);
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) b[i + j * ldb] = u(g);
    }
    // Diagonal element t becomes subnormal; its variable's other
    // coefficients vanish and its right-hand sides are scaled so that the
    // solution there stays finite when divided, infinite when multiplied by
    // the overflowing reciprocal.
    void plant_subnormal(bool left, int64_t t) {
        for (int64_t i = 0; i < k; ++i)
            if (i != t) {
                if (!std::isnan(a[t + i * lda])) a[t + i * lda] = 0.0;
                if (!std::isnan(a[i + t * lda])) a[i + t * lda] = 0.0;
            }
        a[t + t * lda] = 3e-310;
        for (int64_t r = 0; r < (left ? n : m); ++r) {
            double& x = left ? b[t + r * ldb] : b[r + t * ldb];
            x = 3e-310 * (1.0 + static_cast<double>(r % 3));
        }
    }
};

struct leaf_level {
    std::vector<double> packed, scratch;
    qvr::l3_trsm_level_row row[2]{};
    explicit leaf_level(int64_t k)
        : packed(static_cast<size_t>(k * (k + 1) / 2 + 4)), scratch(static_cast<size_t>(8 * k + 4)) {
        row[1].packed = packed.data();
        row[1].scratch = scratch.data();
    }
};

void call_leaf(bool left, char uplo, char trans, char diag, leaf_fixture& f) {
    const uint8_t up = uplo == 'U', notr = trans == 'N', t = trans == 'T';
    const double alpha = kNaN;  // never read
    const int64_t last = 1;
    leaf_level lv(f.k);
    // A block too thin for a tile has no use for the buffers: without them
    // any packing or kernel call faults.
    if (left ? (f.m < 4 || f.n < 4) : f.m < 4) lv.row[1].packed = lv.row[1].scratch = nullptr;
    (left ? qvr::dtrsm_leaf_left_avx : qvr::dtrsm_leaf_right_avx)(
        &up, &notr, &t, &diag, &f.m, &f.n, &alpha, f.a.data(), &f.lda, f.b.data(), &f.ldb, 1, &last, lv.row, nullptr);
}

// What the leaf must produce, from its pieces.
std::vector<double> leaf_expect(bool left, char uplo, char trans, char diag, const leaf_fixture& f, variant var) {
    std::vector<double> b = f.b;
    std::vector<double> a = f.a;
    if (var == unit)
        for (int64_t i = 0; i < f.k; ++i) a[i + i * f.lda] = 1.0;
    const char ul[2] = {uplo, 0}, tr[2] = {trans, 0}, dg[2] = {diag, 0};
    const double one = 1.0, minus_one = -1.0;
    const bool up = uplo == 'U', notr = trans == 'N';
    const int64_t m = f.m, n = f.n, lda = f.lda, ldb = f.ldb;
    const int64_t m4 = m / 4 * 4, mr = m - m4, n4 = n / 4 * 4, nr = n - n4;
    if (left) {
        const bool backward = up == notr;
        if (n4 > 0 && m4 == 0)
            qvr::dtrsm_unblocked_avx("L", ul, tr, dg, &m, &n4, &one, f.a.data(), &lda, b.data(), &ldb);
        if (n4 > 0 && m4 > 0) {
            const int64_t t0 = backward ? mr : 0, r0 = backward ? 0 : m4;
            substitute(true, uplo, trans, var, m4, n4, a.data() + t0 * (lda + 1), lda, b.data() + t0, ldb);
            if (mr > 0) {
                const double* ga = notr ? (up ? f.a.data() + mr * lda : f.a.data() + m4)
                                        : (up ? f.a.data() + m4 * lda : f.a.data() + mr);
                qvr::dgemm_unpacked_avx(tr, "N", &mr, &n4, &m4, &minus_one, ga, &lda, b.data() + t0, &ldb, &one,
                                        b.data() + r0, &ldb);
                qvr::dtrsm_unblocked_avx("L", ul, tr, dg, &mr, &n4, &one, f.a.data() + r0 * (lda + 1), &lda,
                                         b.data() + r0, &ldb);
            }
        }
        if (nr > 0)
            qvr::dtrsm_unblocked_avx("L", ul, tr, dg, &m, &nr, &one, f.a.data(), &lda, b.data() + n4 * ldb, &ldb);
    } else {
        if (m4 > 0) substitute(false, uplo, trans, var, n, m4, a.data(), lda, b.data(), ldb);
        if (mr > 0) qvr::dtrsm_unblocked_avx("R", ul, tr, dg, &mr, &n, &one, f.a.data(), &lda, b.data() + m4, &ldb);
    }
    return b;
}

::testing::AssertionResult same_array(const std::vector<double>& got, const std::vector<double>& want) {
    for (size_t i = 0; i < want.size(); ++i)
        if (!same_bits(got[i], want[i]))
            return ::testing::AssertionFailure() << "at " << i << ": " << got[i] << " want " << want[i];
    return ::testing::AssertionSuccess();
}

TEST_F(DtrsmTileAvx, LeavesSplitBetweenKernelsGemmAndUnblockedSolver) {
    const char cases[4][2] = {{'U', 'N'}, {'U', 'T'}, {'L', 'N'}, {'L', 'T'}};
    uint32_t seed = 100;
    for (const bool left : {true, false})
        for (const auto& c : cases)
            for (const char diag : {'N', 'U'}) {
                // Side L: m below 4, multiples of 4 and ragged rows; n = 12
                // (wide and narrow kernel), 13 (and one unblocked column),
                // below 4 and 8 (wide only). Side R the same with the roles
                // of m and n exchanged, m = 12 with n = 7 among them.
                const std::vector<std::pair<int64_t, int64_t>> shapes =
                    left ? std::vector<std::pair<int64_t, int64_t>>{{3, 12},  {3, 13}, {2, 3},  {9, 3},
                                                                    {8, 8},   {8, 12}, {8, 13}, {13, 12},
                                                                    {13, 13}, {14, 5}, {17, 21}}
                         : std::vector<std::pair<int64_t, int64_t>>{{3, 6}, {12, 7},  {13, 7}, {8, 1},
                                                                    {4, 9}, {20, 13}, {21, 4}, {7, 3}};
                for (const auto& [m, n] : shapes) {
                    leaf_fixture f(left, c[0], m, n, ++seed);
                    if (diag == 'U')
                        for (int64_t i = 0; i < f.k; ++i) f.a[i + i * f.lda] = kNaN;  // never read
                    const std::vector<double> want = leaf_expect(left, c[0], c[1], diag, f, diag == 'U' ? unit : recip);
                    call_leaf(left, c[0], c[1], diag, f);
                    EXPECT_TRUE(same_array(f.b, want))
                        << (left ? "L" : "R") << c[0] << c[1] << diag << " m=" << m << " n=" << n;
                }
            }
}

TEST_F(DtrsmTileAvx, ASubnormalDiagonalMakesTheWholeLeafDivide) {
    const char cases[4][2] = {{'U', 'N'}, {'U', 'T'}, {'L', 'N'}, {'L', 'T'}};
    uint32_t seed = 300;
    for (const bool left : {true, false})
        for (const auto& c : cases)
            for (const int64_t t : {0, 5, 10}) {
                leaf_fixture f(left, c[0], left ? 12 : 16, left ? 16 : 12, ++seed);
                f.plant_subnormal(left, t);
                const std::vector<double> want = leaf_expect(left, c[0], c[1], 'N', f, dividing);
                call_leaf(left, c[0], c[1], 'n', f);
                EXPECT_TRUE(same_array(f.b, want)) << (left ? "L" : "R") << c[0] << c[1] << " t=" << t;
                for (int64_t j = 0; j < f.n; ++j)
                    for (int64_t i = 0; i < f.m; ++i) ASSERT_TRUE(std::isfinite(f.b[i + j * f.ldb]));
            }
}

TEST_F(DtrsmTileAvx, EmptyLeafBlocksChangeNothing) {
    for (const bool left : {true, false}) {
        leaf_fixture f(left, 'U', 8, 8, 5);
        const std::vector<double> before = f.b;
        for (const auto& [m, n] : {std::pair<int64_t, int64_t>{0, 8}, {8, 0}}) {
            f.m = m, f.n = n;
            call_leaf(left, 'U', 'N', 'N', f);
        }
        EXPECT_TRUE(same_array(f.b, before));
    }
}

}  // namespace
