// The block-size and tuning query: the frame (special name, small problems,
// fixed answers, unknown names), the per-routine rules of the block size, the
// minimum block size and the crossover, the multishift QR parameters and the
// library's own questions, each on the code paths, reproducibility branches
// and core counts that change their answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dispatch/cpu_queries.h"
#include "dispatch/dispatch_fixture.h"
#include "lapack/lapack_internal.h"
#include "service/offload.h"

namespace {

using namespace qvr_test;
using K = cpu_kind;

// A question and the answer it must get.
struct ask {
    qvr_int ispec;
    const char* name;
    const char* opts;
    qvr_int n1, n2, n3, n4;
};

qvr_int query(const ask& a) {
    return qvr::lapack_block_size_query(&a.ispec, a.name, a.opts, &a.n1, &a.n2, &a.n3, &a.n4,
                                        static_cast<qvr_len>(std::string(a.name).size()),
                                        static_cast<qvr_len>(std::string(a.opts).size()));
}

// QVR_DEBUG_CPU_TYPE values that give each code-path index on the scripted
// server (type 8 runs at index 6).
const char* debug_for(int path) {
    static const char* const v[] = {"0", nullptr, "2", "3", "4", "5", "8", "7"};
    return v[path];
}

std::string describe(const ask& a) {
    return std::string("ispec ") + std::to_string(a.ispec) + " \"" + a.name + "\" \"" + a.opts + "\" (" +
           std::to_string(a.n1) + ", " + std::to_string(a.n2) + ", " + std::to_string(a.n3) + ", " +
           std::to_string(a.n4) + ")";
}

struct row {
    ask a;
    int path;
    qvr_int answer;
    bool repro = false;
    int cores = 0;
};

class BlockSizeQuery : public DispatchStateTest {
protected:
    void TearDown() override {
        qvr::test_seams::set_processor_topology(0);
        DispatchStateTest::TearDown();
    }
    // Code-path index `path`, the reproducible mode on or off, and the number
    // of cores per NUMA node (0: the machine's own).
    void on(int path, bool repro = false, int cores = 0) {
        dispatch_env e;
        e.debug = debug_for(path);
        if (repro) e.cbwr = "AUTO";
        use(make_cpu(K::server), e);
        ASSERT_EQ(qvr::qvr_cpu_type(), path);
        qvr::test_seams::set_processor_topology(cores);
    }
    void run_rows(const row* rows, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const row& r = rows[i];
            on(r.path, r.repro, r.cores);
            EXPECT_EQ(query(r.a), r.answer) << describe(r.a) << " on path " << r.path << (r.repro ? " repro" : "")
                                            << " cores " << r.cores;
        }
    }
};

#define RUN_ROWS(rows) run_rows(rows, std::size(rows))

TEST_F(BlockSizeQuery, FrameSpecialNameSmallProblemsAndFixedAnswers) {
    const row rows[] = {
        // "CPU" (upper case only) answers the code-path index for any question.
        {{1, "CPU", " ", 1000, 1000, -1, -1}, 5, 5},
        {{3, "CPU", " ", 1, 1, 1, 1}, 0, 0},
        {{1, "cpu", " ", 1000, 1000, -1, -1}, 5, 1},
        // Small problems: no name is looked at.
        {{1, "DGETRF", "S", 5, 5, -1, -1}, 5, 1},
        {{2, "DGETRF", "S", 5, 5, -1, -1}, 5, 2},
        {{3, "CPOTRF", "U", 5, 5, -1, -1}, 5, 22},
        {{3, "CPOTRF", "U", 5, -1, -1, -1}, 5, 32},
        {{18, "DGETRF", " ", 10, -3, -1, -1}, 5, 32},
        {{6, "DGESVD", "AA", 5, 8, -1, -1}, 5, 8},
        {{12, "CHSEQR", "SV", 10, 10, 1, 1}, 5, 1},
        {{19, "CLABRD", " ", 8, 8, -1, -1}, 5, -1},
        {{17, "DGETRF", " ", 8, 8, 4, -1}, 5, -1},
        {{16, "CHSEQR", "SV", 10, 1, 200, -1}, 5, 2},  // the multishift parameter, nh = 200
        {{0, "DGETRF", " ", 1, 1, 1, 1}, 5, 1},
        {{-4, "DGETRF", " ", 1, 1, 1, 1}, 5, 1},
        // N1 = 11 with N2 = -1 is not small: the name rules answer.
        {{3, "CPOTRF", "U", 11, -1, -1, -1}, 5, 128},
        {{3, "XPOTRF", "U", 11, -1, -1, -1}, 5, 1},
        // Questions out of range, and the fixed answers.
        {{21, "DGETRF", " ", 1000, 1000, -1, -1}, 5, -1},
        {{0, "DGETRF", " ", 1000, 1000, -1, -1}, 5, -1},
        {{4, "DGETRF", " ", 1000, 1000, -1, -1}, 5, 6},
        {{5, "DGETRF", " ", 1000, 1000, -1, -1}, 5, 2},
        {{6, "SGESVD", "SS", 1000, 300, -1, -1}, 5, 480},
        {{8, "ZZZZZZ", " ", 1000, 1000, -1, -1}, 5, 50},
        {{9, "XXXXXX", " ", 1000, 1000, -1, -1}, 5, 25},
        {{10, "DLASQ2", "N", 1000, 1000, -1, -1}, 5, 1},
        {{11, "DLASQ2", "N", 1000, 1000, -1, -1}, 5, 1},
        // ispec 19: the code-path index for a known precision.
        {{19, "CLABRD", " ", 1000, -1, -1, -1}, 5, 5},
        {{19, "sLABRD", " ", 1000, -1, -1, -1}, 3, 3},
    };
    RUN_ROWS(rows);
}

