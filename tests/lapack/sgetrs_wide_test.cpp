// The small single-precision LU solves of the AVX, AVX2 and AVX-512 paths
// against scalar models of their operation orders, bit for bit: every order
// and number of right-hand sides from 1 to 8 with every trans letter, and the
// general loops at larger orders (the long dot products), each member called
// directly and through its dispatcher, B against a guard page with its
// padding rows watched. Then the values that tell the orders apart: fused
// against rounded products, the sign of a zero lane sum, the true quotient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/lapack_kit.h"
#include "common/members.h"
#include "lapack/lapack_dispatch.h"

namespace {

using namespace qvr_test::lapack;
using getrs_fn = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const qvr_int*, const qvr_int*,
                          float*, const qvr_int*, qvr_int*, qvr_len);

enum class order_rule { rounded, fused2, fused512 };

struct wide_member {
    const char* tag;
    int kind;  // the processor type whose dispatch index is the path's
    getrs_fn fn;
    order_rule rule;
};
const wide_member members[] = {{"avx512", 7, &qvr::sgetrs_small_avx512, order_rule::fused512},
                               {"avx2", 5, &qvr::sgetrs_small_avx2, order_rule::fused2},
                               {"avx", 4, &qvr::sgetrs_small_avx, order_rule::rounded}};

// ---------------------------------------------------------------------------
// Scalar model. x is one column, 1-based (x[0] unused); F(i, j) 1-based.

float fm(float a, float b, float c) { return std::fma(a, b, c); }
float mul(float a, float b) { return a * b; }

struct model {
    order_rule rule;
    const float* a;
    qvr_int lda, n;
    float F(qvr_int i, qvr_int j) const { return a[(i - 1) + (j - 1) * lda]; }
    float upd(float z, float x, float y) const { return rule == order_rule::rounded ? z - mul(x, y) : fm(-x, y, z); }

    // Sum of -u_k x_k over 16 lanes (term t in lane t mod 16, blocks of 32 in
    // two accumulators), reduced by halves.
    static float lanes(const std::vector<float>& u, const std::vector<float>& x) {
        const size_t m = u.size();
        float v[16] = {}, w[16] = {};
        size_t k = 0;
        if (m >= 32) {
            for (; k + 32 <= m; k += 32)
                for (int l = 0; l < 16; ++l) {
                    v[l] = fm(-u[k + l], x[k + l], v[l]);
                    w[l] = fm(-u[k + 16 + l], x[k + 16 + l], w[l]);
                }
            for (int l = 0; l < 16; ++l) v[l] = v[l] + w[l];
        }
        for (; k < m; ++k) v[k % 16] = fm(-u[k], x[k], v[k % 16]);
        for (int h = 8; h >= 1; h /= 2)
            for (int l = 0; l < h; ++l) v[l] = v[l] + v[l + h];
        return v[0];
    }
    // z minus the dot product (AVX, AVX2 general transposed loops).
    float dot(float z, const std::vector<float>& u, const std::vector<float>& x) const {
        const size_t m = u.size();
        if (m < 16) {
            for (size_t k = 0; k < m; ++k) z = z - mul(u[k], x[k]);
            return z;
        }
        float s[16] = {};
        s[0] = z;
        size_t k = 0;
        for (; k + 16 <= m; k += 16)
            for (int l = 0; l < 16; ++l)
                s[l] = rule == order_rule::rounded ? s[l] - mul(u[k + l], x[k + l]) : fm(-u[k + l], x[k + l], s[l]);
        for (int l = 0; l < 8; ++l) s[l] = s[l] + s[l + 8];
        for (int l = 0; l < 4; ++l) s[l] = s[l] + s[l + 4];
        float v = (s[0] + s[2]) + (s[1] + s[3]);
        for (; k < m; ++k) v = v - mul(u[k], x[k]);
        return v;
    }

