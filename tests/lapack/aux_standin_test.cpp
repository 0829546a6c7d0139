// The per-path members behind the auxiliary dispatchers, on every path this
// processor runs: rotation sequences against the rotations applied one by
// one, small QR against a long-double reconstruction, the scaled copies
// against the definition of op, the norms, and the symmetric and Hermitian
// products and updates against long-double references.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/members.h"
#include "lapack/lapack_dispatch.h"

namespace {

using cf = std::complex<float>;
using ld = long double;
using cld = std::complex<long double>;

std::vector<float> randoms(size_t n, uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = u(g);
    return v;
}

// ---------------------------------------------------------------------------
// Rotation sequences from the left.
template <class R> struct lasr_member {
    const char* tag;
    const char* name;
    void (*f[6])(const qvr_int*, const qvr_int*, const R*, const R*, R*, const qvr_int*);
};
#define LASR_M_(p, t)                                                                                     \
    {#t, #t,                                                                                              \
     {qvr::p##lasr_lvf_##t, qvr::p##lasr_lvb_##t, qvr::p##lasr_ltf_##t, qvr::p##lasr_ltb_##t, qvr::p##lasr_lbf_##t, \
      qvr::p##lasr_lbb_##t}}
#define LASR_ALL_(p) LASR_M_(p, avx512), LASR_M_(p, avx512m), LASR_M_(p, avx2), LASR_M_(p, avx), LASR_M_(p, sse42), \
                     LASR_M_(p, ssse3), LASR_M_(p, sse2)
const lasr_member<float> slasr_members[] = {LASR_ALL_(s)};
const lasr_member<double> dlasr_members[] = {LASR_ALL_(d)};
const lasr_member<float> clasr_members[] = {LASR_ALL_(c)};  // A holds complex pairs

// Rotation k (0-based) acts on rows (p, q): new row p = c row p + s row q,
// new row q = c row q - s row p, with (p, q) = (k, k+1), (0, k+1) or (k, m-1);
// forward takes k = 0 .. m-2, backward the reverse. Element type E.
template <class E, class R>
void lasr_model(int variant, qvr_int m, qvr_int n, const R* c, const R* s, E* a, qvr_int lda) {
    const int pivot = variant / 2;
    const bool forward = variant % 2 == 0;
    for (qvr_int t = 0; t < m - 1; ++t) {
        const qvr_int k = forward ? t : m - 2 - t;
        if (c[k] == R(1) && s[k] == R(0)) continue;
        const qvr_int p = pivot == 1 ? 0 : k, q = pivot == 2 ? m - 1 : k + 1;
        for (qvr_int j = 0; j < n; ++j) {
            const E x = a[p + j * lda], y = a[q + j * lda];
            a[p + j * lda] = s[k] * y + c[k] * x;
            a[q + j * lda] = c[k] * y - s[k] * x;
        }
    }
}

template <class R, class E, size_t N>
void check_lasr(const lasr_member<R> (&members)[N], int width) {
    const char* names[6] = {"lvf", "lvb", "ltf", "ltb", "lbf", "lbb"};
    qvr_test::for_each_runnable(members, [&](const lasr_member<R>& mem) {
        for (qvr_int m : {1, 2, 3, 7}) {
            const qvr_int n = 5, lda = m + 1;
            std::vector<R> c(m), s(m);
            for (qvr_int k = 0; k + 1 < m; ++k) {
                const double th = 0.3 + 0.7 * k;
                c[k] = static_cast<R>(std::cos(th));
                s[k] = static_cast<R>(std::sin(th));
            }
            if (m > 2) c[1] = 1, s[1] = 0;  // an identity rotation is skipped
            for (int v = 0; v < 6; ++v) {
                const std::vector<float> f = randoms(static_cast<size_t>(width * lda * n), 11 + v);
                std::vector<R> a(f.begin(), f.end());
                std::vector<R> want = a;
                lasr_model<E, R>(v, m, n, c.data(), s.data(), reinterpret_cast<E*>(want.data()), lda);
                mem.f[v](&m, &n, c.data(), s.data(), a.data(), &lda);
                EXPECT_EQ(std::memcmp(a.data(), want.data(), a.size() * sizeof(R)), 0)
                    << mem.tag << " " << names[v] << " m=" << m;
            }
        }
    });
}

TEST(RotationSequences, EveryPivotAndDirectionMatchesTheRotationsOneByOne) {
    check_lasr<float, float>(slasr_members, 1);
    check_lasr<double, double>(dlasr_members, 1);
    check_lasr<float, cf>(clasr_members, 2);
}

// ---------------------------------------------------------------------------
// Small QR: A = Q R with Q the product of the reflectors, for every shape up
// to 20 by 20 (and the workspace query).
struct geqrf_member {
    const char* tag;
    const char* name;
    void (*s)(const qvr_int*, const qvr_int*, float*, const qvr_int*, float*, float*, const qvr_int*, qvr_int*);
    void (*d)(const qvr_int*, const qvr_int*, double*, const qvr_int*, double*, double*, const qvr_int*, qvr_int*);
    void (*c)(const qvr_int*, const qvr_int*, float*, const qvr_int*, float*, float*, const qvr_int*, qvr_int*);
};
#define GEQRF_(t) {#t, #t, qvr::sgeqrf_kernel_##t, qvr::dgeqrf_kernel_##t, qvr::cgeqrf_kernel_##t}
const geqrf_member geqrf_members[] = {GEQRF_(avx512), GEQRF_(avx512m), GEQRF_(avx2), GEQRF_(avx),
                                      GEQRF_(sse42),  GEQRF_(ssse3),   GEQRF_(sse2)};

// max |A - Q R| / (max |A| * max(m, n) * eps), Q applied from the reflectors.
template <class E>
double qr_residual(qvr_int m, qvr_int n, const std::vector<E>& a0, const std::vector<E>& f, const std::vector<E>& tau,
                   qvr_int lda, double eps) {
    using C = std::complex<ld>;
    auto cv = [](E x) { return C(static_cast<ld>(std::real(x)), static_cast<ld>(std::imag(x))); };
    const qvr_int k = m < n ? m : n;
    // R, then Q R = H(0) ... H(k-1) R.
    std::vector<C> x(static_cast<size_t>(m * n));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) x[i + j * m] = i <= j ? cv(f[i + j * lda]) : C(0);
    for (qvr_int r = k - 1; r >= 0; --r) {
        std::vector<C> v(static_cast<size_t>(m), C(0));
        v[r] = 1;
        for (qvr_int i = r + 1; i < m; ++i) v[i] = cv(f[i + r * lda]);
        const C t = cv(tau[r]);
        for (qvr_int j = 0; j < n; ++j) {
            C w = 0;
            for (qvr_int i = r; i < m; ++i) w += std::conj(v[i]) * x[i + j * m];
            for (qvr_int i = r; i < m; ++i) x[i + j * m] -= t * v[i] * w;
        }
    }
    ld err = 0, amax = 0;
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) {
            err = std::max(err, std::abs(x[i + j * m] - cv(a0[i + j * lda])));
            amax = std::max(amax, std::abs(cv(a0[i + j * lda])));
        }
    return static_cast<double>(err / (amax * std::max(m, n) * static_cast<ld>(eps)));
}

template <class E, class R, class F>
void check_geqrf(F kernel, const char* tag, double eps) {
    constexpr int w = sizeof(E) / sizeof(R);
    for (qvr_int m = 1; m <= 20; m += 3)
        for (qvr_int n = 1; n <= 20; n += 2) {
            const qvr_int lda = m + 2, lwork = n;
            const std::vector<float> f = randoms(static_cast<size_t>(w * lda * n), static_cast<uint32_t>(m * 31 + n));
            std::vector<E> a(static_cast<size_t>(lda * n));
            std::memcpy(a.data(), std::vector<R>(f.begin(), f.end()).data(), a.size() * sizeof(E));
            const std::vector<E> a0 = a;
            std::vector<E> tau(static_cast<size_t>(std::min(m, n))), work(static_cast<size_t>(n));
            qvr_int info = 99;
            kernel(&m, &n, reinterpret_cast<R*>(a.data()), &lda, reinterpret_cast<R*>(tau.data()),
                   reinterpret_cast<R*>(work.data()), &lwork, &info);
            ASSERT_EQ(info, 0) << tag << " " << m << "x" << n;
            EXPECT_EQ(std::real(work[0]), static_cast<R>(n));
            EXPECT_LT(qr_residual<E>(m, n, a0, a, tau, lda, eps), 4.0) << tag << " " << m << "x" << n;
            // The rows below the leading dimension's rows stay as they were.
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = m; i < lda; ++i) EXPECT_EQ(a[i + j * lda], a0[i + j * lda]);
        }
    // Workspace query: work(1) = n, A untouched.
    const qvr_int m = 4, n = 3, lda = 4, query = -1;
    std::vector<E> a(12, E(1)), tau(3), work(1);
    qvr_int info = 99;
    kernel(&m, &n, reinterpret_cast<R*>(a.data()), &lda, reinterpret_cast<R*>(tau.data()),
           reinterpret_cast<R*>(work.data()), &query, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(std::real(work[0]), R(3));
    EXPECT_EQ(a, std::vector<E>(12, E(1)));
}

TEST(SmallQr, ReflectorsReproduceTheMatrix) {
    qvr_test::for_each_runnable(geqrf_members, [&](const geqrf_member& mem) {
        check_geqrf<float, float>(mem.s, mem.tag, 0x1p-24);
        check_geqrf<double, double>(mem.d, mem.tag, 0x1p-53);
        check_geqrf<cf, float>(mem.c, mem.tag, 0x1p-24);
    });
}

// ---------------------------------------------------------------------------
// Scaled copies: B = alpha op(A) for both orderings, every trans letter and
// element strides above one.
struct matcopy_member {
    const char* tag;
    const char* name;
    void (*s)(char, char, uint64_t, uint64_t, float, const float*, int64_t, int64_t, float*, int64_t, int64_t);
    void (*c)(char, char, uint64_t, uint64_t, qvr::qvr_complex8, const float*, int64_t, int64_t, float*, int64_t,
              int64_t);
    void (*z)(char, char, uint64_t, uint64_t, qvr::qvr_complex16, const double*, int64_t, int64_t, double*, int64_t,
              int64_t);
};
#define MATCOPY_(t) {#t, #t, qvr::smatcopy_oop_##t, qvr::cmatcopy_oop_##t, qvr::zmatcopy_oop_##t}
const matcopy_member matcopy_members[] = {MATCOPY_(avx512), MATCOPY_(avx512m), MATCOPY_(avx2), MATCOPY_(avx),
                                          MATCOPY_(sse42),  MATCOPY_(ssse3),   MATCOPY_(sse2)};

TEST(ScaledCopy, EveryOrderingAndTransLetter) {
    qvr_test::for_each_runnable(matcopy_members, [&](const matcopy_member& mem) {
        for (char ordering : {'C', 'r'})
            for (char trans : {'N', 't', 'C', 'R'}) {
                const uint64_t rows = 5, cols = 3;
                // In ordering C, A is rows x cols; in R the roles swap.
                const int64_t outer = ordering == 'C' ? cols : rows, inner = ordering == 'C' ? rows : cols;
                const int64_t sa = 2, sb = 3, lda = sa * inner + 1;
                const bool tr = trans == 't' || trans == 'C';
                const int64_t bin = tr ? outer : inner, bout = tr ? inner : outer, ldb = sb * bin + 2;
                const std::vector<float> fa = randoms(static_cast<size_t>(2 * lda * outer), 5);
                std::vector<float> bs(static_cast<size_t>(ldb * bout), 9.0f), bc(2 * bs.size(), 9.0f);
                std::vector<double> dz(fa.begin(), fa.end()), bz(2 * bs.size(), 9.0);
                mem.s(ordering, trans, rows, cols, 1.5f, fa.data(), lda, sa, bs.data(), ldb, sb);
                mem.c(ordering, trans, rows, cols, {0.5f, -2.0f}, fa.data(), lda, sa, bc.data(), ldb, sb);
                mem.z(ordering, trans, rows, cols, {0.5, -2.0}, dz.data(), lda, sa, bz.data(), ldb, sb);
                const bool cj = trans == 'C' || trans == 'R';
                for (int64_t j = 0; j < outer; ++j)
                    for (int64_t i = 0; i < inner; ++i) {
                        const int64_t from = i * sa + j * lda, to = tr ? j * sb + i * ldb : i * sb + j * ldb;
                        EXPECT_EQ(bs[to], 1.5f * fa[from]) << mem.tag << ordering << trans;
                        const cf x(fa[2 * from], fa[2 * from + 1]);
                        const cf y = cf(0.5f, -2.0f) * (cj ? std::conj(x) : x);
                        const cf got(bc[2 * to], bc[2 * to + 1]);
                        EXPECT_NEAR(std::abs(got - y), 0.0f, 2e-7f) << mem.tag << ordering << trans;
                        const std::complex<double> xz(dz[2 * from], dz[2 * from + 1]);
                        const std::complex<double> yz = std::complex<double>(0.5, -2.0) * (cj ? std::conj(xz) : xz);
                        EXPECT_NEAR(std::abs(std::complex<double>(bz[2 * to], bz[2 * to + 1]) - yz), 0.0, 1e-15);
                    }
                // Nothing between the strided elements is written.
                size_t untouched = 0;
                for (float v : bs) untouched += v == 9.0f;
                EXPECT_EQ(untouched, bs.size() - rows * cols) << mem.tag << ordering << trans;
            }
    });
}

// ---------------------------------------------------------------------------
// Symmetric and Hermitian products and rank-2 updates of the band reductions
// and the level-3 stand-ins, against long-double references.
struct sym_member {
    const char* tag;
    const char* name;
    void (*symv)(const char*, const qvr_int*, const float*, const float*, const qvr_int*, const float*,
                 const qvr_int*, const float*, float*, const qvr_int*, qvr_len);
    void (*hemv)(const char*, const qvr_int*, const float*, const float*, const qvr_int*, const float*,
                 const qvr_int*, const float*, float*, const qvr_int*, qvr_len);
    void (*syr2)(const char*, const qvr_int*, const float*, const float*, const qvr_int*, const float*,
                 const qvr_int*, float*, const qvr_int*, qvr_len);
    void (*her2)(const char*, const qvr_int*, const float*, const float*, const qvr_int*, const float*,
                 const qvr_int*, float*, const qvr_int*, qvr_len);
    void (*hemm)(const char*, const char*, const qvr_int*, const qvr_int*, const float*, const float*,
                 const qvr_int*, const float*, const qvr_int*, const float*, float*, const qvr_int*, qvr_len,
                 qvr_len);
    void (*her2k)(const char*, const char*, const qvr_int*, const qvr_int*, const float*, const float*,
                  const qvr_int*, const float*, const qvr_int*, const float*, float*, const qvr_int*, qvr_len,
                  qvr_len);
};
#define SYM_(t)                                                                                              \
    {#t, #t, qvr::ssbrdb_symv_##t, qvr::chbrdb_hemv_##t, qvr::ssbrdb_syr2_##t, qvr::chbrdb_her2_##t, qvr::chemm_##t, \
     qvr::cher2k_##t}
const sym_member sym_members[] = {SYM_(avx512), SYM_(avx512m), SYM_(avx2), SYM_(avx),
                                  SYM_(sse42),  SYM_(ssse3),   SYM_(sse2), SYM_(cnr)};

// The full Hermitian matrix of the stored triangle (imaginary diagonal dropped).
std::vector<cld> full_hermitian(const std::vector<float>& a, qvr_int n, qvr_int lda, bool upper, bool herm) {
    std::vector<cld> h(static_cast<size_t>(n * n));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            const bool stored = upper ? i <= j : i >= j;
            const qvr_int r = stored ? i : j, c = stored ? j : i;
            cld v(a[2 * (r + c * lda)], herm ? a[2 * (r + c * lda) + 1] : 0.0f);
            if (!stored && herm) v = std::conj(v);
            if (i == j) v = cld(v.real(), 0);
            h[i + j * n] = v;
        }
    return h;
}

TEST(SymmetricStandIns, ProductsAndUpdatesMatchTheDefinitions) {
    qvr_test::for_each_runnable(sym_members, [&](const sym_member& mem) {
        for (const char* uplo : {"U", "l"}) {
            const bool upper = uplo[0] == 'U';
            const qvr_int n = 6, lda = 8, inc = 1, minc = -2;
            const std::vector<float> a = randoms(2 * lda * n, 3), x = randoms(2 * 2 * n, 4), y0 = randoms(4 * n, 5);
            const float alpha[2] = {0.75f, -0.5f}, beta[2] = {0.5f, 0.25f};
            // Hermitian product, x with a negative stride.
            std::vector<float> y = y0;
            mem.hemv(uplo, &n, alpha, a.data(), &lda, x.data(), &minc, beta, y.data(), &inc, 1);
            const std::vector<cld> h = full_hermitian(a, n, lda, upper, true);
            for (qvr_int i = 0; i < n; ++i) {
                cld s = 0;
                for (qvr_int j = 0; j < n; ++j) {
                    const qvr_int xj = (n - 1 - j) * 2;  // element j of the negative-stride vector
                    s += h[i + j * n] * cld(x[2 * xj], x[2 * xj + 1]);
                }
                const cld want = cld(alpha[0], alpha[1]) * s + cld(beta[0], beta[1]) * cld(y0[2 * i], y0[2 * i + 1]);
                EXPECT_LT(std::abs(cld(y[2 * i], y[2 * i + 1]) - want), 1e-5L) << mem.tag << uplo << i;
            }
            // Real symmetric product (the real parts as a real matrix of lda rows).
            std::vector<float> ar(a.begin(), a.begin() + lda * n), ys(y0.begin(), y0.begin() + n);
            mem.symv(uplo, &n, alpha, ar.data(), &lda, x.data(), &inc, beta, ys.data(), &inc, 1);
            for (qvr_int i = 0; i < n; ++i) {
                ld s = 0;
                for (qvr_int j = 0; j < n; ++j) {
                    const bool st = upper ? i <= j : i >= j;
                    s += static_cast<ld>(st ? ar[i + j * lda] : ar[j + i * lda]) * x[j];
                }
                EXPECT_LT(std::fabs(ys[i] - (alpha[0] * s + beta[0] * static_cast<ld>(y0[i]))), 1e-5L) << mem.tag;
            }
            // Hermitian rank-2 update: the other triangle and the rows below n untouched, the diagonal real.
            std::vector<float> b = a;
            mem.her2(uplo, &n, alpha, x.data(), &inc, y0.data(), &inc, b.data(), &lda, 1);
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < lda; ++i) {
                    const size_t k = static_cast<size_t>(2 * (i + j * lda));
                    const bool inside = i < n && (upper ? i <= j : i >= j);
                    if (!inside) {
                        EXPECT_EQ(b[k], a[k]);
                        continue;
                    }
                    const cld xi(x[2 * i], x[2 * i + 1]), xj(x[2 * j], x[2 * j + 1]);
                    const cld yi(y0[2 * i], y0[2 * i + 1]), yj(y0[2 * j], y0[2 * j + 1]);
                    const cld al(alpha[0], alpha[1]);
                    cld want = cld(a[k], a[k + 1]) + al * xi * std::conj(yj) + std::conj(al) * yi * std::conj(xj);
                    if (i == j) want = cld(want.real(), 0);
                    EXPECT_LT(std::abs(cld(b[k], b[k + 1]) - want), 1e-5L) << mem.tag << uplo << i << "," << j;
                    if (i == j) EXPECT_EQ(b[k + 1], 0.0f);
                }
            // Real rank-2 update.
            std::vector<float> br = ar;
            mem.syr2(uplo, &n, alpha, x.data(), &inc, y0.data(), &inc, br.data(), &lda, 1);
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < n; ++i) {
                    const bool inside = upper ? i <= j : i >= j;
                    const ld want = inside ? ar[i + j * lda] + alpha[0] * (static_cast<ld>(x[i]) * y0[j] +
                                                                           static_cast<ld>(y0[i]) * x[j])
                                           : ar[i + j * lda];
                    EXPECT_LT(std::fabs(br[i + j * lda] - want), 1e-5L) << mem.tag;
                }
            // CHEMM side L and R: C = alpha H B + beta C, C = alpha B H + beta C.
            for (const char* side : {"L", "r"}) {
                const bool left = side[0] == 'L';
                const qvr_int m = left ? n : 3, nn = left ? 4 : n, ldb = m + 1;
                const std::vector<float> bm = randoms(2 * ldb * nn, 8), c0 = randoms(2 * ldb * nn, 9);
                std::vector<float> c = c0;
                mem.hemm(side, uplo, &m, &nn, alpha, a.data(), &lda, bm.data(), &ldb, beta, c.data(), &ldb, 1, 1);
                for (qvr_int j = 0; j < nn; ++j)
                    for (qvr_int i = 0; i < m; ++i) {
                        cld s = 0;
                        if (left)
                            for (qvr_int l = 0; l < m; ++l)
                                s += h[i + l * n] * cld(bm[2 * (l + j * ldb)], bm[2 * (l + j * ldb) + 1]);
                        else
                            for (qvr_int l = 0; l < nn; ++l)
                                s += cld(bm[2 * (i + l * ldb)], bm[2 * (i + l * ldb) + 1]) * h[l + j * n];
                        const size_t k = static_cast<size_t>(2 * (i + j * ldb));
                        const cld want = cld(alpha[0], alpha[1]) * s + cld(beta[0], beta[1]) * cld(c0[k], c0[k + 1]);
                        EXPECT_LT(std::abs(cld(c[k], c[k + 1]) - want), 1e-5L) << mem.tag << side << uplo;
                    }
            }
            // CHER2K trans N: C = alpha A B^H + conj(alpha) B A^H + beta C on the triangle.
            {
                const qvr_int k = 3, ldab = n;
                const std::vector<float> am = randoms(2 * n * k, 12), bm = randoms(2 * n * k, 13),
                                         c0 = randoms(2 * lda * n, 14);
                std::vector<float> c = c0;
                const float rb = 0.5f;
                mem.her2k(uplo, "N", &n, &k, alpha, am.data(), &ldab, bm.data(), &ldab, &rb, c.data(), &lda, 1, 1);
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < n; ++i) {
                        const size_t q = static_cast<size_t>(2 * (i + j * lda));
                        if (!(upper ? i <= j : i >= j)) {
                            EXPECT_EQ(c[q], c0[q]);
                            continue;
                        }
                        cld s = 0;
                        for (qvr_int l = 0; l < k; ++l) {
                            const cld ai(am[2 * (i + l * n)], am[2 * (i + l * n) + 1]);
                            const cld aj(am[2 * (j + l * n)], am[2 * (j + l * n) + 1]);
                            const cld bi(bm[2 * (i + l * n)], bm[2 * (i + l * n) + 1]);
                            const cld bj(bm[2 * (j + l * n)], bm[2 * (j + l * n) + 1]);
                            const cld al(alpha[0], alpha[1]);
                            s += al * ai * std::conj(bj) + std::conj(al) * bi * std::conj(aj);
                        }
                        cld old(c0[q], i == j ? 0.0f : c0[q + 1]);
                        cld want = s + static_cast<ld>(rb) * old;
                        if (i == j) want = cld(want.real(), 0);
                        EXPECT_LT(std::abs(cld(c[q], c[q + 1]) - want), 1e-5L) << mem.tag << uplo;
                    }
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Complex reflectors on element triples and pairs: the result equals
// (I - tau v v^H) applied to each column (x_i, y_i, z_i), and a reflector
// from the Householder construction (tau = 2 / |v|^2 for this real-scaled v)
// keeps the length of every column.
struct refl_member {
    const char* tag;
    const char* name;
    void (*r3)(const qvr_int*, float*, const qvr_int*, float*, const qvr_int*, float*, const qvr_int*, const float*,
               const float*, const float*);
    void (*r2)(const qvr_int*, float*, const qvr_int*, float*, const qvr_int*, const float*, const float*);
};
#define REFL_(t) {#t, #t, qvr::claqr_refl3_##t, qvr::claqr_refl2_##t}
const refl_member refl_members[] = {REFL_(avx512), REFL_(avx512m), REFL_(avx2), REFL_(avx),
                                    REFL_(sse42),  REFL_(ssse3),   REFL_(sse2)};

const float* fp(const cf& v) { return reinterpret_cast<const float*>(&v); }

TEST(ComplexReflectors, AppliedToEveryTripleAndPair) {
    qvr_test::for_each_runnable(refl_members, [&](const refl_member& mem) {
        const qvr_int n = 7, inc1 = 1, inc2 = 2, inc3 = 3;
        const std::vector<float> x0 = randoms(2 * n * 3, 21);
        const cf v2(0.5f, -0.25f), v3(-0.75f, 0.5f);
        const float norm2 = 1.0f + std::norm(v2) + std::norm(v3);
        const cf tau(2.0f / norm2, 0.0f);
        for (bool three : {true, false}) {
            std::vector<float> x = x0, y = x0, z = x0;
            if (three)
                mem.r3(&n, x.data(), &inc1, y.data(), &inc2, z.data(), &inc3, fp(tau), fp(v2), fp(v3));
            else
                mem.r2(&n, x.data(), &inc1, y.data(), &inc2, fp(tau), fp(v2));
            for (qvr_int i = 0; i < n; ++i) {
                const cld a(x0[2 * i], x0[2 * i + 1]), b(x0[2 * 2 * i], x0[2 * 2 * i + 1]),
                    c(x0[2 * 3 * i], x0[2 * 3 * i + 1]);
                const cld w2(v2), w3 = three ? cld(v3) : cld(0);
                const cld s = static_cast<ld>(tau.real()) * (a + std::conj(w2) * b + std::conj(w3) * c);
                EXPECT_LT(std::abs(cld(x[2 * i], x[2 * i + 1]) - (a - s)), 1e-6L) << mem.tag << three;
                EXPECT_LT(std::abs(cld(y[2 * 2 * i], y[2 * 2 * i + 1]) - (b - s * w2)), 1e-6L) << mem.tag << three;
                if (three) {
                    EXPECT_LT(std::abs(cld(z[2 * 3 * i], z[2 * 3 * i + 1]) - (c - s * w3)), 1e-6L) << mem.tag;
                    // A unitary reflector keeps each triple's length.
                    const ld before = std::norm(a) + std::norm(b) + std::norm(c);
                    const ld after = std::norm(cld(x[2 * i], x[2 * i + 1])) +
                                     std::norm(cld(y[2 * 2 * i], y[2 * 2 * i + 1])) +
                                     std::norm(cld(z[2 * 3 * i], z[2 * 3 * i + 1]));
                    EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), 1e-5 * (1 + before)) << mem.tag;
                }
            }
            // Elements between the strided ones are left alone.
            for (qvr_int i = 0; i + 1 < n; ++i) EXPECT_EQ(y[2 * (2 * i + 1)], x0[2 * (2 * i + 1)]);
        }
    });
}

}  // namespace
