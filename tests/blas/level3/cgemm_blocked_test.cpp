// The blocked complex GEMM road of the baseline path and reproducible mode
// for the other vendor's family-10h processors: the shared helpers (C
// scaling, block sizes, workspace carving, packing for both precisions), the
// single-complex kernel and the single-complex driver, each against a model
// written from its layout and order of operations, on both paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/cgemm_baseline_parts.h"
#include "blas/level3/complex_blocked_helpers.h"
#include "common/complex_gemm_model.h"
#include "common/gemm_fixtures.h"
#include "common/guard_page.h"
#include "service/qvr_types.h"
#include "service/work_buffers.h"

namespace {

using namespace qvr_test;
using cxf = cx<float>;
using cxd = cx<double>;

template <class T>
bool bits_equal(T x, T y) {
    if (std::isnan(x) && std::isnan(y)) return true;
    return std::memcmp(&x, &y, sizeof(T)) == 0;
}

template <class T>
bool raw_equal(T x, T y) {
    return std::memcmp(&x, &y, sizeof(T)) == 0;
}

template <class T>
T nan_v() {
    return std::numeric_limits<T>::quiet_NaN();
}
template <class T>
T inf_v() {
    return std::numeric_limits<T>::infinity();
}

// ---------------------------------------------------------------------------
// Operands: one complex matrix placed as asked, its padding rows filled with
// a marker (NaN for operands, the sentinel for C).

template <class T>
struct cmatrix {
    int64_t rows = 0, cols = 0, ld = 1;
    std::unique_ptr<gemm_array<T>> mem;
    T *p = nullptr;

    cmatrix(int64_t r, int64_t c, int64_t pad, placement place, std::mt19937 &rng, T marker) : rows(r), cols(c) {
        ld = (r > 0 ? r : 1) + pad;
        const int64_t count = 2 * ld * (c > 0 ? c : 1);
        mem = std::make_unique<gemm_array<T>>(count, place);
        p = mem->data();
        std::uniform_real_distribution<T> u(T(-1), T(1));
        for (int64_t j = 0; j < (c > 0 ? c : 1); ++j)
            for (int64_t i = 0; i < ld; ++i) {
                const bool inside = i < r && j < c;
                p[2 * (i + j * ld)] = inside ? u(rng) : marker;
                p[2 * (i + j * ld) + 1] = inside ? u(rng) : marker;
            }
    }
    cx<T> at(int64_t i, int64_t j) const { return load_cx(p, i + j * ld); }
};

struct op_shape {
    char ta, tb;
    int64_t m, n, k;
};

// A, B and C of one call plus the model's copy of C.
template <class T>
struct operands {
    op_shape s;
    std::mt19937 rng;
    cmatrix<T> a, b, c;
    std::vector<T> model;