TEST_F(BlockSizeQuery, UnknownPrecisionAndUnknownKeys) {
    // Another first letter: 1 for every name-based question.
    for (qvr_int ispec : {1, 2, 3, 7, 12, 17, 18, 19, 20}) {
        on(5);
        EXPECT_EQ(query({ispec, "XGETRF", "S", 1000, 1000, 1000, 1000}), 1) << ispec;
    }
    // A known precision with a key no rule knows: the defaults 1, 2, 0.
    const row rows[] = {
        {{1, "DQQQQQ", " ", 1000, 1000, -1, -1}, 5, 1},
        {{2, "DQQQQQ", " ", 1000, 1000, -1, -1}, 5, 2},
        {{3, "DQQQQQ", " ", 1000, 1000, -1, -1}, 5, 0},
        {{1, "cpux", " ", 1000, 1000, -1, -1}, 5, 1},
    };
    RUN_ROWS(rows);
    // Names are converted to upper case, options are not.
    for (const char* name : {"DGETRF", "dgetrf", "DgEtRf"}) {
        on(0);
        EXPECT_EQ(query({1, name, "S", 1000, 1000, -1, -1}), 512) << name;
        EXPECT_EQ(query({1, name, "s", 1000, 1000, -1, -1}), 1) << name;
    }
}

