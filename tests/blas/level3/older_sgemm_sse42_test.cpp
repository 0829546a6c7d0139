// The single-precision kernel set of the sse42 path: its packers (layouts
// compared whole, bit for bit, against buffers built from the layout rules),
// the register-blocked main kernels and the rows kernel (bit for bit against
// scalar models of their summation orders, over heights, widths and depths
// around every unroll and tile edge), and the kernel slot that splits a block
// between them. Operands sit against guard pages: a read or write one
// element too far faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/older_members.h"
#include "blas/level3/older_sgemm_sse42_set.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"

namespace {

using qvr_test::guarded_buffer;

const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();
const float sentinel = -12345.25f;

int64_t round4(int64_t k) { return (k + 3) / 4 * 4; }

uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

// Values of mixed sign and magnitude, so that two summation orders rarely
// round alike.
struct values {
    std::mt19937 gen;
    explicit values(uint32_t seed) : gen(seed) {}
    float next() {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::uniform_int_distribution<int> e(-6, 6);
        return std::ldexp(u(gen), e(gen));
    }
};

// `count` floats placed against a guard page (after or before), filled with
// `fill`.
struct guarded {
    guarded_buffer buf;
    float *p;
    int64_t count;
    guarded(int64_t n, bool after = true, float fill = nan_f)
        : buf(static_cast<size_t>(n > 0 ? n : 1) * 4, after ? guarded_buffer::guard_after : guarded_buffer::guard_before),
          p(buf.as<float>()),
          count(n) {
        for (int64_t i = 0; i < n; ++i) p[i] = fill;
    }
};

// ---------------------------------------------------------------------------
// Models of the sums.

// +0, then each rounded product added in increasing p.
float seq_sum(const std::vector<float> &a, const std::vector<float> &b) {
    float s = 0.0f;
    for (size_t p = 0; p < a.size(); ++p) {
        const float prod = a[p] * b[p];
        s = s + prod;
    }
    return s;
}

float fold(const float l[4]) {
    const float lo = l[0] + l[2], hi = l[1] + l[3];
    return lo + hi;
}

// The rows kernel: row `i` of an m-row block, in a multi-column tile (lane
// sums over K rounded down to 4) or a single-column tile (vector part K
// rounded down to 8, row 0 of 1 or 2 rows with two sums per lane).
float tail_sum(const std::vector<float> &a, const std::vector<float> &b, bool single, int64_t m, int64_t i) {
    const int64_t K = static_cast<int64_t>(a.size());
    float l[4] = {0, 0, 0, 0}, l2[4] = {0, 0, 0, 0};
    const int64_t kv = single ? (K >= 8 ? K / 8 * 8 : 0) : (K >= 4 ? K / 4 * 4 : 0);
    const bool two = single && i == 0 && m < 3;
    for (int64_t p = 0; p < kv; ++p) {
        const float prod = a[p] * b[p];
        float *acc = two && (p % 8) >= 4 ? l2 : l;
        acc[p % 4] = acc[p % 4] + prod;
    }
    if (two)
        for (int q = 0; q < 4; ++q) l[q] = l[q] + l2[q];
    float s = fold(l);
    for (int64_t p = kv; p < K; ++p) {
        const float prod = a[p] * b[p];
        s = s + prod;
    }
    return s;
}

// Which columns of an n-column block the rows kernel takes one by one.
bool single_column(int64_t j, int64_t n, bool packed) {
    if (!packed) return j >= n / 4 * 4;
    const int64_t n8 = n / 8 * 8;
    if (j < n8) return false;
    return !(n - n8 >= 4 && j < n8 + 4);
}

// ---------------------------------------------------------------------------
// Operands: op(A) (m x k, alpha already applied) and op(B) (k x n).

struct problem {
    int64_t m, n, k;
    std::vector<float> A, B;  // A(i, p) at i * k + p; B(p, j) at p + j * k
    problem(int64_t m_, int64_t n_, int64_t k_, uint32_t seed) : m(m_), n(n_), k(k_) {
        values v(seed);
        A.resize(static_cast<size_t>(m * k));
        B.resize(static_cast<size_t>(k * n));
        for (auto &x : A) x = v.next();
        for (auto &x : B) x = v.next();
    }
    float a(int64_t i, int64_t p) const { return A[static_cast<size_t>(i * k + p)]; }
    float b(int64_t p, int64_t j) const { return B[static_cast<size_t>(p + j * k)]; }
    // Row i of A and column j of B over kk steps (steps from k on are +0).
    std::vector<float> arow(int64_t i, int64_t kk) const {
        std::vector<float> r(static_cast<size_t>(kk), 0.0f);
        for (int64_t p = 0; p < k && p < kk; ++p) r[static_cast<size_t>(p)] = a(i, p);
        return r;
    }
    std::vector<float> bcol(int64_t j, int64_t kk) const {
        std::vector<float> r(static_cast<size_t>(kk), 0.0f);
        for (int64_t p = 0; p < k && p < kk; ++p) r[static_cast<size_t>(p)] = b(p, j);
        return r;
    }
};

// Packed A by the layout rules: slivers of 4 rows at t * stride, full ones in
// row order `order`, the last one natural with `pad` in its empty lanes; +0 in
// steps k .. kp - 1. Slack floats behind are NaN.
std::vector<float> layout_a(const problem &pr, int64_t stride, const int order[4], float pad) {
    const int64_t kp = round4(pr.k), sl = (pr.m + 3) / 4;
    std::vector<float> out(static_cast<size_t>(sl * stride), sentinel);
    for (int64_t t = 0; t < sl; ++t) {
        const bool full = 4 * t + 4 <= pr.m;
        for (int64_t p = 0; p < kp; ++p)
            for (int l = 0; l < 4; ++l) {
                const int64_t row = 4 * t + (full ? order[l] : l);
                float v = 0.0f;
                if (p < pr.k) v = row < pr.m ? pr.a(row, p) : pad;
                out[static_cast<size_t>(t * stride + 4 * p + l)] = v;
            }
    }
    return out;
}

// Packed B by the layout rules; `pad` in the lanes beyond the columns of
// the last sliver; +0 in steps k .. kp - 1.
std::vector<float> layout_b(const problem &pr, int64_t stride, float pad) {
    const int64_t kp = round4(pr.k), n = pr.n, n8 = n / 8;
    std::vector<float> out(static_cast<size_t>((n8 + 1) * stride + 8 * kp), sentinel);
    auto sliver = [&](int64_t off, int64_t j0, int64_t cols, int64_t w) {
        for (int64_t p = 0; p < kp; ++p)
            for (int64_t q = 0; q < w; ++q)
                out[static_cast<size_t>(off + p * w + q)] = p >= pr.k ? 0.0f : q < cols ? pr.b(p, j0 + q) : pad;
    };
    for (int64_t q = 0; q < n8; ++q) sliver(q * stride, 8 * q, 8, 8);
    int64_t off = n8 * stride, j = 8 * n8;
    if (n - j >= 4) {
        sliver(off, j, 4, 4);
        off += 4 * kp;
        j += 4;
    }
    if (n > j) sliver(off, j, n - j, n - j == 3 ? 4 : 2);
    return out;
}

const int order_0213[4] = {0, 2, 1, 3};
const int order_0123[4] = {0, 1, 2, 3};

// op(B) stored for transb `t` with leading dimension ld, against a guard page.
struct stored_b {
    guarded g;
    int64_t ld;
    stored_b(const problem &pr, char t, int64_t pad, bool after)
        : g((t == 'N' || t == 'n' ? pr.n : pr.k) * (((t == 'N' || t == 'n') ? pr.k : pr.n) + pad) - pad, after),
          ld(((t == 'N' || t == 'n') ? pr.k : pr.n) + pad) {
        const bool nt = t == 'N' || t == 'n';
        for (int64_t p = 0; p < pr.k; ++p)
            for (int64_t j = 0; j < pr.n; ++j) g.p[nt ? p + j * ld : j + p * ld] = pr.b(p, j);
    }
};

using inner_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                          const float *, const float *, const qvr_int *, const float *, const qvr_int *, const float *,
                          float *, const qvr_int *, float *);

