// The double-complex GEMM drivers of the other vendor's processors on the
// baseline path and in reproducible mode: the family-10h block kernel (both
// names), the FMA4 kernel, the AVX copies and their bridges, and the three
// drivers against a scalar model of their sums, bit for bit:
//   family 10h: C := beta * C, then per K block (256, or k up to 4 but at
//     least 128) C += (S - T', S' + T) from four plain sums over the block
//     padded to 4 steps, A packed as alpha * op(A) (two rounded products and
//     one rounded addition per part), B as op(B) with the conjugate's sign flip;
//   FMA4: C := beta * C, then per K block (max(k, 128) below 256, k / 2 up to
//     511, else 256) C += (P.re - Q.im, P.im + Q.re) from fused sums, B packed
//     times 1 + 0i.
// The small-problem and missing-workspace roads are the scaling helper
// followed by the path's unpacked kernel with beta 1 + 0i on the same arrays.
// The FMA4 pieces run on processors with AVX and FMA only and skip elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/complex_blocked_helpers.h"
#include "blas/level3/zgemm_baseline_parts.h"
#include "blas/level3/zgemm_other_vendor.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"
#include "common/guard_page.h"

namespace {

using namespace qvr_test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

#define REQUIRE_FMA() QVR_REQUIRE_PATH("avx2")

struct cd {
    double re, im;
};

const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Model arithmetic, every operation rounded on its own unless fused.

// s * x, or s * conj(x): two rounded products and one rounded addition per part.
cd scaled(cd s, cd x, bool conj) {
    if (conj) return {s.re * x.re + s.im * x.im, s.im * x.re - s.re * x.im};
    return {s.re * x.re - s.im * x.im, s.re * x.im + s.im * x.re};
}

// The copies' form of the same: (xr*sr + xi*(-si), xi*sr + xr*si), or for the
// conjugate (xr*sr + xi*si, (-xi)*sr + xr*si).
cd copy_scaled(cd s, cd x, bool conj) {
    if (conj) return {x.re * s.re + x.im * s.im, (-x.im) * s.re + x.re * s.im};
    return {x.re * s.re + x.im * (-s.im), x.im * s.re + x.re * s.im};
}

bool is_zero(cd v) { return v.re == 0.0 && v.im == 0.0; }
bool is_one(cd v) { return v.re == 1.0 && v.im == 0.0; }

// C scaling: beta zero stores +0 without reading C.
cd beta_scaled(cd beta, cd c) { return is_zero(beta) ? cd{0.0, 0.0} : scaled(beta, c, false); }

// The family-10h kernel's product over one block of steps.
cd plain_sums(const std::vector<cd> &a, const std::vector<cd> &b) {
    double s = 0.0, s1 = 0.0, t = 0.0, t1 = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        s = s + a[i].re * b[i].re;
        s1 = s1 + a[i].im * b[i].re;
        t = t + a[i].re * b[i].im;
        t1 = t1 + a[i].im * b[i].im;
    }
    return {s - t1, s1 + t};
}

// The FMA4 kernel's product over one block of steps.
cd fused_sums(const std::vector<cd> &a, const std::vector<cd> &b) {
    double pr = 0.0, pi = 0.0, qr = 0.0, qi = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        pr = std::fma(b[i].re, a[i].re, pr);
        pi = std::fma(b[i].re, a[i].im, pi);
        qr = std::fma(b[i].im, a[i].re, qr);
        qi = std::fma(b[i].im, a[i].im, qi);
    }
    return {pr - qi, pi + qr};
}

cd add(cd c, cd p) { return {c.re + p.re, c.im + p.im}; }

bool same(cd x, cd y) {
    const auto one = [](double u, double v) {
        if (std::isnan(u) && std::isnan(v)) return true;
        return std::memcmp(&u, &v, 8) == 0;
    };
    return one(x.re, y.re) && one(x.im, y.im);
}

std::string show(cd v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%a, %a)", v.re, v.im);
    return buf;
}

// ---------------------------------------------------------------------------
// Operands: A, B and C against guard pages, odd leading dimensions, NaN in the
// padding of A and B (a read of it spoils the result), a sentinel in C's.

double sentinel() { return gemm_sentinel<double>(); }

struct zmatrix {
    int64_t rows = 0, cols = 0, ld = 0;
    std::unique_ptr<guarded_buffer> buf;
    cd *p = nullptr;
    zmatrix() = default;
    // `shift8`: 8 bytes off a 16-byte boundary (and 8 bytes short of the guard page).
    zmatrix(int64_t r, int64_t c, int64_t pad, double fill_pad, bool shift8 = false) : rows(r), cols(c), ld(r + pad) {
        const int64_t count = ld * (c > 0 ? c : 1);
        buf = std::make_unique<guarded_buffer>(static_cast<size_t>(count) * 16 + (shift8 ? 8 : 0));
        p = buf->as<cd>();
        for (int64_t i = 0; i < count; ++i) p[i] = {fill_pad, fill_pad};
    }
    cd &at(int64_t i, int64_t j) const { return p[i + j * ld]; }
};

