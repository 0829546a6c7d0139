// The double-precision triangular-solve entries of the avx, sse42 and ssse3
// paths: whole solves against the long-double residual for every case,
// alpha 0, -0, 1, 2 and NaN, the level tables and workspace each entry asks
// for, and the answer to a refused workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "blas/level3/trsm/dtrsm_rec.h"
#include "common/cpu_paths.h"
#include "common/trsm_model.h"
#include "dispatch/cpu_queries.h"
#include "service/work_buffers.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSentinel = -12345.5;

using entry_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const double*, const double*, const qvr_int*, double*, const qvr_int*, qvr_len, qvr_len,
                          qvr_len, qvr_len);
using unblocked_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                              const double*, const double*, const qvr_int*, double*, const qvr_int*);

struct front {
    const char* tag;
    entry_fn fn;
    unblocked_fn unblocked;
};
const front kFronts[] = {
    {"avx", qvr::dtrsm_avx, qvr::dtrsm_unblocked_avx},
    {"sse42", qvr::dtrsm_sse42, qvr::dtrsm_unblocked_sse42},
    {"ssse3", qvr::dtrsm_ssse3, qvr::dtrsm_unblocked_ssse3},
};

struct problem {
    char side, uplo, transa, diag;
    int64_t m, n, k, lda, ldb;
    std::vector<double> a, b, b0;
    problem(char s, char u, char t, char d, int64_t rows, int64_t cols, uint32_t seed)
        : side(s), uplo(u), transa(t), diag(d), m(rows), n(cols), k(s == 'L' ? rows : cols), lda(k + 3), ldb(rows + 5) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> r(-1.0, 1.0);
        a.assign(static_cast<size_t>(lda * k), kNaN);  // the other triangle NaN
        for (int64_t j = 0; j < k; ++j)
            for (int64_t i = 0; i < k; ++i) {
                if (i == j)
                    a[i + j * lda] = d == 'U' ? kNaN : (g() & 1 ? 1.0 : -1.0) * (1.0 + std::abs(r(g)));
                else if (u == 'U' ? i < j : i > j)
                    a[i + j * lda] = r(g) / static_cast<double>(k);
            }
        b.assign(static_cast<size_t>(ldb * n), kSentinel);
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) b[i + j * ldb] = r(g);
        b0 = b;
    }
    void call(entry_fn fn, double alpha, const double* a_ptr = nullptr) {
        const char s[2] = {side, 0}, u[2] = {uplo, 0}, t[2] = {transa, 0}, d[2] = {diag, 0};
        fn(s, u, t, d, &m, &n, &alpha, a_ptr != nullptr ? a_ptr : a.data(), &lda, b.data(), &ldb, -7, 0, 1 << 30, -1);
    }
    double opa(int64_t i, int64_t j) const {
        if (i == j && diag == 'U') return 1.0;
        const bool tr = transa != 'N';
        const int64_t r = tr ? j : i, c = tr ? i : j;
        if (uplo == 'U' ? r > c : r < c) return 0.0;
        return a[r + c * lda];
    }
    // max over right-hand sides of ||op(A) x - alpha b|| / (||op(A)|| ||x||).
    long double residual(double alpha) const {
        long double worst = 0, norm_a = 0;
        for (int64_t i = 0; i < k; ++i) {
            long double s = 0;
            for (int64_t j = 0; j < k; ++j)
                s += std::fabs(static_cast<long double>(opa(side == 'L' ? i : j, side == 'L' ? j : i)));
            norm_a = std::max(norm_a, s);
        }
        const int64_t rhs = side == 'L' ? n : m;
        for (int64_t r = 0; r < rhs; ++r) {
            auto x = [&](int64_t v) { return static_cast<long double>(side == 'L' ? b[v + r * ldb] : b[r + v * ldb]); };
            auto y = [&](int64_t v) {
                return static_cast<long double>(side == 'L' ? b0[v + r * ldb] : b0[r + v * ldb]);
            };
            long double num = 0, nx = 0;
            for (int64_t i = 0; i < k; ++i) {
                long double s = -static_cast<long double>(alpha) * y(i);
                for (int64_t j = 0; j < k; ++j) s += (side == 'L' ? opa(i, j) : opa(j, i)) * x(j);
                num = std::max(num, std::fabs(s));
                nx = std::max(nx, std::fabs(x(i)));
            }
            if (num != 0) worst = std::max(worst, num / (norm_a * nx));
        }
        return worst;
    }
    bool padding_untouched() const {
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = m; i < ldb; ++i)
                if (b[i + j * ldb] != kSentinel) return false;
        return true;
    }
};