struct member {
    const char *name;
    inner_fn f;
    bool packed, b0, aligned;
};

const member members[] = {
    {"packed", qvr::sgemm_inner_packed_sse42, true, false, true},
    {"packed_unaligned", qvr::sgemm_inner_packed_unaligned_sse42, true, false, false},
    {"packed_b0", qvr::sgemm_inner_packed_b0_sse42, true, true, true},
    {"packed_b0_unaligned", qvr::sgemm_inner_packed_b0_unaligned_sse42, true, true, false},
    {"inplace", qvr::sgemm_inner_inplace_sse42, false, false, true},
    {"inplace_unaligned", qvr::sgemm_inner_inplace_unaligned_sse42, false, false, false},
    {"inplace_b0", qvr::sgemm_inner_inplace_b0_sse42, false, true, true},
    {"inplace_b0_unaligned", qvr::sgemm_inner_inplace_b0_unaligned_sse42, false, true, false},
};

// C of m x n with leading dimension ldc, its first element `shift` floats
// after a 16-byte boundary and its last element against a guard page;
// the rows below m hold the sentinel.
struct c_block {
    int64_t m, n, ldc;
    guarded_buffer buf;
    float *c;
    std::vector<float> before;
    c_block(int64_t m_, int64_t n_, int64_t ldc_, int64_t shift, uint32_t seed, bool poison = false)
        : m(m_), n(n_), ldc(ldc_), buf(static_cast<size_t>(ldc_ * n_ + 8) * 4) {
        // Place the block so that its end meets the guard page while its start
        // keeps the asked alignment.
        float *base = buf.as<float>();
        const int64_t total = ldc * (n - 1) + m;
        int64_t start = ldc * n + 8 - total;
        while ((reinterpret_cast<uintptr_t>(base + start) & 15) != static_cast<uintptr_t>(4 * shift)) --start;
        c = base + start;
        values v(seed);
        before.assign(static_cast<size_t>(ldc * n), sentinel);
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) {
                float x = v.next();
                if (poison) x = (i + j) % 3 == 0 ? nan_f : (i + j) % 3 == 1 ? inf_f : -inf_f;
                before[static_cast<size_t>(i + j * ldc)] = x;
            }
        for (int64_t q = 0; q < total; ++q) c[q] = before[static_cast<size_t>(q)];
    }
    float at(int64_t i, int64_t j) const { return c[i + j * ldc]; }
    float old(int64_t i, int64_t j) const { return before[static_cast<size_t>(i + j * ldc)]; }
    ::testing::AssertionResult rest_untouched(int64_t rows) const {
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = rows; i < ldc && i + j * ldc < ldc * (n - 1) + m; ++i)
                if (!same(at(i, j), old(i, j)))
                    return ::testing::AssertionFailure() << "C(" << i << ", " << j << ") written";
        return ::testing::AssertionSuccess();
    }
};