bool is_n(char t) { return t == 'N' || t == 'n'; }
bool is_c(char t) { return t == 'C' || t == 'c'; }

struct problem {
    char ta = 'N', tb = 'N';
    int64_t m = 0, n = 0, k = 0;
    zmatrix a, b, c;
    std::vector<cd> c0;  // C as before any call, padding included

    bool shift8 = false;

    problem(char ta_, char tb_, int64_t m_, int64_t n_, int64_t k_, uint32_t seed, bool shift = false)
        : ta(ta_), tb(tb_), m(m_), n(n_), k(k_), shift8(shift) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        const auto val = [&] { return cd{u(rng), u(rng)}; };
        a = is_n(ta) ? zmatrix(m, k, 1, nan_v, shift) : zmatrix(k, m, 3, nan_v, shift);
        b = is_n(tb) ? zmatrix(k, n, 2, nan_v, shift) : zmatrix(n, k, 1, nan_v, shift);
        c = zmatrix(m, n, 3, sentinel(), shift);
        for (zmatrix *x : {&a, &b, &c})
            for (int64_t j = 0; j < x->cols; ++j)
                for (int64_t i = 0; i < x->rows; ++i) x->at(i, j) = val();
        c0.assign(c.p, c.p + c.ld * n);
    }
    // op(A)(i, p) and op(B)(p, j) as stored (no conjugation).
    cd op_a(int64_t i, int64_t p) const { return is_n(ta) ? a.at(i, p) : a.at(p, i); }
    cd op_b(int64_t p, int64_t j) const { return is_n(tb) ? b.at(p, j) : b.at(j, p); }
    void reset() { std::memcpy(c.p, c0.data(), c0.size() * 16); }
    // NaN, +Inf and -Inf in turn in C's block.
    void poison() {
        const double v[3] = {nan_v, inf_v, -inf_v};
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) c0[i + j * c.ld] = {v[(i + j) % 3], v[(i + 2 * j + 1) % 3]};
        reset();
    }
};

using zgemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                          const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                          const double *, double *, const qvr_int *);
using scale_fn = void (*)(const qvr_int *, const qvr_int *, const double *, double *, const qvr_int *);

void call(zgemm_fn f, const problem &pr, cd alpha, cd beta, cd *c, const cd *a = nullptr, const cd *b = nullptr) {
    f(&pr.ta, &pr.tb, &pr.m, &pr.n, &pr.k, &alpha.re, reinterpret_cast<const double *>(a ? a : pr.a.p), &pr.a.ld,
      reinterpret_cast<const double *>(b ? b : pr.b.p), &pr.b.ld, &beta.re, reinterpret_cast<double *>(c),
      &pr.c.ld);
}

// The C the model gives, padding as it was.
template <class Elem>
std::vector<cd> model_c(const problem &pr, Elem elem) {
    std::vector<cd> want = pr.c0;
    for (int64_t j = 0; j < pr.n; ++j)
        for (int64_t i = 0; i < pr.m; ++i) want[i + j * pr.c.ld] = elem(i, j, pr.c0[i + j * pr.c.ld]);
    return want;
}

// The block element by element (NaN equals NaN), the padding bit for bit.
testing::AssertionResult matches(const problem &pr, const cd *got, const std::vector<cd> &want) {
    for (int64_t j = 0; j < pr.n; ++j)
        for (int64_t i = 0; i < pr.c.ld; ++i) {
            const cd g = got[i + j * pr.c.ld], w = want[i + j * pr.c.ld];
            const bool ok = i < pr.m ? same(g, w) : std::memcmp(&g, &w, 16) == 0;
            if (!ok)
                return testing::AssertionFailure()
                       << (i < pr.m ? "C" : "padding of C") << "(" << i << ", " << j << ") " << show(g) << " want "
                       << show(w);
        }
    return testing::AssertionSuccess();
}

std::string name_of(const problem &pr) {
    return std::string(1, pr.ta) + pr.tb + " m " + std::to_string(pr.m) + " n " + std::to_string(pr.n) + " k " +
           std::to_string(pr.k);
}

// The small-problem and missing-workspace road: the scaling helper, then the
// unpacked kernel with beta 1 + 0i, on a C at the same address modulo a page.
std::vector<cd> fallback_c(const problem &pr, scale_fn scale, zgemm_fn unpacked, cd alpha, cd beta) {
    guarded_buffer twin(pr.c0.size() * 16 + (pr.shift8 ? 8 : 0));
    cd *c = twin.as<cd>();
    std::memcpy(c, pr.c0.data(), pr.c0.size() * 16);
    if (!is_one(beta)) scale(&pr.m, &pr.n, &beta.re, reinterpret_cast<double *>(c), &pr.c.ld);
    if (!is_zero(alpha)) call(unpacked, pr, alpha, {1.0, 0.0}, c);
    return std::vector<cd>(c, c + pr.c0.size());
}

