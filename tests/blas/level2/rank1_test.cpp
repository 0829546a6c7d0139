// GEMM with inner dimension one (C := beta * C + alpha * a * b^T), every
// member of both precisions against the element model: the branches chosen
// from alpha and beta, the rounding of each member (every product rounded, or
// fused), any row of any column length, C at every 16-byte phase (and off its
// element's alignment), nothing touched outside the m rows of each column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/gemm_rank1_members.h"
#include "common/bits.h"
#include "common/guard_page.h"
#include "common/members.h"

namespace {

using namespace gemm_rank1_test;
using qvr_test::nan_rule;
using qvr_test::same_bits;

template <class T> class GemmRank1 : public ::testing::Test {};
using elements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GemmRank1, elements);

// Full-mantissa values in [-2, 2) from a small generator.
template <class T> struct values {
    std::uint64_t s;
    explicit values(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 7) {}
    T next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return T(std::int64_t(s >> 11) - (std::int64_t(1) << 52)) / T(std::int64_t(1) << 51);
    }
};

template <class T> constexpr T nan_v = std::numeric_limits<T>::quiet_NaN();
template <class T> constexpr T inf_v = std::numeric_limits<T>::infinity();

// C at `off` bytes past a 64-byte boundary, with 64 bytes of margin on both
// sides that must keep their filler.
struct placed_c {
    std::vector<unsigned char> store;
    unsigned char *data;
    std::size_t bytes;
    placed_c(std::size_t bytes_, std::size_t off) : store(bytes_ + 256, 0xA5), bytes(bytes_) {
        const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(store.data());
        data = store.data() + 64 + (64 - p % 64) % 64 + off;
    }
    bool margins_untouched() const {
        for (const unsigned char *q = store.data(); q < store.data() + store.size(); ++q)
            if ((q < data || q >= data + bytes) && *q != 0xA5) return false;
        return true;
    }
};

// The tables: alpha and beta classes, increments 1 and 3, the row
// counts round every step and mask of every member, 1 to 9 columns with
// zeros in b inside and after the groups of four columns, C at each 16-byte
// phase and off the element's alignment, an odd ldc above m. Infinities in a
// meet the zero b(j) (NaN, the column is still computed); NaN and infinity in
// C meet beta 0 (cleared) and the scalings.
TYPED_TEST(GemmRank1, MatchesTheModelOverTheTables) {
    using T = TypeParam;
    const T alphas[] = {T(0), -T(0), T(1), nan_v<T>, T(-0.7109375) + T(1) / T(3)};
    const T betas[] = {T(0), -T(0), T(1), nan_v<T>, T(1.2109375) + T(1) / T(7)};
    const qvr_int ms[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 25, 31, 33, 64, 65};
    const qvr_int ns[] = {1, 2, 3, 5, 9};
    const std::vector<std::size_t> offsets =
        sizeof(T) == 8 ? std::vector<std::size_t>{0, 8, 4} : std::vector<std::size_t>{0, 4, 8, 12, 2};
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T> &mb) {
        for (qvr_int inc : {1, 3})
            for (qvr_int m : ms)
                for (qvr_int n : ns) {
                    const qvr_int ldc = m % 2 == 0 ? m + 1 : m + 2;
                    values<T> gen(std::uint64_t(m * 131 + n * 7 + inc));
                    std::vector<T> a(m * inc + 1), b(n * inc + 1), c0(ldc * n);
                    for (T &v : a) v = gen.next();
                    for (T &v : b) v = gen.next();
                    for (T &v : c0) v = gen.next();
                    a[(m / 2) * inc] = inf_v<T>;
                    b[inc] = T(0);      // inside the first group of four
                    if (n == 9) b[8 * inc] = T(0);  // after the last group
                    for (qvr_int q = 0; q < ldc * n; q += 5) c0[q] = nan_v<T>;
                    c0[ldc * n - 1 - (ldc - m)] = -inf_v<T>;
                    for (std::size_t oi = 0; oi < offsets.size(); ++oi)
                        for (T alpha : alphas)
                            for (T beta : betas) {
                                std::vector<T> want = c0;
                                qvr_test::update::real_k1(m, n, alpha, a.data(), inc, b.data(), inc, beta,
                                                          want.data(), ldc, rule_for(mb, beta));
                                placed_c pc(c0.size() * sizeof(T), offsets[oi]);
                                std::memcpy(pc.data, c0.data(), pc.bytes);
                                call(mb, m, n, alpha, a.data(), inc, b.data(), inc, beta,
                                     reinterpret_cast<T *>(pc.data), ldc);
                                std::vector<T> got(c0.size());
                                std::memcpy(got.data(), pc.data, pc.bytes);
                                ASSERT_TRUE(pc.margins_untouched()) << mb.name << " m " << m << " n " << n;
                                for (qvr_int q = 0; q < ldc * n; ++q)
                                    ASSERT_TRUE(
                                        same_bits(got[q], want[q], q % ldc < m ? nan_rule::any : nan_rule::exact))
                                        << mb.name << " m " << m << " n " << n << " inc " << inc << " ldc " << ldc
                                        << " C at +" << offsets[oi] << " alpha " << alpha << " beta " << beta
                                        << " row " << q % ldc << " column " << q / ldc << ": " << got[q]
                                        << " want " << want[q];
                            }
                }
    });
}

