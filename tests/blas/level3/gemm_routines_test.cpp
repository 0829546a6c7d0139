// The routines the packing real GEMM drivers of the baseline path and of
// reproducible mode are built from, called on their own: the unpacked kernel
// (against its model, bit for bit), the packers (layouts), C scaling, and the
// inner kernels (exact merge of the product into C). Where both families have
// the routine, one typed test serves both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "baseline_gemm_model.h"
#include "blas/level3/gemm_baseline.h"
#include "common/bits.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"

namespace {

using namespace qvr_test;

template <class T>
using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                         const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);
template <class T>
using pack_a_fn = void (*)(const qvr_int *, const qvr_int *, const T *, const qvr_int *, T *, const T *);
template <class T>
using pack_b_fn = void (*)(const qvr_int *, const qvr_int *, const T *, const qvr_int *, T *);
template <class T>
using scale_fn = std::function<void(const qvr_int *, const qvr_int *, const T *, T *, const qvr_int *)>;

template <class T>
struct unpacked_member {
    const char *tag;
    gemm_fn<T> fn;
    bool peels;
};
template <class T>
struct pack_member {
    const char *tag;
    pack_a_fn<T> a_n, a_t;
    pack_b_fn<T> b_n, b_t;
};
// A C routine and what it makes of one element v for a given beta.
template <class T>
struct scale_routine {
    const char *name;
    scale_fn<T> fn;
    T (*want)(T v, T beta);
};

template <class T> T times_beta(T v, T beta) { return v * beta; }
template <class T> T beta_or_zero(T v, T beta) { return beta == T(0) ? T(0) : v * beta; }
template <class T> T plus_zero(T, T) { return T(0); }

// Each family's routines and packed layouts (gemm_baseline.h).
template <class T> struct family;
template <> struct family<double> {
    static constexpr unpacked_member<double> unpacked[2] = {{"sse2", qvr::dgemm_unpacked_sse2, true},
                                                            {"cnr", qvr::dgemm_unpacked_cnr, false}};
    static constexpr pack_member<double> packers[2] = {
        {"sse2", qvr::dgemm_pack_a_n_sse2, qvr::dgemm_pack_a_t_sse2, qvr::dgemm_pack_b_n_sse2,
         qvr::dgemm_pack_b_t_sse2},
        {"cnr", qvr::dgemm_pack_a_n_cnr, qvr::dgemm_pack_a_t_cnr, qvr::dgemm_pack_b_n_cnr, qvr::dgemm_pack_b_t_cnr}};
    static std::vector<scale_routine<double>> scale_routines() {
        return {{"dgemm_scale_c_sse2", qvr::dgemm_scale_c_sse2, beta_or_zero<double>},
                {"dgemm_scale_c_cnr", qvr::dgemm_scale_c_cnr, beta_or_zero<double>}};
    }
    // Row pairs; groups of 12 columns, then one of 8 or 4.
    static int64_t packed_rows(int64_t rows) { return rows / 2 * 2; }
    static int64_t a_at(int64_t i, int64_t p, int64_t kp) { return 2 * kp * (i / 2) + 2 * p + i % 2; }
    static int64_t b_at(int64_t j, int64_t p, int64_t kp, int64_t cols) {
        const int64_t g = j / 12, w = g < cols / 12 ? 12 : (cols % 12 >= 8 ? 8 : 4);
        return 12 * kp * g + p * w + (j - 12 * g);
    }
};
template <> struct family<float> {
    static constexpr unpacked_member<float> unpacked[2] = {{"sse2", qvr::sgemm_unpacked_sse2, true},
                                                           {"cnr", qvr::sgemm_unpacked_cnr, false}};
    static constexpr pack_member<float> packers[2] = {
        {"sse2", qvr::sgemm_pack_a_n_sse2, qvr::sgemm_pack_a_t_sse2, qvr::sgemm_pack_b_n_sse2,
         qvr::sgemm_pack_b_t_sse2},
        {"cnr", qvr::sgemm_pack_a_n_cnr, qvr::sgemm_pack_a_t_cnr, qvr::sgemm_pack_b_n_cnr, qvr::sgemm_pack_b_t_cnr}};
    static std::vector<scale_routine<float>> scale_routines() {
        auto zero_sse2 = [](const qvr_int *m, const qvr_int *n, const float *, float *c, const qvr_int *ldc) {
            qvr::sgemm_zero_c_sse2(m, n, c, ldc);
        };
        auto zero_cnr = [](const qvr_int *m, const qvr_int *n, const float *, float *c, const qvr_int *ldc) {
            qvr::sgemm_zero_c_cnr(m, n, c, ldc);
        };
        return {{"sgemm_mul_c_sse2", qvr::sgemm_mul_c_sse2, times_beta<float>},
                {"sgemm_mul_c_cnr", qvr::sgemm_mul_c_cnr, times_beta<float>},
                {"sgemm_zero_c_sse2", zero_sse2, plus_zero<float>},
                {"sgemm_zero_c_cnr", zero_cnr, plus_zero<float>}};
    }
    // Panels of 8 rows; panels of 4 columns.
    static int64_t packed_rows(int64_t rows) { return rows / 8 * 8; }
    static int64_t a_at(int64_t i, int64_t p, int64_t kp) { return 8 * kp * (i / 8) + 8 * p + i % 8; }
    static int64_t b_at(int64_t j, int64_t p, int64_t kp, int64_t) { return 4 * kp * (j / 4) + 4 * p + j % 4; }
};

