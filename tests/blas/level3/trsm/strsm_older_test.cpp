// The triangular solve of the avx and sse42 paths: the avx unblocked solver
// against the substitution model bit for bit, the leaves and their kernels,
// and the entries' tables, workspace, alpha handling and fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "blas/level3/older_members.h"
#include "blas/level3/trsm/strsm_older.h"
#include "blas/level3/trsm/strsm_rec.h"
#include "common/child_process.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/guard_page.h"
#include "common/trsm_model.h"

namespace {

using qvr_test::placement;
using qvr_test::trsm_case;
using qvr_test::trsm_operands;
using qvr_test::trsm_shape;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A pointer into an inaccessible page: any read through it faults.
class unreadable {
public:
    unreadable() : page_(16, qvr_test::guarded_buffer::guard_before) {}
    const float* get() const { return page_.as<float>() - 512; }

private:
    qvr_test::guarded_buffer page_;
};

void call_unblocked(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
                    int64_t ldb) {
    qvr::strsm_unblocked_avx(&c.side, &c.uplo, &c.transa, &c.diag, &m, &n, &alpha, a, &lda, b, &ldb);
}

using entry_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const float*, const float*, const qvr_int*, float*, const qvr_int*, qvr_len, qvr_len,
                          qvr_len, qvr_len);

struct entry_member {
    const char* tag;
    entry_fn fn;
};
const entry_member kEntries[] = {{"avx", qvr::strsm_avx}, {"sse42", qvr::strsm_sse42}};

void call_entry(entry_fn fn, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                float* b, int64_t ldb) {
    // The lengths are never read: pass values that would hurt if they were.
    fn(&c.side, &c.uplo, &c.transa, &c.diag, &m, &n, &alpha, a, &lda, b, &ldb, -7, 0, 1 << 30, -1);
}

// ---------------------------------------------------------------------------
// The avx unblocked solver: the model's column order with rounded products,
// true divisions, and the two 8-lane partial sums of the transposed left
// sums (its fused avx2 twin, the same body, is tested with the avx2 route).
// Orders around 8 and 16 put 7 to 9 and 15 to 17 terms in those sums; B
// starts 0, 4, 8 and 12 bytes past a 16-byte boundary.

struct unblocked_member {
    const char* tag;
    void (*fn)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*, const float*,
               const float*, const qvr_int*, float*, const qvr_int*);
    bool fused;
};
const unblocked_member kUnblocked[] = {{"avx", qvr::strsm_unblocked_avx, false}};

TEST(StrsmUnblockedAvx, MatchesTheModelBitForBit) {
    const int64_t orders[] = {1, 7, 8, 9, 10, 15, 16, 17, 18, 33, 40};
    const float alphas[] = {1.0f, 2.0f, -0.75f};
    for (const unblocked_member& um : kUnblocked) {
        if (!qvr_test::path_supported(um.tag)) continue;
        qvr_test::trsm_model_options opt;
        opt.fused = um.fused;
        for (const trsm_case& c : qvr_test::trsm_cases()) {
            for (int64_t p : orders) {
                for (int64_t shift = 0; shift < 4; ++shift) {
                    trsm_shape s;
                    s.c = c;
                    // The other dimension: 5 and 19 cover the 16, 8 and
                    // single-element steps of the column loops.
                    s.m = c.left() ? p : (shift % 2 ? 19 : 5);
                    s.n = c.left() ? (shift % 2 ? 5 : 3) : p;
                    s.pad_b = shift % 2 ? 3 : 0;
                    s.place_b = {placement::shifted, shift};
                    trsm_operands op(s, static_cast<uint32_t>(p * 10 + shift));
                    for (float alpha : alphas) {
                        op.reset_b();
                        std::vector<float> want = op.copy_of_initial_b();
                        qvr_test::trsm_model(c, s.m, s.n, alpha, op.a(), op.lda(), want.data(), op.ldb(), opt);
                        const qvr_int m = s.m, n = s.n, lda = op.lda(), ldb = op.ldb();
                        um.fn(&c.side, &c.uplo, &c.transa, &c.diag, &m, &n, &alpha, op.a(), &lda, op.b(), &ldb);
                        ASSERT_TRUE(op.matches(want.data()))
                            << um.tag << " " << qvr_test::trsm_shape_name(s) << " alpha " << alpha;
                        ASSERT_TRUE(op.padding_untouched()) << qvr_test::trsm_shape_name(s);
                    }
                }
            }
        }
    }
}

