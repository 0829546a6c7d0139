// The packing real GEMM drivers of the baseline path and of reproducible mode,
// single and double precision, against the scalar model of their blocking and
// summation order, bit for bit: one table of behaviours run for both
// families. Every size of the table is written in terms of the family's own
// blocking, so that each row crosses the same boundary in both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "baseline_gemm_model.h"

namespace {

using namespace qvr_test;

template <class T>
using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                         const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);

template <class T>
struct driver_member {
    const char *tag;
    gemm_fn<T> fn;
    bool peels;  // the baseline member: some sums depend on 16-byte boundaries
};

// Each family's members and blocking as the tests know it: rows of an A
// block, columns of an N panel, depth of a K block, and the packing threshold
// (a product with m, n or k below it is not packed; the rows and columns
// below a multiple of it go to the unpacked kernel and to GEMV).
template <class T> struct family;
template <> struct family<double> {
    static constexpr driver_member<double> members[2] = {{"sse2", qvr::dgemm_sse2, true},
                                                         {"cnr", qvr::dgemm_cnr, false}};
    static constexpr int64_t mc = 512, nc = 4992, kc = 128, min_dim = 2;
};
template <> struct family<float> {
    static constexpr driver_member<float> members[2] = {{"sse2", qvr::sgemm_sse2, true},
                                                        {"cnr", qvr::sgemm_cnr, false}};
    static constexpr int64_t mc = 640, nc = 2000, kc = 112, min_dim = 8;
};

template <class T>
void call(gemm_fn<T> fn, const gemm_args<T> &g) {
    fn(&g.transa, &g.transb, &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
}

const char trans_pairs[4][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'C', 't'}};

// A size in terms of a family's blocking: blocks * (the dimension's block)
// + mins * (the packing threshold) + plus.
struct extent {
    int64_t blocks, mins, plus;
};
struct driver_case {
    const char *what;
    extent m, n, k;
    int64_t pad;  // extra rows in every leading dimension (B: two more)
};

