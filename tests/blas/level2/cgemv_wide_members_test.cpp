// Single-complex GEMV members of the wide paths (cgemv_avx512, cgemv_avx512m,
// cgemv_avx2) against a model of their orders of operations, bit for bit:
// shapes, transposition letters, increments, leading dimensions and
// placements; the front's special cases; guard pages around every operand;
// and the dispatcher reaching each member.
//
// The model, per member (every complex product fused, its split factor named
// first, see common/gemv_model_complex.h):
// - beta pass: y_k * beta (cgemv_avx512) or beta * y_k (the other two); for
//   incy = 0, beta^leny * y(0) grouped as the member groups it (powers()).
// - "N": y_i receives A(i, j) * t_j one column at a time in increasing j.
//   cgemv_avx512: t_j = x_j * alpha and A split, except on the direct form
//   (incx = incy = 1), where the rows after the last multiple of sixteen take
//   t split in the columns of a pair; on the buffered form t_j = alpha * x_j.
//   The other two: t_j = alpha * x_j, t split, everywhere.
// - Transposed: dot products of x (split) with A or its conjugate over all m
//   rows (direct or contiguous form) or per block of 1000 rows (other
//   increments; alpha * d added once per block), in the member's lanes
//   (dot()); then y_j + d * alpha (cgemv_avx512 direct) or y_j + alpha * d.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/gemv_model_complex.h"
#include "common/gemv_operands.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "common/strided.h"
#include "dispatch/dispatch_fixture.h"
#include "dispatch/test_seams.h"

namespace {

using qvr_test::guarded_buffer;
using qvr_test::vector_place;
using C = qvr_test::cx<float>;

const float nan_f = std::numeric_limits<float>::quiet_NaN();
const float inf_f = std::numeric_limits<float>::infinity();

using cgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                          const qvr_int *, const float *, const qvr_int *, const float *, float *, const qvr_int *,
                          qvr_len);

enum class kind { server, manycore, avx2 };

struct member {
    const char *tag;
    const char *name;
    cgemv_fn f;
    kind k;
};
const member members[] = {{"avx512", "cgemv_avx512", qvr::cgemv_avx512, kind::server},
                          {"avx512m", "cgemv_avx512m", qvr::cgemv_avx512m, kind::manycore},
                          {"avx2", "cgemv_avx2", qvr::cgemv_avx2, kind::avx2}};

// The fused product with s split.
C fm(C s, C o) { return qvr_test::mul_fused_split(s, o); }
C add(C a, C b) { return qvr_test::add(a, b); }
const C zero{0.0f, 0.0f}, one{1.0f, 0.0f};

// beta^len * y(0) for incy = 0, grouped as each member groups the factors.
C powers(kind k, qvr_int len, C beta, C y0) {
    if (k == kind::avx2) {
        C r = y0;
        if (len >= 8) {
            C p[4] = {y0, one, one, one};
            for (C &v : p)
                for (qvr_int f = 0; f < 2 * (len / 8); ++f) v = fm(beta, v);
            r = fm(fm(p[3], p[1]), fm(p[2], p[0]));
        }
        for (qvr_int f = 0; f < len % 8; ++f) r = fm(beta, r);
        return r;
    }
    // Eight lanes: two factors per sixteen elements, then lane k takes one
    // more for each of the chunks of eight of the remainder that reach it.
    const qvr_int rest = len % 16;
    C p[8];
    for (int lane = 0; lane < 8; ++lane) {
        const qvr_int factors = 2 * (len / 16) + (lane < rest ? 1 : 0) + (lane + 8 < rest ? 1 : 0);
        p[lane] = one;
        for (qvr_int f = 0; f < factors; ++f) p[lane] = k == kind::server ? fm(p[lane], beta) : fm(beta, p[lane]);
    }
    C q[4];
    for (int lane = 0; lane < 4; ++lane) q[lane] = fm(p[lane + 4], p[lane]);
    return fm(fm(fm(q[3], q[1]), fm(q[2], q[0])), y0);
}

