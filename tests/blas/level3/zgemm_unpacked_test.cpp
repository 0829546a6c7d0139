// The unpacked double-complex GEMM kernel of every path that has one, against
// an element model of its two loop forms: the update form (beta pass, then
// the products of each column added to C in increasing l, the 128-bit
// members summing blocks of 8 as two halves) and the dot form (a dot product
// summed by the member's plan for that row, then beta * C + alpha * s).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/zgemm_baseline_parts.h"
#include "common/bits.h"
#include "common/complex_gemm_model.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"
#include "common/members.h"

namespace {


using qvr_test::cx;
using qvr_test::cgemm_args;
using qvr_test::cop;

using unpacked_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*,
                             const double*, const double*, const qvr_int*, const double*, const qvr_int*,
                             const double*, double*, const qvr_int*);

enum class kind { baseline, older128, avx };

struct member {
    const char* tag;
    const char* name;
    unpacked_fn fn;
    kind k;
};
const member kMembers[] = {
    {"sse2", "zgemm_unpacked_sse2", qvr::zgemm_unpacked_sse2, kind::baseline},
    {"cnr", "zgemm_unpacked_cnr", qvr::zgemm_unpacked_cnr, kind::baseline},
    {"ssse3", "zgemm_unpacked_ssse3", qvr::zgemm_unpacked_ssse3, kind::older128},
    {"sse42", "zgemm_unpacked_sse42", qvr::zgemm_unpacked_sse42, kind::older128},
    {"avx", "zgemm_unpacked_avx", qvr::zgemm_unpacked_avx, kind::avx},
};

using term_fn = qvr_test::term_fn<double>;
cx<double> zero() { return {0.0, 0.0}; }

// Even and odd sums from +0 over the first `span` * floor(k / span) terms,
// added, then the remaining terms one at a time.
cx<double> even_odd(int64_t k, int64_t span, const term_fn& t) {
    cx<double> e = zero(), o = zero();
    const int64_t end = k - k % span;
    for (int64_t l = 0; l < end; l += 2) {
        e = qvr_test::add(e, t(l));
        o = qvr_test::add(o, t(l + 1));
    }
    cx<double> s = qvr_test::add(e, o);
    for (int64_t l = end; l < k; ++l) s = qvr_test::add(s, t(l));
    return s;
}
// Four sums by l mod 4 combined as (s0 + s2) + (s1 + s3), the rest one at a time.
cx<double> mod4_crossed(int64_t k, const term_fn& t) {
    cx<double> s[4] = {zero(), zero(), zero(), zero()};
    const int64_t end = k - k % 4;
    for (int64_t l = 0; l < end; ++l) s[l % 4] = qvr_test::add(s[l % 4], t(l));
    cx<double> r = qvr_test::add(qvr_test::add(s[0], s[2]), qvr_test::add(s[1], s[3]));
    for (int64_t l = end; l < k; ++l) r = qvr_test::add(r, t(l));
    return r;
}

// The dot product of row i by the member's table.
cx<double> member_dot(kind mk, const cgemm_args<double>& g, int64_t i, const term_fn& t) {
    const bool tn = g.ka() == cop::trans && g.kb() == cop::none;
    const bool tt = g.ka() == cop::trans && g.kb() == cop::trans;
    const bool in_pairs = i < 2 * (g.m / 2);
    switch (mk) {
    case kind::baseline:
        if (tt || (tn && i >= 4 * (g.m / 4))) return qvr_test::dot_mod4<double>(g.k, t);
        return qvr_test::dot_chain<double>(g.k, t);
    case kind::older128:
        if (!in_pairs && (tn || tt)) return qvr_test::dot_mod4<double>(g.k, t);
        return qvr_test::dot_chain<double>(g.k, t);
    case kind::avx:
    default:
        if (in_pairs) return even_odd(g.k, 4, t);
        if (g.kb() == cop::none) return mod4_crossed(g.k, t);
        if (tt) return even_odd(g.k, 8, t);
        return qvr_test::dot_scheme_e<double>(g.k, t);
    }
}

void model(kind mk, const cgemm_args<double>& g) {
    if (g.m < 1 || g.n < 1) return;
    const cop ka = g.ka(), kb = g.kb();
    const bool update = ka == cop::none || (ka == cop::trans && kb == cop::conj);
    for (int64_t j = 0; j < g.n; ++j)
        for (int64_t i = 0; i < g.m; ++i) {
            const cx<double> old = g.c_get(i, j);
            if (update) {
                cx<double> c = old;
                if (qvr_test::is_zero(g.beta)) c = zero();
                else if (!qvr_test::is_one(g.beta)) c = qvr_test::mul_separate(g.beta, old);
                // op(A)(i, l) is never conjugated in this form.
                auto p = [&](int64_t l) {
                    const cx<double> t = qvr_test::mul_separate(g.alpha, g.op_b(l, j));
                    return qvr_test::mul_separate(g.a_stored(i, l), t);
                };
                int64_t l = 0;
                if (ka == cop::none && mk != kind::avx)
                    for (; l + 8 <= g.k; l += 8) {
                        cx<double> lo = c;
                        for (int q = 0; q < 4; ++q) lo = qvr_test::add(lo, p(l + q));
                        cx<double> hi = p(l + 4);
                        for (int q = 5; q < 8; ++q) hi = qvr_test::add(hi, p(l + q));
                        c = qvr_test::add(hi, lo);
                    }
                for (; l < g.k; ++l) c = qvr_test::add(c, p(l));
                g.c_set(i, j, c);
            } else {
                const term_fn t = [&](int64_t l) { return qvr_test::mul_separate(g.op_a(i, l), g.op_b(l, j)); };
                g.c_set(i, j, qvr_test::dot_write(member_dot(mk, g, i, t), g.alpha, g.beta, old));
            }
        }
}

