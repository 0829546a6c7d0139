// Element model of the single-precision symmetric kernels of the tridiagonal
// reductions (ssymv_tridiag_<tag>), y := alpha*A*x + beta*y with one triangle
// of A read and n of the m columns visited (upper: the last n, lower: the
// first n). Scalar code that replays, lane by lane, the order of summation of
// each path:
//
//   trd_scale(m, beta, y)               the entry's beta step (+0 for beta 0,
//                                       nothing for beta 1, else y*beta)
//   trd_columns(order, ...)             the single-column order of a path
//   trd_blocked_sse(variant, ...)       the blocked order of the ssse3 and
//                                       sse42 paths in one variant (-1: the
//                                       unaligned one, 0..3 the equal classes)
//   trd_variant(a, lda, x, y)           the variant that the addresses select
//   trd_reference(...)                  long-double product and the bound
//                                       sum |alpha||A||x| + |y| per element
//
// The columns and blocked functions add to y in place (y already scaled).
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace qvr_test {

// avx512: the 32-row blocks folded into one accumulator before the masked
// chunks; avx512m: after them, with its own final fold.
enum class trd_order { sse, avx, avx2, avx512, avx512m };

const char* trd_order_name(trd_order o);

void trd_scale(qvr_int m, float beta, float* y);

void trd_columns(trd_order order, bool upper, qvr_int m, qvr_int n, float alpha, const float* a, qvr_int lda,
                 const float* x, float* y);

int trd_class(const void* p);
int trd_variant(const float* a, qvr_int lda, const float* x, const float* y);

void trd_blocked_sse(int variant, bool upper, qvr_int m, qvr_int n, float alpha, const float* a, qvr_int lda,
                     const float* x, float* y);

// out[i] = alpha*(A x)_i + y0[i] over the visited columns, in long double;
// bound[i] = |alpha| (|A| |x|)_i + |y0[i]|.
void trd_reference(bool upper, qvr_int m, qvr_int n, float alpha, const float* a, qvr_int lda, const float* x,
                   const float* y0, long double* out, long double* bound);

}  // namespace qvr_test