    static placement place(int variant, int which) {
        switch ((variant + which) % 4) {
            case 0: return {placement::guard_after, 0};
            case 1: return {placement::guard_before, 0};
            case 2: return {placement::shifted, 1};
            default: return {placement::shifted, 2};
        }
    }
    operands(const op_shape &sh, int variant, uint32_t seed)
        : s(sh),
          rng(seed),
          a(cop_of(sh.ta) == cop::none ? sh.m : sh.k, cop_of(sh.ta) == cop::none ? sh.k : sh.m, variant % 3,
            place(variant, 0), rng, nan_v<T>()),
          b(cop_of(sh.tb) == cop::none ? sh.k : sh.n, cop_of(sh.tb) == cop::none ? sh.n : sh.k, (variant + 1) % 3,
            place(variant, 1), rng, nan_v<T>()),
          c(sh.m, sh.n, 1 + variant % 2, place(variant, 2), rng, gemm_sentinel<T>()) {
        model.assign(c.p, c.p + 2 * c.ld * (sh.n > 0 ? sh.n : 1));
    }
    // NaN, +Inf and -Inf in C's block (both copies), one part in three.
    void poison_c() {
        const T v[3] = {nan_v<T>(), inf_v<T>(), -inf_v<T>()};
        int t = 0;
        for (int64_t j = 0; j < s.n; ++j)
            for (int64_t i = 0; i < s.m; ++i)
                for (int h = 0; h < 2; ++h, ++t)
                    if (t % 2 == 0) c.p[2 * (i + j * c.ld) + h] = model[2 * (i + j * c.ld) + h] = v[(t / 2) % 3];
    }
    cgemm_args<T> model_args(cx<T> alpha, cx<T> beta) {
        cgemm_args<T> g;
        g.transa = s.ta;
        g.transb = s.tb;
        g.m = s.m;
        g.n = s.n;
        g.k = s.k;
        g.alpha = alpha;
        g.beta = beta;
        g.a = a.p;
        g.lda = a.ld;
        g.b = b.p;
        g.ldb = b.ld;
        g.c = model.data();
        g.ldc = c.ld;
        return g;
    }
    ::testing::AssertionResult matches_model() const {
        for (int64_t j = 0; j < s.n; ++j)
            for (int64_t i = 0; i < 2 * s.m; ++i)
                if (!bits_equal(c.p[i + 2 * j * c.ld], model[i + 2 * j * c.ld]))
                    return ::testing::AssertionFailure()
                           << "C(" << i / 2 << ", " << j << ")" << (i % 2 ? ".im " : ".re ") << c.p[i + 2 * j * c.ld]
                           << " model " << model[i + 2 * j * c.ld];
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult padding_untouched() const {
        const T sentinel = gemm_sentinel<T>();
        for (int64_t j = 0; j + 1 < s.n; ++j)
            for (int64_t i = 2 * s.m; i < 2 * c.ld; ++i)
                if (!raw_equal(c.p[i + 2 * j * c.ld], sentinel))
                    return ::testing::AssertionFailure() << "padding of C written at " << i / 2 << ", " << j;
        return ::testing::AssertionSuccess();
    }
    std::string name() const {
        return std::string("transa ") + s.ta + " transb " + s.tb + " m " + std::to_string(s.m) + " n " +
               std::to_string(s.n) + " k " + std::to_string(s.k);
    }
};

// ---------------------------------------------------------------------------
// Block sizes

TEST(ComplexBlockedHelpers, BlockSizes) {
    struct row {
        int64_t m, k, mb, kb;
    };
    // The single-complex sizes: K blocks of 256 from k = 256 on, otherwise one
    // block of ceil4(k) but at least 128; M blocks of ceil4(m) up to 128.
    const row crows[] = {{5, 100, 8, 128}, {200, 130, 128, 132}, {1, 255, 4, 256}, {128, 256, 128, 256},
                         {129, 10000, 128, 256}, {4, 1, 4, 128}};
    for (const row &r : crows) {
        qvr_int m = r.m, n = 7, k = r.k, mb = -1, nb = -1, kb = -1, mr = -1, nr = -1, ku = -1;
        qvr::cgemm_blocked_sizes_sse2(&m, &n, &k, &mb, &nb, &kb, &mr, &nr, &ku);
        EXPECT_EQ(mb, r.mb) << "m " << r.m;
        EXPECT_EQ(kb, r.kb) << "k " << r.k;
        EXPECT_EQ(nb, 192);
        EXPECT_EQ(mr, 4);
        EXPECT_EQ(nr, 2);
        EXPECT_EQ(ku, 4);
    }
    // Double complex: M blocks of even rows up to 64, the same K rule.
    const row zrows[] = {{3, 100, 4, 128}, {63, 130, 64, 132}, {65, 255, 64, 256}, {1, 300, 2, 256}};
    for (const row &r : zrows) {
        qvr_int m = r.m, n = 7, k = r.k, mb = -1, nb = -1, kb = -1, mr = -1, nr = -1, ku = -1;
        qvr::zgemm_blocked_sizes_sse2(&m, &n, &k, &mb, &nb, &kb, &mr, &nr, &ku);
        EXPECT_EQ(mb, r.mb) << "m " << r.m;
        EXPECT_EQ(kb, r.kb) << "k " << r.k;
        EXPECT_EQ(nb, 192);
        EXPECT_EQ(mr, 2);
        EXPECT_EQ(nr, 2);
        EXPECT_EQ(ku, 4);
    }
    // The FMA4 sizes fill only the slots that hold 0.
    struct frow {
        int64_t m, n, k, mb, nb, kb;
    };
    const frow frows[] = {{13, 500, 200, 18, 128, 200}, {2497, 1, 257, 2500, 1, 128}, {1, 0, 511, 6, 1, 255},
                          {3000, 64, 512, 2500, 64, 256}, {6, 129, 100, 6, 128, 128}, {7, 3, 256, 12, 3, 256}};
    for (const frow &r : frows) {
        qvr_int m = r.m, n = r.n, k = r.k, mb = 0, nb = 0, kb = 0, r1 = 0, r2 = 0, r3 = 0;
        qvr::zgemm_fma4_sizes_sse2(&m, &n, &k, &mb, &nb, &kb, &r1, &r2, &r3);
        EXPECT_EQ(mb, r.mb) << "m " << r.m;
        EXPECT_EQ(nb, r.nb) << "n " << r.n;
        EXPECT_EQ(kb, r.kb) << "k " << r.k;
        EXPECT_EQ(r1, 6);
        EXPECT_EQ(r2, 1);
        EXPECT_EQ(r3, 1);
        qvr_int keep_mb = 5, keep_nb = 9, keep_kb = 77;
        qvr::zgemm_fma4_sizes_sse2(&m, &n, &k, &keep_mb, &keep_nb, &keep_kb, &r1, &r2, &r3);
        EXPECT_EQ(keep_mb, 5);
        EXPECT_EQ(keep_nb, 9);
        EXPECT_EQ(keep_kb, 77);
    }
}

// ---------------------------------------------------------------------------
// Workspace

uintptr_t up(uintptr_t v, uintptr_t a) { return (v + a - 1) / a * a; }
uintptr_t addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// The regions lie where the carving rules put them and inside the block that
// was asked for; the regions are written into in full so that a block too
// small shows under the address sanitizer or as a fault.
TEST(ComplexBlockedHelpers, WorkspaceCarving) {
    struct sizes {
        int64_t mb, nb, kb;
    };
    const sizes cases[] = {{8, 192, 128}, {128, 192, 256}, {4, 192, 132}, {64, 192, 256}};
    for (const sizes &s : cases) {
        const qvr_int mb = s.mb, nb = s.nb, kb = s.kb;
        {
            using fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, void **, float **, float **,
                                float **);
            for (fn f : {fn(qvr::cgemm_blocked_buffer_sse2), fn(qvr::cgemm_blocked_buffer_cnr)}) {
                void *block = nullptr;
                float *a = nullptr, *b = nullptr, *scratch = nullptr;
                f(&mb, &nb, &kb, &block, &a, &b, &scratch);
                ASSERT_NE(block, nullptr);
                const uintptr_t g = up(addr(a) + 8 * mb * kb, 128);
                EXPECT_EQ(addr(a), up(addr(block), 4096));
                EXPECT_EQ(addr(scratch), g + 256);
                EXPECT_EQ(addr(b), up(g + 64 * kb + 768, 4096));
                EXPECT_LE(addr(b) + 16 * nb * kb, addr(block) + (16 * nb + 8 * mb + 64) * kb + 21760);
                std::memset(a, 0x11, 8 * mb * kb);
                std::memset(scratch, 0x22, 64 * kb + 512);
                std::memset(b, 0x33, 16 * nb * kb);
                qvr::qvr_buffer_free(block);
            }
        }
        {
            using fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, void **, double **, double **,
                                double **);
            for (fn f : {fn(qvr::zgemm_blocked_buffer_sse2), fn(qvr::zgemm_blocked_buffer_cnr)}) {
                void *block = nullptr;
                double *a = nullptr, *b = nullptr, *scratch = nullptr;
                f(&mb, &nb, &kb, &block, &a, &b, &scratch);
                ASSERT_NE(block, nullptr);
                const uintptr_t g = up(addr(a) + 16 * mb * kb, 128);
                EXPECT_EQ(addr(a), up(addr(block), 4096));
                EXPECT_EQ(addr(scratch), g + 512);
                EXPECT_EQ(addr(b), up(g + 128 * kb + 1024, 4096));
                EXPECT_LE(addr(b) + 16 * nb * kb, addr(block) + (16 * (nb + mb) + 128) * kb + 21760);
                std::memset(a, 0x11, 16 * mb * kb);
                std::memset(scratch, 0x22, 128 * kb + 512);
                std::memset(b, 0x33, 16 * nb * kb);
                qvr::qvr_buffer_free(block);
            }
        }
        {
            void *block = nullptr;
            double *a = nullptr, *b = nullptr, *spare = reinterpret_cast<double *>(&block);
            qvr::zgemm_fma4_buffer_sse2(&mb, &nb, &kb, &block, &a, &b, &spare);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(spare, nullptr);
            EXPECT_EQ(addr(a), up(addr(block), 4096));
            EXPECT_EQ(addr(b), up(addr(a) + 16 * mb * kb, 4096));
            EXPECT_LE(addr(b) + 16 * nb * kb, addr(block) + 16 * kb * (mb + nb) + 16896);
            std::memset(a, 0x11, 16 * mb * kb);
            std::memset(b, 0x33, 16 * nb * kb);
            qvr::qvr_buffer_free(block);
        }
    }
    // A zero size asks for nothing; a failed request reports a null block
    // (the regions it derives from null are not used).
    {
        const qvr_int zero = 0, one = 1;
        void *block = &block;
        double *a = nullptr, *b = nullptr, *spare = reinterpret_cast<double *>(&block);
        qvr::zgemm_fma4_buffer_sse2(&zero, &one, &one, &block, &a, &b, &spare);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(spare, nullptr);
    }
    {
        work_buffer_failure fail;
        const qvr_int mb = 8, nb = 192, kb = 128;
        void *block = &block;
        float *a = nullptr, *b = nullptr, *s = nullptr;
        qvr::cgemm_blocked_buffer_sse2(&mb, &nb, &kb, &block, &a, &b, &s);
        EXPECT_EQ(block, nullptr);
        double *za = nullptr, *zb = nullptr, *zs = nullptr;
        block = &block;
        qvr::zgemm_blocked_buffer_cnr(&mb, &nb, &kb, &block, &za, &zb, &zs);
        EXPECT_EQ(block, nullptr);
        block = &block;
        qvr::zgemm_fma4_buffer_sse2(&mb, &nb, &kb, &block, &za, &zb, &zs);
        EXPECT_EQ(block, nullptr);
    }
}