const char trans_pairs[4][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'C', 't'}};

template <class T>
void call_unpacked(gemm_fn<T> fn, const gemm_args<T> &g) {
    fn(&g.transa, &g.transb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
}

template <class T>
class GemmRoutines : public ::testing::Test {};
using elements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GemmRoutines, elements);

// ---------------------------------------------------------------------------
// Unpacked kernel with the caller's beta (the drivers pass 1 after a K block,
// or fold the caller's beta into the first), B and C moved off their
// alignment or against a guard page: groups of 8, 4, pairs and single steps;
// four and eight lanes; no step at all.

TYPED_TEST(GemmRoutines, UnpackedKernelMatchesModelWithAnyBeta) {
    using T = TypeParam;
    struct shape {
        int64_t m, n, k, pad;
    };
    const shape shapes[] = {{5, 3, 9, 0},  {7, 4, 3, 1},  {6, 5, 7, 2}, {13, 6, 23, 1}, {3, 2, 17, 0}, {11, 3, 0, 1},
                            {9, 2, 15, 3}, {1, 1, 1, 1},  {9, 3, 17, 1}, {6, 5, 8, 1},  {13, 2, 0, 1}, {4, 4, 3, 1}};
    const T betas[] = {T(0), T(1), T(-2), std::numeric_limits<T>::quiet_NaN()};
    uint32_t seed = 900;
    for (const unpacked_member<T> &mb : family<T>::unpacked)
        for (const shape &sh : shapes)
            for (const auto &tr : trans_pairs)
                for (T beta : betas)
                    for (const placement &pl : {placement{placement::guard_after, 0}, placement{placement::shifted, 0},
                                                placement{placement::shifted, 1}, placement{placement::shifted, 3}}) {
                        gemm_shape s;
                        s.transa = tr[0];
                        s.transb = tr[1];
                        s.m = sh.m;
                        s.n = sh.n;
                        s.k = sh.k;
                        s.pad_a = s.pad_b = s.pad_c = sh.pad;
                        s.place_b = s.place_c = pl;
                        gemm_operands<T> op(s, seed++);
                        op.poison_c();
                        call_unpacked(mb.fn, op.args(T(1.5), beta));
                        baseline_gemm_model<T>::unpacked(op.model_args(T(1.5), beta), op.c(), mb.peels);
                        EXPECT_TRUE(op.matches_model())
                            << mb.tag << " " << gemm_shape_name(s) << " beta " << beta << " placement " << pl.kind
                            << "+" << pl.shift;
                        EXPECT_TRUE(op.padding_untouched()) << mb.tag;
                    }
}

