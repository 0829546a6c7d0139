// The Hermitian tridiagonal-path kernels chemv_tridiag_<tag> (sse2 to avx2)
// and chetrd_hemv_<tag> (avx512, avx512m) against the element model of
// tridiag_model_complex.h: each order bit for bit, in both triangles, over
// the numbers of off-diagonal rows that reach every step and tail, n below
// m, every placement class; the unread triangle, the padding rows and the
// imaginary parts of the diagonal hold NaN throughout, so any read of them
// shows. The entry's beta step and empty problems, guard pages, more columns
// than rows, the reproducibility switch and the dispatcher (child processes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/chemv_tridiag.h"
#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/child_process.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "common/tridiag_model_complex.h"
#include "dispatch/cbwr.h"

namespace {

using qvr_test::htrd_path;
using qvr_test::htrd_variant;

using order_fn = void (*)(const char *, qvr_int, qvr_int, const float *, const float *, qvr_int, const float *,
                          float *);
using member_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                           const qvr_int *, const float *, const qvr_int *, const float *, float *, const qvr_int *,
                           qvr_len);

struct kernel {
    const char *tag;
    htrd_path path;
    order_fn columns;  // null on the AVX-512 paths (one order, the member)
    order_fn blocked;  // null where the fast order is the single-column one
    member_fn member;
};

const kernel kernels[] = {
    {"sse2", htrd_path::sse, qvr::chemv_tridiag_columns_sse2, nullptr, qvr::chemv_tridiag_sse2},
    {"ssse3", htrd_path::sse, qvr::chemv_tridiag_columns_ssse3, qvr::chemv_tridiag_blocked_ssse3,
     qvr::chemv_tridiag_ssse3},
    {"sse42", htrd_path::sse, qvr::chemv_tridiag_columns_sse42, qvr::chemv_tridiag_blocked_sse42,
     qvr::chemv_tridiag_sse42},
    {"avx", htrd_path::avx, qvr::chemv_tridiag_columns_avx, qvr::chemv_tridiag_blocked_avx, qvr::chemv_tridiag_avx},
    {"avx2", htrd_path::avx2, qvr::chemv_tridiag_columns_avx2, qvr::chemv_tridiag_blocked_avx2,
     qvr::chemv_tridiag_avx2},
    {"avx512m", htrd_path::avx512m, nullptr, nullptr, qvr::chetrd_hemv_avx512m},
    {"avx512", htrd_path::avx512, nullptr, nullptr, qvr::chetrd_hemv_avx512},
};

const qvr_int off_diagonal_rows[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33};
const float qnan = std::numeric_limits<float>::quiet_NaN();

// Floats at `shift` bytes past a 64-byte boundary (a multiple of 4).
struct placed {
    std::vector<float> store;
    float *data;
    placed(std::size_t count, std::size_t shift) : store(count + 32, qnan) {
        const auto a = reinterpret_cast<std::uintptr_t>(store.data());
        data = store.data() + ((64 - a % 64) % 64 + shift) / 4;
    }
};

struct values {
    uint64_t s;
    explicit values(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 7) {}
    float next() {  // full mantissas in [-1, 1)
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return float(int64_t(s >> 40) - (int64_t(1) << 23)) / float(int64_t(1) << 23);
    }
};