TEST_F(BlockSizeQuery, MinimumBlockAndCrossover) {
    const row rows[] = {
        {{2, "SSYTRF", "U", 1000, 1000, -1, -1}, 5, 8},
        {{2, "zsytrf", "L", 1000, 1000, -1, -1}, 5, 8},
        {{2, "DGEQRF", " ", 1000, 1000, -1, -1}, 5, 2},
        {{2, "CUNMQR", "LN", 1000, 1000, -1, -1}, 5, 2},
        {{2, "SPOTRF", "U", 1000, -1, -1, -1}, 5, 2},
        {{3, "CPOTRF", "U", 500, -1, -1, -1}, 5, 128},
        {{3, "SSYTRD", "U", 1000, -1, -1, -1}, 5, 250},
        {{3, "SSYTRD", "U", -1, -1, -1, -1}, 5, 32},
        {{3, "DSYTRD", "U", 1000, 4, -1, -1}, 5, 500},
        {{3, "CHETRD", "U", 1000, -1, -1, -1}, 5, 200},
        {{3, "ZHETRD", "u", 1200, -1, -1, -1}, 5, 150},
        {{3, "ZHETRD", "L", 1200, -1, -1, -1}, 5, 100},
        {{3, "CHEEV", "V", 1000, 1, -1, -1}, 5, 1000000},
        {{3, "CHEEV", "N", 1000, 1, -1, -1}, 5, 1100},
        {{3, "ZHEEV", "n", 1000, 1, -1, -1}, 5, 781},
        // The square-root rules: D with N2 = 4 gives trunc(sqrt(16e6) * 0.6f - 500).
        {{3, "DSYEV", "N", 1000, 4, -1, -1}, 3, 1900},
        {{3, "SSYEV", "N", 1000, 2, -1, -1}, 3, 1700},
        {{3, "ZHEEV", "N", 1000, 2, -1, -1}, 3, 850},
        {{3, "SSYEV", "V", 1000, 2, -1, -1}, 3, 12000},
        {{3, "DSYEVR", "N", 1000, 2, -1, -1}, 3, 6144},
        {{3, "DSYEV", "N", 1000, 2, -1, -1}, 5, 1600},
        // Path 4 with more than 8 cores per NUMA node: by thread count.
        {{3, "DSYEV", "N", 1000, 15, -1, -1}, 4, 3600, false, 12},
        {{3, "SSYEV", "n", 1000, 20, -1, -1}, 4, 5600, false, 12},
        {{3, "SSYEV", "N", 1000, 2, -1, -1}, 4, 1700, false, 8},
        // The LQ flag: only on path 4 and up, for N1 < N2.
        {{3, "DGELQF", "T", 300, 500, -1, -1}, 4, 1},
        {{3, "DGELQF", "T", 300, 500, -1, -1}, 3, 0},
        {{3, "DGELQF", "T", 600, 500, -1, -1}, 4, 0},
        {{3, "DGELQF", "T", 300, 0, -1, -1}, 4, 0},
        {{3, "DGELQF", " ", 300, 500, -1, -1}, 4, 0},
        // QR crossover.
        {{3, "SGEQRF", " ", 100, 250, -1, -1}, 5, 256},
        {{3, "SGEQRF", " ", 101, 250, -1, -1}, 5, 8},
        {{3, "SGEQRF", " ", 101, 8, -1, -1}, 5, 128},
        {{3, "DGEQRF", " ", 100, 125, -1, -1}, 5, 128},
        {{3, "DGEQRF", " ", 4001, 9, -1, -1}, 5, 8},
        {{3, "DGEQRF", "2", 500, 9, -1, -1}, 5, 56},
        {{3, "CGEQRF", "2", 500, 9, -1, -1}, 5, 80},
        {{3, "DGEQRF", " ", 100, 50, 2, -1}, 5, 150},
        {{3, "DGEQRF", " ", 100, 150, 2, -1}, 5, 0},
        // LU crossover: 4000 only for D with 8 threads and many columns up to avx.
        {{3, "DGETRF", " ", 3000, 3000, 8, -1}, 4, 4000},
        {{3, "DGETRF", " ", 3000, 3000, 8, -1}, 5, 64},
        {{3, "DGETRF", " ", 3000, 2800, 8, -1}, 4, 64},
        {{3, "SGETRF", " ", 3000, 3000, 8, -1}, 4, 64},
        // The other keys of the crossover table.
        {{3, "DGEHRD", " ", 1000, 1000, -1, -1}, 5, 32},
        {{3, "DGETRI", " ", 1000, 1000, -1, -1}, 5, 0},
        {{3, "SORGQR", " ", 1000, 1000, -1, -1}, 5, 32},
        {{3, "CUNGBR", " ", 1000, 1000, -1, -1}, 5, 32},
        {{3, "CORGQR", " ", 1000, 1000, -1, -1}, 5, 0},
        {{3, "DORMQR", "LN", 1000, 1000, -1, -1}, 5, 0},
        {{3, "SBDSQR", " ", 2, 100, -1, -1}, 5, 230},
        {{3, "SBDSQR", " ", 2, -1, -1, -1}, 5, 32},  // a small problem: the frame answers
        {{3, "DSTEQR", " ", 20, -1, -1, -1}, 5, 210},
        {{3, "SPPTRS", " ", 100, 11, -1, -1}, 5, 500},
        {{3, "DGBTRS", " ", 100, 128, -1, -1}, 5, 32},
        {{3, "CGTSV ", " ", 100, 1, -1, -1}, 5, 4},
        {{3, "CGTSV ", " ", 7, 100, -1, -1}, 5, 24},
        {{3, "SLAEH2", " ", 100, 100, -1, -1}, 5, 1024},
        {{3, "DLAEH2", " ", 100, 100, -1, -1}, 5, 512},
        {{3, "CLABRD", " ", 100, 100, -1, -1}, 5, 32},
        {{3, "DDTTRS", " ", 200, 1, -1, -1}, 0, 1900},
        {{3, "DDTTRS", " ", 3700, 1, -1, -1}, 2, 100},
        {{3, "DDTTRS", " ", 5000, 1, -1, -1}, 2, 300},
        {{3, "DDTTRS", " ", 5000, 1, -1, -1}, 7, 10},
    };
    RUN_ROWS(rows);
}

