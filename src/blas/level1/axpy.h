// The axpy families, y := alpha * x + y, and the absolute sums: members that
// no dispatcher declares (bodies that one member forwards to, the complex
// double kernels that only the rank-one updates of their own path call, the
// unit-stride absolute-sum kernels).
//
// Every member takes its integers and scalars by address (64-bit signed
// counts and increments). The dispatched members (daxpy_<path>,
// saxpy_<path>, caxpy_<path>, scasum_<path>) are declared by
// dispatch/dispatch.h from level1_dispatch.def.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

// Many-core AVX-512 daxpy for increments other than both 1: the strided loop
// of daxpy_avx512.
void daxpy_strided_avx512m(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                           const qvr_int* incy);

// The SSSE3 body that caxpy_ssse3 forwards to.
void caxpy_body_ssse3(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                      const qvr_int* incy);

// Complex double axpy of each path that has one; alpha is (real, imaginary).
#define QVR_ZAXPY_PARAMS_ \
    (const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y, const qvr_int* incy)
void zaxpy_avx512 QVR_ZAXPY_PARAMS_;
void zaxpy_avx512m QVR_ZAXPY_PARAMS_;
void zaxpy_avx2 QVR_ZAXPY_PARAMS_;
void zaxpy_avx QVR_ZAXPY_PARAMS_;
void zaxpy_sse42 QVR_ZAXPY_PARAMS_;
// SSSE3: chooses on every call between the SSE4.1-class body (the SSE4.2
// algorithm) and the SSSE3 body.
void zaxpy_select_ssse3 QVR_ZAXPY_PARAMS_;
void zaxpy_sse41_body_ssse3 QVR_ZAXPY_PARAMS_;
void zaxpy_body_ssse3 QVR_ZAXPY_PARAMS_;
#undef QVR_ZAXPY_PARAMS_

// Sum of |x_i| over m consecutive single reals (inc always points at 1); the
// scasum member of the same path calls it for unit increments with m = 2n.
#define QVR_SASUM_UNIT_PARAMS_ (const qvr_int* m, const float* x, const qvr_int* inc)
float sasum_unit_avx512 QVR_SASUM_UNIT_PARAMS_;
float sasum_unit_avx512m QVR_SASUM_UNIT_PARAMS_;
float sasum_unit_avx2 QVR_SASUM_UNIT_PARAMS_;
float sasum_unit_avx QVR_SASUM_UNIT_PARAMS_;
float sasum_unit_sse42 QVR_SASUM_UNIT_PARAMS_;
float sasum_unit_ssse3 QVR_SASUM_UNIT_PARAMS_;
float sasum_unit_sse2 QVR_SASUM_UNIT_PARAMS_;
float sasum_unit_cnr QVR_SASUM_UNIT_PARAMS_;
#undef QVR_SASUM_UNIT_PARAMS_

}  // namespace qvr
