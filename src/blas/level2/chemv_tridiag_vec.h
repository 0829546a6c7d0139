// Vector forms of the Hermitian tridiagonal-path kernels (chemv_tridiag.inc):
// one vector holds W complex elements (lane pair l = element l), and each
// operation gives, lane pair by lane pair, exactly the rounding of the scalar
// form of chemv_tridiag_engine.h:
//
//   axpy(tre, tim, a)  t*a with t broadcast: separate (t.re*a) + sign(t.im*swap(a))
//                      = (tr*ar - ti*ai, tr*ai + ti*ar); fused
//                      fmaddsub(t.re, a, t.im*swap(a))
//   dot(a, x)          conj(a)*x: separate (dup(a.re)*x) + sign(dup(a.im)*swap(x))
//                      = (ar*xr + ai*xi, ar*xi - ai*xr); fused
//                      fma(conj(a), dup(x.re), swap(a)*dup(x.im))
//
// Adding a negated product rounds as subtracting it. Included only by the
// units of the paths named below; every access is unaligned.
#pragma once
#include <cstdint>
#include <immintrin.h>

namespace QVR_PATH_NS {
namespace chemv_trd {

#if defined(QVR_PATH_TAG_sse2) || defined(QVR_PATH_TAG_ssse3) || defined(QVR_PATH_TAG_sse42)
struct vec_ops {
    using V = __m128;
    static constexpr int W = 2;
    static V load(const float *p) { return _mm_loadu_ps(p); }
    static void store(float *p, V v) { _mm_storeu_ps(p, v); }
    // Moves of the blocked order: aligned on ssse3 where the variant puts
    // every access on a 16-byte boundary (A16), unaligned otherwise.
#if defined(QVR_PATH_TAG_ssse3)
    template <bool A16> static V load_v(const float *p) { return A16 ? _mm_load_ps(p) : _mm_loadu_ps(p); }
    template <bool A16> static void store_v(float *p, V v) {
        if (A16) _mm_store_ps(p, v);
        else _mm_storeu_ps(p, v);
    }
#else
    template <bool A16> static V load_v(const float *p) { return _mm_loadu_ps(p); }
    template <bool A16> static void store_v(float *p, V v) { _mm_storeu_ps(p, v); }
#endif
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V set1(float f) { return _mm_set1_ps(f); }
    static V zero_but_first(float re, float im) { return _mm_setr_ps(re, im, 0.0f, 0.0f); }
    static V axpy(V tre, V tim, V a) {
        const V sw = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
        const V neg_even = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, INT32_MIN, 0));
        return _mm_add_ps(_mm_mul_ps(tre, a), _mm_xor_ps(_mm_mul_ps(tim, sw), neg_even));
    }
    static V dot(V a, V x) {
        const V are = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 0, 0));
        const V aim = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 1, 1));
        const V xsw = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
        const V neg_odd = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
        return _mm_add_ps(_mm_mul_ps(are, x), _mm_xor_ps(_mm_mul_ps(aim, xsw), neg_odd));
    }
    static void lanes(V v, float *out) { _mm_storeu_ps(out, v); }
};
#define QVR_CHEMV_TRD_VEC_ 1
#elif defined(QVR_PATH_TAG_avx) || defined(QVR_PATH_TAG_avx2)
struct vec_ops {
    using V = __m256;
    static constexpr int W = 4;
    static V load(const float *p) { return _mm256_loadu_ps(p); }
    static void store(float *p, V v) { _mm256_storeu_ps(p, v); }
    template <bool A16> static V load_v(const float *p) { return _mm256_loadu_ps(p); }
    template <bool A16> static void store_v(float *p, V v) { _mm256_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V set1(float f) { return _mm256_set1_ps(f); }
    static V zero_but_first(float re, float im) { return _mm256_setr_ps(re, im, 0, 0, 0, 0, 0, 0); }
#if defined(QVR_PATH_TAG_avx2)
    static V axpy(V tre, V tim, V a) {
        const V sw = _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1));
        return _mm256_fmaddsub_ps(tre, a, _mm256_mul_ps(tim, sw));
    }
    static V dot(V a, V x) {
        const V sw = _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1));
        const V neg_odd = _mm256_castsi256_ps(_mm256_setr_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN));
        const V conj = _mm256_xor_ps(a, neg_odd);
        return _mm256_fmadd_ps(conj, _mm256_moveldup_ps(x), _mm256_mul_ps(sw, _mm256_movehdup_ps(x)));
    }
#else
    static V axpy(V tre, V tim, V a) {
        const V sw = _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1));
        const V neg_even =
            _mm256_castsi256_ps(_mm256_setr_epi32(INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0));
        return _mm256_add_ps(_mm256_mul_ps(tre, a), _mm256_xor_ps(_mm256_mul_ps(tim, sw), neg_even));
    }
    static V dot(V a, V x) {
        const V are = _mm256_permute_ps(a, _MM_SHUFFLE(2, 2, 0, 0));
        const V aim = _mm256_permute_ps(a, _MM_SHUFFLE(3, 3, 1, 1));
        const V xsw = _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1));
        const V neg_odd = _mm256_castsi256_ps(_mm256_setr_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN));
        return _mm256_add_ps(_mm256_mul_ps(are, x), _mm256_xor_ps(_mm256_mul_ps(aim, xsw), neg_odd));
    }
#endif
    static void lanes(V v, float *out) { _mm256_storeu_ps(out, v); }
};
#define QVR_CHEMV_TRD_VEC_ 1
#endif

}  // namespace chemv_trd
}  // namespace QVR_PATH_NS