// The kernels' own work buffer: exactly 64 * kp bytes, against a guard page.
struct work_buffer {
    guarded g;
    explicit work_buffer(int64_t kp) : g(16 * (kp > 0 ? kp : 1)) {}
};

class SgemmSse42Set : public ::testing::Test {
protected:
    void SetUp() override { QVR_REQUIRE_PATH("sse42"); }
};

// ---------------------------------------------------------------------------
// Packers.

// A: full slivers in row order 0, 2, 1, 3, the partial one natural with +0,
// alpha * op(A) rounded once, +0 in the padding steps; nothing else written.
TEST_F(SgemmSse42Set, PackALayout) {
    const float alpha = -1.375f;
    for (char t : {'N', 'T'})
        for (int64_t m : {1, 2, 3, 4, 5, 7, 8, 9, 13})
            for (int64_t k : {1, 2, 3, 4, 5, 7, 8, 9, 13}) {
                SCOPED_TRACE(::testing::Message() << t << " m=" << m << " k=" << k);
                problem pr(m, 1, k, uint32_t(m * 31 + k));
                problem scaled = pr;
                for (auto &x : scaled.A) x = alpha * x;
                const int64_t lda = (t == 'N' ? m : k) + 3, stride = 4 * round4(k) + 8;
                guarded src((t == 'N' ? k : m) * lda - 3);
                for (int64_t i = 0; i < m; ++i)
                    for (int64_t p = 0; p < k; ++p) src.p[t == 'N' ? i + p * lda : p + i * lda] = pr.a(i, p);
                const std::vector<float> want = layout_a(scaled, stride, order_0213, 0.0f);
                guarded dst(static_cast<int64_t>(want.size()), true, sentinel);
                const qvr_int mm = m, kk = k, ld = lda, st = stride;
                (t == 'N' ? qvr::sgemm_pack_a_n_sse42 : qvr::sgemm_pack_a_t_sse42)(&mm, &kk, src.p, &ld, dst.p, &st,
                                                                                 &alpha);
                for (size_t q = 0; q < want.size(); ++q) ASSERT_TRUE(same(dst.p[q], want[q])) << "at " << q;
            }
}

// B: 8-column slivers at the stride, then 4 columns, then 3 (width 4), 2 or
// 1 (width 2) right behind; +0 in the padding; values copied unscaled.
TEST_F(SgemmSse42Set, PackBLayout) {
    for (char t : {'N', 'T'})
        for (int64_t n = 1; n <= 19; ++n)
            for (int64_t k : {1, 2, 3, 4, 5, 6, 8, 9}) {
                SCOPED_TRACE(::testing::Message() << t << " n=" << n << " k=" << k);
                problem pr(1, n, k, uint32_t(n * 17 + k));
                const int64_t stride = 8 * round4(k) + 8;
                stored_b sb(pr, t, 3, true);
                const std::vector<float> want = layout_b(pr, stride, 0.0f);
                guarded dst(static_cast<int64_t>(want.size()), true, sentinel);
                const qvr_int nn = n, kk = k, ld = sb.ld, st = stride;
                (t == 'N' ? qvr::sgemm_pack_b_n_sse42 : qvr::sgemm_pack_b_t_sse42)(&kk, &nn, sb.g.p, &ld, dst.p, &st,
                                                                                 nullptr);
                for (size_t q = 0; q < want.size(); ++q) ASSERT_TRUE(same(dst.p[q], want[q])) << "at " << q;
            }
}

