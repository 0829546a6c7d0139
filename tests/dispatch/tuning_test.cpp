// Tuning table lookup and its decision functions.
#include <gtest/gtest.h>
#include <cstdint>
#include "dispatch/tuning.h"
#include "dispatch_fixture.h"

namespace {

using qvr::qvr_tuning_lookup_at;

TEST(TuningTable, DecisionFunctionBoundaries) {
    struct row {
        const char* name;
        qvr::qvr_decision_fn f;
        int64_t m, n, want;
    };
    const row rows[] = {
        {"use_d_t18", qvr::qvr_tsqr_use_d_t18, 40000, 100, 1},
        {"use_d_t18", qvr::qvr_tsqr_use_d_t18, 2000, 100, 0},
        {"use_d_t18", qvr::qvr_tsqr_use_d_t18, 2000, 30, 1},
        {"use_d_t18", qvr::qvr_tsqr_use_d_t18, 35001, 251, 1},
        {"use_d_t18", qvr::qvr_tsqr_use_d_t18, 35000, 251, 0},
        {"use_s_t18", qvr::qvr_tsqr_use_s_t18, 62501, 751, 1},
        {"use_s_t18", qvr::qvr_tsqr_use_s_t18, 62501, 401, 0},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, -5, -5, 0},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, 150, 1, 0},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, 151, 1, 1},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, 3501, 88, 1},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, 3501, 87, 0},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, 87501, 1, 0},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, 87501, 2, 1},
        {"use_d_t44", qvr::qvr_tsqr_use_d_t44, 150001, 113, 1},
        {"use_s_t44", qvr::qvr_tsqr_use_s_t44, 150001, 1501, 1},
        {"use_s_t44", qvr::qvr_tsqr_use_s_t44, 150000, 1501, 0},
        {"use_d_avx512m", qvr::qvr_tsqr_use_d_avx512m, 35001, 751, 1},
        {"use_d_avx512m", qvr::qvr_tsqr_use_d_avx512m, 35001, 30, 0},
        {"use_s_avx512m", qvr::qvr_tsqr_use_s_avx512m, 5000, 100, 1},
        {"use_s_avx512m", qvr::qvr_tsqr_use_s_avx512m, 5000, 200, 0},
        {"rowblock_d_avx2", qvr::qvr_tsqr_rowblock_d_avx2, 350, 41, 5000},
        {"rowblock_d_avx2", qvr::qvr_tsqr_rowblock_d_avx2, 32501, 113, 4},
        {"rowblock_s_avx2", qvr::qvr_tsqr_rowblock_s_avx2, 6250, 7, 25},
        {"rowblock_s_avx2", qvr::qvr_tsqr_rowblock_s_avx2, 6251, 8, 8},
        {"rowblock_s_avx2", qvr::qvr_tsqr_rowblock_s_avx2, 12501, 41, 4},
        {"rowblock_s_avx2", qvr::qvr_tsqr_rowblock_s_avx2, INT64_MAX, INT64_MAX, 6},
        {"rowblock_d_avx512m", qvr::qvr_tsqr_rowblock_d_avx512m, 12500, 41, 4},
        {"rowblock_d_avx512m", qvr::qvr_tsqr_rowblock_d_avx512m, 400001, 113, 15},
        {"rowblock_s_avx512m", qvr::qvr_tsqr_rowblock_s_avx512m, 20000, 18, 6},
        {"rowblock_s_avx512m", qvr::qvr_tsqr_rowblock_s_avx512m, 175001, 41, 12},
        {"blocks_d_avx2", qvr::qvr_tsqr_blocks_d_avx2, 400001, 1, 24},
        {"blocks_d_avx2", qvr::qvr_tsqr_blocks_d_avx2, INT64_MIN, INT64_MIN, 1},
        {"blocks_s_avx2", qvr::qvr_tsqr_blocks_s_avx2, 1, 41, 44},
        {"blocks_s_avx2", qvr::qvr_tsqr_blocks_s_avx2, 20001, 8, 24},
        {"blocks_d_avx512m", qvr::qvr_tsqr_blocks_d_avx512m, 400001, 187, 68},
        {"blocks_d_avx512m", qvr::qvr_tsqr_blocks_d_avx512m, 400001, 188, 48},
        {"blocks_d_avx512m", qvr::qvr_tsqr_blocks_d_avx512m, 250001, 163, 48},
        {"blocks_d_avx512m", qvr::qvr_tsqr_blocks_d_avx512m, 250000, 163, 36},
        {"blocks_s_avx512m", qvr::qvr_tsqr_blocks_s_avx512m, 6251, 8, 68},
        {"blocks_s_avx512m", qvr::qvr_tsqr_blocks_s_avx512m, 12501, 7, 24},
    };
    for (const row& r : rows) {
        const int64_t mn[2] = {r.m, r.n};
        EXPECT_EQ(r.f(mn), r.want) << r.name << " m=" << r.m << " n=" << r.n;
    }
}

