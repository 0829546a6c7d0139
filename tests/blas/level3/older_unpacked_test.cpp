// The unpacked real GEMM kernels of the avx, sse42 and ssse3 paths
// (dgemm_unpacked_<tag>, sgemm_unpacked_<tag>), each called directly where
// the processor runs its path, against a scalar model of its stated order:
//   - the column forms (A untransposed): beta step, then every element takes
//     its products one at a time in increasing l, each product
//     A(i, l) * (alpha * op(B)(l, j)) rounded, so one sequential model serves
//     every member of a precision (and the baseline double members);
//   - the dot forms (A transposed): the member's lanes, accumulators, steps,
//     folds and, on ssse3, the alignment prologue computed from the real
//     addresses of the operands; then beta * C + alpha * s, or alpha * s
//     without reading C for beta zero.
// Shapes cover every column pass (pairs and the odd column), every row block
// and every K step and tail of the forms; arrays lie against guard pages or
// at odd offsets with odd leading dimensions, NaN in the padding of A and B
// and a sentinel in the padding of C.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/gemm_baseline.h"
#include "blas/level3/older_kernels.h"
#include "common/gemm_fixtures.h"
#include "common/gemm_model.h"
#include "common/members.h"

namespace {

using namespace qvr_test;

template <class T>
using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                         const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);

template <class T> void call(gemm_fn<T> fn, const gemm_args<T> &g) {
    const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
    fn(&g.transa, &g.transb, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb, &g.beta, g.c, &ldc);
}

template <class T> T store_dot(T c, T s, T alpha, T beta) { return beta == T(0) ? alpha * s : beta * c + alpha * s; }

template <class T> T fold(std::vector<T> v) {
    while (v.size() > 1) {
        const size_t h = v.size() / 2;
        for (size_t r = 0; r < h; ++r) v[r] = v[r] + v[r + h];
        v.resize(h);
    }
    return v[0];
}

template <class T> T seq(const T *x, const T *y, int64_t ys, int64_t from, int64_t to, T s) {
    for (int64_t l = from; l < to; ++l) s = s + x[l] * y[l * ys];
    return s;
}

// Column forms: the sequential model shared by every member.
template <class T> void model_column_forms(const gemm_args<T> &g) {
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            T c = g.c_at(i, j);
            if (g.beta == T(0)) c = T(0);
            else if (g.beta != T(1)) c = c * g.beta;
            for (int64_t l = 0; l < g.k; ++l) c = c + g.op_a(i, l) * (g.alpha * g.op_b(l, j));
            g.c_at(i, j) = c;
        }
}

// Column j of op(B) and its element stride.
template <class T> const T *bcol(const gemm_args<T> &g, int64_t j) { return g.b_trans() ? g.b + j : g.b + j * g.ldb; }
template <class T> int64_t bstride(const gemm_args<T> &g) { return g.b_trans() ? g.ldb : 1; }

// ----------------------------------------------------------------- double

struct dplan {
    int w;       // lanes of a vector
    bool ssse3;  // peels one element onto the A column's 16-byte boundary
};

bool peels(const double *p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 8; }

// na accumulators of w lanes over na * w indices a step; `peel` puts the
// first product alone into lane 0 of the first accumulator.
double dot_lanes(const double *ai, const double *bj, int64_t bs, int64_t k, int na, int w, bool peel) {
    std::vector<std::vector<double>> s(na, std::vector<double>(w, 0.0));
    int64_t p = 0;
    if (peel && k >= 1) {
        s[0][0] = ai[0] * bj[0];
        p = 1;
    }
    for (; p + na * w <= k; p += na * w)
        for (int u = 0; u < na; ++u)
            for (int r = 0; r < w; ++r) s[u][r] = s[u][r] + ai[p + u * w + r] * bj[(p + u * w + r) * bs];
    std::vector<double> v(w);
    for (int r = 0; r < w; ++r)
        v[r] = na == 1 ? s[0][r] : na == 2 ? s[0][r] + s[1][r] : (s[0][r] + s[2][r]) + (s[1][r] + s[3][r]);
    return seq(ai, bj, bs, p, k, fold(v));
}