// Partial sums of a dot product over rows [0, rows) of a run.
enum class lanes {
    eight,        // lane = row mod 8, ((l0 + l4) + (l2 + l6)) + ((l1 + l5) + (l3 + l7))
    eight_split,  // the second eight of each full sixteen in a second set, added lane by lane first
    four,         // full eights into lane = row mod 4, (l0 + l2) + (l1 + l3), then the rest one by one
    four_long,    // full 32s into four lanes, folded; fours into (sum, 0, 0, 0), folded; the rest one by one
};

template <class Term> C dot(lanes how, qvr_int rows, Term term) {
    auto fold8 = [](const C *l) {
        return add(add(add(l[0], l[4]), add(l[2], l[6])), add(add(l[1], l[5]), add(l[3], l[7])));
    };
    auto fold4 = [](const C *l) { return add(add(l[0], l[2]), add(l[1], l[3])); };
    switch (how) {
    case lanes::eight: {
        C l[8] = {zero, zero, zero, zero, zero, zero, zero, zero};
        for (qvr_int r = 0; r < rows; ++r) l[r % 8] = add(l[r % 8], term(r));
        return fold8(l);
    }
    case lanes::eight_split: {
        C p[8] = {zero, zero, zero, zero, zero, zero, zero, zero}, q[8] = {zero, zero, zero, zero, zero, zero, zero, zero};
        const qvr_int full = rows - rows % 16;
        for (qvr_int r = 0; r < rows; ++r) {
            C *set = (r < full && r % 16 >= 8) ? q : p;
            set[r % 8] = add(set[r % 8], term(r));
        }
        for (int k = 0; k < 8; ++k) p[k] = add(p[k], q[k]);
        return fold8(p);
    }
    case lanes::four: {
        C l[4] = {zero, zero, zero, zero};
        const qvr_int full = rows - rows % 8;
        qvr_int r = 0;
        for (; r < full; ++r) l[r % 4] = add(l[r % 4], term(r));
        C s = fold4(l);
        for (; r < rows; ++r) s = add(s, term(r));
        return s;
    }
    case lanes::four_long: {
        C l[4] = {zero, zero, zero, zero};
        const qvr_int full = rows - rows % 32;
        qvr_int r = 0;
        for (; r < full; ++r) l[r % 4] = add(l[r % 4], term(r));
        C s = fold4(l);
        if (rows - r >= 4) {
            C l2[4] = {s, zero, zero, zero};
            const qvr_int fours = r + (rows - r) / 4 * 4;
            for (; r < fours; ++r) l2[r % 4] = add(l2[r % 4], term(r));
            s = fold4(l2);
        }
        for (; r < rows; ++r) s = add(s, term(r));
        return s;
    }
    }
    return zero;
}

