// The routing stubs of the LAPACK layer (quick returns taken before any code
// path is chosen, lengths appended, everything else passed on), the matrix
// copy and set routines, the copy-transpose switches (which road a problem
// takes) and the small scalar routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/guard_page.h"
#include "common/members.h"
#include "dispatch/test_seams.h"
#include "lapack/lapack_entry.h"
#include "lapack/lapack_small_routines.h"

namespace {


template <class T> uint64_t bits(T v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}
float nan_with(uint32_t payload) {
    const uint32_t b = 0x7f800000u | payload;
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Forgets every dispatcher's choice now and again at the end, so that a test
// can tell whether a call chose a code path.
struct fresh_dispatch : ::testing::Test {
    void SetUp() override { qvr::test_seams::reset_dispatch_state(); }
    void TearDown() override { qvr::test_seams::reset_dispatch_state(); }
    static bool chosen(const char* family) { return qvr::test_seams::dispatch_slot_value(family) != nullptr; }
};

// ---------------------------------------------------------------------------
// Copy: the upper trapezoid (rows 1..min(j, m) of column j), the lower one
// (rows j..m while j <= m) or everything (any other letter), bit for bit;
// nothing else of B is written.
TEST(MatrixCopy, CopiesExactlyTheNamedPartBitForBit) {
    struct shape {
        const char* uplo;
        qvr_int m, n;
    };
    const shape shapes[] = {{"U", 2, 4}, {"u", 4, 2}, {"L", 4, 2}, {"l", 2, 4}, {"X", 3, 3}, {"U", 0, 3},
                            {"L", 3, 0}, {"A", 1, 1}, {"L", 5, 5}, {"U", 5, 5}, {"X", 0, 0}};
    for (const shape& s : shapes) {
        const qvr_int lda = s.m + 2, ldb = s.m + 3;
        std::vector<double> a(static_cast<size_t>(lda * (s.n + 1))), b(static_cast<size_t>(ldb * (s.n + 1)));
        for (size_t k = 0; k < a.size(); ++k) a[k] = k % 3 == 0 ? -0.0 : std::ldexp(1.0 + k, -(int)k);
        if (!a.empty()) a[0] = std::numeric_limits<double>::signaling_NaN();
        for (double& v : b) v = 99.0;
        qvr::dlacpy_entry(s.uplo, &s.m, &s.n, a.data(), &lda, b.data(), &ldb);
        const char u = static_cast<char>(s.uplo[0] & ~0x20);
        for (qvr_int j = 0; j <= s.n; ++j)
            for (qvr_int i = 0; i < ldb; ++i) {
                bool copied = i < s.m && j < s.n;
                if (u == 'U') copied = copied && i <= j;
                if (u == 'L') copied = copied && i >= j;
                const double got = b[static_cast<size_t>(i + j * ldb)];
                if (copied)
                    EXPECT_EQ(bits(got), bits(a[static_cast<size_t>(i + j * lda)]))
                        << s.uplo << " m=" << s.m << " n=" << s.n << " (" << i << "," << j << ")";
                else
                    EXPECT_EQ(got, 99.0) << s.uplo << " m=" << s.m << " n=" << s.n << " (" << i << "," << j << ")";
            }
    }
}

// Complex and single copies move whole elements; the sources end at a guard
// page, so one element too many faults.
TEST(MatrixCopy, ComplexAndSingleStopAtTheirLastElement) {
    const qvr_int m = 3, n = 4, lda = 3, ldb = 3;
    qvr_test::guarded_buffer ca(sizeof(float) * 2 * m * n), sa(sizeof(float) * m * n);
    for (qvr_int k = 0; k < 2 * m * n; ++k) ca.as<float>()[k] = static_cast<float>(k) + 0.5f;
    for (qvr_int k = 0; k < m * n; ++k) sa.as<float>()[k] = -static_cast<float>(k);
    // The destinations start right after a guard page: nothing before them is touched.
    qvr_test::guarded_buffer cbuf(sizeof(float) * 2 * m * n, qvr_test::guarded_buffer::guard_before),
        sbuf(sizeof(float) * m * n, qvr_test::guarded_buffer::guard_before);
    float* cb = cbuf.as<float>();
    float* sb = sbuf.as<float>();
    for (qvr_int k = 0; k < 2 * m * n; ++k) cb[k] = 7.0f;
    for (qvr_int k = 0; k < m * n; ++k) sb[k] = 7.0f;
    qvr::clacpy_entry("Q", &m, &n, ca.as<float>(), &lda, cb, &ldb);
    qvr::slacpy_entry("L", &m, &n, sa.as<float>(), &lda, sb, &ldb);
    for (qvr_int k = 0; k < 2 * m * n; ++k) EXPECT_EQ(cb[k], ca.as<float>()[k]);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i)
            EXPECT_EQ(sb[i + j * ldb], i >= j ? sa.as<float>()[i + j * lda] : 7.0f) << i << "," << j;
}

// Set: alpha off the diagonal (the strict triangle, or everything), beta on
// it; the full case skips the diagonal when alpha and beta compare equal.
TEST(MatrixSet, TrianglesAndTheWholeMatrix) {
    struct set_case {
        const char* uplo;
        qvr_int m, n;
        double alpha, beta;
    };
    const set_case cases[] = {{"U", 3, 3, 5.0, 7.0}, {"L", 3, 3, 5.0, 7.0}, {"A", 3, 3, 2.0, 2.0},
                              {"u", 2, 4, 5.0, 7.0}, {"l", 4, 2, 5.0, 7.0}, {"X", 4, 3, 1.0, 3.0},
                              {"U", 0, 3, 1.0, 3.0}, {"L", 3, 0, 1.0, 3.0}};
    for (const set_case& c : cases) {
        const qvr_int lda = c.m + 1;
        std::vector<double> a(static_cast<size_t>(lda * (c.n + 1)), -1.0);
        qvr::dlaset_entry(c.uplo, &c.m, &c.n, &c.alpha, &c.beta, a.data(), &lda);
        const char u = static_cast<char>(c.uplo[0] & ~0x20);
        for (qvr_int j = 0; j <= c.n; ++j)
            for (qvr_int i = 0; i < lda; ++i) {
                double want = -1.0;
                if (i < c.m && j < c.n) {
                    if (i == j) want = c.beta;
                    else if (u == 'U') want = i < j ? c.alpha : -1.0;
                    else if (u == 'L') want = i > j ? c.alpha : -1.0;
                    else want = c.alpha;
                }
                EXPECT_EQ(a[static_cast<size_t>(i + j * lda)], want)
                    << c.uplo << " " << c.m << "x" << c.n << " (" << i << "," << j << ")";
            }
    }
}

TEST(MatrixSet, DiagonalPassFollowsTheEqualityOfAlphaAndBeta) {
    const qvr_int m = 3, n = 3, lda = 3;
    // Full, alpha +0 and beta -0 compare equal: the diagonal keeps alpha's sign.
    // In a triangle the diagonal is always beta.
    for (const char* uplo : {"A", "U", "L"}) {
        std::vector<float> a(9, 1.0f);
        const float alpha = 0.0f, beta = -0.0f;
        qvr::slaset_entry(uplo, &m, &n, &alpha, &beta, a.data(), &lda);
        const bool full = uplo[0] == 'A';
        for (int i = 0; i < 3; ++i) EXPECT_EQ(std::signbit(a[i + 3 * i]), !full) << uplo;
    }
    // Complex: alpha = beta = NaN never compare equal, so the diagonal is
    // written again, with beta's payload; alpha 0 and beta 1 give the identity.
    std::vector<float> c(18, 3.0f);
    const float alpha[2] = {nan_with(1), 0.0f}, beta[2] = {nan_with(2), 0.0f};
    qvr::claset_entry("F", &m, &n, alpha, beta, c.data(), &lda);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bits(c[2 * (i + 3 * j)]), bits(i == j ? beta[0] : alpha[0])) << i << "," << j;
    const float zero[2] = {0.0f, 0.0f}, one[2] = {1.0f, 0.0f};
    qvr::claset_entry("F", &m, &n, zero, one, c.data(), &lda);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c[2 * (i + 3 * j)], i == j ? 1.0f : 0.0f);
            EXPECT_EQ(c[2 * (i + 3 * j) + 1], 0.0f);
        }
}

