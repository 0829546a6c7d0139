// Measured tuning decisions of the LAPACK layer: one read-only table of
// records by problem, code path, thread count, precision and question, each
// question answered by a decision function of the problem's {m, n}.
#pragma once
#include <cstdint>

namespace qvr {

// A decision function: the address of {m, n}, the answer.
using qvr_decision_fn = int64_t (*)(const int64_t* mn);

// Every list is an array of record addresses ended by a null address; its
// first element is its default.
struct qvr_tuning_question {
    int64_t question;
    qvr_decision_fn decide;
};
struct qvr_tuning_precision {
    int64_t precision;  // 0 single real, 1 double real
    const qvr_tuning_question* const* questions;
};
struct qvr_tuning_threads {
    int64_t threads;
    const qvr_tuning_precision* const* precisions;
};
struct qvr_tuning_path {
    int32_t path;  // a code-path index (qvr_path_index)
    const qvr_tuning_threads* const* threads;
};
struct qvr_tuning_problem {
    int64_t problem;
    const qvr_tuning_path* const* paths;
};

// Indexed by the problem number.
constexpr int64_t qvr_tuning_problem_count = 2;
extern const qvr_tuning_problem* const qvr_tuning_table[qvr_tuning_problem_count];

// The answer of the record nearest to this process's code path and thread
// count. Precision 0 single, 1 double, 2 complex single (answered by the single
// records). Problem 1 is the tall-skinny QR: question 3 whether to use it,
// question 0 the row-block factor, question 1 the block count. A problem
// number outside the table answers 0.
int64_t qvr_tuning_lookup(int64_t precision, int64_t problem, int64_t question, int64_t m, int64_t n);

// The same on an explicit path and thread count (the lookup passes the
// process's own).
int64_t qvr_tuning_lookup_at(int32_t path, int64_t threads, int64_t precision, int64_t problem, int64_t question,
                             int64_t m, int64_t n);

// Decision functions of the tall-skinny QR.
int64_t qvr_tsqr_use_d_t18(const int64_t* mn);
int64_t qvr_tsqr_use_s_t18(const int64_t* mn);
int64_t qvr_tsqr_use_d_t44(const int64_t* mn);
int64_t qvr_tsqr_use_s_t44(const int64_t* mn);
int64_t qvr_tsqr_use_d_avx512m(const int64_t* mn);
int64_t qvr_tsqr_use_s_avx512m(const int64_t* mn);
int64_t qvr_tsqr_rowblock_d_avx2(const int64_t* mn);
int64_t qvr_tsqr_rowblock_s_avx2(const int64_t* mn);
int64_t qvr_tsqr_rowblock_d_avx512m(const int64_t* mn);
int64_t qvr_tsqr_rowblock_s_avx512m(const int64_t* mn);
int64_t qvr_tsqr_blocks_d_avx2(const int64_t* mn);
int64_t qvr_tsqr_blocks_s_avx2(const int64_t* mn);
int64_t qvr_tsqr_blocks_d_avx512m(const int64_t* mn);
int64_t qvr_tsqr_blocks_s_avx512m(const int64_t* mn);

}  // namespace qvr
