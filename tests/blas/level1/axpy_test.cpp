// Axpy, y := alpha * x + y (daxpy, saxpy, caxpy, zaxpy and the zero-guarded
// entries): every member of every path against a scalar model of its own
// rounding (fused or separate, the order of the complex terms, accumulating
// forms for incy = 0), bit for bit over counts, increments and byte offsets;
// special values of alpha; no access outside the vectors; results of the
// reproducible members that do not depend on where the data lies; and the
// places where unit-stride and strided results differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cfenv>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "blas/level1/axpy.h"
#include "common/child_process.h"
#include "common/bits.h"
#include "common/dispatch_rows.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "blas/level1/level1_dispatch.h"

namespace {

using qvr_test::addr;
using qvr_test::at;
using qvr_test::nan_rule;
using qvr_test::vector_place;
using qvr_test::walk_text;

// Any NaN matches any NaN: which operand's NaN an operation passes on is not
// part of the result.
template <class T> bool same(T a, T b) { return qvr_test::same_bits(a, b, nan_rule::any); }

// Values of both signs over 13 binades, so that every change of rounding
// shows in the last bits.
template <class T> T draw(std::mt19937& rng) {
    std::uniform_real_distribution<T> mant(T(1), T(2));
    std::uniform_int_distribution<int> ex(-6, 6);
    const T v = std::ldexp(mant(rng), ex(rng));
    return (rng() & 1) ? -v : v;
}

constexpr double kSentinel = -777.0;

// A vector of `count` elements of `width` values (2 for complex) with
// increment `inc`, placed `offset` bytes past a 64-byte boundary (so it may be
// misaligned for its type). Values off the walk hold NaN in x (a stray read
// shows in the result) and a sentinel in y (a stray write shows).
template <class T> using placed = qvr_test::placed_vector<T>;

template <class T>
placed<T> place(qvr_int count, qvr_int inc, int width, int offset, bool is_y, std::mt19937& rng) {
    placed<T> v(count, inc, width, vector_place::at_offset(static_cast<std::size_t>(offset)),
                is_y ? T(kSentinel) : std::numeric_limits<T>::quiet_NaN());
    v.fill_walk([&] { return draw<T>(rng); });
    return v;
}

const qvr_int counts[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 3751, 5000};
const std::pair<qvr_int, qvr_int> incs[] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {2, -3}};
const int offsets[] = {0, 4, 8, 12};

// y's values against `want`, and its margins untouched.
template <class T> ::testing::AssertionResult y_is(const placed<T>& y, const std::vector<T>& want) {
    if (auto r = qvr_test::same_values<T>(y.data(), want.data(), want.size(), nan_rule::any); !r) return r;
    return y.margins_untouched();
}

// ===========================================================================
// Real members.

enum class rkind {
    fused_always,  // fused, no test of alpha (daxpy of the AVX-512 and AVX2 paths)
    fused,         // fused, zero alpha returns
    separate,      // product rounded, then the sum; zero alpha returns
    separate_acc4, // as separate; incy = 0 sums the products in 4-lane partial sums (daxpy_avx)
    separate_acc2, // as separate; incy = 0 sums the products by parity (saxpy_sse2, saxpy_cnr)
};

template <class T>
void model_real(rkind k, qvr_int n, T a, const T* x, qvr_int incx, T* y, qvr_int incy) {
    if (n < 1) return;
    if (k != rkind::fused_always && a == T(0)) return;
    auto p = [&](qvr_int i) { return T(a * x[at(n, incx, i)]); };
    if (incy == 0 && k == rkind::separate_acc4) {
        T s = y[0];
        qvr_int i = 0;
        if (n >= 16) {
            T A[4] = {s, 0, 0, 0}, B[4] = {}, C[4] = {}, D[4] = {};
            for (; n - i >= 16; i += 16)
                for (int j = 0; j < 4; ++j) {
                    A[j] = A[j] + p(i + j);
                    B[j] = B[j] + p(i + 4 + j);
                    C[j] = C[j] + p(i + 8 + j);
                    D[j] = D[j] + p(i + 12 + j);
                }
            T S[4];
            for (int j = 0; j < 4; ++j) S[j] = (A[j] + B[j]) + (C[j] + D[j]);
            s = (S[0] + S[2]) + (S[1] + S[3]);
        }
        if (n - i >= 4) {
            T E[4] = {s, 0, 0, 0};
            for (; n - i >= 4; i += 4)
                for (int j = 0; j < 4; ++j) E[j] = E[j] + p(i + j);
            s = (E[0] + E[2]) + (E[1] + E[3]);
        }
        for (; i < n; ++i) s = s + p(i);
        y[0] = s;
        return;
    }
    if (incy == 0 && k == rkind::separate_acc2) {
        if (n >= 2) {
            T e = y[0], o = T(0);
            for (qvr_int j = 0; j + 1 < n; j += 2) {
                e = e + p(j);
                o = o + p(j + 1);
            }
            y[0] = e + o;
        }
        if (n % 2) y[0] = y[0] + p(n - 1);
        return;
    }
    const bool fused = k == rkind::fused_always || k == rkind::fused;
    for (qvr_int i = 0; i < n; ++i) {
        T& yy = y[at(n, incy, i)];
        const T xx = x[at(n, incx, i)];
        yy = fused ? std::fma(a, xx, yy) : yy + p(i);
    }
}

