// The unpacked real GEMM kernels of the wide paths (sgemm_unpacked_avx512,
// sgemm_unpacked_avx512m, sgemm_unpacked_avx2, dgemm_unpacked_avx2), each
// member called directly on every path the processor runs.
//
// Two oracles:
//  - Exact operands (A and B small multiples of 1/8, C of 1/64, scalars that
//    are powers of two or 0, 1, -1, NaN): every product and partial sum is
//    exact, so every order of addition gives the same bits (an exact zero sum
//    of non-zero terms is +0 in any order, a sum of zeros is -0 only when all
//    are). The kernel must then match, bit for bit, a scalar model of what it
//    fixes: the beta step before the products in the update form (A not
//    transposed; zeros without reading C for beta 0, C untouched for beta 1),
//    alpha folded into each B value there, and in the dot form (A transposed)
//    alpha * s rounded and fused with beta * C (alpha * s alone for beta 0).
//    With one value of K the operation is a single rounding whatever the
//    order, so random operands are compared bit for bit there too.
//  - Random operands against the long-double reference, where the order of
//    the additions within a chunk, lane or group is the kernel's own choice:
//    |got - ref| <= eps * (k + 2) * (|alpha| sum |a b| + |beta c|). Any order
//    passes each product through at most k - 1 additions, plus the rounding of
//    alpha * b or alpha * s and the beta step or the fused store: at most
//    (k + 2) roundings of half an eps each, so the bound holds for any order
//    and a wrong element, a lost or doubled term is far outside it.
// Arrays sit against inaccessible pages or at odd offsets with odd leading
// dimensions; NaN in the padding of A and B shows a read outside the stored
// shape, a sentinel in the padding of C a write outside the block.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "blas/level3/gemm_unpacked_avx.h"
#include "common/bits.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/members.h"

namespace {

using namespace qvr_test;

template <class T>
using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                         const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);

template <class T> struct member {
    const char *name;
    const char *tag;
    gemm_fn<T> fn;
};

template <class T> std::vector<member<T>> members();
template <> std::vector<member<float>> members<float>() {
    return {{"sgemm_unpacked_avx512", "avx512", qvr::sgemm_unpacked_avx512},
            {"sgemm_unpacked_avx512m", "avx512m", qvr::sgemm_unpacked_avx512m},
            {"sgemm_unpacked_avx2", "avx2", qvr::sgemm_unpacked_avx2}};
}
template <> std::vector<member<double>> members<double>() {
    return {{"dgemm_unpacked_avx2", "avx2", qvr::dgemm_unpacked_avx2}};
}