// The model on y's stored values (incy != 0 when alpha is not zero).
void model(kind k, const char *trans, qvr_int m, qvr_int n, C alpha, const float *a, qvr_int lda, const float *x,
           qvr_int incx, C beta, float *y, qvr_int incy) {
    const char t = trans[0];
    const bool plain = t == 'N' || t == 'n', conj = !plain && t != 'T' && t != 't';
    if (m == 0 || n == 0) return;
    if (qvr_test::is_zero(alpha) && qvr_test::is_one(beta)) return;
    const qvr_int lenx = plain ? n : m, leny = plain ? m : n;
    auto X = [&](qvr_int i) { return qvr_test::get_cx(x, lenx, incx, i); };
    auto Y = [&](qvr_int i) { return qvr_test::get_cx(y, leny, incy, i); };
    auto setY = [&](qvr_int i, C v) { qvr_test::set_cx(y, leny, incy, i, v); };
    auto A = [&](qvr_int i, qvr_int j) {
        const C v = qvr_test::load_cx(a, i + j * lda);
        return conj ? qvr_test::conj(v) : v;
    };
    if (!qvr_test::is_one(beta) && leny > 0) {
        if (incy == 0) {
            qvr_test::store_cx(y, 0, qvr_test::is_zero(beta) ? zero : powers(k, leny, beta, Y(0)));
        } else {
            for (qvr_int i = 0; i < leny; ++i)
                setY(i, qvr_test::is_zero(beta) ? zero : (k == kind::server ? fm(Y(i), beta) : fm(beta, Y(i))));
        }
    }
    if (qvr_test::is_zero(alpha)) return;
    const bool direct = incx == 1 && incy == 1;
    const bool server = k == kind::server;
    if (plain) {
        const qvr_int paired_rows = m - m % 16;
        for (qvr_int i = 0; i < m; ++i) {
            C v = Y(i);
            for (qvr_int j = 0; j < n; ++j) {
                const bool single = n % 2 == 1 && j == n - 1;
                if (server) {
                    const C tj = direct ? fm(X(j), alpha) : fm(alpha, X(j));
                    const bool t_split = direct && !single && i >= paired_rows;
                    v = add(v, t_split ? fm(tj, A(i, j)) : fm(A(i, j), tj));
                } else {
                    v = add(v, fm(fm(alpha, X(j)), A(i, j)));
                }
            }
            setY(i, v);
        }
        return;
    }
    for (qvr_int j = 0; j < n; ++j) {
        const bool single = n % 2 == 1 && j == n - 1;
        lanes how = lanes::eight;
        if (k == kind::server) how = (!direct && single) ? lanes::eight_split : lanes::eight;
        if (k == kind::manycore) how = lanes::eight_split;
        if (k == kind::avx2) how = (!direct && single) ? lanes::four_long : lanes::four;
        C v = Y(j);
        if (direct) {
            const C d = dot(how, m, [&](qvr_int r) { return fm(X(r), A(r, j)); });
            v = add(v, server ? fm(d, alpha) : fm(alpha, d));
        } else {
            for (qvr_int r0 = 0; r0 < m; r0 += 1000) {
                const qvr_int rows = m - r0 < 1000 ? m - r0 : 1000;
                const C d = dot(how, rows, [&](qvr_int r) { return fm(X(r0 + r), A(r0 + r, j)); });
                v = add(v, fm(alpha, d));
            }
        }
        setY(j, v);
    }
}

// One call's complex operands, placed: A (m by n in lda; the rows below m
// and the margins NaN), x (gaps and margins NaN), y (gaps and margins a
// sentinel).
struct call {
    const char *trans;
    qvr_int m, n, lda, incx, incy;
    C alpha, beta;
    bool plain() const { return trans[0] == 'N' || trans[0] == 'n'; }
    qvr_int lenx() const { return plain() ? n : m; }
    qvr_int leny() const { return plain() ? m : n; }
    qvr_int a_elements() const { return (m < 1 || n < 1) ? 0 : lda * (n - 1) + m; }
    std::string text() const {
        return std::string("trans \"") + trans + "\" m " + std::to_string(m) + " n " + std::to_string(n) + " lda " +
               std::to_string(lda) + " incx " + std::to_string(incx) + " incy " + std::to_string(incy) + " alpha (" +
               std::to_string(alpha.re) + ", " + std::to_string(alpha.im) + ") beta (" + std::to_string(beta.re) +
               ", " + std::to_string(beta.im) + ")";
    }
};

struct places {
    vector_place a, x, y;
    static places offsets(std::size_t a, std::size_t x, std::size_t y) {
        return {vector_place::at_offset(a), vector_place::at_offset(x), vector_place::at_offset(y)};
    }
    std::string text() const {
        return "A " + qvr_test::describe(a) + " x " + qvr_test::describe(x) + " y " + qvr_test::describe(y);
    }
};

struct operands {
    static constexpr float sentinel = -7777.25f;
    qvr_test::placed_vector<float> a, x, y;
    std::vector<unsigned char> a_snap, x_snap;