// ---------------------------------------------------------------------------
// Models of the two drivers' blocked roads.

int64_t f10h_kb(int64_t k) { return k >= 256 ? 256 : std::max<int64_t>(128, (k + 3) / 4 * 4); }

int64_t fma4_kb(int64_t k) {
    if (k < 256) return std::max<int64_t>(k, 128);
    if (k == 256 || k >= 512) return 256;
    return k / 2;
}

std::vector<cd> family10h_model(const problem &pr, cd alpha, cd beta) {
    const bool ca = is_c(pr.ta), cb = is_c(pr.tb);
    const int64_t kb = f10h_kb(pr.k);
    return model_c(pr, [&](int64_t i, int64_t j, cd c) {
        if (!is_one(beta)) c = beta_scaled(beta, c);
        if (is_zero(alpha)) return c;
        for (int64_t p0 = 0; p0 < pr.k; p0 += kb) {
            const int64_t kk = std::min(kb, pr.k - p0), kkr = (kk + 3) / 4 * 4;
            std::vector<cd> av(kkr, cd{0.0, 0.0}), bv(kkr, cd{0.0, 0.0});
            for (int64_t s = 0; s < kk; ++s) {
                av[s] = scaled(alpha, pr.op_a(i, p0 + s), ca);
                bv[s] = pr.op_b(p0 + s, j);
                if (cb) bv[s].im = -bv[s].im;
            }
            c = add(c, plain_sums(av, bv));
        }
        return c;
    });
}

std::vector<cd> fma4_model(const problem &pr, cd alpha, cd beta) {
    const bool ca = is_c(pr.ta), cb = is_c(pr.tb);
    const int64_t kb = fma4_kb(pr.k);
    return model_c(pr, [&](int64_t i, int64_t j, cd c) {
        if (!is_one(beta)) c = beta_scaled(beta, c);
        if (is_zero(alpha)) return c;
        for (int64_t p0 = 0; p0 < pr.k; p0 += kb) {
            const int64_t kk = std::min(kb, pr.k - p0);
            std::vector<cd> av(kk), bv(kk);
            for (int64_t s = 0; s < kk; ++s) {
                av[s] = copy_scaled(alpha, pr.op_a(i, p0 + s), ca);
                bv[s] = copy_scaled({1.0, 0.0}, pr.op_b(p0 + s, j), cb);
            }
            c = add(c, fused_sums(av, bv));
        }
        return c;
    });
}

struct f10h_member {
    const char *tag;
    zgemm_fn driver;
    scale_fn scale;
    zgemm_fn unpacked;
};
const f10h_member f10h_members[] = {
    {"cnr", qvr::zgemm_blocked_cnr, qvr::zgemm_blocked_scale_c_cnr, qvr::zgemm_unpacked_cnr},
    {"fam10_sse2", qvr::zgemm_blocked_fam10_sse2, qvr::zgemm_blocked_scale_c_sse2, qvr::zgemm_unpacked_sse2},
};

bool f10h_small(const problem &pr) { return pr.m <= 2 || pr.n <= 2 || pr.k <= 4; }
bool fma4_small(const problem &pr) { return pr.m < 12 || pr.n < 4 || pr.k < 2; }

void check_f10h(const f10h_member &mb, problem &pr, cd alpha, cd beta, bool no_buffer = false) {
    pr.reset();
    {
        std::unique_ptr<work_buffer_failure> fail;
        if (no_buffer) fail = std::make_unique<work_buffer_failure>();
        call(mb.driver, pr, alpha, beta, pr.c.p);
    }
    const bool fallback = no_buffer || f10h_small(pr);
    const std::vector<cd> want =
        fallback ? fallback_c(pr, mb.scale, mb.unpacked, alpha, beta) : family10h_model(pr, alpha, beta);
    EXPECT_TRUE(matches(pr, pr.c.p, want)) << mb.tag << " " << name_of(pr) << " alpha " << show(alpha) << " beta "
                                           << show(beta) << (no_buffer ? " no workspace" : "");
}

void check_fma4(problem &pr, cd alpha, cd beta, bool no_buffer = false) {
    pr.reset();
    {
        std::unique_ptr<work_buffer_failure> fail;
        if (no_buffer) fail = std::make_unique<work_buffer_failure>();
        call(qvr::zgemm_blocked_sse2, pr, alpha, beta, pr.c.p);
    }
    const bool fallback = no_buffer || fma4_small(pr);
    const std::vector<cd> want = fallback
                                     ? fallback_c(pr, qvr::zgemm_blocked_scale_c_sse2, qvr::zgemm_unpacked_sse2, alpha, beta)
                                     : fma4_model(pr, alpha, beta);
    EXPECT_TRUE(matches(pr, pr.c.p, want)) << "fma4 " << name_of(pr) << " alpha " << show(alpha) << " beta "
                                           << show(beta) << (no_buffer ? " no workspace" : "");
}

