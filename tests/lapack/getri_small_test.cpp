// The small-order inversion members, against a scalar model of their order of
// operations (one element at a time, the update fused on the paths with FMA),
// bit for bit, for orders 1 to 15, directly and through the dispatchers; the
// worked values; singular U; the workspace answer; and pivots outside 1..n
// refused before anything is written.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "common/cpu_paths.h"
#include "common/lapack_kit.h"
#include "common/members.h"
#include "lapack/getri_small_body.h"
#include "lapack/lapack_dispatch.h"

namespace {

using namespace qvr_test::lapack;
using cf = std::complex<float>;

template <class F> struct member {
    const char* tag;
    F fn;
    bool fused;
    int index;
};
#define QVR_GETRI_MEMBERS_(fam)                                                                                    \
    {{"avx512", &qvr::fam##_avx512, true, 7}, {"avx512m", &qvr::fam##_avx512m, true, 6},                          \
     {"avx2", &qvr::fam##_avx2, true, 5},     {"avx", &qvr::fam##_avx, false, 4},                                 \
     {"sse42", &qvr::fam##_sse42, false, 3},  {"ssse3", &qvr::fam##_ssse3, false, 2},                             \
     {"sse2", &qvr::fam##_sse2, false, 0}}

template <class R>
using getri_fn = void (*)(const qvr_int*, R*, const qvr_int*, const qvr_int*, R*, const qvr_int*, qvr_int*);
const member<getri_fn<float>> cgetri_members[] = QVR_GETRI_MEMBERS_(cgetri_small);
const member<getri_fn<double>> dgetri_members[] = QVR_GETRI_MEMBERS_(dgetri_small);
const member<getri_fn<float>> sgetri_members[] = QVR_GETRI_MEMBERS_(sgetri_small);

template <class T> const auto& members_of() {
    if constexpr (std::is_same_v<T, cf>)
        return cgetri_members;
    else if constexpr (std::is_same_v<T, double>)
        return dgetri_members;
    else
        return sgetri_members;
}
template <class T> auto dispatcher_of() {
    if constexpr (std::is_same_v<T, cf>)
        return &qvr::cgetri_small_dispatch;
    else if constexpr (std::is_same_v<T, double>)
        return &qvr::dgetri_small_dispatch;
    else
        return &qvr::sgetri_small_dispatch;
}
template <class T> const char* routine_of() {
    if constexpr (std::is_same_v<T, cf>)
        return "CGETRI";
    else if constexpr (std::is_same_v<T, double>)
        return "DGETRI";
    else
        return "SGETRI";
}

// ---------------------------------------------------------------------------
// Scalar models, written out from the operation order of the kernels.

template <class R> R upd(bool fused, R y, R t, R a) { return fused ? std::fma(t, a, y) : y + t * a; }

template <class R> void model_real(bool fused, qvr_int n, R* a, qvr_int lda, const qvr_int* ipiv, R* work) {
    auto A = [&](qvr_int i, qvr_int j) -> R& { return a[i + j * lda]; };
    for (qvr_int j = 0; j < n; ++j) {
        A(j, j) = R(1) / A(j, j);
        const R ajj = -A(j, j);
        for (qvr_int k = 0; k < j; ++k) {
            const R t = A(k, j);
            for (qvr_int i = 0; i < k; ++i) A(i, j) = upd(fused, A(i, j), t, A(i, k));
            A(k, j) = t * A(k, k);
        }
        for (qvr_int i = 0; i < j; ++i) A(i, j) = A(i, j) * ajj;
    }
    for (qvr_int j = n - 1; j >= 0; --j) {
        for (qvr_int r = j + 1; r < n; ++r) {
            work[r] = A(r, j);
            A(r, j) = R(0);
        }
        for (qvr_int l = j + 1; l < n; ++l) {
            const R u = -work[l];
            for (qvr_int r = 0; r < n; ++r) A(r, j) = upd(fused, A(r, j), u, A(r, l));
        }
    }
    for (qvr_int j = n - 2; j >= 0; --j) {
        const qvr_int p = ipiv[j] - 1;
        if (p != j)
            for (qvr_int r = 0; r < n; ++r) std::swap(A(r, j), A(r, p));
    }
}

struct cpx {
    float re, im;
};
cpx c_recip(bool fused, cpx z) {
    const float a = z.re, b = z.im;
    const float aa = a > 0 ? a : -a, bb = b > 0 ? b : -b;
    if (aa >= bb) {
        const float r = b / a;
        const float d = fused ? std::fma(b, r, a) : a + b * r;
        const float num = fused ? std::fma(0.0f, r, 1.0f) : 1.0f + 0.0f * r;
        return {num / d, (0.0f - r) / d};
    }
    const float r = a / b;
    const float d = fused ? std::fma(a, r, b) : b + a * r;
    const float num = fused ? std::fma(0.0f, r, -1.0f) : 0.0f * r - 1.0f;
    return {(r + 0.0f) / d, num / d};
}
cpx c_prod(bool fused, cpx x, cpx s) {
    if (fused) return {std::fma(x.re, s.re, -(x.im * s.im)), std::fma(x.re, s.im, x.im * s.re)};
    return {x.re * s.re - x.im * s.im, x.re * s.im + x.im * s.re};
}
cpx c_upd(bool fused, cpx y, cpx x, cpx s) {
    const float pr = fused ? std::fma(x.re, s.re, -(x.im * s.im)) : x.re * s.re - x.im * s.im;
    const float pi = fused ? std::fma(x.im, s.re, x.re * s.im) : x.re * s.im + x.im * s.re;
    return {y.re + pr, y.im + pi};
}

void model_complex(bool fused, qvr_int n, cf* ac, qvr_int lda, const qvr_int* ipiv, cf* workc) {
    cpx* a = reinterpret_cast<cpx*>(ac);
    cpx* work = reinterpret_cast<cpx*>(workc);
    auto A = [&](qvr_int i, qvr_int j) -> cpx& { return a[i + j * lda]; };
    for (qvr_int j = 0; j < n; ++j) {
        A(j, j) = c_recip(fused, A(j, j));
        const cpx ajj{-A(j, j).re, -A(j, j).im};
        for (qvr_int m = 0; m < j; ++m) {
            const cpx t = A(m, j);
            for (qvr_int i = 0; i < m; ++i) A(i, j) = c_upd(fused, A(i, j), A(i, m), t);
            A(m, j) = c_prod(fused, t, A(m, m));
        }
        for (qvr_int i = 0; i < j; ++i) A(i, j) = c_prod(fused, A(i, j), ajj);
    }
    for (qvr_int j = n - 2; j >= 0; --j) {
        for (qvr_int i = j + 1; i < n; ++i) {
            work[i] = A(i, j);
            A(i, j) = {0.0f, 0.0f};
        }
        for (qvr_int k = j + 1; k < n; ++k) {
            const cpx s{-work[k].re, -work[k].im};
            for (qvr_int i = 0; i < n; ++i) A(i, j) = c_upd(fused, A(i, j), A(i, k), s);
        }
    }
    for (qvr_int j = n - 2; j >= 0; --j) {
        const qvr_int p = ipiv[j] - 1;
        if (p != j)
            for (qvr_int r = 0; r < n; ++r) std::swap(A(r, j), A(r, p));
    }
}

template <class T> void model(bool fused, qvr_int n, T* a, qvr_int lda, const qvr_int* ipiv, T* work) {
    if constexpr (std::is_same_v<T, cf>)
        model_complex(fused, n, a, lda, ipiv, work);
    else
        model_real(fused, n, a, lda, ipiv, work);
}

template <class T> bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Factors of order n with a few exact zeros in L and U (they still multiply)
// and random pivots j <= ipiv(j) <= n.
template <class T> matrix<T> factors(qvr_int n, qvr_int lda, uint64_t seed, std::vector<qvr_int>& ipiv) {
    matrix<T> a = random_matrix<T>(n, n, lda, seed);
    for (qvr_int j = 0; j < n; ++j) a(j, j) = a(j, j) + T(j % 2 ? 2.0f : -2.0f);
    if (n > 3) {
        a(n - 1, 1) = T(0);
        a(0, n - 2) = T(-0.0f);
    }
    ipiv.assign(static_cast<size_t>(n), 0);
    for (qvr_int j = 0; j < n; ++j) ipiv[static_cast<size_t>(j)] = j + 1 + static_cast<qvr_int>((seed + 7 * j) % (n - j));
    return a;
}

template <class T> void check_against_model() {
    using R = real_t<T>;
    qvr_test::for_each_runnable(members_of<T>(), [&](const auto& mb) {
        for (qvr_int n = 1; n <= 15; ++n) {
            for (const qvr_int lda : {n, n + 3}) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " n " << n << " lda " << lda);
                std::vector<qvr_int> ipiv;
                const matrix<T> a = factors<T>(n, lda, static_cast<uint64_t>(100 * n + lda), ipiv);
                std::vector<T> want = a.data, want_work(static_cast<size_t>(n) + 1, T(R(7)));
                model<T>(mb.fused, n, want.data(), lda, ipiv.data(), want_work.data());
                // Orders 1 to 6 leave work(2..n) alone; the loop form leaves
                // the multipliers of column 1 there.
                if (n <= 6)
                    for (size_t i = 1; i < want_work.size(); ++i) want_work[i] = T(R(7));
                want_work[0] = T(static_cast<R>(n));

                std::vector<T> got = a.data, work(static_cast<size_t>(n) + 1, T(R(7)));
                qvr_int info = 99;
                mb.fn(&n, raw(got.data()), &lda, ipiv.data(), raw(work.data()), &n, &info);
                EXPECT_EQ(info, 0);
                EXPECT_TRUE(same_bits(got, want));
                EXPECT_TRUE(same_bits(work, want_work));
            }
        }
    });
}

TEST(GetriSmall, MembersMatchTheirModelBitForBit) {
    check_against_model<cf>();
    check_against_model<double>();
    check_against_model<float>();
}

// Each dispatch index reaches the member of its path (the results of the two
// rounding groups are told apart by the model).
template <class T> void check_dispatch() {
    using R = real_t<T>;
    const qvr_int n = 11, lda = 12;
    std::vector<qvr_int> ipiv;
    const matrix<T> a = factors<T>(n, lda, 5, ipiv);
    for (const auto& mb : members_of<T>()) {
        if (!qvr_test::path_supported(mb.tag)) continue;
        SCOPED_TRACE(mb.tag);
        std::vector<T> direct = a.data, routed = a.data, w1(n, T(R(0))), w2(n, T(R(0)));
        qvr_int i1 = 5, i2 = 5;
        mb.fn(&n, raw(direct.data()), &lda, ipiv.data(), raw(w1.data()), &n, &i1);
        {
            forced_path force(mb.index);
            dispatcher_of<T>()(&n, raw(routed.data()), &lda, ipiv.data(), raw(w2.data()), &n, &i2);
        }
        EXPECT_EQ(i1, i2);
        EXPECT_TRUE(same_bits(direct, routed));
        EXPECT_TRUE(same_bits(w1, w2));
    }
}

TEST(GetriSmall, DispatchersReachEveryPath) {
    check_dispatch<cf>();
    check_dispatch<double>();
    check_dispatch<float>();
}

// Within a rounding group the members agree; the fused and the plain models
// differ on this input, so each member is shown to take its own group's rule.
TEST(GetriSmall, RoundingGroupsDiffer) {
    const qvr_int n = 9, lda = 9;
    std::vector<qvr_int> ipiv;
    const matrix<double> a = factors<double>(n, lda, 3, ipiv);
    std::vector<double> fused = a.data, plain = a.data, w(n);
    model_real(true, n, fused.data(), lda, ipiv.data(), w.data());
    model_real(false, n, plain.data(), lda, ipiv.data(), w.data());
    EXPECT_FALSE(same_bits(fused, plain));
}

// The worked values.
TEST(GetriSmall, WorkedValues) {
    qvr_test::for_each_runnable(cgetri_members, [&](const auto& mb) {
        struct one {
            cf in, out;
        };
        const one cases[] = {{{1, 1}, {0.5f, -0.5f}}, {{0, 2}, {0.0f, -0.5f}}, {{2, 0}, {0.5f, 0.0f}},
                             {{-0.0f, 2}, {0.0f, -0.5f}}};
        const qvr_int n = 1, lwork = 1;
        for (const one& c : cases) {
            cf a = c.in, work(9, 9);
            qvr_int info = 7;
            mb.fn(&n, raw(&a), &n, nullptr, raw(&work), &lwork, &info);
            EXPECT_EQ(info, 0);
            EXPECT_TRUE(std::memcmp(&a, &c.out, sizeof a) == 0) << mb.tag << " " << c.in << " -> " << a;
            EXPECT_EQ(work, cf(1, 0));
        }
        // Order 2 of the example: rows (1, 4.5) and (2, 1) inverted.
        const qvr_int n2 = 2, two = 2;
        std::vector<cf> lu = {{2, 0}, {0.5f, 0}, {1, 0}, {4, 0}}, work(2);
        const std::vector<qvr_int> ipiv = {2, 2};
        qvr_int info = 7;
        mb.fn(&n2, raw(lu.data()), &two, ipiv.data(), raw(work.data()), &two, &info);
        EXPECT_EQ(info, 0);
        const std::vector<cf> want = {{-0.125f, 0}, {0.25f, 0}, {0.5625f, 0}, {-0.125f, 0}};
        EXPECT_EQ(lu, want) << mb.tag;
    });
    qvr_test::for_each_runnable(dgetri_members, [&](const auto& mb) {
        // Pivots (2, 3, 3): columns 1 and 2 exchanged first, then 0 and 1.
        const qvr_int n = 3;
        std::vector<double> a = {2, 0, 0, 0, 4, 0, 0, 0, 8}, work(3);
        const std::vector<qvr_int> ipiv = {2, 3, 3};
        qvr_int info = 7;
        mb.fn(&n, a.data(), &n, ipiv.data(), work.data(), &n, &info);
        EXPECT_EQ(info, 0);
        const std::vector<double> want = {0, 0, 0.125, 0.5, 0, 0, 0, 0.25, 0};
        EXPECT_EQ(a, want) << mb.tag;
    });
}

// Singular U, the query, order 0 and negative orders, NaN, and the identity L.
template <class T> void check_edges() {
    using R = real_t<T>;
    qvr_test::for_each_runnable(members_of<T>(), [&](const auto& mb) {
        for (const qvr_int n : {6, 9}) {
            SCOPED_TRACE(::testing::Message() << mb.tag << " n " << n);
            std::vector<qvr_int> ipiv;
            matrix<T> a = factors<T>(n, n, 11, ipiv);
            a(2, 2) = T(R(-0.0));
            a(4, 4) = T(0);
            const std::vector<T> before = a.data;
            std::vector<T> work(static_cast<size_t>(n), T(R(3)));
            qvr_int info = 0;
            mb.fn(&n, raw(a.ptr()), &n, ipiv.data(), raw(work.data()), &n, &info);
            EXPECT_EQ(info, 3);
            EXPECT_TRUE(same_bits(a.data, before));
            EXPECT_EQ(work[0], T(static_cast<R>(n)));
            for (size_t i = 1; i < work.size(); ++i) EXPECT_EQ(work[i], T(R(3)));

            // The query: only work(1); a null pivot array is fine.
            const qvr_int query = -1;
            info = 42;
            work.assign(work.size(), T(R(3)));
            mb.fn(&n, raw(a.ptr()), &n, nullptr, raw(work.data()), &query, &info);
            EXPECT_EQ(info, 42);
            EXPECT_TRUE(same_bits(a.data, before));
            EXPECT_EQ(work[0], T(static_cast<R>(n)));
        }
        // Order 0 writes work(1) only; a negative order sets info = 0 as well.
        T work(R(5));
        qvr_int info = 42;
        const qvr_int zero = 0, minus = -3, one = 1;
        mb.fn(&zero, nullptr, &one, nullptr, raw(&work), &one, &info);
        EXPECT_EQ(info, 42);
        EXPECT_EQ(work, T(R(1)));
        work = T(R(5));
        mb.fn(&minus, nullptr, &one, nullptr, raw(&work), &one, &info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(work, T(R(1)));

        // A NaN in the last diagonal element of U is not singular and spreads
        // to every element; an identity L leaves +0 below the diagonal.
        for (const qvr_int n : {5, 8}) {
            std::vector<qvr_int> ipiv(static_cast<size_t>(n));
            for (qvr_int j = 0; j < n; ++j) ipiv[static_cast<size_t>(j)] = j + 1;
            matrix<T> a = random_matrix<T>(n, n, n, 21);
            for (qvr_int j = 0; j < n; ++j) {
                a(j, j) = a(j, j) + T(R(3));
                for (qvr_int i = j + 1; i < n; ++i) a(i, j) = T(R(i % 2 ? 0.0 : -0.0));
            }
            std::vector<T> w(static_cast<size_t>(n));
            matrix<T> b = a;
            mb.fn(&n, raw(b.ptr()), &n, ipiv.data(), raw(w.data()), &n, &info);
            EXPECT_EQ(info, 0);
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = j + 1; i < n; ++i) {
                    const T v = b(i, j);
                    const T pz = T(0);
                    EXPECT_TRUE(std::memcmp(&v, &pz, sizeof v) == 0) << mb.tag << " " << i << "," << j;
                }
            a(n - 1, n - 1) = T(std::numeric_limits<R>::quiet_NaN());
            mb.fn(&n, raw(a.ptr()), &n, ipiv.data(), raw(w.data()), &n, &info);
            EXPECT_EQ(info, 0);
            for (const T& v : a.data) EXPECT_TRUE(std::isnan(std::real(v)) || std::isnan(std::imag(v))) << mb.tag;
        }
    });
}

TEST(GetriSmall, SingularQueryOrderZeroAndNaN) {
    check_edges<cf>();
    check_edges<double>();
    check_edges<float>();
}

// A pivot outside 1..n among ipiv(1..n-1) is refused before any write:
// info = -4, position 4 under the routine's name, A and work untouched.
// ipiv(n) is never read. Orders 1..6 and the loop form alike.
template <class T> void check_pivots() {
    using R = real_t<T>;
    qvr_test::for_each_runnable(members_of<T>(), [&](const auto& mb) {
        for (const qvr_int n : {2, 5, 6, 7, 15}) {
            for (const qvr_int bad : {qvr_int{0}, n + 1, qvr_int{-5}}) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " n " << n << " bad " << bad);
                std::vector<qvr_int> ipiv;
                matrix<T> a = factors<T>(n, n + 1, 31, ipiv);
                a(1, 1) = T(0);  // singular too: the pivot is reported first
                ipiv[static_cast<size_t>(n - 2)] = bad;
                const std::vector<T> before = a.data;
                std::vector<T> work(static_cast<size_t>(n), T(R(3)));
                const std::vector<T> work_before = work;
                qvr_int info = 0;
                const qvr_int lda = n + 1;
                xerbla_recorder rec;
                mb.fn(&n, raw(a.ptr()), &lda, ipiv.data(), raw(work.data()), &n, &info);
                EXPECT_EQ(info, -4);
                EXPECT_TRUE(same_bits(a.data, before));
                EXPECT_TRUE(same_bits(work, work_before));
                const auto reports = rec.reports();
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(reports[0].name, routine_of<T>());
                EXPECT_EQ(reports[0].code, 4);
            }
            // The last pivot holds anything: never read.
            std::vector<qvr_int> ipiv;
            const matrix<T> a = factors<T>(n, n, 32, ipiv);
            ipiv.back() = -1000;
            std::vector<T> got = a.data, want = a.data, w(static_cast<size_t>(n)), w2(static_cast<size_t>(n));
            qvr_int info = 9;
            mb.fn(&n, raw(got.data()), &n, ipiv.data(), raw(w.data()), &n, &info);
            EXPECT_EQ(info, 0);
            model<T>(mb.fused, n, want.data(), n, ipiv.data(), w2.data());
            EXPECT_TRUE(same_bits(got, want));
        }
    });
}

TEST(GetriSmall, BadPivotsRefusedBeforeAnyWrite) {
    check_pivots<cf>();
    check_pivots<double>();
    check_pivots<float>();
}

// Residuals of the inverse against the long-double reference, guard page
// after A, every order.
template <class T> void check_residual() {
    qvr_test::for_each_runnable(members_of<T>(), [&](const auto& mb) {
        for (qvr_int n = 1; n <= 15; ++n) {
            SCOPED_TRACE(::testing::Message() << mb.tag << " n " << n);
            const matrix<T> a = random_matrix<T>(n, n, n, 700 + n);
            matrix<T> lu = a;
            std::vector<qvr_int> ipiv(static_cast<size_t>(n));
            qvr_int info = 0;
            if constexpr (std::is_same_v<T, cf>)
                qvr::cgetrf_small_sse2(&n, &n, raw(lu.ptr()), &n, ipiv.data(), &info);
            else if constexpr (std::is_same_v<T, double>)
                qvr::dgetrf_small_sse2(&n, &n, lu.ptr(), &n, ipiv.data(), &info);
            else
                qvr::sgetrf_small_sse2(&n, &n, lu.ptr(), &n, ipiv.data(), &info);
            ASSERT_EQ(info, 0);
            guarded_matrix<T> g(lu);
            std::vector<T> w(static_cast<size_t>(n));
            mb.fn(&n, raw(g.ptr()), &n, ipiv.data(), raw(w.data()), &n, &info);
            EXPECT_EQ(info, 0);
            const matrix<T> inv = g.copy();
            EXPECT_LE(inverse_residual(a, inv.ptr(), n), 30.0);
        }
    });
}

TEST(GetriSmall, InverseResidual) {
    check_residual<cf>();
    check_residual<double>();
    check_residual<float>();
}

// The bodies take n, lda and lwork by value and do the same.
TEST(GetriSmall, BodiesTakeValues) {
    const qvr_int n = 8;
    std::vector<qvr_int> ipiv;
    const matrix<double> a = factors<double>(n, n, 77, ipiv);
    std::vector<double> x = a.data, y = a.data, w1(n), w2(n);
    qvr_int i1 = 3, i2 = 3;
    qvr::dgetri_small_sse2(&n, x.data(), &n, ipiv.data(), w1.data(), &n, &i1);
    qvr::dgetri_small_body_sse2(n, y.data(), n, ipiv.data(), w2.data(), n, &i2);
    EXPECT_EQ(i1, i2);
    EXPECT_TRUE(same_bits(x, y));
    EXPECT_TRUE(same_bits(w1, w2));
}

}  // namespace