// A Hermitian problem of order m: the stored triangle at random, the other
// triangle, the rows below m and the imaginary diagonal NaN.
struct problem {
    bool upper;
    qvr_int m, lda;
    placed a, x, y;
    problem(bool up, qvr_int m_, qvr_int lda_, std::size_t sa, std::size_t sx, std::size_t sy, uint64_t seed)
        : upper(up), m(m_), lda(lda_), a(std::size_t(2 * lda_ * m_), sa), x(std::size_t(2 * m_), sx),
          y(std::size_t(2 * m_), sy) {
        values v(seed);
        for (qvr_int c = 0; c < m; ++c)
            for (qvr_int r = 0; r < lda; ++r) {
                float *e = a.data + 2 * (r + c * lda);
                const bool stored = r < m && (upper ? r <= c : r >= c);
                e[0] = stored ? v.next() : qnan;
                e[1] = stored && r != c ? v.next() : qnan;
            }
        for (qvr_int i = 0; i < 2 * m; ++i) x.data[i] = v.next();
        for (qvr_int i = 0; i < 2 * m; ++i) y.data[i] = v.next();
    }
    // Another placement of the same values.
    problem(const problem &p, qvr_int lda_, std::size_t sa, std::size_t sx, std::size_t sy)
        : upper(p.upper), m(p.m), lda(lda_), a(std::size_t(2 * lda_ * p.m), sa), x(std::size_t(2 * p.m), sx),
          y(std::size_t(2 * p.m), sy) {
        for (qvr_int c = 0; c < m; ++c)
            for (qvr_int r = 0; r < m; ++r)
                std::memcpy(a.data + 2 * (r + c * lda), p.a.data + 2 * (r + c * p.lda), 8);
        std::memcpy(x.data, p.x.data, 8 * m);
        std::memcpy(y.data, p.y.data, 8 * m);
    }
    const char *uplo() const { return upper ? "U" : "L"; }
    std::vector<float> y_copy() const { return std::vector<float>(y.data, y.data + 2 * m); }
};

const float alpha_general[2] = {0.81254613f, -0.36718217f};  // full mantissas

std::string where(const problem &p, qvr_int n) {
    return std::string(p.upper ? "upper" : "lower") + " m=" + std::to_string(p.m) + " n=" + std::to_string(n) +
           " lda=" + std::to_string(p.lda);
}

// The columns a problem visits: every m, and n below m.
std::vector<qvr_int> column_counts(qvr_int m) {
    std::vector<qvr_int> r = {m};
    for (qvr_int n : {qvr_int(1), qvr_int(3), qvr_int(4), qvr_int(5), m / 2, m - 1})
        if (n >= 1 && n < m && std::find(r.begin(), r.end(), n) == r.end()) r.push_back(n);
    return r;
}

// ------------------------------------------------------------ single column

TEST(ChemvTridiagColumns, MatchTheModelInBothTriangles) {
    qvr_test::for_each_runnable(kernels, [](const kernel &k) {
        if (!k.columns) return;
        for (bool upper : {true, false})
            for (qvr_int L : off_diagonal_rows) {
                const qvr_int m = L + 1;
                for (qvr_int n : column_counts(m)) {
                    problem p(upper, m, m + 1, 4, 12, 8, uint64_t(m * 31 + n));
                    std::vector<float> want = p.y_copy();
                    qvr_test::htrd_columns(k.path, upper, m, n, alpha_general, p.a.data, p.lda, p.x.data, want.data());
                    k.columns(p.uplo(), m, n, alpha_general, p.a.data, p.lda, p.x.data, p.y.data);
                    ASSERT_TRUE(qvr_test::same_values<float>(p.y.data, want.data(), std::size_t(2 * m))) << k.tag << " " << where(p, n);
                }
            }
    });
}

