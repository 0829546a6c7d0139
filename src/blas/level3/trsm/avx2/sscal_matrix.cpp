// The AVX2 path's matrix scaling: B := alpha * B over m x n, one rounded
// product per element (alpha 1 included), or +0 stored without reading B
// when alpha is 0 of either sign. Four columns at a time (a chunk of rows in
// all four before the next chunk), the last n mod 4 one by one.
#include <immintrin.h>

#include <cstdint>

#include "blas/level3/trsm/strsm_rec.h"

namespace qvr {
namespace {

inline void zero(float* y, qvr_int len) {
    qvr_int i = 0;
    const __m256 z = _mm256_setzero_ps();
    for (; i + 16 <= len; i += 16) {
        _mm256_storeu_ps(y + i, z);
        _mm256_storeu_ps(y + i + 8, z);
    }
    for (; i + 8 <= len; i += 8) _mm256_storeu_ps(y + i, z);
    for (; i < len; ++i) y[i] = 0.0f;
}

inline void scale(float* y, float s, qvr_int len) {
    const __m256 vs = _mm256_set1_ps(s);
    qvr_int i = 0;
    for (; i + 16 <= len; i += 16) {
        _mm256_storeu_ps(y + i, _mm256_mul_ps(vs, _mm256_loadu_ps(y + i)));
        _mm256_storeu_ps(y + i + 8, _mm256_mul_ps(vs, _mm256_loadu_ps(y + i + 8)));
    }
    for (; i + 4 <= len; i += 4) _mm_storeu_ps(y + i, _mm_mul_ps(_mm256_castps256_ps128(vs), _mm_loadu_ps(y + i)));
    for (; i < len; ++i) y[i] = s * y[i];
}

}  // namespace

void sscal_matrix_avx2(const qvr_int* m, const qvr_int* n, const float* alpha, float* b, const qvr_int* ldb) {
    const qvr_int mm = *m, nn = *n, ld = *ldb;
    if (mm < 1 || nn < 1) return;
    const float s = *alpha;
    if (s == 0.0f) {
        for (qvr_int j = 0; j < nn; ++j) zero(b + j * ld, mm);
        return;
    }
    const __m256 vs = _mm256_set1_ps(s);
    qvr_int j = 0;
    // Four columns at a time, a chunk of rows in all four before the next.
    for (; j + 4 <= nn; j += 4) {
        float* c0 = b + j * ld;
        float* c1 = c0 + ld;
        float* c2 = c1 + ld;
        float* c3 = c2 + ld;
        float* const cols[4] = {c0, c1, c2, c3};
        qvr_int i = 0;
        for (; i + 16 <= mm; i += 16) {
            for (float* c : cols) {
                _mm256_storeu_ps(c + i, _mm256_mul_ps(vs, _mm256_loadu_ps(c + i)));
                _mm256_storeu_ps(c + i + 8, _mm256_mul_ps(vs, _mm256_loadu_ps(c + i + 8)));
            }
        }
        for (; i + 4 <= mm; i += 4)
            for (float* c : cols)
                _mm_storeu_ps(c + i, _mm_mul_ps(_mm256_castps256_ps128(vs), _mm_loadu_ps(c + i)));
        for (; i < mm; ++i) {
            c0[i] = s * c0[i];
            c1[i] = s * c1[i];
            c2[i] = s * c2[i];
            c3[i] = s * c3[i];
        }
    }
    for (; j < nn; ++j) scale(b + j * ld, s, mm);
}

}  // namespace qvr
