// The single-precision kernel of the family-10h GEMM sub-drivers and the
// packing kernel of their A copies, both members of each, on packed operands
// and arrays that end at inaccessible pages, against a scalar model of the
// order each states: per element a chain from +0 over the steps in
// increasing order with every product rounded, then C := sum + C; the packer
// stores alpha * a, one rounded product, and zero columns up to a multiple
// of four.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "blas/level3/sgemm_family10h_kernels.h"
#include "common/guard_page.h"

namespace {

using qvr_test::guarded_buffer;

using kernel_fn = void (*)(const void *, qvr_int, const qvr_int *, const qvr_int *, const qvr_int *, qvr_int,
                           const float *, const qvr_int *, const float *, const qvr_int *, const void *, float *,
                           const qvr_int *, float *);
using pack_fn = void (*)(const qvr_int *, const qvr_int *, const float *, const qvr_int *, float *, const qvr_int *,
                         const float *);

struct kernel_member {
    const char *tag;
    kernel_fn kernel;
    pack_fn pack;
};
const kernel_member members[] = {{"sse2", qvr::sgemm_family10h_kernel_sse2, qvr::sgemm_pack_a8_sse2},
                                 {"cnr", qvr::sgemm_family10h_kernel_cnr, qvr::sgemm_pack_a8_cnr}};

uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}

bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

// Values whose sums depend on their order: mantissas from [-1, 1) scaled by
// powers of two from 2^-6 to 2^6.
float order_sensitive(std::mt19937 &rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-6, 6);
    return std::ldexp(u(rng), e(rng));
}

// Packed operands and C of one kernel call, each array ending at an
// inaccessible page: A panels of 8 rows `sa` floats apart (rows m and above of
// the last panel NaN and Inf, never to reach C), B full panels `sb` floats
// apart with duplicated pairs and the narrow panel behind them, the scratch of
// exactly 16 * (n mod 4) * (k + 1) bytes, C with three padding rows per column
// holding a sentinel.
struct kernel_case {
    qvr_int m, n, k, sa, sb, ldc;
    guarded_buffer a_buf, b_buf, s_buf, c_buf;
    std::vector<float> ap, bp, c0;  // logical packed values ap[i * k + s], bp[s * n + j]; C before the call

    static size_t bytes(qvr_int floats) { return floats <= 0 ? 16 : static_cast<size_t>(floats) * sizeof(float); }
    static qvr_int a_floats(qvr_int m, qvr_int k) {
        const qvr_int panels = (m + 7) / 8;
        return panels == 0 ? 0 : (panels - 1) * (8 * k + 4) + 8 * k;
    }

