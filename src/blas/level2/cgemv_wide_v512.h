// 512-bit pieces of the wide single-complex GEMV members: eight complex
// elements per vector (sixteen floats, parts interleaved), partial vectors
// under a mask of their first lanes. Foundation instructions only, so that the
// many-core member can use them too.
#pragma once
#include <immintrin.h>

#include "blas/level2/cgemv_wide_ops.h"

namespace QVR_PATH_NS {
namespace cgemv_wide {
namespace v512 {

// Mask of the first r complex elements (0 <= r <= 8).
inline __mmask16 first(qvr_int r) { return static_cast<__mmask16>((1u << (2 * r)) - 1u); }

inline __m512 bcast(cf v) { return _mm512_setr4_ps(v.re, v.im, v.re, v.im); }
inline __m512 swap(__m512 v) { return _mm512_permute_ps(v, 0xB1); }
inline __m512 ld(const float *p) { return _mm512_loadu_ps(p); }
inline __m512 ldm(const float *p, __mmask16 k) { return _mm512_maskz_loadu_ps(k, p); }
inline void st(float *p, __m512 v) { _mm512_storeu_ps(p, v); }
inline void stm(float *p, __mmask16 k, __m512 v) { _mm512_mask_storeu_ps(p, k, v); }

// Flips the sign bit of every imaginary part.
inline __m512 conj(__m512 v) {
    const __m512i odd = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(v), odd));
}
template <bool Conj> inline __m512 maybe_conj(__m512 v) { return Conj ? conj(v) : v; }

// u * v, u varying per lane.
inline __m512 mul_uv(__m512 u, __m512 v) {
    return _mm512_fmaddsub_ps(_mm512_moveldup_ps(u), v, _mm512_mul_ps(_mm512_movehdup_ps(u), swap(v)));
}
// u * v with v the same in every lane: vb = bcast(v), vs = swap(vb).
inline __m512 mul_u_const(__m512 u, __m512 vb, __m512 vs) {
    return _mm512_fmaddsub_ps(_mm512_moveldup_ps(u), vb, _mm512_mul_ps(_mm512_movehdup_ps(u), vs));
}
// u * v with u the same in every lane: ur and ui its parts broadcast.
inline __m512 mul_const_v(__m512 ur, __m512 ui, __m512 v) {
    return _mm512_fmaddsub_ps(ur, v, _mm512_mul_ps(ui, swap(v)));
}

// Lanes l0..l7 of an accumulator summed as ((l0 + l4) + (l2 + l6)) + ((l1 + l5) + (l3 + l7)).
inline cf fold8(__m512 acc) {
    alignas(64) float l[16];
    _mm512_store_ps(l, acc);
    cf s4[4], s2[2];
    for (int k = 0; k < 4; ++k) s4[k] = cadd(cload(l + 2 * k), cload(l + 2 * k + 8));
    for (int k = 0; k < 2; ++k) s2[k] = cadd(s4[k], s4[k + 2]);
    return cadd(s2[0], s2[1]);
}

// y := beta * y over len contiguous elements, sixteen per step and the rest in
// masked chunks of eight; beta zero stores zeros without reading.
template <bool BetaIsU>
inline void beta_unit(float *y, qvr_int len, cf beta, bool beta_zero) {
    const __m512 bb = bcast(beta), bs = swap(bb), br = _mm512_set1_ps(beta.re), bi = _mm512_set1_ps(beta.im);
    auto scale = [&](__m512 v) { return BetaIsU ? mul_const_v(br, bi, v) : mul_u_const(v, bb, bs); };
    qvr_int k = 0;
    for (; k + 16 <= len; k += 16) {
        if (beta_zero) {
            st(y + 2 * k, _mm512_setzero_ps());
            st(y + 2 * k + 16, _mm512_setzero_ps());
        } else {
            st(y + 2 * k, scale(ld(y + 2 * k)));
            st(y + 2 * k + 16, scale(ld(y + 2 * k + 16)));
        }
    }
    for (; k < len; k += 8) {
        const __mmask16 msk = first(len - k < 8 ? len - k : 8);
        stm(y + 2 * k, msk, beta_zero ? _mm512_setzero_ps() : scale(ldm(y + 2 * k, msk)));
    }
}

}  // namespace v512
}  // namespace cgemv_wide
}  // namespace QVR_PATH_NS
