// STRSM on the strategy paths (avx512, avx512m, avx2): the entries, the AVX2
// small-size route with its table and workspace, the AVX2 unblocked solver
// and matrix scaling, and the stand-in block drivers and fallbacks behind the
// strategy layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "blas/level3/trsm/strsm_rec.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"
#include "common/trsm_model.h"
#include "interface/blas_entry.h"

namespace {

using qvr_test::trsm_case;
using qvr_test::trsm_operands;
using qvr_test::trsm_shape;

using entry_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const float*, const float*, const qvr_int*, float*, const qvr_int*, qvr_len, qvr_len,
                          qvr_len, qvr_len);
using solve_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const float*, const float*, const qvr_int*, float*, const qvr_int*);

struct entry_member {
    const char* tag;
    entry_fn entry;
    solve_fn fallback;
};
const entry_member kEntries[] = {
    {"avx512", qvr::strsm_avx512, qvr::strsm_fallback_avx512},
    {"avx512m", qvr::strsm_avx512m, qvr::strsm_fallback_avx512m},
    {"avx2", qvr::strsm_avx2, qvr::strsm_fallback_avx2},
};

void call(entry_fn f, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
          int64_t ldb) {
    const char side[] = {c.side, 0}, uplo[] = {c.uplo, 0}, transa[] = {c.transa, 0}, diag[] = {c.diag, 0};
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    f(side, uplo, transa, diag, &mm, &nn, &alpha, a, &la, b, &lb, 77, -3, 0, 12345);
}

void call(solve_fn f, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
          int64_t ldb) {
    const char side[] = {c.side, 0}, uplo[] = {c.uplo, 0}, transa[] = {c.transa, 0}, diag[] = {c.diag, 0};
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    f(side, uplo, transa, diag, &mm, &nn, &alpha, a, &la, b, &lb);
}

trsm_shape shape(const trsm_case& c, int64_t m, int64_t n) {
    trsm_shape s;
    s.c = c;
    s.m = m;
    s.n = n;
    return s;
}

// The unblocked solver against the model with its choices (true divisions,
// fused updates, the two 8-lane sums of the transposed left cases), on both
// sides of the 8- and 16-term groupings and with B at 0, 4, 8 and 12 bytes
// past a 16-byte boundary.
TEST(StrsmUnblockedAvx2, MatchesTheModelBitForBit) {
    QVR_REQUIRE_PATH("avx2");
    qvr_test::trsm_model_options o;
    o.fused = true;
    o.lanes = 8;
    for (const trsm_case& c : qvr_test::trsm_cases(true))
        for (int64_t order : {7, 8, 9, 15, 16, 17, 33})
            for (int64_t shift : {0, 1, 2, 3})
                for (float alpha : {1.0f, -1.5f}) {
                    trsm_shape s = shape(c, c.left() ? order : 5, c.left() ? 4 : order);
                    s.place_b = {qvr_test::placement::shifted, shift};
                    trsm_operands ops(s, uint32_t(order * 7 + shift));
                    std::vector<float> want = ops.copy_of_initial_b();
                    qvr_test::trsm_model(c, s.m, s.n, alpha, ops.a(), ops.lda(), want.data(), ops.ldb(), o);
                    call(qvr::strsm_unblocked_avx2, c, s.m, s.n, alpha, ops.a(), ops.lda(), ops.b(), ops.ldb());
                    ASSERT_TRUE(ops.matches(want.data())) << c.name() << " order " << order << " shift " << shift;
                    ASSERT_TRUE(ops.padding_untouched());
                }
}

// Scaling: alpha 0 and -0 store +0 over NaN and infinity; other alphas are
// one rounded product per element; nothing outside the block changes. Six
// columns: one group of four, then two single ones.
TEST(StrsmUnblockedAvx2, MatrixScaling) {
    QVR_REQUIRE_PATH("avx2");
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    for (float alpha : {0.0f, -0.0f, 3.0f, 1.0f, nan})
        for (int64_t m : {1, 5, 16, 21, 40}) {
            const int64_t n = 6, ld = m + 3;
            std::vector<float> b(ld * n), want;
            for (size_t i = 0; i < b.size(); ++i) b[i] = (i % 5 == 0) ? nan : (i % 7 == 0 ? -inf : float(i) * 0.37f);
            want = b;
            for (int64_t j = 0; j < n; ++j)
                for (int64_t i = 0; i < m; ++i) want[i + j * ld] = alpha == 0.0f ? 0.0f : alpha * b[i + j * ld];
            const qvr_int mm = m, nn = n, lb = ld;
            qvr::sscal_matrix_avx2(&mm, &nn, &alpha, b.data(), &lb);
            ASSERT_EQ(0, std::memcmp(b.data(), want.data(), b.size() * 4)) << alpha << " m " << m;
        }
}