// Any placement and lda give the same bits, and the three SSE paths agree.
TEST(ChemvTridiagColumns, SameBitsAtAnyPlacementAndOnTheSsePaths) {
    struct place {
        qvr_int extra;
        std::size_t sa, sx, sy;
    };
    const place places[] = {{0, 0, 0, 0}, {1, 8, 8, 8}, {2, 4, 12, 0}, {3, 12, 4, 8}, {0, 8, 0, 4}};
    std::vector<std::vector<float>> sse_first;  // by case, from the first SSE path
    qvr_test::for_each_runnable(kernels, [&](const kernel &k) {
        if (!k.columns) return;
        std::size_t case_no = 0;
        for (bool upper : {true, false})
            for (qvr_int m : {qvr_int(6), qvr_int(13), qvr_int(34)}) {
                const problem base(upper, m, m, 0, 0, 0, uint64_t(m));
                std::vector<float> first;
                for (const place &pl : places) {
                    problem p(base, m + pl.extra, pl.sa, pl.sx, pl.sy);
                    k.columns(p.uplo(), m, m, alpha_general, p.a.data, p.lda, p.x.data, p.y.data);
                    if (first.empty()) first = p.y_copy();
                    else
                        ASSERT_TRUE(qvr_test::same_values<float>(p.y.data, first.data(), std::size_t(2 * m)))
                            << k.tag << " " << where(p, m);
                }
                if (k.path == htrd_path::sse) {
                    if (sse_first.size() <= case_no) sse_first.push_back(first);
                    else
                        EXPECT_TRUE(qvr_test::same_values<float>(first.data(), sse_first[case_no].data(),
                                                                 std::size_t(2 * m)))
                            << k.tag << " against the first SSE path, " << where(base, m);
                }
                ++case_no;
            }
    });
}

// ------------------------------------------------------------ blocked order

struct placement {
    const char *name;
    bool odd_lda;
    std::size_t sa, sx, sy;
    htrd_variant want;
    qvr_int lda(qvr_int m) const { return (m % 2 == 1) == odd_lda ? m + 2 : m + 1; }
};

const placement placements[] = {
    {"aligned", false, 0, 0, 0, htrd_variant::aligned},
    {"aligned 16 past 32", false, 16, 48, 16, htrd_variant::aligned},
    {"offset", false, 8, 24, 40, htrd_variant::offset},
    {"mixed", false, 0, 8, 0, htrd_variant::general},
    {"off 8 bytes", false, 4, 4, 4, htrd_variant::general},
    {"odd lda", true, 0, 0, 0, htrd_variant::general},
    {"odd lda offset", true, 8, 8, 8, htrd_variant::general},
};

TEST(ChemvTridiagBlocked, MatchTheModelPerVariant) {
    qvr_test::for_each_runnable(kernels, [](const kernel &k) {
        if (!k.blocked) return;
        for (const placement &pl : placements)
            for (bool upper : {true, false})
                for (qvr_int L : off_diagonal_rows) {
                    const qvr_int m = L + 1;
                    for (qvr_int n : column_counts(m)) {
                        problem p(upper, m, m, 0, 0, 0, uint64_t(m * 17 + n));
                        problem q(p, pl.lda(m), pl.sa, pl.sx, pl.sy);
                        ASSERT_EQ(pl.want, qvr_test::htrd_variant_of(q.a.data, q.lda, q.x.data, q.y.data)) << pl.name;
                        std::vector<float> want = q.y_copy();
                        qvr_test::htrd_blocked(k.path, pl.want, upper, m, n, alpha_general, q.a.data, q.lda, q.x.data,
                                               want.data());
                        k.blocked(q.uplo(), m, n, alpha_general, q.a.data, q.lda, q.x.data, q.y.data);
                        ASSERT_TRUE(qvr_test::same_values<float>(q.y.data, want.data(), std::size_t(2 * m)))
                            << k.tag << " " << pl.name << " " << where(q, n);
                    }
                }
    });
}