const char pairs[9][2] = {{'N', 'N'}, {'N', 'T'}, {'N', 'C'}, {'T', 'N'}, {'T', 'T'},
                          {'T', 'C'}, {'C', 'N'}, {'C', 'T'}, {'C', 'C'}};
char lower(char t) { return static_cast<char>(t | 0x20); }

// ---------------------------------------------------------------------------
// Family-10h block kernel.

struct packed {
    std::unique_ptr<guarded_buffer> buf;
    cd *p = nullptr;
};

// `count` complex values ending at a guard page; `shift8` places them 8 bytes
// off a 16-byte boundary.
packed make_packed(int64_t count, bool shift8) {
    packed r;
    const size_t bytes = static_cast<size_t>(count) * 16 + (shift8 ? 8 : 0);
    r.buf = std::make_unique<guarded_buffer>(bytes);
    r.p = reinterpret_cast<cd *>(r.buf->as<char>());
    return r;
}

// Panels of pairs built from an m x K block of A values and a K x n block of B
// values (zero partners for odd m and n); C 8 bytes off a 16-byte boundary,
// odd ldc, a sentinel in its padding; both names against the model.
TEST(ZgemmFamily10hKernel, EveryTileShapeAndStepChunkMatchesTheStepOrder) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int64_t m = 1; m <= 5; ++m)
        for (int64_t n = 1; n <= 5; ++n)
            for (int64_t kr : {4, 36, 48, 68, 100, 128, 256}) {
                const int64_t as = 2 * kr, bs = 2 * kr + 8 * (n % 2);  // a gap after a B panel
                const int64_t pa = (m + 1) / 2, pb = (n + 1) / 2, ldc = m + 3;
                packed a = make_packed(pa * as, false), b = make_packed(pb * bs, true);
                std::vector<cd> av(m * kr), bv(kr * n);
                for (auto &x : av) x = {u(rng), u(rng)};
                for (auto &x : bv) x = {u(rng), u(rng)};
                for (int64_t g = 0; g < pa; ++g)
                    for (int64_t s = 0; s < kr; ++s)
                        for (int r = 0; r < 2; ++r)
                            a.p[g * as + 2 * s + r] = 2 * g + r < m ? av[(2 * g + r) * kr + s] : cd{0.0, 0.0};
                for (int64_t h = 0; h < pb; ++h) {
                    for (int64_t s = 0; s < bs / 2; ++s)
                        for (int c = 0; c < 2; ++c)
                            b.p[h * bs + 2 * s + c] =
                                s >= kr ? cd{nan_v, nan_v} : 2 * h + c < n ? bv[s * n + 2 * h + c] : cd{0.0, 0.0};
                }
                guarded_buffer cbuf(static_cast<size_t>(ldc * n) * 16 + 8), cbuf2(static_cast<size_t>(ldc * n) * 16 + 8);
                cd *c = reinterpret_cast<cd *>(cbuf.as<char>()), *c2 = reinterpret_cast<cd *>(cbuf2.as<char>());
                std::vector<cd> want(ldc * n);
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t i = 0; i < ldc; ++i) {
                        cd v = i < m ? cd{u(rng), u(rng)} : cd{sentinel(), sentinel()};
                        if (i < m && (i + j) % 7 == 3) v.re = (i + j) % 2 ? nan_v : inf_v;  // C's NaN and Inf stay
                        c[i + j * ldc] = c2[i + j * ldc] = v;
                        want[i + j * ldc] = v;
                    }
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t i = 0; i < m; ++i) {
                        std::vector<cd> ar(av.begin() + i * kr, av.begin() + (i + 1) * kr), bc(kr);
                        for (int64_t s = 0; s < kr; ++s) bc[s] = bv[s * n + j];
                        want[i + j * ldc] = add(want[i + j * ldc], plain_sums(ar, bc));
                    }
                const double *ad = reinterpret_cast<const double *>(a.p), *bd = reinterpret_cast<const double *>(b.p);
                const qvr_int ldcv = ldc;
                qvr::zgemm_blocked_kernel_sse2(nullptr, nullptr, &m, &n, &kr, nullptr, ad, &as, bd, &bs, nullptr,
                                               reinterpret_cast<double *>(c), &ldcv, nullptr);
                qvr::zgemm_blocked_kernel_cnr(nullptr, nullptr, &m, &n, &kr, nullptr, ad, &as, bd, &bs, nullptr,
                                              reinterpret_cast<double *>(c2), &ldcv, nullptr);
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t i = 0; i < ldc; ++i) {
                        const cd g = c[i + j * ldc], w = want[i + j * ldc];
                        ASSERT_TRUE(i < m ? same(g, w) : std::memcmp(&g, &w, 16) == 0)
                            << "m " << m << " n " << n << " K " << kr << " C(" << i << ", " << j << ") " << show(g)
                            << " want " << show(w);
                        ASSERT_EQ(std::memcmp(&c[i + j * ldc], &c2[i + j * ldc], 16), 0) << "cnr twin differs";
                    }
            }
}

