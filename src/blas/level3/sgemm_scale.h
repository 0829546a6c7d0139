// C := beta * C for the single-precision baseline GEMM (alpha == 0 with a beta
// other than 0 and 1). One multiplication per element, so the two members give
// the same values; the baseline member (Peel) goes singly up to the column's
// first 16-byte boundary and then uses aligned vectors, the reproducible-mode
// member uses unaligned vectors from the first row.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace sgemm_scale {

template <bool Peel>
void mul_c(const qvr_int *mp, const qvr_int *np, const float *betap, float *c, const qvr_int *ldcp) {
    const qvr_int m = *mp, n = *np, ldc = *ldcp;
    const float beta = *betap;
    const __m128 bv = _mm_set1_ps(beta);
    for (qvr_int j = 0; j < n; ++j) {
        float *cj = c + j * ldc;
        qvr_int i = 0;
        if (Peel) {
            const uintptr_t ad = reinterpret_cast<uintptr_t>(cj);
            const qvr_int h = static_cast<qvr_int>(((16 - (ad & 15)) & 15) / 4);
            if ((ad & 3) != 0 || m - h < 8) {
                for (; i < m; ++i) cj[i] = cj[i] * beta;
                continue;
            }
            for (; i < h; ++i) cj[i] = cj[i] * beta;
            for (; i + 8 <= m; i += 8) {
                _mm_store_ps(cj + i, _mm_mul_ps(_mm_load_ps(cj + i), bv));
                _mm_store_ps(cj + i + 4, _mm_mul_ps(_mm_load_ps(cj + i + 4), bv));
            }
        } else {
            for (; i + 8 <= m; i += 8) {
                _mm_storeu_ps(cj + i, _mm_mul_ps(_mm_loadu_ps(cj + i), bv));
                _mm_storeu_ps(cj + i + 4, _mm_mul_ps(_mm_loadu_ps(cj + i + 4), bv));
            }
        }
        for (; i < m; ++i) cj[i] = cj[i] * beta;
    }
}

}  // namespace sgemm_scale
}  // namespace QVR_PATH_NS
