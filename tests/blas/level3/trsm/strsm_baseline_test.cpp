// The triangular solve of the baseline path and of reproducible mode: the
// entries strsm_sse2 and strsm_cnr, their diagonal scan, block solvers, solve
// kernels and careful solver (and the careful solver built for SSSE3), each
// against a model that replays its order of operations, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "blas/level3/trsm/strsm_baseline.h"
#include "blas/level3/trsm/strsm_baseline_model.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/trsm_model.h"
#include "interface/blas_entry.h"

namespace qvr_test {
namespace {

using strsm_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const float*, const float*, const qvr_int*, float*, const qvr_int*, qvr_len, qvr_len,
                          qvr_len, qvr_len);
using short_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const float*, const float*, const qvr_int*, float*, const qvr_int*);
using scan_fn = int32_t (*)(const qvr_int*, const float*, const qvr_int*);

struct baseline_member {
    const char* tag;
    const char* name;
    bool peel;  // some sums start at a 16-byte boundary
    strsm_fn entry;
    scan_fn scan;
    strsm_fn part_02, part_03, careful;
    strsm_fn left_upper, left_lower, left_trans, right;
};

const baseline_member members[] = {
    {"sse2", "sse2", true, qvr::strsm_sse2, qvr::strsm_part_01_sse2, qvr::strsm_part_02_sse2,
     qvr::strsm_part_03_sse2, qvr::strsm_part_04_sse2, qvr::strsm_solve_left_upper_sse2,
     qvr::strsm_solve_left_lower_sse2, qvr::strsm_solve_left_trans_sse2, qvr::strsm_solve_right_sse2},
    {"cnr", "cnr", false, qvr::strsm_cnr, qvr::strsm_part_01_cnr, qvr::strsm_part_02_cnr, qvr::strsm_part_03_cnr,
     qvr::strsm_part_04_cnr, qvr::strsm_solve_left_upper_cnr, qvr::strsm_solve_left_lower_cnr,
     qvr::strsm_solve_left_trans_cnr, qvr::strsm_solve_right_cnr},
};

float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void call(strsm_fn f, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
          int64_t ldb) {
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    f(&c.side, &c.uplo, &c.transa, &c.diag, &mm, &nn, &alpha, a, &la, b, &lb, 4, 5, 12, 4);
}

void call_short(short_fn f, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                float* b, int64_t ldb) {
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    f(&c.side, &c.uplo, &c.transa, &c.diag, &mm, &nn, &alpha, a, &la, b, &lb);
}

// The model's result for the operands' initial B, in a copy placed like B.
struct model_b {
    aligned_like store;
    model_b(const trsm_operands& op)
        : store(op.b(), op.ldb() * op.shape().n + op.ldb()) {
        const std::vector<float> init = op.copy_of_initial_b();
        std::memcpy(store.data(), init.data(), init.size() * sizeof(float));
    }
    float* data() { return store.data(); }
};

// Off-diagonal elements back to [-1, 1) for small orders (trsm_operands
// divides them by the order): sums of a few terms of like size regroup to
// other bits far more often, so a wrong grouping shows.
void roughen(trsm_operands& op) {
    const int64_t p = op.order();
    if (p > 20) return;
    for (int64_t j = 0; j < p; ++j)
        for (int64_t i = 0; i < p; ++i)
            if (i != j && (op.shape().c.upper() ? i < j : i > j)) op.a()[i + j * op.lda()] *= static_cast<float>(p);
}

trsm_shape shape_of(const trsm_case& c, int64_t m, int64_t n, int64_t shift_a = 0, int64_t shift_b = 0,
                    int64_t pad_a = 3, int64_t pad_b = 5) {
    trsm_shape s;
    s.c = c;
    s.m = m;
    s.n = n;
    s.pad_a = pad_a;
    s.pad_b = pad_b;
    if (shift_a >= 0) s.place_a = {placement::shifted, shift_a};
    if (shift_b >= 0) s.place_b = {placement::shifted, shift_b};
    return s;
}