template <class T>
using real_fn = void (*)(const qvr_int*, const T*, const T*, const qvr_int*, T*, const qvr_int*);

template <class T> struct real_member {
    const char* name;
    const char* tag;
    real_fn<T> fn;
    rkind kind;
};

const real_member<double> daxpy_members[] = {
    {"daxpy_avx512", "avx512", qvr::daxpy_avx512, rkind::fused_always},
    {"daxpy_avx512m", "avx512m", qvr::daxpy_avx512m, rkind::fused_always},
    {"daxpy_strided_avx512m", "avx512m", qvr::daxpy_strided_avx512m, rkind::fused_always},
    {"daxpy_avx2", "avx2", qvr::daxpy_avx2, rkind::fused_always},
    {"daxpy_avx", "avx", qvr::daxpy_avx, rkind::separate_acc4},
    {"daxpy_sse42", "sse42", qvr::daxpy_sse42, rkind::separate},
    {"daxpy_ssse3", "ssse3", qvr::daxpy_ssse3, rkind::separate},
    {"daxpy_sse2", "sse2", qvr::daxpy_sse2, rkind::separate},
    {"daxpy_cnr", "cnr", qvr::daxpy_cnr, rkind::separate},
};

const real_member<float> saxpy_members[] = {
    {"saxpy_avx512", "avx512", qvr::saxpy_avx512, rkind::fused},
    {"saxpy_avx512m", "avx512m", qvr::saxpy_avx512m, rkind::fused},
    {"saxpy_avx2", "avx2", qvr::saxpy_avx2, rkind::fused},
    {"saxpy_avx", "avx", qvr::saxpy_avx, rkind::separate},
    {"saxpy_sse42", "sse42", qvr::saxpy_sse42, rkind::separate},
    {"saxpy_ssse3", "ssse3", qvr::saxpy_ssse3, rkind::separate},
    {"saxpy_sse2", "sse2", qvr::saxpy_sse2, rkind::separate_acc2},
    {"saxpy_cnr", "cnr", qvr::saxpy_cnr, rkind::separate_acc2},
};

// One call of a member against its model; the whole y storage is compared.
template <class T>
::testing::AssertionResult check_real(const real_member<T>& m, qvr_int n, T a, const placed<T>& x, qvr_int incx,
                                      placed<T>& y, qvr_int incy) {
    std::vector<T> xm = x.copy(), ym = y.copy();
    m.fn(&n, &a, x.data(), &incx, y.data(), &incy);
    model_real(m.kind, n, a, xm.data(), incx, ym.data(), incy);
    return y_is(y, ym);
}

template <class T> void run_real_table(const real_member<T>& m, unsigned seed) {
    std::mt19937 rng(seed);
    for (qvr_int n : counts)
        for (auto [incx, incy] : incs)
            for (int ox : offsets)
                for (int oy : offsets) {
                    placed<T> x = place<T>(n, incx, 1, ox, false, rng), y = place<T>(n, incy, 1, oy, true, rng);
                    const T a = draw<T>(rng);
                    ASSERT_TRUE(check_real(m, n, a, x, incx, y, incy))
                        << m.name << " " << walk_text(n, incx, incy, ox, oy);
                }
}

// Special alphas (zeros of both signs, NaN) with infinities and NaNs in x and
// negative zeros in y.
template <class T> void run_real_specials(const real_member<T>& m) {
    std::mt19937 rng(71);
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const T alphas[] = {T(0), -T(0), nan, T(1), T(-2.5)};
    const std::pair<qvr_int, qvr_int> walks[] = {{1, 1}, {2, -3}, {1, 0}, {-1, -1}};
    for (T a : alphas)
        for (qvr_int n : {qvr_int(1), qvr_int(9), qvr_int(40), qvr_int(130)})
            for (auto [incx, incy] : walks)
                for (int oy : {0, 8}) {
                    placed<T> x = place<T>(n, incx, 1, 0, false, rng), y = place<T>(n, incy, 1, oy, true, rng);
                    x.set(x.index(0), inf);
                    x.set(x.index(n / 2), nan);
                    x.set(x.index(n - 1), -inf);
                    for (qvr_int i = 1; i < n; i += 3) y.set(y.index(i), -T(0));
                    const std::vector<T> before = y.copy();
                    ASSERT_TRUE(check_real(m, n, a, x, incx, y, incy))
                        << m.name << " alpha=" << a << " " << walk_text(n, incx, incy, 0, oy);
                    if (a == T(0) && m.kind != rkind::fused_always) {
                        ASSERT_TRUE(y_is(y, before)) << m.name;
                    }
                }
}

// One precision of the real members: its type, members and the seed of its
// table.
struct daxpy_t {
    using real = double;
    static constexpr const char* name = "daxpy";
    static constexpr unsigned seed = 11;
    static constexpr const auto& members = daxpy_members;
};
struct saxpy_t {
    using real = float;
    static constexpr const char* name = "saxpy";
    static constexpr unsigned seed = 13;
    static constexpr const auto& members = saxpy_members;
};

