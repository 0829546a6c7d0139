// Scalar pieces shared by the wide single-complex GEMV members (cgemv_wide.inc):
// one complex element, its product in the split form, the decoding of the
// arguments, the beta pass off unit stride and the eight-lane beta power.
//
// Complex product u * v, u supplying the split parts: the imaginary part of u
// times the swapped v is rounded first, (s1, s2) = (Im u * Im v, Im u * Re v);
// then Re = fma(Re u, Re v, -s1) and Im = fma(Re u, Im v, s2). The vector
// kernels form the same two roundings per part with one multiplication and one
// fused multiply-add-subtract on interleaved parts, so a product gives the
// same bits whichever width computed it. Which factor is u matters for the
// imaginary part only; every caller names it.
#pragma once
#include <cmath>
#include <cstdint>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace cgemv_wide {

struct cf {
    float re, im;
};

inline cf cmul(cf u, cf v) {
    const float s1 = u.im * v.im, s2 = u.im * v.re;
    return {std::fma(u.re, v.re, -s1), std::fma(u.re, v.im, s2)};
}
inline cf cadd(cf a, cf b) { return {a.re + b.re, a.im + b.im}; }
inline cf cload(const float *p) { return {p[0], p[1]}; }
inline void cstore(float *p, cf v) {
    p[0] = v.re;
    p[1] = v.im;
}
inline cf conj_if(cf v, bool conj) {
    if (!conj) return v;
    uint32_t b;
    __builtin_memcpy(&b, &v.im, 4);
    b ^= 0x80000000u;
    __builtin_memcpy(&v.im, &b, 4);
    return v;
}

enum class op_kind { n, t, c };

inline op_kind decode(const char *trans) {
    const char c = trans[0];
    if (c == 'N' || c == 'n') return op_kind::n;
    if (c == 'T' || c == 't') return op_kind::t;
    return op_kind::c;
}

inline bool is_zero(cf v) { return v.re == 0.0f && v.im == 0.0f; }
inline bool is_one(cf v) { return v.re == 1.0f && v.im == 0.0f; }

// Offset, in elements, of logical element 0 of a vector of length len with
// increment inc: the far end for a negative increment.
inline qvr_int start_of(qvr_int len, qvr_int inc) { return (inc < 0 && len > 0) ? (1 - len) * inc : 0; }

// The beta pass over a strided y (inc neither 0 nor 1), logical order; with
// beta zero nothing is read. BetaIsU: beta supplies the split parts.
template <bool BetaIsU>
inline void beta_strided(float *y0, qvr_int inc, qvr_int len, cf beta, bool beta_zero) {
    for (qvr_int k = 0; k < len; ++k) {
        float *p = y0 + 2 * k * inc;
        if (beta_zero) {
            p[0] = 0.0f;
            p[1] = 0.0f;
        } else {
            cstore(p, BetaIsU ? cmul(beta, cload(p)) : cmul(cload(p), beta));
        }
    }
}

// beta^len * y(0) with eight running products (lanes): two factors per full
// group of sixteen elements, then one per lane of each masked chunk of eight
// of the remainder; lanes combined k with k + 4, then k with k + 2, then 1
// with 0 (the higher-numbered lane supplying the split parts), and the power
// (as u) times y(0) last. BetaIsU: in the running products beta is u.
template <bool BetaIsU>
inline void beta_power_lanes8(float *y0, qvr_int len, cf beta) {
    cf p[8];
    for (cf &v : p) v = {1.0f, 0.0f};
    auto step = [&](cf &v) { v = BetaIsU ? cmul(beta, v) : cmul(v, beta); };
    for (qvr_int g = 0; g < len / 16; ++g)
        for (int twice = 0; twice < 2; ++twice)
            for (cf &v : p) step(v);
    const qvr_int r = len % 16;
    for (qvr_int k = 0; k < (r < 8 ? r : 8); ++k) step(p[k]);
    for (qvr_int k = 0; k < r - 8; ++k) step(p[k]);
    cf q[4];
    for (int k = 0; k < 4; ++k) q[k] = cmul(p[k + 4], p[k]);
    const cf r0 = cmul(q[2], q[0]), r1 = cmul(q[3], q[1]);
    cstore(y0, cmul(cmul(r1, r0), cload(y0)));
}

}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
