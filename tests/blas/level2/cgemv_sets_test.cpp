// The single-precision complex GEMV members of the avx, sse42, ssse3, sse2
// and cnr paths and their inner kernels, against a model of their order of
// operations, bit for bit:
//
// - op N: t_j = x_j * alpha, and every y_i adds A(i, j) * t_j column after
//   column (separate complex products, every product and sum rounded); the
//   sse2 and cnr kernels take each block of four columns in the order 2, 0, 1,
//   3 (blocks of 4, then 2, then 1);
// - op T and C, 128-bit sets (avx, sse42, ssse3): per lane pair the sums of
//   A.re x.re, A.im x.re, A.re x.im, A.im x.im from +0, row i in lane pair
//   (i - p) mod 2 (p = 1 when the ssse3 kernels take the first row apart for
//   a at 8 modulo 16; that row in lane pair 0); combined per lane pair, then
//   the two pairs added;
// - op T and C, sse2 set: lane pair 0 starts with row 0's products and takes
//   the odd rows, lane pair 1 the even rows from 2; the pairs are added
//   first, then the real and imaginary parts combined;
// - the blocked fronts (avx, sse42, ssse3 with strides other than 1) add
//   every 1000-row piece's alpha * d to y on its own; the ssse3 member with
//   a, x or y off 8-byte boundaries computes the product in plain loops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/cgemv_kernels.h"
#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/gemv_model_complex.h"
#include "common/gemv_operands.h"
#include "common/members.h"
#include "common/strided.h"
#include "dispatch/dispatch_fixture.h"
#include "dispatch/test_seams.h"

namespace {

using qvr_test::cx;
using C = cx<float>;
using qvr_test::add;
using qvr_test::load_cx;
using qvr_test::mul_separate;
using qvr_test::gemv::complex_operands;
using qvr_test::gemv::gemv_layout;
using qvr_test::gemv::gemv_places;

const float nanf_ = std::numeric_limits<float>::quiet_NaN();

enum kset { sse3_set, ssse3_set, sse2_set };

using cgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                          const qvr_int *, const float *, const qvr_int *, const float *, float *, const qvr_int *,
                          qvr_len);
using kernel7 = void (*)(const qvr_int *, const qvr_int *, const float *, const float *, const qvr_int *,
                         const float *, float *);

struct member {
    const char *name;
    const char *tag;
    cgemv_fn fn;
    kset set;
};
const member members[] = {
    {"cgemv_avx", "avx", qvr::cgemv_avx, sse3_set},       {"cgemv_sse42", "sse42", qvr::cgemv_sse42, sse3_set},
    {"cgemv_ssse3", "ssse3", qvr::cgemv_ssse3, ssse3_set}, {"cgemv_sse2", "sse2", qvr::cgemv_sse2, sse2_set},
    {"cgemv_cnr", "cnr", qvr::cgemv_cnr, sse2_set},
};

int op_of(const char *trans) {
    const char c = trans[0];
    return (c == 'N' || c == 'n') ? 0 : (c == 'T' || c == 't') ? 1 : 2;
}