void model_dgemm(const dplan &pl, const gemm_args<double> &real, const gemm_args<double> &g) {
    if (!g.a_trans()) return model_column_forms(g);
    const int64_t bs = bstride(g);
    auto a_row = [&](int64_t i) { return g.a + i * g.lda; };
    auto pk = [&](const double *p) { return pl.ssse3 && peels(p); };
    (void)real;
    int64_t j = 0;
    for (; j + 2 <= g.n; j += 2)
        for (int64_t i = 0; i < g.m; ++i)
            for (int64_t q = j; q < j + 2; ++q) {
                const int na = g.b_trans() ? 4 / pl.w : 4;
                g.c_at(i, q) =
                    store_dot(g.c_at(i, q), dot_lanes(a_row(i), bcol(g, q), bs, g.k, na, pl.w, pk(a_row(i))), g.alpha,
                              g.beta);
            }
    if (j == g.n) return;
    const double *bj = bcol(g, j);
    int64_t i = 0;
    if (!g.b_trans())
        for (; i + 4 <= g.m; i += 4) {
            const bool peel = pk(a_row(i));  // the block peels by its first row
            for (int64_t r = i; r < i + 4; ++r)
                g.c_at(r, j) = store_dot(g.c_at(r, j), dot_lanes(a_row(r), bj, 1, g.k, 1, pl.w, peel), g.alpha, g.beta);
        }
    for (; i < g.m; ++i) {
        const int na = g.b_trans() ? 4 / pl.w : 4;
        g.c_at(i, j) = store_dot(g.c_at(i, j), dot_lanes(a_row(i), bj, bs, g.k, na, pl.w, pk(a_row(i))), g.alpha,
                                 g.beta);
    }
}

// ----------------------------------------------------------------- single

enum class skind { sse42, ssse3, avx };
struct splan {
    skind kind;
    int lanes;
};

int lead_to_16(const float *p) {
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    if (u & 3) return -1;
    return static_cast<int>(((16 - (u & 15)) & 15) >> 2);
}

// TN of one row: column j with P and Q over 2L indices a step (two = false),
// or column j + 1 with one partial sum taking both halves in turn.
float tn_two_halves(const float *ai, const float *bj, int64_t k, int lead, int L, bool one_sum) {
    if (lead < 0 || k < lead + 2 * L) return seq(ai, bj, 1, 0, k, 0.0f);
    std::vector<float> p(L, 0.0f), q(L, 0.0f);
    if (lead > 0) p[0] = seq(ai, bj, 1, 0, lead, 0.0f);
    int64_t l = lead;
    for (; l + 2 * L <= k; l += 2 * L)
        for (int r = 0; r < L; ++r) {
            if (one_sum) {
                p[r] = p[r] + ai[l + r] * bj[l + r];
                p[r] = p[r] + ai[l + L + r] * bj[l + L + r];
            } else {
                p[r] = p[r] + ai[l + r] * bj[l + r];
                q[r] = q[r] + ai[l + L + r] * bj[l + L + r];
            }
        }
    if (!one_sum)
        for (int r = 0; r < L; ++r) p[r] = p[r] + q[r];
    return seq(ai, bj, 1, l, k, fold(p));
}

float tn_one_vector(const float *ai, const float *bj, int64_t k, int lead, int L) {
    if (lead < 0 || k < lead + L) return seq(ai, bj, 1, 0, k, 0.0f);
    std::vector<float> p(L, 0.0f);
    if (lead > 0) p[0] = seq(ai, bj, 1, 0, lead, 0.0f);
    int64_t l = lead;
    for (; l + L <= k; l += L)
        for (int r = 0; r < L; ++r) p[r] = p[r] + ai[l + r] * bj[l + r];
    return seq(ai, bj, 1, l, k, fold(p));
}

