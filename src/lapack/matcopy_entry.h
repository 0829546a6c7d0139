// The routing stubs of the scaled out-of-place copies (all arguments by
// value, passed on unchanged to the copy dispatchers). Declarations only: the
// per-path copy-transpose switches include this.
#pragma once
#include <cstdint>

#include "lapack/lapack_dispatch.h"

namespace qvr {

void smatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, float alpha, const float* a,
                        int64_t lda, int64_t stride_a, float* b, int64_t ldb, int64_t stride_b);
void dmatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, double alpha, const double* a,
                        int64_t lda, int64_t stride_a, double* b, int64_t ldb, int64_t stride_b);
void cmatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, qvr_complex8 alpha, const float* a,
                        int64_t lda, int64_t stride_a, float* b, int64_t ldb, int64_t stride_b);
void zmatcopy_oop_entry(char ordering, char trans, uint64_t rows, uint64_t cols, qvr_complex16 alpha,
                        const double* a, int64_t lda, int64_t stride_a, double* b, int64_t ldb, int64_t stride_b);

}  // namespace qvr