    void solve_n(float* x) const {
        const bool two = rule == order_rule::fused2, wide = rule != order_rule::rounded;
        for (qvr_int i = 2; i <= n; ++i) {
            if (two && n >= 5 && n <= 7 && i == 4)
                x[4] = fm(-F(4, 1), x[1], -fm(F(4, 2), x[2], fm(F(4, 3), x[3], -x[4])));
            else if (two && (n == 6 || n == 7) && i == 5)
                x[5] = fm(-F(5, 1), x[1], x[5]) - fm(F(5, 2), x[2], fm(F(5, 3), x[3], mul(F(5, 4), x[4])));
            else if (two && n == 7 && i == 6)
                x[6] = fm(-F(6, 1), x[1],
                          -fm(F(6, 2), x[2], fm(F(6, 3), x[3], fm(F(6, 4), x[4], fm(F(6, 5), x[5], -x[6])))));
            else if (wide && n == 7 && i == 7) {
                const float e = fm(F(7, 1), x[1], fm(F(7, 3), x[3], mul(F(7, 5), x[5])));
                const float o = fm(F(7, 2), x[2], fm(F(7, 4), x[4], fm(F(7, 6), x[6], -x[7])));
                x[7] = (-e) - o;
            } else
                for (qvr_int j = 1; j < i; ++j) x[i] = upd(x[i], F(i, j), x[j]);
        }
        for (qvr_int i = n; i >= 1; --i) {
            for (qvr_int j = n; j > i; --j) x[i] = upd(x[i], F(i, j), x[j]);
            x[i] = x[i] / F(i, i);
        }
    }

    void solve_t(float* x) const {
        const bool two = rule == order_rule::fused2, five12 = rule == order_rule::fused512;
        const bool wide = two || five12;
        for (qvr_int i = 1; i <= n; ++i) {
            if (n >= 8) {
                std::vector<float> u, y;
                for (qvr_int k = 1; k < i; ++k) u.push_back(F(k, i)), y.push_back(x[k]);
                if (five12) x[i] = (i == 1 ? x[1] : lanes(u, y) + x[i]) / F(i, i);
                else x[i] = dot(x[i], u, y) / F(i, i);
            } else if (wide && i == 5) {
                const float p = fm(F(1, 5), x[1], fm(F(3, 5), x[3], -x[5]));
                const float r = fm(F(2, 5), x[2], mul(F(4, 5), x[4]));
                x[5] = ((-p) - r) / F(5, 5);
            } else if (two && n == 7 && i == 7) {
                const float e = fm(F(1, 7), x[1], fm(F(3, 7), x[3], mul(F(5, 7), x[5])));
                const float o = fm(F(2, 7), x[2], fm(F(4, 7), x[4], fm(F(6, 7), x[6], -x[7])));
                x[7] = ((-e) - o) / F(7, 7);
            } else if (five12 && n == 7 && i == 7) {
                float p[5];
                for (int k = 1; k <= 4; ++k) p[k] = -mul(F(k, 7), x[k]);
                const float s = (p[1] + p[3]) + (p[2] + p[4]);
                const float pp = fm(F(5, 7), x[5], -s), r = fm(F(6, 7), x[6], -x[7]);
                x[7] = ((-pp) - r) / F(7, 7);
            } else {
                for (qvr_int k = 1; k < i; ++k) x[i] = upd(x[i], F(k, i), x[k]);
                x[i] = x[i] / F(i, i);
            }
        }
        for (qvr_int i = n - 1; i >= 1; --i) {
            if (n >= 8) {
                std::vector<float> u, y;
                for (qvr_int k = i + 1; k <= n; ++k) u.push_back(F(k, i)), y.push_back(x[k]);
                x[i] = five12 ? lanes(u, y) + x[i] : dot(x[i], u, y);
            } else if (two && n == 7 && i == 1) {
                const float e = fm(F(7, 1), x[7], fm(F(5, 1), x[5], mul(F(3, 1), x[3])));
                const float o = fm(F(6, 1), x[6], fm(F(4, 1), x[4], fm(F(2, 1), x[2], -x[1])));
                x[1] = (-e) - o;
            } else if (five12 && n == 7 && i == 1) {
                float p[6];
                for (int k = 2; k <= 5; ++k) p[k] = -mul(F(k, 1), x[k]);
                const float s = (p[2] + p[4]) + (p[3] + p[5]);
                const float pp = fm(F(7, 1), x[7], -s), r = fm(F(6, 1), x[6], -x[1]);
                x[1] = (-pp) - r;
            } else
                for (qvr_int k = i + 1; k <= n; ++k) x[i] = upd(x[i], F(k, i), x[k]);
        }
    }