TEST_F(BlockSizeQuery, LuAndCholeskyBlockSizes) {
    const row rows[] = {
        // The recursive LU's ladder on paths 0 to 4; its own widths on 5 to 7.
        {{1, "DGETRF", "S", 1000, 1000, -1, -1}, 0, 512},
        {{1, "DGETRF", "S", 1000, 1000, -1, -1}, 4, 512},
        {{1, "DGETRF", "S", 1000, 1000, -1, -1}, 5, 24},
        {{1, "DGETRF", "S", 1000, 1000, -1, -1}, 6, 48},
        {{1, "DGETRF", "S", 1000, 1000, -1, -1}, 7, 48},
        {{1, "DGETRF", "S", 1025, 1025, -1, -1}, 0, 1024},
        {{1, "DGETRF", "S", 20, 8, -1, -1}, 0, 1},
        {{1, "DGETRF", "S", 40000, 40000, -1, -1}, 0, 32768},
        {{1, "DGETRF", " ", 1000, 1000, -1, -1}, 0, 1},
        {{1, "DGETRF", "P", 1000, 1000, -1, -1}, 0, 128},
        {{1, "SGETRF", "S", 1000, 1000, -1, -1}, 0, 64},
        {{1, "DGETRF", "S", 5000, 5000, -1, -1}, 7, 224},
        {{1, "CGETRF", "S", 5000, 5000, -1, -1}, 7, 96},
        {{1, "DGETRF", "S", 2000, 2000, 1, -1}, 5, 88},
        {{1, "DGETRF", "S", 3000, 3000, 3, -1}, 5, 240},
        // Narrow complex first band on path 5.
        {{1, "CGETRF", "S", 2000, 100, -1, -1}, 5, 16},
        {{1, "CGETRF", "S", 100, 100, -1, -1}, 5, 24},
        {{1, "ZGETRF", "S", 2000, 100, -1, -1}, 5, 24},
        {{1, "ZGETRF", "S", 1999, 100, -1, -1}, 5, 16},
        // Thread counts of two and more (tuned tables).
        {{1, "DGETRF", "S", 2000, 2000, 2, -1}, 0, 64},
        {{1, "DGETRF", "S", 2000, 2000, 4, -1}, 4, 120},
        {{1, "DGETRF", "S", 2500, 2500, 6, -1}, 3, 128},
        {{1, "DGETRF", "S", 2000, 2000, 6, -1}, 5, 64},
        {{1, "DGETRF", "S", 3000, 3000, 10, -1}, 5, 48},
        {{1, "DGETRF", "S", 3000, 3000, 10, -1}, 4, 80},
        // Cholesky: the callers' row (N2 = N3 = N4 = -1).
        {{1, "CPOTRF", "U", 129, -1, -1, -1}, 5, 24},
        {{1, "CPOTRF", "U", 128, -1, -1, -1}, 5, 128},
        {{1, "SPOTRF", "L", 1800, -1, -1, -1}, 0, 192},
        {{1, "SPOTRF", "L", 1801, -1, -1, -1}, 7, 256},
        {{1, "CPOTRF", "U", 3001, -1, -1, -1}, 5, 512},
        // Thread rows and the variants.
        {{1, "SPOTRF", "L", 1000, 4, -1, -1}, 5, 48},
        {{1, "SPOTRF", "L", 1000, 4, -1, -1}, 7, 48},
        {{1, "SPOTRF", "L", 1000, 20, -1, 1}, 7, 80},
        {{1, "SPOTRF", "L", 1000, 4, -3, -1}, 0, 1000},
        {{1, "SPOTRF", "L", 1000, 9, -3, -1}, 2, 384},
        {{1, "SPOTRF", "L", 1000, 9, -3, -1}, 3, 1000},
        {{1, "SPOTRF", "L", 1000, 4, -2, -1}, 5, 1000},    // kind R: N1
        {{1, "SPOTRF", "L", 20000, 4, -2, -1}, 5, 17},     // kind T: 20000 / (224 * 5)
        {{1, "SPOTRF", "L", 4000, 4, -2, -1}, 5, 10},      // kind T: 4000 / (80 * 5)
        {{1, "SPOTRF", "L", 2500, 2, -2, -1}, 5, 13},      // kind S above 1950: 2500 / (64 * 3)
        {{1, "SPOTRF", "L", 2500, 1, -2, -1}, 5, 2500},    // one thread: w = N1
    };
    RUN_ROWS(rows);
}