template <class F> class AxpyReal : public ::testing::Test {};
using real_precisions = ::testing::Types<daxpy_t, saxpy_t>;
TYPED_TEST_SUITE(AxpyReal, real_precisions, qvr_test::by_name);

TYPED_TEST(AxpyReal, MatchesItsRoundingBitForBit) {
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) { run_real_table(m, TypeParam::seed); });
}
TYPED_TEST(AxpyReal, SpecialAlphaAndValues) {
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) { run_real_specials(m); });
}
TYPED_TEST(AxpyReal, EmptyCountTouchesNothing) {
    using T = typename TypeParam::real;
    const qvr_int one = 1;
    const T a = T(2);
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        for (qvr_int n : {qvr_int(0), qvr_int(-4)}) m.fn(&n, &a, nullptr, &one, nullptr, &one);
    });
}

// Arrays that end at an inaccessible page, or start right after one; x and y
// fill everything they span.
template <class T, class Fn, class Model>
void run_guarded(const char* name, int width, Fn call, Model model) {
    std::mt19937 rng(5);
    const std::pair<qvr_int, qvr_int> walks[] = {{1, 1}, {-1, -1}, {2, -3}, {-1, 1}, {1, 0}};
    for (qvr_int n = 1; n <= 150; n += (n < 70 ? 1 : 9))
        for (auto [incx, incy] : walks)
            for (auto side : qvr_test::both_guard_sides) {
                placed<T> x(n, incx, width, vector_place::guarded(side), T(0));
                placed<T> y(n, incy, width, vector_place::guarded(side), T(0));
                x.fill([&] { return draw<T>(rng); });
                y.fill([&] { return draw<T>(rng); });
                std::vector<T> xm = x.copy(), ym = y.copy();
                T alpha[2] = {draw<T>(rng), draw<T>(rng)};
                call(n, alpha, x.data(), incx, y.data(), incy);
                model(n, alpha, xm.data(), incx, ym.data(), incy, addr(x.data()), addr(y.data()));
                ASSERT_TRUE(y_is(y, ym)) << name << " n=" << n << " incx=" << incx << " incy=" << incy << " "
                                         << qvr_test::describe(y.place());
            }
}

TYPED_TEST(AxpyReal, StaysWithinItsElements) {
    using T = typename TypeParam::real;
    qvr_test::for_each_runnable(TypeParam::members, [](const real_member<T>& m) {
        run_guarded<T>(
            m.name, 1,
            [&](qvr_int n, const T* a, const T* x, qvr_int ix, T* y, qvr_int iy) { m.fn(&n, a, x, &ix, y, &iy); },
            [&](qvr_int n, const T* a, const T* x, qvr_int ix, T* y, qvr_int iy, uintptr_t, uintptr_t) {
                model_real(m.kind, n, a[0], x, ix, y, iy);
            });
    });
}

// A product whose low bits decide the sum: fused members keep them, the
// others round them away.
TEST(Daxpy, FusedAndSeparateDifferWhereTheProductIsInexact) {
    const double u = std::ldexp(1.0, -27);
    for (const real_member<double>& m : daxpy_members) {
        if (!qvr_test::path_supported(m.tag)) continue;
        for (qvr_int inc : {qvr_int(1), qvr_int(2)}) {
            const qvr_int n = 5;
            std::vector<double> x(size_t(n * inc), 1.0 + u), y(size_t(n * inc), -(1.0 + 2 * u));
            const double a = 1.0 + u;
            m.fn(&n, &a, x.data(), &inc, y.data(), &inc);
            const double want = m.kind == rkind::fused_always ? std::ldexp(1.0, -54) : 0.0;
            for (qvr_int i = 0; i < n; ++i) EXPECT_TRUE(same(y[size_t(i * inc)], want)) << m.name << " inc=" << inc;
        }
    }
}

// ===========================================================================
// Complex members.

template <class T> struct cx {
    T re, im;
};
enum class form { F, A, V, S, D, X };

// One element by a form. nai is the member's -ai (a sign change or 0 - ai).
//   F  fma(-ai, xi, fma(ar, xr, yr)),           fma(ai, xr, fma(ar, xi, yi))
//   A  (ar*xr - ai*xi) + yr,                     (ar*xi + ai*xr) + yi
//   V  (yr + ar*xr) + nai*xi,                    (yi + ar*xi) + ai*xr
//   S  yr + (ar*xr + nai*xi),                    yi + (ar*xi + ai*xr)
//   D  (yr + ar*xr) + nai*xi,                    (yi + ai*xr) + ar*xi
//   X  (yr + nai*xi) + ar*xr,                    (yi + ai*xr) + ar*xi
template <class T> cx<T> apply(form f, T ar, T ai, T nai, cx<T> x, cx<T> y) {
    switch (f) {
    case form::F: return {std::fma(-ai, x.im, std::fma(ar, x.re, y.re)), std::fma(ai, x.re, std::fma(ar, x.im, y.im))};
    case form::A: return {(ar * x.re - ai * x.im) + y.re, (ar * x.im + ai * x.re) + y.im};
    case form::V: return {(y.re + ar * x.re) + nai * x.im, (y.im + ar * x.im) + ai * x.re};
    case form::S: return {y.re + (ar * x.re + nai * x.im), y.im + (ar * x.im + ai * x.re)};
    case form::D: return {(y.re + ar * x.re) + nai * x.im, (y.im + ai * x.re) + ar * x.im};
    default: return {(y.re + nai * x.im) + ar * x.re, (y.im + ai * x.re) + ar * x.im};
    }
}