// ---------------------------------------------------------------------------
// Stubs: the quick returns choose no code path and touch nothing; the cases
// just beside them forward.
using EntryStubs = fresh_dispatch;

TEST_F(EntryStubs, HermitianProductQuickReturnOnlyForAlphaZeroAndBetaExactlyOne) {
    const qvr_int m = 2, n = 2;
    std::vector<float> a = {2, 0, 1, 1, 1, -1, 3, 0}, b = {1, 0, 0, 1, 2, 0, 1, 1}, c(8, 5.0f);
    const float zero[2] = {0, 0}, one[2] = {1, 0}, i_unit[2] = {0, 1};
    qvr::chemm_entry("L", "U", &m, &n, zero, a.data(), &m, b.data(), &m, one, c.data(), &m, 1, 1);
    EXPECT_FALSE(chosen("chemm"));
    for (float v : c) EXPECT_EQ(v, 5.0f);
    const qvr_int none = 0;
    qvr::chemm_entry("L", "U", &none, &n, i_unit, a.data(), &m, b.data(), &m, zero, c.data(), &m, 1, 1);
    EXPECT_FALSE(chosen("chemm"));
    qvr::chemm_entry("L", "U", &m, &n, i_unit, a.data(), &m, b.data(), &m, one, c.data(), &m, 1, 1);
    EXPECT_TRUE(chosen("chemm"));
    EXPECT_NE(c, std::vector<float>(8, 5.0f));

    // The real product: a NaN alpha is not zero.
    std::vector<float> sa = {1, 2, 2, 1}, sc(4, 5.0f);
    const float szero = 0.0f, sone = 1.0f, snan = std::nanf("");
    qvr::ssymm_entry("R", "L", &m, &n, &szero, sa.data(), &m, sa.data(), &m, &sone, sc.data(), &m, 1, 1);
    EXPECT_FALSE(chosen("ssymm"));
    qvr::ssymm_entry("R", "L", &m, &n, &snan, sa.data(), &m, sa.data(), &m, &sone, sc.data(), &m, 1, 1);
    EXPECT_TRUE(chosen("ssymm"));
}