// The baseline single-precision kernel really regroups: with C one float past
// a 16-byte boundary its three leading rows add each group of 8 steps as
// u + v. Terms 1, 0, 0, 0 and four times 2^-24: the chain loses every small
// term (1 + 2^-24 rounds to 1), the split keeps their sum 2^-22.
TEST(SgemmUnpacked, BaselineRegroupsLeadingRows) {
    const qvr_int m = 8, n = 1, k = 8, lda = 8, ldb = 8, ldc = 8;
    std::vector<float> a(lda * k, 1.0f), b(ldb * n, 0.0f);
    b[0] = 1.0f;
    for (int l = 4; l < 8; ++l) b[l] = std::ldexp(1.0f, -24);
    alignas(16) float c1[16] = {}, c2[16] = {};
    float *cs = c1 + 1, *cc = c2 + 1;
    const char nn = 'N';
    const float alpha = 1.0f, beta = 0.0f;
    qvr::sgemm_unpacked_sse2(&nn, &nn, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, cs, &ldc);
    qvr::sgemm_unpacked_cnr(&nn, &nn, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, cc, &ldc);
    for (int64_t i = 0; i < m; ++i) {
        EXPECT_EQ(cc[i], 1.0f) << i;
        EXPECT_EQ(cs[i], i < 3 ? 1.0f + std::ldexp(1.0f, -22) : 1.0f) << i;
    }
}

// ---------------------------------------------------------------------------
// Packing: every position of the packed layout, both transpositions, steps
// beyond the depth +0, nothing written past the packed rows or columns (the
// destination starts with stale values), B values copied as bit patterns
// (a signalling NaN too).

TYPED_TEST(GemmRoutines, PackedAHoldsAlphaTimesOpA) {
    using T = TypeParam;
    using F = family<T>;
    const T alpha = T(-1.5), stale = T(7);
    for (int64_t kc : {1, 5, 6, 112, 113, 128, 129})
        for (int64_t rows : {1, 2, 7, 8, 10, 12, 16, 17}) {
            const int64_t kp = (kc + 3) & ~int64_t(3), ld = rows + 3, ldt = kc + 1, packed = F::packed_rows(rows);
            std::vector<T> a(ld * kc), at(ldt * rows);
            for (int64_t p = 0; p < kc; ++p)
                for (int64_t i = 0; i < rows; ++i) at[p + i * ldt] = a[i + p * ld] = T(std::cos(double(i * 1000 + p)));
            for (const pack_member<T> &mb : F::packers)
                for (bool trans : {false, true}) {
                    std::vector<T> dst(kp * packed + 16, stale);
                    const qvr_int r = rows, kk = kc, l = trans ? ldt : ld;
                    (trans ? mb.a_t : mb.a_n)(&r, &kk, trans ? at.data() : a.data(), &l, dst.data(), &alpha);
                    std::vector<T> want(dst.size(), stale);
                    for (int64_t i = 0; i < packed; ++i)
                        for (int64_t p = 0; p < kp; ++p) want[F::a_at(i, p, kp)] = p < kc ? alpha * a[i + p * ld] : T(0);
                    ASSERT_TRUE(same_values<T>(dst.data(), want.data(), dst.size()))
                        << mb.tag << (trans ? " T" : " N") << " kc " << kc << " rows " << rows;
                }
        }
}

TYPED_TEST(GemmRoutines, PackedBHoldsOpB) {
    using T = TypeParam;
    using F = family<T>;
    const T stale = T(-3);
    T snan;
    if constexpr (sizeof(T) == 4) {
        snan = load<T>("\x01\x00\x80\x7f");
    } else {
        snan = load<T>("\x01\x00\x00\x00\x00\x00\xf0\x7f");
    }
    for (int64_t kc : {1, 5, 6, 112, 113, 128, 129})
        for (int64_t cols : {4, 8, 10, 12, 16, 20, 24, 27}) {
            const int64_t kp = (kc + 3) & ~int64_t(3), ld = kc + 2, ldt = cols + 1, packed = cols / 4 * 4;
            std::vector<T> b(ld * cols), bt(ldt * kc);
            for (int64_t p = 0; p < kc; ++p)
                for (int64_t j = 0; j < cols; ++j) bt[j + p * ldt] = b[p + j * ld] = T(std::sin(double(j * 1000 + p)));
            b[(kc - 1) + 2 * ld] = bt[2 + (kc - 1) * ldt] = snan;
            for (const pack_member<T> &mb : F::packers)
                for (bool trans : {false, true}) {
                    std::vector<T> dst(kp * packed + 16, stale);
                    const qvr_int kk = kc, cc = cols, l = trans ? ldt : ld;
                    (trans ? mb.b_t : mb.b_n)(&kk, &cc, trans ? bt.data() : b.data(), &l, dst.data());
                    std::vector<T> want(dst.size(), stale);
                    for (int64_t j = 0; j < packed; ++j)
                        for (int64_t p = 0; p < kp; ++p) want[F::b_at(j, p, kp, cols)] = p < kc ? b[p + j * ld] : T(0);
                    ASSERT_TRUE(same_values<T>(dst.data(), want.data(), dst.size()))
                        << mb.tag << (trans ? " T" : " N") << " kc " << kc << " cols " << cols;
                }
        }
}