std::uintptr_t addr(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

// Logical element k of a complex vector as the caller passes it.
struct cvec {
    const float *p;
    qvr_int len, inc;
    C operator[](qvr_int k) const { return qvr_test::get_cx(p, len, inc, k); }
};

// Dot product of rows r0 .. r0 + rows - 1 of a column (col at row r0) with x,
// 128-bit sets; p = 1: the first row taken apart into lane pair 0.
C dot_pairs(const float *col, qvr_int rows, cvec x, qvr_int r0, int p, bool conj) {
    float rr[2] = {0, 0}, ir[2] = {0, 0}, ri[2] = {0, 0}, ii[2] = {0, 0};
    for (qvr_int i = 0; i < rows; ++i) {
        const int lp = (p == 1 && i == 0) ? 0 : static_cast<int>((i - p) & 1);
        const C a = load_cx(col, i), xv = x[r0 + i];
        rr[lp] = rr[lp] + a.re * xv.re;
        ir[lp] = ir[lp] + a.im * xv.re;
        ri[lp] = ri[lp] + a.re * xv.im;
        ii[lp] = ii[lp] + a.im * xv.im;
    }
    if (conj) return {(ii[0] + rr[0]) + (ii[1] + rr[1]), (ri[0] - ir[0]) + (ri[1] - ir[1])};
    return {(rr[0] - ii[0]) + (rr[1] - ii[1]), (ir[0] + ri[0]) + (ir[1] + ri[1])};
}

// Dot product of a whole column with x, sse2 set.
C dot_sse2(const float *col, qvr_int m, cvec x, bool conj) {
    const C a0 = load_cx(col, 0), x0 = x[0];
    float rr[2] = {a0.re * x0.re, 0}, ir[2] = {a0.im * x0.re, 0}, ri[2] = {a0.re * x0.im, 0},
          ii[2] = {a0.im * x0.im, 0};
    for (qvr_int i = 1; i < m; ++i) {
        const int lp = (i & 1) ? 0 : 1;
        const C a = load_cx(col, i), xv = x[i];
        rr[lp] = rr[lp] + a.re * xv.re;
        ir[lp] = ir[lp] + a.im * xv.re;
        ri[lp] = ri[lp] + a.re * xv.im;
        ii[lp] = ii[lp] + a.im * xv.im;
    }
    const float pre = rr[0] + rr[1], pim = ii[0] + ii[1], qre = ir[0] + ir[1], qim = ri[0] + ri[1];
    if (conj) return {pre + pim, qim - qre};
    return {pre - pim, qim + qre};
}

// Columns in the order the sse2 set adds them.
std::vector<qvr_int> sse2_column_order(qvr_int n) {
    std::vector<qvr_int> o;
    qvr_int j = 0;
    for (; n - j >= 4; j += 4)
        for (qvr_int c : {2, 0, 1, 3}) o.push_back(j + c);
    for (; j < n; ++j) o.push_back(j);
    return o;
}

// The plain loops of the ssse3 member (data off 8-byte boundaries).
void plain_product(int op, qvr_int m, qvr_int n, C alpha, const float *a, qvr_int lda, cvec x, float *y,
                   qvr_int incy) {
    const qvr_int leny = op == 0 ? m : n;
    auto yget = [&](qvr_int k) { return qvr_test::get_cx(y, leny, incy, k); };
    auto yset = [&](qvr_int k, C v) { qvr_test::set_cx(y, leny, incy, k, v); };
    for (qvr_int j = 0; j < n; ++j) {
        const float *col = a + 2 * j * lda;
        if (op == 0) {
            const C t = mul_separate(alpha, x[j]);
            for (qvr_int i = 0; i < m; ++i) yset(i, add(yget(i), mul_separate(t, load_cx(col, i))));
            continue;
        }
        auto term = [&](qvr_int i) {
            C v = load_cx(col, i);
            if (op == 2) v.im = -v.im;
            return mul_separate(v, x[i]);
        };
        C s0{0, 0}, s1{0, 0};
        qvr_int i = 0;
        if (addr(col) & 7) {
            for (; i < m; ++i) s0 = add(s0, term(i));
        } else {
            if (addr(col) & 8) s0 = add(s0, term(i++));
            for (; i + 2 <= m; i += 2) {
                s0 = add(s0, term(i));
                s1 = add(s1, term(i + 1));
            }
            if (i < m) s0 = add(s0, term(i));
        }
        yset(j, add(yget(j), mul_separate(alpha, add(s0, s1))));
    }
}

// The product y += alpha op(A) x of a member of kernel set `set` (after its
// front), for incy != 0. a is the member's own A (its address decides the
// ssse3 member's split); y is a copy of y's values.
void model_product(kset set, int op, qvr_int m, qvr_int n, C alpha, const float *a, qvr_int lda, cvec x, float *y,
                   qvr_int incy, bool ssse3_plain) {
    if (m < 1 || n < 1) return;
    if (set == ssse3_set && ssse3_plain) {
        plain_product(op, m, n, alpha, a, lda, x, y, incy);
        return;
    }
    const qvr_int leny = op == 0 ? m : n;
    if (op == 0) {
        const std::vector<qvr_int> order = set == sse2_set ? sse2_column_order(n) : std::vector<qvr_int>();
        for (qvr_int i = 0; i < m; ++i) {
            C s = qvr_test::get_cx(y, leny, incy, i);
            for (qvr_int q = 0; q < n; ++q) {
                const qvr_int j = order.empty() ? q : order[q];
                s = add(s, mul_separate(load_cx(a, i + j * lda), mul_separate(x[j], alpha)));
            }
            qvr_test::set_cx(y, leny, incy, i, s);
        }
        return;
    }
    const bool blocked = set != sse2_set && !(x.inc == 1 && incy == 1);
    const qvr_int piece = blocked ? 1000 : m;
    const int p = (set == ssse3_set && (addr(a) & 8)) ? 1 : 0;
    for (qvr_int j = 0; j < n; ++j) {
        C v = qvr_test::get_cx(y, leny, incy, j);
        if (set == sse2_set) {
            v = add(v, mul_separate(dot_sse2(a + 2 * j * lda, m, x, op == 2), alpha));
        } else {
            for (qvr_int r0 = 0; r0 < m; r0 += piece) {
                const qvr_int rows = m - r0 < piece ? m - r0 : piece;
                v = add(v, mul_separate(dot_pairs(a + 2 * (r0 + j * lda), rows, x, r0, p, op == 2), alpha));
            }
        }
        qvr_test::set_cx(y, leny, incy, j, v);
    }
}

// The whole call (front, beta pass, product).
void model(kset set, const char *trans, qvr_int m, qvr_int n, C alpha, const float *a, qvr_int lda, const float *x,
           qvr_int incx, C beta, float *y, qvr_int incy, bool ssse3_plain) {
    const int op = op_of(trans);
    if (m == 0 || n == 0) return;
    if (qvr_test::is_zero(alpha) && qvr_test::is_one(beta)) return;
    qvr_test::beta_pass<float>(op == 0 ? m : n, beta, y, incy);
    if (qvr_test::is_zero(alpha)) return;
    model_product(set, op, m, n, alpha, a, lda, cvec{x, op == 0 ? n : m, incx}, y, incy, ssse3_plain);
}

bool off_eight(const void *a, const void *x, const void *y) { return ((addr(a) | addr(x) | addr(y)) & 7) != 0; }

// One call of a member on placed operands against the model.
::testing::AssertionResult run_case(const member &mb, const char *trans, qvr_int m, qvr_int n, qvr_int lda,
                                    qvr_int incx, qvr_int incy, const gemv_places &places, C alpha, C beta,
                                    uint64_t seed) {
    gemv_layout l{trans[0], m, n, lda, incx, incy};
    complex_operands<float> d(l, places, seed);
    std::vector<float> want = d.y_copy();
    const float al[2] = {alpha.re, alpha.im}, be[2] = {beta.re, beta.im};
    mb.fn(trans, &m, &n, al, d.a_ptr(), &lda, d.x_ptr(), &incx, be, d.y_ptr(), &incy, 1);
    model(mb.set, trans, m, n, alpha, d.a_ptr(), lda, d.x_ptr(), incx, beta, want.data(), incy,
          off_eight(d.a_ptr(), d.x_ptr(), d.y_ptr()));
    auto r = d.check(want);
    if (!r) r << " " << mb.name << " trans \"" << trans << "\" " << d.text();
    return r;
}

const qvr_int sizes_m[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int sizes_n[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};
const char *const letters[3][3] = {{"N", "n", "N"}, {"T", "t", "T"}, {"C", "x", "Conjugate transpose"}};
const qvr_int incs_x[] = {1, 2, -1, -3, 0};
const qvr_int incs_y[] = {1, 2, -1, -3};
const std::size_t offsets16[] = {0, 4, 8, 12};

// Every listed m and n with every operation; the strides, lda (even, odd,
// above m) and the byte offsets of A, x and y modulo 16 rotate through their
// values from case to case, and unit strides come every other case.
TEST(CgemvSets, MatchesModelOverSizes) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        uint64_t k = 0;
        for (qvr_int m : sizes_m)
            for (qvr_int n : sizes_n)
                for (int op = 0; op < 3; ++op, ++k) {
                    const bool unit = k % 2 == 0;
                    const qvr_int incx = unit ? 1 : incs_x[(k / 2) % 5], incy = unit ? 1 : incs_y[(k / 10) % 4];
                    const qvr_int lda = m + static_cast<qvr_int>((k / 5) % 3);
                    const auto places = gemv_places::offsets(offsets16[(k / 2) % 4], offsets16[(k / 7) % 4],
                                                             offsets16[(k / 3) % 4]);
                    const C alpha{0.75f, -1.25f}, beta{-0.5f, 0.375f};
                    ASSERT_TRUE(
                        run_case(mb, letters[op][(k / 3) % 3], m, n, lda, incx, incy, places, alpha, beta, k));
                }
    });
}