// ---------------------------------------------------------------------------
// Diagonal scan

TEST(StrsmBaselineScan, FindsSubnormalsOfEitherSignOnTheStridedElementsOnly) {
    struct row {
        const char* what;
        std::vector<uint32_t> bits;
        int64_t count, stride;
        int32_t want;
    };
    const uint32_t one = 0x3F800000u;
    const std::vector<row> rows = {
        {"empty", {0x00000001u}, 0, 1, 0},
        {"negative count", {0x00000001u}, -3, 1, 0},
        {"smallest positive", {0x00000001u}, 1, 1, 1},
        {"smallest negative", {0x80000001u}, 1, 1, 1},
        {"largest subnormal", {0x007FFFFFu}, 1, 1, 1},
        {"smallest normal", {0x00800000u}, 1, 1, 0},
        {"zeros", {0x00000000u, 0x80000000u}, 2, 1, 0},
        {"infinity and NaN", {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F800001u}, 4, 1, 0},
        {"after the groups of four", {one, one, one, one, 0x00000010u}, 5, 1, 1},
        {"in a group of four", {one, 0x80400000u, one, one, one}, 5, 1, 1},
        {"between the strided elements", {one, 0x00000001u, one, one, one}, 3, 2, 0},
        {"on a strided element", {one, one, 0x00000001u, one, one}, 3, 2, 1},
        {"beyond the count", {one, one, one, 0x00000001u}, 3, 1, 0},
    };
    for_each_runnable(members, [&](const baseline_member& mb) {
        for (const row& r : rows) {
            std::vector<float> x;
            for (uint32_t u : r.bits) x.push_back(from_bits(u));
            const qvr_int count = r.count, stride = r.stride;
            EXPECT_EQ(mb.scan(&count, x.data(), &stride), r.want) << mb.name << ": " << r.what;
        }
    });
}

// ---------------------------------------------------------------------------
// Solve kernels: every case, the row phases (m 1 .. 17, 31, 64) and panels of
// one to nine columns, A and B at each 4-byte offset from a 16-byte boundary.

struct kernel_case {
    trsm_case c;
    strsm_fn baseline_member::*kernel;
};

std::vector<kernel_case> kernel_cases() {
    std::vector<kernel_case> out;
    for (const trsm_case& c : trsm_cases(true)) {
        strsm_fn baseline_member::*k = !c.left()           ? &baseline_member::right
                                       : !c.no_transpose() ? &baseline_member::left_trans
                                       : c.upper()         ? &baseline_member::left_upper
                                                           : &baseline_member::left_lower;
        out.push_back({c, k});
    }
    return out;
}

void model_kernel(bool peel, const trsm_case& c, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                  int64_t ldb) {
    if (!c.left())
        model_solve_right(c, m, n, 1.0f, a, lda, b, ldb);
    else if (c.no_transpose())
        model_solve_left_notrans(c.upper(), c.unit(), m, n, a, lda, b, ldb);
    else
        model_solve_left_trans(peel, c.upper(), c.unit(), m, n, a, lda, b, ldb);
}

TEST(StrsmBaselineKernels, MatchTheModelForEveryPhaseAndOffset) {
    // 128: the largest order the reciprocal table holds; 130: beyond it.
    const std::vector<int64_t> orders = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 64, 128, 130};
    for_each_runnable(members, [&](const baseline_member& mb) {
        for (const kernel_case& kc : kernel_cases()) {
            for (int64_t order : orders) {
                for (int64_t shift : {0, 1, 2, 3}) {
                    const int64_t other = 1 + (order + shift) % 9;
                    const int64_t right_rows[4] = {7, 8, 11, 18};
                    const int64_t m = kc.c.left() ? order : right_rows[shift], n = kc.c.left() ? other : order;
                    trsm_operands op(shape_of(kc.c, m, n, shift, (shift + 1) % 4, shift, 2 * shift + 1),
                                     static_cast<uint32_t>(order * 7 + shift));
                    roughen(op);
                    model_b want(op);
                    model_kernel(mb.peel, kc.c, m, n, op.a(), op.lda(), want.data(), op.ldb());
                    call(mb.*kc.kernel, kc.c, m, n, 1.0f, op.a(), op.lda(), op.b(), op.ldb());
                    ASSERT_TRUE(op.matches(want.data()))
                        << mb.name << " " << trsm_shape_name(op.shape());
                    ASSERT_TRUE(op.padding_untouched()) << mb.name << " " << trsm_shape_name(op.shape());
                }
            }
        }
    });
}