template <class T> void call(gemm_fn<T> fn, const gemm_args<T> &g) {
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    fn(&g.transa, &g.transb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
}

// What the kernels fix, one element at a time (see the file comment).
template <class T> void model(const gemm_args<T> &g) {
    if (!g.a_trans()) {
        model_gemm(g, [](const gemm_elem<T> &e, T c) {
            c = beta_step(c, e.beta());
            // Chunks of 8, then 4, 2 and 1; C rounded after each.
            int64_t p = 0;
            for (int w : {8, 4, 2, 1})
                while (e.k() - p >= w) {
                    c = e.chain(alpha_into_b_fused, c, p, p + w);
                    p += w;
                    if (w != 8) break;
                }
            return c;
        });
    } else {
        model_gemm(g, [](const gemm_elem<T> &e, T c) {
            const T as = rmul(e.alpha(), e.sum(plain_product_fused, {0, e.k() > 0 ? e.k() : 0}));
            return e.beta() == T(0) ? as : rfma(e.beta(), c, as);
        });
    }
}

// Stored positions of op(A)(i, l) and op(B)(l, j).
template <class T> T *at_a(const gemm_args<T> &g, int64_t i, int64_t l) {
    return const_cast<T *>(g.a_trans() ? g.a + l + i * g.lda : g.a + i + l * g.lda);
}
template <class T> T *at_b(const gemm_args<T> &g, int64_t l, int64_t j) {
    return const_cast<T *>(g.b_trans() ? g.b + j + l * g.ldb : g.b + l + j * g.ldb);
}

// Operands of one shape with exact values, and C as it was before each call.
template <class T> struct exact_case {
    gemm_operands<T> ops;
    std::vector<T> c0;
    int64_t footprint;

    exact_case(const gemm_shape &s, uint32_t seed) : ops(s, seed) {
        std::mt19937 gen(seed * 7919u + 1u);
        std::uniform_int_distribution<int> ab(1, 8), cv(-64, 64), sign(0, 1);
        const gemm_args<T> g = ops.args(T(1), T(1));
        for (int64_t l = 0; l < s.k; ++l) {
            for (int64_t i = 0; i < s.m; ++i) *at_a(g, i, l) = T(ab(gen) * (sign(gen) ? 1 : -1)) / T(8);
            for (int64_t j = 0; j < s.n; ++j) *at_b(g, l, j) = T(ab(gen) * (sign(gen) ? 1 : -1)) / T(8);
        }
        footprint = s.m > 0 && s.n > 0 ? (s.n - 1) * ops.ldc() + s.m : 0;
        for (int64_t j = 0; j < s.n; ++j)
            for (int64_t i = 0; i < s.m; ++i) ops.c()[i + j * ops.ldc()] = T(cv(gen)) / T(64);
        c0.assign(ops.c(), ops.c() + footprint);
    }
    // C := c0, with NaN, +Inf and -Inf over a third of the block when asked.
    void restore(bool poison) {
        std::memcpy(ops.c(), c0.data(), c0.size() * sizeof(T));
        if (!poison) return;
        const T vals[3] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                           -std::numeric_limits<T>::infinity()};
        const gemm_shape &s = ops.shape();
        for (int64_t j = 0; j < s.n; ++j)
            for (int64_t i = 0; i < s.m; ++i)
                if ((i + j) % 3 == 0) ops.c()[i + j * ops.ldc()] = vals[(i / 3 + j) % 3];
    }
    // Runs the member and the model on the current C; bits and padding.
    ::testing::AssertionResult check(gemm_fn<T> fn, T alpha, T beta) {
        const gemm_args<T> g = ops.args(alpha, beta);
        std::vector<T> want(ops.c(), ops.c() + footprint);
        gemm_args<T> gm = g;
        gm.c = want.data();
        model(gm);
        call(fn, g);
        auto r = same_bits(g.c, want.data(), g.m, g.n, g.ldc, g.ldc);
        if (!r) return r;
        return ops.padding_untouched();
    }
};

const char kTrans[4][2] = {{'N', 'N'}, {'T', 'N'}, {'N', 'T'}, {'T', 'T'}};

// Placements and paddings taken in turn, so that each shape family meets
// guard pages on either side, odd offsets and odd leading dimensions.
gemm_shape make_shape(int t, int64_t m, int64_t n, int64_t k, int turn) {
    gemm_shape s;
    s.transa = kTrans[t][0];
    s.transb = kTrans[t][1];
    s.m = m;
    s.n = n;
    s.k = k;
    static const int64_t pads[4][3] = {{0, 0, 0}, {1, 3, 5}, {0, 2, 1}, {7, 0, 3}};
    s.pad_a = pads[turn % 4][0];
    s.pad_b = pads[turn % 4][1];
    s.pad_c = pads[turn % 4][2];
    switch (turn % 3) {
        case 0: break;  // all guard_after
        case 1:
            s.place_a.kind = s.place_c.kind = placement::guard_before;
            s.place_b = {placement::shifted, 3};
            break;
        default:
            s.place_a = {placement::shifted, 1};
            s.place_b.kind = placement::guard_before;
            s.place_c = {placement::shifted, 5};
            break;
    }
    return s;
}

// Row counts around every row step and tail of the plans (steps of 4, 8, 16
// and 32 rows; scalar tails below 5, 4 and 3 rows), and K around every chunk
// (8, 4, 2, 1), vector step (4 to 32 values, two vectors at a time) and group
// of four, k = 0 and a negative k included.
const int64_t kRows[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 17, 19, 20, 21, 24, 31, 32, 33, 34, 35, 37, 48, 51};
const int64_t kDepths[] = {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 113};
const int64_t kCols[] = {1, 2, 3, 5};

template <class T> class GemmUnpackedAvx : public ::testing::Test {};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GemmUnpackedAvx, Types);

// Exact operands over the whole table of shapes: bit for bit with the model.
TYPED_TEST(GemmUnpackedAvx, ExactOperandsMatchModelOverEveryBlockAndTail) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [](const member<T> &mb) {
        int turn = 0;
        for (int t = 0; t < 4; ++t)
            for (int64_t n : kCols)
                for (int64_t m : kRows)
                    for (int64_t k : kDepths) {
                        const gemm_shape s = make_shape(t, m, n, k, turn++);
                        exact_case<T> ec(s, static_cast<uint32_t>(turn));
                        ec.restore(false);
                        ASSERT_TRUE(ec.check(mb.fn, T(0.5), T(-1))) << mb.name << " " << gemm_shape_name(s);
                    }
    });
}