// Alpha 0 of either sign clears B, NaN and Inf included, without reading A;
// NaN and Inf in B follow the model for the other alphas; a NaN alpha makes
// every element NaN. Sizes 0 leave B alone.
TEST(StrsmUnblockedAvx, AlphaAndSpecialValues) {
    QVR_REQUIRE_PATH("avx");
    const unreadable nowhere;
    for (const trsm_case& c : qvr_test::trsm_cases(false)) {
        trsm_shape s;
        s.c = c;
        s.m = 21;
        s.n = 18;
        s.place_b = {placement::guard_after, 0};
        trsm_operands op(s, 3);
        op.poison_b();
        for (float zero : {0.0f, -0.0f}) {
            op.reset_b();
            call_unblocked(c, s.m, s.n, zero, nowhere.get(), op.lda(), op.b(), op.ldb());
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i) {
                    const float v = op.b()[i + j * op.ldb()];
                    ASSERT_TRUE(v == 0.0f && !std::signbit(v)) << c.name();
                }
            ASSERT_TRUE(op.padding_untouched());
        }
        for (float alpha : {1.0f, 2.0f}) {
            op.reset_b();
            std::vector<float> want = op.copy_of_initial_b();
            qvr_test::trsm_model(c, s.m, s.n, alpha, op.a(), op.lda(), want.data(), op.ldb());
            call_unblocked(c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
            ASSERT_TRUE(op.matches(want.data())) << c.name() << " alpha " << alpha;
        }
        op.reset_b();
        call_unblocked(c, s.m, s.n, kNaN, op.a(), op.lda(), op.b(), op.ldb());
        for (int64_t j = 0; j < s.n; ++j)
            for (int64_t i = 0; i < s.m; ++i) ASSERT_TRUE(std::isnan(op.b()[i + j * op.ldb()])) << c.name();
        // Zeros in B are not skipped: an infinite element of the triangle
        // meets them and makes NaN, as the model says.
        {
            trsm_operands zo(s, 4);
            const int64_t i = c.upper() ? 2 : 9, j = c.upper() ? 9 : 2;
            zo.a()[i + j * zo.lda()] = std::numeric_limits<float>::infinity();
            for (int64_t col = 0; col < s.n; ++col)
                for (int64_t row = 0; row < s.m; ++row) zo.b()[row + col * zo.ldb()] = 0.0f;
            std::vector<float> want(zo.b(), zo.b() + zo.ldb() * s.n);
            qvr_test::trsm_model(c, s.m, s.n, 1.0f, zo.a(), zo.lda(), want.data(), zo.ldb());
            call_unblocked(c, s.m, s.n, 1.0f, zo.a(), zo.lda(), zo.b(), zo.ldb());
            ASSERT_TRUE(zo.matches(want.data())) << c.name();
            bool any_nan = false;
            for (int64_t col = 0; col < s.n; ++col)
                for (int64_t row = 0; row < s.m; ++row) any_nan = any_nan || std::isnan(zo.b()[row + col * zo.ldb()]);
            EXPECT_TRUE(any_nan) << c.name();
        }
        // Nothing to do: B keeps its bits, A is not read.
        op.reset_b();
        call_unblocked(c, 0, s.n, 2.0f, nowhere.get(), op.lda(), op.b(), op.ldb());
        call_unblocked(c, s.m, 0, 2.0f, nowhere.get(), op.lda(), op.b(), op.ldb());
        ASSERT_TRUE(op.matches(op.initial_b()));
    }
}

