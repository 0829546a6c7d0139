// Test kit of the single-precision triangular solves (STRSM) and their
// back-ends.
//
//   trsm_case / trsm_cases()  the sixteen (side, uplo, transa, diag) cases,
//                             with transa C beside T where asked.
//   trsm_operands             A and B for one shape: leading dimensions
//                             above the order, arrays against guard pages or
//                             shifted (gemm_fixtures.h placement), a
//                             well-conditioned triangle, NaN in the triangle
//                             that is not used (and on a unit diagonal) so that
//                             a solver reading it spoils its result, a
//                             sentinel in B's padding rows.
//   trsm_residual             ||op(A) X - alpha B|| / (||A|| ||X||) in long
//                             double (infinity norms), and trsm_bound, the
//                             c * order * eps it is held to.
//   trsm_model                the column-oriented substitution with the
//                             choices that fix its bits as parameters:
//                             divide or multiply by a reciprocal, fused
//                             updates or rounded products, how the sums of
//                             the transposed left cases are grouped, and how
//                             many leading terms of such a sum are peeled.
//   trsm_road_log             records the roads entries report (trsm_road.h)
//                             and the sizes of the work buffers requested
//                             while it lives.
//   work_buffer_fail_at       the k-th work-buffer request of its lifetime
//                             fails, the others are served.
//
// (Kernel-specific models that only one back-end uses may live in its tests.)
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blas/level3/trsm/trsm_road.h"
#include "common/gemm_fixtures.h"

namespace qvr_test {

struct trsm_case {
    char side, uplo, transa, diag;
    bool left() const { return side == 'L' || side == 'l'; }
    bool upper() const { return uplo == 'U' || uplo == 'u'; }
    bool no_transpose() const { return transa == 'N' || transa == 'n'; }
    bool unit() const { return !(diag == 'N' || diag == 'n'); }
    // Forward cases find the unknowns from the first to the last.
    bool forward() const;
    std::string name() const;
};

// Every side, uplo, transa (N, T, and C when with_c) and diag, upper case.
std::vector<trsm_case> trsm_cases(bool with_c = true);

// How a shape's arrays are laid out.
struct trsm_shape {
    trsm_case c{'L', 'U', 'N', 'N'};
    int64_t m = 0, n = 0;
    int64_t pad_a = 3, pad_b = 5;  // leading dimension minus rows
    placement place_a{}, place_b{};
};

std::string trsm_shape_name(const trsm_shape& s);

class trsm_operands {
public:
    // Random B in [-1, 1); a triangle whose diagonal lies in [1, 2) with
    // random sign and whose off-diagonal elements are random in [-1, 1)
    // divided by the order (well conditioned at every order). The other
    // triangle, and a unit diagonal, hold NaN.
    explicit trsm_operands(const trsm_shape& s, uint32_t seed = 1);

    const trsm_shape& shape() const { return s_; }
    int64_t order() const { return s_.c.left() ? s_.m : s_.n; }
    int64_t lda() const { return lda_; }
    int64_t ldb() const { return ldb_; }
    float* a() const { return a_.data(); }
    float* b() const { return b_.data(); }
    // B as it was first (ordinary memory, leading dimension ldb()).
    const float* initial_b() const { return initial_b_.data(); }
    // A copy of B as it was first, for a model to solve in place.
    std::vector<float> copy_of_initial_b() const { return initial_b_; }

    // Puts the initial B back.
    void reset_b();
    // Replaces B's block (and the initial copy) with NaN, +Inf and -Inf in
    // turn, one element in seven.
    void poison_b();
    // Sets diagonal element i of A.
    void set_diag(int64_t i, float v);
    // Makes diagonal element k the subnormal 2^-140, clears the other
    // elements of op(A)'s row k (left) or column k (right) and sets the
    // matching elements of B (the current B and the initial copy) to the
    // same 2^-140: x there is exactly 1 and the problem stays well posed,
    // but the reciprocal of the element overflows, so a solver that
    // multiplies by it produces infinities.
    void plant_subnormal_pivot(int64_t k);