TEST_F(EntryStubs, RankTwoUpdatesReturnForBetaOneWithNothingToAdd) {
    const qvr_int n = 2, k0 = 0, k1 = 1;
    std::vector<float> a = {1, 1, 2, -1}, c = {4, 1, 9, 9, 2, 3, 6, 1};
    const std::vector<float> c0 = c;
    const float alpha[2] = {1, 0}, one = 1.0f, half = 0.5f;
    qvr::cher2k_entry("U", "N", &n, &k0, alpha, a.data(), &n, a.data(), &n, &one, c.data(), &n, 1, 1);
    EXPECT_FALSE(chosen("cher2k"));
    EXPECT_EQ(c, c0);
    // k = 0 with beta 0.5 forwards: C is scaled, the diagonal's imaginary part set to zero.
    qvr::cher2k_entry("U", "N", &n, &k0, alpha, a.data(), &n, a.data(), &n, &half, c.data(), &n, 1, 1);
    EXPECT_TRUE(chosen("cher2k"));
    EXPECT_EQ(c[0], 2.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[4], 1.0f);
    EXPECT_EQ(c[5], 1.5f);
    EXPECT_EQ(c[2], 9.0f);  // below the triangle

    std::vector<float> sa = {1, 2}, sc = {1, 2, 3, 4};
    const float szero = 0.0f;
    qvr::ssyr2k_entry("L", "T", &n, &k1, &szero, sa.data(), &k1, sa.data(), &k1, &one, sc.data(), &n, 1, 1);
    EXPECT_FALSE(chosen("ssyr2k"));
    qvr::ssyr2k_entry("L", "T", &n, &k1, &one, sa.data(), &k1, sa.data(), &k1, &one, sc.data(), &n, 1, 1);
    EXPECT_TRUE(chosen("ssyr2k"));
    EXPECT_EQ(sc, (std::vector<float>{3, 6, 3, 12}));
}