TEST(StrsmBaselineKernels, ReproducibleMembersKeepTheirBitsWhenTheDataMoves) {
    // The transposed left kernel of the baseline path may regroup by A's
    // address; the reproducible one, and every other kernel, must not.
    for (const kernel_case& kc : kernel_cases()) {
        for (int64_t order : {15, 29, 64}) {
            const int64_t m = kc.c.left() ? order : 19, n = kc.c.left() ? 6 : order;
            std::vector<float> first;
            for (int64_t shift : {0, 1, 2, 3}) {
                trsm_operands op(shape_of(kc.c, m, n, shift, shift, 4, 4), 11);
                call(members[1].*kc.kernel, kc.c, m, n, 1.0f, op.a(), op.lda(), op.b(), op.ldb());
                std::vector<float> got(op.b(), op.b() + op.ldb() * n);
                if (shift == 0)
                    first = got;
                else
                    ASSERT_TRUE(same_bits<float>(got.data(), first.data(), m, n, op.ldb(), op.ldb()))
                        << kc.c.name() << " order " << order << " shift " << shift;
            }
        }
    }
}

TEST(StrsmBaselineKernels, ApplyZeroFactorsAndLeaveAUnitDiagonalUnread) {
    // B holds NaN and Inf: a zero multiplier still spreads them; the unit
    // diagonal and the other triangle hold NaN (trsm_operands), so a kernel
    // that reads them shows it against the model.
    for_each_runnable(members, [&](const baseline_member& mb) {
        for (const kernel_case& kc : kernel_cases()) {
            const int64_t m = kc.c.left() ? 13 : 11, n = kc.c.left() ? 7 : 13;
            trsm_operands op(shape_of(kc.c, m, n), 5);
            for (int64_t i = 0; i < op.order(); ++i)
                for (int64_t k = 0; k < op.order(); ++k)
                    if (i != k && (kc.c.upper() ? i < k : i > k) && (i + k) % 3 == 0) op.a()[i + k * op.lda()] = 0.0f;
            op.poison_b();
            model_b want(op);
            model_kernel(mb.peel, kc.c, m, n, op.a(), op.lda(), want.data(), op.ldb());
            call(mb.*kc.kernel, kc.c, m, n, 1.0f, op.a(), op.lda(), op.b(), op.ldb());
            EXPECT_TRUE(op.matches(want.data())) << mb.name << " " << kc.c.name();
        }
    });
}

// ---------------------------------------------------------------------------
// Careful solver: the dividing unblocked solve with the caller's alpha; sums
// of the transposed left cases with 7 to 9 and 15 to 17 terms, B at 0, 4, 8
// and 12 bytes from a 16-byte boundary.

struct careful_member {
    const char* tag;
    const char* name;
    bool peel;
    strsm_fn full;
    short_fn brief;
};

const careful_member careful_members[] = {
    {"sse2", "strsm_part_04_sse2", true, qvr::strsm_part_04_sse2, nullptr},
    {"cnr", "strsm_part_04_cnr", false, qvr::strsm_part_04_cnr, nullptr},
    {"ssse3", "strsm_part_14_ssse3", true, nullptr, qvr::strsm_part_14_ssse3},
};

void call_careful(const careful_member& cm, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a,
                  int64_t lda, float* b, int64_t ldb) {
    if (cm.full != nullptr)
        call(cm.full, c, m, n, alpha, a, lda, b, ldb);
    else
        call_short(cm.brief, c, m, n, alpha, a, lda, b, ldb);
}