// Both orders lie within 2m*eps*(|alpha||A||x| + |y|) of the exact product.
TEST(ChemvTridiagOrders, WithinRoundingOfTheExactProduct) {
    qvr_test::for_each_runnable(kernels, [](const kernel &k) {
        for (bool upper : {true, false})
            for (qvr_int m : {qvr_int(9), qvr_int(33), qvr_int(70)})
                for (const placement &pl : placements) {
                    problem base(upper, m, m, 0, 0, 0, uint64_t(m + 5));
                    problem p(base, pl.lda(m), pl.sa, pl.sx, pl.sy);
                    std::vector<long double> ref(2 * m), bound(m);
                    qvr_test::htrd_reference(upper, m, m, alpha_general, p.a.data, p.lda, p.x.data, p.y.data, ref.data(),
                                             bound.data());
                    const float keep[2] = {1.0f, 0.0f};  // beta 1: y as it is
                    const qvr_int lda = p.lda, one = 1;
                    k.member(p.uplo(), &m, &m, alpha_general, p.a.data, &lda, p.x.data, &one, keep, p.y.data, &one, 1);
                    const long double tol = 2.0L * m * std::numeric_limits<float>::epsilon();
                    for (qvr_int i = 0; i < 2 * m; ++i)
                        ASSERT_LE(std::fabs((long double)p.y.data[i] - ref[i]), tol * bound[i / 2])
                            << k.tag << " " << pl.name << " " << where(p, m) << " part " << i;
                }
    });
}


// The dot orders of the worked examples, written out: x = (1, 0) makes each
// dot term conj(A(r, j)) exactly, alpha = 1, d = 0 and y = 0 leave the sum
// alone in y[j] of the one visited column (upper, j = L).
TEST(ChemvTridiagOrders, WorkedExamplesOfTheDotSum) {
    using terms = std::vector<float>;  // real parts; imaginary parts zero
    struct example {
        const char *name;
        htrd_path path;
        bool blocked;  // blocked order, offset variant, a leftover column
        qvr_int L;
        float (*sum)(const terms &);
    };
    const example examples[] = {
        {"sse L=6", htrd_path::sse, false, 6,
         [](const terms &c) { return ((((0.0f + c[0]) + c[2]) + ((0.0f + c[1]) + c[3])) + c[4]) + c[5]; }},
        {"avx L=10", htrd_path::avx, false, 10,
         [](const terms &c) {
             return (((((0.0f + c[0]) + c[4]) + ((0.0f + c[2]) + c[6])) + (((0.0f + c[1]) + c[5]) + ((0.0f + c[3]) + c[7]))) +
                     c[8]) + c[9];
         }},
        {"sse offset L=7", htrd_path::sse, true, 7,
         [](const terms &c) { return ((((c[0] + c[1]) + c[3]) + ((0.0f + c[2]) + c[4])) + c[5]) + c[6]; }},
        {"avx offset L=10", htrd_path::avx, true, 10,
         [](const terms &c) {
             return ((((c[0] + c[1]) + c[5]) + ((0.0f + c[3]) + c[7])) + (((0.0f + c[2]) + c[6]) + ((0.0f + c[4]) + c[8]))) +
                    c[9];
         }},
    };
    const float one[2] = {1.0f, 0.0f};
    qvr_test::for_each_runnable(kernels, [&](const kernel &k) {
        for (const example &e : examples) {
            const bool fits = k.path == e.path || (e.path == htrd_path::avx && k.path == htrd_path::avx2);
            if (!fits || (e.blocked && !k.blocked)) continue;
            const qvr_int m = e.L + 1, lda = m + (m % 2);
            int told_apart = 0;
            for (uint64_t seed = 1; seed <= 20; ++seed) {
                placed a(std::size_t(2 * lda * m), 8), x(std::size_t(2 * m), 8), y(std::size_t(2 * m), 8);
                values v(seed);
                terms c(e.L);
                for (qvr_int r = 0; r < e.L; ++r) {
                    c[r] = std::ldexp(v.next(), int(v.next() * 12.0f));
                    a.data[2 * (r + e.L * lda)] = c[r];
                    a.data[2 * (r + e.L * lda) + 1] = 0.0f;
                }
                a.data[2 * (e.L + e.L * lda)] = 0.0f;
                for (qvr_int r = 0; r < m; ++r) {
                    x.data[2 * r] = 1.0f;
                    x.data[2 * r + 1] = 0.0f;
                }
                std::memset(y.data, 0, 8 * m);
                (e.blocked ? k.blocked : k.columns)("U", m, 1, one, a.data, lda, x.data, y.data);
                const float want = e.sum(c);
                ASSERT_TRUE(qvr_test::same_bits(y.data[2 * e.L], want)) << k.tag << " " << e.name << " seed " << seed;
                float in_row_order = 0.0f;
                for (float t : c) in_row_order += t;
                told_apart += !qvr_test::same_bits(in_row_order, want);
            }
            EXPECT_GT(told_apart, 0) << e.name << ": the data cannot tell the order from the row order";
        }
    });
}

