// The AVX2-path real dot product, an order of its own: fused multiply-add
// except in the paired groups of the main loop and half of the strided steps.
// (cdotc_avx2 and cdotu_avx2 are the shared lane-product form: dot.inc.)
#include "blas/level1/dot_impl.h"

namespace QVR_PATH_NS {
namespace {

// Lanes below `lanes` read, the others zero; nothing past them is touched.
inline __m256 sdot_masked_load(const float* p, qvr_int lanes) {
    const __m256i lane_ids = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i m = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(lanes)), lane_ids);
    return _mm256_maskload_ps(p, m);
}

// Contiguous: each block of 64 is eight groups G0..G7 of 8 lanes, and
// Aj = Aj + fma(Gj of x, Gj of y, rnd(G(j+4) of x * G(j+4) of y)); then plain
// fused groups of 32, 16 and 8 and a masked tail into A0.
float sdot_avx2_body(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    if (incx != 1 || incy != 1) return sdot_strided4<true>(n, x, incx, y, incy);
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    auto fm = [&](__m256& a, qvr_int at) { a = _mm256_fmadd_ps(_mm256_loadu_ps(x + at), _mm256_loadu_ps(y + at), a); };
    // Aj + fma(Gj, Gj, rnd(G(j+4) * G(j+4))) for the block of 64 at i.
    auto pair = [&](__m256& a, qvr_int at) {
        __m256 t = _mm256_mul_ps(_mm256_loadu_ps(x + at + 32), _mm256_loadu_ps(y + at + 32));
        a = _mm256_add_ps(a, _mm256_fmadd_ps(_mm256_loadu_ps(x + at), _mm256_loadu_ps(y + at), t));
    };
    qvr_int i = 0;
    for (; n - i >= 64; i += 64) {
        pair(a0, i);
        pair(a1, i + 8);
        pair(a2, i + 16);
        pair(a3, i + 24);
    }
    if (n - i >= 32) {
        fm(a0, i);
        fm(a1, i + 8);
        fm(a2, i + 16);
        fm(a3, i + 24);
        i += 32;
    }
    if (n - i >= 16) {
        fm(a0, i);
        fm(a1, i + 8);
        i += 16;
    }
    if (n - i >= 8) {
        fm(a0, i);
        i += 8;
    }
    if (i < n) a0 = _mm256_fmadd_ps(sdot_masked_load(x + i, n - i), sdot_masked_load(y + i, n - i), a0);
    __m256 s = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
    // ((z0 + z1) + (z4 + z5)) + ((z2 + z3) + (z6 + z7))
    __m128 p = _mm_hadd_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));  // z0+z1, z2+z3, z4+z5, z6+z7
    __m128 q = _mm_add_ps(p, _mm_movehl_ps(p, p));
    return _mm_cvtss_f32(_mm_add_ss(q, _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1))));
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

float sdot_avx2(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy) {
    return QVR_PATH_NS::sdot_avx2_body(*n, x, *incx, y, *incy);
}

}  // namespace qvr
