// The copies, C scaling and inner kernels of the double-complex GEMM entries
// of the baseline path and reproducible mode, against element models of the
// packed layouts and of the kernels' running pair. Both members of every
// routine are checked against the same model, so the sse2 and cnr twins agree
// bit for bit wherever the model holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/zgemm_baseline_parts.h"
#include "common/bits.h"
#include "common/complex_gemm_model.h"
#include "common/guard_page.h"

namespace {


using qvr_test::cx;

constexpr const char* kTags[2] = {"sse2", "cnr"};

using copy_a_fn = void (*)(const qvr_int*, const qvr_int*, const double*, const qvr_int*, double*, const double*);
using copy_b_fn = void (*)(const qvr_int*, const qvr_int*, const double*, const qvr_int*, double*);
using inner_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const double*, const double*,
                          const qvr_int*, double*, const qvr_int*, double*, const double*);

struct copy_members {
    const char* tag;
    copy_a_fn a[3];  // N, T, C
    copy_b_fn b[3];
};
const copy_members kCopies[2] = {
    {"sse2",
     {qvr::zgemm_copy_a_n_sse2, qvr::zgemm_copy_a_t_sse2, qvr::zgemm_copy_a_c_sse2},
     {qvr::zgemm_copy_b_n_sse2, qvr::zgemm_copy_b_t_sse2, qvr::zgemm_copy_b_c_sse2}},
    {"cnr",
     {qvr::zgemm_copy_a_n_cnr, qvr::zgemm_copy_a_t_cnr, qvr::zgemm_copy_a_c_cnr},
     {qvr::zgemm_copy_b_n_cnr, qvr::zgemm_copy_b_t_cnr, qvr::zgemm_copy_b_c_cnr}},
};
constexpr char kOps[3] = {'N', 'T', 'C'};

// Random values with a sprinkling of signed zeros, infinities and NaNs with
// payloads, so that moves, sign flips and products are all seen.
std::vector<double> values(size_t count, uint32_t seed, bool specials) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(count);
    const double nan_payload = [] {
        uint64_t bits = UINT64_C(0x7ff8000000012345);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }();
    for (size_t i = 0; i < count; ++i) {
        v[i] = u(gen);
        if (!specials) continue;
        switch (gen() % 23) {
        case 0: v[i] = 0.0; break;
        case 1: v[i] = -0.0; break;
        case 2: v[i] = std::numeric_limits<double>::infinity(); break;
        case 3: v[i] = nan_payload; break;
        default: break;
        }
    }
    return v;
}