const driver_case driver_cases[] = {
    // Around the packing threshold.
    {"depth below the threshold", {0, 2, 1}, {0, 2, 3}, {0, 1, -1}, 1},
    {"depth at the threshold", {0, 2, 1}, {0, 2, 3}, {0, 1, 0}, 0},
    {"every size at the threshold", {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, 0},
    {"every size one above the threshold", {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, 1},
    {"rows below the threshold", {0, 1, -1}, {0, 4, 1}, {0, 0, 50}, 1},
    {"rows below the threshold, many columns", {0, 1, -1}, {0, 0, 300}, {0, 0, 40}, 1},
    {"columns below the threshold", {0, 4, 1}, {0, 1, -1}, {0, 0, 50}, 0},
    {"columns below the threshold, many rows", {0, 0, 40}, {0, 1, -1}, {0, 0, 40}, 0},
    {"depth between the threshold and a K block", {0, 5, 1}, {0, 15, 0}, {0, 2, 1}, 2},
    // K blocks.
    {"one step short of a K block", {0, 3, 1}, {0, 6, 1}, {1, 0, -1}, 1},
    {"one full K block", {0, 3, 0}, {0, 8, 0}, {1, 0, 0}, 3},
    {"one step past a K block", {0, 4, 1}, {0, 10, 0}, {1, 0, 1}, 0},
    {"three steps past a K block, odd sizes", {0, 3, 7}, {0, 3, 3}, {1, 0, 3}, 1},
    {"eight steps past a K block", {0, 2, 1}, {0, 12, 0}, {1, 0, 8}, 1},
    {"every part: packed and unpacked rows, GEMV columns, two K blocks", {0, 2, 3}, {0, 1, 6}, {1, 0, 18}, 1},
    {"depth 200", {0, 1, 7}, {0, 1, 6}, {0, 0, 200}, 5},
    {"two K blocks", {0, 2, 0}, {0, 6, 0}, {2, 0, 0}, 0},
    {"two K blocks and a step", {0, 3, 1}, {0, 4, 0}, {2, 0, 1}, 1},
    // A blocks.
    {"two A blocks and a short one", {2, 3, 0}, {0, 5, 0}, {0, 0, 40}, 1},
    {"an A block, a short one and unpacked rows, one step past a K block", {1, 1, 2}, {0, 1, 2}, {1, 0, 1}, 0},
    {"an A block, a short one and unpacked rows, two K blocks", {1, 1, 2}, {0, 1, 2}, {2, 0, 0}, 1},
    {"an A block, a short one and unpacked rows, one K block", {1, 1, 2}, {0, 1, 1}, {1, 0, 0}, 3},
    {"an A block, a short one and unpacked rows, depth below the threshold", {1, 1, 2}, {0, 1, 2}, {0, 1, -1}, 0},
    // N panels.
    {"GEMV columns after a full N panel", {0, 1, 5}, {1, 0, 3}, {1, 0, 1}, 1},
    {"two GEMV columns after a full N panel", {0, 1, 1}, {1, 0, 2}, {0, 0, 9}, 0},
    {"GEMV columns after a full N panel, depth at the threshold", {0, 2, 5}, {1, 0, 3}, {0, 1, 0}, 2},
    {"a second N panel of 4", {0, 1, 1}, {1, 0, 4}, {2, 0, 0}, 0},
    {"a second N panel of 8", {0, 2, 1}, {1, 0, 8}, {0, 2, 1}, 1},
    {"a second N panel and A blocks, depth at the threshold", {1, 1, 2}, {1, 0, 4}, {0, 1, 0}, 0},
    {"GEMV columns after a full N panel and A blocks", {1, 1, 2}, {1, 0, 3}, {0, 1, 1}, 0},
};

struct sizes {
    int64_t m, n, k;
};

template <class T>
sizes sizes_of(const driver_case &dc) {
    using F = family<T>;
    auto at = [](const extent &e, int64_t block) { return e.blocks * block + e.mins * F::min_dim + e.plus; };
    return {at(dc.m, F::mc), at(dc.n, F::nc), at(dc.k, F::kc)};
}

template <class T>
gemm_shape shape_of(const char tr[2], int64_t m, int64_t n, int64_t k, int64_t pad) {
    gemm_shape s;
    s.transa = tr[0];
    s.transb = tr[1];
    s.m = m;
    s.n = n;
    s.k = k;
    s.pad_a = pad;
    s.pad_b = pad + 2;
    s.pad_c = pad;
    s.place_a = {placement::guard_before, 0};
    s.place_b = {placement::guard_after, 0};
    s.place_c = {placement::guard_after, 0};
    return s;
}

// Runs the member on the operands and compares with the model.
template <class T>
::testing::AssertionResult matches_model(const driver_member<T> &mb, gemm_operands<T> &op, T alpha, T beta,
                                         bool no_buffer = false) {
    {
        std::unique_ptr<work_buffer_failure> fail;
        if (no_buffer) fail = std::make_unique<work_buffer_failure>();
        call(mb.fn, op.args(alpha, beta));
    }
    baseline_gemm_model<T>::driver(op.model_args(alpha, beta), op.c(), mb.peels, no_buffer);
    auto r = op.matches_model();
    if (r) r = op.padding_untouched();
    if (!r) r << " " << mb.tag << " " << gemm_shape_name(op.shape()) << " alpha " << alpha << " beta " << beta;
    return r;
}

template <class T>
std::vector<std::pair<T, T>> every_alpha_beta() {
    const T v[] = {T(0), T(1), T(-1), T(0.5), std::numeric_limits<T>::quiet_NaN()};
    std::vector<std::pair<T, T>> r;
    for (T a : v)
        for (T b : v) r.push_back({a, b});
    return r;
}

template <class T>
class GemmDriver : public ::testing::Test {};
using elements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GemmDriver, elements);

// Every row of the table, every transposition pair, both members: small
// products with every pair of alpha and beta from {0, 1, -1, 0.5, NaN}, large
// ones with one pair in turn.
TYPED_TEST(GemmDriver, MatchesModelAcrossBlockBoundaries) {
    using T = TypeParam;
    const auto all = every_alpha_beta<T>();
    const std::pair<T, T> some[] = {{T(1), T(0)}, {T(-1), T(1)}, {T(0.5), T(-1)}, {T(1), T(0.5)}, {T(-1), T(0.5)}};
    int turn = 0;
    for (const driver_case &dc : driver_cases) {
        const sizes z = sizes_of<T>(dc);
        const bool small = z.m * z.n * z.k <= 200000;
        for (const auto &tr : trans_pairs) {
            gemm_operands<T> op(shape_of<T>(tr, z.m, z.n, z.k, dc.pad),
                                static_cast<uint32_t>(z.m * 131 + z.n * 7 + z.k));
            for (const driver_member<T> &mb : family<T>::members) {
                if (small) {
                    for (const auto &ab : all) {
                        op.reset_c();
                        ASSERT_TRUE(matches_model(mb, op, ab.first, ab.second)) << dc.what;
                    }
                } else {
                    const auto &ab = some[turn++ % 5];
                    op.reset_c();
                    ASSERT_TRUE(matches_model(mb, op, ab.first, ab.second)) << dc.what;
                }
            }
        }
    }
}

// NaN and Inf in C, beta NaN, signed zeros: what the scalars alone decide,
// and the model's bits.
TYPED_TEST(GemmDriver, SpecialValues) {
    using T = TypeParam;
    using F = family<T>;
    const sizes shapes[] = {{7, 10, 9}, {2, 3, 1}, {6, 8, 130}, {19, 14, 130}, {5, 9, 20}};
    uint32_t seed = 300;
    for (const auto &z : shapes)
        for (const auto &sc : gemm_special_cases<T>())
            for (const auto &tr : trans_pairs)
                for (const driver_member<T> &mb : F::members) {
                    gemm_operands<T> op(shape_of<T>(tr, z.m, z.n, z.k, 1), seed++);
                    if (sc.poison_c) op.poison_c();
                    call(mb.fn, op.args(sc.alpha, sc.beta));
                    EXPECT_TRUE(special_invariant(sc, op.initial_c(), op.c(), z.m, z.n, op.ldc()))
                        << mb.tag << " " << sc.name << " " << gemm_shape_name(op.shape());
                    EXPECT_TRUE(op.padding_untouched());
                    op.reset_c();
                    EXPECT_TRUE(matches_model(mb, op, sc.alpha, sc.beta)) << sc.name;
                }
}

// m or n zero: nothing is read or written. k zero: C := beta * C whatever
// alpha holds (Inf here), A and B not read.
TYPED_TEST(GemmDriver, EmptyProblems) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
    for (const driver_member<T> &mb : family<T>::members) {
        T c[4] = {nan, T(1), T(2), T(3)};
        const T alpha = T(1), beta = T(0);
        const qvr_int zero = 0, two = 2, ld = 2;
        mb.fn("N", "N", &zero, &two, &two, &alpha, nullptr, &ld, nullptr, &ld, &beta, c, &ld);
        mb.fn("N", "N", &two, &zero, &two, &alpha, nullptr, &ld, nullptr, &ld, &beta, c, &ld);
        EXPECT_TRUE(std::isnan(c[0])) << mb.tag;
        EXPECT_EQ(c[3], T(3)) << mb.tag;
        const T half = T(0.5);
        for (const char *ta : {"N", "T"}) {
            T e[4] = {-T(0), T(1), T(2), T(-4)};
            mb.fn(ta, "N", &two, &two, &zero, &inf, nullptr, &ld, nullptr, &ld, &half, e, &ld);
            EXPECT_TRUE(std::signbit(e[0]) && e[0] == T(0)) << mb.tag << " " << ta;
            EXPECT_EQ(e[1], T(0.5)) << mb.tag << " " << ta;
            EXPECT_EQ(e[3], T(-2)) << mb.tag << " " << ta;
        }
    }
}

