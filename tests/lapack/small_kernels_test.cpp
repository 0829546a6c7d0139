// The per-path members of the small LAPACK kernels (LU up to order 16,
// Cholesky, the LU solves up to order 8, the inverse up to order 15) and of
// the exchange, triangular vector, triangular solve and rank-k families that
// the LAPACK routines call, on every path this processor runs: factors and
// solutions by residual ratio, pivots against the long-double reference,
// failures at the step where they happen, and nothing written outside what
// each routine owns.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_dispatch.h"
#include "common/lapack_kit.h"
#include "common/members.h"
#include "lapack/lapack_dispatch.h"

namespace {

using namespace qvr_test::lapack;
using cf = std::complex<float>;
constexpr double limit = 30.0;

#define QVR_PATH_MEMBERS_(fam)                                                                                       \
    {{"avx512", &qvr::fam##_avx512}, {"avx512m", &qvr::fam##_avx512m}, {"avx2", &qvr::fam##_avx2},                  \
     {"avx", &qvr::fam##_avx},       {"sse42", &qvr::fam##_sse42},     {"ssse3", &qvr::fam##_ssse3},                 \
     {"sse2", &qvr::fam##_sse2}}
#define QVR_CNR_MEMBERS_(fam)                                                                                        \
    {{"avx512", &qvr::fam##_avx512}, {"avx512m", &qvr::fam##_avx512m}, {"avx2", &qvr::fam##_avx2},                  \
     {"avx", &qvr::fam##_avx},       {"sse42", &qvr::fam##_sse42},     {"ssse3", &qvr::fam##_ssse3},                 \
     {"sse2", &qvr::fam##_sse2},     {"cnr", &qvr::fam##_cnr}}

template <class F> struct member {
    const char* tag;
    F fn;
};
template <class F, size_t N> std::vector<member<F>> list(const member<F> (&m)[N]) { return {m, m + N}; }

// ---------------------------------------------------------------------------
// LU with partial pivoting, max(m, n) up to 16.

using getrf_fn = void (*)(const qvr_int*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_int*);
using dgetrf_fn = void (*)(const qvr_int*, const qvr_int*, double*, const qvr_int*, qvr_int*, qvr_int*);
const member<getrf_fn> cgetrf_members[] = QVR_PATH_MEMBERS_(cgetrf_small);
const member<dgetrf_fn> dgetrf_members[] = QVR_PATH_MEMBERS_(dgetrf_small);
const member<getrf_fn> sgetrf_members[] = QVR_PATH_MEMBERS_(sgetrf_small);

template <class T, class F> void check_getrf(const std::vector<member<F>>& members) {
    struct shape {
        qvr_int m, n, ld;
    };
    const shape shapes[] = {{1, 1, 1}, {3, 5, 4}, {16, 16, 17}, {16, 9, 16}, {9, 16, 11}, {16, 1, 19}, {0, 3, 1}, {3, 0, 3}};
    qvr_test::for_each_runnable(members, [&](const member<F>& mb) {
        for (const shape& s : shapes) {
            SCOPED_TRACE(::testing::Message() << mb.tag << " " << s.m << "x" << s.n << " ld " << s.ld);
            const matrix<T> a = random_matrix<T>(s.m, s.n, s.ld, 7 + s.m * 31 + s.n);
            guarded_matrix<T> lu(a);
            std::vector<qvr_int> ipiv(static_cast<size_t>(std::max<qvr_int>(1, std::min(s.m, s.n))), -7);
            qvr_int info = -5;
            mb.fn(&s.m, &s.n, raw(lu.ptr()), &s.ld, ipiv.data(), &info);
            EXPECT_EQ(info, 0);
            const matrix<T> got = lu.copy();
            for (qvr_int j = 0; j < s.n; ++j)
                for (qvr_int i = s.m; i < s.ld; ++i) EXPECT_EQ(got(i, j), a(i, j)) << "padding " << i << "," << j;
            if (s.m == 0 || s.n == 0) {
                EXPECT_EQ(ipiv[0], -7);
                continue;
            }
            EXPECT_LE(lu_residual(a, got.ptr(), s.ld, ipiv.data()), limit);
            EXPECT_EQ(compare_pivots(reference_lu(a, pivot_margin<T>(s.m, s.n)), ipiv.data()), "");
        }
        // A zero pivot at step 4: info 4, the factorisation completed past it.
        const qvr_int m = 10, n = 12, ld = 10;
        const matrix<T> a = singular_at<T>(m, n, ld, 4, 99);
        matrix<T> lu = a;
        std::vector<qvr_int> ipiv(10);
        qvr_int info = 0;
        mb.fn(&m, &n, raw(lu.ptr()), &ld, ipiv.data(), &info);
        EXPECT_EQ(info, 4) << mb.tag;
        EXPECT_LE(lu_residual(a, lu.ptr(), ld, ipiv.data()), limit) << mb.tag;
    });
}

TEST(SmallKernels, LuMembers) {
    check_getrf<cf>(list(cgetrf_members));
    check_getrf<double>(list(dgetrf_members));
    check_getrf<float>(list(sgetrf_members));
}

// ---------------------------------------------------------------------------
// Cholesky: the small kernels (uplo read) and the unblocked ones by triangle.

using potrf_fn = void (*)(const char*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_len);
const member<potrf_fn> cpotrf_members[] = QVR_PATH_MEMBERS_(cpotrf_small);
const member<potrf_fn> spotrf_members[] = QVR_PATH_MEMBERS_(spotrf_small);
const member<potrf_fn> cpotf2u_members[] = QVR_PATH_MEMBERS_(cpotf2_upper);
const member<potrf_fn> cpotf2l_members[] = QVR_PATH_MEMBERS_(cpotf2_lower);
const member<potrf_fn> spotf2u_members[] = QVR_PATH_MEMBERS_(spotf2_upper);
const member<potrf_fn> spotf2l_members[] = QVR_PATH_MEMBERS_(spotf2_lower);

// `fixed`: the member serves one triangle whatever uplo says.
template <class T> void check_potrf(const std::vector<member<potrf_fn>>& members, char fixed, qvr_int max_n) {
    qvr_test::for_each_runnable(members, [&](const member<potrf_fn>& mb) {
        for (const char uplo : {'U', 'l', 'u', 'L'}) {
            const char tri = fixed ? fixed : static_cast<char>(uplo & ~0x20);
            if (fixed && (uplo & ~0x20) != fixed) continue;
            for (const qvr_int n : {qvr_int{0}, qvr_int{1}, qvr_int{5}, max_n}) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " uplo " << uplo << " n " << n);
                const qvr_int ld = n + 2;
                const matrix<T> a = hpd_matrix<T>(n, ld, 3 + n);
                guarded_matrix<T> f(a);
                qvr_int info = -9;
                mb.fn(&uplo, &n, raw(f.ptr()), &ld, &info, 1);
                // The small kernels write info on success; the unblocked ones
                // leave it to their callers, which set it to 0 first.
                EXPECT_EQ(info, fixed ? -9 : 0);
                const matrix<T> got = f.copy();
                // The other strict triangle and the padding stay as they were.
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < ld; ++i)
                        if (i >= n || (tri == 'U' ? i > j : i < j)) {
                            EXPECT_EQ(got(i, j), a(i, j)) << i << "," << j;
                        }
                if (n > 0) {
                    EXPECT_LE(cholesky_residual(tri, a, got.ptr(), ld), limit);
                }
            }
            // Not positive definite at order 3.
            const qvr_int n = max_n, ld = max_n;
            matrix<T> f = not_definite_at<T>(n, ld, 3, 11);
            qvr_int info = 0;
            mb.fn(&uplo, &n, raw(f.ptr()), &ld, &info, 1);
            EXPECT_EQ(info, 3) << mb.tag << " " << uplo;
        }
    });
}

TEST(SmallKernels, CholeskyMembers) {
    check_potrf<cf>(list(cpotrf_members), 0, 16);
    check_potrf<float>(list(spotrf_members), 0, 16);
    check_potrf<cf>(list(cpotf2u_members), 'U', 40);
    check_potrf<cf>(list(cpotf2l_members), 'L', 40);
    check_potrf<float>(list(spotf2u_members), 'U', 40);
    check_potrf<float>(list(spotf2l_members), 'L', 40);
}

// ---------------------------------------------------------------------------
// LU solves up to order 8, with their argument tests.

using getrs_fn = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const qvr_int*, const qvr_int*,
                          float*, const qvr_int*, qvr_int*, qvr_len);
const member<getrs_fn> cgetrs_members[] = QVR_PATH_MEMBERS_(cgetrs_small);
const member<getrs_fn> sgetrs_members[] = QVR_PATH_MEMBERS_(sgetrs_small);

template <class T>
void check_getrs(const std::vector<member<getrs_fn>>& members, getrf_fn factor, const char* name) {
    qvr_test::for_each_runnable(members, [&](const member<getrs_fn>& mb) {
        for (const char trans : {'N', 't', 'C'})
            for (const qvr_int n : {qvr_int{1}, qvr_int{5}, qvr_int{8}})
                for (const qvr_int nrhs : {qvr_int{1}, qvr_int{3}, qvr_int{8}}) {
                    SCOPED_TRACE(::testing::Message() << mb.tag << " " << trans << " n " << n << " nrhs " << nrhs);
                    const qvr_int lda = n + 1, ldb = n + 3;
                    const matrix<T> a = random_matrix<T>(n, n, lda, 5 * n + nrhs);
                    matrix<T> lu = a;
                    std::vector<qvr_int> ipiv(static_cast<size_t>(n));
                    qvr_int info = 0;
                    factor(&n, &n, raw(lu.ptr()), &lda, ipiv.data(), &info);
                    ASSERT_EQ(info, 0);
                    const matrix<T> b = random_matrix<T>(n, nrhs, ldb, 17 + n);
                    guarded_matrix<T> x(b);
                    info = -3;
                    mb.fn(&trans, &n, &nrhs, raw(lu.ptr()), &lda, ipiv.data(), raw(x.ptr()), &ldb, &info, 1);
                    EXPECT_EQ(info, 0);
                    const matrix<T> got = x.copy();
                    EXPECT_LE(solve_residual(static_cast<char>(trans & ~0x20), a, got.ptr(), ldb, b.ptr(), ldb, nrhs),
                              limit);
                    for (qvr_int j = 0; j < nrhs; ++j)
                        for (qvr_int i = n; i < ldb; ++i) EXPECT_EQ(got(i, j), b(i, j));
                }
        // Argument tests: the first failure is reported under the routine's name
        // and B stays as it was.
        struct bad {
            char trans;
            qvr_int n, nrhs, lda, ldb, info;
        };
        const bad cases[] = {{'X', 2, 1, 2, 2, -1}, {'N', -1, 1, 1, 1, -2}, {'n', 2, -1, 2, 2, -3},
                             {'T', 2, 1, 1, 2, -5}, {'c', 2, 1, 2, 1, -8},  {'Q', -1, -1, 0, 0, -1}};
        for (const bad& c : cases) {
            xerbla_recorder rec;
            std::vector<T> a(4, T(1)), b(4, T(2));
            const qvr_int ipiv[2] = {1, 2};
            qvr_int info = 0;
            mb.fn(&c.trans, &c.n, &c.nrhs, raw(a.data()), &c.lda, ipiv, raw(b.data()), &c.ldb, &info, 1);
            EXPECT_EQ(info, c.info) << mb.tag << " " << c.trans;
            ASSERT_EQ(rec.reports().size(), 1u);
            EXPECT_EQ(rec.reports()[0].name, name);
            EXPECT_EQ(rec.reports()[0].code, -c.info);
            for (const T& v : b) EXPECT_EQ(v, T(2));
        }
        // Empty problems return at once.
        for (const qvr_int n : {qvr_int{0}, qvr_int{3}}) {
            const qvr_int nrhs = n == 0 ? 2 : 0, ld = 3;
            std::vector<T> a(9, T(0)), b(9, T(4));
            const qvr_int ipiv[3] = {9, 9, 9};
            qvr_int info = 5;
            mb.fn("N", &n, &nrhs, raw(a.data()), &ld, ipiv, raw(b.data()), &ld, &info, 1);
            EXPECT_EQ(info, 0);
            for (const T& v : b) EXPECT_EQ(v, T(4));
        }
    });
}

TEST(SmallKernels, LuSolveMembers) {
    check_getrs<cf>(list(cgetrs_members), &qvr::cgetrf_small_sse2, "CGETRS");
    check_getrs<float>(list(sgetrs_members), &qvr::sgetrf_small_sse2, "SGETRS");
}

// ---------------------------------------------------------------------------
// Inverse from the LU factors, orders 1 to 15.

using getri_fn = void (*)(const qvr_int*, float*, const qvr_int*, const qvr_int*, float*, const qvr_int*, qvr_int*);
using dgetri_fn = void (*)(const qvr_int*, double*, const qvr_int*, const qvr_int*, double*, const qvr_int*, qvr_int*);
const member<getri_fn> cgetri_members[] = QVR_PATH_MEMBERS_(cgetri_small);
const member<dgetri_fn> dgetri_members[] = QVR_PATH_MEMBERS_(dgetri_small);
const member<getri_fn> sgetri_members[] = QVR_PATH_MEMBERS_(sgetri_small);

template <class T, class F, class G> void check_getri(const std::vector<member<F>>& members, G factor) {
    qvr_test::for_each_runnable(members, [&](const member<F>& mb) {
        for (const qvr_int n : {1, 2, 6, 7, 15}) {
            SCOPED_TRACE(::testing::Message() << mb.tag << " n " << n);
            const qvr_int lda = n + 2, lwork = n;
            const matrix<T> a = random_matrix<T>(n, n, lda, 40 + n);
            matrix<T> lu = a;
            std::vector<qvr_int> ipiv(static_cast<size_t>(n));
            qvr_int info = 0;
            factor(&n, &n, raw(lu.ptr()), &lda, ipiv.data(), &info);
            ASSERT_EQ(info, 0);
            // The query only sets WORK(1).
            std::vector<T> work(static_cast<size_t>(n) + 1, T(-3));
            const qvr_int query = -1;
            matrix<T> inv = lu;
            mb.fn(&n, raw(inv.ptr()), &lda, ipiv.data(), raw(work.data()), &query, &info);
            EXPECT_EQ(work[0], T(static_cast<real_t<T>>(n)));
            EXPECT_EQ(inv.data, lu.data);
            guarded_matrix<T> g(lu);
            info = -4;
            mb.fn(&n, raw(g.ptr()), &lda, ipiv.data(), raw(work.data()), &lwork, &info);
            EXPECT_EQ(info, 0);
            EXPECT_EQ(work[0], T(static_cast<real_t<T>>(n)));
            const matrix<T> got = g.copy();
            EXPECT_LE(inverse_residual(a, got.ptr(), lda), limit);
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = n; i < lda; ++i) EXPECT_EQ(got(i, j), a(i, j));
        }
        // A zero on the diagonal of U at 3: info 3, A unchanged, WORK(1) set.
        const qvr_int n = 6, lda = 6, lwork = 6;
        matrix<T> lu = random_matrix<T>(n, n, lda, 8);
        lu(2, 2) = T(0);
        const matrix<T> before = lu;
        std::vector<qvr_int> ipiv = {2, 2, 3, 6, 5, 6};
        std::vector<T> work(6, T(-1));
        qvr_int info = 0;
        mb.fn(&n, raw(lu.ptr()), &lda, ipiv.data(), raw(work.data()), &lwork, &info);
        EXPECT_EQ(info, 3) << mb.tag;
        EXPECT_EQ(lu.data, before.data) << mb.tag;
        EXPECT_EQ(work[0], T(6)) << mb.tag;
    });
}

TEST(SmallKernels, InverseMembers) {
    check_getri<cf>(list(cgetri_members), &qvr::cgetrf_small_sse2);
    check_getri<double>(list(dgetri_members), &qvr::dgetrf_small_sse2);
    check_getri<float>(list(sgetri_members), &qvr::sgetrf_small_sse2);
}

// ---------------------------------------------------------------------------
// Exchange members (all of them, the level-1 ones included): moves only, bit
// for bit, negative increments from the far end.

template <class T>
using swap_fn = void (*)(const qvr_int*, T*, const qvr_int*, T*, const qvr_int*);
const member<swap_fn<float>> cswap_members[] = QVR_CNR_MEMBERS_(cswap);
const member<swap_fn<double>> dswap_members[] = QVR_CNR_MEMBERS_(dswap);
const member<swap_fn<float>> sswap_members[] = QVR_CNR_MEMBERS_(sswap);

template <class E, int W> void check_swap(const std::vector<member<swap_fn<E>>>& members) {
    struct stride {
        qvr_int n, incx, incy;
    };
    const stride cases[] = {{37, 1, 1}, {37, -1, -1}, {19, 2, -3}, {1, 5, 1}, {0, 1, 1}, {-2, 1, 1}};
    qvr_test::for_each_runnable(members, [&](const member<swap_fn<E>>& mb) {
        for (const stride& c : cases) {
            const qvr_int n = c.n > 0 ? c.n : 0;
            const size_t lx = static_cast<size_t>((n > 0 ? (n - 1) * std::abs(c.incx) + 1 : 1) * W) + 8;
            const size_t ly = static_cast<size_t>((n > 0 ? (n - 1) * std::abs(c.incy) + 1 : 1) * W) + 8;
            std::vector<E> x(lx), y(ly);
            for (size_t i = 0; i < lx; ++i) x[i] = static_cast<E>(i + 1);
            for (size_t i = 0; i < ly; ++i) y[i] = -static_cast<E>(i + 1);
            std::vector<E> wx = x, wy = y;
            // Element k of a vector sits at (k * inc) from the start, or from
            // the far end for a negative increment.
            for (qvr_int k = 0; k < n; ++k) {
                const qvr_int px = c.incx > 0 ? k * c.incx : (n - 1 - k) * -c.incx;
                const qvr_int py = c.incy > 0 ? k * c.incy : (n - 1 - k) * -c.incy;
                for (int w = 0; w < W; ++w) std::swap(wx[static_cast<size_t>(px * W + w)], wy[static_cast<size_t>(py * W + w)]);
            }
            mb.fn(&c.n, x.data(), &c.incx, y.data(), &c.incy);
            EXPECT_EQ(x, wx) << mb.tag << " n " << c.n << " " << c.incx << " " << c.incy;
            EXPECT_EQ(y, wy) << mb.tag << " n " << c.n << " " << c.incx << " " << c.incy;
        }
    });
}

TEST(SmallKernels, SwapMembers) {
    check_swap<float, 2>(list(cswap_members));
    check_swap<double, 1>(list(dswap_members));
    check_swap<float, 1>(list(sswap_members));
}

// ---------------------------------------------------------------------------
// Triangular solve and product with one vector, triangular solve with many
// right-hand sides, rank-k updates: against plain double references.

using cd = std::complex<double>;
template <class T> using wide_t = std::conditional_t<is_complex_v<T>, cd, double>;
template <class T> wide_t<T> wide(T v) { return wide_t<T>(v); }
template <class W> W opv(W v, char t) {
    if constexpr (std::is_same_v<W, cd>) return (t == 'C') ? std::conj(v) : v;
    return v;
}

// op(A) (n x n, triangle uplo, unit diagonal when diag 'U') as a full matrix.
template <class T>
std::vector<wide_t<T>> op_triangle(const matrix<T>& a, char uplo, char trans, char diag) {
    const qvr_int n = a.rows;
    std::vector<wide_t<T>> m(static_cast<size_t>(n * n));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            wide_t<T> v = 0;
            if (i == j) v = diag == 'U' ? wide_t<T>(1) : wide(a(i, i));
            else if (uplo == 'U' ? i < j : i > j) v = wide(a(i, j));
            // element (r, c) of op(A)
            if (trans == 'N') m[static_cast<size_t>(i + j * n)] = v;
            else m[static_cast<size_t>(j + i * n)] = opv(v, trans);
        }
    return m;
}

// A triangle with a strong diagonal, so that the solves are well conditioned.
template <class T> matrix<T> triangle(qvr_int n, qvr_int ld, uint64_t seed) {
    matrix<T> a = random_matrix<T>(n, n, ld, seed);
    for (qvr_int i = 0; i < n; ++i) a(i, i) += T(static_cast<real_t<T>>(n + 2));
    return a;
}

template <class T> double tolerance(qvr_int n) { return 4.0 * static_cast<double>(n + 1) * unit_roundoff<T>(); }

using trv_fn = void (*)(const char*, const char*, const char*, const qvr_int*, const float*, const qvr_int*, float*,
                        const qvr_int*, qvr_len, qvr_len, qvr_len);
const member<trv_fn> ctrsv_members[] = QVR_CNR_MEMBERS_(ctrsv);
const member<trv_fn> strsv_members[] = QVR_CNR_MEMBERS_(strsv);
const member<trv_fn> ctrmv_members[] = QVR_CNR_MEMBERS_(ctrmv);

template <class T> void check_trv(const std::vector<member<trv_fn>>& members, bool solve) {
    const qvr_int n = 13, lda = 15;
    const matrix<T> a = triangle<T>(n, lda, 21);
    qvr_test::for_each_runnable(members, [&](const member<trv_fn>& mb) {
        for (const char uplo : {'U', 'L'})
            for (const char trans : {'N', 'T', 'C'})
                for (const char diag : {'N', 'U'})
                    for (const qvr_int inc : {qvr_int{1}, qvr_int{-2}}) {
                        SCOPED_TRACE(::testing::Message() << mb.tag << " " << uplo << trans << diag << " inc " << inc);
                        const std::vector<wide_t<T>> op = op_triangle(a, uplo, trans, diag);
                        const matrix<T> x0 = random_matrix<T>(n * std::abs(inc), 1, n * std::abs(inc), 5);
                        matrix<T> x = x0;
                        const char lower_case[2] = {static_cast<char>(uplo | 0x20), 0};
                        mb.fn(lower_case, &trans, &diag, &n, raw(a.ptr()), &lda, raw(x.ptr()), &inc, 1, 1, 1);
                        // Element k of the vector.
                        auto at = [&](const matrix<T>& v, qvr_int k) {
                            return wide(v(inc > 0 ? k * inc : (n - 1 - k) * -inc, 0));
                        };
                        double err = 0, scale = 0;
                        for (qvr_int i = 0; i < n; ++i) {
                            // solve: op(A) x_new = x_old; product: x_new = op(A) x_old.
                            wide_t<T> s = 0;
                            for (qvr_int k = 0; k < n; ++k)
                                s += op[static_cast<size_t>(i + k * n)] * (solve ? at(x, k) : at(x0, k));
                            const wide_t<T> want = solve ? at(x0, i) : s;
                            const wide_t<T> got = solve ? s : at(x, i);
                            err = std::max(err, std::abs(got - want));
                            scale = std::max(scale, std::abs(want));
                        }
                        EXPECT_LE(err, tolerance<T>(n) * 64 * scale);
                        // The elements between the strided ones are untouched.
                        if (inc != 1)
                            for (qvr_int r = 0; r < x.rows; ++r)
                                if (r % inc != 0) {
                                    EXPECT_EQ(x(r, 0), x0(r, 0));
                                }
                    }
    });
}

TEST(SmallKernels, TriangularVectorMembers) {
    check_trv<cf>(list(ctrsv_members), true);
    check_trv<float>(list(strsv_members), true);
    check_trv<cf>(list(ctrmv_members), false);
}

using trsm_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                         const float*, const float*, const qvr_int*, float*, const qvr_int*, qvr_len, qvr_len, qvr_len,
                         qvr_len);
const member<trsm_fn> ctrsm_members[] = QVR_CNR_MEMBERS_(ctrsm);

TEST(SmallKernels, ComplexTriangularSolveMembers) {
    const qvr_int m = 9, n = 7, ldb = 11;
    qvr_test::for_each_runnable(list(ctrsm_members), [&](const member<trsm_fn>& mb) {
        for (const char side : {'L', 'R'})
            for (const char uplo : {'U', 'L'})
                for (const char trans : {'N', 'T', 'C'})
                    for (const char diag : {'N', 'U'}) {
                        SCOPED_TRACE(::testing::Message() << mb.tag << " " << side << uplo << trans << diag);
                        const qvr_int k = side == 'L' ? m : n, lda = k + 1;
                        const matrix<cf> a = triangle<cf>(k, lda, 33);
                        const std::vector<cd> op = op_triangle(a, uplo, trans, diag);
                        const matrix<cf> b = random_matrix<cf>(m, n, ldb, 3);
                        guarded_matrix<cf> x(b);
                        const float alpha[2] = {0.5f, -2.0f};
                        mb.fn(&side, &uplo, &trans, &diag, &m, &n, alpha, raw(a.ptr()), &lda, raw(x.ptr()), &ldb, 1, 1,
                              1, 1);
                        const matrix<cf> got = x.copy();
                        // side L: op(A) X = alpha B; side R: X op(A) = alpha B.
                        double err = 0, scale = 0;
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < m; ++i) {
                                cd s = 0;
                                for (qvr_int l = 0; l < k; ++l)
                                    s += side == 'L' ? op[static_cast<size_t>(i + l * k)] * wide(got(l, j))
                                                     : wide(got(i, l)) * op[static_cast<size_t>(l + j * k)];
                                const cd want = cd(alpha[0], alpha[1]) * wide(b(i, j));
                                err = std::max(err, std::abs(s - want));
                                scale = std::max(scale, std::abs(want));
                            }
                        EXPECT_LE(err, tolerance<cf>(k) * 64 * scale);
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = m; i < ldb; ++i) EXPECT_EQ(got(i, j), b(i, j));
                    }
        // alpha zero clears B; an empty problem leaves it alone.
        const qvr_int lda = m;
        const matrix<cf> a = triangle<cf>(m, lda, 2);
        matrix<cf> x = random_matrix<cf>(m, n, ldb, 4);
        const float zero[2] = {0, 0};
        mb.fn("L", "U", "N", "N", &m, &n, zero, raw(a.ptr()), &lda, raw(x.ptr()), &ldb, 1, 1, 1, 1);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) EXPECT_EQ(x(i, j), cf(0)) << mb.tag;
    });
}