class DtrsmOlder : public ::testing::TestWithParam<front> {
protected:
    void SetUp() override {
        if (!qvr_test::path_supported(GetParam().tag)) GTEST_SKIP() << "no " << GetParam().tag;
    }
};

std::string front_name(const ::testing::TestParamInfo<front>& i) { return i.param.tag; }

TEST_P(DtrsmOlder, EveryCaseSolvesWithinTheResidualBound) {
    // Several recursion blocks and ragged leaves on each side; transa C
    // gives the bits of T.
    const struct {
        char side;
        int64_t m, n;
    } shapes[] = {{'L', 300, 37}, {'L', 70, 9}, {'R', 45, 600}, {'R', 9, 70}};
    uint32_t seed = 11;
    for (const auto& sh : shapes)
        for (const char uplo : {'U', 'L'})
            for (const char transa : {'N', 'T'})
                for (const char diag : {'N', 'U'})
                    for (const double alpha : {1.0, 2.0}) {
                        problem p(sh.side, uplo, transa, diag, sh.m, sh.n, ++seed);
                        problem c = p;
                        p.call(GetParam().fn, alpha);
                        const long double eps = std::numeric_limits<double>::epsilon();
                        const std::string what = std::string{sh.side, uplo, transa, diag} +
                                                 " m=" + std::to_string(sh.m) + " n=" + std::to_string(sh.n) +
                                                 " alpha=" + std::to_string(alpha);
                        EXPECT_LE(p.residual(alpha), 8.0L * p.k * eps) << what;
                        EXPECT_TRUE(p.padding_untouched()) << what;
                        if (transa == 'T') {
                            c.transa = 'c';
                            c.call(GetParam().fn, alpha);
                            EXPECT_EQ(std::memcmp(c.b.data(), p.b.data(), p.b.size() * sizeof(double)), 0) << what;
                        }
                    }
}

TEST_P(DtrsmOlder, AlphaZeroClearsBWithoutReadingAOrTakingWorkspace) {
    for (const double alpha : {0.0, -0.0})
        for (const char side : {'L', 'R'}) {
            problem p(side, 'U', 'N', 'N', 40, 33, 3);
            qvr_test::trsm_road_log log;
            p.call(GetParam().fn, alpha, reinterpret_cast<const double*>(16));  // any read faults
            for (int64_t j = 0; j < p.n; ++j)
                for (int64_t i = 0; i < p.m; ++i) {
                    const double v = p.b[i + j * p.ldb];
                    ASSERT_TRUE(v == 0.0 && !std::signbit(v)) << side << " " << i << "," << j;
                }
            EXPECT_TRUE(p.padding_untouched());
            EXPECT_TRUE(log.requests().empty());
        }
}

TEST_P(DtrsmOlder, NaNAlphaGivesNaNAndEmptyProblemsTouchNothing) {
    problem p('L', 'L', 'N', 'N', 24, 10, 5);
    p.call(GetParam().fn, kNaN);
    for (int64_t j = 0; j < p.n; ++j)
        for (int64_t i = 0; i < p.m; ++i) ASSERT_TRUE(std::isnan(p.b[i + j * p.ldb]));
    for (const auto& [m, n] : {std::pair<int64_t, int64_t>{0, 5}, {5, 0}, {-1, 3}}) {
        problem e('R', 'U', 'T', 'N', 5, 5, 6);
        e.m = m, e.n = n;
        qvr_test::trsm_road_log log;
        e.call(GetParam().fn, 2.0, reinterpret_cast<const double*>(16));
        EXPECT_EQ(e.b, e.b0);
        EXPECT_TRUE(log.roads().empty());
    }
}

TEST_P(DtrsmOlder, RefusedWorkspaceGivesTheUnblockedResult) {
    // The entry asks for one or two buffers; each refusal in turn.
    const int64_t requests = std::string(GetParam().tag) == "ssse3" ? 2 : 1;
    for (int64_t fail = 1; fail <= requests; ++fail)
        for (const char side : {'L', 'R'})
            for (const char transa : {'N', 'T'}) {
                problem p(side, 'L', transa, 'N', 50, 41, 9);
                problem want = p;
                const qvr_int m = p.m, n = p.n, lda = p.lda, ldb = p.ldb;
                const double alpha = 2.0;
                const char s[2] = {side, 0}, t[2] = {transa, 0};
                GetParam().unblocked(s, "L", t, "N", &m, &n, &alpha, want.a.data(), &lda, want.b.data(), &ldb);
                {
                    qvr_test::work_buffer_fail_at refuse(fail);
                    qvr_test::trsm_road_log log;
                    p.call(GetParam().fn, alpha);
                    ASSERT_EQ(log.roads().size(), 1u);
                    EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_unblocked);
                }
                EXPECT_EQ(std::memcmp(p.b.data(), want.b.data(), p.b.size() * sizeof(double)), 0)
                    << side << transa << " refusing request " << fail;
            }
}

