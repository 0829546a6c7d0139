// Index searches, the scan that every member runs first: without a NaN the
// index is the first position of the extreme magnitude, whatever the path,
// however the vector lies and wherever the scan's vectors, blocks and groups
// begin and end; a NaN anywhere hands the call to the path's plan of steps
// and segments (whose own rules iamax_test.cpp holds), so the scan's answer
// must never survive one. The cases put the extreme (or a NaN) on and around
// every boundary the scan has: the first vector, which overlaps the aligned
// vectors after it, groups of four vectors, blocks of 64 vectors, and the last
// vector, which overlaps the one before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level1/level1_dispatch.h"
#include "common/members.h"
#include "common/placed_vector.h"

namespace {

using qvr_test::vector_place;
using ffn = qvr_int (*)(const qvr_int*, const float*, const qvr_int*);
using dfn = qvr_int (*)(const qvr_int*, const double*, const qvr_int*);

struct search_member {
    const char* tag;
    const char* name;
    ffn f;  // single or complex single
    dfn d;  // double
    bool cplx, largest;
};

#define QVR_SEARCH_ROWS(t)                                                      \
    {#t, "isamax_" #t, qvr::isamax_##t, nullptr, false, true},                  \
        {#t, "isamin_" #t, qvr::isamin_##t, nullptr, false, false},             \
        {#t, "icamax_" #t, qvr::icamax_##t, nullptr, true, true},               \
        {#t, "icamin_" #t, qvr::icamin_##t, nullptr, true, false},              \
        {#t, "idamax_" #t, nullptr, qvr::idamax_##t, false, true}
const search_member members[] = {QVR_SEARCH_ROWS(avx512), QVR_SEARCH_ROWS(avx512m), QVR_SEARCH_ROWS(avx2),
                                 QVR_SEARCH_ROWS(avx),    QVR_SEARCH_ROWS(sse42),   QVR_SEARCH_ROWS(ssse3),
                                 QVR_SEARCH_ROWS(sse2),   QVR_SEARCH_ROWS(cnr)};
#undef QVR_SEARCH_ROWS

// Lengths around one, four and eight vectors of every width, groups and
// blocks of the widest, and a few blocks more.
const qvr_int lengths[] = {2,   3,   4,   5,   6,   8,   9,   10,  12,  16,  17,  18,  20,  24,   31,   33,
                           34,  40,  65,  66,  67,  129, 130, 131, 257, 258, 259, 513, 514, 1025, 1026, 1027,
                           1029, 2051, 4099};

// Positions (1-based) on and around the scan's boundaries for a vector of n.
std::vector<qvr_int> positions(qvr_int n) {
    std::vector<qvr_int> q;
    for (qvr_int k = 1; k <= n && k <= 36; ++k) q.push_back(k);
    for (qvr_int b = 8; b < n; b *= 2)
        for (qvr_int m : {b, 3 * b / 2})
            for (qvr_int d = -1; d <= 2; ++d)
                if (m + d > 36 && m + d <= n) q.push_back(m + d);
    for (qvr_int k = n - 17 > 36 ? n - 17 : 37; k <= n; ++k) q.push_back(k);
    return q;
}

// The rules without a NaN: the first position of the extreme magnitude.
template <class T>
qvr_int first_extreme(const std::vector<T>& mag, bool largest) {
    qvr_int r = 0;
    for (qvr_int k = 1; k < static_cast<qvr_int>(mag.size()); ++k)
        if (largest ? mag[k] > mag[r] : mag[k] < mag[r]) r = k;
    return r + 1;
}

// A vector of n elements of the member's type in placed storage (NaN around
// and between the elements, so that a stray read shows), every element set
// from its magnitude: a complex element splits it as (m/2, -m/2), exactly.
template <class T>
struct subject {
    const search_member& m;
    qvr_int n, inc;
    qvr_test::placed_vector<T> x;
    subject(const search_member& mem, qvr_int n_, qvr_int inc_, std::size_t off)
        : m(mem), n(n_), inc(inc_),
          x(n_, inc_, mem.cplx ? 2 : 1, vector_place::at_offset(off), std::numeric_limits<T>::quiet_NaN()) {}
    void put(qvr_int k, T re, T im = 0) {  // element k, 1-based
        x.set(x.index(k - 1, 0), re);
        if (m.cplx) x.set(x.index(k - 1, 1), im);
    }
    void put_mag(qvr_int k, T mag) { m.cplx ? put(k, mag / 2, -mag / 2) : put(k, (k % 2) ? mag : -mag); }
    T mag(qvr_int k) const {
        const T re = x.get(x.index(k - 1, 0));
        return m.cplx ? static_cast<T>(std::fabs(re) + std::fabs(x.get(x.index(k - 1, 1)))) : std::fabs(re);
    }
    std::vector<T> mags() const {
        std::vector<T> v(static_cast<std::size_t>(n));
        for (qvr_int k = 1; k <= n; ++k) v[static_cast<std::size_t>(k - 1)] = mag(k);
        return v;
    }
    qvr_int run() const {
        if constexpr (sizeof(T) == 4)
            return m.f(&n, x.data(), &inc);
        else
            return m.d(&n, x.data(), &inc);
    }
    std::string where(std::size_t off) const {
        return std::string(m.name) + " n=" + std::to_string(n) + " inc=" + std::to_string(inc) +
               " offset=" + std::to_string(off);
    }
};

template <class T>
void first_extreme_cases(const search_member& m) {
    const T base = 1, beats = m.largest ? T(2) : T(0.5);
    for (qvr_int n : lengths)
        for (qvr_int inc : {1, 2, 3})
            for (std::size_t off = 0; off < 64; off += sizeof(T)) {
                if (inc != 1 && (off % 16 != 0 || n > 600)) continue;
                if (n > 100 && off % 16 != 0 && off != 4) continue;
                subject<T> s(m, n, inc, off);
                for (qvr_int k = 1; k <= n; ++k) s.put_mag(k, base);
                ASSERT_EQ(s.run(), 1) << s.where(off) << " all equal";
                const std::vector<qvr_int> qs = positions(n);
                for (qvr_int q : qs) {
                    // One element beats the rest; then a second, equal one after it.
                    s.put_mag(q, beats);
                    ASSERT_EQ(s.run(), q) << s.where(off) << " extreme at " << q;
                    for (qvr_int q2 : {q + 1, q + 7, q + 16, q + 64, q + 255, q + 1024, n}) {
                        if (q2 <= q || q2 > n) continue;
                        s.put_mag(q2, beats);
                        ASSERT_EQ(s.run(), q) << s.where(off) << " equal extremes at " << q << " and " << q2;
                        s.put_mag(q2, base);
                    }
                    s.put_mag(q, base);
                }
                // Every element a new extreme, then none after the first.
                for (qvr_int k = 1; k <= n; ++k) s.put_mag(k, m.largest ? T(k) : T(n + 1 - k));
                ASSERT_EQ(s.run(), n) << s.where(off) << " each beats the last";
                for (qvr_int k = 1; k <= n; ++k) s.put_mag(k, m.largest ? T(n + 1 - k) : T(k));
                ASSERT_EQ(s.run(), 1) << s.where(off) << " none beats the first";
            }
}

// Magnitudes that tie or order only by their own rounding, signed zeros,
// infinities and denormals, placed at every position of short vectors and
// on the boundaries of long ones.
template <class T>
void special_value_cases(const search_member& m) {
    const T inf = std::numeric_limits<T>::infinity(), den = std::numeric_limits<T>::denorm_min();
    const T big = std::numeric_limits<T>::max();
    struct pair_t {
        T re, im;
    };
    // (fill, special): the special element against a vector of fills.
    const pair_t cases[][2] = {
        {{T(0.0), T(-0.0)}, {T(-0.0), T(0.0)}},   // zeros of both signs tie
        {{T(1), T(0)}, {inf, T(0)}},              // infinity beats everything
        {{-inf, T(0)}, {inf, T(0)}},              // infinities of both signs tie
        {{T(0), T(0)}, {den, T(0)}},              // the smallest denormal beats zero
        {{den, T(0)}, {2 * den, T(0)}},           // denormals order
        {{big, T(0)}, {big, big}},                // a complex sum that overflows to infinity
        {{inf, T(0)}, {big, big}},                // ... ties with an infinite part
        {{T(1), T(0)}, {T(1), std::numeric_limits<T>::epsilon() / 4}},  // 1 + tiny rounds to 1: a tie
        {{T(3), T(4)}, {T(0), T(6)}},             // |re| + |im| (7) beats the larger modulus (6)
    };
    for (const auto& c : cases)
        for (qvr_int n : {qvr_int(2), qvr_int(5), qvr_int(9), qvr_int(18), qvr_int(37), qvr_int(70), qvr_int(1030)})
            for (std::size_t off : {std::size_t(0), std::size_t(8)}) {
                subject<T> s(m, n, 1, off);
                for (qvr_int k = 1; k <= n; ++k) s.put(k, c[0].re, c[0].im);
                for (qvr_int q : positions(n)) {
                    s.put(q, c[1].re, c[1].im);
                    ASSERT_EQ(s.run(), first_extreme(s.mags(), m.largest))
                        << s.where(off) << " special " << c[1].re << "," << c[1].im << " at " << q << " among "
                        << c[0].re << "," << c[0].im;
                    s.put(q, c[0].re, c[0].im);
                }
            }
}

template <class T>
void nan_cases(const search_member& m) {
    for (qvr_int n : lengths)
        for (qvr_int inc : {1, 3})
            for (std::size_t off : {std::size_t(0), std::size_t(sizeof(T)), std::size_t(40)}) {
                if (inc != 1 && (off != 0 || n > 600)) continue;
                subject<T> s(m, n, inc, off);
                for (qvr_int k = 1; k <= n; ++k) s.put_mag(k, T(1));
                for (qvr_int q : positions(n)) {
                    if (q < 2) continue;
                    // A NaN among equal magnitudes: a step takes it (and the
                    // element after it), a segment makes it a candidate; every
                    // plan answers at or after it, the scan alone would say 1.
                    for (int part = 0; part < (m.cplx ? 2 : 1); ++part) {
                        s.x.set(s.x.index(q - 1, part), std::numeric_limits<T>::quiet_NaN());
                        const qvr_int got = s.run();
                        EXPECT_TRUE(got >= q && got <= n) << s.where(off) << " NaN at " << q << " part " << part
                                                          << ": " << got;
                        if (::testing::Test::HasFailure()) return;
                        s.put_mag(q, T(1));
                    }
                }
            }
}

template <class Body>
void for_each_member(Body body) {
    qvr_test::for_each_runnable(members, [&](const search_member& m) {
        if (m.d)
            body(m, double{});
        else
            body(m, float{});
    });
}

TEST(SearchScan, FindsTheFirstExtremeWithoutNaNs) {
    for_each_member([](const search_member& m, auto t) { first_extreme_cases<decltype(t)>(m); });
}

TEST(SearchScan, OrdersSpecialMagnitudesByTheRules) {
    for_each_member([](const search_member& m, auto t) { special_value_cases<decltype(t)>(m); });
}

TEST(SearchScan, NeverKeepsItsAnswerPastANaN) {
    for_each_member([](const search_member& m, auto t) { nan_cases<decltype(t)>(m); });
}

}  // namespace