TEST_F(BlockSizeQuery, OtherBlockSizes) {
    const row rows[] = {
        {{1, "DORMQR", "LN", 200, 200, -1, -1}, 5, 32},
        {{1, "DORMQR", "LN", 100, 200, -1, -1}, 5, 16},
        {{1, "DORMQR", "LN", 64, 200, -1, -1}, 5, 8},
        {{1, "DORMQR", "LN", 6000, 6000, -1, -1}, 5, 128},
        {{1, "CUNMQR", "LN", 6000, 6000, -1, -1}, 5, 32},
        {{1, "DORGQR", " ", 20000, 120, -1, -1}, 5, 56},
        {{1, "DORGQR", " ", 20000, 120, 10000, -1}, 4, 256, false, 8},
        {{1, "DORGQR", " ", 20000, 120, 10000, -1}, 4, 56, true, 8},
        {{1, "DORGQR", " ", 20000, 120, 10000, -1}, 4, 56, false, 9},
        {{1, "SORGQR", " ", 1000, 200, -1, -1}, 5, 32},
        {{1, "SORGLQ", " ", 1000, 2000, -1, -1}, 5, 128},
        {{1, "DORGQR", " ", 1000, 2500, -1, -2}, 6, 256},
        {{1, "DORGQR", " ", 1000, 1000, -1, -2}, 7, 128},
        {{1, "DORGQR", " ", 20000, 1000, -1, -2}, 6, 512},
        {{1, "CUNGQR", " ", 1000, 1000, 5000, -1}, 5, 32, false, 16},
        {{1, "CUNGQR", " ", 1000, 1000, 5000, -1}, 3, 80, false, 16},
        {{1, "CUNGQR", " ", 1000, 1000, 5000, -1}, 3, 32, true, 16},
        {{1, "CUNGQR", " ", 1000, 1000, 5000, -1}, 4, 96, false, 8},
        {{1, "ZUNGQR", " ", 1000, 1000, 2000, -1}, 4, 64, false, 8},
        {{1, "ZUNGQR", " ", 1000, 1000, 2000, -1}, 3, 40, false, 12},
        {{1, "DGETSQR", " ", 4000, 50, 1, 1}, 6, 150},
        {{1, "DGETSQR", " ", 4000, 50, 1, 2}, 6, 34},
        {{1, "DGETSQR", " ", 4000, 50, 1, 1}, 5, 300},
        {{1, "DGETSQR", " ", 4000, 50, 3, 2}, 5, 3},
        {{1, "DGETSQR", " ", 8000, 50, 1, 1}, 7, 750},
        {{1, "DGETSQR", " ", 30000, 50, 1, 2}, 7, 68},
        {{1, "SLARFT", " ", 20000, 100, -1, -1}, 5, 16},
        {{1, "SLARFT", " ", 1000, 100, -1, -1}, 5, 32},
        {{1, "SLARFT", " ", 1000, 64, -1, -1}, 5, 16},
        {{1, "DGEQR ", " ", 9000, 100, 1, -1}, 5, 327},
        {{1, "DGEQR ", " ", 9000, 100, 2, -1}, 5, 1},
        {{1, "DGELQ ", " ", 9000, 10, 2, -1}, 5, 9000},
        {{1, "DGEQRF", " ", 1000, 1000, -1, -1}, 5, 64},
        {{1, "DGEQRF", "P", 1000, 1000, -1, -1}, 5, 64},
        {{1, "DGEQRF", "B", 1000, 1000, 4, -1}, 5, 2},
        // The thread formula: b = 32/4 + 8 + (0.019 + 0.012) * 1000 = 47, k = min(250, 47), a = 40.
        {{1, "DGEQRF", " ", 1000, 1000, 4, -1}, 5, 40},
        {{1, "DGEQRF", " ", 20, 1000, 4, -1}, 5, 20},
        {{1, "CGEBRD", " ", 1000, 100, -1, -1}, 5, 128},
        {{1, "CGEBRD", " ", 1000, 4000, -1, -1}, 5, 16},
        {{1, "DGEBRD", " ", 1000, 4000, -1, -1}, 5, 16},
        {{1, "DGESVD", "A", 10000, 100, -1, -1}, 5, 80},
        {{1, "SGESVD", "S", 1000, 5000, -1, -1}, 5, 36},
        {{1, "ZGESVD", "S", 6000, 100, -1, -1}, 5, 36},
        {{1, "CGEEVC", " ", 1000, 100, -1, -1}, 5, 64},
        {{1, "SSYTRD", "U", 1000, -1, -1, -1}, 5, 20},
        {{1, "DSYTRD", "U", 1600, -1, -1, -1}, 5, 32},
        {{1, "DSYTRD", "L", 1200, -1, -1, -1}, 5, 32},
        {{1, "CHETRD", "U", 800, -1, -1, -1}, 5, 40},
        {{1, "ZHETRD", "u", 1000, -1, -1, -1}, 5, 32},
        {{1, "CHETRD", "U", 800, 2, -1, -1}, 5, 12},
        {{1, "SSYRDB", "V", 3000, 1, -1, -1}, 5, 128},
        {{1, "DSYRDB", "N", 11000, 20, -1, -1}, 5, 88},
        {{1, "CHERDB", "N", 5000, 2, -1, -1}, 5, 56},
        {{1, "ZHERDB", "N", 5000, 2, -1, -1}, 2, 40},
        {{1, "DSYTRS", "U", 3000, 1, -1, -1}, 5, 32},
        {{1, "SSYTRS", "U", 3000, 1, -1, -1}, 5, 64},
        {{1, "ZHETRS", "U", 6000, 1, -1, -1}, 5, 8},
        {{1, "DGBTRF", " ", 1000, 1000, 10, 100}, 5, 32},
        {{1, "DGBTRS", "N", 1000, 100, 10, -1}, 5, 100},
        {{1, "DGBTRS", "N", 100, 10, 10, -1}, 5, 1},
        {{1, "SPBTRS", "U", 1000, 10000, -1, -1}, 5, 1024},
        {{1, "SLABRD", " ", 700, 700, -1, -1}, 5, 700},
        {{1, "CLABRD", " ", 700, 700, -1, -1}, 5, 32},
        {{1, "ZLABRD", " ", 700, 700, -1, -1}, 5, 32},
        {{1, "DLAQRF", " ", 1000, 64, 2, -1}, 5, 16},
        {{1, "DLAQRF", " ", 1000, 64, 2, -1}, 7, 28},
        {{1, "DLAQRF", " ", 300, 64, -1, -1}, 5, 64},
        {{1, "SLAUUM", "U", 5000, -1, -1, -1}, 5, 128},
        {{1, "SBDSQR", " ", 500, 1, -1, -1}, 5, 120},
        {{1, "SBDSQR", " ", 500, 2, -1, -1}, 5, 80},
        {{1, "DTRTRI", "UN", 1000, -1, -1, -1}, 5, 64},
        {{1, "DSYGST", "U", 5000, -1, -1, -1}, 5, 256},
        {{1, "DSYGST", "U", 5000, -1, -1, -1}, 0, 128},
        {{1, "CHEGST", "L", 15000, -1, -1, -1}, 5, 320},
        {{1, "DSYGST", "U", 10000, 2, 40, -1}, 5, 640},
        {{1, "CSYGST", "U", 5000, -1, -1, -1}, 5, 1},
        {{1, "SSPTRF", "U", 3000, 2, -1, -1}, 5, 256},
        {{1, "DTPTRS", "U", 3000, 2, -1, -1}, 5, 256},
        {{1, "DPTTRS", " ", 3000, 7, -1, -1}, 5, 7},
        {{1, "SOPMTR", "L", 3000, 7, -1, -1}, 5, 128},
        {{1, "DHGEQZ", " ", 3000, 7, -1, -1}, 5, 48},
        // The packed chunk rules: positive sizes, and the default elsewhere.
        {{1, "SPPTRF", "M", 5000, 2, -1, -1}, 5, 386},
        {{1, "SPPTRF", "M", 10000, 1, -1, -1}, 5, 400},
        {{1, "SPPTRF", "M", 5000, 0, -1, -1}, 5, 1},
        {{1, "SPPTRF", "M", 5000, -1, -1, -1}, 5, 1},
        {{1, "DPPTRF", "U", 5000, 1, -1, -1}, 5, 128},
        {{1, "DPPTRS", "U", 100, 1000, 4, -1}, 5, 42},
        {{1, "DPPTRS", "U", 100, 1000, 0, -1}, 5, 1},
        {{1, "DPPTRS", "U", 100, 0, 4, -1}, 5, 1},
    };
    RUN_ROWS(rows);
}