template <class T>
using cx_fn = void (*)(const qvr_int*, const T*, const T*, const qvr_int*, T*, const qvr_int*);
// Model: n, alpha, x and y (aligned copies), increments, and the addresses the
// member saw (for the members whose rounding depends on alignment).
template <class T>
using cx_model = void (*)(qvr_int, const T*, const T*, qvr_int, T*, qvr_int, uintptr_t, uintptr_t);

template <class T> cx<T> get(const T* p, qvr_int k) { return {p[2 * k], p[2 * k + 1]}; }
template <class T> void put(T* p, qvr_int k, cx<T> v) {
    p[2 * k] = v.re;
    p[2 * k + 1] = v.im;
}
template <class T> bool alpha_zero(const T* a) { return a[0] == T(0) && a[1] == T(0); }
bool unit_pair(qvr_int incx, qvr_int incy) { return (incx == 1 && incy == 1) || (incx == -1 && incy == -1); }

// Every element in logical order by form_of(i).
template <class T, class FormOf>
void sequential(qvr_int n, const T* alpha, T nai, const T* x, qvr_int incx, T* y, qvr_int incy, FormOf form_of) {
    for (qvr_int i = 0; i < n; ++i) {
        const qvr_int ky = at(n, incy, i);
        put(y, ky, apply(form_of(i), alpha[0], alpha[1], nai, get(x, at(n, incx, i)), get(y, ky)));
    }
}

template <class T, form Form, bool ZeroMinus>
void model_uniform(qvr_int n, const T* a, const T* x, qvr_int incx, T* y, qvr_int incy, uintptr_t, uintptr_t) {
    if (n < 1 || alpha_zero(a)) return;
    const T nai = ZeroMinus ? T(0) - a[1] : -a[1];
    sequential(n, a, nai, x, incx, y, incy, [](qvr_int) { return Form; });
}

// caxpy_sse42: both increments 1: pairs by form V, an odd last element by form
// S (the product with -ai added); otherwise form A (the product with ai
// subtracted). S and A agree when rounding to nearest, not in the directed modes.
void model_caxpy_sse42(qvr_int n, const float* a, const float* x, qvr_int incx, float* y, qvr_int incy, uintptr_t,
                       uintptr_t) {
    if (n < 1 || alpha_zero(a)) return;
    const bool unit = incx == 1 && incy == 1;
    sequential(n, a, -a[1], x, incx, y, incy,
               [&](qvr_int i) { return !unit ? form::A : i < n - n % 2 ? form::V : form::S; });
}

// caxpy_sse2 (Peel) and caxpy_cnr: unit stride for both increments 1 or both
// -1, read forward; S for the elements peeled to align y, then of the m left:
// all S when m <= 16, else V for the passes of 16 and the pairs while more than
// 16 (2) remain, S for the last 1 or 2.
template <bool Peel>
void model_caxpy_sse2(qvr_int n, const float* a, const float* x, qvr_int incx, float* y, qvr_int incy, uintptr_t,
                      uintptr_t ya) {
    if (n < 1 || alpha_zero(a)) return;
    const float nai = 0.0f - a[1];
    if (!unit_pair(incx, incy)) {
        sequential(n, a, nai, x, incx, y, incy, [](qvr_int) { return form::S; });
        return;
    }
    qvr_int h = 0;
    if (Peel) h = ya % 8 ? n : (ya % 16 ? 1 : 0);
    h = std::min(h, n);
    const qvr_int m = n - h;
    qvr_int v = 0;  // elements by form V after the head
    if (m > 16) {
        qvr_int rem = m;
        while (rem > 16) v += 16, rem -= 16;
        while (rem > 2) v += 2, rem -= 2;
    }
    sequential(n, a, nai, x, 1, y, 1, [&](qvr_int i) { return i >= h && i - h < v ? form::V : form::S; });
}

// zaxpy_sse42 (and the SSE4.1-class SSSE3 body): both increments 1 form V;
// incy = 0 four partial sums of the inner terms of form S; otherwise S.
void model_zaxpy_sse42(qvr_int n, const double* a, const double* x, qvr_int incx, double* y, qvr_int incy, uintptr_t,
                       uintptr_t) {
    if (n < 1 || alpha_zero(a)) return;
    const double ar = a[0], ai = a[1];
    if (incx == 1 && incy == 1) {
        sequential(n, a, -ai, x, 1, y, 1, [](qvr_int) { return form::V; });
        return;
    }
    if (incy == 0) {
        auto q = [&](qvr_int k) {
            const cx<double> e = get(x, at(n, incx, k));
            return cx<double>{ar * e.re - ai * e.im, ar * e.im + ai * e.re};
        };
        if (n >= 2) {
            double er = y[0], ei = y[1], orr = 0.0, oi = 0.0;
            for (qvr_int k = 0; k + 1 < n; k += 2) {
                const cx<double> q0 = q(k), q1 = q(k + 1);
                er = er + q0.re;
                ei = ei + q0.im;
                orr = orr + q1.re;
                oi = oi + q1.im;
            }
            y[0] = er + orr;
            y[1] = ei + oi;
        }
        if (n % 2) {
            const cx<double> ql = q(n - 1);
            y[0] = y[0] + ql.re;
            y[1] = y[1] + ql.im;
        }
        return;
    }
    sequential(n, a, -ai, x, incx, y, incy, [](qvr_int) { return form::S; });
}