// ------------------------------------------------------------ the entry

// The order the member takes in this process.
void model_member(const kernel &k, const problem &p, qvr_int m, qvr_int n, const float *alpha, const float *beta,
                  float *y) {
    qvr_test::htrd_scale(k.path, m, beta, y);
    if (k.blocked && qvr::qvr_cbwr_query(1) == 1)
        qvr_test::htrd_blocked(k.path, qvr_test::htrd_variant_of(p.a.data, p.lda, p.x.data, p.y.data), p.upper, m, n,
                               alpha, p.a.data, p.lda, p.x.data, y);
    else qvr_test::htrd_columns(k.path, p.upper, m, n, alpha, p.a.data, p.lda, p.x.data, y);
}

TEST(ChemvTridiagMembers, BetaClassesAndTheOrderOfThisProcess) {
    const float inf = std::numeric_limits<float>::infinity();
    struct beta_case {
        const char *name;
        float beta[2];
        bool poison;  // inf and NaN in y, which the beta step must clear
    };
    const beta_case betas[] = {
        {"1", {1.0f, 0.0f}, false},      {"(1,-0)", {1.0f, -0.0f}, false}, {"0", {0.0f, 0.0f}, true},
        {"(-0,0)", {-0.0f, 0.0f}, true}, {"(0,-0)", {0.0f, -0.0f}, true},  {"general", {0.77130127f, -0.41293347f}, false},
        {"(2,0)", {2.0f, 0.0f}, false},
    };
    qvr_test::for_each_runnable(kernels, [&](const kernel &k) {
        for (const beta_case &bc : betas)
            for (bool upper : {true, false})
                for (qvr_int m : {qvr_int(1), qvr_int(2), qvr_int(5), qvr_int(9), qvr_int(16), qvr_int(17), qvr_int(40)})
                    for (qvr_int n : {m, (m + 1) / 2}) {
                        problem p(upper, m, m + 2, 8, 8, 8, uint64_t(m * 3 + n));
                        if (bc.poison) {
                            p.y.data[0] = inf;
                            p.y.data[2 * m - 1] = qnan;
                        }
                        std::vector<float> want = p.y_copy();
                        model_member(k, p, m, n, alpha_general, bc.beta, want.data());
                        const qvr_int lda = p.lda, incx = 3, incy = -2;
                        k.member(upper ? "Upper" : "Lower", &m, &n, alpha_general, p.a.data, &lda, p.x.data, &incx,
                                 bc.beta, p.y.data, &incy, 5);
                        ASSERT_TRUE(qvr_test::same_values<float>(p.y.data, want.data(), std::size_t(2 * m)))
                            << k.tag << " beta " << bc.name << " " << where(p, n);
                        if (bc.poison)
                            for (qvr_int i = 0; i < 2 * m; ++i) ASSERT_TRUE(std::isfinite(p.y.data[i])) << k.tag;
                    }
        // A NaN part of beta makes every element NaN.
        problem p(true, 7, 7, 0, 0, 0, 3);
        const float beta[2] = {0.5f, qnan};
        const qvr_int m = 7, one = 1;
        k.member("U", &m, &m, alpha_general, p.a.data, &m, p.x.data, &one, beta, p.y.data, &one, 1);
        for (qvr_int i = 0; i < 2 * m; ++i) ASSERT_TRUE(std::isnan(p.y.data[i])) << k.tag << " element " << i;
    });
}