TEST(StrsmBaselineCareful, MatchesTheDividingModelInEveryCase) {
    for_each_runnable(careful_members, [&](const careful_member& cm) {
        for (const trsm_case& c : trsm_cases(true)) {
            for (int64_t order : {1, 7, 8, 9, 15, 16, 17, 40}) {
                for (int64_t shift : {0, 1, 2, 3}) {
                    for (float alpha : {1.0f, -1.5f}) {
                        const int64_t m = c.left() ? order : 9 + shift, n = c.left() ? 3 : order;
                        trsm_operands op(shape_of(c, m, n, (shift + 2) % 4, shift, 1, shift), 3 + shift);
                        roughen(op);
                        model_b want(op);
                        model_careful(cm.peel, c, m, n, alpha, op.a(), op.lda(), want.data(), op.ldb());
                        call_careful(cm, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                        ASSERT_TRUE(op.matches(want.data())) << cm.name << " " << trsm_shape_name(op.shape())
                                                             << " alpha " << alpha;
                        ASSERT_TRUE(op.padding_untouched()) << cm.name;
                    }
                }
            }
        }
    });
}

TEST(StrsmBaselineCareful, DividesBySubnormalDiagonalsAndClearsForZeroAlpha) {
    const float tiny = from_bits(0x80000000u | 0x000116C2u);  // about -1e-40
    for_each_runnable(careful_members, [&](const careful_member& cm) {
        for (const trsm_case& c : trsm_cases(false)) {
            if (c.unit()) continue;
            const int64_t m = c.left() ? 12 : 10, n = c.left() ? 4 : 12;
            trsm_operands op(shape_of(c, m, n), 17);
            op.set_diag(5, tiny);
            model_b want(op);
            model_careful(cm.peel, c, m, n, 0.5f, op.a(), op.lda(), want.data(), op.ldb());
            call_careful(cm, c, m, n, 0.5f, op.a(), op.lda(), op.b(), op.ldb());
            EXPECT_TRUE(op.matches(want.data())) << cm.name << " " << c.name();
        }
        // alpha +-0: +0 everywhere, also over NaN and Inf, and A (behind a
        // guard page) is not read.
        guarded_buffer no_a(16, guarded_buffer::guard_after);
        const float* unreadable = no_a.as<float>() + 4;
        for (const trsm_case& c : trsm_cases(false)) {
            for (float alpha : {0.0f, -0.0f}) {
                trsm_operands op(shape_of(c, 6, 5), 2);
                op.poison_b();
                call_careful(cm, c, 6, 5, alpha, unreadable, 7, op.b(), op.ldb());
                for (int64_t j = 0; j < 5; ++j)
                    for (int64_t i = 0; i < 6; ++i)
                        ASSERT_EQ(std::signbit(op.b()[i + j * op.ldb()]) ? 1 : 0, 0) << cm.name;
                std::vector<float> zeros(static_cast<size_t>(op.ldb() * 5), 0.0f);
                EXPECT_TRUE(op.matches(zeros.data())) << cm.name << " " << c.name();
            }
        }
        // m or n below 1: B untouched.
        trsm_operands op(shape_of({'L', 'U', 'N', 'N'}, 4, 4), 1);
        for (auto [m, n] : {std::pair<int64_t, int64_t>{0, 4}, {4, 0}, {-2, 4}, {4, -1}}) {
            call_careful(cm, op.shape().c, m, n, 2.0f, op.a(), op.lda(), op.b(), op.ldb());
            EXPECT_TRUE(op.matches(op.initial_b())) << cm.name << " m " << m << " n " << n;
        }
    });
}

// ---------------------------------------------------------------------------
// Entries: the sweep composed with the SGEMM model.

struct entry_shape {
    trsm_case c;
    int64_t m, n;
};

TEST(StrsmBaselineEntries, MatchTheSweepComposedWithTheSgemmModel) {
    std::vector<entry_shape> shapes;
    for (const trsm_case& c : trsm_cases(true)) {
        // Across the blocks of 256, 128 and 64 and their short ends.
        if (c.left()) {
            shapes.push_back({c, 257, 3});
            shapes.push_back({c, 256, 5});
            shapes.push_back({c, 130, 9});
        } else {
            shapes.push_back({c, 5, 257});
            shapes.push_back({c, 11, 130});
        }
    }
    for (const trsm_case& c : trsm_cases(false)) {
        if (c.diag != 'N') continue;
        // The chunks: 1024 columns (left, no transpose, upper) or 2048, and
        // rows of 1024 on the right.
        if (c.left())
            shapes.push_back({c, 270, c.no_transpose() && c.upper() ? 1025 : 2049});
        else
            shapes.push_back({c, 1025, 270});
    }
    for_each_runnable(members, [&](const baseline_member& mb) {
        int64_t t = 0;
        for (const entry_shape& s : shapes) {
            ++t;
            const bool big = s.m * s.n > 100000;
            for (float alpha : {1.0f, 2.0f}) {
                if (big && alpha == 1.0f) continue;  // the chunks once
                trsm_operands op(shape_of(s.c, s.m, s.n, t % 4, (t / 2) % 4, 1 + t % 3, t % 5),
                                 static_cast<uint32_t>(t));
                model_b want(op);
                model_entry(mb.peel, s.c, s.m, s.n, alpha, op.a(), op.lda(), want.data(), op.ldb());
                call(mb.entry, s.c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                ASSERT_TRUE(op.matches(want.data())) << mb.name << " " << trsm_shape_name(op.shape()) << " alpha "
                                                     << alpha;
                ASSERT_TRUE(op.padding_untouched()) << mb.name;
                ASSERT_TRUE(op.solves(alpha)) << mb.name << " " << trsm_shape_name(op.shape());
            }
        }
    });
}

TEST(StrsmBaselineEntries, ScaleClearOrSpreadNaNByAlpha) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for_each_runnable(members, [&](const baseline_member& mb) {
        for (const trsm_case& c : trsm_cases(false)) {
            const int64_t m = c.left() ? 70 : 9, n = c.left() ? 9 : 70;
            for (float alpha : {0.0f, -0.0f, 1.0f, 2.0f, nan}) {
                trsm_operands op(shape_of(c, m, n, 1, 2), 9);
                op.poison_b();
                trsm_road_log log;
                if (alpha == 0.0f && c.unit()) {
                    // Neither the triangle nor the diagonal is read.
                    guarded_buffer no_a(16, guarded_buffer::guard_after);
                    call(mb.entry, c, m, n, alpha, no_a.as<float>() + 4, 80, op.b(), op.ldb());
                } else {
                    call(mb.entry, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                }
                ASSERT_TRUE(op.padding_untouched()) << mb.name;
                if (alpha == 0.0f) {
                    std::vector<float> zeros(static_cast<size_t>(op.ldb() * n), 0.0f);
                    EXPECT_TRUE(op.matches(zeros.data())) << mb.name << " " << c.name();
                    for (int64_t j = 0; j < n; ++j)
                        for (int64_t i = 0; i < m; ++i) ASSERT_FALSE(std::signbit(op.b()[i + j * op.ldb()]));
                    ASSERT_EQ(log.roads().size(), 1u);
                    EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_zero);
                    continue;
                }
                if (std::isnan(alpha)) {
                    for (int64_t j = 0; j < n; ++j)
                        for (int64_t i = 0; i < m; ++i)
                            ASSERT_TRUE(std::isnan(op.b()[i + j * op.ldb()])) << mb.name << " " << c.name();
                    continue;
                }
                model_b want(op);
                model_entry(mb.peel, c, m, n, alpha, op.a(), op.lda(), want.data(), op.ldb());
                EXPECT_TRUE(op.matches(want.data())) << mb.name << " " << c.name() << " alpha " << alpha;
                ASSERT_EQ(log.roads().size(), 1u);
                EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_blocked);
            }
        }
    });
}