// Random operands against the long-double reference, and bit for bit with
// the model where K holds one value.
TYPED_TEST(GemmUnpackedAvx, RandomOperandsWithinRoundingOfReference) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [](const member<T> &mb) {
        int turn = 0;
        for (int t = 0; t < 4; ++t)
            for (int64_t n : kCols)
                for (int64_t m : kRows)
                    for (int64_t k : kDepths) {
                        if (k < 1) continue;
                        const gemm_shape s = make_shape(t, m, n, k, turn++);
                        gemm_operands<T> ops(s, static_cast<uint32_t>(turn));
                        const T alpha = T(-1.375), beta = T(0.625);
                        const gemm_args<T> g = ops.args(alpha, beta);
                        std::vector<long double> ref, bound;
                        reference_gemm(g, ref, &bound);
                        if (k == 1) model(ops.model_args(alpha, beta));
                        call(mb.fn, g);
                        ASSERT_TRUE(near_reference(g.c, g.ldc, ref, bound, m, n, k, 1.0))
                            << mb.name << " " << gemm_shape_name(s);
                        if (k == 1) ASSERT_TRUE(ops.matches_model()) << mb.name << " " << gemm_shape_name(s);
                        ASSERT_TRUE(ops.padding_untouched()) << mb.name << " " << gemm_shape_name(s);
                    }
    });
}

// alpha and beta over {0, 1, -1, 0.5, NaN} each, with NaN and infinities in
// C: beta 0 never lets the old C through, beta 1 leaves it to the products,
// a NaN beta or alpha spreads, alpha 0 still forms the products, and k = 0
// gives beta * C (the dot form alpha * 0 + beta * C).
TYPED_TEST(GemmUnpackedAvx, SpecialScalarsWithNanAndInfInC) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T scalars[] = {T(0), T(1), T(-1), T(0.5), nan};
    for_each_runnable(members<T>(), [&](const member<T> &mb) {
        int turn = 0;
        for (int t = 0; t < 4; ++t)
            for (int64_t n : {1, 2, 3})
                for (int64_t m : {1, 5, 16, 17, 33})
                    for (int64_t k : {0, 1, 5, 8, 13}) {
                        const gemm_shape s = make_shape(t, m, n, k, turn++);
                        exact_case<T> ec(s, static_cast<uint32_t>(turn));
                        for (T alpha : scalars)
                            for (T beta : scalars) {
                                ec.restore(true);
                                ASSERT_TRUE(ec.check(mb.fn, alpha, beta))
                                    << mb.name << " " << gemm_shape_name(s) << " alpha " << alpha << " beta "
                                    << beta;
                            }
                    }
    });
}

// alpha 0 is not a short cut: an infinity in A still gives NaN in its row.
TYPED_TEST(GemmUnpackedAvx, AlphaZeroStillFormsProducts) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [](const member<T> &mb) {
        for (int t = 0; t < 4; ++t)
            for (int64_t m : {3, 17}) {
                const gemm_shape s = make_shape(t, m, 3, 9, t);
                exact_case<T> ec(s, 11u + static_cast<uint32_t>(t));
                *at_a(ec.ops.args(T(0), T(1)), 2, 4) = std::numeric_limits<T>::infinity();
                ec.restore(false);
                ASSERT_TRUE(ec.check(mb.fn, T(0), T(1))) << mb.name << " " << gemm_shape_name(s);
                for (int64_t j = 0; j < 3; ++j) {
                    EXPECT_TRUE(std::isnan(ec.ops.c()[2 + j * ec.ops.ldc()])) << mb.name << " " << gemm_shape_name(s);
                    EXPECT_TRUE(std::isfinite(ec.ops.c()[1 + j * ec.ops.ldc()])) << mb.name;
                }
            }
    });
}

// m < 1 or n < 1: nothing written, even with beta 0 and k > 0.
TYPED_TEST(GemmUnpackedAvx, EmptyBlockWritesNothing) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [](const member<T> &mb) {
        for (int t = 0; t < 4; ++t)
            for (auto mn : {std::pair<int64_t, int64_t>{0, 3}, {5, 0}, {-2, 3}, {5, -1}}) {
                const gemm_shape s = make_shape(t, 5, 3, 4, t);
                gemm_operands<T> ops(s, 3u);
                gemm_args<T> g = ops.args(T(1), T(0));
                g.m = mn.first;
                g.n = mn.second;
                call(mb.fn, g);
                ASSERT_TRUE(same_bits(ops.c(), ops.initial_c(), 5, 3, ops.ldc(), ops.ldc()))
                    << mb.name << " m " << g.m << " n " << g.n;
            }
    });
}