std::vector<double> randoms(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v) x = u(gen);
    return v;
}

// One call's operands: A and B against guard pages (8-byte aligned, so the
// 16-byte accesses cross alignments), C with odd leading dimension and a
// sentinel in its padding.
struct operands {
    cgemm_args<double> g;
    qvr_test::guarded_buffer a, b;
    std::vector<double> c;
    operands(char ta, char tb, int64_t m, int64_t n, int64_t k, uint32_t seed)
        : a(size_t(16 * std::max<int64_t>(1, (cop_rows(ta, m, k) + 1) * cop_cols(ta, m, k)) + 8)),
          b(size_t(16 * std::max<int64_t>(1, (cop_rows(tb, k, n) + 1) * cop_cols(tb, k, n)) + 8)) {
        g.transa = ta;
        g.transb = tb;
        g.m = m, g.n = n, g.k = k;
        g.lda = cop_rows(ta, m, k) + 1;
        g.ldb = cop_rows(tb, k, n) + 1;
        g.ldc = m + 1 + (m % 2);
        const std::vector<double> av = randoms(a.size() / 8, seed), bv = randoms(b.size() / 8, seed + 1);
        std::memcpy(a.data(), av.data(), a.size());
        std::memcpy(b.data(), bv.data(), b.size());
        g.a = a.as<double>() + 1;
        g.b = b.as<double>() + 1;
        c = randoms(size_t(2 * g.ldc * std::max<int64_t>(n, 1)), seed + 2);
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = m; i < g.ldc; ++i) c[size_t(2 * (i + g.ldc * j))] = c[size_t(2 * (i + g.ldc * j) + 1)] = 1e300;
    }
    static int64_t cop_rows(char t, int64_t r, int64_t cdim) { return qvr_test::cop_of(t) == cop::none ? r : cdim; }
    static int64_t cop_cols(char t, int64_t r, int64_t cdim) { return qvr_test::cop_of(t) == cop::none ? cdim : r; }

    // Runs the member on a copy of C and the model on another; compares all of C.
    ::testing::AssertionResult check(const member& mem, cx<double> alpha, cx<double> beta) {
        std::vector<double> got = c, want = c;
        cgemm_args<double> w = g;
        w.alpha = alpha, w.beta = beta, w.c = want.data();
        model(mem.k, w);
        const double al[2] = {alpha.re, alpha.im}, be[2] = {beta.re, beta.im};
        const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
        mem.fn(&g.transa, &g.transb, &m, &n, &k, al, g.a, &lda, g.b, &ldb, be, got.data(), &ldc);
        return qvr_test::same_values<double>(got.data(), want.data(), got.size(), qvr_test::nan_rule::any);
    }
};

constexpr char kOpts[] = {'N', 'T', 'C', 'n', 't', 'c'};

TEST(ZgemmUnpacked, EveryOptionPairMatchesTheMemberModel) {
    qvr_test::for_each_runnable(kMembers, [](const member& mem) {
        for (char ta : kOpts)
            for (char tb : kOpts)
                for (int64_t m : {1, 2, 3, 4, 5, 7})
                    for (int64_t k : {-2, 0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17}) {
                        const int64_t n = 1 + (m + k) % 3;
                        operands ops(ta, tb, m, n, k, uint32_t(31 * m + k + ta * 7 + tb));
                        const cx<double> alpha{0.5 + double(k % 3), -0.75};
                        const cx<double> beta = k % 2 ? cx<double>{-1.25, 0.5} : cx<double>{1.0, 0.0};
                        EXPECT_TRUE(ops.check(mem, alpha, beta))
                            << mem.name << " " << ta << tb << " m " << m << " n " << n << " k " << k;
                    }
    });
}

TEST(ZgemmUnpacked, LargerShapesMatchTheMemberModel) {
    struct shape {
        char ta, tb;
        int64_t m, n, k;
    };
    const shape shapes[] = {{'N', 'N', 37, 5, 70}, {'N', 'C', 9, 11, 33}, {'T', 'N', 14, 6, 67}, {'T', 'N', 15, 3, 64},
                            {'T', 'T', 13, 4, 41}, {'C', 'N', 11, 5, 39}, {'C', 'T', 9, 3, 29}, {'C', 'C', 7, 4, 26},
                            {'T', 'C', 17, 6, 23}};
    qvr_test::for_each_runnable(kMembers, [&](const member& mem) {
        for (const shape& s : shapes) {
            operands ops(s.ta, s.tb, s.m, s.n, s.k, uint32_t(s.m * s.n + s.k));
            EXPECT_TRUE(ops.check(mem, {1.5, 0.25}, {0.5, -2.0}))
                << mem.name << " " << s.ta << s.tb << " m " << s.m << " n " << s.n << " k " << s.k;
        }
    });
}