// ---------------------------------------------------------------------------
// AVX copies and the bridges in front of them.

using copy_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, const double *, double *,
                         const void *);
using bridge_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, double *,
                           const qvr_int *, const double *);

struct copy_case {
    const char *name;
    copy_fn copy;
    bridge_fn bridge;
    bool is_a, across_or_down, conj;  // A or B; source steps adjacent (A: rows, B: steps); conjugating
};
const copy_case copies[] = {
    {"a_n", qvr::zgemm_fma4_copy_a_n_avx, qvr::zgemm_fma4_pack_a_n_sse2, true, true, false},
    {"a_t", qvr::zgemm_fma4_copy_a_t_avx, qvr::zgemm_fma4_pack_a_t_sse2, true, false, false},
    {"a_c", qvr::zgemm_fma4_copy_a_c_avx, qvr::zgemm_fma4_pack_a_c_sse2, true, false, true},
    {"b_n", qvr::zgemm_fma4_copy_b_n_avx, qvr::zgemm_fma4_pack_b_n_sse2, false, true, false},
    {"b_t", qvr::zgemm_fma4_copy_b_t_avx, qvr::zgemm_fma4_pack_b_t_sse2, false, false, false},
    {"b_c", qvr::zgemm_fma4_copy_b_c_avx, qvr::zgemm_fma4_pack_b_c_sse2, false, false, true},
};

// The packed A layout: groups of 6 rows, then 4, 2, 1; the offset (in complex
// values) of row i at step s.
int64_t a_offset(int64_t m, int64_t k, int64_t i, int64_t s) {
    int64_t r0 = 0;
    while (true) {
        const int64_t rest = m - r0, g = rest >= 6 ? 6 : rest >= 4 ? 4 : rest >= 2 ? 2 : 1;
        if (i < r0 + g) return r0 * k + g * s + (i - r0);
        r0 += g;
    }
}

TEST(ZgemmFma4Copies, LayoutsAndScaledValuesOfEveryRoutineAndBridge) {
    QVR_REQUIRE_PATH("avx");
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const cd alpha{-0.75, 1.3125};
    for (const copy_case &cc : copies)
        for (int64_t count : {1, 2, 3, 4, 5, 6, 7, 11, 13, 17})
            for (int64_t k : {1, 2, 3, 5}) {
                // Source: items (rows of A, columns of B) by steps, stored as the routine reads it.
                const bool items_down = cc.is_a == cc.across_or_down;  // items adjacent in a source column
                const int64_t rows = items_down ? count : k, cols = items_down ? k : count, ld = rows + 1;
                zmatrix src(rows, cols, 1, nan_v);
                for (int64_t j = 0; j < cols; ++j)
                    for (int64_t i = 0; i < rows; ++i) src.at(i, j) = {u(rng), u(rng)};
                const auto x = [&](int64_t item, int64_t s) { return items_down ? src.at(item, s) : src.at(s, item); };
                // Destinations on 32-byte boundaries; the slack up to the guard page must stay as it was.
                const size_t bytes = static_cast<size_t>(count * k) * 16, room = (bytes + 31) / 32 * 32;
                guarded_buffer d1(room), d2(room);
                std::memset(d1.data(), 0x5a, room);
                std::memset(d2.data(), 0x5a, room);
                const cd scale = cc.is_a ? alpha : cd{1.0, 0.0};
                const double *sp = reinterpret_cast<const double *>(src.p);
                cc.copy(&k, &count, sp, &ld, &scale.re, d1.as<double>(), nullptr);
                // The driver's argument order; the B bridges ignore the alpha they get.
                if (cc.is_a)
                    cc.bridge(&count, &k, sp, &ld, d2.as<double>(), nullptr, &alpha.re);
                else
                    cc.bridge(&k, &count, sp, &ld, d2.as<double>(), nullptr, &alpha.re);
                const cd *got = d1.as<cd>();
                for (int64_t item = 0; item < count; ++item)
                    for (int64_t s = 0; s < k; ++s) {
                        const int64_t at = cc.is_a ? a_offset(count, k, item, s) : item * k + s;
                        const cd want = copy_scaled(scale, x(item, s), cc.conj);
                        ASSERT_EQ(std::memcmp(&got[at], &want, 16), 0)
                            << cc.name << " count " << count << " k " << k << " item " << item << " step " << s
                            << " " << show(got[at]) << " want " << show(want);
                    }
                EXPECT_EQ(std::memcmp(d1.data(), d2.data(), room), 0) << cc.name << " bridge";
                for (size_t at = bytes; at < room; ++at) ASSERT_EQ(d1.as<unsigned char>()[at], 0x5a) << cc.name;
            }
}

