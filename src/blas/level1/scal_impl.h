// In-place scaling bodies, x := alpha * x. Every product is one IEEE product
// in the current rounding mode; the complex members of the wide paths fuse the
// product a_r * x into the final add or subtract, all others round it first.
// Each body is instantiated in the path units that run it; scal.inc defines
// the members.
#pragma once
#include <cmath>
#include "blas/simd/simd.h"

namespace QVR_PATH_NS {
namespace l1cs {

using namespace simd;

// One real element scaled in place (the address may be unaligned).
template <class T> inline void scale1(T* p, T a) {
    T v;
    std::memcpy(&v, p, sizeof v);
    v = a * v;
    std::memcpy(p, &v, sizeof v);
}

// ---------------------------------------------------------------------------
// Real scaling on the wide paths (AVX2, AVX-512).

// Strided loop: 16 elements per step, then 8, 4, 2 and 1 by the bits of n;
// each element is read, scaled and stored before the next one is read.
template <class T> inline void scal_strided_by16(qvr_int n, T a, T* x, qvr_int incx) {
    x += start_of(n, incx);
    for (qvr_int b = n >> 4; b > 0; --b) {
        #pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            scale1(x, a);
            x += incx;
        }
    }
    #pragma GCC unroll 16
    for (int bit = 8; bit >= 1; bit >>= 1) {
        if (n & bit) {
            #pragma GCC unroll 16
            for (int k = 0; k < bit; ++k) {
                scale1(x, a);
                x += incx;
            }
        }
    }
}

// Unit stride: a masked head aligns x to the vector size; blocks of NV
// vectors, then one block for every lower power-of-two vector count whose bit
// of the rest is set, then one masked vector.
template <class VT, int NV> inline void scal_wide_unit(qvr_int n, typename VT::T a, typename VT::T* x) {
    using T = typename VT::T;
    constexpr qvr_int s = sizeof(T);
    constexpr qvr_int L = VT::L;
    constexpr qvr_int W = L * s;
    const auto va = VT::set1(a);
    if (addr(x) % W != 0) {
        const qvr_int h = min_i(n, (W - static_cast<qvr_int>(addr(x) % W)) / s);
        const auto m = VT::mask(h);
        VT::mstore(x, m, VT::mul(VT::mload(x, m), va));
        x += h;
        n -= h;
    }
    for (qvr_int b = n / (NV * L); b > 0; --b) {
        #pragma GCC unroll 16
        for (int k = 0; k < NV; ++k) VT::store(x + k * L, VT::mul(VT::load(x + k * L), va));
        x += NV * L;
    }
    #pragma GCC unroll 16
    for (int nv = NV / 2; nv >= 1; nv >>= 1) {
        if (n & (nv * L)) {
            #pragma GCC unroll 16
            for (int k = 0; k < nv; ++k) VT::store(x + k * L, VT::mul(VT::load(x + k * L), va));
            x += nv * L;
        }
    }
    if (const qvr_int k = n % L) {
        const auto m = VT::mask(k);
        VT::mstore(x, m, VT::mul(VT::mload(x, m), va));
    }
}

template <class VT, int NV>
inline void scal_wide(const qvr_int* np, const typename VT::T* alpha, typename VT::T* x, const qvr_int* incxp) {
    using T = typename VT::T;
    const qvr_int n = *np;
    if (n <= 0) return;
    const T a = *alpha;
    const qvr_int incx = *incxp;
    if (incx == 1 && addr(x) % sizeof(T) == 0)
        scal_wide_unit<VT, NV>(n, a, x);
    else
        scal_strided_by16(n, a, x, incx);
}

// ---------------------------------------------------------------------------
// Complex scaling on the wide paths, fused form:
//   u' = fma(a_r, u, -rnd(a_i * v)),  v' = fma(a_r, v, rnd(a_i * u)).
inline void cscal_fused1(float* p, float ar, float ai) {
    float e[2];
    std::memcpy(e, p, sizeof e);
    const float u = e[0], v = e[1];
    e[0] = std::fma(ar, u, -(ai * v));
    e[1] = std::fma(ar, v, ai * u);
    std::memcpy(p, e, sizeof e);
}

template <class VT, int NV>
inline void cscal_wide(const qvr_int* np, const float* alpha, float* x, const qvr_int* incxp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const float ar = alpha[0], ai = alpha[1];
    const qvr_int incx = *incxp;
    if (!(incx == 1 && addr(x) % 8 == 0)) {
        x += 2 * start_of(n, incx);
        const qvr_int s = 2 * incx;
        for (qvr_int b = n >> 4; b > 0; --b) {
            #pragma GCC unroll 16
            for (int k = 0; k < 16; ++k) {
                cscal_fused1(x, ar, ai);
                x += s;
            }
        }
        #pragma GCC unroll 16
        for (int bit = 8; bit >= 1; bit >>= 1) {
            if (n & bit) {
                #pragma GCC unroll 16
                for (int k = 0; k < bit; ++k) {
                    cscal_fused1(x, ar, ai);
                    x += s;
                }
            }
        }
        return;
    }
    constexpr qvr_int L = VT::L;      // floats per vector
    constexpr qvr_int C = L / 2;      // complex elements per vector
    constexpr qvr_int W = L * 4;
    const auto var = VT::set1(ar), vai = VT::set1(ai);
    auto op = [&](typename VT::V v) { return VT::fmaddsub(v, var, VT::mul(VT::swap_pairs(v), vai)); };
    if (addr(x) % W != 0) {
        const qvr_int h = min_i(n, (W - static_cast<qvr_int>(addr(x) % W)) / 8);
        const auto m = VT::mask(2 * h);
        VT::mstore(x, m, op(VT::mload(x, m)));
        x += 2 * h;
        n -= h;
    }
    for (qvr_int b = n / (NV * C); b > 0; --b) {
        #pragma GCC unroll 16
        for (int k = 0; k < NV; ++k) VT::store(x + k * L, op(VT::load(x + k * L)));
        x += NV * L;
    }
    #pragma GCC unroll 16
    for (int nv = NV / 2; nv >= 1; nv >>= 1) {
        if (n & (nv * C)) {
            #pragma GCC unroll 16
            for (int k = 0; k < nv; ++k) VT::store(x + k * L, op(VT::load(x + k * L)));
            x += nv * L;
        }
    }
    if (const qvr_int k = n % C) {
        const auto m = VT::mask(2 * k);
        VT::mstore(x, m, op(VT::mload(x, m)));
    }
}

// ---------------------------------------------------------------------------
// SSCAL of the AVX, SSE4.2 and SSSE3 paths: single elements up to a 16-byte
// boundary, blocks of BLK, blocks of 4, the last 0 to 3 elements singly.
template <int BLK> inline void sscal_sse_blocks(const qvr_int* np, const float* alpha, float* x, const qvr_int* incxp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const float a = *alpha;
    const qvr_int incx = *incxp;
    if (!(incx == 1 && addr(x) % 4 == 0)) {
        x += start_of(n, incx);
        for (qvr_int i = 0; i < n; ++i, x += incx) scale1(x, a);
        return;
    }
    const qvr_int h = min_i(n, static_cast<qvr_int>(((16 - addr(x) % 16) / 4) % 4));
    for (qvr_int i = 0; i < h; ++i) scale1(x + i, a);
    x += h;
    qvr_int r = n - h;
    const __m128 va = _mm_set1_ps(a);
    for (qvr_int b = r / BLK; b > 0; --b) {
        #pragma GCC unroll 16
        for (int k = 0; k < BLK; k += 4) _mm_store_ps(x + k, _mm_mul_ps(_mm_load_ps(x + k), va));
        x += BLK;
    }
    r %= BLK;
    for (qvr_int b = r >> 2; b > 0; --b) {
        _mm_store_ps(x, _mm_mul_ps(_mm_load_ps(x), va));
        x += 4;
    }
    for (qvr_int i = 0; i < (r & 3); ++i) scale1(x + i, a);
}

// Unit-stride loop of the SSE2-class scaling bodies over 16-byte vectors of an
// aligned x: blocks of 8 vectors (all loaded before the first store), then
// 4, 2 and 1 vector by the bits of the count. alpha stays in registers; `op`
// scales one vector.
template <class Op> inline void scale_vectors(qvr_int vecs, float* x, Op op) {
    for (qvr_int b = vecs >> 3; b > 0; --b) {
        __m128 v[8];
        #pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) v[k] = _mm_load_ps(x + 4 * k);
        #pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) _mm_store_ps(x + 4 * k, op(v[k]));
        x += 32;
    }
    #pragma GCC unroll 4
    for (int c = 4; c >= 1; c >>= 1) {
        if (vecs & c) {
            #pragma GCC unroll 4
            for (int k = 0; k < c; ++k) _mm_store_ps(x + 4 * k, op(_mm_load_ps(x + 4 * k)));
            x += 4 * c;
        }
    }
}

// C vectors of 16 bytes from x at any alignment, scaled in a straight line;
// returns the end of the last one.
template <int C> [[gnu::always_inline]] inline float* scale_vectors_u(float* x, __m128 va) {
    #pragma GCC unroll 8
    for (int k = 0; k < C; ++k) _mm_storeu_ps(x + 4 * k, _mm_mul_ps(_mm_loadu_ps(x + 4 * k), va));
    return x + 4 * C;
}

// Counts below this take the short road of sscal_base_body.
constexpr qvr_int sscal_short = 64;

// SSCAL of the SSE2 and reproducible paths. Every element is one rounded
// product, whichever instruction forms it, so the plan decides only the
// speed: at unit stride (x on the element grid) a short call (below
// sscal_short elements) runs a straight line of unaligned vectors by the bits
// of n (32, 16, 8, 4 elements), then 2 and 1 elements singly, with no loop and
// no peel; a longer one takes single elements up to a 16-byte boundary,
// aligned vectors, the last 0 to 3 elements singly. Strided calls walk |incx|
// from x[0], two elements per step. Always inlined, so that the member itself
// holds the short road rather than a jump to it.
[[gnu::always_inline]] inline void sscal_base_body(const qvr_int* np, const float* alpha, float* x,
                                                   const qvr_int* incxp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const float a = *alpha;
    const qvr_int incx = *incxp;
    if (incx == 1 && addr(x) % 4 == 0) {
        if (n < sscal_short) {
            if (n >= 4) {
                const __m128 va = _mm_set1_ps(a);
                if (n & 32) x = scale_vectors_u<8>(x, va);
                if (n & 16) x = scale_vectors_u<4>(x, va);
                if (n & 8) x = scale_vectors_u<2>(x, va);
                if (n & 4) x = scale_vectors_u<1>(x, va);
            }
            if (n & 2) {
                scale1(x, a);
                scale1(x + 1, a);
                x += 2;
            }
            if (n & 1) scale1(x, a);
            return;
        }
        const qvr_int h = min_i(n, static_cast<qvr_int>(((16 - addr(x) % 16) / 4) % 4));
        for (qvr_int i = 0; i < h; ++i) scale1(x + i, a);
        x += h;
        const qvr_int r = n - h;
        const __m128 va = _mm_set1_ps(a);
        scale_vectors(r >> 2, x, [va](__m128 v) { return _mm_mul_ps(v, va); });
        x += r & ~qvr_int{3};
        for (qvr_int i = 0; i < (r & 3); ++i) scale1(x + i, a);
        return;
    }
    const qvr_int s = incx < 0 ? -incx : incx;
    for (qvr_int b = n >> 1; b > 0; --b) {
        scale1(x, a);
        scale1(x + s, a);
        x += 2 * s;
    }
    if (n & 1) scale1(x, a);
}

// ---------------------------------------------------------------------------
// Two doubles at any addresses gathered into one vector, and back.
inline __m128d gather_pair(const double* p0, const double* p1) {
    double a, b;
    std::memcpy(&a, p0, 8);
    std::memcpy(&b, p1, 8);
    return _mm_set_pd(b, a);
}
inline void scatter_pair(double* p0, double* p1, __m128d v) {
    double t[2];
    _mm_storeu_pd(t, v);
    std::memcpy(p0, &t[0], 8);
    std::memcpy(p1, &t[1], 8);
}

// DSCAL of the AVX, SSE4.2 and SSSE3 paths: alpha = 1 returns at once; aligned
// pairs at unit stride; strided groups of four gathered into two pairs.
inline void dscal_sse_body(const qvr_int* np, const double* alpha, double* x, const qvr_int* incxp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const double a = *alpha;
    if (a == 1.0) return;
    const qvr_int incx = *incxp;
    const __m128d va = _mm_set1_pd(a);
    if (addr(x) % 8 == 0 && (incx == 1 || incx == -1)) {
        if (addr(x) % 16 != 0) {
            scale1(x, a);
            ++x;
            --n;
        }
        for (; n >= 32; n -= 32) {
            #pragma GCC unroll 16
            for (int k = 0; k < 32; k += 2) _mm_store_pd(x + k, _mm_mul_pd(_mm_load_pd(x + k), va));
            x += 32;
        }
        #pragma GCC unroll 16
        for (qvr_int step = 16; step >= 2; step >>= 1) {
            if (n >= step) {
                #pragma GCC unroll 16
                for (qvr_int k = 0; k < step; k += 2) _mm_store_pd(x + k, _mm_mul_pd(_mm_load_pd(x + k), va));
                x += step;
                n -= step;
            }
        }
        if (n) scale1(x, a);
        return;
    }
    if (incx == 0) {
        for (qvr_int i = 0; i < n; ++i) scale1(x, a);
        return;
    }
    x += start_of(n, incx);
    for (; n >= 4; n -= 4) {
        __m128d p0 = gather_pair(x, x + incx);
        __m128d p1 = gather_pair(x + 2 * incx, x + 3 * incx);
        p0 = _mm_mul_pd(p0, va);
        p1 = _mm_mul_pd(p1, va);
        scatter_pair(x, x + incx, p0);
        scatter_pair(x + 2 * incx, x + 3 * incx, p1);
        x += 4 * incx;
    }
    if (n >= 2) {
        scatter_pair(x, x + incx, _mm_mul_pd(gather_pair(x, x + incx), va));
        x += 2 * incx;
        n -= 2;
    }
    if (n) scale1(x, a);
}

// DSCAL of the SSE2 and reproducible paths: no test of alpha; aligned pairs
// at unit stride, one element at a time otherwise.
inline void dscal_base_body(const qvr_int* np, const double* alpha, double* x, const qvr_int* incxp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const double a = *alpha;
    const qvr_int incx = *incxp;
    if ((incx == 1 || incx == -1) && addr(x) % 8 == 0) {
        if (addr(x) % 16 != 0) {
            scale1(x, a);
            ++x;
            --n;
        }
        const __m128d va = _mm_set1_pd(a);
        for (; n >= 8; n -= 8) {
            #pragma GCC unroll 16
            for (int k = 0; k < 8; k += 2) _mm_store_pd(x + k, _mm_mul_pd(_mm_load_pd(x + k), va));
            x += 8;
        }
        #pragma GCC unroll 16
        for (qvr_int step = 4; step >= 2; step >>= 1) {
            if (n >= step) {
                #pragma GCC unroll 16
                for (qvr_int k = 0; k < step; k += 2) _mm_store_pd(x + k, _mm_mul_pd(_mm_load_pd(x + k), va));
                x += step;
                n -= step;
            }
        }
        if (n) scale1(x, a);
        return;
    }
    x += start_of(n, incx);
    for (qvr_int i = 0; i < n; ++i, x += incx) scale1(x, a);
}

// ---------------------------------------------------------------------------
// Complex scaling, separate form. The vector form adds x * a_r to the swapped
// pairs times (-a_i, a_i); -a_i is formed by flipping the sign bit.
inline __m128 cscal_sep_vec(__m128 v, __m128 var, __m128 vnai) {
    return _mm_add_ps(_mm_mul_ps(v, var), _mm_mul_ps(f4::swap_pairs(v), vnai));
}
inline __m128 cscal_nai_vec(float ai) {
    const int sign = static_cast<int>(0x80000000u);
    const __m128 s = _mm_castsi128_ps(_mm_set_epi32(0, sign, 0, sign));
    return _mm_xor_ps(_mm_set1_ps(ai), s);
}

// One element, the strided form of the AVX, SSE4.2 and SSSE3 members:
// u' = rnd(a_r u) - rnd(a_i v), v' = rnd(a_r v) + rnd(a_i u).
inline void cscal_sep1_sub(float* p, float ar, float ai) {
    float e[2];
    std::memcpy(e, p, sizeof e);
    const float u = e[0], v = e[1];
    e[0] = ar * u - ai * v;
    e[1] = ar * v + ai * u;
    std::memcpy(p, e, sizeof e);
}

// One element, the form of the SSE2 and reproducible members:
// u' = rnd(a_r u) + rnd(v (-a_i)), v' = rnd(a_r v) - rnd(u (-a_i)), the
// subtraction done as the addition of the sign-flipped product, exactly as the
// vector loop does it (so that even a NaN keeps the same sign bit).
inline void cscal_sep1_neg(float* p, float ar, float nai) {
    float e[2];
    std::memcpy(e, p, sizeof e);
    const float u = e[0], v = e[1];
    e[0] = ar * u + v * nai;
    e[1] = ar * v + flip_sign(u * nai);
    std::memcpy(p, e, sizeof e);
}

// CSCAL of the AVX and SSE4.2 paths (B = 16) and the SSSE3 kernel (B = 32).
template <int B> inline void cscal_sse_blocks(const qvr_int* np, const float* alpha, float* x, const qvr_int* incxp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const float ar = alpha[0], ai = alpha[1];
    const qvr_int incx = *incxp;
    if (!(incx == 1 && addr(x) % 8 == 0)) {
        x += 2 * start_of(n, incx);
        for (qvr_int i = 0; i < n; ++i, x += 2 * incx) cscal_sep1_sub(x, ar, ai);
        return;
    }
    const __m128 var = _mm_set1_ps(ar), vnai = cscal_nai_vec(ai);
    if (addr(x) % 16 == 8) {
        const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x)));
        _mm_store_sd(reinterpret_cast<double*>(x), _mm_castps_pd(cscal_sep_vec(v, var, vnai)));
        x += 2;
        --n;
    }
    for (qvr_int b = n / B; b > 0; --b) {
        #pragma GCC unroll 16
        for (int k = 0; k < 2 * B; k += 4) _mm_store_ps(x + k, cscal_sep_vec(_mm_load_ps(x + k), var, vnai));
        x += 2 * B;
    }
    for (qvr_int b = (n % B) >> 1; b > 0; --b) {
        _mm_store_ps(x, cscal_sep_vec(_mm_load_ps(x), var, vnai));
        x += 4;
    }
    if (n & 1) {
        const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x)));
        _mm_store_sd(reinterpret_cast<double*>(x), _mm_castps_pd(cscal_sep_vec(v, var, vnai)));
    }
}