// Small shapes with every pair of strides (incx 0 too) and every placement
// of A, x and y modulo 16; lda even, odd and above m.
TEST(CgemvSets, MatchesModelOverStridesAndPlacements) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        uint64_t k = 0;
        for (qvr_int m : {1, 2, 3, 5, 8, 9, 17})
            for (qvr_int n : {1, 2, 3, 4, 5, 7, 9})
                for (int op = 0; op < 3; ++op)
                    for (qvr_int incx : incs_x)
                        for (qvr_int incy : incs_y)
                            for (qvr_int pad : {0, 1, 2}) {
                                ++k;
                                const auto places = gemv_places::offsets(offsets16[k % 4], offsets16[(k / 4) % 4],
                                                                         offsets16[(k / 16) % 4]);
                                ASSERT_TRUE(run_case(mb, letters[op][k % 3], m, n, m + pad, incx, incy, places,
                                                     C{-1.5f, 0.625f}, C{0.25f, 1.0f}, k));
                            }
    });
}

// Wide placements (16 and 32 modulo 64) and the last pieces of the blocked
// form (one column of 129, one row of 1001) with non-unit strides.
TEST(CgemvSets, MatchesModelAtBlockEdges) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        uint64_t k = 0;
        for (qvr_int m : {999, 1000, 1001, 2001})
            for (qvr_int n : {127, 128, 129})
                for (int op = 0; op < 3; ++op)
                    for (std::size_t off : {16, 32, 40}) {
                        ++k;
                        const qvr_int incx = k % 2 ? -1 : 2, incy = k % 3 ? 1 : -3;
                        ASSERT_TRUE(run_case(mb, letters[op][0], m, n, m + static_cast<qvr_int>(k % 2), incx, incy,
                                             gemv_places::offsets(off, 64 - off, (off + 8) % 64), C{0.5f, 2.0f},
                                             C{1.0f, 0.0f}, k));
                    }
    });
}