// zaxpy_body_ssse3 (-ai as 0 - ai). Unit stride (both increments 1 or -1, x
// and y 8-byte aligned), read forward: y 16-byte aligned: form V. y at offset
// 8: the first real part S; pairs (imaginary part of k, real part of k + 1) in
// passes of 8 while 8 remain, then 4, 2, 1: x aligned: (V, X) in the passes of
// 8, 4 and 2 and (X, V) in a pass of 1, the last imaginary part S; x at 8:
// (X, X) except (S, S) in a pass of 4, the last imaginary part X. Strided: S.
void model_zaxpy_body_ssse3(qvr_int n, const double* a, const double* x, qvr_int incx, double* y, qvr_int incy,
                            uintptr_t xa, uintptr_t ya) {
    if (n < 1 || alpha_zero(a)) return;
    const double ar = a[0], ai = a[1], nai = 0.0 - ai;
    const bool unit = unit_pair(incx, incy) && xa % 8 == 0 && ya % 8 == 0;
    if (!unit) {
        sequential(n, a, nai, x, incx, y, incy, [](qvr_int) { return form::S; });
        return;
    }
    if (ya % 16 == 0) {
        sequential(n, a, nai, x, 1, y, 1, [](qvr_int) { return form::V; });
        return;
    }
    const bool x0 = xa % 16 == 0;
    std::vector<form> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    re[0] = form::S;
    im[size_t(n - 1)] = x0 ? form::S : form::X;
    const qvr_int pairs = n - 1;
    qvr_int k = 0;
    auto pass = [&](qvr_int count, form fi, form fr) {
        for (qvr_int j = 0; j < count; ++j, ++k) {
            im[size_t(k)] = fi;
            re[size_t(k + 1)] = fr;
        }
    };
    while (pairs - k >= 8) pass(8, x0 ? form::V : form::X, form::X);
    const qvr_int r = pairs - k;
    if (r & 4) x0 ? pass(4, form::V, form::X) : pass(4, form::S, form::S);
    if (r & 2) x0 ? pass(2, form::V, form::X) : pass(2, form::X, form::X);
    if (r & 1) x0 ? pass(1, form::X, form::V) : pass(1, form::X, form::X);
    for (qvr_int i = 0; i < n; ++i) {
        const cx<double> xe = get(x, i), ye = get(y, i);
        y[2 * i] = apply(re[size_t(i)], ar, ai, nai, xe, ye).re;
        y[2 * i + 1] = apply(im[size_t(i)], ar, ai, nai, xe, ye).im;
    }
}

template <class T> struct cx_member {
    const char* name;
    const char* tag;
    cx_fn<T> fn;
    cx_model<T> model;
};

const cx_member<float> caxpy_members[] = {
    {"caxpy_avx512", "avx512", qvr::caxpy_avx512, model_uniform<float, form::F, false>},
    {"caxpy_avx512m", "avx512m", qvr::caxpy_avx512m, model_uniform<float, form::F, false>},
    {"caxpy_avx2", "avx2", qvr::caxpy_avx2, model_uniform<float, form::F, false>},
    {"caxpy_avx", "avx", qvr::caxpy_avx, model_uniform<float, form::A, false>},
    {"caxpy_sse42", "sse42", qvr::caxpy_sse42, model_caxpy_sse42},
    {"caxpy_ssse3", "ssse3", qvr::caxpy_ssse3, model_uniform<float, form::D, true>},
    {"caxpy_body_ssse3", "ssse3", qvr::caxpy_body_ssse3, model_uniform<float, form::D, true>},
    {"caxpy_sse2", "sse2", qvr::caxpy_sse2, model_caxpy_sse2<true>},
    {"caxpy_cnr", "cnr", qvr::caxpy_cnr, model_caxpy_sse2<false>},
};

// On this processor the SSSE3 selector takes the SSSE3 body (the path index is
// not 2 in this process); the probe covers the other choice.
const cx_member<double> zaxpy_members[] = {
    {"zaxpy_avx512", "avx512", qvr::zaxpy_avx512, model_uniform<double, form::F, false>},
    {"zaxpy_avx512m", "avx512m", qvr::zaxpy_avx512m, model_uniform<double, form::F, false>},
    {"zaxpy_avx2", "avx2", qvr::zaxpy_avx2, model_uniform<double, form::F, false>},
    {"zaxpy_avx", "avx", qvr::zaxpy_avx, model_uniform<double, form::A, false>},
    {"zaxpy_sse42", "sse42", qvr::zaxpy_sse42, model_zaxpy_sse42},
    {"zaxpy_sse41_body_ssse3", "ssse3", qvr::zaxpy_sse41_body_ssse3, model_zaxpy_sse42},
    {"zaxpy_body_ssse3", "ssse3", qvr::zaxpy_body_ssse3, model_zaxpy_body_ssse3},
    {"zaxpy_select_ssse3", "ssse3", qvr::zaxpy_select_ssse3, model_zaxpy_body_ssse3},
};