using rank_k_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const float*, const float*,
                           const qvr_int*, const float*, float*, const qvr_int*, qvr_len, qvr_len);
const member<rank_k_fn> cherk_members[] = QVR_CNR_MEMBERS_(cherk);
const member<rank_k_fn> ssyrk_members[] = QVR_CNR_MEMBERS_(ssyrk);

template <class T> void check_rank_k(const std::vector<member<rank_k_fn>>& members) {
    const qvr_int n = 10, ldc = 12;
    const char tr = is_complex_v<T> ? 'C' : 'T';
    qvr_test::for_each_runnable(members, [&](const member<rank_k_fn>& mb) {
        for (const char uplo : {'U', 'L'})
            for (const char trans : {'N', tr})
                for (const qvr_int k : {qvr_int{0}, qvr_int{1}, qvr_int{6}})
                    for (const float beta : {0.0f, 1.0f, -0.5f}) {
                        SCOPED_TRACE(::testing::Message() << mb.tag << " " << uplo << trans << " k " << k << " beta " << beta);
                        const float alpha = 1.5f;
                        const qvr_int ra = trans == 'N' ? n : k, ca = trans == 'N' ? k : n, lda = ra + 1;
                        const matrix<T> a = random_matrix<T>(ra, ca, lda, 9 + k);
                        matrix<T> c0 = random_matrix<T>(n, n, ldc, 12);
                        // A NaN where beta is zero must not come through.
                        if (beta == 0.0f) c0(1, 1) = T(std::numeric_limits<float>::quiet_NaN());
                        guarded_matrix<T> c(c0);
                        mb.fn(&uplo, &trans, &n, &k, &alpha, raw(a.ptr()), &lda, &beta, raw(c.ptr()), &ldc, 1, 1);
                        const matrix<T> got = c.copy();
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < ldc; ++i) {
                                const bool in = i < n && (uplo == 'U' ? i <= j : i >= j);
                                if (!in) {
                                    EXPECT_EQ(std::memcmp(&got(i, j), &c0(i, j), sizeof(T)), 0) << i << "," << j;
                                    continue;
                                }
                                wide_t<T> s = 0;
                                for (qvr_int l = 0; l < k; ++l)
                                    s += trans == 'N' ? wide(a(i, l)) * opv(wide(a(j, l)), 'C')
                                                      : opv(wide(a(l, i)), 'C') * wide(a(l, j));
                                wide_t<T> old = beta == 0.0f ? wide_t<T>(0) : wide_t<T>(beta) * wide(c0(i, j));
                                if (i == j) old = wide_t<T>(std::real(old));
                                const wide_t<T> want = wide_t<T>(alpha) * s + old;
                                EXPECT_LE(std::abs(wide(got(i, j)) - want), tolerance<T>(k) * 16 * (std::abs(want) + 8))
                                    << i << "," << j;
                                if (i == j) {
                                    EXPECT_EQ(std::imag(wide(got(i, j))), 0.0);
                                }
                            }
                    }
    });
}

TEST(SmallKernels, RankKMembers) {
    check_rank_k<cf>(list(cherk_members));
    check_rank_k<float>(list(ssyrk_members));
}

}  // namespace