TEST_F(EntryStubs, LevelOneQuickReturns) {
    const qvr_int zero = 0, one = 1, three = 3, minus = -1;
    // One element: index 1 without reading x; no element or no positive stride: 0.
    EXPECT_EQ(qvr::idamax_entry(&one, nullptr, &one), 1);
    EXPECT_EQ(qvr::idamax_entry(&zero, nullptr, &one), 0);
    EXPECT_EQ(qvr::idamax_entry(&three, nullptr, &zero), 0);
    EXPECT_EQ(qvr::idamax_entry(&three, nullptr, &minus), 0);
    EXPECT_EQ(qvr::scasum_entry(&zero, nullptr, &one), 0.0f);
    qvr::csscal_entry(&minus, nullptr, nullptr, &one);
    EXPECT_FALSE(chosen("idamax"));
    EXPECT_FALSE(chosen("scasum"));
    EXPECT_FALSE(chosen("csscal"));
    const double x[3] = {1.0, -4.0, 4.0};
    EXPECT_EQ(qvr::idamax_entry(&three, x, &one), 2);
    EXPECT_TRUE(chosen("idamax"));
}

TEST_F(EntryStubs, TriangularStubsReturnOnAnEmptyProblem) {
    const qvr_int zero = 0, two = 2;
    // B is never read: a null B faults if a dispatcher ran.
    const double dalpha = 2.0, da[4] = {1, 0, 0, 1};
    const float salpha = 2.0f, calpha[2] = {2, 0}, sa[8] = {1, 0, 0, 0, 0, 0, 1, 0};
    qvr::dtrsm_entry("L", "U", "N", "N", &zero, &two, &dalpha, da, &two, nullptr, &two, 1, 1, 1, 1);
    qvr::dtrmm_entry("L", "U", "N", "N", &two, &zero, &dalpha, da, &two, nullptr, &two, 1, 1, 1, 1);
    qvr::strmm_entry("R", "L", "T", "U", &zero, &zero, &salpha, sa, &two, nullptr, &two, 1, 1, 1, 1);
    qvr::ctrmm_entry("L", "U", "C", "N", &zero, &two, calpha, sa, &two, nullptr, &two, 1, 1, 1, 1);
    for (const char* f : {"dtrsm", "dtrmm", "strmm", "ctrmm"}) EXPECT_FALSE(chosen(f)) << f;
    std::vector<double> b = {1, 2, 3, 4};
    qvr::dtrmm_entry("L", "U", "N", "N", &two, &two, &dalpha, da, &two, b.data(), &two, 1, 1, 1, 1);
    EXPECT_TRUE(chosen("dtrmm"));
    EXPECT_EQ(b, (std::vector<double>{2, 4, 6, 8}));
}