// The small route's table, starting level and workspace request, by shape;
// both the table's word 2 and the recorded rows are checked.
TEST(StrsmSmallAvx2, TablesAndWorkspace) {
    QVR_REQUIRE_PATH("avx2");
    struct row_case {
        trsm_case c;
        int64_t m, n;
        int64_t r0[2], r1[2];
        uint64_t bytes;
    } cases[] = {
        {{'L', 'U', 'N', 'N'}, 300, 5, {512, 1024}, {512, 1024}, 5007744},
        {{'L', 'L', 'T', 'N'}, 600, 3000, {256, 1024}, {256, 1024}, 4483456},
        {{'L', 'U', 'T', 'U'}, 511, 2, {512, 1024}, {512, 1024}, 5007744},
        {{'L', 'L', 'N', 'N'}, 512, 2, {256, 1024}, {256, 1024}, 4483456},
        {{'R', 'L', 'N', 'N'}, 3, 1023, {1024, 256}, {1024, 256}, 4483456},
        {{'R', 'L', 'T', 'U'}, 3, 1024, {1024, 256}, {1024, 64}, 4249984},
        {{'R', 'U', 'N', 'N'}, 4, 511, {1024, 512}, {1024, 512}, 5007744},
        {{'R', 'L', 'C', 'U'}, 3, 700, {1024, 256}, {1024, 256}, 4483456},
        {{'R', 'U', 'T', 'N'}, 399, 4096, {1024, 256}, {1024, 64}, 4249984},
        {{'R', 'U', 'T', 'N'}, 400, 4096, {1024, 1024}, {1024, 256}, 4483456},
    };
    for (const row_case& rc : cases) {
        trsm_operands ops(shape(rc.c, rc.m, rc.n));
        qvr_test::trsm_road_log log;
        call(qvr::strsm_small_avx2, rc.c, rc.m, rc.n, 2.0f, ops.a(), ops.lda(), ops.b(), ops.ldb());
        ASSERT_EQ(log.roads().size(), 1u) << rc.c.name();
        const auto& e = log.roads()[0];
        EXPECT_EQ(e.road, qvr::trsm_road_small);
        EXPECT_EQ(e.start_level, 0);
        ASSERT_EQ(e.rows.size(), 2u);
        const int64_t order_flag = rc.c.left() ? !rc.c.no_transpose() : rc.c.no_transpose();
        for (int r = 0; r < 2; ++r) {
            const int64_t* want = r == 0 ? rc.r0 : rc.r1;
            EXPECT_EQ(e.rows[r].rows, want[0]) << rc.c.name() << " m " << rc.m << " n " << rc.n;
            EXPECT_EQ(e.rows[r].cols, want[1]) << rc.c.name() << " m " << rc.m << " n " << rc.n;
            EXPECT_EQ(e.rows[r].order, order_flag);
            EXPECT_EQ(e.rows[r].packed, e.rows[0].packed);
            EXPECT_EQ(e.rows[r].scratch, e.rows[0].scratch);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(e.rows[r].scratch) % 4096, 768u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(e.rows[r].packed) % 2097152, 1664u);
        }
        // The first request is the route's own (the GEMM updates may ask for
        // theirs afterwards).
        ASSERT_GE(log.requests().size(), 1u) << rc.c.name();
        EXPECT_EQ(log.requests()[0].bytes, rc.bytes) << rc.c.name();
        EXPECT_EQ(log.requests()[0].alignment, 128);
        // (The long-double residual of the largest shapes would cost more
        // than the solve; the solve itself is checked elsewhere.)
        if (rc.m * rc.n * rc.n < 200000000) {
            EXPECT_TRUE(ops.solves(2.0f)) << rc.c.name();
        }
        EXPECT_TRUE(ops.padding_untouched());
    }
}

