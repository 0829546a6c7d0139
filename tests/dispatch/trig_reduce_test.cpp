// Reduction of single-precision arguments by pi/4, checked against the C
// library's double-precision sine and cosine.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "dispatch/trig_reduce.h"

namespace {

float from_bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

constexpr double pio4 = 0.78539816339744830962;

// sin x and cos x rebuilt from the quadrant and the remainder.
void check(uint32_t bits) {
    const float x = from_bits(bits);
    double r = 99.0;
    const int32_t o = qvr::trig_reduce_pio4_f(x, &r);
    ASSERT_GE(o, 0);
    ASSERT_LE(o, 7);
    // r lies between -pi/4 and pi/4 plus the weight of the smaller slices
    // (below 0.23 pi/4 for the largest exponent of each slice start). Where
    // a + b is rounded to an integer from below, r reaches below -pi/4 by at
    // most half an ulp of a + b (2^-9 for the largest arguments).
    EXPECT_GE(r, -pio4 * (1 + 0x1p-9)) << std::hex << bits;
    EXPECT_LE(r, pio4 * 1.23) << std::hex << bits;
    const double s = std::sin(r), c = std::cos(r);
    const int q = (o >> 1) & 3;
    const double sin_x = q == 0 ? s : q == 1 ? c : q == 2 ? -s : -c;
    const double cos_x = q == 0 ? c : q == 1 ? -s : q == 2 ? -c : s;
    // Below 2^23 the remainder is exact to the rounding of x's own scale;
    // above, the slices make it exact to the rounding of r.
    const double tol = 2e-15 + (x < 8388608.0f ? x * 0x1p-51 : 0.0);
    EXPECT_NEAR(sin_x, std::sin(static_cast<double>(x)), tol) << std::hex << bits << " o=" << o << " r=" << r;
    EXPECT_NEAR(cos_x, std::cos(static_cast<double>(x)), tol) << std::hex << bits << " o=" << o << " r=" << r;
}

TEST(TrigReduce, SweepOfLargeArguments) {
    // From the smallest argument the callers pass to the largest finite single.
    for (uint64_t b = 0x4BC90FDBu; b <= 0x7F7FFFFFu; b += 9973) check(static_cast<uint32_t>(b));
    // Both ends of every exponent: the high part of the first product is
    // removed for some exponents and kept for others.
    for (uint32_t e = 150; e <= 254; ++e)
        for (uint32_t m : {0u, 1u, 2u, 0x400000u, 0x7FFFFDu, 0x7FFFFEu, 0x7FFFFFu}) check((e << 23) | m);
    check(0x4BC90FDBu);
    check(0x7F7FFFFFu);
}

TEST(TrigReduce, BelowTwoTo23) {
    // Up to 2^23 the product with the double 4/pi decides; the octant is
    // floor(4x/pi) + 1 and r = (pi/4) (4x/pi - n - (n odd)), in [-pi/4, pi/4).
    const uint32_t samples[] = {0x3F800000u, 0x40490FDBu, 0x447A0000u, 0x49742400u, 0x4A800001u, 0x4AFFFFFFu};
    for (uint32_t bits : samples) {
        check(bits);
        const float x = from_bits(bits);
        double r;
        const int32_t o = qvr::trig_reduce_pio4_f(x, &r);
        const long double t = static_cast<long double>(x) * 4 / 3.141592653589793238462643383279503L;
        const int64_t n = static_cast<int64_t>(t);
        EXPECT_EQ(o, (n + 1) & 7) << std::hex << bits;
        const long double want = (t - n - (n & 1)) * 0.785398163397448309615660845819875721L;
        EXPECT_NEAR(r, static_cast<double>(want), 2e-15 + x * 0x1p-51) << std::hex << bits;
        EXPECT_GE(r, -pio4);
        EXPECT_LT(r, pio4);
    }
    check(0x4B000000u);  // 2^23 itself takes the slices
    for (uint64_t b = 0x3F800000u; b < 0x4B000000u; b += 104729) check(static_cast<uint32_t>(b));
}

TEST(TrigReduce, JustAboveAMultipleOfPiOver4) {
    // Arguments whose 4x/pi lies just above an integer: the octant may be one
    // lower with r larger by pi/2 (then above pi/4); the pair stays right.
    int lower = 0;
    for (uint32_t bits = 0x4BC90FDBu; bits < 0x4BC90FDBu + 2000000u; ++bits) {
        const float x = from_bits(bits);
        const long double t = static_cast<long double>(x) * 4 / 3.141592653589793238462643383279503L;
        const long double frac = t - std::floor(t);
        if (frac > 1e-4L) continue;
        check(bits);
        double r;
        const int32_t o = qvr::trig_reduce_pio4_f(x, &r);
        const int64_t n = static_cast<int64_t>(std::floor(t));
        if (o != ((n + 1) & 7)) {
            EXPECT_EQ(o, n & 7);
            ++lower;
        }
    }
    RecordProperty("octant_one_lower", lower);
}

}  // namespace
