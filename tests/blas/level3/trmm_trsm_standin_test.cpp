// The plain triangular product (S/D/C) and the double triangular solve that
// serve the LAPACK layer: every side, triangle, transposition and diagonal,
// orders on both sides of their block of 64 (the blocked road and the plain
// one), alpha 1, a general value and 0, against a long-double product; the
// padding rows of B stay untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "blas/level3/level3_entry.h"

namespace {

using cld = std::complex<long double>;

struct shape {
    qvr_int m, n;
};
const shape shapes[] = {{1, 1}, {3, 70}, {70, 3}, {130, 20}, {20, 130}};
const char* sides[] = {"L", "r"};
const char* uplos[] = {"U", "l"};
const char* transes[] = {"N", "t", "C"};
const char* diags[] = {"N", "u"};

template <class T> T make(std::mt19937_64& g, double lo, double hi) {
    std::uniform_real_distribution<double> u(lo, hi);
    if constexpr (std::is_same_v<T, std::complex<float>>) return T(float(u(g)), float(u(g)));
    else return T(u(g));
}
template <class T> cld wide(T v) {
    if constexpr (std::is_same_v<T, std::complex<float>>) return cld(v.real(), v.imag());
    else return cld(static_cast<long double>(v), 0);
}

// op(A) element (i, j) of the k-by-k triangle, as the routines read it.
template <class T>
cld op_at(const std::vector<T>& a, qvr_int lda, bool upper, char trans, bool unit, qvr_int i, qvr_int j) {
    if (trans != 'N') std::swap(i, j);
    if (i == j) return unit ? cld(1, 0) : (trans == 'C' ? std::conj(wide(a[i + j * lda])) : wide(a[i + j * lda]));
    if (upper ? i > j : i < j) return 0;
    return trans == 'C' ? std::conj(wide(a[i + j * lda])) : wide(a[i + j * lda]);
}

// r = op(A) X or X op(A) in long double.
template <class T>
std::vector<cld> apply(const std::vector<T>& a, qvr_int lda, const std::vector<cld>& x, qvr_int m, qvr_int n,
                       bool left, bool upper, char trans, bool unit) {
    std::vector<cld> r(size_t(m * n));
    const qvr_int k = left ? m : n;
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) {
            cld s = 0;
            for (qvr_int l = 0; l < k; ++l)
                s += left ? op_at(a, lda, upper, trans, unit, i, l) * x[l + j * m]
                          : x[i + l * m] * op_at(a, lda, upper, trans, unit, l, j);
            r[i + j * m] = s;
        }
    return r;
}

template <class T> double eps() {
    if constexpr (std::is_same_v<T, double>) return 0x1p-53;
    else return 0x1p-24;
}

// Runs one routine over the whole table; solve chooses DTRSM, otherwise TRMM.
template <class T, class F> void check_all(F routine, bool solve) {
    std::mt19937_64 g(7);
    for (const shape& s : shapes)
        for (const char* side : sides)
            for (const char* uplo : uplos)
                for (const char* trans : transes)
                    for (const char* diag : diags)
                        for (const T alpha : {T(1), T(-0.75), T(0)}) {
                            const bool left = (*side | 0x20) == 'l', upper = (*uplo | 0x20) == 'u';
                            const bool unit = (*diag | 0x20) == 'u';
                            const char tr = char(*trans & ~0x20);
                            const qvr_int k = left ? s.m : s.n, lda = k + 3, ldb = s.m + 2;
                            std::vector<T> a(size_t(lda * k));
                            for (auto& v : a) v = make<T>(g, -1, 1);
                            // A well-conditioned triangle: off-diagonal entries small against the diagonal.
                            for (qvr_int j = 0; j < k; ++j)
                                for (qvr_int i = 0; i < k; ++i)
                                    a[i + j * lda] = i == j ? make<T>(g, 1.5, 2.5) : a[i + j * lda] * T(1.0 / k);
                            const T pad = T(-1234.5);
                            std::vector<T> b(size_t(ldb * s.n), pad);
                            for (qvr_int j = 0; j < s.n; ++j)
                                for (qvr_int i = 0; i < s.m; ++i) b[i + j * ldb] = make<T>(g, -1, 1);
                            const std::vector<T> b0 = b;
                            const qvr_int m = s.m, n = s.n;
                            routine(side, uplo, trans, diag, &m, &n, &alpha, a.data(), &lda, b.data(), &ldb);
                            // Compare: TRMM: B = alpha op(A) B0; TRSM: op(A) B = alpha B0.
                            std::vector<cld> x(size_t(m * n)), b0w(size_t(m * n));
                            for (qvr_int j = 0; j < n; ++j)
                                for (qvr_int i = 0; i < m; ++i) {
                                    x[i + j * m] = wide(solve ? b[i + j * ldb] : b0[i + j * ldb]);
                                    b0w[i + j * m] = wide(solve ? b0[i + j * ldb] : b[i + j * ldb]);
                                }
                            const auto prod = apply(a, lda, x, m, n, left, upper, tr, unit);
                            long double worst = 0, scale = 1;
                            for (qvr_int i = 0; i < m * n; ++i) {
                                const cld want = solve ? wide(alpha) * b0w[i] : wide(alpha) * prod[i];
                                const cld got = solve ? prod[i] : b0w[i];
                                worst = std::max(worst, std::abs(want - got));
                                scale = std::max(scale, std::abs(want));
                            }
                            const std::string what = std::string(solve ? "trsm " : "trmm ") + side + uplo + trans +
                                                     diag + " m=" + std::to_string(m) + " n=" + std::to_string(n);
                            EXPECT_LE(double(worst / scale), 8.0 * k * eps<T>()) << what;
                            for (qvr_int j = 0; j < n; ++j)
                                for (qvr_int i = m; i < ldb; ++i) ASSERT_EQ(b[i + j * ldb], pad) << what;
                        }
}

// The entries' own argument lists, with complex data as std::complex<float>.
#define QVR_TRI_ARGS(T) const char *side, const char *uplo, const char *trans, const char *diag, const qvr_int *m, \
    const qvr_int *n, const T *alpha, const T *a, const qvr_int *lda, T *b, const qvr_int *ldb

TEST(TriangularStandins, ProductsMatchTheWideProduct) {
    check_all<double>([](QVR_TRI_ARGS(double)) { qvr::dtrmm_entry(side, uplo, trans, diag, m, n, alpha, a, lda, b, ldb, 1, 1, 1, 1); },
                      false);
    check_all<float>([](QVR_TRI_ARGS(float)) { qvr::strmm_entry(side, uplo, trans, diag, m, n, alpha, a, lda, b, ldb, 1, 1, 1, 1); },
                     false);
    using C = std::complex<float>;
    check_all<C>(
        [](QVR_TRI_ARGS(C)) {
            qvr::ctrmm_entry(side, uplo, trans, diag, m, n, reinterpret_cast<const float*>(alpha),
                             reinterpret_cast<const float*>(a), lda, reinterpret_cast<float*>(b), ldb, 1, 1, 1, 1);
        },
        false);
}

TEST(TriangularStandins, DoubleSolvesMatchTheWideProduct) {
    check_all<double>([](QVR_TRI_ARGS(double)) { qvr::dtrsm_entry(side, uplo, trans, diag, m, n, alpha, a, lda, b, ldb, 1, 1, 1, 1); },
                      true);
}

}  // namespace