// The front, one table for the family: quick returns, the beta pass and
// the scalars it must compare exactly.
struct front_case {
    const char *what;
    qvr_int m, n;
    C alpha, beta;
    bool nan_y;  // y starts with NaNs (beta 0 must clear them)
};

TEST(CgemvSets, FrontMatchesModel) {
    const front_case cases[] = {
        {"m 0, beta 0", 0, 5, {1, 0}, {0, 0}, true},
        {"n 0, beta 0", 5, 0, {1, 0}, {0, 0}, true},
        {"alpha 0, beta 1", 6, 5, {0, 0}, {1, 0}, true},
        {"alpha -0, beta 1", 6, 5, {-0.0f, 0}, {1, 0}, true},
        {"alpha 0, beta (1, -0)", 6, 5, {0, 0}, {1, -0.0f}, true},
        {"alpha 0, beta 0 clears NaN", 6, 5, {0, 0}, {0, 0}, true},
        {"alpha 0, beta 2i", 6, 5, {0, 0}, {0, 2}, false},
        {"alpha (0, NaN) takes the product", 6, 5, {0, nanf_}, {1, 0}, false},
        {"alpha NaN", 6, 5, {nanf_, 0}, {0.5f, 0}, false},
        {"beta (NaN, 0)", 6, 5, {1, 0}, {nanf_, 0}, false},
        {"beta (0, NaN)", 6, 5, {0, 0}, {0, nanf_}, false},
        {"beta (-0, 0) counts as zero", 6, 5, {1, 1}, {-0.0f, 0}, true},
    };
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        for (const front_case &c : cases)
            for (const char *trans : {"N", "T", "c"})
                for (qvr_int incy : {1, -3}) {
                    gemv_layout l{trans[0], c.m, c.n, c.m > 0 ? c.m : 1, 1, incy};
                    complex_operands<float> d(l, gemv_places::offsets(8, 4, 0), 11);
                    if (c.nan_y)
                        for (qvr_int k = 0; k < l.leny(); ++k) d.y().set(d.y().index(k, 0), nanf_);
                    std::vector<float> want = d.y_copy();
                    const float al[2] = {c.alpha.re, c.alpha.im}, be[2] = {c.beta.re, c.beta.im};
                    qvr_int m = c.m, n = c.n, lda = l.lda, incx = 1;
                    mb.fn(trans, &m, &n, al, d.a_ptr(), &lda, d.x_ptr(), &incx, be, d.y_ptr(), &incy, 1);
                    model(mb.set, trans, m, n, c.alpha, d.a_ptr(), lda, d.x_ptr(), incx, c.beta, want.data(), incy,
                          off_eight(d.a_ptr(), d.x_ptr(), d.y_ptr()));
                    ASSERT_TRUE(d.check(want)) << mb.name << " " << c.what << " trans " << trans << " incy " << incy;
                }
    });
}