// ---------------------------------------------------------------------------
// C scaling

template <class T>
cx<T> scaled(cx<T> beta, cx<T> c) {
    if (is_zero(beta)) return {T(0), T(0)};
    return scale_c(beta, c);
}

template <class T>
using scale_fn = void (*)(const qvr_int *, const qvr_int *, const T *, T *, const qvr_int *);

// Every beta class on C at every alignment (a float column may start 4, 8 or
// 12 bytes past a 16-byte boundary), NaN and Inf in C: beta zero stores +0
// without reading, any other beta multiplies with rounded products; rows
// below the block keep their bits; the two members agree to the bit.
template <class T>
void check_scaling(const std::vector<scale_fn<T>> &members) {
    const cx<T> betas[] = {{T(0), T(0)},         {-T(0), -T(0)},     {T(1), T(1e-30)},  {T(0), T(1)},
                           {T(0), nan_v<T>()},   {T(-0.75), T(2.5)}, {T(1), -T(0)},     {inf_v<T>(), T(0)}};
    const int64_t sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {16, 4}, {0, 3}, {3, 0}};
    int turn = 0;
    for (const auto &z : sizes)
        for (const cx<T> &beta : betas)
            for (int shift = 0; shift < 4; ++shift)
                for (auto f : members) {
                    ++turn;
                    std::mt19937 rng(turn);
                    cmatrix<T> c(z[0], z[1], turn % 2, {placement::shifted, shift}, rng, gemm_sentinel<T>());
                    if (z[0] > 0 && z[1] > 0) {
                        c.p[0] = nan_v<T>();
                        c.p[2 * c.ld * (z[1] - 1) + 1] = inf_v<T>();
                    }
                    std::vector<T> before(c.p, c.p + 2 * c.ld * (z[1] > 0 ? z[1] : 1));
                    const qvr_int m = z[0], n = z[1], ldc = c.ld;
                    const T b2[2] = {beta.re, beta.im};
                    f(&m, &n, b2, c.p, &ldc);
                    for (int64_t j = 0; j < (z[1] > 0 ? z[1] : 1); ++j)
                        for (int64_t i = 0; i < c.ld; ++i) {
                            cx<T> want = load_cx(before.data(), i + j * c.ld);
                            if (i < z[0] && j < z[1]) want = scaled(beta, want);
                            const cx<T> got = c.at(i, j);
                            const bool inside = i < z[0] && j < z[1];
                            ASSERT_TRUE(inside ? bits_equal(got.re, want.re) && bits_equal(got.im, want.im)
                                               : raw_equal(got.re, want.re) && raw_equal(got.im, want.im))
                                << "beta " << beta.re << "," << beta.im << " shift " << shift << " at " << i << ","
                                << j;
                        }
                }
}