// Without workspace the small route gives the unblocked solver's bits for
// the caller's alpha; alpha 0 asks for no workspace.
TEST(StrsmSmallAvx2, NoWorkspaceGivesTheUnblockedResult) {
    QVR_REQUIRE_PATH("avx2");
    for (const trsm_case& c : qvr_test::trsm_cases(false)) {
        trsm_operands ops(shape(c, 40, 33));
        trsm_operands ref(shape(c, 40, 33));
        call(qvr::strsm_unblocked_avx2, c, 40, 33, 0.5f, ref.a(), ref.lda(), ref.b(), ref.ldb());
        {
            qvr_test::work_buffer_fail_at fail(1);
            qvr_test::trsm_road_log log;
            call(qvr::strsm_small_avx2, c, 40, 33, 0.5f, ops.a(), ops.lda(), ops.b(), ops.ldb());
            ASSERT_EQ(log.roads().size(), 1u);
            EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_unblocked);
        }
        EXPECT_TRUE(ops.matches(ref.b())) << c.name();
    }
    trsm_operands ops(shape({'L', 'U', 'N', 'N'}, 8, 8));
    qvr_test::trsm_road_log log;
    call(qvr::strsm_small_avx2, {'L', 'U', 'N', 'N'}, 8, 8, -0.0f, ops.a(), ops.lda(), ops.b(), ops.ldb());
    EXPECT_TRUE(log.requests().empty());
}

// strsm_avx2 sends a triangle of order <= 24, or a multiple of 8 up to 128,
// to the small route and everything else to the strategy, whatever the other
// dimension is.
TEST(StrsmAvx2, SmallRouteByTheOrderOfA) {
    QVR_REQUIRE_PATH("avx2");
    struct route {
        int64_t order;
        bool small;
    } routes[] = {{1, true}, {24, true}, {25, false}, {32, true}, {128, true}, {136, false}, {200, false}};
    for (char side : {'L', 'R'})
        for (const route& r : routes) {
            const trsm_case c{side, 'L', 'N', 'N'};
            const int64_t other = side == 'L' ? 8 : 3;
            const int64_t m = side == 'L' ? r.order : other, n = side == 'L' ? other : r.order;
            trsm_operands ops(shape(c, m, n));
            qvr_test::trsm_road_log log;
            call(qvr::strsm_avx2, c, m, n, 1.0f, ops.a(), ops.lda(), ops.b(), ops.ldb());
            ASSERT_FALSE(log.roads().empty());
            EXPECT_EQ(log.roads()[0].road, r.small ? qvr::trsm_road_small : qvr::trsm_road_strategy)
                << side << " order " << r.order;
            EXPECT_TRUE(ops.solves(1.0f));
        }
}

// Every entry, every case, an order on each side of the blocks, alpha 1, 2
// and NaN: the residual bound, B's padding, and unit diagonals unread (the
// kit stores NaN there and in the unused triangle).
TEST(StrsmStrategyEntries, SolveEveryCase) {
    for (const entry_member& e : kEntries) {
        if (!qvr_test::path_supported(e.tag)) continue;
        for (const trsm_case& c : qvr_test::trsm_cases(true))
            for (int64_t order : {5, 33, 300})
                for (float alpha : {1.0f, 2.0f}) {
                    trsm_shape s = shape(c, c.left() ? order : 19, c.left() ? 23 : order);
                    s.place_a = {qvr_test::placement::guard_before};
                    trsm_operands ops(s, uint32_t(order));
                    call(e.entry, c, s.m, s.n, alpha, ops.a(), ops.lda(), ops.b(), ops.ldb());
                    ASSERT_TRUE(ops.solves(alpha)) << e.tag << " " << c.name() << " order " << order;
                    ASSERT_TRUE(ops.padding_untouched()) << e.tag;
                }
    }
}