// With alpha 0 and beta 1 nothing is read: A and x lie against guard pages
// (a read faults), and y is left alone.
TEST(CgemvSets, AlphaZeroBetaOneReadsNothing) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        qvr_test::guarded_buffer ga(8, qvr_test::guarded_buffer::guard_before);
        const float *a = ga.as<float>() - 2;  // one element before the page's end: unreadable
        qvr_int m = 7, n = 5, lda = 7, inc = 1;
        std::vector<float> y(2 * 7, 3.0f);
        const float al[2] = {0, 0}, be[2] = {1, 0};
        for (const char *trans : {"N", "T", "C"}) mb.fn(trans, &m, &n, al, a, &lda, a, &inc, be, y.data(), &inc, 1);
        EXPECT_EQ(std::vector<float>(2 * 7, 3.0f), y) << mb.name;
    });
}

// incy = 0: the one element stands for all leny of them in the beta pass
// (the product with incy 0 is not fixed; alpha is 0 here).
TEST(CgemvSets, BetaPowersForZeroIncy) {
    struct power_case {
        qvr_int leny;
        C beta, start, want;
    };
    const power_case cases[] = {
        {3, {0.5f, 0}, {1.5f, -2.0f}, {0.1875f, -0.25f}},  // 0.5^3 = 0.125
        {2, {0, 1}, {1.5f, -2.0f}, {-1.5f, 2.0f}},         // i^2 = -1
        {5, {0, 0}, {nanf_, nanf_}, {0, 0}},
    };
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        for (const power_case &c : cases)
            for (const char *trans : {"N", "T"}) {
                const bool plain = trans[0] == 'N';
                qvr_int m = plain ? c.leny : 4, n = plain ? 4 : c.leny, lda = m, incx = 1, incy = 0;
                std::vector<float> a(2 * m * n, 1.0f), x(2 * 8, 1.0f), y = {c.start.re, c.start.im};
                const float al[2] = {0, 0}, be[2] = {c.beta.re, c.beta.im};
                mb.fn(trans, &m, &n, al, a.data(), &lda, x.data(), &incx, be, y.data(), &incy, 1);
                EXPECT_TRUE(qvr_test::same_bits(y[0], c.want.re) && qvr_test::same_bits(y[1], c.want.im))
                    << mb.name << " " << trans << " leny " << c.leny << ": " << y[0] << ", " << y[1];
            }
    });
}

// Nothing outside A's m by n block and the used elements of x and y is read
// or written: every operand against a guard page, on either side, right at
// it or 4 bytes away (off 8-byte boundaries: the ssse3 member's plain loops).
TEST(CgemvSets, StaysInsideItsOperands) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        uint64_t k = 0;
        for (auto side : qvr_test::both_guard_sides)
            for (std::size_t slack : {0, 4})
                for (qvr_int m : {1, 2, 3, 4, 7, 8, 9, 17})
                    for (qvr_int n : {1, 2, 3, 4, 5, 7})
                        for (int op = 0; op < 3; ++op)
                            for (qvr_int inc : {1, -1, 2}) {
                                ++k;
                                const auto place = qvr_test::vector_place::guarded(side, slack);
                                ASSERT_TRUE(run_case(mb, letters[op][0], m, n, m, inc, k % 2 ? inc : 1,
                                                     gemv_places{place, place, place}, C{1.25f, -0.5f},
                                                     C{0.5f, 0.5f}, k));
                            }
    });
}

