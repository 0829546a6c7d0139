// Small scalar routines shared across the LAPACK layer.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

// qvr_tuning_lookup of the five values (precision, problem, question, m, n).
qvr_int tuning_lookup_entry(const qvr_int* precision, const qvr_int* problem, const qvr_int* question,
                            const qvr_int* m, const qvr_int* n);
// 1 when *a and *b compare not equal (a NaN never equals), else 0; with one
// pointer twice, a NaN test.
qvr_int slaisnan(const float* a, const float* b);
qvr_int dlaisnan(const double* a, const double* b);
// Updates (scale, sumsq) so that scale^2 sumsq grows by the squares of the n
// elements x(1), x(1 + incx), ... (incx positive); a NaN element makes sumsq
// a NaN and leaves scale as it was. Single precision throughout.
void slassq_nan(const qvr_int* n, const float* x, const qvr_int* incx, float* scale, float* sumsq);

}  // namespace qvr