TEST(TuningTable, LookupChoosesTheNearestRecord) {
    struct row {
        const char* name;
        int32_t path;
        int64_t threads, precision, problem, question, m, n, want;
    };
    const row rows[] = {
        // DGEQR and SGEQR on the AVX2 path (question 3).
        {"double, AVX2", 5, 1, 1, 1, 3, 40000, 100, 1},
        {"double, AVX2", 5, 1, 1, 1, 3, 2000, 100, 0},
        {"double, AVX2", 5, 1, 1, 1, 3, 2000, 30, 1},
        // The server AVX-512 path takes the many-core record (distance 1).
        {"single, server", 7, 1, 0, 1, 3, 5000, 100, 1},
        {"single, server", 7, 1, 0, 1, 3, 5000, 200, 0},
        {"single, many-core", 6, 1, 0, 1, 3, 5000, 100, 1},
        // SSE4.2, baseline and AVX paths take the AVX2 record.
        {"double, SSE4.2", 3, 1, 1, 1, 3, 2000, 30, 1},
        {"double, baseline", 0, 1, 1, 1, 3, 2000, 30, 1},
        {"double, AVX", 4, 1, 1, 1, 3, 2000, 30, 1},
        {"double, server", 7, 1, 1, 1, 3, 2000, 30, 0},
        // Precision 2 (complex) falls back to single, 3 to double.
        {"complex", 5, 1, 2, 1, 3, 100000, 500, 0},
        {"single", 5, 1, 0, 1, 3, 100000, 500, 0},
        {"double", 5, 1, 1, 1, 3, 100000, 500, 1},
        {"precision 3", 5, 1, 3, 1, 3, 100000, 500, 1},
        {"precision -1", 5, 1, -1, 1, 3, 100000, 500, 0},
        // Questions: 0 row-block factor, 1 block count, unknown -> the first.
        {"question 0", 5, 1, 1, 1, 0, 2000, 50, 5000},
        {"question 1", 5, 1, 1, 1, 1, 20000, 50, 24},
        {"question 2", 5, 1, 1, 1, 2, 2000, 50, 5000},
        {"question 1 many-core", 6, 1, 0, 1, 1, 6251, 8, 68},
        // Thread counts: nearest record, the earlier on a tie.
        {"30 threads", 5, 30, 1, 1, 3, 100, 10, 1},
        {"31 threads", 5, 31, 1, 1, 3, 100, 10, 1},
        {"32 threads", 5, 32, 1, 1, 3, 100, 10, 0},
        {"44 threads", 5, 44, 1, 1, 3, 100, 10, 0},
        // Problem 0: records of paths 4, 7 and 6.
        {"problem 0, AVX", 4, 1, 1, 0, 2, 5, 100, 2},
        {"problem 0, AVX2", 5, 1, 1, 0, 2, 5, 100, 2},
        {"problem 0, server", 7, 1, 1, 0, 2, 5, 100, 4},
        {"problem 0, many-core", 6, 1, 0, 0, 2, 5, 100, 1},
        {"problem 0, m = 1", 7, 1, 1, 0, 2, 1, 5000, -2},
        // Problem numbers outside the table have nothing to answer from.
        {"problem -1", 5, 1, 1, -1, 3, 40000, 100, 0},
        {"problem 2", 5, 1, 1, 2, 3, 40000, 100, 0},
        {"problem huge", 5, 1, 1, INT64_MAX, 3, 40000, 100, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(qvr_tuning_lookup_at(r.path, r.threads, r.precision, r.problem, r.question, r.m, r.n), r.want)
            << r.name << " m=" << r.m << " n=" << r.n;
}

class TuningLookupTest : public qvr_test::DispatchStateTest {};

// The lookup asks the process's own code path (one thread).
TEST_F(TuningLookupTest, UsesTheCodePath) {
    use(qvr_test::make_cpu(qvr_test::cpu_kind::server));
    EXPECT_EQ(qvr::qvr_tuning_lookup(0, 1, 3, 5000, 100), 1);
    EXPECT_EQ(qvr::qvr_tuning_lookup(1, 1, 3, 2000, 30), 0);
    use(qvr_test::make_cpu(qvr_test::cpu_kind::avx2));
    EXPECT_EQ(qvr::qvr_tuning_lookup(1, 1, 3, 2000, 30), 1);
    EXPECT_EQ(qvr::qvr_tuning_lookup(1, 7, 3, 2000, 30), 0);
}

}  // namespace