TEST(StrsmBaselineEntries, SubnormalNonUnitDiagonalTakesTheCarefulSolverEvenForZeroAlpha) {
    struct diag_case {
        uint32_t bits;
        bool careful;
    };
    const diag_case diags[] = {{0x00000001u, true},  {0x80000001u, true},  {0x007FFFFFu, true},
                               {0x00800000u, false}, {0x00000000u, false}, {0x80000000u, false},
                               {0x7F800000u, false}};
    for_each_runnable(members, [&](const baseline_member& mb) {
        for (const trsm_case& c : trsm_cases(false)) {
            const int64_t m = c.left() ? 67 : 5, n = c.left() ? 5 : 67;
            for (const diag_case& d : diags) {
                for (float alpha : {1.5f, 0.0f}) {
                    trsm_operands op(shape_of(c, m, n), 4);
                    if (!c.unit()) op.set_diag(66, from_bits(d.bits));
                    else op.a()[66 + 66 * op.lda()] = from_bits(d.bits);  // stored, never read
                    trsm_road_log log;
                    call(mb.entry, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                    ASSERT_EQ(log.roads().size(), 1u);
                    const bool careful = d.careful && !c.unit();
                    const int32_t want_road = careful ? qvr::trsm_road_careful
                                              : alpha == 0.0f ? qvr::trsm_road_zero
                                                              : qvr::trsm_road_blocked;
                    EXPECT_EQ(log.roads()[0].road, want_road) << mb.name << " " << c.name() << " " << d.bits;
                    model_b want(op);
                    if (careful)
                        model_careful(mb.peel, c, m, n, alpha, op.a(), op.lda(), want.data(), op.ldb());
                    else
                        model_entry(mb.peel, c, m, n, alpha, op.a(), op.lda(), want.data(), op.ldb());
                    EXPECT_TRUE(op.matches(want.data())) << mb.name << " " << c.name() << " " << d.bits;
                }
            }
        }
    });
}

TEST(StrsmBaselineEntries, ReproducibleEntryKeepsItsBitsWhenTheDataMoves) {
    for (const trsm_case& c : trsm_cases(false)) {
        const int64_t m = c.left() ? 141 : 37, n = c.left() ? 37 : 141;
        std::vector<float> first;
        for (int64_t shift : {0, 1, 2, 3}) {
            trsm_operands op(shape_of(c, m, n, shift, shift, 2, 2), 21);
            call(qvr::strsm_cnr, c, m, n, 1.25f, op.a(), op.lda(), op.b(), op.ldb());
            std::vector<float> got(op.b(), op.b() + op.ldb() * n);
            if (shift == 0)
                first = got;
            else
                ASSERT_TRUE(same_bits<float>(got.data(), first.data(), m, n, op.ldb(), op.ldb()))
                    << c.name() << " shift " << shift;
        }
    }
}

TEST(StrsmBaselineEntries, BlockSolversIgnoreAlphaAndWriteNothingOutsideB) {
    // The block solvers solve with alpha 1 whatever they are passed; with B
    // against a guard page on either side nothing beyond the block is
    // touched.
    for_each_runnable(members, [&](const baseline_member& mb) {
        for (const trsm_case& c : trsm_cases(false)) {
            for (bool block_128 : {false, true}) {
                if (block_128 && c.left()) continue;
                for (auto kind : {placement::guard_after, placement::guard_before}) {
                    // Left: the chunks of 1024 or 2048 columns (once, on the
                    // non-unit cases); right: row chunks of 256 and 1024.
                    const bool wide = c.left() && !c.unit() && kind == placement::guard_after;
                    const int64_t m = c.left() ? (wide ? 70 : 130) : (block_128 ? 1027 : 259);
                    const int64_t n = !c.left() ? 129 : !wide ? 7 : c.no_transpose() && c.upper() ? 1025 : 2049;
                    trsm_shape s = shape_of(c, m, n, 0, 0, 2, 0);
                    s.place_b = {kind, 0};
                    trsm_operands op(s, 8);
                    model_b want(op);
                    if (block_128)
                        model_part_03(mb.peel, c, m, n, op.a(), op.lda(), want.data(), op.ldb());
                    else
                        model_part_02(mb.peel, c, m, n, op.a(), op.lda(), want.data(), op.ldb());
                    call(block_128 ? mb.part_03 : mb.part_02, c, m, n, 2.0f, op.a(), op.lda(), op.b(), op.ldb());
                    EXPECT_TRUE(op.matches(want.data())) << mb.name << " " << c.name() << " 128: " << block_128;
                    EXPECT_TRUE(op.padding_untouched()) << mb.name;
                }
            }
        }
    });
}

TEST(StrsmBaselineEntries, LowerCaseOptionsAndEmptyCalls) {
    // Lower-case letters and any lengths give the bits of the upper-case
    // call; n = 0 reads and writes nothing (A unreadable), m = 0 writes
    // nothing.
    guarded_buffer no_a(16, guarded_buffer::guard_after);
    const float* unreadable = no_a.as<float>() + 4;
    for_each_runnable(members, [&](const baseline_member& mb) {
        for (const trsm_case& c : trsm_cases(true)) {
            const trsm_case lower{static_cast<char>(c.side + 32), static_cast<char>(c.uplo + 32),
                                  static_cast<char>(c.transa + 32), static_cast<char>(c.diag + 32)};
            const int64_t m = c.left() ? 75 : 10, n = c.left() ? 10 : 75;
            trsm_operands up(shape_of(c, m, n, 1, 1), 13), low(shape_of(c, m, n, 1, 1), 13);
            call(mb.entry, c, m, n, -2.0f, up.a(), up.lda(), up.b(), up.ldb());
            const qvr_int mm = m, nn = n, la = low.lda(), lb = low.ldb();
            const float alpha = -2.0f;
            mb.entry(&lower.side, &lower.uplo, &lower.transa, &lower.diag, &mm, &nn, &alpha, low.a(), &la, low.b(),
                     &lb, -7, 0, 99, 1 << 20);
            EXPECT_TRUE(low.matches(up.b())) << mb.name << " " << c.name();

            trsm_operands empty(shape_of(c, 6, 6), 2);
            for (auto [em, en] : {std::pair<int64_t, int64_t>{6, 0}, {0, 6}}) {
                const float* a = en == 0 ? unreadable : empty.a();
                call(mb.entry, c, em, en, 2.0f, a, empty.lda(), empty.b(), empty.ldb());
                call(mb.part_02, c, em, en, 1.0f, a, empty.lda(), empty.b(), empty.ldb());
                if (!c.left()) call(mb.part_03, c, em, en, 1.0f, a, empty.lda(), empty.b(), empty.ldb());
                EXPECT_TRUE(empty.matches(empty.initial_b())) << mb.name << " " << c.name();
            }
        }
    });
}

TEST(StrsmBaselineEntries, DispatcherReachesTheBaselineEntry) {
    // This processor runs index 0 (the library's own vendor string is on no
    // machine); without QVR_CBWR in the environment that is strsm_sse2.
    if (std::getenv("QVR_CBWR") != nullptr || std::getenv("QVR_DEBUG_CPU_TYPE") != nullptr)
        GTEST_SKIP() << "the environment chooses the path";
    for (const trsm_case& c : trsm_cases(false)) {
        trsm_operands via(shape_of(c, 70, 70, 1, 3), 6), direct(shape_of(c, 70, 70, 1, 3), 6);
        const qvr_int m = 70, n = 70, la = via.lda(), lb = via.ldb();
        const float alpha = 3.0f;
        qvr::strsm_entry(&c.side, &c.uplo, &c.transa, &c.diag, &m, &n, &alpha, via.a(), &la, via.b(), &lb, 1, 1, 1,
                         1);
        call(qvr::strsm_sse2, c, 70, 70, alpha, direct.a(), direct.lda(), direct.b(), direct.ldb());
        EXPECT_TRUE(via.matches(direct.b())) << c.name();
    }
}

}  // namespace
}  // namespace qvr_test