TEST(ComplexBlockedHelpers, CScalingBothPrecisions) {
    check_scaling<float>({qvr::cgemm_blocked_scale_c_sse2, qvr::cgemm_blocked_scale_c_cnr});
    check_scaling<double>({qvr::zgemm_blocked_scale_c_sse2, qvr::zgemm_blocked_scale_c_cnr});
}

// ---------------------------------------------------------------------------
// Packing

template <class T>
using pack_a_fn = void (*)(const qvr_int *, const qvr_int *, const T *, const qvr_int *, T *, const qvr_int *,
                           const T *);
template <class T>
using pack_b_fn = void (*)(const qvr_int *, const qvr_int *, const T *, const qvr_int *, T *, const qvr_int *,
                           const void *);

struct pack_a_member {
    char opt;
    pack_a_fn<float> c;
    pack_a_fn<double> z;
};
const pack_a_member pack_a_members[] = {
    {'N', qvr::cgemm_blocked_pack_a_n_sse2, qvr::zgemm_blocked_pack_a_n_sse2},
    {'N', qvr::cgemm_blocked_pack_a_n_sse2, qvr::zgemm_blocked_pack_a_n_cnr},
    {'T', qvr::cgemm_blocked_pack_a_t_sse2, qvr::zgemm_blocked_pack_a_t_sse2},
    {'C', qvr::cgemm_blocked_pack_a_c_sse2, qvr::zgemm_blocked_pack_a_c_sse2},
};
struct pack_b_member {
    char opt;
    pack_b_fn<float> c;
    pack_b_fn<double> z;
};
const pack_b_member pack_b_members[] = {
    {'N', qvr::cgemm_blocked_pack_b_n_sse2, qvr::zgemm_blocked_pack_b_n_sse2},
    {'N', qvr::cgemm_blocked_pack_b_n_cnr, qvr::zgemm_blocked_pack_b_n_cnr},
    {'T', qvr::cgemm_blocked_pack_b_t_sse2, qvr::zgemm_blocked_pack_b_t_sse2},
    {'T', qvr::cgemm_blocked_pack_b_t_sse2, qvr::zgemm_blocked_pack_b_t_cnr},
    {'C', qvr::cgemm_blocked_pack_b_c_sse2, qvr::zgemm_blocked_pack_b_c_sse2},
    {'C', qvr::cgemm_blocked_pack_b_c_cnr, qvr::zgemm_blocked_pack_b_c_cnr},
};

// A 16-byte aligned destination of `count` values, the marker everywhere.
template <class T>
struct dest_buffer {
    std::vector<T> room;
    T *p;
    explicit dest_buffer(int64_t count) : room(count + 8, gemm_sentinel<T>()) {
        p = room.data();
        while ((addr(p) & 15) != 0) ++p;
    }
};

// Pack A of one precision: mr-row panels a_stride complex values apart, step p
// holding the panel's rows of alpha * op(A) in order, +0 in missing rows and
// padding steps; the room between panels (stride above mr * kkr) untouched.
template <class T>
void check_pack_a(pack_a_fn<T> f, char opt, int64_t mr) {
    const int64_t mms[] = {1, mr, mr + 2, 3 * mr + 1};
    const int64_t kks[] = {1, 5, 8};
    const cx<T> alphas[] = {{T(1), T(0)}, {T(-0.5), T(1.25)}};
    int turn = 0;
    for (int64_t mm : mms)
        for (int64_t kk : kks)
            for (const cx<T> &alpha : alphas) {
                ++turn;
                std::mt19937 rng(turn);
                const bool n = opt == 'N';
                cmatrix<T> a(n ? mm : kk, n ? kk : mm, 1, {placement::shifted, turn % 3}, rng, nan_v<T>());
                const int64_t kkr = (kk + 3) / 4 * 4, stride = mr * kkr + 6, panels = (mm + mr - 1) / mr;
                dest_buffer<T> d(2 * stride * panels);
                const qvr_int qmm = mm, qkk = kk, lda = a.ld, qs = stride;
                const T al[2] = {alpha.re, alpha.im};
                f(&qmm, &qkk, a.p, &lda, d.p, &qs, al);
                cgemm_args<T> g;
                g.transa = opt;
                g.alpha = alpha;
                g.a = a.p;
                g.lda = a.ld;
                for (int64_t q = 0; q < panels; ++q)
                    for (int64_t e = 0; e < stride; ++e) {
                        const int64_t p = e / mr, r = e % mr, i = q * mr + r;
                        const cx<T> got = load_cx(d.p, q * stride + e);
                        cx<T> want;
                        if (e >= mr * kkr)
                            want = {gemm_sentinel<T>(), gemm_sentinel<T>()};
                        else if (i < mm && p < kk)
                            want = packed_a(g, i, p);
                        else
                            want = {T(0), T(0)};
                        ASSERT_TRUE(raw_equal(got.re, want.re) && raw_equal(got.im, want.im))
                            << "opt " << opt << " mm " << mm << " kk " << kk << " panel " << q << " slot " << e;
                    }
                // Nothing after the last panel's slots.
                for (int64_t e = 2 * stride * panels; e < 2 * stride * panels + 2; ++e)
                    ASSERT_TRUE(raw_equal(d.p[e], gemm_sentinel<T>()));
            }
}