// The worked values: conjugating and plain A copies of 1 + 1i with 2 + 3i, and
// B passed through 1 + 0i, which changes the sign of some zeros and turns the
// partner of an infinity into NaN.
TEST(ZgemmFma4Copies, WorkedValuesAndTheUnitScaleOfB) {
    QVR_REQUIRE_PATH("avx");
    struct row {
        copy_fn copy;
        cd scale, x, want;
    };
    const row rows[] = {
        {qvr::zgemm_fma4_copy_a_c_avx, {2, 3}, {1, 1}, {5, 1}},
        {qvr::zgemm_fma4_copy_a_t_avx, {2, 3}, {1, 1}, {-1, 5}},
        {qvr::zgemm_fma4_copy_a_n_avx, {2, 3}, {1, 1}, {-1, 5}},
        {qvr::zgemm_fma4_copy_b_c_avx, {1, 0}, {1, 2}, {1, -2}},
        {qvr::zgemm_fma4_copy_b_n_avx, {1, 0}, {1, 2}, {1, 2}},
        {qvr::zgemm_fma4_copy_b_t_avx, {1, 0}, {1, 2}, {1, 2}},
        {qvr::zgemm_fma4_copy_b_n_avx, {1, 0}, {-0.0, -5}, {0.0, -5}},
        {qvr::zgemm_fma4_copy_b_n_avx, {1, 0}, {-0.0, 5}, {-0.0, 5}},
        {qvr::zgemm_fma4_copy_b_t_avx, {1, 0}, {inf_v, 1}, {inf_v, nan_v}},
        {qvr::zgemm_fma4_copy_b_c_avx, {1, 0}, {1, -inf_v}, {nan_v, inf_v}},
        {qvr::zgemm_fma4_copy_b_n_avx, {1, 0}, {nan_v, 1}, {nan_v, nan_v}},
    };
    for (const row &r : rows)
        for (const qvr_int k : {1, 2}) {
            const qvr_int one = 1, ld = 2;
            const cd src[4] = {r.x, r.x, r.x, r.x};
            alignas(32) cd dst[2];
            r.copy(&k, &one, reinterpret_cast<const double *>(src), &ld, &r.scale.re, &dst[0].re, nullptr);
            for (qvr_int s = 0; s < k; ++s) EXPECT_TRUE(same(dst[s], r.want)) << show(r.x) << " " << show(dst[s]);
            if (!std::isnan(r.want.re)) EXPECT_EQ(std::signbit(dst[0].re), std::signbit(r.want.re)) << show(r.x);
        }
}

// ---------------------------------------------------------------------------
// FMA4 kernel.

TEST(ZgemmFma4Kernel, EveryGroupMixMatchesTheFusedOrderAndARowIsTheSameInAnyGroup) {
    REQUIRE_FMA();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int64_t mm : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 17})
        for (int64_t nn : {1, 2, 3, 4})
            for (int64_t kk : {1, 2, 3, 4, 5, 8, 9}) {
                std::vector<cd> av(mm * kk), bv(kk * nn);
                for (auto &x : av) x = {u(rng), u(rng)};
                for (auto &x : bv) x = {u(rng), u(rng)};
                packed a = make_packed(mm * kk, false), b = make_packed(kk * nn, false);
                for (int64_t i = 0; i < mm; ++i)
                    for (int64_t s = 0; s < kk; ++s) a.p[a_offset(mm, kk, i, s)] = av[i * kk + s];
                for (int64_t i = 0; i < kk * nn; ++i) b.p[i] = bv[i];  // column after column
                const int64_t ldc = mm + 1;
                guarded_buffer cbuf(static_cast<size_t>(ldc * nn) * 16 + 8);
                cd *c = reinterpret_cast<cd *>(cbuf.as<char>());
                std::vector<cd> init(ldc * nn);
                for (int64_t i = 0; i < ldc * nn; ++i)
                    init[i] = i % ldc < mm ? cd{u(rng), u(rng)} : cd{sentinel(), sentinel()};
                std::memcpy(c, init.data(), init.size() * 16);
                const cd alpha{nan_v, nan_v};  // not read
                qvr::zgemm_fma4_kernel_sse2(&mm, &nn, &kk, &alpha.re, reinterpret_cast<const double *>(a.p),
                                            reinterpret_cast<const double *>(b.p), reinterpret_cast<double *>(c), ldc);
                for (int64_t j = 0; j < nn; ++j)
                    for (int64_t i = 0; i < ldc; ++i) {
                        cd want = init[i + j * ldc];
                        if (i < mm) {
                            std::vector<cd> ar(av.begin() + i * kk, av.begin() + (i + 1) * kk),
                                bc(bv.begin() + j * kk, bv.begin() + (j + 1) * kk);
                            want = add(want, fused_sums(ar, bc));
                        }
                        ASSERT_EQ(std::memcmp(&c[i + j * ldc], &want, 16), 0)
                            << "mm " << mm << " nn " << nn << " kk " << kk << " C(" << i << ", " << j << ") "
                            << show(c[i + j * ldc]) << " want " << show(want);
                    }
                // Each row again as a block of one row: the same bits.
                if (mm == 17 || mm == 7)
                    for (int64_t i = 0; i < mm; ++i) {
                        const qvr_int one = 1;
                        std::vector<cd> row(init.size());
                        std::memcpy(row.data(), init.data(), init.size() * 16);
                        qvr::zgemm_fma4_kernel_sse2(&one, &nn, &kk, nullptr,
                                                    reinterpret_cast<const double *>(&av[i * kk]),
                                                    reinterpret_cast<const double *>(b.p),
                                                    reinterpret_cast<double *>(&row[i]), ldc);
                        for (int64_t j = 0; j < nn; ++j)
                            EXPECT_EQ(std::memcmp(&row[i + j * ldc], &c[i + j * ldc], 16), 0)
                                << "row " << i << " of " << mm << " alone";
                    }
            }
}