// The copy slot: op(A) unscaled in the A layout, read through the holder;
// the split slot: alpha * op(B) of a complex B in two planes of the B layout
// (conjugated for any letter but N and T; alpha 1 + 0i or 1 - 0i copies).
// Both serve request 4096 alone: any other returns 1 and writes nothing.
TEST_F(SgemmSse42Set, CopyAndSplitSlots) {
    for (char t : {'N', 't'})
        for (int64_t m : {1, 3, 4, 6, 9})
            for (int64_t k : {1, 3, 4, 6}) {
                SCOPED_TRACE(::testing::Message() << "copy " << t << " m=" << m << " k=" << k);
                problem pr(m, 1, k, uint32_t(m * 13 + k));
                const bool plain = t == 'N';
                const int64_t lda = (plain ? m : k) + 2, stride = 4 * round4(k) + 4;
                guarded src((plain ? k : m) * lda - 2);
                for (int64_t i = 0; i < m; ++i)
                    for (int64_t p = 0; p < k; ++p) src.p[plain ? i + p * lda : p + i * lda] = pr.a(i, p);
                const std::vector<float> want = layout_a(pr, stride, order_0213, 0.0f);
                guarded dst(static_cast<int64_t>(want.size()), true, sentinel);
                float *holder = dst.p;
                const qvr_int mm = m, kk = k, ld = lda, st = stride;
                const char tr[2] = {t, 0};
                EXPECT_EQ(qvr::sgemm_pack_a_copy_sse42(256, tr, nullptr, nullptr, nullptr, &mm, &kk, src.p, &ld,
                                                       &holder, &st),
                          1);
                for (size_t q = 0; q < want.size(); ++q) ASSERT_TRUE(same(dst.p[q], sentinel));
                EXPECT_EQ(qvr::sgemm_pack_a_copy_sse42(4096, tr, nullptr, nullptr, nullptr, &mm, &kk, src.p, &ld,
                                                       &holder, &st),
                          0);
                for (size_t q = 0; q < want.size(); ++q) ASSERT_TRUE(same(dst.p[q], want[q])) << "at " << q;
            }
    const float alphas[][2] = {{1.0f, 0.0f}, {1.0f, -0.0f}, {0.75f, -1.5f}};
    for (char t : {'n', 'T', 'C'})
        for (const auto &al : alphas)
            for (int64_t n : {1, 3, 5, 8, 13})
                for (int64_t k : {1, 4, 6}) {
                    SCOPED_TRACE(::testing::Message() << "split " << t << " alpha " << al[0] << "," << al[1]
                                                      << " n=" << n << " k=" << k);
                    problem re(1, n, k, uint32_t(n * 5 + k)), im(1, n, k, uint32_t(n * 5 + k + 99));
                    const bool plain = t == 'n', conj = t == 'C';
                    const int64_t ld = 2 * ((plain ? k : n) + 1);  // floats
                    std::vector<float> src(static_cast<size_t>(ld * (plain ? n : k)), nan_f);
                    problem want_re = re, want_im = im;
                    const bool copy = al[0] == 1.0f && al[1] == 0.0f;
                    for (int64_t p = 0; p < k; ++p)
                        for (int64_t j = 0; j < n; ++j) {
                            const float br = re.b(p, j), bi = im.b(p, j);
                            const size_t at = static_cast<size_t>(plain ? 2 * p + j * ld : 2 * j + p * ld);
                            src[at] = br;
                            src[at + 1] = bi;
                            const float ci = conj ? -bi : bi;  // the conjugate's parts, exact
                            const size_t q = static_cast<size_t>(p + j * k);
                            want_re.B[q] = copy ? br : al[0] * br - al[1] * ci;
                            want_im.B[q] = copy ? ci : al[1] * br + al[0] * ci;
                        }
                    const int64_t stride = 8 * round4(k) + 8;
                    const std::vector<float> wr = layout_b(want_re, stride, 0.0f), wi = layout_b(want_im, stride, 0.0f);
                    std::vector<float> pr(wr.size(), sentinel), pi(wi.size(), sentinel);
                    float *planes[2] = {pr.data(), pi.data()};
                    const qvr_int kk = k, nn = n, ldb = ld, st = stride;
                    const char tr[2] = {t, 0};
                    EXPECT_EQ(qvr::sgemm_pack_b_split_sse42(100, tr, nullptr, nullptr, nullptr, &kk, &nn, src.data(),
                                                            &ldb, planes, &st, al),
                              1);
                    ASSERT_TRUE(same(pr[0], sentinel));
                    EXPECT_EQ(qvr::sgemm_pack_b_split_sse42(4096, tr, nullptr, nullptr, nullptr, &kk, &nn, src.data(),
                                                            &ldb, planes, &st, al),
                              0);
                    for (size_t q = 0; q < wr.size(); ++q) {
                        ASSERT_TRUE(same(pr[q], wr[q])) << "real at " << q;
                        ASSERT_TRUE(same(pi[q], wi[q])) << "imaginary at " << q;
                    }
                }
}