TEST(ComplexBlockedHelpers, PackALayoutAndValues) {
    for (const pack_a_member &pm : pack_a_members) {
        check_pack_a<float>(pm.c, pm.opt, 4);
        check_pack_a<double>(pm.z, pm.opt, 2);
    }
}

// Pack B: 2-column panels b_stride complex values apart; per step the two
// values (each part twice in single precision), conjugation a sign-bit flip
// (+0 becomes -0, NaN stays NaN), +0 for a missing column and padding steps.
template <class T>
void check_pack_b(pack_b_fn<T> f, char opt) {
    const bool single = sizeof(T) == 4;
    const int64_t kks[] = {1, 5, 8};
    const int64_t nns[] = {1, 2, 3, 6};
    int turn = 0;
    for (int64_t kk : kks)
        for (int64_t nn : nns) {
            ++turn;
            std::mt19937 rng(turn);
            const bool n = opt == 'N';
            cmatrix<T> b(n ? kk : nn, n ? nn : kk, 2, {placement::shifted, turn % 3}, rng, nan_v<T>());
            b.p[1] = T(0);  // +0 imaginary part
            if (kk * nn > 2) b.p[2 * (b.ld * (b.cols - 1)) + 1] = nan_v<T>();
            const int64_t kkr = (kk + 3) / 4 * 4, stride = (single ? 4 : 2) * kkr + 4, panels = (nn + 1) / 2;
            dest_buffer<T> d(2 * stride * panels);
            const qvr_int qkk = kk, qnn = nn, ldb = b.ld, qs = stride;
            f(&qkk, &qnn, b.p, &ldb, d.p, &qs, nullptr);
            cgemm_args<T> g;
            g.transb = opt;
            g.b = b.p;
            g.ldb = b.ld;
            for (int64_t q = 0; q < panels; ++q)
                for (int64_t p = 0; p < kkr; ++p)
                    for (int64_t h = 0; h < 2; ++h) {
                        const int64_t j = 2 * q + h;
                        const cx<T> v = j < nn && p < kk ? g.op_b(p, j) : cx<T>{T(0), T(0)};
                        const T *slot = d.p + 2 * q * stride + 4 * p + 2 * h;
                        T want[4], got[4];
                        if (single) {
                            const T w[4] = {v.re, v.re, v.im, v.im};
                            std::memcpy(want, w, sizeof(w));
                            std::memcpy(got, d.p + 2 * q * stride + 8 * p + 4 * h, sizeof(got));
                        } else {
                            want[0] = v.re;
                            want[1] = v.im;
                            got[0] = slot[0];
                            got[1] = slot[1];
                        }
                        for (int t = 0; t < (single ? 4 : 2); ++t)
                            ASSERT_EQ(std::memcmp(&got[t], &want[t], sizeof(T)), 0)
                                << "opt " << opt << " kk " << kk << " nn " << nn << " panel " << q << " step " << p
                                << " column " << h;
                    }
            // The room after each panel's kkr steps is left alone.
            for (int64_t q = 0; q < panels; ++q)
                for (int64_t e = (single ? 8 : 4) * kkr; e < 2 * stride; ++e)
                    ASSERT_EQ(std::memcmp(&d.p[2 * q * stride + e], &d.room.back(), sizeof(T)), 0);
        }
}

TEST(ComplexBlockedHelpers, PackBLayoutAndValues) {
    for (const pack_b_member &pm : pack_b_members) {
        check_pack_b<float>(pm.c, pm.opt);
        check_pack_b<double>(pm.z, pm.opt);
    }
}

// ---------------------------------------------------------------------------
// The single-complex kernel

using kernel_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                           const float *, const float *, const qvr_int *, const float *, const qvr_int *,
                           const float *, float *, const qvr_int *, float *);

struct kernel_member {
    const char *tag;
    kernel_fn fn;
};
const kernel_member kernel_members[] = {{"sse2", qvr::cgemm_blocked_kernel_sse2},
                                        {"cnr", qvr::cgemm_blocked_kernel_cnr}};