INSTANTIATE_TEST_SUITE_P(Fronts, DtrsmOlder, ::testing::ValuesIn(kFronts), front_name);

// ---------------------------------------------------------------------------
// The tables. A unit-diagonal identity of the largest order serves every
// shape (the solve is then cheap and B is its own answer).

struct table_row {
    char side;
    int64_t m, n;
    int64_t rows0, rows1, cols0, cols1, start;
};

struct identity {
    int64_t order;
    std::vector<double> a;
    explicit identity(int64_t k) : order(k), a(static_cast<size_t>(k * k), 0.0) {}
};

void check_tables(entry_fn fn, const std::vector<table_row>& rows,
                  const std::vector<std::vector<uint64_t>>& bytes_by_row, size_t expect_requests, int64_t stride) {
    static identity eye(4096);
    for (size_t r = 0; r < rows.size(); ++r) {
        const table_row& t = rows[r];
        std::vector<double> b(static_cast<size_t>(t.m * t.n), 1.0);
        const qvr_int m = t.m, n = t.n, lda = eye.order, ldb = t.m;
        const double alpha = 1.0;
        const char side[2] = {t.side, 0};
        qvr_test::trsm_road_log log;
        fn(side, "U", "N", "U", &m, &n, &alpha, eye.a.data(), &lda, b.data(), &ldb, 1, 1, 1, 1);
        const std::string what = std::string(1, t.side) + " m=" + std::to_string(t.m) + " n=" + std::to_string(t.n);
        ASSERT_EQ(log.roads().size(), 1u) << what;
        const auto& e = log.roads()[0];
        ASSERT_EQ(e.road, qvr::trsm_road_recursive) << what;
        ASSERT_EQ(e.rows.size(), 2u) << what;
        EXPECT_EQ(e.rows[0].rows, t.rows0) << what;
        EXPECT_EQ(e.rows[1].rows, t.rows1) << what;
        EXPECT_EQ(e.rows[0].cols, t.cols0) << what;
        EXPECT_EQ(e.rows[1].cols, t.cols1) << what;
        EXPECT_EQ(e.start_level, t.start) << what;
        // Update order: 1 for L with transa not N and for R with N.
        EXPECT_EQ(e.rows[0].order, t.side == 'R' ? 1 : 0) << what;
        EXPECT_EQ(e.rows[1].order, e.rows[0].order) << what;
        EXPECT_EQ(e.rows[0].packed, e.rows[1].packed) << what;
        EXPECT_EQ(e.rows[0].scratch, e.rows[1].scratch) << what;
        EXPECT_EQ(e.rows[0].scratch_stride, t.side == 'R' ? stride : 0) << what;
        // The entry's own request comes first (the GEMM updates make theirs).
        std::vector<uint64_t> got;
        for (size_t i = 0; i < log.requests().size() && i < expect_requests; ++i)
            got.push_back(log.requests()[i].bytes);
        EXPECT_EQ(got, bytes_by_row[r]) << what;
        for (double v : b) ASSERT_EQ(v, 1.0) << what;
    }
}

TEST(DtrsmAvxTable, BlocksStartLevelAndWorkspaceByShape) {
    if (!qvr_test::path_supported("avx")) GTEST_SKIP() << "no avx";
    // Workspace: b * 1024 + b * 8 * r + 16384, b the level-1 triangle block,
    // r = b / 2 + 2 rounded up to 8.
    const uint64_t b256 = 256 * 1024 + 256 * 8 * 136 + 16384, b128 = 128 * 1024 + 128 * 8 * 72 + 16384,
                   b32 = 32 * 1024 + 32 * 8 * 24 + 16384;
    check_tables(qvr::dtrsm_avx,
                 {{'L', 255, 3, 256, 256, 512, 512, 0},
                  {'L', 256, 3, 128, 128, 512, 512, 0},
                  {'L', 4095, 1, 128, 128, 512, 512, 0},
                  {'L', 4096, 1, 512, 128, 512, 512, 0},
                  {'R', 3, 255, 512, 512, 256, 256, 0},
                  {'R', 3, 256, 512, 512, 128, 128, 0},
                  {'R', 3, 511, 512, 512, 128, 128, 0},
                  {'R', 3, 512, 512, 512, 128, 32, 0},
                  {'R', 3, 2047, 512, 512, 128, 32, 0},
                  {'R', 199, 2048, 512, 512, 128, 32, 0},
                  {'R', 200, 2048, 512, 512, 512, 128, 0},
                  {'R', 1, 4096, 512, 512, 512, 128, 0}},
                 {{b256}, {b128}, {b128}, {b128}, {b256}, {b128}, {b128}, {b32}, {b32}, {b32}, {b128}, {b128}}, 1, 0);
}