// ---------------------------------------------------------------------------
// Drivers.

// Shapes around the family-10h blocks (m up to 64, n 192, K 128 .. 256 padded
// to 4) and the small-problem limits, every transposition pair in turn.
TEST(ZgemmFamily10hDriver, ShapesAcrossTheBlocksMatchTheModel) {
    int turn = 0;
    for (const f10h_member &mb : f10h_members)
        for (int64_t m : {2, 3, 65})
            for (int64_t n : {2, 3, 400})
                for (int64_t k : {4, 5, 130, 257}) {
                    if (m * n * k > 2000000 && mb.tag[0] == 'f') continue;  // the largest once, on one member
                    const char *tp = pairs[turn++ % 9];
                    problem pr(tp[0], tp[1], m, n, k, static_cast<uint32_t>(m * 131 + n * 7 + k));
                    check_f10h(mb, pr, {0.75, -1.25}, {-0.5, 0.375});
                }
}

TEST(ZgemmFamily10hDriver, EveryTranspositionPairInBothCases) {
    for (const f10h_member &mb : f10h_members)
        for (const auto &tp : pairs)
            for (bool low : {false, true}) {
                problem pr(low ? lower(tp[0]) : tp[0], low ? lower(tp[1]) : tp[1], 67, 5, 9, 5);
                check_f10h(mb, pr, {1.5, 0.25}, {1.0, 0.0});
            }
}

// Operands 8 bytes off 16-byte boundaries: the bits do not change, and the two
// members stay twins.
TEST(ZgemmFamily10hDriver, OperandsOffSixteenByteBoundariesGiveTheSameBits) {
    for (const auto &tp : {pairs[0], pairs[4], pairs[8], pairs[2]}) {
        problem pr(tp[0], tp[1], 37, 11, 131, 17, true), aligned(tp[0], tp[1], 37, 11, 131, 17);
        std::vector<std::vector<cd>> got;
        for (const f10h_member &mb : f10h_members) {
            check_f10h(mb, pr, {-1.25, 0.5}, {0.5, 0.25});
            got.emplace_back(pr.c.p, pr.c.p + pr.c0.size());
        }
        EXPECT_EQ(std::memcmp(got[0].data(), got[1].data(), got[0].size() * 16), 0) << name_of(pr);
        call(f10h_members[0].driver, aligned, {-1.25, 0.5}, {0.5, 0.25}, aligned.c.p);
        EXPECT_EQ(std::memcmp(got[0].data(), aligned.c.p, got[0].size() * 16), 0) << name_of(pr);
    }
}

// The scalar table, C holding NaN and Inf: beta zero never reads C, beta one
// (either sign of zero) leaves it as it is, alpha zero stops after the
// scaling without touching A or B (they point into an inaccessible page).
struct scalar_case {
    cd alpha, beta;
};
const scalar_case scalar_table[] = {
    {{0.0, 0.0}, {0.0, 0.0}},      {{-0.0, 0.0}, {-0.0, -0.0}}, {{0.0, -0.0}, {1.0, -0.0}},
    {{0.0, 0.0}, {1.0, 1e-30}},    {{0.0, 0.0}, {0.0, 1.0}},    {{0.0, 0.0}, {0.0, nan_v}},
    {{nan_v, 0.0}, {0.0, 0.0}},    {{1.5, -2.0}, {0.0, 0.0}},   {{1.5, -2.0}, {-0.0, -0.0}},
    {{1.5, -2.0}, {1.0, -0.0}},    {{1.5, -2.0}, {1.0, 1e-30}}, {{1.5, -2.0}, {0.0, 1.0}},
    {{1.5, -2.0}, {0.0, nan_v}},   {{nan_v, 0.0}, {1.0, 0.0}},
};