// ---------------------------------------------------------------------------
// Main kernels.

// Every member over widths that make every panel kind (8, 4, 3, 2, 1 columns
// and their mixes) and depths around the 4- and 8-step blocks: each element
// is the increasing-k sum from +0 (plus C, or alone for b0 members, which
// never read C: it holds NaN and Inf there); rows beyond the whole slivers
// and everything outside the block stay as they were. transa, alpha and
// beta are passed null: no member reads them.
TEST_F(SgemmSse42Set, MainKernelsMatchIncreasingSum) {
    const int64_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 15, 16, 17, 23};
    const int64_t depths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 20};
    for (const member &mb : members)
        for (int64_t m : {4, 6, 8, 13})
            for (int64_t n : widths)
                for (int64_t k : depths) {
                    if (mb.packed && k % 4 != 0) continue;  // packed B comes with padded depth
                    for (char t : mb.packed ? std::string("N") : std::string("NnTtCc")) {
                        SCOPED_TRACE(::testing::Message() << mb.name << " " << t << " m=" << m << " n=" << n
                                                          << " k=" << k);
                        problem pr(m, n, k, uint32_t(m * 1000 + n * 37 + k));
                        const int64_t kp = round4(k), sa = 4 * kp + 4;
                        std::vector<float> apk = layout_a(pr, sa, order_0213, nan_f);
                        guarded A(static_cast<int64_t>(apk.size()));
                        std::memcpy(A.p, apk.data(), apk.size() * 4);
                        const int64_t sb = 8 * kp + 8;
                        std::vector<float> bpk = layout_b(pr, sb, nan_f);
                        stored_b plain(pr, t, 1, (n + k) % 2 == 0);
                        guarded Bp(static_cast<int64_t>(bpk.size()));
                        std::memcpy(Bp.p, bpk.data(), bpk.size() * 4);
                        const int64_t ldc = mb.aligned ? m + (4 - m % 4) % 4 + 4 : m + 1;
                        c_block C(m, n, ldc, mb.aligned ? 0 : (n % 4), uint32_t(n + k), mb.b0);
                        work_buffer W(kp);
                        const char tb[2] = {t, 0};
                        const qvr_int mm = m, nn = n, kk = k, lda = sa, ldb = mb.packed ? sb : plain.ld, ldc_ = ldc;
                        mb.f(nullptr, tb, &mm, &nn, &kk, nullptr, A.p, &lda, mb.packed ? Bp.p : plain.g.p, &ldb,
                             nullptr, C.c, &ldc_, W.g.p);
                        const int64_t rows = m / 4 * 4;
                        for (int64_t j = 0; j < n; ++j)
                            for (int64_t i = 0; i < rows; ++i) {
                                const float s = seq_sum(pr.arow(i, kp), pr.bcol(j, kp));
                                const float want = mb.b0 ? s : C.old(i, j) + s;
                                ASSERT_TRUE(same(C.at(i, j), want)) << "C(" << i << ", " << j << ")";
                            }
                        ASSERT_TRUE(C.rest_untouched(rows));
                    }
                }
}

// The row order inside packed A is what the kernels undo: slivers written in
// plain order 0, 1, 2, 3 come out with rows 1 and 2 of every tile exchanged.
TEST_F(SgemmSse42Set, PlainRowOrderExchangesRowsOneAndTwo) {
    const int64_t m = 8, n = 11, k = 9, kp = round4(k);
    problem pr(m, n, k, 7);
    std::vector<float> apk = layout_a(pr, 4 * kp, order_0123, 0.0f);
    c_block C(m, n, m, 0, 3);
    work_buffer W(kp);
    stored_b plain(pr, 'N', 0, true);
    const qvr_int mm = m, nn = n, kk = k, lda = 4 * kp, ldb = plain.ld, ldc = m;
    qvr::sgemm_inner_inplace_b0_sse42(nullptr, "N", &mm, &nn, &kk, nullptr, apk.data(), &lda, plain.g.p, &ldb,
                                      nullptr, C.c, &ldc, W.g.p);
    const int swap[4] = {0, 2, 1, 3};
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) {
            const int64_t src = i / 4 * 4 + swap[i % 4];
            ASSERT_TRUE(same(C.at(i, j), seq_sum(pr.arow(src, kp), pr.bcol(j, kp)))) << i << ", " << j;
        }
}