TEST_F(BlockSizeQuery, MultishiftParameters) {
    struct mrow {
        qvr_int ispec, ilo, ihi, answer;
    };
    const mrow rows[] = {
        {15, 1, 29, 2},   {15, 1, 30, 4},   {15, 1, 59, 4},    {15, 1, 60, 10},  {15, 1, 149, 10},
        {15, 1, 150, 20}, {15, 1, 200, 26}, {13, 1, 200, 26},  {16, 1, 200, 2},  {16, 1, 100, 0},
        {15, 1, 589, 64}, {15, 1, 590, 64}, {13, 1, 600, 96},  {15, 1, 6000, 256}, {13, 1, 6000, 384},
        {15, 1, 3000, 128}, {14, 1, 3000, 14}, {12, 1, 3000, 75}, {11, 1, 3000, -1}, {17, 1, 3000, -1},
        {15, 51, 250, 26},
    };
    on(5);
    for (const mrow& r : rows) {
        const qvr_int n = 1000, lwork = -1;
        EXPECT_EQ(qvr::lapack_iparmq(&r.ispec, "CHSEQR", "SV", &n, &r.ilo, &r.ihi, &lwork, 6, 2), r.answer)
            << "ispec " << r.ispec << " ilo " << r.ilo << " ihi " << r.ihi;
        // The query passes ispec 13 to 16 on unchanged.
        if (r.ispec >= 13 && r.ispec <= 16) {
            EXPECT_EQ(query({r.ispec, "CHSEQR", "SV", n, r.ilo, r.ihi, lwork}), r.answer);
        }
    }
}