template <class T>
::testing::AssertionResult check_cx(const cx_member<T>& m, qvr_int n, const T* alpha, const placed<T>& x, qvr_int incx,
                                    placed<T>& y, qvr_int incy) {
    std::vector<T> xm = x.copy(), ym = y.copy();
    const uintptr_t xa = addr(x.data()), ya = addr(y.data());
    m.fn(&n, alpha, x.data(), &incx, y.data(), &incy);
    m.model(n, alpha, xm.data(), incx, ym.data(), incy, xa, ya);
    return y_is(y, ym);
}

template <class T> void run_cx_table(const cx_member<T>& m, unsigned seed) {
    std::mt19937 rng(seed);
    for (qvr_int n : counts)
        for (auto [incx, incy] : incs)
            for (int ox : offsets)
                for (int oy : offsets) {
                    placed<T> x = place<T>(n, incx, 2, ox, false, rng), y = place<T>(n, incy, 2, oy, true, rng);
                    const T alpha[2] = {draw<T>(rng), draw<T>(rng)};
                    ASSERT_TRUE(check_cx(m, n, alpha, x, incx, y, incy))
                        << m.name << " " << walk_text(n, incx, incy, ox, oy);
                }
}

// Zeros of both signs (y untouched even with NaN and infinity in x), NaN
// parts, and a purely imaginary alpha against an infinite real part of x.
template <class T> void run_cx_specials(const cx_member<T>& m) {
    std::mt19937 rng(72);
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const T z = T(0);
    const T alphas[][2] = {{z, z}, {-z, -z}, {z, -z}, {nan, z}, {z, nan}, {z, T(1)}, {T(1), z}, {T(-1.5), T(0.75)}};
    const std::pair<qvr_int, qvr_int> walks[] = {{1, 1}, {-1, -1}, {2, -3}, {1, 0}};
    for (const auto& a : alphas)
        for (qvr_int n : {qvr_int(1), qvr_int(3), qvr_int(17), qvr_int(60), qvr_int(130)})
            for (auto [incx, incy] : walks)
                for (int oy : {0, 8}) {
                    placed<T> x = place<T>(n, incx, 2, 0, false, rng), y = place<T>(n, incy, 2, oy, true, rng);
                    x.set(x.index(0), inf);
                    x.set(x.index(n / 2, 1), nan);
                    x.set(x.index(n - 1), -inf);
                    if (n > 2) {
                        // Signed zeros that show how a member forms -ai from ai = +0.
                        x.set(x.index(1), -z);
                        x.set(x.index(1, 1), T(1));
                        y.set(y.index(1), -z);
                        y.set(y.index(1, 1), -z);
                    }
                    const std::vector<T> before = y.copy();
                    ASSERT_TRUE(check_cx(m, n, a, x, incx, y, incy))
                        << m.name << " alpha=(" << a[0] << ", " << a[1] << ") " << walk_text(n, incx, incy, 0, oy);
                    if (alpha_zero(a)) {
                        ASSERT_TRUE(y_is(y, before)) << m.name;
                    }
                    if (std::isnan(a[0]) || std::isnan(a[1])) {
                        // Every addressed element has a NaN part afterwards.
                        for (qvr_int i = 0; i < n; ++i) {
                            ASSERT_TRUE(std::isnan(y.get(y.index(i, 0))) || std::isnan(y.get(y.index(i, 1))))
                                << m.name << " i=" << i;
                        }
                    }
                }
}

// One precision of the complex members: its type, members and the seed of
// its table.
struct caxpy_t {
    using real = float;
    static constexpr const char* name = "caxpy";
    static constexpr unsigned seed = 21;
    static constexpr const auto& members = caxpy_members;
};
struct zaxpy_t {
    using real = double;
    static constexpr const char* name = "zaxpy";
    static constexpr unsigned seed = 23;
    static constexpr const auto& members = zaxpy_members;
};

template <class F> class AxpyComplex : public ::testing::Test {};
using complex_precisions = ::testing::Types<caxpy_t, zaxpy_t>;
TYPED_TEST_SUITE(AxpyComplex, complex_precisions, qvr_test::by_name);

TYPED_TEST(AxpyComplex, MatchesItsFormsBitForBit) {
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) { run_cx_table(m, TypeParam::seed); });
}
TYPED_TEST(AxpyComplex, SpecialAlphaAndValues) {
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) { run_cx_specials(m); });
}
TYPED_TEST(AxpyComplex, EmptyCountTouchesNothing) {
    using T = typename TypeParam::real;
    const qvr_int one = 1;
    const T a[2] = {T(1), T(2)};
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        for (qvr_int n : {qvr_int(0), qvr_int(-1)}) m.fn(&n, a, nullptr, &one, nullptr, &one);
    });
}
TYPED_TEST(AxpyComplex, StaysWithinItsElements) {
    using T = typename TypeParam::real;
    qvr_test::for_each_runnable(TypeParam::members, [](const cx_member<T>& m) {
        run_guarded<T>(
            m.name, 2,
            [&](qvr_int n, const T* a, const T* x, qvr_int ix, T* y, qvr_int iy) { m.fn(&n, a, x, &ix, y, &iy); },
            m.model);
    });
}