    // B's padding rows still hold the sentinel.
    ::testing::AssertionResult padding_untouched() const;
    // B against `want` (leading dimension ldb()) bit for bit.
    ::testing::AssertionResult matches(const float* want) const;
    // The residual of B as a solution for the initial B, within the bound.
    ::testing::AssertionResult solves(float alpha, double factor = 8.0) const;

private:
    trsm_shape s_;
    int64_t lda_, ldb_;
    gemm_array<float> a_, b_;
    std::vector<float> initial_b_;
};

// ||op(A) X - alpha B|| / (||op(A)|| ||X||) in long double, with the
// diagonal as ones when the case is unit, taken per right-hand side (the
// largest over the columns of a left-side X, infinity norms, or the rows of a
// right-side X, with the 1-norm of op(A)); 0 when the numerator is 0. Large
// problems are sampled: evenly spaced columns (rows) up to a fixed amount of
// work, each one exact.
long double trsm_residual(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                          const float* x, int64_t ldx, const float* b, int64_t ldb);
// The same, unsampled, one value per right-hand side (a column of a left-side
// X, a row of a right-side X); NaN for one whose residual is not a number.
std::vector<long double> trsm_rhs_residuals(const trsm_case& c, int64_t m, int64_t n, float alpha,
                                            const float* a, int64_t lda, const float* x, int64_t ldx,
                                            const float* b, int64_t ldb);
// The bound: factor * order * float epsilon.
long double trsm_bound(int64_t order, double factor = 8.0);

// The substitution model.
struct trsm_model_options {
    // Multiply by 1/d (formed once per diagonal element) in place of dividing.
    bool reciprocal = false;
    // x := fma(-a, y, x) in place of x := x - round(a * y): in the column
    // updates and the grouped partial sums ...
    bool fused = false;
    // ... and in the terms of a transposed-left sum subtracted one by one.
    bool fused_tail = false;
    // Transposed left cases: a sum of q >= 2 * lanes terms runs its first
    // 2 * lanes * floor(q' / (2 * lanes)) terms (q' = q minus the peel) through
    // two partial sums of `lanes` lanes (the first starting with alpha * B(i, j)
    // in lane 0); each group of 2 * lanes terms subtracts its first half from
    // the first, its second half from the second. The sums are added lane by
    // lane, then halved (upper half onto lower) down to lane 0, and the rest
    // are subtracted one by one. lanes 0: every term one by one.
    int lanes = 8;
    // Transposed left cases: the number of leading terms subtracted one by one
    // before the groups begin, given the address of the sum's first B element
    // and the number of terms; null: none (a solver that first walks to a
    // 16-byte boundary sets it).
    int64_t (*peel)(const float* first_b, int64_t q) = nullptr;
    // Fewer than max(2 * lanes, min_grouped) terms left after the peel: those
    // too one by one.
    int64_t min_grouped = 0;
};

// Solves in place, as the column-oriented unblocked solver does: each column
// of a left-side problem on its own, a right-side problem column by column;
// alpha applied column by column (left no-transpose and right no-transpose
// before the column's solve, right transposed after the column has updated
// the others, left transposed as alpha * B(i, j) at the start of each sum);
// alpha exactly 1 skips the scaling, alpha 0 (either sign) stores +0 and reads
// nothing. The unit diagonal is never read.
void trsm_model(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
                int64_t ldb, const trsm_model_options& o = {});

// Records the roads of the entries and the work-buffer requests while alive.
class trsm_road_log {
public:
    trsm_road_log();
    ~trsm_road_log();
    trsm_road_log(const trsm_road_log&) = delete;
    trsm_road_log& operator=(const trsm_road_log&) = delete;

    struct entry {
        int32_t road;
        int64_t start_level;
        std::vector<qvr::l3_trsm_level_row> rows;  // empty off the recursive road
    };
    struct request {
        uint64_t bytes;
        int32_t alignment;
        bool served;
    };
    const std::vector<entry>& roads() const;
    const std::vector<request>& requests() const;
    void clear();
};

// The k-th work-buffer request made while it lives fails (k = 1: the first).
class work_buffer_fail_at {
public:
    explicit work_buffer_fail_at(int64_t k);
    ~work_buffer_fail_at();
    work_buffer_fail_at(const work_buffer_fail_at&) = delete;
    work_buffer_fail_at& operator=(const work_buffer_fail_at&) = delete;
};

}  // namespace qvr_test