// ---------------------------------------------------------------------------
// Rows kernel.

// 1, 2 and 3 rows over every B form and transb letter, widths that give each
// tiling (8- and 4-column tiles, single columns from slivers of width 2 or
// 4) and K from 0 across both vector thresholds: bit for bit against the
// lane model. NaN sits in the sliver lanes beyond the rows and beyond the
// columns of the last B sliver, and in C for beta zero.
TEST_F(SgemmSse42Set, RowsKernelMatchesLaneModel) {
    struct form {
        const char *tb;
        int32_t flag;
    };
    const form forms[] = {{"T", 2}, {"N", 3}, {"n", 0}, {"T", 1}, {"t", 3}, {"C", 7}, {"c", 3}};
    const float betas[] = {0.0f, -0.0f, 1.0f, 2.0f, nan_f};
    const int64_t widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 21};
    for (const form &f : forms)
        for (int64_t m = 1; m <= 3; ++m)
            for (int64_t n : widths)
                for (int64_t k = 0; k <= 18; ++k) {
                    const bool packed = f.flag == 2;
                    if (packed && k % 4 != 0 && k > 9) continue;
                    const float beta = betas[(n + k) % 5];
                    SCOPED_TRACE(::testing::Message() << f.tb << " flag " << f.flag << " m=" << m << " n=" << n
                                                      << " k=" << k << " beta=" << beta);
                    problem pr(m, n, k, uint32_t(m * 7919 + n * 101 + k));
                    const int64_t kk = k > 0 ? k : 1;
                    // The sliver holds exactly k steps (4 floats each).
                    std::vector<float> apk = layout_a(pr, 4 * round4(kk), order_0213, nan_f);
                    guarded A(4 * kk);
                    std::memcpy(A.p, apk.data(), static_cast<size_t>(4 * kk) * 4);
                    // Packed B built for exactly k steps (slivers k long), the
                    // last sliver against the guard page.
                    std::vector<float> bpk;
                    if (packed) {
                        const int64_t n8 = n / 8, rest = n - 8 * n8;
                        int64_t off = 0, j = 0;
                        auto sl = [&](int64_t cols, int64_t w) {
                            bpk.resize(static_cast<size_t>(off + w * kk), sentinel);
                            for (int64_t p = 0; p < k; ++p)
                                for (int64_t q = 0; q < w; ++q)
                                    bpk[static_cast<size_t>(off + p * w + q)] = q < cols ? pr.b(p, j + q) : nan_f;
                            off += w * kk;
                            j += cols;
                        };
                        for (int64_t q = 0; q < n8; ++q) sl(8, 8);
                        if (rest >= 4) sl(4, 4);
                        if (n > j) sl(n - j, n - j == 3 ? 4 : 2);
                    }
                    guarded Bp(packed ? static_cast<int64_t>(bpk.size()) : 1);
                    if (packed) std::memcpy(Bp.p, bpk.data(), bpk.size() * 4);
                    stored_b plain(pr, f.tb[0], 2, k % 2 == 0);
                    c_block C(m, n, m + (n % 3), n % 4, uint32_t(k + 5), beta == 0.0f);
                    const qvr_int mm = m, nn = n, K = k, sbs = 8 * kk, ld = packed ? sbs : plain.ld, ldc = C.ldc;
                    qvr::sgemm_inner_tail_sse42(nullptr, packed ? nullptr : f.tb, &mm, &nn, &K, nullptr, A.p, nullptr,
                                                packed ? Bp.p : plain.g.p, &ld, &beta, C.c, &ldc, f.flag);
                    for (int64_t j = 0; j < n; ++j)
                        for (int64_t i = 0; i < m; ++i) {
                            const float s = tail_sum(pr.arow(i, k), pr.bcol(j, k), single_column(j, n, packed), m, i);
                            const float want = beta == 0.0f ? s : s + C.old(i, j);
                            ASSERT_TRUE(same(C.at(i, j), want)) << "C(" << i << ", " << j << ")";
                        }
                    ASSERT_TRUE(C.rest_untouched(m));
                }
}