double sentinel() {
    uint64_t bits = UINT64_C(0x7ff4dead0000beef);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

qvr_int round4(qvr_int k) { return (k + 3) / 4 * 4; }

// A 64-byte aligned block of doubles with `tail` sentinel doubles behind the
// part a routine may write.
struct dest {
    std::vector<double> store;
    double* p;
    explicit dest(size_t count) : store(count + 8 + 64, sentinel()) {
        uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
        p = store.data() + ((64 - a % 64) % 64) / 8;
    }
};

// ---------------------------------------------------------------------------
// Copies

// `count` doubles (an even number) starting `shift` doubles past a 16-byte
// boundary and ending against a guard page (8 bytes before it for shift 1).
struct source {
    qvr_test::guarded_buffer buf;
    const double* p;
    source(qvr_int count, qvr_int shift, uint32_t seed) : buf(size_t(8 * (count + shift))) {
        const std::vector<double> v = values(size_t(count), seed, true);
        std::memcpy(buf.data(), v.data(), size_t(8 * count));
        p = buf.as<double>();
    }
};

// op(X)(r, l) of a stored column-major complex matrix at `x`.
cx<double> op_elem(char op, const double* x, qvr_int ld, qvr_int r, qvr_int l) {
    const qvr_int at = op == 'N' ? r + ld * l : l + ld * r;
    cx<double> v{x[2 * at], x[2 * at + 1]};
    if (op == 'C') v = qvr_test::conj(v);
    return v;
}

TEST(ZgemmCopies, PackedBMatchesTheLayoutWithZeroStepsAndNothingBeyond) {
    for (const auto& mem : kCopies)
        for (int o = 0; o < 3; ++o)
            for (qvr_int kk : {1, 3, 4, 6, 64})
                for (qvr_int nn : {1, 3, 4, 7, 12})
                    for (qvr_int shift : {0, 1}) {
                        const char op = kOps[o];
                        const qvr_int ldb = (op == 'N' ? kk : nn) + 3;
                        const qvr_int cols = op == 'N' ? nn : kk;
                        // The stored block ends against a guard page; shift 1: source
                        // and destination 8-byte aligned only.
                        const qvr_int rows = op == 'N' ? kk : nn;
                        source src(2 * (ldb * (cols - 1) + rows), shift, 11 + kk * nn);
                        const double* b = src.p;
                        const qvr_int kkr = round4(kk), panels = nn / 4;
                        const size_t written = size_t(8 * kkr * panels);
                        dest d(written);
                        mem.b[o](&kk, &nn, b, &ldb, d.p + shift);
                        std::vector<double> want(written + 8, sentinel());
                        for (qvr_int g = 0; g < panels; ++g)
                            for (qvr_int p = 0; p < kkr; ++p)
                                for (qvr_int c = 0; c < 4; ++c) {
                                    const cx<double> v =
                                        p < kk ? op_elem(op, b, ldb, p, 4 * g + c) : cx<double>{0.0, 0.0};
                                    want[8 * kkr * g + 8 * p + 2 * c] = v.re;
                                    want[8 * kkr * g + 8 * p + 2 * c + 1] = v.im;
                                }
                        EXPECT_TRUE(qvr_test::same_values<double>(d.p + shift, want.data(), want.size()))
                            << mem.tag << " copy B " << op << " kk " << kk << " nn " << nn << " shift " << shift;
                    }
}

TEST(ZgemmCopies, PackedAHoldsAlphaTimesOpAInSplitRecords) {
    const cx<double> alphas[] = {{1.0, 0.0}, {0.75, -1.25}, {-0.0, 2.0}};
    for (const auto& mem : kCopies)
        for (int o = 0; o < 3; ++o)
            for (const cx<double>& alpha : alphas)
                for (qvr_int kk : {1, 2, 5, 8, 63})
                    for (qvr_int mm : {1, 2, 3, 6, 9})
                        for (qvr_int shift : {0, 1}) {
                            const char op = kOps[o];
                            const qvr_int lda = (op == 'N' ? mm : kk) + 1;
                            const qvr_int cols = op == 'N' ? kk : mm;
                            const qvr_int rows = op == 'N' ? mm : kk;
                            source src(2 * (lda * (cols - 1) + rows), shift, 5 + kk + 7 * mm);
                            const double* a = src.p;
                            const double al[2] = {alpha.re, alpha.im};
                            const qvr_int kkr = round4(kk), pairs = mm / 2;
                            const size_t written = size_t(4 * kkr * pairs);
                            dest d(written);
                            mem.a[o](&mm, &kk, a, &lda, d.p + shift, al);
                            std::vector<double> want(written + 8, sentinel());
                            for (qvr_int i = 0; i < pairs; ++i)
                                for (qvr_int p = 0; p < kkr; ++p) {
                                    cx<double> v[2] = {{0.0, 0.0}, {0.0, 0.0}};
                                    for (int r = 0; r < 2 && p < kk; ++r) {
                                        // The stored value, conjugation folded into the formula.
                                        const cx<double> x = op_elem(op == 'C' ? 'T' : op, a, lda, 2 * i + r, p);
                                        v[r] = op == 'C' ? qvr_test::alpha_times_conj(alpha, x)
                                                         : qvr_test::alpha_times(alpha, x);
                                    }
                                    double* w = want.data() + 4 * kkr * i + 4 * p;
                                    w[0] = v[0].re, w[1] = v[1].re, w[2] = v[0].im, w[3] = v[1].im;
                                }
                            EXPECT_TRUE(qvr_test::same_values<double>(d.p + shift, want.data(), want.size(),
                                                                      qvr_test::nan_rule::any))
                                << mem.tag << " copy A " << op << " kk " << kk << " mm " << mm << " shift " << " C shift " << shift;
                        }
}

TEST(ZgemmCopies, ConjugateCopiesFlipSignsExactly) {
    // Imaginary +0 becomes -0 in B; with alpha (1, 0) the A copy gives exactly
    // the conjugate of finite values.
    const qvr_int kk = 4, nn = 4, mm = 2, ld = 4;
    std::vector<double> x(2 * ld * 4);
    for (size_t i = 0; i < x.size(); ++i) x[i] = (i % 2) ? 0.0 : 1.5 + double(i);
    x[3] = -2.5;
    const double one[2] = {1.0, 0.0};
    for (const auto& mem : kCopies) {
        dest db(8 * kk), da(4 * kk);
        mem.b[2](&kk, &nn, x.data(), &ld, db.p);
        mem.a[2](&mm, &kk, x.data(), &ld, da.p, one);
        EXPECT_TRUE(std::signbit(db.p[5])) << mem.tag;  // B(2, 0) imaginary +0
        EXPECT_EQ(db.p[3], 2.5) << mem.tag;              // B(1, 0) imaginary -2.5
        for (qvr_int p = 0; p < kk; ++p) {
            EXPECT_EQ(da.p[4 * p], x[2 * p]) << mem.tag;
            EXPECT_EQ(da.p[4 * p + 2], -x[2 * p + 1]) << mem.tag;
        }
    }
}

// ---------------------------------------------------------------------------
// C scaling and clearing

TEST(ZgemmScale, BetaScaleAndZeroTouchOnlyTheBlock) {
    using scale_fn = void (*)(const qvr_int*, const qvr_int*, const double*, double*, const qvr_int*);
    using zero_fn = void (*)(const qvr_int*, const qvr_int*, double*, const qvr_int*);
    const struct {
        const char* tag;
        scale_fn scale;
        zero_fn zero;
    } members[] = {{"sse2", qvr::zgemm_beta_scale_sse2, qvr::zgemm_zero_c_sse2},
                   {"cnr", qvr::zgemm_beta_scale_cnr, qvr::zgemm_zero_c_cnr}};
    const cx<double> betas[] = {{0.5, -2.0}, {1.0, 1e-30}, {0.0, 1.0}, {-1.0, std::nan("")}};
    for (const auto& mem : members)
        for (qvr_int m : {1, 3, 8})
            for (qvr_int n : {1, 2, 5})
                for (qvr_int shift : {0, 1}) {
                    const qvr_int ldc = m + 3;
                    const std::vector<double> init = values(size_t(2 * ldc * n + 2), 3 + m * n, true);
                    for (const cx<double>& beta : betas) {
                        std::vector<double> c = init;
                        const double bb[2] = {beta.re, beta.im};
                        mem.scale(&m, &n, bb, c.data() + shift, &ldc);
                        std::vector<double> want = init;
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < m; ++i) {
                                double* w = want.data() + shift + 2 * (i + ldc * j);
                                const cx<double> v = qvr_test::scale_c(beta, cx<double>{w[0], w[1]});
                                w[0] = v.re, w[1] = v.im;
                            }
                        EXPECT_TRUE(qvr_test::same_values<double>(c.data(), want.data(), c.size(),
                                                                  qvr_test::nan_rule::any))
                            << mem.tag << " scale m " << m << " n " << n << " beta " << beta.re << "," << beta.im;
                    }
                    std::vector<double> c = init;
                    mem.zero(&m, &n, c.data() + shift, &ldc);
                    std::vector<double> want = init;
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < m; ++i)
                            want[size_t(shift + 2 * (i + ldc * j))] = want[size_t(shift + 2 * (i + ldc * j) + 1)] = 0.0;
                    EXPECT_TRUE(qvr_test::same_values<double>(c.data(), want.data(), c.size()))
                        << mem.tag << " zero m " << m << " n " << n;
                }
}