// The norm stubs append the option lengths and return the target's value.
TEST_F(EntryStubs, NormStubsReturnTheKernelsValue) {
    const qvr_int m = 2, n = 3, ld = 2;
    const double d[6] = {1, -2, 3, 4, -5, 0.5};
    double dwork[2];
    EXPECT_EQ(qvr::dlange_entry("M", &m, &n, d, &ld, dwork), 5.0);
    EXPECT_EQ(qvr::dlange_entry("1", &m, &n, d, &ld, dwork), 7.0);
    EXPECT_EQ(qvr::dlange_entry("i", &m, &n, d, &ld, dwork), 9.0);
    EXPECT_EQ(qvr::dlange_entry("F", &m, &n, d, &ld, dwork), qvr::dlange_dispatch("E", &m, &n, d, &ld, dwork, 1));
    EXPECT_NEAR(qvr::dlange_entry("F", &m, &n, d, &ld, dwork), std::sqrt(55.25), 1e-14);
    const float c[4] = {3, 4, 0, 1};
    float cwork[1];
    const qvr_int one = 1, two = 2;
    EXPECT_EQ(qvr::clange_entry("M", &one, &two, c, &one, cwork), 5.0f);
    // A NaN wins the largest-element norm.
    const float s[4] = {1, std::nanf(""), 2, 3};
    float swork[2];
    EXPECT_TRUE(std::isnan(qvr::slange_entry("M", &ld, &ld, s, &ld, swork)));
    // Symmetric: the stored triangle stands for both; Hermitian diagonals are real.
    const float h[8] = {1, 5, 7, 7, 2, 0, 2, 9};  // upper: (1+5i) (2+0i); (2+9i) on the diagonal
    float hwork[2];
    EXPECT_EQ(qvr::clanhe_entry("1", "U", &ld, h, &ld, hwork), 4.0f);
    const float sy[4] = {1, 99, -3, 2};
    EXPECT_EQ(qvr::slansy_entry("I", "U", &ld, sy, &ld, hwork), 5.0f);
}

// ---------------------------------------------------------------------------
// Copy-transpose switches: rows and cols above 16 and more than 32768 bytes go
// through the general entry (whose dispatcher is then chosen); every smaller
// problem goes to the path's own copy routine. Both give B = alpha op(A).
struct switch_member {
    const char* tag;
    const char* name;
    void (*s)(char, char, uint64_t, uint64_t, float, const float*, int64_t, float*, int64_t);
    void (*c)(char, char, uint64_t, uint64_t, qvr::qvr_complex8, const float*, int64_t, float*, int64_t);
    void (*d)(char, char, uint64_t, uint64_t, double, const double*, int64_t, double*, int64_t);
};
#define SWITCH_(tag) {#tag, #tag, qvr::smatcopy_oop_switch_##tag, qvr::cmatcopy_oop_switch_##tag, qvr::matcopy8_##tag}
const switch_member switches[] = {SWITCH_(avx512), SWITCH_(avx512m), SWITCH_(avx2), SWITCH_(avx),
                                  SWITCH_(sse42),  SWITCH_(ssse3),   SWITCH_(sse2)};
#undef SWITCH_

using CopySwitch = fresh_dispatch;

