// Scalar models of the small-matrix Cholesky members, real and complex
// single: each member's order of operations written out term by term, so
// that a member's factor and info can be compared with its model bit for
// bit. A path's order is looked up by its tag; the avx512m roots and
// reciprocals come from the library's estimate header, so model and member
// form the same estimates.
#pragma once
#include <string>

#include "service/qvr_types.h"

namespace qvr_test::lapack {

// How a sum a - x_1 y_1 - ... - x_m y_m is taken.
enum class sum_kind { sequential, sequential_fused, paired, paired_fused, eight, eight_first_fused, sixteen_a, sixteen_b };

// a - sum x_k y_k over k = 0 .. m-1, x_k = x[k * incx], y_k = y[k * incy].
float model_sum(sum_kind kind, float a, const float* x, qvr_int incx, const float* y, qvr_int incy, qvr_int m);

struct spotrf_small_order {
    bool fused;           // orders 1 to 5: fused subtractions
    qvr_int lone_divide;  // orders 2 .. lone_divide divide the next-to-last step's lone element
    bool regroup5;        // order 5 regroups its last element and pivot
    bool approx;          // roots and reciprocals from the estimates
    sum_kind lower_pivot, lower_off, upper_pivot, upper_off;  // orders 6 and up
};
spotrf_small_order spotrf_small_order_of(const std::string& tag);
// The member's result on (uplo, n, a, lda): a and info as the member leaves them.
void spotrf_small_model(const spotrf_small_order& order, char uplo, qvr_int n, float* a, qvr_int lda, qvr_int* info);

struct cpotrf_small_order {
    bool fused, approx;
};
cpotrf_small_order cpotrf_small_order_of(const std::string& tag);
// a: interleaved complex single.
void cpotrf_small_model(const cpotrf_small_order& order, char uplo, qvr_int n, float* a, qvr_int lda, qvr_int* info);

// The unblocked real members that update before the test (avx2, avx, sse42,
// ssse3), for the triangle `tri` ('U' or 'L'); `fused` is the avx2 rounding
// (the fused last term of odd-length upper remainder sums, the fused lower
// block regime with its regrouped single rows). The lower column regime
// (n >= 50) scales through the path's scaling kernel, whose products are
// single multiplications, so the model multiplies too.
void spotf2_inline_model(bool fused, char tri, qvr_int n, float* a, qvr_int lda, qvr_int* info);

}  // namespace qvr_test::lapack