// The edge cases, each on every member: what is read, what is written, what
// propagates.
TYPED_TEST(GemmRank1, EdgeCases) {
    using T = TypeParam;
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T> &mb) {
        // m or n at most 0: no scalar, no vector, no C (all inaccessible).
        qvr_test::guarded_buffer none(0);
        T *nowhere = none.as<T>();
        const qvr_int one = 1;
        for (qvr_int m : {0, -1, 3})
            for (qvr_int n : {0, -2, 3}) {
                if (m > 0 && n > 0) continue;
                mb.fn("N", "N", &m, &n, nowhere, nowhere, &one, nowhere, &one, nowhere, nowhere, &one, 1, 1);
            }
        // alpha 0 (and -0) with beta 1: neither a, b nor C is touched.
        for (T alpha : {T(0), -T(0)}) {
            const T beta = T(1);
            const qvr_int m = 17, n = 3;
            mb.fn("N", "N", &m, &n, &alpha, nowhere, &one, nowhere, &one, &beta, nowhere, &m, 1, 1);
        }
        // alpha 0 with beta 0 or -0: +0 everywhere, NaN and infinity included;
        // a and b are not read.
        for (T alpha : {T(0), -T(0)})
            for (T beta : {T(0), -T(0)})
                for (qvr_int m : {1, 7, 12, 13, 24, 25, 40}) {
                    const qvr_int n = 3, ldc = m + 1;
                    std::vector<T> c(ldc * n, nan_v<T>);
                    for (qvr_int q = 1; q < ldc * n; q += 3) c[q] = -inf_v<T>;
                    const std::vector<T> c0 = c;
                    mb.fn("N", "N", &m, &n, &alpha, nowhere, &one, nowhere, &one, &beta, c.data(), &ldc, 1, 1);
                    for (qvr_int q = 0; q < ldc * n; ++q)
                        ASSERT_TRUE(same_bits(c[q], q % ldc < m ? T(0) : c0[q], nan_rule::exact))
                            << mb.name << " m " << m << " row " << q % ldc;
                }
        // alpha nonzero with beta 0 or -0: C is overwritten, its NaNs too.
        // alpha NaN: NaN everywhere. beta NaN: NaN everywhere. b(j) 0 with
        // infinity in a: NaN in that row.
        const qvr_int m = 19, n = 2;
        std::vector<T> a(m, T(0.5)), b(n, T(2));
        for (T beta : {T(0), -T(0)}) {
            std::vector<T> c(m * n, nan_v<T>);
            call(mb, m, n, T(3), a.data(), 1, b.data(), 1, beta, c.data(), m);
            for (T v : c) ASSERT_TRUE(same_bits(v, T(3))) << mb.name;
        }
        for (T beta : {T(0), T(1), T(2)}) {
            std::vector<T> c(m * n, T(1));
            call(mb, m, n, nan_v<T>, a.data(), 1, b.data(), 1, beta, c.data(), m);
            for (T v : c) ASSERT_TRUE(std::isnan(v)) << mb.name << " alpha NaN beta " << beta;
        }
        for (T alpha : {T(0), T(1)}) {
            std::vector<T> c(m * n, T(1));
            call(mb, m, n, alpha, a.data(), 1, b.data(), 1, nan_v<T>, c.data(), m);
            for (T v : c) ASSERT_TRUE(std::isnan(v)) << mb.name << " beta NaN alpha " << alpha;
        }
        for (qvr_int inc : {1, 3}) {
            std::vector<T> as(m * inc, T(0.5)), bz = {T(0), T(1)}, c(m * n, T(1));
            as[5 * inc] = inf_v<T>;
            call(mb, m, n, T(1), as.data(), inc, bz.data(), 1, T(1), c.data(), m);
            for (qvr_int i = 0; i < m; ++i) {
                ASSERT_EQ(std::isnan(c[i]), i == 5) << mb.name << " b 0 column, row " << i;
                ASSERT_EQ(std::isinf(c[i + m]), i == 5) << mb.name << " b 1 column, row " << i;
            }
        }
    });
}