// The forms hold in every rounding mode: the directed modes separate a
// subtracted product from an added negated one.
TEST(Caxpy, MatchesItsFormsInDirectedRounding) {
    qvr_test::for_each_runnable(caxpy_members, [](const cx_member<float>& m) {
        for (int mode : {FE_UPWARD, FE_DOWNWARD}) {
            std::fesetround(mode);
            run_cx_table(m, 25);
            std::fesetround(FE_TONEAREST);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << m.name << " in rounding mode " << mode;
                return;
            }
        }
    });
}

// ===========================================================================
// Unit stride against strided walks over the same values: equal bits for
// every member whose rounding is the same on both routes; for the others the
// routes differ (the models above fix how). Both increments -1 equal both
// increments 1 (the unit-stride routes that accept them read forward), except
// in the SSE4.2 caxpy and zaxpy, which take them as a strided walk.
template <class T, class Fn>
void compare_routes(const char* name, int width, Fn fn, bool strided_equal, bool minus_equal) {
    std::mt19937 rng(31);
    for (int oy : {0, 8}) {
        const qvr_int n = 37;
        placed<T> x1 = place<T>(n, 1, width, 0, false, rng), y1 = place<T>(n, 1, width, oy, true, rng);
        placed<T> x2 = place<T>(n, 2, width, 0, false, rng), y2 = place<T>(n, 2, width, oy, true, rng);
        placed<T> ym = place<T>(n, 1, width, oy, true, rng);
        for (qvr_int i = 0; i < n; ++i)
            for (int w = 0; w < width; ++w) {
                x2.set(size_t(2 * i * width + w), x1.get(size_t(i * width + w)));
                y2.set(size_t(2 * i * width + w), y1.get(size_t(i * width + w)));
                ym.set(size_t(i * width + w), y1.get(size_t(i * width + w)));
            }
        const T alpha[2] = {draw<T>(rng), draw<T>(rng)};
        const qvr_int one = 1, two = 2, minus = -1;
        fn(&n, alpha, x1.data(), &one, y1.data(), &one);
        fn(&n, alpha, x2.data(), &two, y2.data(), &two);
        fn(&n, alpha, x1.data(), &minus, ym.data(), &minus);
        bool all_strided = true, all_minus = true;
        for (qvr_int i = 0; i < n; ++i)
            for (int w = 0; w < width; ++w) {
                const T u = y1.get(size_t(i * width + w));
                all_strided = all_strided && same(u, y2.get(size_t(2 * i * width + w)));
                all_minus = all_minus && same(u, ym.get(size_t(i * width + w)));
            }
        EXPECT_EQ(all_strided, strided_equal) << name << " y+" << oy;
        EXPECT_EQ(all_minus, minus_equal) << name << " y+" << oy;
    }
}

TEST(AxpyRoutes, UnitAndStridedDifferOnlyWhereTheFormsDo) {
    qvr_test::for_each_runnable(daxpy_members, [](const real_member<double>& m) {
        compare_routes<double>(m.name, 1, [&](auto... a) { m.fn(a...); }, true, true);
    });
    qvr_test::for_each_runnable(saxpy_members, [](const real_member<float>& m) {
        compare_routes<float>(m.name, 1, [&](auto... a) { m.fn(a...); }, true, true);
    });
    qvr_test::for_each_runnable(caxpy_members, [](const cx_member<float>& m) {
        const std::string name = m.name;
        const bool differs = name == "caxpy_sse42" || name == "caxpy_sse2" || name == "caxpy_cnr";
        compare_routes<float>(m.name, 2, m.fn, !differs, name != "caxpy_sse42");
    });
    qvr_test::for_each_runnable(zaxpy_members, [](const cx_member<double>& m) {
        const std::string name = m.name;
        const bool sse42 = name == "zaxpy_sse42" || name == "zaxpy_sse41_body_ssse3";
        const bool differs = sse42 || name == "zaxpy_body_ssse3" || name == "zaxpy_select_ssse3";
        compare_routes<double>(m.name, 2, m.fn, !differs, !sse42);
    });
}

// ===========================================================================
// Members whose result depends only on the data: the same bits for the same
// values stored 0, 4, 8 and 12 bytes past a 64-byte boundary (doubles only
// 4-byte aligned included).
template <class T, class Fn>
void same_bits_at_every_offset(const char* name, int width, Fn fn) {
    std::mt19937 rng(17);
    const std::pair<qvr_int, qvr_int> walks[] = {{1, 1}, {-1, -1}, {2, -3}, {1, 0}};
    for (qvr_int n : counts)
        for (auto [incx, incy] : walks) {
            placed<T> x0 = place<T>(n, incx, width, 0, false, rng), y0 = place<T>(n, incy, width, 0, true, rng);
            const T alpha[2] = {draw<T>(rng), draw<T>(rng)};
            std::vector<T> ref;
            for (int ox : offsets)
                for (int oy : offsets) {
                    placed<T> x = place<T>(n, incx, width, ox, false, rng), y = place<T>(n, incy, width, oy, true, rng);
                    x.assign(x0.copy());
                    y.assign(y0.copy());
                    fn(&n, alpha, x.data(), &incx, y.data(), &incy);
                    const std::vector<T> got = y.copy();
                    if (ref.empty()) {
                        ref = got;
                        continue;
                    }
                    for (size_t v = 0; v < got.size(); ++v)
                        ASSERT_TRUE(same(got[v], ref[v])) << name << " " << walk_text(n, incx, incy, ox, oy);
                }
        }
}