// Every character but "N" and "n" means transposed: the same bits.
TYPED_TEST(GemmUnpackedAvx, TranspositionCharacters) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [](const member<T> &mb) {
        for (int t = 0; t < 4; ++t) {
            const gemm_shape s = make_shape(t, 19, 3, 37, 0);
            gemm_operands<T> ops(s, 5u);
            gemm_args<T> g = ops.args(T(0.75), T(-0.5));
            call(mb.fn, g);
            const std::vector<T> want(ops.c(), ops.c() + (s.n - 1) * ops.ldc() + s.m);
            const char *same_a = s.transa == 'N' ? "n" : "tTcCx";
            const char *same_b = s.transb == 'N' ? "n" : "tTcCx";
            for (const char *pa = same_a; *pa; ++pa)
                for (const char *pb = same_b; *pb; ++pb) {
                    ops.reset_c();
                    g.transa = *pa;
                    g.transb = *pb;
                    call(mb.fn, g);
                    ASSERT_TRUE(same_bits(ops.c(), want.data(), s.m, s.n, ops.ldc(), ops.ldc()))
                        << mb.name << " " << *pa << *pb;
                }
        }
    });
}

// The triangular solvers' update: B and C two disjoint row ranges of one
// array with one leading dimension, alpha -1, beta 1: C := C - op(A) * B.
TYPED_TEST(GemmUnpackedAvx, UpdateBetweenRowRangesOfOneArray) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [](const member<T> &mb) {
        for (char ta : {'N', 'T'})
            for (int64_t m : {5, 9, 20})
                for (int64_t k : {3, 12, 17}) {
                    const int64_t n = 3, ld = m + k + 2;
                    std::mt19937 gen(static_cast<uint32_t>(m * 100 + k));
                    std::uniform_int_distribution<int> v(-8, 8);
                    std::vector<T> x(static_cast<size_t>(ld * n)), a(static_cast<size_t>(m * k));
                    for (T &e : x) e = T(v(gen)) / T(8);
                    for (T &e : a) e = T(v(gen)) / T(8);
                    std::vector<T> want = x;
                    gemm_args<T> g;
                    g.transa = ta;
                    g.transb = 'N';
                    g.m = m;
                    g.n = n;
                    g.k = k;
                    g.alpha = T(-1);
                    g.beta = T(1);
                    g.a = a.data();
                    g.lda = ta == 'N' ? m : k;
                    g.b = x.data();  // rows 0 .. k - 1
                    g.ldb = ld;
                    g.ldc = ld;
                    gemm_args<T> gm = g;
                    gm.b = want.data();
                    gm.c = want.data() + k;  // rows k .. k + m - 1
                    model(gm);
                    g.c = x.data() + k;
                    call(mb.fn, g);
                    ASSERT_TRUE(same_bits(x.data(), want.data(), ld, n, ld, ld)) << mb.name << " " << ta << m << k;
                }
    });
}

// Leading dimensions of A so large that the gather offsets of the
// both-transposed form leave 32 bits: the same bits as with a small one.
TYPED_TEST(GemmUnpackedAvx, BothTransposedWithHugeLeadingDimension) {
    using T = TypeParam;
    const int64_t m = 29, n = 3, k = 7, big_lda = 80000001;
    const size_t bytes = static_cast<size_t>((m - 1) * big_lda + k) * sizeof(T);
    void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "no room for a sparse mapping of " << bytes << " bytes";
    T *big = static_cast<T *>(map);
    for_each_runnable(members<T>(), [&](const member<T> &mb) {
        const gemm_shape s = make_shape(3, m, n, k, 0);
        gemm_operands<T> ops(s, 9u);
        for (int64_t i = 0; i < m; ++i)
            for (int64_t l = 0; l < k; ++l) big[l + i * big_lda] = ops.a()[l + i * ops.lda()];
        gemm_args<T> g = ops.args(T(1.5), T(0.25));
        call(mb.fn, g);
        const std::vector<T> want(ops.c(), ops.c() + (n - 1) * ops.ldc() + m);
        ops.reset_c();
        g.a = big;
        g.lda = big_lda;
        call(mb.fn, g);
        ASSERT_TRUE(same_bits(ops.c(), want.data(), m, n, ops.ldc(), ops.ldc())) << mb.name;
    });
    munmap(map, bytes);
}

}  // namespace
