// Element model of the single-precision Hermitian kernels of the tridiagonal
// reductions (chemv_tridiag_<tag>, chetrd_hemv_<tag>), y := alpha*A*x + beta*y
// with one triangle of A read (the real part of its diagonal) and n of the m
// columns visited (upper: the last n, lower: the first n). Scalar code that
// replays, term by term, the order of summation of each path:
//
//   htrd_scale(path, m, beta, y)         the entry's beta step
//   htrd_columns(path, ...)              the single-column order of a path
//                                        (avx512, avx512m: their only order)
//   htrd_blocked(path, variant, ...)     the blocked order of the ssse3/sse42
//                                        (path sse), avx and avx2 kernels in
//                                        one alignment variant
//   htrd_variant_of(a, lda, x, y)        the variant the addresses select
//   htrd_reference(...)                  long-double product and the bound
//                                        |alpha| (|A| |x|) + |y0| per part
//
// Complex values are interleaved floats (re, im). The columns and blocked
// functions add to y in place (y already scaled).
#pragma once
#include "service/qvr_types.h"

namespace qvr_test {

// sse: separate products, two partial sums; avx: separate, four; avx2: fused,
// four; avx512 / avx512m: the wide forms in one or two sets of eight lanes.
enum class htrd_path { sse, avx, avx2, avx512, avx512m };
enum class htrd_variant { aligned, offset, general };

const char* htrd_path_name(htrd_path p);
const char* htrd_variant_name(htrd_variant v);

void htrd_scale(htrd_path path, qvr_int m, const float* beta, float* y);

void htrd_columns(htrd_path path, bool upper, qvr_int m, qvr_int n, const float* alpha, const float* a, qvr_int lda,
                  const float* x, float* y);

htrd_variant htrd_variant_of(const float* a, qvr_int lda, const float* x, const float* y);

void htrd_blocked(htrd_path path, htrd_variant v, bool upper, qvr_int m, qvr_int n, const float* alpha, const float* a,
                  qvr_int lda, const float* x, float* y);

// out[2i], out[2i+1] = alpha*(H x)_i + y0[i] over the visited columns, in long
// double; bound[i] = |alpha| (|A| |x|)_i + |y0[i]| (complex magnitudes).
void htrd_reference(bool upper, qvr_int m, qvr_int n, const float* alpha, const float* a, qvr_int lda, const float* x,
                    const float* y0, long double* out, long double* bound);

}  // namespace qvr_test