// Packed panels written directly: A panels end 48 bytes and B panels 40 bytes
// before an inaccessible page (the read-ahead the kernel is allowed); rows
// past m in the last A panel and the missing column of an odd B pair hold NaN
// and Inf, which must not reach C. The model: per element the four sums from
// +0 in increasing step with rounded products, combined once, added to C.
TEST(CgemmBlockedKernel, MatchesFourSumModel) {
    struct shape {
        int64_t m, n, k;
    };
    std::vector<shape> shapes;
    for (int64_t m : {1, 2, 3, 4, 5, 7})
        for (int64_t n : {1, 2, 3})
            for (int64_t k : {4, 8, 36, 60, 64, 256}) shapes.push_back({m, n, k});
    shapes.push_back({128, 192, 256});
    shapes.push_back({125, 5, 132});
    shapes.push_back({9, 191, 12});
    int turn = 0;
    for (const shape &s : shapes)
        for (const kernel_member &km : kernel_members) {
            ++turn;
            std::mt19937 rng(turn);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            const int64_t mp = (s.m + 3) / 4, np = (s.n + 1) / 2;
            const int64_t a_stride = 4 * s.k, b_stride = 4 * s.k + (turn % 2) * 8;
            guarded_buffer abuf(static_cast<size_t>(8 * a_stride * mp + 48));
            guarded_buffer bbuf(static_cast<size_t>(8 * b_stride * np + 40));
            float *ap = abuf.as<float>(), *bp = bbuf.as<float>();
            ASSERT_EQ(addr(ap) % 16, 0u);
            std::fill(ap, ap + 2 * a_stride * mp + 12, nan_v<float>());
            std::fill(bp, bp + 2 * b_stride * np + 10, nan_v<float>());
            const float specials[2] = {nan_v<float>(), inf_v<float>()};
            for (int64_t g = 0; g < mp; ++g)
                for (int64_t l = 0; l < s.k; ++l)
                    for (int64_t r = 0; r < 4; ++r) {
                        float *e = ap + 2 * g * a_stride + 8 * l + 2 * r;
                        const bool real = 4 * g + r < s.m;
                        e[0] = real ? u(rng) : specials[r % 2];
                        e[1] = real ? u(rng) : specials[(r + 1) % 2];
                    }
            for (int64_t q = 0; q < np; ++q)
                for (int64_t l = 0; l < s.k; ++l)
                    for (int64_t h = 0; h < 2; ++h) {
                        float *e = bp + 2 * q * b_stride + 8 * l + 4 * h;
                        const bool real = 2 * q + h < s.n;
                        const float re = real ? u(rng) : inf_v<float>(), im = real ? u(rng) : nan_v<float>();
                        e[0] = e[1] = re;
                        e[2] = e[3] = im;
                    }
            operands<float> op({'N', 'N', s.m, s.n, 1}, turn, turn);
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) {
                    four_sums<float> sum;
                    for (int64_t l = 0; l < s.k; ++l) {
                        const float *ae = ap + 2 * (i / 4) * a_stride + 8 * l + 2 * (i % 4);
                        const float *be = bp + 2 * (j / 2) * b_stride + 8 * l + 4 * (j % 2);
                        sum.step({ae[0], ae[1]}, {be[0], be[2]});
                    }
                    const cxf v = sum.value(), c = load_cx(op.model.data(), i + j * op.c.ld);
                    store_cx(op.model.data(), i + j * op.c.ld, cxf{v.re + c.re, v.im + c.im});
                }
            const qvr_int m = s.m, n = s.n, k = s.k, sa = a_stride, sb = b_stride, ldc = op.c.ld;
            km.fn(nullptr, nullptr, &m, &n, &k, nullptr, ap, &sa, bp, &sb, nullptr, op.c.p, &ldc, nullptr);
            ASSERT_TRUE(op.matches_model()) << km.tag << " m " << s.m << " n " << s.n << " k " << s.k;
            ASSERT_TRUE(op.padding_untouched()) << km.tag << " m " << s.m << " n " << s.n << " k " << s.k;
        }
}

// ---------------------------------------------------------------------------
// The single-complex driver

using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                         const float *, const float *, const qvr_int *, const float *, const qvr_int *, const float *,
                         float *, const qvr_int *);

struct driver_member {
    const char *tag;
    gemm_fn driver, unpacked;
};
const driver_member driver_members[] = {{"sse2", qvr::cgemm_blocked_sse2, qvr::cgemm_unpacked_sse2},
                                        {"cnr", qvr::cgemm_blocked_cnr, qvr::cgemm_unpacked_cnr}};

void call(gemm_fn f, operands<float> &op, cxf alpha, cxf beta, const float *a = nullptr, const float *b = nullptr) {
    const qvr_int m = op.s.m, n = op.s.n, k = op.s.k, lda = op.a.ld, ldb = op.b.ld, ldc = op.c.ld;
    const float al[2] = {alpha.re, alpha.im}, be[2] = {beta.re, beta.im};
    f(&op.s.ta, &op.s.tb, &m, &n, &k, al, a ? a : op.a.p, &lda, b ? b : op.b.p, &ldb, be, op.c.p, &ldc);
}

// C scaled (beta not exactly (1, 0); zero stores +0), alpha (0, 0) stops.
cxf scaled_c(const cgemm_args<float> &g, int64_t i, int64_t j) {
    const cxf c = g.c_get(i, j);
    if (is_one(g.beta)) return c;
    return scaled(g.beta, c);
}