// Lower-case options and transa C solve as their upper-case / T forms.
TEST(StrsmUnblockedAvx, OptionLettersIgnoreCase) {
    QVR_REQUIRE_PATH("avx");
    for (const trsm_case& c : qvr_test::trsm_cases(false)) {
        trsm_shape s;
        s.c = c;
        s.m = 17;
        s.n = 9;
        trsm_operands op(s, 5);
        std::vector<float> want = op.copy_of_initial_b();
        call_unblocked(c, s.m, s.n, 1.5f, op.a(), op.lda(), want.data(), op.ldb());
        trsm_case lower{static_cast<char>(c.side + 32), static_cast<char>(c.uplo + 32),
                        c.transa == 'T' ? 'c' : 'n', static_cast<char>(c.diag + 32)};
        call_unblocked(lower, s.m, s.n, 1.5f, op.a(), op.lda(), op.b(), op.ldb());
        ASSERT_TRUE(op.matches(want.data())) << c.name();
    }
}

// ---------------------------------------------------------------------------
// Leaves. They solve with scale 1 in place; the avx leaves take their work
// areas from the table row of the level they are given.

struct leaf_setup {
    std::vector<float> packed, scratch;
    qvr::l3_trsm_level_row rows[2]{};
    qvr_int last = 1;
    explicit leaf_setup(int64_t order) {
        packed.assign(static_cast<size_t>(order * (order + 1) / 2 + 64), kNaN);
        scratch.assign(4096, kNaN);
        rows[1].packed = packed.data();
        rows[1].scratch = scratch.data();
    }
};

void call_leaf(qvr::strsm_rec_fn leaf, const trsm_case& c, int64_t m, int64_t n, const float* a, int64_t lda,
               float* b, int64_t ldb, leaf_setup& ls) {
    const uint8_t upper = c.upper(), notr = c.no_transpose(), t = c.transa == 'T';
    const float one = 1.0f;
    leaf(&upper, &notr, &t, &c.diag, &m, &n, &one, a, &lda, b, &ldb, 1, &ls.last, ls.rows, nullptr);
}

struct leaf_member {
    const char* tag;
    qvr::strsm_rec_fn left, right;
};
const leaf_member kLeaves[] = {{"avx", qvr::strsm_leaf_left_avx, qvr::strsm_leaf_right_avx},
                               {"sse42", qvr::strsm_leaf_left_sse42, qvr::strsm_leaf_right_sse42}};

// Every case and diagonal kind over shapes that give the kernels their whole
// blocks and the remainders their thin edges (left: m, n around multiples
// of 8; right: m around strips of 16 and 8), with odd leading dimensions.
TEST(StrsmLeaves, SolveEveryCase) {
    struct dims {
        int64_t m, n;
    };
    const std::vector<dims> left_dims = {{20, 30}, {5, 16}, {8, 8}, {16, 7}, {37, 41}, {64, 24}, {70, 9}};
    const std::vector<dims> right_dims = {{40, 13}, {7, 9}, {16, 16}, {47, 33}, {8, 1}, {3, 20}};
    for (const leaf_member& lm : kLeaves) {
        if (!qvr_test::path_supported(lm.tag)) continue;
        for (const trsm_case& c : qvr_test::trsm_cases()) {
            for (const dims& d : c.left() ? left_dims : right_dims) {
                trsm_shape s;
                s.c = c;
                s.m = d.m;
                s.n = d.n;
                s.pad_a = 1;
                s.pad_b = 3;
                s.place_b = {placement::guard_after, 0};
                trsm_operands op(s, static_cast<uint32_t>(d.m * 31 + d.n));
                leaf_setup ls(op.order());
                call_leaf(c.left() ? lm.left : lm.right, c, s.m, s.n, op.a(), op.lda(), op.b(), op.ldb(), ls);
                ASSERT_TRUE(op.solves(1.0f)) << lm.tag << " " << qvr_test::trsm_shape_name(s);
                ASSERT_TRUE(op.padding_untouched()) << lm.tag << " " << qvr_test::trsm_shape_name(s);
            }
        }
    }
}