    operands(const call &c, const places &p, uint64_t seed)
        : a(c.a_elements(), 1, 2, p.a, nan_f), x(c.lenx(), c.incx, 2, p.x, nan_f), y(c.leny(), c.incy, 2, p.y, sentinel) {
        qvr_test::gemv::value_source v(seed);
        for (qvr_int j = 0; j < c.n; ++j)
            for (qvr_int i = 0; i < c.m; ++i)
                for (int w = 0; w < 2; ++w) a.set(static_cast<std::size_t>(2 * (i + j * c.lda) + w), float(v.next()));
        for (qvr_int k = 0; k < c.lenx(); ++k)
            for (int w = 0; w < 2; ++w) x.set(x.index(k, w), float(v.next()));
        for (qvr_int k = 0; k < c.leny(); ++k)
            for (int w = 0; w < 2; ++w) y.set(y.index(k, w), float(v.next()));
        a_snap = a.snapshot();
        x_snap = x.snapshot();
    }

    void run(cgemv_fn f, const call &c) const {
        const float al[2] = {c.alpha.re, c.alpha.im}, be[2] = {c.beta.re, c.beta.im};
        f(c.trans, &c.m, &c.n, al, a.data(), &c.lda, x.data(), &c.incx, be, y.data(), &c.incy,
          static_cast<qvr_len>(std::char_traits<char>::length(c.trans)));
    }

    std::vector<float> modelled(kind k, const call &c) const {
        std::vector<float> want = y.copy();
        model(k, c.trans, c.m, c.n, c.alpha, a.data(), c.lda, x.data(), c.incx, c.beta, want.data(), c.incy);
        return want;
    }

    ::testing::AssertionResult check(const std::vector<float> &want) const {
        auto r = qvr_test::same_values<float>(y.data(), want.data(), want.size(), qvr_test::nan_rule::any);
        if (!r) return r << " in y";
        if (!y.margins_untouched()) return y.margins_untouched() << " (y)";
        if (!a.matches<float>(a_snap, qvr_test::nan_rule::exact)) return ::testing::AssertionFailure() << "A changed";
        if (!x.matches<float>(x_snap, qvr_test::nan_rule::exact)) return ::testing::AssertionFailure() << "x changed";
        return ::testing::AssertionSuccess();
    }
};

// Runs member mb on the placed operands and compares with the model.
::testing::AssertionResult matches_model(const member &mb, const call &c, const places &p, uint64_t seed) {
    operands o(c, p, seed);
    const std::vector<float> want = o.modelled(mb.k, c);
    o.run(mb.f, c);
    auto r = o.check(want);
    if (!r) r << "\n" << mb.name << " " << c.text() << " " << p.text();
    return r;
}

const C alpha_any{0.75f, -1.25f}, beta_any{-0.5f, 0.375f};
const std::size_t offsets[] = {0, 4, 8, 12, 16, 32};
const qvr_int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};

// Every m and n of the table in the three forms, once with unit increments
// (direct or contiguous form) and once with a pair of other increments (the
// buffered or blocked form); leading dimension, increments and placements
// cycle through their values.
TEST(CgemvWide, ShapesMatchModel) {
    const qvr_int incxs[] = {2, -1, -3, 0, 1}, incys[] = {1, 2, -1, -3};
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        uint64_t case_no = 0;
        for (const char *trans : {"N", "T", "C"})
            for (qvr_int m : ms)
                for (qvr_int n : ns)
                    for (bool unit : {true, false}) {
                        ++case_no;
                        qvr_int incx = 1, incy = 1;
                        if (!unit) {
                            incx = incxs[case_no % 5];
                            incy = incys[(case_no / 5) % 4];
                            if (incx == 1 && incy == 1) incy = -1;
                        }
                        const qvr_int lda = m + (case_no % 3 == 0 ? 0 : case_no % 3 == 1 ? 1 : 3);
                        const call c{trans, m, n, lda, incx, incy, alpha_any, beta_any};
                        const places p = places::offsets(offsets[case_no % 6], offsets[(case_no / 6) % 6],
                                                         offsets[(case_no / 36) % 6]);
                        ASSERT_TRUE(matches_model(mb, c, p, case_no));
                    }
    });
}