// The blocked road: after the scaling, per K block (256 steps from k = 256
// on, one block below) the four sums of alpha * op(A) and op(B), combined
// once and added to C.
void blocked_model(const cgemm_args<float> &g) {
    const int64_t kb = g.k >= 256 ? 256 : g.k;
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            cxf c = scaled_c(g, i, j);
            if (!is_zero(g.alpha))
                for (const k_block blk : k_blocks_forward(g.k, kb)) {
                    four_sums<float> s;
                    for (int64_t l = blk.k0; l < blk.end(); ++l) s.step(packed_a(g, i, l), g.op_b(l, j));
                    const cxf v = s.value();
                    c = {v.re + c.re, v.im + c.im};
                }
            g.c_set(i, j, c);
        }
}

// The unpacked road: the scaling, then the path's unpacked routine with beta
// (1, 0) on the caller's A and B and a copy of C at C's address modulo 16
// (the baseline member's grouping depends on it).
void unpacked_model(const driver_member &dm, operands<float> &op, const cgemm_args<float> &g) {
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) g.c_set(i, j, scaled_c(g, i, j));
    if (is_zero(g.alpha)) return;
    const int64_t count = 2 * op.c.ld * g.n;
    std::vector<float> room(count + 8);
    float *copy = room.data();
    while ((addr(copy) & 15) != (addr(op.c.p) & 15)) ++copy;
    std::memcpy(copy, g.c, sizeof(float) * count);
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    const float al[2] = {g.alpha.re, g.alpha.im}, one[2] = {1.0f, 0.0f};
    dm.unpacked(&g.transa, &g.transb, &m, &n, &k, al, g.a, &lda, g.b, &ldb, one, copy, &ldc);
    std::memcpy(g.c, copy, sizeof(float) * count);
}

bool blocked_road(const op_shape &s) { return s.m > 4 && s.n > 2 && s.k > 4; }

const char pairs_all[][2] = {{'N', 'N'}, {'N', 'T'}, {'N', 'C'}, {'T', 'N'}, {'T', 'T'}, {'T', 'C'},
                             {'C', 'N'}, {'C', 'T'}, {'C', 'C'}, {'n', 't'}, {'t', 'c'}, {'c', 'n'}};

// Rows 4, 5 and 300 (row blocks of 128, 128, 44), columns 2, 3 and 400
// (column blocks of 192, 192, 16), depths 4, 5, 130 (one block of 132) and
// 257 (blocks of 256 and 1), every transposition pair on the small shapes.
TEST(CgemmBlocked, ShapesAgainstModel) {
    std::vector<op_shape> shapes;
    for (int64_t m : {4, 5, 13})
        for (int64_t n : {2, 3, 7})
            for (int64_t k : {4, 5, 130, 257})
                for (const auto &p : pairs_all) shapes.push_back({p[0], p[1], m, n, k});
    const op_shape large[] = {{'N', 'N', 300, 3, 130}, {'T', 'C', 5, 400, 5},   {'C', 'T', 300, 7, 257},
                              {'n', 'n', 21, 400, 257}, {'c', 'c', 300, 3, 5},  {'T', 'N', 4, 400, 130},
                              {'N', 'T', 300, 400, 5}};
    for (const op_shape &s : large) shapes.push_back(s);
    int turn = 0;
    for (const op_shape &s : shapes)
        for (const driver_member &dm : driver_members) {
            ++turn;
            operands<float> op(s, turn, turn);
            const cxf alpha = turn % 3 == 0 ? cxf{1.0f, 0.0f} : cxf{-0.75f, 0.5f};
            const cxf beta = turn % 4 == 0 ? cxf{1.0f, 0.0f} : turn % 4 == 1 ? cxf{0.0f, 0.0f} : cxf{0.5f, -1.25f};
            call(dm.driver, op, alpha, beta);
            const cgemm_args<float> g = op.model_args(alpha, beta);
            if (blocked_road(s))
                blocked_model(g);
            else
                unpacked_model(dm, op, g);
            ASSERT_TRUE(op.matches_model()) << dm.tag << " " << op.name();
            ASSERT_TRUE(op.padding_untouched()) << dm.tag << " " << op.name();
        }
}

// The blocked road against a long-double product: the model above is not
// the only witness of what the driver computes.
TEST(CgemmBlocked, NearLongDoubleProduct) {
    const op_shape s{'C', 'T', 37, 29, 300};
    operands<float> op(s, 1, 99);
    const cxf alpha{0.5f, -1.5f}, beta{-0.25f, 2.0f};
    const cgemm_args<float> g = op.model_args(alpha, beta);
    call(qvr::cgemm_blocked_sse2, op, alpha, beta);
    for (int64_t j = 0; j < s.n; ++j)
        for (int64_t i = 0; i < s.m; ++i) {
            long double re = 0, im = 0, bound = 0;
            for (int64_t l = 0; l < s.k; ++l) {
                const cxf x = g.op_a(i, l), y = g.op_b(l, j);
                re += (long double)x.re * y.re - (long double)x.im * y.im;
                im += (long double)x.re * y.im + (long double)x.im * y.re;
                bound += (std::fabs((long double)x.re) + std::fabs((long double)x.im)) *
                         (std::fabs((long double)y.re) + std::fabs((long double)y.im));
            }
            const cxf c0 = g.c_get(i, j);
            const long double wr = alpha.re * re - alpha.im * im + (beta.re * (long double)c0.re - beta.im * (long double)c0.im);
            const long double wi = alpha.re * im + alpha.im * re + (beta.re * (long double)c0.im + beta.im * (long double)c0.re);
            const long double tol = 8 * (s.k + 4) * std::numeric_limits<float>::epsilon() * (2 * bound + 8);
            const cxf got = op.c.at(i, j);
            ASSERT_NEAR(got.re, wr, tol) << i << "," << j;
            ASSERT_NEAR(got.im, wi, tol) << i << "," << j;
        }
}