// A subnormal on a non-unit diagonal sends the block to the dividing kernels
// (avx) or to the full dividing solver (sse42): X stays finite. A diagonal
// of zeros does not count as subnormal.
TEST(StrsmLeaves, SubnormalDiagonalDivides) {
    for (const leaf_member& lm : kLeaves) {
        if (!qvr_test::path_supported(lm.tag)) continue;
        for (const trsm_case& c : qvr_test::trsm_cases(false)) {
            if (c.unit()) continue;
            trsm_shape s;
            s.c = c;
            s.m = c.left() ? 24 : 40;
            s.n = c.left() ? 16 : 24;
            trsm_operands op(s, 9);
            op.plant_subnormal_pivot(13);
            leaf_setup ls(op.order());
            call_leaf(c.left() ? lm.left : lm.right, c, s.m, s.n, op.a(), op.lda(), op.b(), op.ldb(), ls);
            ASSERT_TRUE(op.solves(1.0f)) << lm.tag << " " << c.name();
        }
    }
}

// The avx leaves hand what their kernels do not cover to the unblocked
// solver on the whole triangle: the last n mod 8 columns on the left (all of
// them when m < 8), the last m mod 8 rows on the right (all when m < 8).
// Those parts carry the unblocked solver's bits.
TEST(StrsmLeaves, AvxRemaindersAreTheUnblockedSolve) {
    QVR_REQUIRE_PATH("avx");
    for (const trsm_case& c : qvr_test::trsm_cases(false)) {
        for (int64_t small : {0, 1}) {
            trsm_shape s;
            s.c = c;
            s.m = c.left() ? (small ? 5 : 20) : (small ? 7 : 43);
            s.n = c.left() ? 30 : 12;
            trsm_operands op(s, 11);
            leaf_setup ls(op.order());
            call_leaf(c.left() ? qvr::strsm_leaf_left_avx : qvr::strsm_leaf_right_avx, c, s.m, s.n, op.a(),
                      op.lda(), op.b(), op.ldb(), ls);
            std::vector<float> want = op.copy_of_initial_b();
            call_unblocked(c, s.m, s.n, 1.0f, op.a(), op.lda(), want.data(), op.ldb());
            if (c.left()) {
                const int64_t j0 = small ? 0 : 24;
                for (int64_t j = j0; j < s.n; ++j)
                    ASSERT_TRUE(qvr_test::same_bits<float>(op.b() + j * op.ldb(), want.data() + j * op.ldb(), s.m, 1,
                                                           op.ldb(), op.ldb()))
                        << c.name() << " column " << j;
            } else {
                const int64_t i0 = small ? 0 : 40;
                ASSERT_TRUE(qvr_test::same_bits<float>(op.b() + i0, want.data() + i0, s.m - i0, s.n, op.ldb(),
                                                       op.ldb()))
                    << c.name();
            }
            ASSERT_TRUE(op.solves(1.0f)) << c.name();
        }
    }
}

// ---------------------------------------------------------------------------
// Entries.