// 'U' and 'u' select the upper triangle, every other character the lower.
TEST(ChemvTridiagMembers, TriangleFromTheFirstCharacter) {
    qvr_test::for_each_runnable(kernels, [](const kernel &k) {
        for (bool upper : {true, false}) {
            const qvr_int m = 11, one = 1;
            const float beta[2] = {0.0f, 0.0f};
            problem p(upper, m, m, 0, 0, 0, 21);
            k.member(upper ? "U" : "L", &m, &m, alpha_general, p.a.data, &m, p.x.data, &one, beta, p.y.data, &one, 1);
            const std::vector<float> want = p.y_copy();
            for (const char *text : upper ? std::vector<const char *>{"u", "Upper", "upper"}
                                          : std::vector<const char *>{"l", "Lower", "x", " "}) {
                std::memset(p.y.data, 0x7f, 8 * m);
                k.member(text, &m, &m, alpha_general, p.a.data, &m, p.x.data, &one, beta, p.y.data, &one,
                         std::strlen(text));
                ASSERT_TRUE(qvr_test::same_values<float>(p.y.data, want.data(), std::size_t(2 * m)))
                    << k.tag << " uplo \"" << text << "\"";
            }
        }
    });
}

// m or n below 1 read nothing and leave y alone, even with beta 0.
TEST(ChemvTridiagMembers, EmptyProblemsTouchNothing) {
    qvr_test::guarded_buffer fence(64, qvr_test::guarded_buffer::guard_after);
    const float *nothing = fence.as<const float>() + 16;  // the first byte of the guard page
    qvr_test::for_each_runnable(kernels, [&](const kernel &k) {
        const qvr_int sizes[][2] = {{0, 0}, {0, 3}, {3, 0}, {-1, 3}, {3, -2}, {-5, -5}};
        for (const auto &mn : sizes) {
            float y[6] = {qnan, 1.0f, -2.0f, 3.0f, 4.0f, qnan};
            float before[6];
            std::memcpy(before, y, sizeof y);
            const float beta[2] = {0.0f, 0.0f};
            const qvr_int lda = 3, one = 1;
            k.member("U", &mn[0], &mn[1], nothing, nothing, &lda, nothing, &one, beta, y, &one, 1);
            k.member("L", &mn[0], &mn[1], nothing, nothing, &lda, nothing, &one, beta, y, &one, 1);
            ASSERT_TRUE(qvr_test::same_values<float>(y, before, 6)) << k.tag << " m=" << mn[0] << " n=" << mn[1];
        }
    });
}

// Operands against guard pages: the members stay inside A (m columns of
// lda = m), x and y, also when told to visit more columns than m, which they
// visit as m.
TEST(ChemvTridiagMembers, GuardPagesAndMoreColumnsThanRows) {
    qvr_test::for_each_runnable(kernels, [](const kernel &k) {
        for (auto side : qvr_test::both_guard_sides)
            for (bool upper : {true, false})
                for (qvr_int m : {qvr_int(1), qvr_int(4), qvr_int(7), qvr_int(18), qvr_int(33)}) {
                    const problem base(upper, m, m, 0, 0, 0, uint64_t(m * 7));
                    qvr_test::guarded_buffer ga(std::size_t(8 * m * m), side), gx(std::size_t(8 * m), side),
                        gy(std::size_t(8 * m), side);
                    std::memcpy(ga.data(), base.a.data, std::size_t(8 * m * m));
                    std::memcpy(gx.data(), base.x.data, std::size_t(8 * m));
                    const float beta[2] = {0.5f, 0.25f};
                    const qvr_int one = 1;
                    std::vector<float> want;
                    for (qvr_int n : {m, m + 1, m + 4, 2 * m + 9}) {
                        std::memcpy(gy.data(), base.y.data, std::size_t(8 * m));
                        k.member(base.uplo(), &m, &n, alpha_general, ga.as<float>(), &m, gx.as<float>(), &one, beta,
                                 gy.as<float>(), &one, 1);
                        if (want.empty()) want.assign(gy.as<float>(), gy.as<float>() + 2 * m);
                        else
                            ASSERT_TRUE(qvr_test::same_values<float>(gy.data(), want.data(), std::size_t(2 * m)))
                                << k.tag << " " << where(base, n);
                    }
                    if (!k.blocked) continue;
                    for (qvr_int n : {m + 1, m + 5}) {  // the two orders on their own
                        std::memcpy(gy.data(), base.y.data, std::size_t(8 * m));
                        k.blocked(base.uplo(), m, n, alpha_general, ga.as<float>(), m, gx.as<float>(), gy.as<float>());
                        k.columns(base.uplo(), m, n, alpha_general, ga.as<float>(), m, gx.as<float>(), gy.as<float>());
                    }
                }
    });
}