// The scalar table, each case over NaN and Inf in C, on both roads: beta
// zero never lets C through, alpha zero reads neither A nor B (they point at
// an inaccessible page), beta exactly (1, 0) leaves C unmultiplied.
TEST(CgemmBlocked, ScalarTable) {
    const float nan = nan_v<float>();
    const cxf alphas[] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {0.0f, -0.0f}, {nan, 0.0f}, {0.75f, -0.5f}};
    const cxf betas[] = {{0.0f, 0.0f}, {-0.0f, -0.0f}, {1.0f, -0.0f}, {1.0f, 1e-30f}, {0.0f, 1.0f}, {0.0f, nan}};
    guarded_buffer unreadable(64);
    const float *no_access = unreadable.as<float>() + 16;
    const op_shape shapes[] = {{'N', 'C', 13, 7, 9}, {'T', 'N', 4, 5, 6}};
    int turn = 0;
    for (const op_shape &s : shapes)
        for (const cxf &alpha : alphas)
            for (const cxf &beta : betas)
                for (const driver_member &dm : driver_members) {
                    ++turn;
                    operands<float> op(s, turn, turn);
                    op.poison_c();
                    const bool zero_alpha = is_zero(alpha);
                    call(dm.driver, op, alpha, beta, zero_alpha ? no_access : nullptr,
                         zero_alpha ? no_access : nullptr);
                    const cgemm_args<float> g = op.model_args(alpha, beta);
                    if (blocked_road(s) || zero_alpha)
                        blocked_model(g);
                    else
                        unpacked_model(dm, op, g);
                    const std::string what = std::string(dm.tag) + " alpha " + std::to_string(alpha.re) + "," +
                                             std::to_string(alpha.im) + " beta " + std::to_string(beta.re) + "," +
                                             std::to_string(beta.im) + " " + op.name();
                    ASSERT_TRUE(op.matches_model()) << what;
                    ASSERT_TRUE(op.padding_untouched()) << what;
                    if (is_zero(beta) && !std::isnan(alpha.re))
                        for (int64_t j = 0; j < s.n; ++j)
                            for (int64_t i = 0; i < s.m; ++i) {
                                const cxf v = op.c.at(i, j);
                                ASSERT_TRUE(std::isfinite(v.re) && std::isfinite(v.im)) << what;
                            }
                }
}

// Without a workspace the driver finishes with the path's unpacked routine
// on the scaled C, silently.
TEST(CgemmBlocked, FailedWorkspaceGivesUnpackedResult) {
    int turn = 0;
    for (const auto &p : pairs_all)
        for (const driver_member &dm : driver_members) {
            ++turn;
            operands<float> op({p[0], p[1], 19, 9, 23}, turn, turn);
            const cxf alpha{1.5f, -0.25f}, beta{0.5f, 0.5f};
            ::testing::internal::CaptureStderr();
            ::testing::internal::CaptureStdout();
            {
                work_buffer_failure fail;
                call(dm.driver, op, alpha, beta);
            }
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(out + err, "") << dm.tag;
            unpacked_model(dm, op, op.model_args(alpha, beta));
            ASSERT_TRUE(op.matches_model()) << dm.tag << " " << op.name();
            ASSERT_TRUE(op.padding_untouched()) << dm.tag << " " << op.name();
        }
}

// On the blocked road the two members give the same bits wherever the
// arrays lie.
TEST(CgemmBlocked, TwinsAgreeWhereverTheArraysLie) {
    const op_shape s{'C', 'N', 23, 11, 261};
    std::vector<float> first;
    for (int variant = 0; variant < 4; ++variant)
        for (const driver_member &dm : driver_members) {
            operands<float> op(s, variant, 5);
            call(dm.driver, op, {1.5f, 0.25f}, {-0.5f, 0.0f});
            std::vector<float> got;
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) {
                    got.push_back(op.c.at(i, j).re);
                    got.push_back(op.c.at(i, j).im);
                }
            if (first.empty())
                first = got;
            else
                ASSERT_EQ(std::memcmp(got.data(), first.data(), got.size() * sizeof(float)), 0)
                    << dm.tag << " variant " << variant;
        }
}

// m, n below 1 touch nothing, whatever beta is.
TEST(CgemmBlocked, EmptyProblemsTouchNothing) {
    const op_shape shapes[] = {{'N', 'N', 0, 5, 7}, {'N', 'T', 6, 0, 7}, {'C', 'N', -1, 5, 7}};
    for (const op_shape &s : shapes)
        for (const driver_member &dm : driver_members) {
            op_shape real = s;
            real.m = s.m < 1 ? 6 : s.m;
            real.n = s.n < 1 ? 5 : s.n;
            operands<float> op(real, 1, 3);
            op.poison_c();
            const qvr_int m = s.m, n = s.n, k = s.k, lda = op.a.ld, ldb = op.b.ld, ldc = op.c.ld;
            const float al[2] = {1, 0}, be[2] = {0, 0};
            dm.driver(&s.ta, &s.tb, &m, &n, &k, al, op.a.p, &lda, op.b.p, &ldb, be, op.c.p, &ldc);
            ASSERT_TRUE(op.matches_model()) << dm.tag;
        }
}

}  // namespace