// The level tables: rows, order flags, starting level and the workspace the
// avx entry asks for, by side and size.
TEST(StrsmOlderEntries, LevelTablesAndWorkspace) {
    struct row {
        int64_t rows, cols;
    };
    struct expect {
        const char* tag;
        char side;
        int64_t m, n;
        row r0, r1, r2;  // r2 only on sse42
        int64_t start;
        int64_t bytes;  // avx workspace; 0: none asked
    };
    const expect table[] = {
        {"avx", 'L', 600, 40, {256, 1024}, {256, 1024}, {}, 0, 286720},
        {"avx", 'L', 511, 9, {512, 1024}, {512, 1024}, {}, 0, 819200},
        {"avx", 'L', 512, 9, {256, 1024}, {256, 1024}, {}, 0, 286720},
        {"avx", 'R', 9, 511, {1024, 512}, {1024, 512}, {}, 0, 819200},
        {"avx", 'R', 9, 512, {1024, 256}, {1024, 256}, {}, 0, 286720},
        {"avx", 'R', 50, 1100, {1024, 256}, {1024, 64}, {}, 0, 59392},
        {"avx", 'R', 399, 4096, {1024, 256}, {1024, 64}, {}, 0, 59392},
        {"avx", 'R', 400, 4096, {1024, 1024}, {1024, 256}, {}, 0, 286720},
        {"sse42", 'L', 100, 5, {256, 1000}, {64, 1000}, {16, 1000}, 1, 0},
        {"sse42", 'L', 10, 5, {256, 1000}, {64, 1000}, {16, 1000}, 0, 0},
        {"sse42", 'L', 256, 3, {256, 1000}, {64, 1000}, {16, 1000}, 0, 0},
        {"sse42", 'L', 255, 3, {256, 1000}, {64, 1000}, {16, 1000}, 1, 0},
        {"sse42", 'L', 63, 3, {256, 1000}, {64, 1000}, {16, 1000}, 2, 0},
        {"sse42", 'L', 16, 3, {256, 1000}, {64, 1000}, {16, 1000}, 2, 0},
        {"sse42", 'R', 3, 17, {-1, 128}, {-1, 64}, {-1, 16}, 2, 0},
        {"sse42", 'R', 3, 16, {-1, 128}, {-1, 64}, {-1, 16}, 0, 0},
        {"sse42", 'R', 3, 65, {-1, 128}, {-1, 64}, {-1, 16}, 1, 0},
        {"sse42", 'R', 3, 129, {-1, 128}, {-1, 64}, {-1, 16}, 0, 0},
        {"sse42", 'R', 3, 1999, {-1, 128}, {-1, 64}, {-1, 16}, 0, 0},
        {"sse42", 'R', 3, 2000, {-1, 256}, {-1, 64}, {-1, 16}, 0, 0},
    };
    for (const expect& e : table) {
        if (!qvr_test::path_supported(e.tag)) continue;
        const entry_fn fn = std::strcmp(e.tag, "avx") == 0 ? qvr::strsm_avx : qvr::strsm_sse42;
        for (char transa : {'N', 'T', 'C'}) {
            trsm_shape s;
            s.c = {e.side, 'L', transa, 'N'};
            s.m = e.m;
            s.n = e.n;
            s.pad_a = 0;
            s.pad_b = 0;
            trsm_operands op(s, 13);
            qvr_test::trsm_road_log log;
            call_entry(fn, s.c, s.m, s.n, 1.0f, op.a(), op.lda(), op.b(), op.ldb());
            const std::string what = std::string(e.tag) + " " + qvr_test::trsm_shape_name(s);
            ASSERT_EQ(log.roads().size(), 1u) << what;
            const auto& road = log.roads()[0];
            ASSERT_EQ(road.road, qvr::trsm_road_recursive) << what;
            const bool sse42 = std::strcmp(e.tag, "sse42") == 0;
            ASSERT_EQ(road.rows.size(), sse42 ? 3u : 2u) << what;
            const row want[3] = {e.r0, e.r1, e.r2};
            const int64_t order = (e.side == 'L') == (transa != 'N') ? 1 : 0;
            for (size_t r = 0; r < road.rows.size(); ++r) {
                EXPECT_EQ(road.rows[r].rows, want[r].rows) << what << " row " << r;
                EXPECT_EQ(road.rows[r].cols, want[r].cols) << what << " row " << r;
                EXPECT_EQ(road.rows[r].order, order) << what << " row " << r;
            }
            EXPECT_EQ(road.start_level, e.start) << what;
            if (e.bytes != 0) {
                ASSERT_GE(log.requests().size(), 1u) << what;
                EXPECT_EQ(log.requests()[0].bytes, static_cast<uint64_t>(e.bytes)) << what;
                EXPECT_EQ(log.requests()[0].alignment, 128) << what;
                // Both work areas on 4096-byte boundaries, the same in both rows.
                for (const auto& r : road.rows) {
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.packed) % 4096, 0u) << what;
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.scratch) % 4096, 0u) << what;
                    EXPECT_EQ(r.packed, road.rows[0].packed);
                    EXPECT_EQ(r.scratch, road.rows[0].scratch);
                }
            }
            // (The shape table checks the solves; here only the small ones.)
            if (op.order() <= 600) {
                ASSERT_TRUE(op.solves(1.0f)) << what;
            }
        }
    }
}