TEST(AxpyReproducible, SameBitsAtEveryAlignment) {
    same_bits_at_every_offset<double>("daxpy_cnr", 1, qvr::daxpy_cnr);
    same_bits_at_every_offset<float>("saxpy_cnr", 1, qvr::saxpy_cnr);
    same_bits_at_every_offset<float>("caxpy_cnr", 2, qvr::caxpy_cnr);
}

// caxpy_sse2 takes its forms by the alignment of y: with n = 17 and y at
// offset 8 it peels one element and the other 16 take form S, where the
// reproducible member gives elements 0-15 form V.
TEST(CaxpySse2, FormsFollowTheAlignmentOfY) {
    std::mt19937 rng(3);
    const qvr_int n = 17, one = 1;
    int diff_aligned = 0, diff_offset = 0;
    for (int oy : {0, 8}) {
        placed<float> x = place<float>(n, 1, 2, 0, false, rng), ya = place<float>(n, 1, 2, oy, true, rng),
                      yb = place<float>(n, 1, 2, oy, true, rng);
        yb.assign(ya.copy());
        const float alpha[2] = {draw<float>(rng), draw<float>(rng)};
        qvr::caxpy_sse2(&n, alpha, x.data(), &one, ya.data(), &one);
        qvr::caxpy_cnr(&n, alpha, x.data(), &one, yb.data(), &one);
        for (size_t v = 0; v < ya.values(); ++v)
            if (!same(ya.get(v), yb.get(v))) ++(oy ? diff_offset : diff_aligned);
    }
    EXPECT_EQ(diff_aligned, 0);
    EXPECT_GT(diff_offset, 0);
}

// ===========================================================================
// Dispatchers and guarded entries, in child processes: which member answers
// for a code-path index and reproducibility branch, and the guarded entries
// leave the dispatchers unchosen when they return early.

TEST(AxpyDispatch, EachIndexTakesItsMember) {
    const std::vector<std::string> runnable = qvr_test::runnable_paths();
    std::vector<std::string> args = {"dispatch"};
    args.insert(args.end(), runnable.begin(), runnable.end());
    for (const qvr_test::dispatch_row& r : qvr_test::runnable_dispatch_rows()) {
        // What the member gives when called directly, in a process of its own.
        std::vector<std::string> cargs = {"classes", r.member};
        cargs.insert(cargs.end(), runnable.begin(), runnable.end());
        const qvr_test::probe_result want = qvr_test::run_probe("level1_axpy", cargs);
        ASSERT_EQ(want.exit_code, 0) << want.err;
        const qvr_test::probe_result got = qvr_test::run_probe("level1_axpy", args, qvr_test::dispatch_env(r));
        EXPECT_EQ(got.exit_code, 0) << got.err;
        EXPECT_EQ(got.out, want.out) << qvr_test::describe(r);
    }
}

// Index 1 names no path: the first call of a dispatcher prints the
// unsupported-processor message and ends the process with code 1.
TEST(AxpyDispatch, IndexOneEndsTheProcess) {
    const qvr_test::probe_result p =
        qvr_test::run_probe("level1_axpy", {"dispatch", "sse2"}, {{"QVR_DEBUG_CPU_TYPE", std::string("1")}});
    EXPECT_EQ(p.exit_code, 1);
    EXPECT_NE(p.out.find("Vorpa QVR ERROR: CPU 1 is not supported.\n"), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find("daxpy"), std::string::npos) << p.out;
}

TEST(AxpyGuarded, EarlyReturnsDoNotChooseThePath) {
    const qvr_test::probe_result p = qvr_test::run_probe("level1_axpy", {"guarded"});
    EXPECT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(p.out,
              "empty: daxpy unset saxpy unset caxpy unset\n"
              "zero: daxpy unset saxpy unset caxpy unset\n"
              "nan: daxpy set saxpy set caxpy set\n");
}

TEST(ZaxpySelect, TakesTheSse41BodyOnlyOnTheSsse3PathWithSse41) {
    QVR_REQUIRE_PATH("ssse3");  // the probe calls the SSSE3 members directly
    // At index 2 the selector takes the SSE4.1-class body where the processor
    // has SSE4.1 (as the probe sees its processor), elsewhere the SSSE3 body.
    for (const char* debug : {"2", "0"}) {
        const qvr_test::probe_result p =
            qvr_test::run_probe("level1_axpy", {"zselect"}, {{"QVR_DEBUG_CPU_TYPE", std::string(debug)}});
        EXPECT_EQ(p.exit_code, 0) << p.err;
        std::istringstream words(p.out);
        std::string body, sse41;
        words >> body >> sse41;
        const bool has41 = sse41 == "sse4.1";
        EXPECT_TRUE(has41 || sse41 == "no-sse4.1") << p.out;
        EXPECT_EQ(body, std::string(debug) == "2" && has41 ? "sse41" : "ssse3") << "QVR_DEBUG_CPU_TYPE=" << debug;
    }
}

}  // namespace