TEST_F(BlockSizeQuery, OwnQuestions) {
    const row rows[] = {
        {{12, "CHSEQR", "SV", 1000, 1, 1000, -1}, 5, 75},
        {{12, "DGETRF", " ", 1000, 1000, -1, -1}, 5, 16},
        {{12, "DGEQRF", "P", 1000, 1000, -1, -1}, 5, 64},
        {{12, "DGEQRF", " ", 1000, 1000, -1, -1}, 5, 16},
        {{12, "SPOTRF", " ", 1000, 1000, -1, -1}, 5, 16},
        {{12, "SGEBRD", " ", 1000, 1000, -1, -1}, 5, 75},
        {{7, "DSYTRD", "U", 1000, 1199, 77, -1}, 5, 18},
        {{7, "DSYTRD", "U", 1000, 1200, 77, -1}, 5, 77},
        {{7, "DSYTRD", "U", 1000, 1199, 77, -1}, 6, 77},
        {{7, "ZHETD2", "L", 1000, 400, 77, -1}, 7, 77},
        {{7, "ZHETD2", "L", 1000, 400, 77, -1}, 4, 24},
        {{7, "SSYTD2", "U", 1000, 400, 77, -1}, 4, 8},
        {{7, "SSYGST", "U", 1000, 400, 77, -1}, 4, 1},
        {{7, "DHGEQZ", " ", 1000, 400, 77, -1}, 2, 2},
        {{7, "DGGHRD", " ", 1000, 400, 77, -1}, 3, 32},
        {{20, "DGETRF", " ", 2500, 2500, -1, -1}, 5, 2},
        {{20, "DGETRF", " ", 2499, 2500, -1, -1}, 5, 1},
        {{20, "DGETRF", " ", 1000, 1000, 32, -1}, 7, 8},
        {{20, "DGETRF", " ", 6000, 6000, 12, -1}, 5, 4},
        {{20, "SGEQRF", " ", 8000, 6000, 8, -1}, 5, 2},
        {{20, "DGEQRF", " ", 8000, 6000, 24, -1}, 5, 4},
        {{20, "CGEQRF", " ", 8000, 6000, 1, -1}, 5, 4},
        {{20, "DGEBRD", " ", 8000, 6000, 1, -1}, 5, 1},
        {{20, "DPOTRF", " ", 8000, 6000, 1, -1}, 5, 1},
        {{17, "DGETRF", " ", 1000, 1000, 1, -1}, 5, 1},
        {{17, "DGETRF", " ", 1000, 3000, 3, -1}, 2, 3},
        {{17, "DGETRF", " ", 1000, 6000, 3, -1}, 5, 3},
        {{17, "ZGETRF", " ", 1000, 3000, 6, -1}, 5, 1},
        {{17, "DGETRF", " ", 1000, 6000, 10, -1}, 5, 2},
        {{17, "DGETRF", " ", 1000, 6000, 10, -1}, 2, 1},
        {{17, "DPOTRF", " ", 1000, 6000, 10, -1}, 5, 1},
        {{18, "DGETRF", " ", 1000, 1000, 1, -1}, 5, 0},
        {{18, "DGETRF", " ", 1000, 2000, 6, -1}, 5, 4},
        {{18, "DGETRF", " ", 1000, 5000, 14, -1}, 5, 1000000},
        {{18, "DGETRF", " ", 1000, 5000, 10, -1}, 5, 10},
        {{18, "DGETRF", " ", 1000, 5000, 3, -1}, 5, 3},
        {{18, "ZGETRF", " ", 1000, 2000, 3, -1}, 0, 8},
        {{18, "DGETRF", " ", 1000, 1000, 12, -1}, 0, 12},
        {{18, "DGEQRF", " ", 1000, 1000, 12, -1}, 0, 0},
    };
    RUN_ROWS(rows);
}