// Every side, uplo, transa and diag over shapes that cross the levels and
// blocks of both entries, with leading dimensions above m, B against a guard
// page or shifted, and alpha 1 or not.
TEST(StrsmOlderEntries, ShapeTable) {
    struct dims {
        int64_t m, n;
    };
    const dims shapes[] = {{1, 1}, {3, 70}, {20, 30}, {100, 37}, {130, 300}, {257, 65}, {600, 24}, {33, 520}};
    for (const entry_member& em : kEntries) {
        if (!qvr_test::path_supported(em.tag)) continue;
        int variant = 0;
        for (const trsm_case& c : qvr_test::trsm_cases()) {
            for (const dims& d : shapes) {
                ++variant;
                trsm_shape s;
                s.c = c;
                s.m = d.m;
                s.n = d.n;
                s.pad_a = variant % 3;
                s.pad_b = 1 + variant % 4;
                s.place_b = variant % 2 ? placement{placement::guard_after, 0}
                                        : placement{placement::shifted, variant % 4};
                s.place_a = variant % 3 ? placement{placement::guard_before, 0} : placement{};
                trsm_operands op(s, static_cast<uint32_t>(variant));
                const float alpha = variant % 2 ? 1.0f : -1.5f;
                call_entry(em.fn, c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                ASSERT_TRUE(op.solves(alpha)) << em.tag << " " << qvr_test::trsm_shape_name(s);
                ASSERT_TRUE(op.padding_untouched()) << em.tag << " " << qvr_test::trsm_shape_name(s);
            }
        }
    }
}

// transa C gives the bits of T, lower-case letters those of upper case.
TEST(StrsmOlderEntries, OptionLetters) {
    for (const entry_member& em : kEntries) {
        if (!qvr_test::path_supported(em.tag)) continue;
        for (const trsm_case& c : qvr_test::trsm_cases(false)) {
            trsm_shape s;
            s.c = c;
            s.m = 90;
            s.n = 70;
            trsm_operands op(s, 17);
            std::vector<float> want = op.copy_of_initial_b();
            call_entry(em.fn, c, s.m, s.n, 2.0f, op.a(), op.lda(), want.data(), op.ldb());
            trsm_case lower{static_cast<char>(c.side + 32), static_cast<char>(c.uplo + 32),
                            c.transa == 'T' ? 'c' : 'n', static_cast<char>(c.diag + 32)};
            call_entry(em.fn, lower, s.m, s.n, 2.0f, op.a(), op.lda(), op.b(), op.ldb());
            ASSERT_TRUE(op.matches(want.data())) << em.tag << " " << c.name();
        }
    }
}

// Alpha 0 and -0 clear B (NaN and Inf too) without reading A and without
// workspace; NaN alpha makes every element NaN; with alpha 1 or 2, NaN and
// Inf in B stay in their own right-hand sides (columns on the left, rows on
// the right) and the others are solved.
TEST(StrsmOlderEntries, AlphaAndSpecialValues) {
    const unreadable nowhere;
    for (const entry_member& em : kEntries) {
        if (!qvr_test::path_supported(em.tag)) continue;
        for (const trsm_case& c : qvr_test::trsm_cases(false)) {
            trsm_shape s;
            s.c = c;
            s.m = c.left() ? 70 : 40;
            s.n = c.left() ? 40 : 70;
            s.place_b = {placement::guard_after, 0};
            trsm_operands op(s, 19);
            // One poisoned element in a few right-hand sides only.
            std::vector<float> rhs = op.copy_of_initial_b();
            const int64_t vectors = c.left() ? s.n : s.m;
            std::vector<bool> poisoned(static_cast<size_t>(vectors), false);
            const float specials[] = {kNaN, std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity()};
            for (int64_t v = 3, t = 0; v < vectors; v += 11, ++t) {
                poisoned[v] = true;
                const int64_t at = (v * 7) % op.order();
                rhs[c.left() ? at + v * op.ldb() : v + at * op.ldb()] = specials[t % 3];
            }
            auto load = [&] {
                for (int64_t j = 0; j < s.n; ++j)
                    for (int64_t i = 0; i < s.m; ++i) op.b()[i + j * op.ldb()] = rhs[i + j * op.ldb()];
            };
            for (float zero : {0.0f, -0.0f}) {
                load();
                qvr_test::trsm_road_log log;
                call_entry(em.fn, c, s.m, s.n, zero, nowhere.get(), op.lda(), op.b(), op.ldb());
                EXPECT_TRUE(log.requests().empty()) << em.tag;
                for (int64_t j = 0; j < s.n; ++j)
                    for (int64_t i = 0; i < s.m; ++i) {
                        const float v = op.b()[i + j * op.ldb()];
                        ASSERT_TRUE(v == 0.0f && !std::signbit(v)) << em.tag << " " << c.name();
                    }
            }
            load();
            call_entry(em.fn, c, s.m, s.n, kNaN, op.a(), op.lda(), op.b(), op.ldb());
            for (int64_t j = 0; j < s.n; ++j)
                for (int64_t i = 0; i < s.m; ++i)
                    ASSERT_TRUE(std::isnan(op.b()[i + j * op.ldb()])) << em.tag << " " << c.name();
            for (float alpha : {1.0f, 2.0f}) {
                load();
                call_entry(em.fn, c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                const auto res = qvr_test::trsm_rhs_residuals(c, s.m, s.n, alpha, op.a(), op.lda(), op.b(),
                                                              op.ldb(), rhs.data(), op.ldb());
                for (int64_t v = 0; v < vectors; ++v) {
                    if (poisoned[v]) {
                        bool any = false;
                        for (int64_t t = 0; t < op.order(); ++t) {
                            const float x = c.left() ? op.b()[t + v * op.ldb()] : op.b()[v + t * op.ldb()];
                            any = any || !std::isfinite(x);
                        }
                        EXPECT_TRUE(any) << em.tag << " " << c.name() << " vector " << v;
                    } else {
                        ASSERT_LE(res[v], qvr_test::trsm_bound(op.order()))
                            << em.tag << " " << c.name() << " vector " << v;
                    }
                }
                ASSERT_TRUE(op.padding_untouched());
            }
        }
    }
}

// Without its workspace the avx entry solves the whole problem with the
// unblocked solver and the caller's alpha: the same bits. A failure of a
// later request (an update's own GEMM workspace) changes nothing the caller
// sees: the solve is complete.
TEST(StrsmOlderEntries, AvxWorkspaceFailure) {
    QVR_REQUIRE_PATH("avx");
    for (const trsm_case& c : qvr_test::trsm_cases(false)) {
        trsm_shape s;
        s.c = c;
        s.m = c.left() ? 300 : 45;
        s.n = c.left() ? 45 : 300;
        trsm_operands op(s, 23);
        for (float alpha : {1.0f, -3.0f}) {
            op.reset_b();
            std::vector<float> want = op.copy_of_initial_b();
            call_unblocked(c, s.m, s.n, alpha, op.a(), op.lda(), want.data(), op.ldb());
            {
                qvr_test::work_buffer_fail_at fail(1);
                qvr_test::trsm_road_log log;
                call_entry(qvr::strsm_avx, c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                ASSERT_EQ(log.roads().size(), 1u);
                EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_unblocked);
                ASSERT_EQ(log.requests().size(), 1u);
                EXPECT_FALSE(log.requests()[0].served);
            }
            ASSERT_TRUE(op.matches(want.data())) << c.name() << " alpha " << alpha;
            for (int64_t k : {2, 3}) {
                op.reset_b();
                qvr_test::work_buffer_fail_at fail(k);
                call_entry(qvr::strsm_avx, c, s.m, s.n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                ASSERT_TRUE(op.solves(alpha)) << c.name() << " failing request " << k;
            }
        }
    }
}

// Sizes below 1 return before anything is read or asked for.
TEST(StrsmOlderEntries, EmptySizes) {
    const unreadable nowhere;
    for (const entry_member& em : kEntries) {
        if (!qvr_test::path_supported(em.tag)) continue;
        qvr_test::trsm_road_log log;
        for (int64_t m : {0, -1, 2})
            for (int64_t n : {0, -3, 2}) {
                if (m > 0 && n > 0) continue;
                call_entry(em.fn, {'L', 'U', 'N', 'N'}, m, n, 2.0f, nowhere.get(), 2,
                           reinterpret_cast<float*>(const_cast<float*>(nowhere.get())), 2);
            }
        EXPECT_TRUE(log.roads().empty());
        EXPECT_TRUE(log.requests().empty());
    }
}

}  // namespace

namespace {

// The dispatcher, in child processes: under every selection of
// QVR_DEBUG_CPU_TYPE and QVR_CBWR that this processor runs, strsm_entry gives
// the bits of the member that should answer (QVR_CBWR sends indexes 0 and 2
// to cnr).
std::string strsm_bits_of(const std::string& tag) {
    const qvr_test::probe_result p = qvr_test::run_probe("strsm_dispatch", {"member", tag});
    EXPECT_EQ(p.exit_code, 0) << tag << " " << p.err;
    return p.out;
}

TEST(StrsmDispatch, ReachesEachMember) {
    for (const qvr_test::dispatch_row& r : qvr_test::runnable_dispatch_rows()) {
        const qvr_test::probe_result p = qvr_test::run_probe("strsm_dispatch", {"dispatch"}, qvr_test::dispatch_env(r));
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_FALSE(p.out.empty());
        EXPECT_EQ(p.out, strsm_bits_of(r.member)) << qvr_test::describe(r) << " should give " << r.member;
    }
}

}  // namespace

namespace {

// Block sizes 0, 0, 0 make the next blocked GEMM choose its own for its
// shape; other values are used as they stand (and the product is right
// either way).
TEST(TrsmLevels, BlockingSetSizes) {
    QVR_REQUIRE_PATH("avx");
    const qvr_int m = 300, n = 200, k = 150;
    qvr_test::gemm_shape gs;
    gs.m = m;
    gs.n = n;
    gs.k = k;
    for (bool chosen : {true, false}) {
        qvr_test::gemm_operands<float> op(gs, 29);
        qvr::l3_kernel_set<float> ks;
        qvr::l3_kernel_set_reset_avx(&ks);
        qvr::sgemm_kernel_set_init_avx(&ks);
        const qvr_int mb = chosen ? 0 : 64, nb = chosen ? 0 : 48, kb = chosen ? 0 : 32;
        qvr::l3_blocking_set_sizes(mb, nb, kb, &ks);
        EXPECT_EQ(ks.mb, mb);
        EXPECT_EQ(ks.nb, nb);
        EXPECT_EQ(ks.kb, kb);
        const float alpha = -1.0f, beta = 1.0f;
        const qvr_int lda = op.lda(), ldb = op.ldb(), ldc = op.ldc();
        qvr::sgemm_blocked_avx("N", "N", &m, &n, &k, &alpha, op.a(), &lda, op.b(), &ldb, &beta, op.c(), &ldc, 0, &ks);
        if (chosen) {
            EXPECT_TRUE(ks.mb > 0 && ks.nb > 0 && ks.kb > 0);
        } else {
            EXPECT_EQ(ks.mb, 64);
            EXPECT_EQ(ks.nb, 48);
            EXPECT_EQ(ks.kb, 32);
        }
        std::vector<long double> ref, bound;
        qvr_test::reference_gemm(op.model_args(alpha, beta), ref, &bound);
        EXPECT_TRUE(qvr_test::near_reference<float>(op.c(), ldc, ref, bound, m, n, k)) << "chosen " << chosen;
    }
}

}  // namespace