enum class tt_group { halves, backward, forward };
float tt_dot(const float *ai, const float *bj, int64_t ldb, int64_t k, tt_group gk) {
    float s = 0.0f;
    int64_t l = 0;
    for (; l + 4 <= k; l += 4) {
        const float p0 = ai[l] * bj[l * ldb], p1 = ai[l + 1] * bj[(l + 1) * ldb], p2 = ai[l + 2] * bj[(l + 2) * ldb],
                    p3 = ai[l + 3] * bj[(l + 3) * ldb];
        s = s + (gk == tt_group::halves     ? (p0 + p1) + (p2 + p3)
                 : gk == tt_group::backward ? ((p3 + p2) + p1) + p0
                                            : ((p0 + p1) + p2) + p3);
    }
    return seq(ai, bj, ldb, l, k, s);
}

void model_sgemm(const splan &pl, const gemm_args<float> &g) {
    if (!g.a_trans()) return model_column_forms(g);
    const bool ssse3 = pl.kind == skind::ssse3;
    const int L = pl.lanes;
    auto a_row = [&](int64_t i) { return g.a + i * g.lda; };
    auto lead = [&](const float *p) { return ssse3 ? lead_to_16(p) : 0; };
    auto put = [&](int64_t i, int64_t j, float s) { g.c_at(i, j) = store_dot(g.c_at(i, j), s, g.alpha, g.beta); };
    int64_t j = 0;
    for (; j + 2 <= g.n; j += 2)
        for (int64_t i = 0; i < g.m; ++i) {
            if (g.b_trans()) {
                const tt_group gk = ssse3 ? tt_group::backward : tt_group::halves;
                put(i, j, tt_dot(a_row(i), g.b + j, g.ldb, g.k, gk));
                put(i, j + 1, tt_dot(a_row(i), g.b + j + 1, g.ldb, g.k, gk));
            } else {
                const int ld = lead(a_row(i));
                put(i, j, tn_two_halves(a_row(i), bcol(g, j), g.k, ld, L, false));
                put(i, j + 1, tn_two_halves(a_row(i), bcol(g, j + 1), g.k, ld, L, true));
            }
        }
    if (j == g.n) return;
    if (g.b_trans()) {
        const tt_group gk = ssse3 ? tt_group::forward : tt_group::halves;
        for (int64_t i = 0; i < g.m; ++i) put(i, j, tt_dot(a_row(i), g.b + j, g.ldb, g.k, gk));
        return;
    }
    const float *bj = bcol(g, j);
    const int ld = lead(bj);
    int64_t i = 0;
    for (; i + 4 <= g.m; i += 4)
        for (int64_t r = i; r < i + 4; ++r) put(r, j, tn_one_vector(a_row(r), bj, g.k, ld, L));
    for (; i < g.m; ++i) put(i, j, tn_two_halves(a_row(i), bj, g.k, ld, L, false));
}

// ---------------------------------------------------------------- members

template <class T> struct member;
template <> struct member<double> {
    const char *name, *tag;
    gemm_fn<double> fn;
    dplan plan;
    void model(const gemm_args<double> &real, const gemm_args<double> &g) const { model_dgemm(plan, real, g); }
};
template <> struct member<float> {
    const char *name, *tag;
    gemm_fn<float> fn;
    splan plan;
    void model(const gemm_args<float> &, const gemm_args<float> &g) const { model_sgemm(plan, g); }
};

const member<double> dmembers[] = {
    {"dgemm_unpacked_avx", "avx", qvr::dgemm_unpacked_avx, {4, false}},
    {"dgemm_unpacked_sse42", "sse42", qvr::dgemm_unpacked_sse42, {2, false}},
    {"dgemm_unpacked_ssse3", "ssse3", qvr::dgemm_unpacked_ssse3, {2, true}},
};
const member<float> smembers[] = {
    {"sgemm_unpacked_avx", "avx", qvr::sgemm_unpacked_avx, {skind::avx, 8}},
    {"sgemm_unpacked_sse42", "sse42", qvr::sgemm_unpacked_sse42, {skind::sse42, 4}},
    {"sgemm_unpacked_ssse3", "ssse3", qvr::sgemm_unpacked_ssse3, {skind::ssse3, 4}},
};
template <class T> const auto &members();
template <> const auto &members<double>() { return dmembers; }
template <> const auto &members<float>() { return smembers; }