// Every increment pair and every spelling of the transposition, over the
// rows and columns where the tails and blocks change, at all placements.
TEST(CgemvWide, IncrementsLettersAndPlacementsMatchModel) {
    const char *letters[] = {"N", "n", "T", "t", "C", "Conjugate transpose", "x"};
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        uint64_t case_no = 0;
        for (const char *trans : letters)
            for (qvr_int m : {1, 7, 16, 17, 33, 1001})
                for (qvr_int n : {1, 2, 3, 129})
                    for (qvr_int incx : {1, 2, -1, -3, 0})
                        for (qvr_int incy : {1, 2, -1, -3}) {
                            if (m * n > 20000 && (case_no % 4) != 0) {
                                ++case_no;
                                continue;
                            }
                            ++case_no;
                            const qvr_int lda = m + qvr_int(case_no % 4);
                            const call c{trans, m, n, lda, incx, incy, alpha_any, beta_any};
                            const places p = places::offsets(offsets[case_no % 6], offsets[(case_no / 2) % 6],
                                                             offsets[(case_no / 3) % 6]);
                            ASSERT_TRUE(matches_model(mb, c, p, case_no));
                        }
    });
}

// Masked and element-wise tails stay within A's m by n block and the used
// elements of x and y: every operand against an inaccessible page, on either
// side.
TEST(CgemvWide, GuardPagesAroundEveryOperand) {
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        uint64_t case_no = 0;
        for (guarded_buffer::side side : qvr_test::both_guard_sides)
            for (const char *trans : {"N", "T", "C"})
                for (qvr_int m : {1, 3, 7, 9, 17, 31, 1001})
                    for (qvr_int n : {1, 2, 3, 5})
                        for (auto inc : {std::pair<qvr_int, qvr_int>{1, 1}, {2, 1}, {1, -1}, {-3, 2}, {0, 1}}) {
                            ++case_no;
                            const call c{trans, m, n, m, inc.first, inc.second, alpha_any, beta_any};
                            const places p{vector_place::guarded(side), vector_place::guarded(side),
                                           vector_place::guarded(side)};
                            ASSERT_TRUE(matches_model(mb, c, p, case_no));
                        }
        // incy = 0 in the product (its value is left open): the one element
        // of y is the only one written, and nothing else is touched.
        for (guarded_buffer::side side : qvr_test::both_guard_sides)
            for (const char *trans : {"N", "T", "C"})
                for (qvr_int m : {1, 17, 1001})
                    for (qvr_int incx : {1, 0, -2}) {
                        const call c{trans, m, 3, m, incx, 0, alpha_any, beta_any};
                        operands o(c, {vector_place::guarded(side), vector_place::guarded(side),
                                       vector_place::guarded(side)},
                                   ++case_no);
                        o.run(mb.f, c);
                        ASSERT_TRUE(o.y.margins_untouched()) << mb.name << " " << c.text();
                        ASSERT_TRUE(o.a.matches<float>(o.a_snap)) << mb.name << " " << c.text();
                        ASSERT_TRUE(o.x.matches<float>(o.x_snap)) << mb.name << " " << c.text();
                    }
    });
}

// The front: what is read and written before any product.
struct front_case {
    const char *what;
    const char *trans;
    qvr_int m, n, incx, incy;
    C alpha, beta;
    bool reads_a_and_x;  // false: A and x lie in inaccessible memory
    bool y_unchanged;
};

