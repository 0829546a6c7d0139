// Square roots and quotients of the avx512m members, formed the way the
// many-core processors form them: a 28-bit reciprocal or reciprocal-square-
// root estimate, then one fused correction step.
//
// None of our machines has those estimate instructions, so the estimate is a
// deterministic stand-in: the single-precision value nearest to the exact
// reciprocal (or reciprocal square root). An estimate with error below 2^-28,
// once held in single precision, can only be that value or a neighbour of
// it; taking the nearest one makes every result reproducible on any
// processor, and the test models include this header so that they form the
// very same estimates. The correction steps that follow are the members'
// own, each fused step written out.
//
// Everything here has internal linkage: the header is compiled into the
// per-path units with their own instruction sets and into the tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qvr {
namespace {
namespace rcp28 {

// The stand-in for the 28-bit reciprocal estimate of a finite positive value.
inline float reciprocal_estimate(float x) { return static_cast<float>(1.0 / static_cast<double>(x)); }

// The double-precision estimate: the correctly rounded reciprocal rounded
// again to 29 significant bits (to nearest, ties away), so that it carries
// the error of an estimate (below 2^-28) and no more precision than one.
// Zero, infinities and NaN give their IEEE reciprocal; a reciprocal that
// overflows is infinite.
inline double reciprocal_estimate(double x) {
    const double r = 1.0 / x;
    if (r == 0.0 || !std::isfinite(r)) return r;
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    bits = (bits + (uint64_t{1} << 23)) & ~((uint64_t{1} << 24) - 1);
    double e;
    std::memcpy(&e, &bits, sizeof e);
    return e;
}

// The stand-in for the 28-bit reciprocal-square-root estimate of a finite
// positive value.
inline float rsqrt_estimate(float x) {
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
}

// Square root of d: operands below 0.5 are scaled by 2^50 first (and the
// root by 2^-25 after), so that the estimate and the residual keep their
// precision; g = d q, h = q / 2, e = d - g g (fused), root = g + e h
// (fused). Zero, one, +inf, negative values, -inf and NaN take the IEEE
// root, as the fix-up of the estimate sequence gives them.
inline float sqrt(float d) {
    if (!(d > 0.0f) || d == 1.0f || std::isinf(d)) return std::sqrt(d);
    const bool scaled = d < 0.5f;
    const float op = scaled ? d * 0x1p50f : d;
    const float q = rsqrt_estimate(op);
    const float g = op * q;
    const float h = q * 0.5f;
    const float e = std::fmaf(-g, g, op);
    const float root = std::fmaf(e, h, g);
    return scaled ? root * 0x1p-25f : root;
}

// Splits a finite nonzero value into its significand in [1, 2) (sign kept)
// and its unbiased exponent; normal values by their bits.
inline float significand(float x, int* exponent) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const uint32_t biased = (bits >> 23) & 0xFFu;
    if (biased == 0) {  // subnormal
        int e = 0;
        const float m = std::frexp(x, &e);  // |m| in [0.5, 1)
        *exponent = e - 1;
        return m * 2.0f;
    }
    *exponent = static_cast<int>(biased) - 127;
    bits = (bits & 0x807FFFFFu) | (127u << 23);
    float m;
    std::memcpy(&m, &bits, 4);
    return m;
}

// q * 2^e, rounded once: by a multiplication with the power of two where
// that power is a normal single value, else through ldexp.
inline float scale_by_power_of_two(float q, int e) {
    if (e < -126 || e > 127) return std::ldexp(q, e);
    const uint32_t bits = static_cast<uint32_t>(e + 127) << 23;
    float f;
    std::memcpy(&f, &bits, 4);
    return q * f;
}

// a / b: the significands of both operands, the estimate y of 1 / mb, the
// first quotient q0 = ma y, the residual ma - q0 mb (fused), the quotient
// q0 + y residual (fused), and the difference of the exponents applied last.
// Zeros, infinities and NaNs of either operand take the IEEE quotient.
inline float divide(float a, float b) {
    if (a == 0.0f || b == 0.0f || !std::isfinite(a) || !std::isfinite(b)) return a / b;
    int ea = 0, eb = 0;
    const float ma = significand(a, &ea);
    const float mb = significand(b, &eb);
    const float y = reciprocal_estimate(mb);
    const float q0 = ma * y;
    const float residual = std::fmaf(-q0, mb, ma);
    const float q = std::fmaf(y, residual, q0);
    return scale_by_power_of_two(q, ea - eb);
}

// 1 / s: as divide(1, s), whose first quotient is the estimate itself:
// t = 1 - y mu (fused), q = y + y t (fused), scaled by 2^-exponent.
inline float reciprocal(float s) { return divide(1.0f, s); }

}  // namespace rcp28
}  // namespace
}  // namespace qvr