// The members the family pairs bit for bit: cgemv_sse2 and cgemv_cnr, and
// cgemv_avx and cgemv_sse42, on the same operands.
TEST(CgemvSets, TwinMembersAgree) {
    const std::pair<const member *, const member *> twins[] = {{&members[3], &members[4]}, {&members[0], &members[1]}};
    for (const auto &[p, q] : twins) {
        if (!qvr_test::path_supported(p->tag) || !qvr_test::path_supported(q->tag)) continue;
        uint64_t k = 0;
        for (qvr_int m : {1, 3, 8, 17, 1001})
            for (qvr_int n : {1, 4, 7, 129})
                for (const char *trans : {"N", "T", "C"})
                    for (qvr_int incx : {1, -3})
                        for (qvr_int incy : {1, 2}) {
                            ++k;
                            gemv_layout l{trans[0], m, n, m + 1, incx, incy};
                            const auto places = gemv_places::offsets(offsets16[k % 4], offsets16[(k + 1) % 4], 8);
                            complex_operands<float> dp(l, places, k), dq(l, places, k);
                            const float al[2] = {0.5f, -1.5f}, be[2] = {2.0f, 0.25f};
                            qvr_int lda = l.lda;
                            p->fn(trans, &m, &n, al, dp.a_ptr(), &lda, dp.x_ptr(), &incx, be, dp.y_ptr(), &incy, 1);
                            q->fn(trans, &m, &n, al, dq.a_ptr(), &lda, dq.x_ptr(), &incx, be, dq.y_ptr(), &incy, 1);
                            ASSERT_TRUE(dq.check(dp.y_copy(), qvr_test::nan_rule::exact))
                                << p->name << " against " << q->name << " " << dp.text();
                        }
    }
}

// ---- Kernels called directly ----

struct kernel7_set {
    const char *tag;
    kernel7 k[3][2];  // [op][odd]
    bool aligned;     // needs 8-byte aligned data and the parity of lda
};
const kernel7_set sets7[] = {
    {"avx",
     {{qvr::cgemv_kernel_n_even_avx, qvr::cgemv_kernel_n_odd_avx},
      {qvr::cgemv_kernel_t_even_avx, qvr::cgemv_kernel_t_odd_avx},
      {qvr::cgemv_kernel_c_even_avx, qvr::cgemv_kernel_c_odd_avx}},
     false},
    {"sse42",
     {{qvr::cgemv_kernel_n_even_sse42, qvr::cgemv_kernel_n_odd_sse42},
      {qvr::cgemv_kernel_t_even_sse42, qvr::cgemv_kernel_t_odd_sse42},
      {qvr::cgemv_kernel_c_even_sse42, qvr::cgemv_kernel_c_odd_sse42}},
     false},
    {"ssse3",
     {{qvr::cgemv_kernel_n_even_ssse3, qvr::cgemv_kernel_n_odd_ssse3},
      {qvr::cgemv_kernel_t_even_ssse3, qvr::cgemv_kernel_t_odd_ssse3},
      {qvr::cgemv_kernel_c_even_ssse3, qvr::cgemv_kernel_c_odd_ssse3}},
     true},
};

// A kernel call on placed operands (x and y contiguous) against the model of
// one kernel call (p from a's phase on the ssse3 set).
::testing::AssertionResult run_kernel(const kernel7_set &s, int op, bool odd, qvr_int m, qvr_int n, qvr_int lda,
                                      const gemv_places &places, uint64_t seed) {
    gemv_layout l{letters[op][0][0], m, n, lda, 1, 1};
    complex_operands<float> d(l, places, seed);
    std::vector<float> want = d.y_copy();
    const float al[2] = {1.25f, -0.75f};
    s.k[op][odd](&m, &n, al, d.a_ptr(), &lda, d.x_ptr(), d.y_ptr());
    model_product(s.aligned ? ssse3_set : sse3_set, op, m, n, C{al[0], al[1]}, d.a_ptr(), lda,
                  cvec{d.x_ptr(), op == 0 ? n : m, 1}, want.data(), 1, false);
    auto r = d.check(want);
    if (!r) r << " " << s.tag << " kernel op " << op << (odd ? " odd " : " even ") << d.text();
    return r;
}