// ---------------------------------------------------------------------------
// C scaling: one multiplication per element whatever the alignment and the
// row steps (NaN and signed zeros included), +0 where the routine stores
// zeros, nothing outside the m by n block.

TYPED_TEST(GemmRoutines, ScalingStaysInTheBlock) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN(), sentinel = T(-7);
    const T betas[] = {T(0), -T(0), nan, T(2), T(1), T(-0.25), T(-0.75)};
    for (const scale_routine<T> &rt : family<T>::scale_routines())
        for (T beta : betas)
            for (int64_t m : {1, 3, 7, 8, 9, 13, 17, 30})
                for (int64_t n : {1, 2, 3, 4, 5, 9})
                    for (int64_t pad : {0, 1, 3})
                        for (int64_t off : {0, 1, 2, 3}) {
                            const int64_t ldc = m + pad;
                            std::vector<T> store(ldc * n + 16, sentinel);
                            T *c = reinterpret_cast<T *>((reinterpret_cast<std::uintptr_t>(store.data()) + 15) &
                                                         ~std::uintptr_t(15)) + off;
                            for (int64_t j = 0; j < n; ++j)
                                for (int64_t i = 0; i < m; ++i)
                                    c[i + j * ldc] = ((i + j) % 4 == 0) ? (i % 8 ? nan : -T(0)) : T(i * 3 - j) + T(0.5);
                            std::vector<T> want = store;
                            T *w = want.data() + (c - store.data());
                            for (int64_t j = 0; j < n; ++j)
                                for (int64_t i = 0; i < m; ++i) w[i + j * ldc] = rt.want(c[i + j * ldc], beta);
                            const qvr_int mm = m, nn = n, ld = ldc;
                            rt.fn(&mm, &nn, &beta, c, &ld);
                            ASSERT_TRUE(same_values<T>(store.data(), want.data(), store.size(), nan_rule::any))
                                << rt.name << " m " << m << " n " << n << " pad " << pad << " off " << off
                                << " beta " << beta;
                        }
}

// ---------------------------------------------------------------------------
// Single-precision inner kernels on packed blocks: each variant merges
// exactly s, s + C or s + C * beta; the two members give the same bits.