// The orders of the rows kernel are its own: the same data in a 4-column
// tile and in a single column (K = 12: vector part 12 steps against 8; K =
// 5: one vector group against none) round differently somewhere, and the
// kernel follows each. This keeps the model above honest.
TEST_F(SgemmSse42Set, RowsKernelTileOrdersDiffer) {
    for (int64_t k : {5, 12}) {
        int differ = 0;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            problem pr(1, 5, k, seed);
            for (int64_t p = 0; p < k; ++p) pr.B[static_cast<size_t>(p + 4 * k)] = pr.b(p, 0);  // column 4 = column 0
            stored_b plain(pr, 'N', 0, true);
            std::vector<float> apk = layout_a(pr, 4 * round4(k), order_0213, 0.0f);
            c_block C(1, 5, 1, 0, seed);
            const float zero = 0.0f;
            const qvr_int mm = 1, nn = 5, K = k, ld = plain.ld, ldc = 1;
            qvr::sgemm_inner_tail_sse42(nullptr, "N", &mm, &nn, &K, nullptr, apk.data(), nullptr, plain.g.p, &ld,
                                        &zero, C.c, &ldc, 3);
            ASSERT_TRUE(same(C.at(0, 0), tail_sum(pr.arow(0, k), pr.bcol(0, k), false, 1, 0)));
            ASSERT_TRUE(same(C.at(0, 4), tail_sum(pr.arow(0, k), pr.bcol(0, k), true, 1, 0)));
            differ += !same(C.at(0, 0), C.at(0, 4));
        }
        EXPECT_GT(differ, 0) << "k=" << k;
    }
}

// Quick exits leave memory as it was; K = 0 gives +0 sums (beta 0 stores
// +0, beta 1 turns -0 into +0 and leaves the rest).
TEST_F(SgemmSse42Set, RowsKernelEdges) {
    float c[12];
    const float one = 1.0f, zero = 0.0f;
    std::vector<float> a(64, 1.0f), b(64, 1.0f);
    const qvr_int ld = 4, ldc = 4, k4 = 4;
    const qvr_int exits[][2] = {{0, 3}, {4, 3}, {-1, 3}, {5, 3}, {2, 0}, {2, -2}};
    for (const auto &e : exits) {
        for (int q = 0; q < 12; ++q) c[q] = sentinel;
        qvr::sgemm_inner_tail_sse42(nullptr, "N", &e[0], &e[1], &k4, nullptr, a.data(), nullptr, b.data(), &ld, &one,
                                    c, &ldc, 3);
        for (int q = 0; q < 12; ++q) ASSERT_TRUE(same(c[q], sentinel)) << e[0] << " " << e[1];
    }
    const qvr_int m = 3, n = 3, k0 = 0;
    for (int q = 0; q < 12; ++q) c[q] = q % 2 ? -0.0f : nan_f;
    qvr::sgemm_inner_tail_sse42(nullptr, "N", &m, &n, &k0, nullptr, a.data(), nullptr, b.data(), &ld, &zero, c, &ldc,
                                3);
    for (int q = 0; q < 12; ++q)
        EXPECT_TRUE(q % 4 == 3 ? (q % 2 ? bits(c[q]) == bits(-0.0f) : std::isnan(c[q])) : bits(c[q]) == 0) << q;
    for (int q = 0; q < 12; ++q) c[q] = q % 2 ? -0.0f : 2.5f;
    qvr::sgemm_inner_tail_sse42(nullptr, "T", &m, &n, &k0, nullptr, a.data(), nullptr, b.data(), &ld, &one, c, &ldc,
                                3);
    for (int q = 0; q < 12; ++q) EXPECT_TRUE(q % 4 == 3 || q % 2 == 0 ? same(c[q], q % 2 ? -0.0f : 2.5f) : bits(c[q]) == 0) << q;
}

// ---------------------------------------------------------------------------
// The kernel slot and the set.

