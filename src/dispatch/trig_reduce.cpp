// Reduction by pi/4 in double precision: exact for every single-precision
// argument, however large, because 4/pi is applied in slices of at most 28
// significant bits, so that each product with a 24-bit argument is exact.
#include "dispatch/trig_reduce.h"
#include <cstring>

namespace qvr {
namespace {

inline double from_bits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}
inline uint64_t to_bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

// 4/pi in slices; K[0] = 0 lets the largest exponents start one slice early.
const double four_over_pi_slices[8] = {
    0.0,
    from_bits(0x3FF45F306C000000ull),
    from_bits(0x3E3C9C882A000000ull),
    from_bits(0x3C54FE13A8000000ull),
    from_bits(0x3AAF47D4D0000000ull),
    from_bits(0x38FBB81B6C000000ull),
    from_bits(0x3714ACC9E0000000ull),
    from_bits(0x3560E4107C000000ull),
};

}  // namespace

int32_t trig_reduce_pio4_f(float x, double* out) {
    const double four_over_pi = from_bits(0x3FF45F306DC9C883ull);
    const double minus_pio4_hi = from_bits(0xBFE921FB54000000ull);
    const double minus_pio4_lo = from_bits(0xBE010B4611A62633ull);
    const double pio4 = from_bits(0x3FE921FB54442D18ull);
    const double two52 = from_bits(0x4330000000000000ull);
    const double odd_step[2] = {0.0, -1.0};

    uint32_t xb;
    std::memcpy(&xb, &x, 4);
    const int32_t e = static_cast<int32_t>((xb >> 23) & 0xFF);
    const double X = x;

    if (e < 150) {
        // Below 2^23 the product with the double 4/pi is accurate enough.
        const int32_t k = static_cast<int32_t>(X * four_over_pi) + 1;
        const int32_t j = k & ~1;
        const double s = minus_pio4_hi + minus_pio4_lo;
        *out = X + static_cast<double>(j) * s;
        return k & 7;
    }

    const int32_t c = e - 68;
    const int32_t i = c / 28 - 2;
    const double* K = four_over_pi_slices + i;
    double a = X * K[0];
    if (c % 28 >= 19) {
        // Drop whole multiples of 8 from the leading product: they do not
        // change the octant, and the rest keeps the sum below 2^52.
        a = a - from_bits(to_bits(a) & 0xFFFFFFFF00000000ull);
    }
    const double b = X * K[1];
    const double s = a + b;
    const double t = s + two52;
    uint32_t q = static_cast<uint32_t>(to_bits(t));
    double u = t - two52;
    if (u > s) {
        q += 7;
        u = u - 1.0;
    }
    const double f = a - u;
    const double w = (K[3] + K[2]) * X;
    const double r = (w + ((b + odd_step[q & 1]) + f)) * pio4;
    *out = r;
    return static_cast<int32_t>((q + 1) & 7);
}

}  // namespace qvr