// Operands against guard pages on either side with odd leading dimensions:
// nothing outside the operands is read and nothing outside C's block written.
TYPED_TEST(GemmDriver, StaysInsideTheArrays) {
    using T = TypeParam;
    using F = family<T>;
    const int64_t m = 3 * F::min_dim + 3, n = 2 * F::min_dim + 7, k = F::kc + 5;
    uint32_t seed = 500;
    for (placement::kind_t kind : {placement::guard_after, placement::guard_before})
        for (const auto &tr : trans_pairs)
            for (const driver_member<T> &mb : F::members) {
                gemm_shape s = shape_of<T>(tr, m, n, k, 1);
                s.place_a.kind = s.place_b.kind = s.place_c.kind = kind;
                gemm_operands<T> op(s, seed++);
                EXPECT_TRUE(matches_model(mb, op, T(0.5), T(-1)));
            }
}

// Without a workspace the whole product goes through the unpacked kernel: its
// order bit for bit, within rounding of the exact product, as is the blocked
// result.
TYPED_TEST(GemmDriver, MissingWorkspaceTakesTheUnpackedKernel) {
    using T = TypeParam;
    using F = family<T>;
    const sizes shapes[] = {{37, 22, 140}, {F::min_dim * 2 + 5, F::min_dim * 2 + 2, F::kc + 18}};
    uint32_t seed = 600;
    for (const auto &z : shapes)
        for (const auto &tr : trans_pairs)
            for (T beta : {T(0), T(1), T(0.5), T(-0.5)})
                for (const driver_member<T> &mb : F::members) {
                    gemm_operands<T> op(shape_of<T>(tr, z.m, z.n, z.k, 1), seed++);
                    if (beta == T(0)) op.poison_c();
                    std::vector<long double> ref, bound;
                    reference_gemm(op.args(T(0.75), beta), ref, &bound);
                    EXPECT_TRUE(matches_model(mb, op, T(0.75), beta, true));
                    EXPECT_TRUE(near_reference(op.c(), op.ldc(), ref, bound, z.m, z.n, z.k)) << mb.tag;
                    op.reset_c();
                    call(mb.fn, op.args(T(0.75), beta));
                    EXPECT_TRUE(near_reference(op.c(), op.ldc(), ref, bound, z.m, z.n, z.k)) << mb.tag;
                }
}