// Transposition characters: every spelling, the odd byte "x" as a transpose.
const char no_trans[] = {'N', 'n'};
const char trans[] = {'T', 't', 'C', 'c', 'x'};

placement place_of(int v) {
    switch (v % 5) {
        case 0: return {placement::guard_after, 0};
        case 1: return {placement::guard_before, 0};
        case 2: return {placement::shifted, 1};
        case 3: return {placement::shifted, 2};
        default: return {placement::shifted, 3};
    }
}

// Shapes around every pass, row block, K step and tail: m and k around the
// row vectors (2, 4, 8, 16) and the K steps (4, 8, 16, 32) with a prologue of
// up to three elements, n over pairs and the odd column.
std::vector<gemm_shape> shapes() {
    std::vector<gemm_shape> out;
    const int64_t ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 33};
    const int64_t ns[] = {1, 2, 3, 4, 5};
    const int64_t ks[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 17, 19, 23, 24, 31, 32, 33, 35, 40, 41};
    int v = 0;
    for (int form = 0; form < 4; ++form)
        for (int64_t m : ms)
            for (int64_t n : ns)
                for (int64_t k : ks) {
                    gemm_shape s;
                    s.transa = form < 2 ? no_trans[v % 2] : trans[v % 5];
                    s.transb = form % 2 == 0 ? no_trans[(v / 2) % 2] : trans[(v / 3) % 5];
                    s.m = m;
                    s.n = n;
                    s.k = k;
                    s.pad_a = v % 3;
                    s.pad_b = (v / 3) % 3;
                    s.pad_c = (v / 2) % 2 + 1;
                    s.place_a = place_of(v);
                    s.place_b = place_of(v + 2);
                    s.place_c = place_of(v + 4);
                    out.push_back(s);
                    ++v;
                }
    return out;
}

template <class T> class OlderUnpacked : public ::testing::Test {};
using precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(OlderUnpacked, precisions);

template <class T>
::testing::AssertionResult run_case(const member<T> &mb, gemm_operands<T> &op, T alpha, T beta) {
    op.reset_c();
    const gemm_args<T> real = op.args(alpha, beta);
    mb.model(real, op.model_args(alpha, beta));
    call(mb.fn, real);
    auto r = op.matches_model();
    if (!r) return r << " (" << mb.name << ", " << gemm_shape_name(op.shape()) << ")";
    r = op.padding_untouched();
    if (!r) return r << " (" << mb.name << ", " << gemm_shape_name(op.shape()) << ")";
    return ::testing::AssertionSuccess();
}

// Every form, shape and placement against the member's model.
TYPED_TEST(OlderUnpacked, MatchesModelOverShapes) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [&](const member<T> &mb) {
        uint32_t seed = 1;
        for (const gemm_shape &s : shapes()) {
            gemm_operands<T> op(s, seed++);
            const T beta = seed % 3 == 0 ? T(0) : seed % 3 == 1 ? T(1) : T(0.75);
            ASSERT_TRUE(run_case(mb, op, T(1.5), beta));
        }
    });
}

// alpha and beta over {0, 1, -1, 0.5, NaN}; C holds NaN and infinities, which
// must not survive beta zero (C is not read then) and follow the model
// otherwise. alpha zero is not special: the products are still formed.
TYPED_TEST(OlderUnpacked, ScalarsAndPoisonedC) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T values[] = {T(0), T(1), T(-1), T(0.5), nan, -T(0)};
    for_each_runnable(members<T>(), [&](const member<T> &mb) {
        for (const char *forms : {"NN", "NT", "TN", "TT"})
            for (int64_t m : {5, 17})
                for (int64_t k : {0, 3, 33}) {
                    gemm_shape s;
                    s.transa = forms[0];
                    s.transb = forms[1];
                    s.m = m;
                    s.n = 3;
                    s.k = k;
                    s.pad_a = 1;
                    s.pad_b = 2;
                    s.pad_c = 1;
                    s.place_c = {placement::guard_before, 0};
                    gemm_operands<T> op(s, static_cast<uint32_t>(m * 100 + k));
                    op.poison_c();
                    for (T alpha : values)
                        for (T beta : values) ASSERT_TRUE(run_case(mb, op, alpha, beta));
                }
    });
}