// CSCAL of the SSE2 and reproducible paths: at unit stride (both directions
// touch the same elements) one single element brings x to a 16-byte boundary,
// then aligned vectors of two elements, a last single element; an x off the
// 8-byte grid goes element by element. The vector form computes exactly the
// single-element form, rnd(a_r v) - rnd(u (-a_i)) for the imaginary part, in
// every rounding mode: the product with -a_i is formed and its sign flipped
// afterwards (rnd(u a_i) would differ from it under directed rounding), so the
// result never depends on which elements the alignment peel takes alone.
inline __m128 cscal_base_vec(__m128 v, __m128 var, __m128 vnai2, __m128 odd_sign) {
    const __m128 t = _mm_mul_ps(f4::swap_pairs(v), vnai2);
    return _mm_add_ps(_mm_mul_ps(v, var), _mm_xor_ps(t, odd_sign));
}

inline void cscal_base_body(const qvr_int* np, const float* alpha, float* x, const qvr_int* incxp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const float ar = alpha[0], ai = alpha[1];
    const float nai = flip_sign(ai);
    const qvr_int incx = *incxp;
    if (incx == 1 || incx == -1) {
        if (addr(x) % 8 != 0) {
            for (; n > 0; --n, x += 2) cscal_sep1_neg(x, ar, nai);
            return;
        }
        if (addr(x) % 16 != 0) {
            cscal_sep1_neg(x, ar, nai);
            x += 2;
            --n;
        }
        const __m128 var = _mm_set1_ps(ar), vnai2 = _mm_set1_ps(nai);
        const __m128 odd_sign = _mm_castsi128_ps(_mm_set_epi32(static_cast<int>(0x80000000u), 0,
                                                               static_cast<int>(0x80000000u), 0));
        scale_vectors(n >> 1, x, [=](__m128 v) { return cscal_base_vec(v, var, vnai2, odd_sign); });
        if (n & 1) cscal_sep1_neg(x + 2 * (n - 1), ar, nai);
        return;
    }
    x += 2 * start_of(n, incx);
    for (qvr_int i = 0; i < n; ++i, x += 2 * incx) cscal_sep1_neg(x, ar, nai);
}

// ---------------------------------------------------------------------------
// CSSCAL, every path: unit stride hands the 2n values to the real kernel of
// the same path; otherwise |incx| complex elements apart from x, two per pass,
// each element loaded after the previous one was stored.
using sscal_fn = void (*)(const qvr_int*, const float*, float*, const qvr_int*);

inline void csscal_elem(float* p, float a) {
    float e[2];
    std::memcpy(e, p, sizeof e);
    e[0] = a * e[0];
    e[1] = a * e[1];
    std::memcpy(p, e, sizeof e);
}

template <sscal_fn Real>
inline void csscal_body(const qvr_int* np, const float* alpha, float* x, const qvr_int* incxp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp;
    if (incx == 1) {
        const qvr_int m = 2 * n, one = 1;
        Real(&m, alpha, x, &one);
        return;
    }
    const float a = *alpha;
    const qvr_int s = 2 * (incx < 0 ? -incx : incx);
    for (qvr_int b = n >> 1; b > 0; --b) {
        csscal_elem(x, a);
        csscal_elem(x + s, a);
        x += 2 * s;
    }
    if (n & 1) csscal_elem(x, a);
}

}  // namespace l1cs
}  // namespace QVR_PATH_NS