// Operands moved by 1 to 3 elements from a 64-byte boundary: both members
// follow the model wherever the data lie, and the reproducible-mode member
// gives the same bits at every shift.
TYPED_TEST(GemmDriver, ShiftedOperands) {
    using T = TypeParam;
    using F = family<T>;
    const sizes shapes[] = {{29, 26, 125}, {9, 14, 129}, {7, 3, 40}, {6, 10, 1}, {5, 2, 11}};
    for (const auto &z : shapes)
        for (const auto &tr : trans_pairs) {
            std::vector<T> first;
            for (int64_t shift : {0, 1, 2, 3}) {
                gemm_shape s = shape_of<T>(tr, z.m, z.n, z.k, 2);
                s.pad_b = 1;
                s.pad_c = 3;
                s.place_a = s.place_b = s.place_c = placement{placement::shifted, shift};
                for (const driver_member<T> &mb : F::members) {
                    gemm_operands<T> op(s, 77);  // the same values at every shift
                    EXPECT_TRUE(matches_model(mb, op, T(-1.25), T(0.5))) << "shift " << shift;
                    if (mb.peels) continue;
                    std::vector<T> got(op.c(), op.c() + (z.n - 1) * op.ldc() + z.m);
                    if (first.empty())
                        first = got;
                    else
                        EXPECT_TRUE(same_bits(got.data(), first.data(), z.m, z.n, op.ldc(), op.ldc()))
                            << mb.tag << " moved by " << shift << " elements, " << gemm_shape_name(s);
                }
            }
        }
}

// Against the long-double reference, so that a model and a driver that agree
// on a wrong order would still be caught.
TYPED_TEST(GemmDriver, CloseToTheExactProduct) {
    using T = TypeParam;
    uint32_t seed = 800;
    for (const auto &tr : trans_pairs)
        for (const driver_member<T> &mb : family<T>::members) {
            gemm_operands<T> op(shape_of<T>(tr, 45, 43, 300, 0), seed++);
            std::vector<long double> ref, bound;
            reference_gemm(op.args(T(-0.5), T(0.25)), ref, &bound);
            call(mb.fn, op.args(T(-0.5), T(0.25)));
            EXPECT_TRUE(near_reference(op.c(), op.ldc(), ref, bound, 45, 43, 300)) << mb.tag;
        }
}

// Double precision only: shallow products over many rows and columns (m + n
// at least 10000, k up to 256) take taller A blocks. The blocks split rows
// only, so the model is the same; m + n = 10000 with k = 8 switches to A
// blocks of 1536 rows, 9999 keeps 512.
TEST(DgemmDriver, MatchesModelAroundTheTallerABlocks) {
    for (const driver_member<double> &mb : family<double>::members)
        for (int64_t n : {8400, 8399}) {
            const char tr[2] = {'N', 'T'};
            gemm_shape s = shape_of<double>(tr, 1600, n, 8, 0);
            s.pad_c = 3;
            gemm_operands<double> op(s, 5);
            call(mb.fn, op.args(-0.5, 2.0));
            // Every row of a sample of columns.
            const gemm_args<double> g = op.model_args(-0.5, 2.0);
            for (int64_t j : {int64_t(0), int64_t(5), int64_t(4991), int64_t(4995), n - 1}) {
                for (int64_t i = 0; i < s.m; ++i) {
                    const gemm_elem<double> e(g, i, j);
                    g.c_at(i, j) = baseline_gemm_model<double>::driver_elem(e, g.c_at(i, j), mb.peels, false);
                }
                EXPECT_TRUE(same_bits(op.c() + j * op.ldc(), &g.c_at(0, j), s.m, 1, op.ldc(), op.ldc()))
                    << mb.tag << " n " << n << " column " << j;
            }
            EXPECT_TRUE(op.padding_untouched());
        }
}

}  // namespace