// Every kernel against the model over the row steps and column blocks, at
// every placement it may be given (any 4-byte one for the avx and sse42
// kernels, 8-byte ones for the ssse3 kernels, which split the rows by a's
// phase).
TEST(CgemvSetKernels, MatchModel) {
    qvr_test::for_each_runnable(sets7, [](const kernel7_set &s) {
        const std::size_t step = s.aligned ? 8 : 4;
        uint64_t k = 0;
        for (qvr_int m : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 33})
            for (qvr_int n : {1, 2, 3, 4, 5, 6, 7, 9})
                for (int op = 0; op < 3; ++op)
                    for (int odd = 0; odd < 2; ++odd)
                        for (std::size_t oa = 0; oa < 16; oa += step)
                            for (std::size_t ox : {std::size_t(0), step}) {
                                ++k;
                                const qvr_int lda = m + ((m + odd) % 2) + 2 * static_cast<qvr_int>(k % 2);
                                ASSERT_TRUE(run_kernel(s, op, odd, m, n, lda,
                                                       gemv_places::offsets(oa, ox, (oa + ox + (k % 2) * step) % 16),
                                                       k));
                            }
    });
}

// The avx and sse42 kernels give the same bits whatever their placement
// (nothing depends on an address) and whatever the parity of lda (the even
// and odd members agree); the avx kernels are the sse42 kernels.
TEST(CgemvSetKernels, SseThreeSetIgnoresPlacementAndParity) {
    if (!qvr_test::path_supported("avx") || !qvr_test::path_supported("sse42")) GTEST_SKIP() << "needs avx";
    for (qvr_int m : {1, 3, 8, 15, 33})
        for (qvr_int n : {1, 3, 4, 7})
            for (int op = 0; op < 3; ++op)
                for (qvr_int lda : {m, m + 1}) {
                    std::vector<float> ref;
                    for (const kernel7_set *s : {&sets7[0], &sets7[1]})
                        for (int odd = 0; odd < 2; ++odd)
                            for (std::size_t off : {0, 4, 8, 12, 16, 36}) {
                                gemv_layout l{letters[op][0][0], m, n, lda, 1, 1};
                                complex_operands<float> d(l, gemv_places::offsets(off, (off + 4) % 64, off), 5);
                                const float al[2] = {-0.5f, 1.75f};
                                qvr_int mm = m, nn = n, ld = lda;
                                s->k[op][odd](&mm, &nn, al, d.a_ptr(), &ld, d.x_ptr(), d.y_ptr());
                                if (ref.empty()) ref = d.y_copy();
                                ASSERT_TRUE(d.check(ref, qvr_test::nan_rule::exact))
                                    << s->tag << (odd ? " odd" : " even") << " op " << op << " at " << off;
                            }
                }
}

// The twelve-argument kernels of the sse2 and cnr paths: unit and strided
// forms add in the same order (the same values spread by the strides give
// the same bits), the sse2 and cnr kernels are one code, and neither reads
// trans or beta.
using kernel12 = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                          const qvr_int *, const float *, const qvr_int *, const float *, float *, const qvr_int *,
                          qvr_len);