    kernel_case(qvr_int m_, qvr_int n_, qvr_int k_, uint32_t seed)
        : m(m_), n(n_), k(k_), sa(8 * k_ + 4), sb(8 * k_ + 3), ldc(m_ + 3),
          a_buf(bytes(a_floats(m_, k_))),
          b_buf(bytes(n_ / 4 * (8 * k_ + 3) + (n_ % 4) * k_)),
          s_buf(bytes(4 * (n_ % 4) * (k_ + 1))),
          c_buf(bytes((m_ + 3) * n_)) {
        std::mt19937 rng(seed);
        const qvr_int panels = (m + 7) / 8;
        ap.assign(static_cast<size_t>(8 * panels * k), 0.0f);
        for (qvr_int i = 0; i < 8 * panels; ++i)
            for (qvr_int s = 0; s < k; ++s) {
                float v = order_sensitive(rng);
                if (i >= m) v = (s % 2) ? nan_f : -inf_f;
                ap[i * k + s] = v;
                a()[(i / 8) * sa + 8 * s + i % 8] = v;
            }
        bp.resize(static_cast<size_t>(k * n));
        const qvr_int full = n / 4, w = n % 4;
        for (qvr_int s = 0; s < k; ++s)
            for (qvr_int j = 0; j < n; ++j) {
                const float v = order_sensitive(rng);
                bp[s * n + j] = v;
                if (j < 4 * full) {
                    float *p = b() + (j / 4) * sb + 8 * s + 2 * (j % 4);
                    p[0] = p[1] = v;
                } else {
                    b()[full * sb + w * s + (j - 4 * full)] = v;
                }
            }
        c0.resize(static_cast<size_t>(ldc * n));
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < ldc; ++i) c0[i + j * ldc] = i < m ? order_sensitive(rng) : sentinel();
    }

    static float sentinel() { return -12345.5f; }
    float *a() const { return a_buf.as<float>(); }
    float *b() const { return b_buf.as<float>(); }
    float *c() const { return c_buf.as<float>(); }
    float *scratch() const { return s_buf.as<float>(); }

    void reset_c() {
        if (!c0.empty()) std::memcpy(c(), c0.data(), c0.size() * sizeof(float));
    }

    void call(kernel_fn fn) {
        fn(nullptr, 0, &m, &n, &k, 0, a(), &sa, b(), &sb, nullptr, c(), &ldc, scratch());
    }

    // C(i, j) := (sum from +0 of rounded products in increasing s) + C(i, j).
    float model(qvr_int i, qvr_int j) const {
        float s = 0.0f;
        for (qvr_int t = 0; t < k; ++t) {
            const float p = ap[i * k + t] * bp[t * n + j];
            s = s + p;
        }
        return s + c0[i + j * ldc];
    }

    ::testing::AssertionResult matches_model() const {
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < ldc; ++i) {
                const float want = i < m ? model(i, j) : sentinel();
                const float got = c()[i + j * ldc];
                if (!same(got, want))
                    return ::testing::AssertionFailure()
                           << "C(" << i << ", " << j << ") = " << got << " want " << want;
            }
        return ::testing::AssertionSuccess();
    }
};

// Heights around the 8-row tile and every partial-tile store (1 to 7 rows),
// widths around the 4-column group and each narrow width, depths around the
// 64-step body, the 32-step block, the 8-step blocks and the last 4 steps.
TEST(SgemmFamily10hKernel, EveryShapeMatchesTheChainModelBitForBit) {
    const qvr_int ms[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 16, 17, 23, 24, 31};
    const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13};
    const qvr_int ks[] = {4, 8, 12, 28, 32, 36, 60, 64, 68, 96, 100, 128, 132, 196};
    uint32_t seed = 1;
    for (qvr_int m : ms)
        for (qvr_int n : ns)
            for (qvr_int k : ks) {
                kernel_case kc(m, n, k, seed++);
                for (const auto &mb : members) {
                    kc.reset_c();
                    kc.call(mb.kernel);
                    ASSERT_TRUE(kc.matches_model()) << mb.tag << " m " << m << " n " << n << " k " << k;
                }
            }
}

// Nothing of C is touched when m or n is 0 (the scratch is still filled
// when n mod 4 is not 0, which the guard pages bound).
TEST(SgemmFamily10hKernel, EmptyBlockWritesNoElement) {
    for (const auto &mb : members)
        for (qvr_int n : {0, 3, 4, 7}) {
            kernel_case kc(0, n, 8, 7);
            kc.reset_c();
            kc.call(mb.kernel);
            EXPECT_TRUE(kc.matches_model()) << mb.tag << " n " << n;
        }
}

// The sum starts at +0: a C element of -0 whose products are all zero
// (+0 and -0 products alike) ends as +0, on full tiles, the partial row tile
// and the narrow columns alike.
TEST(SgemmFamily10hKernel, SignedZerosAndSpecialValuesFollowTheChain) {
    for (const auto &mb : members) {
        kernel_case kc(13, 7, 8, 3);
        for (qvr_int i = 0; i < 13; ++i)
            for (qvr_int s = 0; s < 8; ++s) {
                const float v = (i + s) % 2 ? 0.0f : -0.0f;
                kc.ap[i * 8 + s] = v;
                kc.a()[(i / 8) * kc.sa + 8 * s + i % 8] = v;
            }
        for (qvr_int j = 0; j < 7; ++j)
            for (qvr_int i = 0; i < 13; ++i) kc.c0[i + j * kc.ldc] = -0.0f;
        kc.reset_c();
        kc.call(mb.kernel);
        ASSERT_TRUE(kc.matches_model()) << mb.tag;
        for (qvr_int j = 0; j < 7; ++j)
            for (qvr_int i = 0; i < 13; ++i) ASSERT_EQ(bits(kc.c()[i + j * kc.ldc]), 0u) << mb.tag;
    }
}