TEST(ZgemmFamily10hDriver, ScalarTableWithNaNAndInfInC) {
    guarded_buffer hole(64, guarded_buffer::guard_before);
    const cd *unreadable = hole.as<cd>() - 128;  // inside the guard page
    for (const f10h_member &mb : f10h_members)
        for (const scalar_case &sc : scalar_table)
            for (int64_t m : {2, 9}) {
                problem pr('T', 'C', m, 6, 7, 21);
                pr.poison();
                check_f10h(mb, pr, sc.alpha, sc.beta);
                if (is_zero(sc.alpha)) {
                    pr.reset();
                    call(mb.driver, pr, sc.alpha, sc.beta, pr.c.p, unreadable, unreadable);
                    EXPECT_TRUE(matches(pr, pr.c.p, family10h_model(pr, sc.alpha, sc.beta))) << mb.tag;
                }
            }
}

// No workspace: the unpacked kernel finishes the call, and nothing is said.
TEST(ZgemmFamily10hDriver, FailedWorkspaceFallsBackSilently) {
    for (const f10h_member &mb : f10h_members)
        for (const auto &tp : {pairs[0], pairs[5], pairs[7]}) {
            problem pr(tp[0], tp[1], 21, 10, 33, 8);
            CaptureStdout();
            check_f10h(mb, pr, {0.5, 2.0}, {2.0, -1.0}, true);
            EXPECT_EQ(GetCapturedStdout(), "") << mb.tag;
        }
}

// Shapes around the FMA4 limits (m 12 and the 2500-row block, n 4 and the
// 128-column block, K blocks 128 .. 256 and halves), each transposition pair
// in turn, lower case included.
TEST(ZgemmFma4Driver, ShapesAcrossTheBlocksMatchTheModel) {
    REQUIRE_FMA();
    struct row {
        int64_t m, n, k;
    };
    std::vector<row> rows;
    for (int64_t m : {11, 12, 17})
        for (int64_t n : {3, 4, 129})
            for (int64_t k : {1, 2, 257, 300, 512}) rows.push_back({m, n, k});
    rows.push_back({2501, 4, 300});
    rows.push_back({2501, 5, 2});
    rows.push_back({2501, 3, 257});
    int turn = 0;
    for (const row &r : rows) {
        const char *tp = pairs[turn % 9];
        const bool low = (turn++ / 9) % 2;
        problem pr(low ? lower(tp[0]) : tp[0], low ? lower(tp[1]) : tp[1], r.m, r.n, r.k,
                   static_cast<uint32_t>(r.m + 5 * r.n + 17 * r.k));
        check_fma4(pr, {-0.625, 1.5}, {0.25, 0.5});
    }
}

TEST(ZgemmFma4Driver, ScalarTableWithNaNAndInfInC) {
    REQUIRE_FMA();
    guarded_buffer hole(64, guarded_buffer::guard_before);
    const cd *unreadable = hole.as<cd>() - 128;
    for (const scalar_case &sc : scalar_table)
        for (int64_t m : {11, 14}) {
            problem pr('C', 'N', m, 5, 6, 22);
            pr.poison();
            check_fma4(pr, sc.alpha, sc.beta);
            if (is_zero(sc.alpha)) {
                pr.reset();
                call(qvr::zgemm_blocked_sse2, pr, sc.alpha, sc.beta, pr.c.p, unreadable, unreadable);
                EXPECT_TRUE(matches(pr, pr.c.p, fma4_model(pr, sc.alpha, sc.beta)));
            }
        }
}

// No workspace: reported as the work-memory error under "xdgemm" (no handler
// is installed here, so the catalogue message is printed), then the unpacked
// kernel finishes the call.
TEST(ZgemmFma4Driver, FailedWorkspaceIsReportedThenFallsBack) {
    REQUIRE_FMA();
    for (const auto &tp : {pairs[0], pairs[5], pairs[7]}) {
        problem pr(tp[0], tp[1], 30, 9, 20, 4);
        CaptureStdout();
        check_fma4(pr, {0.5, 2.0}, {2.0, -1.0}, true);
        EXPECT_EQ(GetCapturedStdout(), "\nVorpa QVR INTERNAL ERROR: Not enough work memory in function xdgemm\n");
    }
}

}  // namespace