// NaN and infinity in A or B reach C even with alpha zero.
TYPED_TEST(OlderUnpacked, AlphaZeroStillFormsProducts) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [&](const member<T> &mb) {
        for (const char *forms : {"NN", "NT", "TN", "TT"}) {
            gemm_shape s;
            s.transa = forms[0];
            s.transb = forms[1];
            s.m = 6;
            s.n = 3;
            s.k = 9;
            gemm_operands<T> op(s, 7);
            op.a()[0] = std::numeric_limits<T>::infinity();  // op(A)(0, 0) in either form
            ASSERT_TRUE(run_case(mb, op, T(0), T(1)));
            EXPECT_TRUE(std::isnan(op.c()[0])) << mb.name << " " << forms;
        }
    });
}

// The column forms give the same bits on every member of a precision (and on
// the baseline double members), whatever the placement of the arrays.
TYPED_TEST(OlderUnpacked, ColumnFormsAgreeAcrossMembers) {
    using T = TypeParam;
    std::vector<std::pair<std::string, gemm_fn<T>>> fns;
    for (const auto &mb : members<T>())
        if (path_supported(mb.tag)) fns.push_back({mb.name, mb.fn});
    if constexpr (std::is_same_v<T, double>) {
        fns.push_back({"dgemm_unpacked_sse2", qvr::dgemm_unpacked_sse2});
        fns.push_back({"dgemm_unpacked_cnr", qvr::dgemm_unpacked_cnr});
    }
    if (fns.size() < 2) GTEST_SKIP() << "fewer than two members run here";
    for (const char *forms : {"NN", "NT"})
        for (int64_t m : {3, 9, 31})
            for (int64_t n : {1, 4, 7})
                for (int64_t k : {5, 15, 37}) {
                    std::vector<T> first;
                    for (size_t f = 0; f < fns.size(); ++f) {
                        gemm_shape s;
                        s.transa = forms[0];
                        s.transb = forms[1];
                        s.m = m;
                        s.n = n;
                        s.k = k;
                        s.pad_a = 1;
                        s.pad_c = 1;
                        s.place_a = place_of(static_cast<int>(f) + 2);
                        s.place_c = place_of(static_cast<int>(f) + 3);
                        gemm_operands<T> op(s, 99);  // the same values at other addresses
                        call(fns[f].second, op.args(T(-0.75), T(0.5)));
                        std::vector<T> got;
                        for (int64_t j = 0; j < n; ++j)
                            for (int64_t i = 0; i < m; ++i) got.push_back(op.c()[i + j * op.ldc()]);
                        if (f == 0) first = got;
                        else
                            ASSERT_TRUE(same_bits(got.data(), first.data(), m, n, m, m))
                                << fns[f].first << " against " << fns[0].first << " " << forms << " m=" << m
                                << " n=" << n << " k=" << k;
                    }
                }
}

// m < 1 or n < 1 writes nothing.
TYPED_TEST(OlderUnpacked, EmptyShapesWriteNothing) {
    using T = TypeParam;
    for_each_runnable(members<T>(), [&](const member<T> &mb) {
        T c[4] = {T(1), T(2), T(3), T(4)};
        const T a[4] = {}, b[4] = {};
        const T alpha = 1, beta = 0;
        const qvr_int ld = 2, k = 2;
        for (auto [m, n] : {std::pair<qvr_int, qvr_int>{0, 2}, {2, 0}, {-1, 2}}) {
            mb.fn("N", "N", &m, &n, &k, &alpha, a, &ld, b, &ld, &beta, c, &ld);
            mb.fn("T", "T", &m, &n, &k, &alpha, a, &ld, b, &ld, &beta, c, &ld);
        }
        EXPECT_EQ(c[0], T(1));
        EXPECT_EQ(c[3], T(4));
    });
}

}  // namespace