// With e the gap between 1 and the next number and u = 1 + e, u*u = 1 + 2e + e^2
// rounds to 1 + 2e. Beta 1, a = b = u, C = -(1 + 2e): the fused members add
// t*a with one rounding and keep e^2 (2^-104 in double), the separate ones
// store 0. General beta u, C = u, t*a = -(1 + 2e): the fused members take
// beta*C unrounded and keep e^2, the separate ones store 0. General beta 2,
// C = -(1 + 2e)/2, a = b = u: every member rounds t*a first and stores 0.
// In every row of every column length, contiguous and strided.
TYPED_TEST(GemmRank1, FusedKeepsWhatSeparateRoundsAway) {
    using T = TypeParam;
    const int digits = std::numeric_limits<T>::digits - 1;
    const T e = std::ldexp(T(1), -digits), u = T(1) + e, v = -(T(1) + 2 * e);
    struct example {
        T a, b, beta, c;
        bool fused_keeps;
    };
    const example examples[] = {{u, u, T(1), v, true}, {v, T(1), u, u, true}, {u, u, T(2), v / T(2), false}};
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T> &mb) {
        for (const example &x : examples)
            for (qvr_int inc : {1, 3})
                for (qvr_int m = 1; m <= 40; ++m) {
                    const qvr_int n = 3;
                    const T want = mb.fused && x.fused_keeps ? e * e : T(0);
                    std::vector<T> a(m * inc, x.a), b(n, x.b), c(m * n, x.c);
                    call(mb, m, n, T(1), a.data(), inc, b.data(), 1, x.beta, c.data(), m);
                    for (qvr_int q = 0; q < m * n; ++q)
                        ASSERT_TRUE(same_bits(c[q], want))
                            << mb.name << " m " << m << " inc " << inc << " beta " << x.beta << " row " << q % m
                            << ": " << c[q];
                }
    });
}

// Each column against inaccessible pages on both sides (ldc = m, so the last
// column ends at the guard; and C starting right after one), a against a
// guard too: no step, masked pass or block fill reaches past the operands.
TYPED_TEST(GemmRank1, StaysInsideItsOperands) {
    using T = TypeParam;
    const T alphas[] = {T(0), T(1.5)};
    const T betas[] = {T(0), T(1), T(-0.5)};
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T> &mb) {
        for (qvr_int m = 1; m <= 41; ++m)
            for (qvr_int inc : {1, 3})
                for (auto side : {qvr_test::guarded_buffer::guard_after, qvr_test::guarded_buffer::guard_before}) {
                    const qvr_int n = 2;
                    qvr_test::guarded_buffer cb(m * n * sizeof(T), side), ab(((m - 1) * inc + 1) * sizeof(T), side),
                        bb(n * sizeof(T), side);
                    T *c = cb.as<T>(), *a = ab.as<T>(), *b = bb.as<T>();
                    for (qvr_int i = 0; i <= (m - 1) * inc; ++i) a[i] = T(i % 5) - T(1.25);
                    b[0] = T(0.75);
                    b[1] = T(-2);
                    for (T alpha : alphas)
                        for (T beta : betas) {
                            std::vector<T> want(m * n);
                            for (qvr_int q = 0; q < m * n; ++q) want[q] = c[q] = T(q % 7) - T(3.5);
                            qvr_test::update::real_k1(m, n, alpha, a, inc, b, qvr_int(1), beta, want.data(), m,
                                                      rule_for(mb, beta));
                            call(mb, m, n, alpha, a, inc, b, 1, beta, c, m);
                            for (qvr_int q = 0; q < m * n; ++q)
                                ASSERT_TRUE(same_bits(c[q], want[q])) << mb.name << " m " << m << " at " << q;
                        }
                }
    });
}

}  // namespace