// ------------------------------------------------------------ child processes

std::string probe(const std::vector<std::string> &args, const std::vector<qvr_test::env_var> &env) {
    const auto r = qvr_test::run_probe("chemv_tridiag", args, env);
    EXPECT_EQ(0, r.exit_code) << r.err;
    return r.out;
}

// QVR_CBWR unset (OFF): the fast order; any other setting: the single-column
// order (sse2: the single-column order always).
TEST(ChemvTridiagSetting, SwitchesTheOrder) {
    int run = 0;
    for (const char *tag : {"sse2", "ssse3", "sse42", "avx", "avx2"}) {
        if (!qvr_test::path_supported(tag)) continue;
        const std::string fast = std::string(tag) == "sse2" ? "single\n" : "fast\n";
        EXPECT_EQ(fast, probe({"order", tag}, {})) << tag;
        EXPECT_EQ("single\n", probe({"order", tag}, {{"QVR_CBWR", std::string("COMPATIBLE")}})) << tag;
        EXPECT_EQ("single\n", probe({"order", tag}, {{"QVR_CBWR", std::string("AUTO")}})) << tag;
        ++run;
    }
    if (run == 0) GTEST_SKIP() << "no path of these runs here";
}

// Through cgemv_trd_dispatch: the member of the selected index, in the order
// the setting picks.
TEST(ChemvTridiagDispatch, SelectionsReachTheirMembers) {
    auto tag_of_index = [](const std::string &type) -> const char * {
        if (type == "7") return "avx512";
        if (type == "8") return "avx512m";
        if (type == "6" || type == "5") return "avx2";
        if (type == "4") return "avx";
        if (type == "3") return "sse42";
        if (type == "2") return "ssse3";
        return "sse2";
    };
    int compared = 0;
    for (const qvr_test::dispatch_row &row : qvr_test::runnable_dispatch_rows()) {
        const char *tag = tag_of_index(row.cpu_type);
        if (!qvr_test::path_supported(tag)) continue;
        const auto env = qvr_test::dispatch_env(row);
        const std::string want = probe({"member", tag}, env);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(want, probe({"dispatch"}, env)) << qvr_test::describe(row);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no selection runs here";
    // The probe's calls tell the members apart.
    const std::vector<std::string> tags = qvr_test::runnable_paths();
    for (std::size_t i = 0; i + 1 < tags.size(); ++i)
        for (std::size_t j = i + 1; j < tags.size(); ++j) {
            if (tags[i] == "cnr" || tags[j] == "cnr") continue;
            if ((tags[i] == "sse42" && tags[j] == "ssse3") || (tags[i] == "ssse3" && tags[j] == "sse42")) continue;
            EXPECT_NE(probe({"member", tags[i]}, {}), probe({"member", tags[j]}, {})) << tags[i] << " " << tags[j];
        }
}

}  // namespace