// ---------------------------------------------------------------------------
// Inner kernels

struct inner_member {
    const char* tag;
    inner_fn v[4];
};
const inner_member kInner[2] = {
    {"sse2", {qvr::zgemm_inner_v1_sse2, qvr::zgemm_inner_v2_sse2, qvr::zgemm_inner_v3_sse2, qvr::zgemm_inner_v4_sse2}},
    {"cnr", {qvr::zgemm_inner_v1_cnr, qvr::zgemm_inner_v2_cnr, qvr::zgemm_inner_v3_cnr, qvr::zgemm_inner_v4_cnr}},
};

// Packed operands of one kernel call, each against a guard page: A with the
// 8 bytes of read-ahead the kernels may use (16 for alignment), B and the
// expansion buffer exactly.
struct inner_operands {
    qvr_int m, n, kk;
    qvr_test::guarded_buffer a, b, work;
    inner_operands(qvr_int m_, qvr_int n_, qvr_int kk_, uint32_t seed)
        : m(m_), n(n_), kk(kk_),
          a(size_t(32 * kk_ * (m_ / 2) + 16)),
          b(size_t(64 * kk_ * (n_ / 4))),
          work(size_t(128 * kk_)) {
        const std::vector<double> av = values(size_t(4 * kk * (m / 2)), seed, false);
        const std::vector<double> bv = values(size_t(8 * kk * (n / 4)), seed + 1, false);
        std::memcpy(a.data(), av.data(), av.size() * 8);
        std::memcpy(b.data(), bv.data(), bv.size() * 8);
    }
    const double* pa() const { return a.as<double>(); }
    const double* pb() const { return b.as<double>(); }
    // The running pair of element (i, j) over the kk steps.
    cx<double> block_sum(qvr_int i, qvr_int j) const {
        qvr_test::running_pair<double> s;
        for (qvr_int p = 0; p < kk; ++p) {
            const double* ar = pa() + 4 * kk * (i / 2) + 4 * p + (i % 2);
            const double* br = pb() + 8 * kk * (j / 4) + 8 * p + 2 * (j % 4);
            s.step(cx<double>{ar[0], ar[2]}, cx<double>{br[0], br[1]});
        }
        return s.value();
    }
};

