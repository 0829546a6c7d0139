// Scalar models of the baseline triangular solve (sse2 and cnr): the solve
// kernels, the careful solver and the entry's sweep composed with the
// baseline SGEMM model, each replaying the order of operations that fixes the
// member's bits. `peel` is true for the address-aware members (sse2, ssse3),
// which regroup some sums from a 16-byte boundary; the model then reads the
// addresses of the arrays it is given, so a model's copy of B must lie at the
// same offset from a 16-byte boundary as the member's.
#pragma once
#include <cstdint>
#include <vector>

#include "common/trsm_model.h"

namespace qvr_test {

// One diagonal block on one panel, alpha 1 (the kernels of the block solver).
void model_solve_left_notrans(bool upper, bool unit, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                              int64_t ldb);
void model_solve_left_trans(bool peel, bool upper, bool unit, int64_t m, int64_t n, const float* a, int64_t lda,
                            float* b, int64_t ldb);
void model_solve_right(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
                       int64_t ldb);

// The block solvers, alpha 1: blocks of 64 through the kernels (either
// side), and blocks of 128 through those (side R).
void model_part_02(bool peel, const trsm_case& c, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                   int64_t ldb);
void model_part_03(bool peel, const trsm_case& c, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                   int64_t ldb);

// The careful (dividing, unblocked) solver with the caller's alpha.
void model_careful(bool peel, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                   float* b, int64_t ldb);

// The whole entry: diagonal scan, alpha, blocks of 256 / 128 / 64 with the
// SGEMM model for every update.
void model_entry(bool peel, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                 float* b, int64_t ldb);

// `count` floats whose first lies `like`'s distance past a 64-byte boundary,
// so that a model working on it takes the address-dependent choices the
// member took on `like`.
class aligned_like {
public:
    aligned_like(const float* like, int64_t count);
    float* data() { return p_; }

private:
    std::vector<float> store_;
    float* p_;
};

}  // namespace qvr_test