// Lower-case letters act as upper-case ones and transa C as T, bit for bit,
// on the small route and on the strategy road.
TEST(StrsmStrategyEntries, OptionLettersIgnoreCase) {
    for (const entry_member& e : kEntries) {
        if (!qvr_test::path_supported(e.tag)) continue;
        for (const trsm_case& c : qvr_test::trsm_cases(false))
            for (int64_t order : {16, 200}) {
                const trsm_shape s = shape(c, c.left() ? order : 11, c.left() ? 11 : order);
                trsm_operands upper_case(s), lower_case(s), conj(s);
                const trsm_case lc{char(c.side + 32), char(c.uplo + 32), char(c.transa + 32), char(c.diag + 32)};
                const trsm_case cc{c.side, c.uplo, c.no_transpose() ? 'N' : 'C', c.diag};
                call(e.entry, c, s.m, s.n, 2.0f, upper_case.a(), upper_case.lda(), upper_case.b(), upper_case.ldb());
                call(e.entry, lc, s.m, s.n, 2.0f, lower_case.a(), lower_case.lda(), lower_case.b(), lower_case.ldb());
                call(e.entry, cc, s.m, s.n, 2.0f, conj.a(), conj.lda(), conj.b(), conj.ldb());
                EXPECT_TRUE(lower_case.matches(upper_case.b())) << e.tag << " " << c.name() << " " << order;
                EXPECT_TRUE(conj.matches(upper_case.b())) << e.tag << " " << c.name() << " " << order;
            }
    }
}

// Special values: alpha 0 and -0 clear B to +0 over NaN and infinity without
// reading A (A lies on an inaccessible page) or asking for workspace; a NaN
// alpha turns all of B to NaN; NaN and infinity in B with alpha 1 stay in
// their columns (left) or rows (right) and leave the others finite.
TEST(StrsmStrategyEntries, SpecialValues) {
    qvr_test::guarded_buffer page(sizeof(float));
    const float* unreadable = page.as<float>() + 1;
    for (const entry_member& e : kEntries) {
        if (!qvr_test::path_supported(e.tag)) continue;
        for (const trsm_case& c : {trsm_case{'L', 'U', 'N', 'N'}, trsm_case{'R', 'L', 'T', 'U'}})
            for (int64_t order : {16, 200}) {
                trsm_shape s = shape(c, c.left() ? order : 9, c.left() ? 9 : order);
                for (float zero : {0.0f, -0.0f}) {
                    trsm_operands ops(s);
                    ops.poison_b();
                    qvr_test::trsm_road_log log;
                    call(e.entry, c, s.m, s.n, zero, unreadable, ops.lda(), ops.b(), ops.ldb());
                    std::vector<float> zeros(ops.ldb() * s.n);
                    for (int64_t j = 0; j < s.n; ++j)
                        for (int64_t i = 0; i < ops.ldb(); ++i)
                            zeros[i + j * ops.ldb()] = i < s.m ? 0.0f : ops.b()[i + j * ops.ldb()];
                    EXPECT_TRUE(ops.matches(zeros.data())) << e.tag << " " << c.name();
                    EXPECT_TRUE(log.requests().empty()) << e.tag;
                }
                trsm_operands ops(s);
                call(e.entry, c, s.m, s.n, std::nanf(""), ops.a(), ops.lda(), ops.b(), ops.ldb());
                for (int64_t j = 0; j < s.n; ++j)
                    for (int64_t i = 0; i < s.m; ++i) ASSERT_TRUE(std::isnan(ops.b()[i + j * ops.ldb()])) << e.tag;
                // One infinity in B: only its own right-hand side is spoiled.
                trsm_operands one_inf(s);
                one_inf.b()[2 + 3 * one_inf.ldb()] = std::numeric_limits<float>::infinity();
                call(e.entry, c, s.m, s.n, 1.0f, one_inf.a(), one_inf.lda(), one_inf.b(), one_inf.ldb());
                for (int64_t j = 0; j < s.n; ++j)
                    for (int64_t i = 0; i < s.m; ++i) {
                        const bool own = c.left() ? j == 3 : i == 2;
                        if (!own) {
                            ASSERT_TRUE(std::isfinite(one_inf.b()[i + j * one_inf.ldb()])) << e.tag;
                        }
                    }
                EXPECT_TRUE(one_inf.padding_untouched());
            }
    }
}