    // The whole solve of valid arguments.
    void run(char trans, qvr_int nrhs, const qvr_int* ipiv, float* b, qvr_int ldb) const {
        const bool notrans = (trans & 0xDF) == 'N';
        for (qvr_int c = 0; c < nrhs; ++c) {
            std::vector<float> x(static_cast<size_t>(n) + 1);
            float* col = b + c * ldb;
            if (notrans)
                for (qvr_int i = 0; i < n; ++i) std::swap(col[i], col[ipiv[i] - 1]);
            for (qvr_int i = 0; i < n; ++i) x[i + 1] = col[i];
            if (notrans) solve_n(x.data());
            else solve_t(x.data());
            for (qvr_int i = 0; i < n; ++i) col[i] = x[i + 1];
            if (!notrans)
                for (qvr_int i = n - 1; i >= 0; --i) std::swap(col[i], col[ipiv[i] - 1]);
        }
    }
};

// Factors of a random matrix by a long-double LU (so the pivots are real
// interchanges), and a random B.
struct system_case {
    qvr_int n, nrhs, lda, ldb;
    matrix<float> lu, b;
    std::vector<qvr_int> ipiv;
};
system_case make_case(qvr_int n, qvr_int nrhs, uint64_t seed) {
    system_case s{n, nrhs, n + 2, n + 3, random_matrix<float>(n, n, n + 2, seed),
                  random_matrix<float>(n, nrhs, n + 3, seed + 7), std::vector<qvr_int>(static_cast<size_t>(n))};
    qvr_int info = 0;
    if (n <= 16) qvr::sgetrf_small_dispatch(&n, &n, raw(s.lu.ptr()), &s.lda, s.ipiv.data(), &info);
    if (n > 16 || info != 0) {
        // Orders beyond the small LU: a diagonally heavy matrix, pivots scattered by hand.
        for (qvr_int i = 0; i < n; ++i) {
            s.lu(i, i) = 2.0f + s.lu(i, i);
            s.ipiv[static_cast<size_t>(i)] = i + (i * 5 + 3) % (n - i);
        }
    }
    return s;
}

void expect_model(const wide_member& mb, getrs_fn fn, char trans, const system_case& s) {
    SCOPED_TRACE(::testing::Message() << mb.tag << " " << trans << " n " << s.n << " nrhs " << s.nrhs);
    guarded_matrix<float> got(s.b);
    matrix<float> want = s.b;
    qvr_int info = -9;
    fn(&trans, &s.n, &s.nrhs, s.lu.ptr(), &s.lda, s.ipiv.data(), got.ptr(), &s.ldb, &info, 1);
    model{mb.rule, s.lu.ptr(), s.lda, s.n}.run(trans, s.nrhs, s.ipiv.data(), want.ptr(), s.ldb);
    EXPECT_EQ(info, 0);
    const matrix<float> g = got.copy();
    for (qvr_int j = 0; j < s.nrhs; ++j)
        for (qvr_int i = 0; i < s.ldb; ++i)
            if (std::memcmp(&g(i, j), &want(i, j), sizeof(float)) != 0) {
                ADD_FAILURE() << "b(" << i << ", " << j << ") is " << g(i, j) << ", the model gives " << want(i, j);
                return;
            }
}

TEST(SgetrsWide, MembersMatchTheirModels) {
    qvr_test::for_each_runnable(members, [](const wide_member& mb) {
        for (qvr_int n = 1; n <= 8; ++n)
            for (qvr_int nrhs = 1; nrhs <= 8; ++nrhs) {
                const system_case s = make_case(n, nrhs, 100 * n + nrhs);
                for (const char trans : {'N', 'n', 'T', 't', 'C', 'c'}) expect_model(mb, mb.fn, trans, s);
                if (::testing::Test::HasFailure()) return;
            }
        // The general loops beyond the solve front's orders: dot products
        // across 16 and 32 terms, column updates across 16 rows and a tail.
        for (const qvr_int n : {9, 15, 16, 17, 20, 31, 33, 34, 40, 70})
            for (const char trans : {'N', 'T'}) expect_model(mb, mb.fn, trans, make_case(n, 2, 7 * n));
    });
}