TEST(ZgemmUnpacked, ScalarCasesAndCContents) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const cx<double> alphas[] = {{0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {nan, 0.0}, {1.0, 0.5}};
    const cx<double> betas[] = {{0.0, 0.0}, {-0.0, -0.0}, {1.0, -0.0}, {1.0, 1e-30}, {0.0, 1.0}, {0.0, nan}};
    qvr_test::for_each_runnable(kMembers, [&](const member& mem) {
        for (const char* pair : {"NN", "TC", "TN", "CT"})
            for (const cx<double>& alpha : alphas)
                for (const cx<double>& beta : betas)
                    for (int64_t k : {0, 5}) {
                        operands ops(pair[0], pair[1], 3, 2, k, 9);
                        // NaN and Inf held in C, one part each.
                        ops.c[0] = nan, ops.c[3] = inf, ops.c[2 * ops.g.ldc + 1] = -inf;
                        EXPECT_TRUE(ops.check(mem, alpha, beta))
                            << mem.name << " " << pair << " k " << k << " alpha " << alpha.re << "," << alpha.im
                            << " beta " << beta.re << "," << beta.im;
                    }
    });
}

TEST(ZgemmUnpacked, BetaZeroClearsCAndNothingOutsideTheBlockIsTouched) {
    // With beta zero C may hold anything: it never reaches the result, in
    // either form; the padding rows keep their sentinel.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qvr_test::for_each_runnable(kMembers, [&](const member& mem) {
        for (const char* pair : {"NN", "NT", "TN", "TT", "CN", "CC", "TC"}) {
            operands ops(pair[0], pair[1], 5, 3, 6, 4);
            for (int64_t j = 0; j < 3; ++j)
                for (int64_t i = 0; i < 5; ++i) ops.c[size_t(2 * (i + ops.g.ldc * j))] = nan;
            std::vector<double> got = ops.c;
            const double al[2] = {1.0, 0.0}, be[2] = {0.0, -0.0};
            const qvr_int m = 5, n = 3, k = 6, lda = ops.g.lda, ldb = ops.g.ldb, ldc = ops.g.ldc;
            mem.fn(pair, pair + 1, &m, &n, &k, al, ops.g.a, &lda, ops.g.b, &ldb, be, got.data(), &ldc);
            for (int64_t j = 0; j < n; ++j)
                for (int64_t i = 0; i < ldc; ++i) {
                    const double* e = got.data() + 2 * (i + ldc * j);
                    if (i < m) EXPECT_FALSE(std::isnan(e[0]) || std::isnan(e[1])) << mem.name << " " << pair;
                    else EXPECT_TRUE(e[0] == 1e300 && e[1] == 1e300) << mem.name << " " << pair << " padding";
                }
        }
    });
}

TEST(ZgemmUnpacked, MembersAgreeWhereTheirSumsAreGroupedAlike) {
    // The update form and the conjugated-A dot forms add in the same order on
    // the baseline, sse42 and ssse3 members; (T, N) differs only on rows
    // 4 floor(m/4) .. 2 floor(m/2) - 1 and (T, T) on all rows but an odd
    // last one. The avx member differs in the update form from k = 8 on.
    const member& base = qvr_test::named(kMembers, "zgemm_unpacked_sse2");
    qvr_test::for_each_runnable(kMembers, [&](const member& mem) {
        for (const char* pair : {"NN", "NT", "NC", "TC", "CN", "CT", "CC", "TN"}) {
            const bool tn = std::string(pair) == "TN";
            const int64_t m = tn ? 4 : 7;  // (T, N) agrees on m = 4 (one group of four, no pair left over)
            if (mem.k == kind::avx && !(pair[0] == 'N' || std::string(pair) == "TC")) continue;
            operands ops(pair[0], pair[1], m, 3, mem.k == kind::avx ? 7 : 19, 21);
            std::vector<double> x = ops.c, y = ops.c;
            const double al[2] = {0.5, 1.5}, be[2] = {-0.5, 0.25};
            const qvr_int mm = m, n = 3, k = ops.g.k, lda = ops.g.lda, ldb = ops.g.ldb, ldc = ops.g.ldc;
            mem.fn(pair, pair + 1, &mm, &n, &k, al, ops.g.a, &lda, ops.g.b, &ldb, be, x.data(), &ldc);
            base.fn(pair, pair + 1, &mm, &n, &k, al, ops.g.a, &lda, ops.g.b, &ldb, be, y.data(), &ldc);
            EXPECT_TRUE(qvr_test::same_values<double>(x.data(), y.data(), x.size())) << mem.name << " " << pair;
        }
    });
}

}  // namespace