TEST(CgemvWide, FrontSpecialCases) {
    const C neg_zero_alpha{-0.0f, 0.0f}, zero_neg_alpha{0.0f, -0.0f}, one_neg{1.0f, -0.0f};
    const front_case cases[] = {
        {"m = 0, beta 0", "N", 0, 5, 1, 1, alpha_any, zero, false, true},
        {"n = 0, beta 0", "T", 5, 0, 1, 1, alpha_any, zero, false, true},
        {"m = 0 transposed, beta 0", "C", 0, 3, 2, -1, alpha_any, zero, false, true},
        {"alpha (-0, 0), beta (1, 0)", "N", 9, 4, 1, 1, neg_zero_alpha, one, false, true},
        {"alpha (0, -0), beta (1, -0)", "T", 9, 4, -3, 2, zero_neg_alpha, one_neg, false, true},
        {"alpha 0, beta 0 clears y", "N", 37, 3, 1, 1, zero, zero, false, false},
        {"alpha 0, beta 0 clears strided y", "C", 3, 37, 2, -3, zero, zero, false, false},
        {"alpha 0 scales y by beta", "N", 37, 2, 1, 1, zero, beta_any, false, false},
        {"alpha 0 scales strided y by beta", "T", 2, 37, 1, -1, zero, beta_any, false, false},
        {"beta (1, 1e-30) scales y", "T", 19, 3, 1, 1, alpha_any, {1.0f, 1e-30f}, true, false},
        {"alpha (0, NaN) is not zero", "N", 19, 3, 1, 1, {0.0f, nan_f}, one, true, false},
        {"alpha (NaN, 0) is not zero", "C", 19, 3, 2, 1, {nan_f, 0.0f}, beta_any, true, false},
        {"beta (NaN, 0) is neither zero nor one", "N", 19, 3, 1, 1, alpha_any, {nan_f, 0.0f}, true, false},
        {"beta (1, NaN) is not one", "T", 19, 3, 1, 2, alpha_any, {1.0f, nan_f}, true, false},
        {"negative m transposed: y_j + alpha * 0", "T", -2, 3, 1, 1, alpha_any, beta_any, false, false},
        {"negative n: beta pass only", "N", 3, -1, 1, 1, alpha_any, beta_any, false, false},
    };
    guarded_buffer nothing(0);
    const float *inaccessible = nothing.as<float>();
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        for (const front_case &fc : cases) {
            const call c{fc.trans, fc.m, fc.n, fc.m > 0 ? fc.m : 1, fc.incx, fc.incy, fc.alpha, fc.beta};
            operands o(c, places::offsets(8, 8, 8), 7);
            // NaN and infinity in y: cleared by beta 0, spread otherwise.
            if (c.leny() > 0) {
                o.y.set(o.y.index(0, 0), nan_f);
                if (c.leny() > 1) o.y.set(o.y.index(c.leny() - 1, 1), inf_f);
            }
            const std::vector<float> before = o.y.copy();
            std::vector<float> want = before;
            model(mb.k, c.trans, c.m, c.n, c.alpha, o.a.data(), c.lda, o.x.data(), c.incx, c.beta, want.data(), c.incy);
            const float al[2] = {c.alpha.re, c.alpha.im}, be[2] = {c.beta.re, c.beta.im};
            mb.f(c.trans, &c.m, &c.n, al, fc.reads_a_and_x ? o.a.data() : inaccessible, &c.lda,
                 fc.reads_a_and_x ? o.x.data() : inaccessible, &c.incx, be, o.y.data(), &c.incy, 1);
            ASSERT_TRUE(o.check(want)) << mb.name << ": " << fc.what;
            if (fc.y_unchanged) {
                EXPECT_TRUE(qvr_test::same_values<float>(o.y.data(), before.data(), before.size()))
                    << mb.name << ": " << fc.what;
                // Nor is y read: all three in inaccessible memory.
                mb.f(c.trans, &c.m, &c.n, al, inaccessible, &c.lda, inaccessible, &c.incx, be,
                     const_cast<float *>(inaccessible), &c.incy, 1);
            }
            if (qvr_test::is_zero(c.beta) && qvr_test::is_zero(c.alpha) && c.leny() > 0) {
                for (qvr_int k = 0; k < c.leny(); ++k)
                    for (int w = 0; w < 2; ++w)
                        EXPECT_TRUE(qvr_test::same_bits(o.y.get(o.y.index(k, w)), 0.0f)) << mb.name << ": " << fc.what;
            }
        }
    });
}

