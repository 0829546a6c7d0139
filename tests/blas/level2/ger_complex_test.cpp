// Complex rank-one updates (cgerc, cgeru, zgerc, zgeru), every member against
// the element model: a column with y(j) = 0 is skipped; otherwise
// t(j) = alpha * y'(j) (y' conjugated in the conjugated families) in the
// member's multiplier form, and A(i,j) + t(j) * x(i) in its product form --
// or, for a unit-stride x on the paths with their own complex axpy, one call
// of that axpy member per column. Also: huge strides on a reserved mapping
// (gather offsets beyond 32 bits), guard pages, quick returns.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level1/axpy.h"
#include "blas/level1/level1_dispatch.h"
#include "blas/level2/ger.h"
#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/update_model.h"

namespace {

using qvr_test::complex_product;
using qvr_test::cx;
using qvr_test::fused_product;
using qvr_test::nan_rule;
using qvr_test::same_bits;
using qvr_test::separate_product;
using qvr_test::split_factor;

template <class T>
using ger_fn = void (*)(const qvr_int*, const qvr_int*, const T*, const T*, const qvr_int*, const T*, const qvr_int*,
                        T*, const qvr_int*);
template <class T>
using axpy_fn = void (*)(const qvr_int*, const T*, const T*, const qvr_int*, T*, const qvr_int*);

// Multiplier t = prod(y', alpha): "fused on u" splits y' (first), "fused on
// ar" splits alpha (second). Product prod(x, t): "fused on xr" splits x
// (first), "fused on tr" splits t (second).
constexpr complex_product sep = separate_product;
constexpr complex_product on_u = fused_product(split_factor::first);
constexpr complex_product on_ar = fused_product(split_factor::second);
constexpr complex_product on_xr = fused_product(split_factor::first);
constexpr complex_product on_tr = fused_product(split_factor::second);

template <class T>
struct member {
    const char* name;
    const char* tag;
    ger_fn<T> fn;
    bool conj;
    complex_product mult, prod;
    axpy_fn<T> axpy;  // unit-stride x: one call per column; nullptr: always inline
};

#define QVR_C_ROWS_(f, cj)                                                                 \
    {#f "_avx512", "avx512", qvr::f##_avx512, cj, on_u, on_xr, qvr::caxpy_avx512},         \
        {#f "_avx512m", "avx512m", qvr::f##_avx512m, cj, on_u, on_xr, qvr::caxpy_avx512m}, \
        {#f "_avx2", "avx2", qvr::f##_avx2, cj, on_u, on_tr, qvr::caxpy_avx2},             \
        {#f "_avx", "avx", qvr::f##_avx, cj, sep, sep, qvr::caxpy_avx},                    \
        {#f "_sse42", "sse42", qvr::f##_sse42, cj, sep, sep, qvr::caxpy_sse42},            \
        {#f "_ssse3", "ssse3", qvr::f##_ssse3, cj, sep, sep, qvr::caxpy_ssse3},            \
        {#f "_sse2", "sse2", qvr::f##_sse2, cj, sep, sep, nullptr},                        \
        {#f "_cnr", "cnr", qvr::f##_cnr, cj, sep, sep, nullptr}
#define QVR_Z_ROWS_(f, cj, mu)                                                           \
    {#f "_avx512", "avx512", qvr::f##_avx512, cj, mu, on_xr, qvr::zaxpy_avx512},         \
        {#f "_avx512m", "avx512m", qvr::f##_avx512m, cj, mu, on_xr, qvr::zaxpy_avx512m}, \
        {#f "_avx2", "avx2", qvr::f##_avx2, cj, mu, on_xr, qvr::zaxpy_avx2},             \
        {#f "_avx", "avx", qvr::f##_avx, cj, sep, sep, qvr::zaxpy_avx},                  \
        {#f "_sse42", "sse42", qvr::f##_sse42, cj, sep, sep, qvr::zaxpy_sse42},          \
        {#f "_ssse3", "ssse3", qvr::f##_ssse3, cj, sep, sep, qvr::zaxpy_select_ssse3},   \
        {#f "_sse2", "sse2", qvr::f##_sse2, cj, sep, sep, nullptr},                      \
        {#f "_cnr", "cnr", qvr::f##_cnr, cj, sep, sep, nullptr}

const member<float> c_members[] = {QVR_C_ROWS_(cgerc, true), QVR_C_ROWS_(cgeru, false)};
const member<double> z_members[] = {QVR_Z_ROWS_(zgerc, true, on_ar), QVR_Z_ROWS_(zgeru, false, on_u)};

template <class T>
const auto& members_of();
template <>
const auto& members_of<float>() {
    return c_members;
}
template <>
const auto& members_of<double>() {
    return z_members;
}

qvr_int start_of(qvr_int n, qvr_int inc) { return inc < 0 ? (1 - n) * inc : 0; }

// The family's call on the element model (values interleaved re, im).
template <class T>
void ger_model(const member<T>& mb, qvr_int m, qvr_int n, cx<T> alpha, const T* x, qvr_int incx, const T* y,
               qvr_int incy, T* a, qvr_int lda) {
    if (m == 0 || n <= 0 || qvr_test::is_zero(alpha)) return;
    const qvr_int one = 1;
    for (qvr_int j = 0; j < n; ++j) {
        const cx<T> yj = qvr_test::load_cx(y, start_of(n, incy) + j * incy);
        if (qvr_test::is_zero(yj)) continue;
        const cx<T> t = mb.mult(mb.conj ? qvr_test::conj(yj) : yj, alpha);
        T* col = a + 2 * j * lda;
        if (incx == 1 && mb.axpy) {
            const T tt[2] = {t.re, t.im};
            mb.axpy(&m, tt, x, &one, col, &one);
            continue;
        }
        for (qvr_int i = 0; i < m; ++i) {
            const cx<T> p = mb.prod(qvr_test::load_cx(x, start_of(m, incx) + i * incx), t);
            const cx<T> e = qvr_test::add(qvr_test::load_cx(col, i), p);
            col[2 * i] = e.re;
            col[2 * i + 1] = e.im;
        }
    }
}

template <class T>
struct rng {
    uint64_t s;
    explicit rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    T next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const T v = T(double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52));
        return v == T(0) ? T(0.5) : v;
    }
};

template <class T>
struct store {
    std::vector<T> raw;
    T* p;
    store(std::size_t values, std::size_t off_values, T fill) : raw(values + off_values + 64 / sizeof(T), fill) {
        const auto addr = reinterpret_cast<std::uintptr_t>(raw.data());
        p = raw.data() + ((64 - addr % 64) % 64) / sizeof(T) + off_values;
    }
};

// Elements (complex) that a vector of len with increment inc spans.
std::size_t span(qvr_int len, qvr_int inc) {
    return len <= 0 ? 1 : std::size_t(1 + (len - 1) * (inc < 0 ? -inc : inc));
}

struct incs {
    qvr_int x, y;
};
constexpr incs increment_pairs[] = {{1, 1}, {3, 1}, {-1, 1}, {0, 1}, {1, 3}, {1, -1}, {1, 0}, {3, -1}, {-1, 3}};
constexpr qvr_int row_counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 25, 31, 33, 64, 65};
constexpr qvr_int column_counts[] = {1, 2, 3, 4, 5, 7, 9};

template <class T>
void check_case(const member<T>& mb, qvr_int m, qvr_int n, cx<T> alpha, qvr_int incx, qvr_int incy, int zeros,
                std::size_t a_off, uint64_t seed) {
    rng<T> r(seed);
    const qvr_int lda = (m % 2 == 0) ? m + 1 : m + 2;  // odd
    const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
    store<T> x(2 * span(m, incx), 0, nan);
    store<T> y(2 * span(n, incy), 0, nan);
    for (std::size_t k = 0; k < 2 * span(m, incx); ++k) x.p[k] = r.next();
    for (std::size_t k = 0; k < 2 * span(n, incy); ++k) y.p[k] = r.next();
    if (zeros) {
        // Zeros (of either sign) inside the first group of four and after the
        // groups, facing an infinity and a NaN in x.
        auto zero = [&](qvr_int j, T re, T im) {
            y.p[2 * (start_of(n, incy) + j * incy)] = re;
            y.p[2 * (start_of(n, incy) + j * incy) + 1] = im;
        };
        if (n >= 2) zero(1, T(0), -T(0));
        if (n >= 5) zero(n - 1, -T(0), T(0));
        x.p[2 * start_of(m, incx)] = inf;
        if (m >= 2) x.p[2 * (start_of(m, incx) + incx) + 1] = nan;
    }
    const std::size_t a_values = std::size_t(2 * lda * n);
    store<T> a(a_values, a_off, T(-77));
    for (std::size_t k = 0; k < a_values; ++k) a.p[k] = (qvr_int(k / 2) % lda) < m ? r.next() : T(-55);
    std::vector<T> want(a.raw);
    ger_model(mb, m, n, alpha, x.p, incx, y.p, incy, want.data() + (a.p - a.raw.data()), lda);
    const T al[2] = {alpha.re, alpha.im};
    mb.fn(&m, &n, al, x.p, &incx, y.p, &incy, a.p, &lda);
    for (std::size_t k = 0; k < want.size(); ++k)
        if (!same_bits(a.raw[k], want[k], nan_rule::any)) {
            ADD_FAILURE() << mb.name << " m=" << m << " n=" << n << " alpha=(" << alpha.re << "," << alpha.im
                          << ") incx=" << incx << " incy=" << incy << " zeros=" << zeros << " offset=" << a_off
                          << ": value " << (qvr_int(k) - (a.p - a.raw.data())) << " is " << a.raw[k] << ", want "
                          << want[k];
            return;
        }
}

template <class T>
class GerComplex : public ::testing::Test {};
using complex_types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GerComplex, complex_types);

// Every member against the model over the tables of sizes, increments, alpha
// classes (one, (1, -0), general, a NaN part), zeros in y, conjugation (the
// two families), A at each 8-byte offset class and odd lda.
TYPED_TEST(GerComplex, MatchesModel) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const cx<T> alphas[] = {{T(1), T(0)}, {T(1), -T(0)}, {T(0.75), T(-0.625)}, {nan, T(0)}};
    constexpr std::size_t offsets = 16 / sizeof(T);  // in values: 8-byte steps for float pairs too
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        uint64_t seed = 1;
        for (qvr_int m : row_counts)
            for (qvr_int n : column_counts)
                for (const incs& inc : increment_pairs)
                    for (const cx<T>& alpha : alphas)
                        for (int zeros : {0, 1}) {
                            const std::size_t off = sizeof(T) == 4 ? 2 * (seed % 2) : seed % offsets;
                            check_case(mb, m, n, alpha, inc.x, inc.y, zeros, off, seed);
                            ++seed;
                            if (::testing::Test::HasFailure()) return;
                        }
    });
}

// Quick returns: m or n zero, alpha zero of either sign read nothing (the
// operands on a guard page); negative sizes write nothing.
TYPED_TEST(GerComplex, QuickReturnsTouchNothing) {
    using T = TypeParam;
    struct quick {
        qvr_int m, n;
        T ar, ai;
        bool reads;  // alpha, x and y may be read; A must not be touched
    };
    const quick cases[] = {{0, 3, T(1), T(0), false},  {3, 0, T(1), T(0), false}, {3, 3, -T(0), T(0), false},
                           {3, 3, T(0), -T(0), false}, {-3, 2, T(1), T(0), true}, {2, -1, T(1), T(0), true},
                           {2, -5, T(1), T(0), true}};
    qvr_test::guarded_buffer none(0);
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        for (const quick& q : cases) {
            std::vector<T> v(16, T(1));
            const T al[2] = {q.ar, q.ai};
            const qvr_int inc = 1, lda = 4;
            const T* vec = q.reads ? v.data() : none.as<T>();
            const T* alpha = q.reads || (q.m != 0 && q.n != 0) ? al : none.as<T>();
            mb.fn(&q.m, &q.n, alpha, vec, &inc, vec, &inc, none.as<T>(), &lda);
        }
    });
}

// A, x and y tight against guard pages: no access beyond the m rows of the
// last column, masked and gathered tails included.
TYPED_TEST(GerComplex, GuardPages) {
    using T = TypeParam;
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        for (auto side : qvr_test::both_guard_sides)
            for (qvr_int m : {1, 7, 8, 9, 15, 16, 17, 31})
                for (qvr_int n : {1, 4, 5})
                    for (qvr_int incx : {1, 2, -3}) {
                        const qvr_int lda = m + 1, incy = 2;
                        const std::size_t a_values = std::size_t(2 * (lda * (n - 1) + m));
                        qvr_test::guarded_buffer ab(a_values * sizeof(T), side);
                        qvr_test::guarded_buffer xb(2 * span(m, incx) * sizeof(T), side);
                        qvr_test::guarded_buffer yb(2 * span(n, incy) * sizeof(T), side);
                        rng<T> r(uint64_t(m * 31 + n));
                        for (std::size_t k = 0; k < a_values; ++k) ab.as<T>()[k] = r.next();
                        for (std::size_t k = 0; k < 2 * span(m, incx); ++k) xb.as<T>()[k] = r.next();
                        for (std::size_t k = 0; k < 2 * span(n, incy); ++k) yb.as<T>()[k] = r.next();
                        std::vector<T> want(ab.as<T>(), ab.as<T>() + a_values);
                        const cx<T> alpha = {T(-0.875), T(0.25)};
                        const T al[2] = {alpha.re, alpha.im};
                        ger_model(mb, m, n, alpha, xb.as<T>(), incx, yb.as<T>(), incy, want.data(), lda);
                        mb.fn(&m, &n, al, xb.as<T>(), &incx, yb.as<T>(), &incy, ab.as<T>(), &lda);
                        ASSERT_TRUE(qvr_test::same_values<T>(ab.as<T>(), want.data(), a_values))
                            << mb.name << " m=" << m << " n=" << n << " incx=" << incx;
                    }
    });
}

// Strides of 2^31 bytes and more between x elements (and strides whose
// farthest gather lane passes 2^31 bytes) on a reserved mapping of which
// only the elements read are touched: every row takes its own x(i).
TYPED_TEST(GerComplex, HugeStrides) {
    using T = TypeParam;
    const qvr_int esize = 2 * sizeof(T);
    const qvr_int big = (qvr_int(1) << 31) / esize;  // 2^31 bytes between elements
    const qvr_int strides[] = {big / 8, big, big + 1, -big};
    for (qvr_int incx : strides) {
        const qvr_int m = 17;
        const std::size_t bytes = std::size_t(span(m, incx) * esize);
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(MAP_FAILED, map) << "cannot reserve " << bytes << " bytes";
        T* x = static_cast<T*>(map);
        for (qvr_int i = 0; i < m; ++i) {
            T* e = x + 2 * (start_of(m, incx) + i * incx);
            e[0] = T(i + 1);
            e[1] = T(0.5) * T(i + 1);
        }
        qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
            const qvr_int n = 3, incy = 1, lda = m;
            rng<T> r(5);
            std::vector<T> y(6), a(size_t(2 * lda * n));
            for (T& e : y) e = r.next();
            for (T& e : a) e = r.next();
            std::vector<T> want(a);
            const cx<T> alpha = {T(0.5), T(-0.25)};
            const T al[2] = {alpha.re, alpha.im};
            ger_model(mb, m, n, alpha, x, incx, y.data(), incy, want.data(), lda);
            mb.fn(&m, &n, al, x, &incx, y.data(), &incy, a.data(), &lda);
            EXPECT_TRUE(qvr_test::same_values<T>(a.data(), want.data(), a.size())) << mb.name << " incx=" << incx;
        });
        munmap(map, bytes);
    }
}

// The reproducible and SSE2 members give the same bits (one order of
// operations, whatever the alignment of A); moving A by 8 bytes changes
// nothing.
TYPED_TEST(GerComplex, ReproducibleMatchesSse2AtAnyAlignment) {
    using T = TypeParam;
    for (bool conj : {true, false}) {
        const member<T>* sse2 = nullptr;
        const member<T>* cnr = nullptr;
        for (const auto& mb : members_of<T>())
            if (mb.conj == conj) {
                if (std::string(mb.tag) == "sse2") sse2 = &mb;
                if (std::string(mb.tag) == "cnr") cnr = &mb;
            }
        ASSERT_TRUE(sse2 && cnr);
        for (qvr_int m : {1, 2, 7, 8, 9})
            for (qvr_int n = 1; n <= 9; ++n) {
                const qvr_int lda = m + 1, inc = 1;
                rng<T> r(uint64_t(m * 10 + n));
                std::vector<T> x(size_t(2 * m)), y(size_t(2 * n)), a0(size_t(2 * lda * n));
                for (auto* v : {&x, &y, &a0})
                    for (T& e : *v) e = r.next();
                if (n >= 2) y[2] = y[3] = T(0);
                if (n >= 6) y[10] = y[11] = T(0);
                const T al[2] = {T(0.5), T(1.5)};
                std::vector<T> got[3];
                int k = 0;
                for (std::size_t shift : {std::size_t(0), 8 / sizeof(T)})
                    for (const member<T>* mb : {sse2, cnr}) {
                        if (shift && mb == cnr) continue;
                        store<T> a(a0.size(), shift, T(0));
                        std::memcpy(a.p, a0.data(), a0.size() * sizeof(T));
                        mb->fn(&m, &n, al, x.data(), &inc, y.data(), &inc, a.p, &lda);
                        got[k++].assign(a.p, a.p + a0.size());
                    }
                EXPECT_EQ(got[0], got[1]) << "m=" << m << " n=" << n;
                EXPECT_EQ(got[0], got[2]) << "m=" << m << " n=" << n;
            }
    }
}

}  // namespace