// The sse42 and ssse3 tables differ only in the ssse3 column blocks of side L
// (512 below m = 500) and its side-R row block (1000 where SSE4.1 is allowed).
// Both start one level down for 32 <= m <= 127 (L) or 33 <= n <= 128 (R).
std::vector<table_row> pair_tables(bool ssse3) {
    const int64_t rrows = ssse3 && qvr::qvr_sse41_allowed() != 0 ? 1000 : 512;
    auto lcols = [&](int64_t m) -> int64_t { return ssse3 && m < 500 ? 512 : 1000; };
    std::vector<table_row> t;
    for (const auto& [m, start] : {std::pair<int64_t, int64_t>{31, 0}, {32, 1}, {127, 1}, {128, 0}, {499, 0}, {500, 0}})
        t.push_back({'L', m, 2, 128, 32, lcols(m), lcols(m), start});
    for (const auto& [n, start] :
         {std::pair<int64_t, int64_t>{32, 0}, {33, 1}, {128, 1}, {129, 0}, {1999, 0}, {2000, 0}})
        t.push_back({'R', 2, n, rrows, rrows, n < 2000 ? 128 : 256, 32, start});
    return t;
}

TEST(DtrsmPairTable, Sse42BlocksStartLevelAndTheKernelSetWorkspace) {
    if (!qvr_test::path_supported("sse42")) GTEST_SKIP() << "no sse42";
    // The blocked DGEMM's workspace sized by the blocks 512 x 1000 x 256, not
    // by the problem: a 2 x 2 solve asks for room for both packed panels,
    // and every shape asks for the same.
    const std::vector<table_row> rows = pair_tables(false);
    qvr_test::trsm_road_log probe;
    {
        std::vector<double> b(4, 1.0), a(4, 0.0);
        const qvr_int m = 2, n = 2, ld = 2;
        const double alpha = 1.0;
        qvr::dtrsm_sse42("L", "U", "N", "U", &m, &n, &alpha, a.data(), &ld, b.data(), &ld, 1, 1, 1, 1);
    }
    ASSERT_FALSE(probe.requests().empty());
    const uint64_t bytes = probe.requests()[0].bytes;
    EXPECT_GE(bytes, (512u * 256u + 256u * 1000u) * sizeof(double));
    check_tables(qvr::dtrsm_sse42, rows, std::vector<std::vector<uint64_t>>(rows.size(), {bytes}), 1, 1024);
}

TEST(DtrsmPairTable, Ssse3BlocksStartLevelAndItsTwoBuffers) {
    if (!qvr_test::path_supported("ssse3")) GTEST_SKIP() << "no ssse3";
    const std::vector<table_row> rows = pair_tables(true);
    check_tables(qvr::dtrsm_ssse3, rows, std::vector<std::vector<uint64_t>>(rows.size(), {8448u, 8000000u}), 2, 1024);
}

TEST(DtrsmPairTable, Ssse3GivesBackTheFirstBufferWhenTheSecondIsRefused) {
    if (!qvr_test::path_supported("ssse3")) GTEST_SKIP() << "no ssse3";
    // The thread's buffer cache hands a freed block out again: the first
    // buffer, if it went back, is the one the next request of its size gets.
    void* before = qvr::qvr_buffer_alloc(8448, 128);
    ASSERT_NE(before, nullptr);
    qvr::qvr_buffer_free(before);
    problem p('L', 'U', 'N', 'N', 40, 8, 4);
    {
        qvr_test::work_buffer_fail_at refuse(2);
        p.call(qvr::dtrsm_ssse3, 1.0);
    }
    void* after = qvr::qvr_buffer_alloc(8448, 128);
    EXPECT_EQ(after, before);
    qvr::qvr_buffer_free(after);
    EXPECT_LE(p.residual(1.0), 8.0L * p.k * std::numeric_limits<double>::epsilon());
}

}  // namespace