// incy = 0 in the beta pass: y(0) becomes beta^leny * y(0), the factors
// grouped as the member groups them (the product itself is left open for a
// zero incy, so alpha is 0 here).
TEST(CgemvWide, BetaPowersForZeroIncy) {
    guarded_buffer nothing(0);
    const float *inaccessible = nothing.as<float>();
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        const qvr_int m = 3, n = 2, lda = 3, inc = 1, inc0 = 0;
        const float al[2] = {0.0f, 0.0f};
        // leny 3, beta 0.5: exactly 0.125; beta 2: 8.
        for (const auto &[b, want] : {std::pair<float, float>{0.5f, 0.125f}, {2.0f, 8.0f}}) {
            float y[2] = {1.0f, -1.0f};
            const float be[2] = {b, 0.0f};
            mb.f("N", &m, &n, al, inaccessible, &lda, inaccessible, &inc, be, y, &inc0, 1);
            EXPECT_EQ(want, y[0]) << mb.name << " beta " << b;
            EXPECT_EQ(-want, y[1]) << mb.name << " beta " << b;
        }
        // beta 0: y(0) zero, even from NaN.
        {
            float y[4] = {nan_f, nan_f, 5.0f, 6.0f};
            const float be[2] = {0.0f, 0.0f};
            mb.f("T", &n, &m, al, inaccessible, &n, inaccessible, &inc, be, y, &inc0, 1);
            EXPECT_TRUE(qvr_test::same_bits(0.0f, y[0]) && qvr_test::same_bits(0.0f, y[1])) << mb.name;
            EXPECT_EQ(5.0f, y[2]) << mb.name << ": only y(0) is written";
        }
        // Every grouping: leny 1 to 49 and 1000 (beta near one, so the
        // power stays finite), against the model.
        const C beta{0.9921875f, 0.0703125f};
        for (qvr_int leny = 1; leny <= 1000; leny = leny < 49 ? leny + 1 : 1000) {
            for (const char *trans : {"N", "C"}) {
                const bool plain = *trans == 'N';
                const qvr_int mm = plain ? leny : 4, nn = plain ? 4 : leny, ld = mm;
                float y[2] = {0.6875f, -0.40625f};
                float want[2] = {y[0], y[1]};
                const float be[2] = {beta.re, beta.im};
                model(mb.k, trans, mm, nn, zero, nullptr, ld, nullptr, inc, beta, want, inc0);
                mb.f(trans, &mm, &nn, al, inaccessible, &ld, inaccessible, &inc, be, y, &inc0, 1);
                ASSERT_TRUE(qvr_test::same_values<float>(y, want, 2)) << mb.name << " leny " << leny << " " << trans;
            }
            if (leny == 1000) break;
        }
    });
}

// The dispatcher reaches each member on the processor that selects it, and
// gives its bits.
class CgemvWideDispatch : public qvr_test::DispatchStateTest {};

TEST_F(CgemvWideDispatch, EachMemberThroughTheDispatcher) {
    using qvr_test::cpu_kind;
    const std::pair<cpu_kind, const char *> rows[] = {
        {cpu_kind::server, "avx512"}, {cpu_kind::manycore_e1, "avx512m"}, {cpu_kind::avx2, "avx2"}};
    for (const auto &[cpu_k, tag] : rows) {
        if (!qvr_test::path_supported(tag)) continue;
        const member &mb = qvr_test::named(members, (std::string("cgemv_") + tag).c_str());
        use(qvr_test::make_cpu(cpu_k));
        for (const char *trans : {"N", "T", "C"})
            for (auto inc : {std::pair<qvr_int, qvr_int>{1, 1}, {2, -1}}) {
                const call c{trans, 1001, 5, 1003, inc.first, inc.second, alpha_any, beta_any};
                operands o(c, places::offsets(4, 12, 32), 11);
                const std::vector<float> want = o.modelled(mb.k, c);
                o.run(qvr::cgemv_dispatch, c);
                ASSERT_TRUE(o.check(want)) << "through cgemv_dispatch, " << mb.name << " " << c.text();
            }
        EXPECT_EQ(reinterpret_cast<qvr::any_fn>(mb.f), qvr::test_seams::dispatch_slot_value("cgemv")) << tag;
    }
}

}  // namespace
