// AVX-512-path complex dot products: the contiguous case is shared with the
// many-core path, the strided case gathers 16 elements at a time. (sdot_avx512
// is the shared 16-lane body: dot.inc.)
#include "blas/level1/dot_impl.h"

namespace QVR_PATH_NS {
namespace {

// Largest byte stride whose 15 multiples fit a signed 32-bit gather offset.
constexpr qvr_int gather32_limit = 143165576;

// One part (real or imaginary) of 16 elements: float j at base + j*stride
// bytes, with 32-bit offsets when they fit and 64-bit offsets otherwise.
inline __m512 gather16(const char* base, qvr_int stride) {
    if (stride <= gather32_limit && stride >= -gather32_limit) {
        const __m512i ids = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m512i off = _mm512_mullo_epi32(ids, _mm512_set1_epi32(int32_t(stride)));
        return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), __mmask16(0xFFFF), off, base, 1);
    }
    const __m512i ids = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    __m512i off_lo = _mm512_mullo_epi64(ids, _mm512_set1_epi64(stride));
    __m512i off_hi = _mm512_add_epi64(off_lo, _mm512_set1_epi64(8 * stride));
    __m256 lo = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), __mmask8(0xFF), off_lo, base, 1);
    __m256 hi = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), __mmask8(0xFF), off_hi, base, 1);
    return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}

// Element form in blocks of 16 gathered elements summed lane by lane into
// R and I, both summed in order A; then the remaining elements one at a time.
template <bool Conj>
float* cdot_avx512_strided(float* result, qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    const float* px = x + 2 * simd::start_of(n, incx);
    const float* py = y + 2 * simd::start_of(n, incy);
    const qvr_int sx = 8 * incx, sy = 8 * incy;  // byte strides
    float re_sum = 0.0f, im_sum = 0.0f;
    qvr_int k = 0;
    if (n >= 16) {
        __m512 racc = _mm512_setzero_ps(), iacc = _mm512_setzero_ps();
        for (; n - k >= 16; k += 16) {
            const char* bx = reinterpret_cast<const char*>(px + 2 * k * incx);
            const char* by = reinterpret_cast<const char*>(py + 2 * k * incy);
            __m512 xr = gather16(bx, sx), xi = gather16(bx + 4, sx);
            __m512 yr = gather16(by, sy), yi = gather16(by + 4, sy);
            __m512 re, im;
            dot_elem_form<Conj>(xr, xi, yr, yi, re, im);
            racc = _mm512_add_ps(racc, re);
            iacc = _mm512_add_ps(iacc, im);
        }
        re_sum = dot_hsum512_a(racc);
        im_sum = dot_hsum512_a(iacc);
    }
    for (; k < n; ++k) {
        float re, im;
        dot_elem_form1<Conj>(px + 2 * k * incx, py + 2 * k * incy, re, im);
        re_sum = re_sum + re;
        im_sum = im_sum + im;
    }
    return dot_store(result, re_sum, im_sum);
}

template <bool Conj>
float* cdot_avx512(float* result, qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return dot_store(result, 0.0f, 0.0f);
    if (incx == 1 && incy == 1) return cdot_avx512_contig<Conj>(result, n, x, y);
    return cdot_avx512_strided<Conj>(result, n, x, incx, y, incy);
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

float* cdotc_avx512(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                    const qvr_int* incy) {
    return QVR_PATH_NS::cdot_avx512<true>(result, *n, x, *incx, y, *incy);
}

float* cdotu_avx512(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                    const qvr_int* incy) {
    return QVR_PATH_NS::cdot_avx512<false>(result, *n, x, *incx, y, *incy);
}

}  // namespace qvr