// The slot over the set's own packers: rows of whole slivers follow the
// increasing sum, the last m mod 4 rows the rows kernel's order (B packed:
// over the padded depth; B in place: over k itself); m below 4 goes to the
// rows kernel alone. C aligned with ldc a multiple of 4, aligned with ldc
// 1001 (an unaligned member) and off the boundary; beta 0 over NaN and Inf,
// beta 1.
TEST_F(SgemmSse42Set, SlotSplitsRowsAndPicksMembers) {
    const float alpha = 0.625f;
    for (int32_t mode : {2, 3})
        for (char ta : {'N', 'T'})
            for (char tb : {'N', 'T'})
                for (int64_t m : {1, 2, 3, 4, 5, 9, 11, 12})
                    for (int64_t n : {1, 5, 8, 13})
                        for (int64_t k : {1, 4, 6, 9, 16})
                            for (int cshape = 0; cshape < 3; ++cshape)
                                for (float beta : {0.0f, 1.0f}) {
                                    SCOPED_TRACE(::testing::Message() << "mode " << mode << " " << ta << tb << " m="
                                                                      << m << " n=" << n << " k=" << k << " C"
                                                                      << cshape << " beta=" << beta);
                                    problem pr(m, n, k, uint32_t(m * 131 + n * 7 + k + mode));
                                    problem scaled = pr;
                                    for (auto &x : scaled.A) x = alpha * x;
                                    const int64_t kp = round4(k), sa = 4 * kp, sbs = 8 * kp;
                                    const int64_t lda = (ta == 'N' ? m : k) + 1;
                                    std::vector<float> src(static_cast<size_t>((ta == 'N' ? k : m) * lda), nan_f);
                                    for (int64_t i = 0; i < m; ++i)
                                        for (int64_t p = 0; p < k; ++p)
                                            src[static_cast<size_t>(ta == 'N' ? i + p * lda : p + i * lda)] =
                                                pr.a(i, p);
                                    std::vector<float> apk(static_cast<size_t>(sa * ((m + 3) / 4)), nan_f);
                                    const qvr_int mm = m, nn = n, kk = k, la = lda, qa = sa, qb = sbs;
                                    (ta == 'N' ? qvr::sgemm_pack_a_n_sse42 : qvr::sgemm_pack_a_t_sse42)(
                                        &mm, &kk, src.data(), &la, apk.data(), &qa, &alpha);
                                    stored_b plain(pr, tb, 1, true);
                                    std::vector<float> bpk(static_cast<size_t>(sbs * (n / 8 + 1)), nan_f);
                                    const qvr_int lb = plain.ld;
                                    (tb == 'N' ? qvr::sgemm_pack_b_n_sse42 : qvr::sgemm_pack_b_t_sse42)(
                                        &kk, &nn, plain.g.p, &lb, bpk.data(), &qb, nullptr);
                                    const int64_t ldc = cshape == 0 ? 16 : cshape == 1 ? 1001 : m + 2;
                                    c_block C(m, n, ldc, cshape == 2 ? 1 : 0, uint32_t(k), beta == 0.0f);
                                    work_buffer W(kp);
                                    const char tbs[2] = {tb, 0};
                                    const qvr_int K = mode == 2 ? kp : k, ldc_ = ldc;
                                    qvr::sgemm_kernel_sse42("X", tbs, &mm, &nn, &K, nullptr, apk.data(), &qa,
                                                            mode == 2 ? bpk.data() : plain.g.p,
                                                            mode == 2 ? &qb : &lb, &beta, C.c, &ldc_, W.g.p, mode);
                                    const int64_t m4 = m / 4 * 4;
                                    for (int64_t j = 0; j < n; ++j)
                                        for (int64_t i = 0; i < m; ++i) {
                                            const float s =
                                                i < m4 ? seq_sum(scaled.arow(i, kp), scaled.bcol(j, kp))
                                                       : tail_sum(scaled.arow(i, K), scaled.bcol(j, K),
                                                                  single_column(j, n, mode == 2), m - m4, i - m4);
                                            const float want = beta == 0.0f ? s : C.old(i, j) + s;
                                            ASSERT_TRUE(same(C.at(i, j), want)) << "C(" << i << ", " << j << ")";
                                        }
                                    ASSERT_TRUE(C.rest_untouched(m));
                                }
}

// The record the set's initialiser fills: register block 4 x 8, K unit 4,
// two strips of work buffer, minimum sizes 4, partition codes 2 to 64, and
// the set's packers, kernel slot and copy and split slots (the conjugate
// slots share the transposed packers).
TEST_F(SgemmSse42Set, InitialiserFillsTheSet) {
    qvr::l3_kernel_set<float> ks{};
    qvr::l3_kernel_set_reset_sse42(&ks);
    qvr::sgemm_kernel_set_init_sse42(&ks);
    EXPECT_EQ(ks.template_index, 0);
    EXPECT_EQ(ks.mr, 4);
    EXPECT_EQ(ks.nr, 8);
    EXPECT_EQ(ks.ku, 4);
    EXPECT_EQ(ks.scratch_strips, 2);
    EXPECT_EQ(ks.min_m, 4);
    EXPECT_EQ(ks.min_n, 4);
    EXPECT_EQ(ks.min_k, 4);
    EXPECT_EQ(ks.partition_mask, 126u);
    EXPECT_TRUE(ks.pack_a_n == &qvr::sgemm_pack_a_n_sse42);
    EXPECT_TRUE(ks.pack_a_t == &qvr::sgemm_pack_a_t_sse42);
    EXPECT_TRUE(ks.pack_a_c == &qvr::sgemm_pack_a_t_sse42);
    EXPECT_TRUE(ks.pack_b_n == &qvr::sgemm_pack_b_n_sse42);
    EXPECT_TRUE(ks.pack_b_t == &qvr::sgemm_pack_b_t_sse42);
    EXPECT_TRUE(ks.pack_b_c == &qvr::sgemm_pack_b_t_sse42);
    EXPECT_TRUE(ks.kernel == &qvr::sgemm_kernel_sse42);
    EXPECT_TRUE(ks.aux_pack == &qvr::sgemm_pack_a_copy_sse42);
    EXPECT_TRUE(ks.aux_pack_complex == &qvr::sgemm_pack_b_split_sse42);
}

}  // namespace