TEST(SgemmInner, VariantsMatchTheirMerge) {
    using inner_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const float *, const float *,
                              const qvr_int *, float *, const qvr_int *, float *, const float *);
    const inner_fn v[2][4] = {
        {qvr::sgemm_inner_v1_sse2, qvr::sgemm_inner_v2_sse2, qvr::sgemm_inner_v3_sse2, qvr::sgemm_inner_v4_sse2},
        {qvr::sgemm_inner_v1_cnr, qvr::sgemm_inner_v2_cnr, qvr::sgemm_inner_v3_cnr, qvr::sgemm_inner_v4_cnr}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> d(-1, 1);
    struct shape {
        int64_t mb, nb, len;  // len: the real inner length; the kernels run it rounded up to 4
    };
    for (const shape sh : {shape{8, 4, 4}, shape{16, 8, 5}, shape{24, 12, 112}, shape{8, 4, 1}, shape{40, 8, 37}})
        for (int var = 0; var < 4; ++var)
            for (int64_t cshift : {0, 1})
                for (int64_t ldc_extra : {0, 3}) {
                    const int64_t len = var == 3 ? 112 : sh.len;
                    const int64_t kk = (len + 3) / 4 * 4;
                    std::vector<float> pa(static_cast<size_t>(sh.mb * kk + 4)), pb(static_cast<size_t>(sh.nb * kk));
                    // Packed layouts with zero steps beyond len.
                    for (int64_t t = 0; t < sh.mb / 8; ++t)
                        for (int64_t q = 0; q < kk; ++q)
                            for (int64_t r = 0; r < 8; ++r) pa[8 * kk * t + 8 * q + r] = q < len ? d(gen) : 0.0f;
                    for (int64_t t = 0; t < sh.nb / 4; ++t)
                        for (int64_t q = 0; q < kk; ++q)
                            for (int64_t c = 0; c < 4; ++c) pb[4 * kk * t + 4 * q + c] = q < len ? d(gen) : 0.0f;
                    const int64_t ldc = sh.mb + ldc_extra;
                    std::vector<float> cbuf(static_cast<size_t>(ldc * sh.nb + 8));
                    for (auto &x : cbuf) x = d(gen);
                    float *c = cbuf.data() + 4 + cshift;
                    c[1 + ldc] = nan;  // shows whether C is read
                    const std::vector<float> c0 = cbuf;
                    alignas(16) float scratch[112 * 16];
                    for (const float beta : {0.5f, -0.0f, nan}) {
                        if (var != 0 && beta != 0.5f) continue;
                        alignas(16) const float beta4[4] = {beta, beta, beta, beta};
                        // Packed A must be 16-byte aligned.
                        std::vector<float> pa_al(pa.size() + 4);
                        float *pap = reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(pa_al.data()) + 15) &
                                                               ~uintptr_t(15));
                        std::copy(pa.begin(), pa.end(), pap);
                        std::vector<float> results[2];
                        for (int path = 0; path < 2; ++path) {
                            cbuf = c0;
                            const qvr_int kb = 112, kk_arg = var == 3 ? 4 : kk;  // v4 ignores its length
                            v[path][var](&sh.mb, &sh.nb, &kk_arg, pap, pb.data(), &kb, c, &ldc, scratch, beta4);
                            results[path] = cbuf;
                        }
                        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * 4), 0);
                        for (int64_t j = 0; j < sh.nb; ++j)
                            for (int64_t i = 0; i < sh.mb; ++i) {
                                float s = 0.0f;
                                for (int64_t q = 0; q < len; ++q)
                                    s = s + pb[4 * kk * (j / 4) + 4 * q + j % 4] * pa[8 * kk * (i / 8) + 8 * q + i % 8];
                                const float cold = c0[static_cast<size_t>(c - cbuf.data() + i + j * ldc)];
                                // v1 multiplies whatever beta it is given.
                                const float want = var == 0 ? s + cold * beta : var == 1 ? s : s + cold;
                                const float got = results[0][static_cast<size_t>(c - cbuf.data() + i + j * ldc)];
                                EXPECT_TRUE(same_bits(got, want, nan_rule::any))
                                    << "variant " << var + 1 << " mb " << sh.mb << " len " << len << " (" << i << ", "
                                    << j << ") beta " << beta;
                            }
                        // Outside the block: untouched.
                        for (int64_t j = 0; j < sh.nb; ++j)
                            for (int64_t i = sh.mb; i < ldc && j + 1 < sh.nb; ++i) {
                                const size_t off = static_cast<size_t>(c - cbuf.data() + i + j * ldc);
                                EXPECT_EQ(std::memcmp(&results[0][off], &c0[off], 4), 0);
                            }
                    }
                }
}

// Double-precision inner kernel: a zero product sum meets a -0 in C as
// +0 + -0 = +0; m = 0 touches no C.
TEST(DgemmInner, SignedZeroAndEmptyRows) {
    alignas(16) double a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double b[16] = {0};
    alignas(16) double work[4 * 12 * 2];
    double c[8] = {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
    const qvr_int m = 2, n = 4, k = 4, ldc = 2, zero = 0;
    qvr::dgemm_inner_sse2(&m, &n, &k, a, b, &zero, c, &ldc, work, nullptr);
    for (double x : c) EXPECT_FALSE(std::signbit(x));
    double d[8] = {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
    qvr::dgemm_inner_sse2(&zero, &n, &k, a, b, &zero, d, &ldc, work, nullptr);
    for (double x : d) EXPECT_TRUE(std::signbit(x));
}

}  // namespace
