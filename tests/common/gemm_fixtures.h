// Operands, special values and checks shared by the GEMM tests.
//
//   gemm_operands<T>   A, B and C for one shape: padded leading dimensions,
//                      arrays against guard pages or shifted from an aligned
//                      start, random values, NaN in the padding of A and B and
//                      a sentinel in the padding of C; a second copy of C for
//                      the model.
//   same_bits          element-wise bit comparison of two C blocks (any NaN
//                      equals any NaN).
//   near_reference     comparison with the long-double reference.
//   gemm_special_cases the scalar and C-content cases every member must get
//                      right (NaN and Inf in C with beta 0, beta NaN,
//                      alpha -0, ...), with special_invariant to check the
//                      outcome the scalars alone decide.
//   work_buffer_failure while alive, every work-buffer allocation fails, so a
//                      driver takes its road for a missing workspace.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "common/gemm_model.h"
#include "common/guard_page.h"
#include "service/test_seams.h"

namespace qvr_test {

// Where an operand array lies.
struct placement {
    enum kind_t {
        guard_after,   // its last stored element is the last byte before an inaccessible page
        guard_before,  // its first element is the first byte after an inaccessible page
        shifted        // `shift` elements after a 64-byte boundary
    } kind = guard_after;
    int64_t shift = 0;
};

// One array of `count` elements placed as asked.
template <class T>
class gemm_array {
public:
    gemm_array(int64_t count, placement p);
    T* data() const { return data_; }
    int64_t size() const { return count_; }

private:
    std::unique_ptr<guarded_buffer> guard_;
    std::vector<unsigned char> plain_;
    T* data_ = nullptr;
    int64_t count_ = 0;
};

struct gemm_shape {
    char transa = 'N', transb = 'N';
    int64_t m = 0, n = 0, k = 0;
    // Extra rows of padding in each stored array (leading dimension minus the
    // stored row count). Odd values give odd leading dimensions.
    int64_t pad_a = 0, pad_b = 0, pad_c = 0;
    placement place_a{}, place_b{}, place_c{};
};

template <class T>
class gemm_operands {
public:
    // Random values in [-1, 1) from `seed`; NaN in the padding of A and B (a
    // kernel that reads it spoils its result); a sentinel in the padding of C.
    explicit gemm_operands(const gemm_shape& s, uint32_t seed = 1);

    const gemm_shape& shape() const { return s_; }
    int64_t lda() const { return lda_; }
    int64_t ldb() const { return ldb_; }
    int64_t ldc() const { return ldc_; }
    T* a() const { return a_.data(); }
    T* b() const { return b_.data(); }
    T* c() const { return c_.data(); }
    // The model's copy of C (ordinary memory, same leading dimension).
    T* model_c() { return model_c_.data(); }
    // C as it was before any call.
    const T* initial_c() const { return initial_c_.data(); }

    // Arguments pointing at the real C, and at the model's copy.
    gemm_args<T> args(T alpha, T beta) const;
    gemm_args<T> model_args(T alpha, T beta);

    // Puts the initial C back into both copies.
    void reset_c();
    // Replaces the m-by-n block of C (both copies and the initial C) with NaN,
    // +Inf and -Inf in turn, one value in three.
    void poison_c();

    // The model's C against the real C, element by element, bit for bit.
    ::testing::AssertionResult matches_model() const;
    // The padding rows of C still hold the sentinel (and, as the guard pages
    // catch writes past the ends, nothing outside the block was written).
    ::testing::AssertionResult padding_untouched() const;

private:
    gemm_shape s_;
    int64_t lda_, ldb_, ldc_;
    gemm_array<T> a_, b_, c_;
    std::vector<T> model_c_, initial_c_;
};

// C blocks compared bit for bit; a NaN equals any NaN.
template <class T>
::testing::AssertionResult same_bits(const T* got, const T* want, int64_t m, int64_t n, int64_t ldc_got,
                                     int64_t ldc_want);

// |got - ref| <= factor * eps * (k + 2) * bound element by element (ref and
// bound from reference_gemm, packed with leading dimension m); NaN matches NaN.
template <class T>
::testing::AssertionResult near_reference(const T* got, int64_t ldc, const std::vector<long double>& ref,
                                          const std::vector<long double>& bound, int64_t m, int64_t n, int64_t k,
                                          double factor = 4.0);

// Scalars and C content whose outcome is decided by the scalars alone.
template <class T>
struct gemm_special_case {
    const char* name;
    T alpha, beta;
    bool poison_c;  // NaN and Inf in C before the call
};

template <class T>
std::vector<gemm_special_case<T>> gemm_special_cases();

// What every GEMM member must give for the case, with A and B finite and
// k >= 1: beta 0 (either sign) leaves no NaN or Inf from C; beta NaN or alpha
// NaN makes every element NaN; alpha 0 with beta 1 leaves C's bits, with beta
// 0 stores +0, with another beta gives exactly beta*C.
template <class T>
::testing::AssertionResult special_invariant(const gemm_special_case<T>& sc, const T* before, const T* after,
                                             int64_t m, int64_t n, int64_t ldc);

// The bits of the sentinel in C's padding.
template <class T> T gemm_sentinel();

std::string gemm_shape_name(const gemm_shape& s);

// Makes every work-buffer allocation fail for its lifetime.
class work_buffer_failure {
public:
    work_buffer_failure() { qvr::test_seams::set_work_buffer_failure(true); }
    ~work_buffer_failure() { qvr::test_seams::set_work_buffer_failure(false); }
    work_buffer_failure(const work_buffer_failure&) = delete;
    work_buffer_failure& operator=(const work_buffer_failure&) = delete;
};

}  // namespace qvr_test