TEST_F(CopySwitch, RoadByShapeAndTheSameResultOnBoth) {
    struct road {
        uint64_t rows, cols;
        bool complex, general;
    };
    const road roads[] = {{17, 17, false, false},  {100, 100, false, true}, {1000, 16, false, false},
                          {64, 64, true, false},   {64, 65, true, true},    {16, 1000, true, false},
                          {128, 64, false, false}, {129, 64, false, true}};
    qvr_test::for_each_runnable(switches, [&](const switch_member& sw) {
        for (const road& r : roads) {
            qvr::test_seams::reset_dispatch_state();
            const uint64_t w = r.complex ? 2 : 1;
            // Column-major, transposed: A rows x cols (lda rows + 1), B cols x rows.
            const int64_t lda = static_cast<int64_t>(r.rows) + 1, ldb = static_cast<int64_t>(r.cols);
            std::vector<float> a(w * lda * r.cols), b(w * ldb * r.rows, -7.0f);
            for (size_t k = 0; k < a.size(); ++k) a[k] = static_cast<float>(k % 251) - 100.0f;
            if (r.complex)
                sw.c('C', 'C', r.rows, r.cols, {1.0f, 0.0f}, a.data(), lda, b.data(), ldb);
            else
                sw.s('C', 'T', r.rows, r.cols, 2.0f, a.data(), lda, b.data(), ldb);
            EXPECT_EQ(chosen(r.complex ? "cmatcopy_oop" : "smatcopy_oop"), r.general)
                << sw.tag << " " << r.rows << "x" << r.cols;
            bool same = true;
            for (uint64_t j = 0; j < r.cols && same; ++j)
                for (uint64_t i = 0; i < r.rows && same; ++i) {
                    const size_t from = w * (i + j * lda), to = w * (j + i * ldb);
                    if (r.complex)
                        same = b[to] == a[from] && b[to + 1] == -a[from + 1];
                    else
                        same = b[to] == 2.0f * a[from];
                }
            EXPECT_TRUE(same) << sw.tag << " " << r.rows << "x" << r.cols;
        }
        // The 8-byte copy follows the complex switch's rule.
        for (const road& r : roads) {
            if (!r.complex) continue;
            qvr::test_seams::reset_dispatch_state();
            const int64_t lda = static_cast<int64_t>(r.rows), ldb = static_cast<int64_t>(r.cols);
            std::vector<double> a(lda * r.cols), b(ldb * r.rows);
            for (size_t k = 0; k < a.size(); ++k) a[k] = static_cast<double>(k) * 0.25;
            sw.d('C', 'T', r.rows, r.cols, 1.0, a.data(), lda, b.data(), ldb);
            EXPECT_EQ(chosen("dmatcopy_oop"), r.general) << sw.tag << " " << r.rows << "x" << r.cols;
            EXPECT_EQ(b[static_cast<size_t>(ldb) * (r.rows - 1) + r.cols - 1], a[a.size() - 1]);
        }
        // No rows: nothing is called and B is not touched.
        float b[1] = {3.0f};
        sw.s('C', 'T', 0, 100, 2.0f, nullptr, 1, b, 1);
        sw.c('R', 'T', 100, 0, {1.0f, 0.0f}, nullptr, 1, b, 1);
        EXPECT_EQ(b[0], 3.0f);
    });
}

// ---------------------------------------------------------------------------
TEST(SmallRoutines, NanTestAndScaledSumOfSquares) {
    const float one = 1.0f, nan = std::nanf("");
    const double dnan = std::nan("");
    EXPECT_EQ(qvr::slaisnan(&one, &one), 0);
    EXPECT_EQ(qvr::slaisnan(&nan, &nan), 1);
    EXPECT_EQ(qvr::dlaisnan(&dnan, &dnan), 1);

    const qvr_int three = 3, zero = 0, inc1 = 1, inc2 = 2;
    const float x[3] = {3.0f, 0.0f, 4.0f};
    float scale = 0.0f, sumsq = 1.0f;
    qvr::slassq_nan(&three, x, &inc1, &scale, &sumsq);
    EXPECT_EQ(scale, 4.0f);
    EXPECT_EQ(sumsq, 1.5625f);
    qvr::slassq_nan(&zero, x, &inc1, &scale, &sumsq);
    EXPECT_EQ(scale, 4.0f);
    EXPECT_EQ(sumsq, 1.5625f);
    // Strided: 3, 4 (every second element of five).
    const float y[5] = {3.0f, 100.0f, 4.0f, 100.0f, 0.0f};
    scale = 1.0f, sumsq = 0.0f;
    qvr::slassq_nan(&three, y, &inc2, &scale, &sumsq);
    EXPECT_EQ(scale, 4.0f);
    EXPECT_FLOAT_EQ(scale * scale * sumsq, 25.0f);
    // A NaN makes the sum a NaN and leaves the scale alone.
    const float z[3] = {2.0f, nan, 1.0f};
    scale = 0.0f, sumsq = 1.0f;
    qvr::slassq_nan(&three, z, &inc1, &scale, &sumsq);
    EXPECT_EQ(scale, 2.0f);
    EXPECT_TRUE(std::isnan(sumsq));
}

TEST(SmallRoutines, ReturnTwo) { EXPECT_EQ(qvr::return_two(), 2); }

}  // namespace