TEST(ZgemmInner, EveryVariantMatchesTheRunningPairAndItsWriteBack) {
    const cx<double> nan_beta{1.0, std::nan("")};
    const cx<double> betas[] = {{0.5, -1.5}, {0.0, 1.0}, nan_beta};
    for (const auto& mem : kInner)
        for (int v = 0; v < 4; ++v)
            for (qvr_int kk : {4, 8, 12, 64})
                for (qvr_int m : {2, 6})
                    for (qvr_int n : {4, 7, 12})
                        for (qvr_int shift : {0, 1}) {
                            if (v == 1 && kk != 64) continue;  // the accumulate kernel always runs 64 steps
                            const cx<double> beta = v == 0 ? betas[(kk + m + n) % 3] : cx<double>{0.0, 0.0};
                            inner_operands ops(m, n, kk, uint32_t(100 + kk + m * n));
                            const qvr_int ldc = m + 1;  // odd leading dimension
                            const qvr_int cols = n + 1;
                            std::vector<double> init = values(size_t(2 * ldc * cols + 4), 7 + m + n, false);
                            if (v == 2)  // C is not read: poison the block
                                for (size_t i = 0; i < init.size(); i += 3)
                                    init[i] = i % 2 ? std::numeric_limits<double>::infinity() : std::nan("");
                            std::vector<double> c = init;
                            alignas(16) const double rec[4] = {beta.re, beta.re, beta.im, -beta.im};
                            const qvr_int kk_arg = v == 1 ? -5 : kk;  // not read by the accumulate kernel
                            const qvr_int unread = -1;
                            mem.v[v](&m, &n, &kk_arg, ops.pa(), ops.pb(), &unread, c.data() + shift, &ldc,
                                     ops.work.as<double>(), rec);
                            std::vector<double> want = init;
                            const qvr_test::kernel_rule rule = v == 0   ? qvr_test::kernel_rule::general_beta
                                                               : v == 2 ? qvr_test::kernel_rule::beta_zero
                                                                        : qvr_test::kernel_rule::add_c;
                            for (qvr_int j = 0; j < 4 * (n / 4); ++j)
                                for (qvr_int i = 0; i < m; ++i) {
                                    double* w = want.data() + shift + 2 * (i + ldc * j);
                                    const cx<double> r =
                                        qvr_test::kernel_write(rule, ops.block_sum(i, j), cx<double>{w[0], w[1]}, beta);
                                    w[0] = r.re, w[1] = r.im;
                                }
                            EXPECT_TRUE(qvr_test::same_values<double>(c.data(), want.data(), c.size(),
                                                                      qvr_test::nan_rule::any))
                                << mem.tag << " v" << v + 1 << " kk " << kk << " m " << m << " n " << n << " shift "
                                << " C shift " << shift;
                        }
}

TEST(ZgemmInner, ZeroFilledStepsAddNothing) {
    // A first block of 6 steps passed as 8 with two zero steps gives the
    // result of the 6 steps alone.
    const qvr_int m = 4, n = 4, kk = 8;
    for (const auto& mem : kInner) {
        inner_operands ops(m, n, kk, 77);
        double* a = const_cast<double*>(ops.pa());
        double* b = const_cast<double*>(ops.pb());
        for (qvr_int p = 6; p < 8; ++p) {
            for (qvr_int t = 0; t < m / 2; ++t) std::memset(a + 4 * kk * t + 4 * p, 0, 32);
            std::memset(b + 8 * p, 0, 64);
        }
        const qvr_int ldc = m;
        std::vector<double> c(2 * m * n, 7.0);
        const qvr_int unread = 0;
        alignas(16) const double rec[4] = {0, 0, 0, 0};
        mem.v[2](&m, &n, &kk, a, b, &unread, c.data(), &ldc, ops.work.as<double>(), rec);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) {
                qvr_test::running_pair<double> s;
                for (qvr_int p = 0; p < 6; ++p)
                    s.step(cx<double>{a[4 * kk * (i / 2) + 4 * p + i % 2], a[4 * kk * (i / 2) + 4 * p + 2 + i % 2]},
                           cx<double>{b[8 * p + 2 * j], b[8 * p + 2 * j + 1]});
                const cx<double> w = s.value();
                const double got[2] = {c[2 * (i + m * j)], c[2 * (i + m * j) + 1]};
                const double want[2] = {w.re, w.im};
                EXPECT_TRUE(qvr_test::same_values<double>(got, want, 2)) << mem.tag << " (" << i << ", " << j << ")";
            }
    }
}

}  // namespace