// ---------------------------------------------------------------------------
// Packing kernel.

struct pack_case {
    qvr_int m, n, lda, P;
    float alpha;
    qvr_int shift;  // floats between the array's start and A's first element
};

// Checks every element of the buffer after one call: the packed part of each
// full panel, the zero columns, and the sentinel everywhere else.
void check_pack(const kernel_member &mb, const pack_case &pc, const std::vector<float> &vals) {
    const qvr_int m8 = pc.m / 8 * 8, np = (pc.n + 3) / 4 * 4;
    const qvr_int panels_room = (pc.m + 7) / 8 + 1;
    // A's last element ends at an inaccessible page (the last one read when
    // the block is all full panels); `shift` moves its start by whole floats.
    guarded_buffer a_buf(static_cast<size_t>(pc.shift + pc.lda * (pc.n > 0 ? pc.n - 1 : 0) + (pc.m > 0 ? pc.m : 1)) *
                         sizeof(float));
    float *a = a_buf.as<float>() + pc.shift;
    for (qvr_int j = 0; j < pc.n; ++j)
        for (qvr_int i = 0; i < pc.m; ++i) a[i + j * pc.lda] = vals[(i * 31 + j * 7) % vals.size()];
    const float sent = -98765.0f;
    std::vector<float> storage(static_cast<size_t>(panels_room * pc.P + 8), sent);
    float *buf = reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
    const qvr_int used = static_cast<qvr_int>(storage.size() - (buf - storage.data()));
    mb.pack(&pc.m, &pc.n, a, &pc.lda, buf, &pc.P, &pc.alpha);
    for (qvr_int x = 0; x < used; ++x) {
        const qvr_int t = x / pc.P, e = x % pc.P, j = e / 8, r = e % 8;
        float want = sent;
        if (pc.n > 0 && t < m8 / 8 && e < 8 * np) want = j < pc.n ? pc.alpha * a[8 * t + r + j * pc.lda] : 0.0f;
        ASSERT_TRUE(same(buf[x], want)) << mb.tag << " m " << pc.m << " n " << pc.n << " P " << pc.P << " alpha "
                                        << pc.alpha << ": element " << x << " = " << buf[x] << " want " << want;
    }
}

// Heights below, at and around the 8- and 16-row steps; widths in each
// last-group case; P exact and with room behind each panel; A shifted and
// with odd leading dimensions; alpha 1, 0 and others over negative values,
// infinities and NaN.
TEST(SgemmPackA8, PanelsHoldAlphaTimesAAndZeroColumns) {
    const std::vector<float> vals = {1.5f, -2.25f, 3.0e-39f, -0.0f, 0.0f, inf_f, -inf_f, nan_f,
                                     0.1f, -7.0f, 65504.0f, -1.0e-20f, 3.25f, 1.0f, -0.5f};
    const qvr_int ms[] = {0, 7, 8, 13, 16, 24, 40, 41};
    const qvr_int ns[] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
    const float alphas[] = {1.0f, 0.0f, -0.75f, 3.0f};
    for (const auto &mb : members)
        for (qvr_int m : ms)
            for (qvr_int n : ns)
                for (float alpha : alphas)
                    for (int variant = 0; variant < 2; ++variant) {
                        const qvr_int np = (n + 3) / 4 * 4;
                        pack_case pc{m, n, m + (variant ? 3 : 0), 8 * np + (variant ? 16 : 0), alpha, variant};
                        if (pc.lda < 1) pc.lda = 1;
                        if (pc.P == 0) pc.P = 4;
                        check_pack(mb, pc, vals);
                        if (HasFatalFailure()) return;
                    }
}

}  // namespace