TEST(CgemvSetKernels, SseTwoUnitEqualsStridedAndTwins) {
    const kernel12 unit[2][3] = {
        {qvr::cgemv_kernel_n_unit_sse2, qvr::cgemv_kernel_t_unit_sse2, qvr::cgemv_kernel_c_unit_sse2},
        {qvr::cgemv_kernel_n_unit_cnr, qvr::cgemv_kernel_t_unit_cnr, qvr::cgemv_kernel_c_unit_cnr}};
    const kernel12 strided[2][3] = {
        {qvr::cgemv_kernel_n_strided_sse2, qvr::cgemv_kernel_t_strided_sse2, qvr::cgemv_kernel_c_strided_sse2},
        {qvr::cgemv_kernel_n_strided_cnr, qvr::cgemv_kernel_t_strided_cnr, qvr::cgemv_kernel_c_strided_cnr}};
    for (qvr_int m : {1, 2, 3, 4, 5, 9, 17})
        for (qvr_int n : {1, 2, 3, 4, 5, 7, 9})
            for (int op = 0; op < 3; ++op)
                for (qvr_int incx : {2, -1, -3})
                    for (qvr_int incy : {3, -2, 1}) {
                        gemv_layout lu{letters[op][0][0], m, n, m + 1, 1, 1};
                        complex_operands<float> u(lu, gemv_places::offsets(4, 8, 12), 9);
                        gemv_layout ls = lu;
                        ls.incx = incx;
                        ls.incy = incy;
                        complex_operands<float> s(ls, gemv_places::offsets(4, 0, 4), 9);
                        // The same values in the strided operands.
                        for (std::size_t v = 0; v < u.a().values(); ++v) s.a().set(v, u.a().get(v));
                        for (qvr_int k = 0; k < lu.lenx(); ++k)
                            for (int w = 0; w < 2; ++w) s.x().set(s.x().index(k, w), u.x().get(u.x().index(k, w)));
                        for (qvr_int k = 0; k < lu.leny(); ++k)
                            for (int w = 0; w < 2; ++w) s.y().set(s.y().index(k, w), u.y().get(u.y().index(k, w)));
                        const float al[2] = {0.375f, -2.5f}, be[2] = {nanf_, nanf_};
                        qvr_int mm = m, nn = n, lda = lu.lda, one = 1;
                        const int path = (m + n) % 2;  // sse2 or cnr for the unit call
                        unit[path][op]("?", &mm, &nn, al, u.a_ptr(), &lda, u.x_ptr(), &one, be, u.y_ptr(), &one, 0);
                        // The strided kernels take the first element of the walk.
                        const float *xs = s.x_ptr() + 2 * qvr_test::at(ls.lenx(), incx, 0);
                        float *ys = s.y_ptr() + 2 * qvr_test::at(ls.leny(), incy, 0);
                        strided[1 - path][op]("?", &mm, &nn, al, s.a_ptr(), &lda, xs, &incx, be, ys, &incy, 0);
                        for (qvr_int k = 0; k < lu.leny(); ++k)
                            for (int w = 0; w < 2; ++w)
                                ASSERT_TRUE(qvr_test::same_bits(s.y().get(s.y().index(k, w)),
                                                                u.y().get(u.y().index(k, w))))
                                    << "op " << op << " m " << m << " n " << n << " incx " << incx << " incy "
                                    << incy << " element " << k;
                        ASSERT_TRUE(s.y().margins_untouched());
                    }
}


// ---- Through the dispatcher ----

class CgemvSetsDispatch : public qvr_test::DispatchStateTest {};

// cgemv_dispatch reaches each member on its processor: avx at index 4, sse42
// at 3, ssse3 at 2, sse2 at 0, and the reproducible-mode member at indexes 0
// and 2 when the reproducibility branch is on.
TEST_F(CgemvSetsDispatch, EachMemberThroughTheDispatcher) {
    using qvr_test::cpu_kind;
    struct row {
        cpu_kind cpu;
        const char *cbwr;
        int member;
    };
    const row rows[] = {{cpu_kind::avx, nullptr, 0},         {cpu_kind::sse42, nullptr, 1},
                        {cpu_kind::ssse3, nullptr, 2},       {cpu_kind::sse2, nullptr, 3},
                        {cpu_kind::ssse3, "COMPATIBLE", 4},  {cpu_kind::sse2, "COMPATIBLE", 4},
                        {cpu_kind::sse2, "AUTO", 4}};
    for (const row &r : rows) {
        const member &mb = members[r.member];
        if (!qvr_test::path_supported(mb.tag)) continue;
        qvr_test::dispatch_env env;
        if (r.cbwr) env.cbwr = r.cbwr;
        use(qvr_test::make_cpu(r.cpu), env);
        member through = mb;
        through.fn = qvr::cgemv_dispatch;
        for (const char *trans : {"N", "T", "C"})
            ASSERT_TRUE(run_case(through, trans, 1001, 5, 1003, 2, -1, gemv_places::offsets(8, 0, 8), C{0.5f, -2.0f},
                                 C{1.5f, 0.25f}, 3))
                << "through cgemv_dispatch for " << mb.name;
        EXPECT_EQ(reinterpret_cast<qvr::any_fn>(mb.fn), qvr::test_seams::dispatch_slot_value("cgemv")) << mb.name;
    }
}

}  // namespace