TEST(SgetrsWide, DispatcherReachesThePathsMember) {
    qvr_test::for_each_runnable(members, [](const wide_member& mb) {
        forced_path path(mb.kind);
        for (const qvr_int n : {1, 5, 7, 8})
            for (const char trans : {'N', 'T'}) expect_model(mb, &qvr::sgetrs_small_dispatch, trans, make_case(n, 3, n));
    });
}

void call(getrs_fn fn, char trans, qvr_int n, float* a, qvr_int* ipiv, float* b) {
    qvr_int one = 1, info = -1;
    fn(&trans, &n, &one, a, &n, ipiv, b, &n, &info, 1);
    EXPECT_EQ(info, 0);
}

// Values that separate the orders.
TEST(SgetrsWide, FusedAgainstRoundedAndSignedZeros) {
    qvr_test::for_each_runnable(members, [](const wide_member& mb) {
        SCOPED_TRACE(mb.tag);
        // The true quotient 5/3, not 5 times a rounded 1/3.
        {
            float a = 3, b = 5;
            qvr_int ipiv = 1;
            call(mb.fn, 'N', 1, &a, &ipiv, &b);
            EXPECT_EQ(b, 5.0f / 3.0f);
            ASSERT_NE(5.0f / 3.0f, 5.0f * (1.0f / 3.0f));
        }
        // b(2) - l(2,1) b(1) with l = b(1) = 1 + 2^-12, b(2) = 1 + 2^-11: the
        // rounded product cancels to +0, the fused one leaves -2^-24.
        {
            float a[4] = {1, 1 + 0x1p-12f, 0, 1}, b[2] = {1 + 0x1p-12f, 1 + 0x1p-11f};
            qvr_int ipiv[2] = {1, 2};
            call(mb.fn, 'N', 2, a, ipiv, b);
            EXPECT_EQ(b[0], 1 + 0x1p-12f);
            if (mb.rule == order_rule::rounded) EXPECT_TRUE(b[1] == 0 && !std::signbit(b[1])) << b[1];
            else EXPECT_EQ(b[1], -0x1p-24f);
        }
        // n = 8, "T", identity: b(2) = -0 meets a lane sum of +0 on AVX-512.
        {
            std::vector<float> a(64, 0.0f), b(8, 1.0f);
            for (int i = 0; i < 8; ++i) a[static_cast<size_t>(9 * i)] = 1;
            qvr_int ipiv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            b[0] = +0.0f;
            b[1] = -0.0f;
            call(mb.fn, 'T', 8, a.data(), ipiv, b.data());
            EXPECT_EQ(b[1], 0.0f);
            EXPECT_EQ(std::signbit(b[1]), mb.rule != order_rule::fused512);
        }
    });
}

// "T", n = 8 on AVX2 keeps the rounded order: bit-identical to the AVX member.
TEST(SgetrsWide, TransposedOrderEightOnAvx2IsUnfused) {
    qvr_test::for_each_runnable(members, [](const wide_member& mb) {
        if (mb.rule != order_rule::fused2) return;
        const system_case s = make_case(8, 4, 99);
        matrix<float> x2 = s.b, x1 = s.b;
        qvr_int info = 0;
        for (const char t : {'T', 'c'}) {
            mb.fn(&t, &s.n, &s.nrhs, s.lu.ptr(), &s.lda, s.ipiv.data(), x2.ptr(), &s.ldb, &info, 1);
            model{order_rule::rounded, s.lu.ptr(), s.lda, s.n}.run(t, s.nrhs, s.ipiv.data(), x1.ptr(), s.ldb);
            EXPECT_EQ(0, std::memcmp(x1.ptr(), x2.ptr(), sizeof(float) * static_cast<size_t>(s.ldb * s.nrhs)));
        }
    });
}

}  // namespace