// Answers that read the second vendor's family-10h flag.
TEST_F(BlockSizeQuery, SecondVendorFamily10h) {
    scripted_cpu c = make_cpu(K::sse42, "AuthenticAMD");
    c.family = 0x10;
    struct frow {
        ask a;
        qvr_int plain, family10h;
    };
    const frow rows[] = {
        {{3, "DGETRF", " ", 3000, 3000, 8, -1}, 4000, 64},
        {{17, "SGETRF", " ", 1000, 3000, 6, -1}, 2, 1},
        {{18, "DGETRF", " ", 1000, 2000, 6, -1}, 4, 1000000},
        {{18, "DGETRF", " ", 1000, 2000, 10, -1}, 0, 10},
    };
    for (const frow& r : rows) {
        use(make_cpu(K::sse42, "AuthenticAMD"));
        ASSERT_EQ(qvr::qvr_cpu_type(), 0);
        EXPECT_EQ(query(r.a), r.plain) << describe(r.a);
        use(c);
        ASSERT_EQ(qvr::qvr_other_vendor_family10h(), 1);
        EXPECT_EQ(query(r.a), r.family10h) << describe(r.a);
        // Reproducible mode hides the flag.
        use(c, {"COMPATIBLE", {}, {}});
        EXPECT_EQ(query(r.a), r.plain) << describe(r.a) << " COMPATIBLE";
    }
}

// The table of the symmetric-definite reduction, asked directly.
TEST_F(BlockSizeQuery, ReductionTable) {
    struct trow {
        const char* name;
        const char* opts;
        qvr_int n1, n2, n3;
        int path;
        qvr_int answer;
    };
    const trow rows[] = {
        {"DSYGST", "U", 5000, -1, -1, 5, 256}, {"DSYGST", "U", 5000, -1, -1, 0, 128},
        {"DSYGST", "U", 999, -1, -1, 5, 64},   {"DSYGST", "U", 10, 10, -1, 5, 1},
        {"ZHEGST", "L", 20000, -1, -1, 7, 512}, {"SSYGST", "U", 25000, -1, -1, 4, 512},
        {"CHEGST", "L", 25000, -1, -1, 4, 448}, {"DSYGST", "U", 4000, 2, 35, 5, 256},
        {"DSYGST", "U", 1200, 2, 45, 5, 256},
    };
    for (const trow& r : rows) {
        on(r.path);
        const qvr_int one = 1, none = -1;
        EXPECT_EQ(qvr::lapack_block_size_table(&one, r.name, r.opts, &r.n1, &r.n2, &r.n3, &none, 6, 1), r.answer)
            << r.name << " " << r.opts << " " << r.n1 << " " << r.n2 << " " << r.n3 << " path " << r.path;
    }
}

}  // namespace