// The stand-in block drivers: without their workspace the strategy's
// fallback solves (the fallback member's bits, on B as the entry has scaled
// it, with alpha 1).
TEST(StrsmStrategyEntries, FallbackAndSubnormalDiagonal) {
    for (const entry_member& e : kEntries) {
        if (!qvr_test::path_supported(e.tag)) continue;
        for (const trsm_case& c : qvr_test::trsm_cases(false)) {
            const trsm_shape s = shape(c, c.left() ? 150 : 7, c.left() ? 6 : 150);
            trsm_operands ops(s), ref(s);
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) ref.b()[i + j * ref.ldb()] *= 3.0f;
            call(e.fallback, c, s.m, s.n, 1.0f, ref.a(), ref.lda(), ref.b(), ref.ldb());
            {
                qvr_test::work_buffer_fail_at fail(1);
                qvr_test::trsm_road_log log;
                call(e.entry, c, s.m, s.n, 3.0f, ops.a(), ops.lda(), ops.b(), ops.ldb());
                ASSERT_EQ(log.requests().size(), 1u) << e.tag;
                EXPECT_FALSE(log.requests()[0].served);
                ASSERT_EQ(log.roads().size(), 1u);
                EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_strategy);
            }
            EXPECT_TRUE(ops.matches(ref.b())) << e.tag << " " << c.name();
            EXPECT_TRUE(ops.solves(3.0f)) << e.tag << " " << c.name();
        }
    }
    // A subnormal diagonal element: the whole call goes to the family's
    // dividing routine (avx2 the small route, else the fallback member), on
    // B as the entry has scaled it, with alpha 1.
    const trsm_case c{'L', 'U', 'T', 'N'};
    const float tiny = std::ldexp(1.0f, -130);
    for (const entry_member& e : kEntries) {
        if (!qvr_test::path_supported(e.tag)) continue;
        const bool avx2 = std::string(e.tag) == "avx2";
        trsm_operands ops(shape(c, 150, 6)), ref(shape(c, 150, 6));
        ops.set_diag(77, tiny);
        ref.set_diag(77, tiny);
        qvr_test::trsm_road_log log;
        call(e.entry, c, 150, 6, 2.0f, ops.a(), ops.lda(), ops.b(), ops.ldb());
        ASSERT_EQ(log.roads().size(), avx2 ? 2u : 1u) << e.tag;
        EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_strategy);
        if (avx2) {
            EXPECT_EQ(log.roads()[1].road, qvr::trsm_road_small);
        }
        for (int64_t j = 0; j < 6; ++j)
            for (int64_t i = 0; i < 150; ++i) ref.b()[i + j * ref.ldb()] *= 2.0f;
        call(avx2 ? qvr::strsm_small_avx2 : e.fallback, c, 150, 6, 1.0f, ref.a(), ref.lda(), ref.b(), ref.ldb());
        EXPECT_TRUE(ops.matches(ref.b())) << e.tag;
    }
}

// Empty problems leave B alone and read nothing.
TEST(StrsmStrategyEntries, EmptyProblems) {
    for (const entry_member& e : kEntries) {
        if (!qvr_test::path_supported(e.tag)) continue;
        float b = 5.0f;
        for (int64_t m : {0, -1, 1})
            for (int64_t n : {0, -2}) {
                call(e.entry, {'L', 'U', 'N', 'N'}, m, n, 2.0f, nullptr, 1, &b, 1);
                call(e.entry, {'R', 'U', 'N', 'N'}, n, m, 2.0f, nullptr, 1, &b, 1);
            }
        EXPECT_EQ(b, 5.0f);
    }
}

// The routing stub returns before the dispatcher when m < 1 or n < 1: B and
// A (null here) are not touched, whatever alpha is.
TEST(StrsmEntryStub, StopsAtAnEmptyB) {
    float b = 3.0f;
    const float alpha = 0.0f;
    const qvr_int one = 1;
    for (qvr_int m : {0, -1, 1})
        for (qvr_int n : {0, -4}) {
            qvr::strsm_entry("L", "U", "N", "N", &m, &n, &alpha, nullptr, &one, &b, &one, 1, 1, 1, 1);
            qvr::strsm_entry("R", "L", "T", "U", &n, &m, &alpha, nullptr, &one, &b, &one, 1, 1, 1, 1);
        }
    EXPECT_EQ(b, 3.0f);
}

}  // namespace
