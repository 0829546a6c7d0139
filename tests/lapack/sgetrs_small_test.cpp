// The small single-precision LU solves of the SSE paths and of the many-core
// AVX-512 path against their scalar models, bit for bit, and the cases where
// their arithmetic shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/members.h"
#include "common/sgetrs_small_model.h"
#include "lapack/lapack_dispatch.h"

namespace {

using qvr_test::sgetrs_model::order;
using fn = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const qvr_int*, const qvr_int*, float*,
                    const qvr_int*, qvr_int*, qvr_len);
struct member {
    const char* tag;
    fn f;
    order o;
};
const member members[] = {{"sse2", &qvr::sgetrs_small_sse2, order::divided},
                          {"ssse3", &qvr::sgetrs_small_ssse3, order::divided},
                          {"sse42", &qvr::sgetrs_small_sse42, order::divided},
                          {"avx512m", &qvr::sgetrs_small_avx512m, order::quotient_step}};

uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}

float solve1(const member& m, char trans, qvr_int n, std::vector<float> a, std::vector<qvr_int> ipiv,
             std::vector<float>& b) {
    qvr_int info = -9, one = 1;
    m.f(&trans, &n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info, 1);
    EXPECT_EQ(info, 0);
    return b[0];
}

// Random factors (diagonal kept away from zero, some factor entries large so
// that roundings differ between orders), random pivots, every trans letter.
TEST(SgetrsSmall, MatchesModelBitForBit) {
    qvr_test::for_each_runnable(members, [](const member& m) {
        std::mt19937 gen(12345);
        std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
        for (qvr_int n = 1; n <= 40; n += (n < 12 ? 1 : 7))
            for (qvr_int nrhs = 1; nrhs <= 8; ++nrhs)
                for (const char trans : {'N', 'n', 'T', 't', 'C', 'c'}) {
                    SCOPED_TRACE(::testing::Message() << m.tag << " n " << n << " nrhs " << nrhs << " " << trans);
                    const qvr_int lda = n + 2, ldb = n + 1;
                    std::vector<float> a(static_cast<size_t>(lda * n));
                    for (float& v : a) v = dist(gen) * (gen() % 5 == 0 ? 1000.0f : 1.0f);
                    for (qvr_int i = 0; i < n; ++i) a[i + i * lda] = (gen() % 2 ? 1.0f : -1.0f) * (0.5f + std::fabs(dist(gen)));
                    std::vector<qvr_int> ipiv(static_cast<size_t>(n));
                    for (qvr_int i = 0; i < n; ++i) ipiv[i] = i + 1 + static_cast<qvr_int>(gen() % static_cast<uint32_t>(n - i));
                    std::vector<float> b(static_cast<size_t>(ldb * nrhs));
                    for (float& v : b) v = dist(gen);
                    std::vector<float> want = b;
                    const char up = static_cast<char>(trans & ~0x20);
                    qvr_test::sgetrs_model::solve(m.o, up, n, nrhs, a.data(), lda, ipiv.data(), want.data(), ldb);
                    const std::vector<float> a0 = a;
                    qvr_int info = -7;
                    m.f(&trans, &n, &nrhs, a.data(), &lda, ipiv.data(), b.data(), &ldb, &info, 1);
                    ASSERT_EQ(info, 0);
                    EXPECT_EQ(a, a0);
                    for (size_t k = 0; k < b.size(); ++k) ASSERT_EQ(bits(b[k]), bits(want[k])) << "entry " << k;
                }
    });
}

// Cases of the arithmetic itself, each against the value it must give.
TEST(SgetrsSmall, ArithmeticCases) {
    qvr_test::for_each_runnable(members, [](const member& m) {
        SCOPED_TRACE(m.tag);
        const bool qs = m.o == order::quotient_step;
        {  // 5/3 correctly rounded, below 5 times the rounded reciprocal of 3
            std::vector<float> b = {5.0f};
            EXPECT_EQ(solve1(m, 'N', 1, {3.0f}, {1}, b), 5.0f / 3.0f);
            EXPECT_LT(b[0], 5.0f * (1.0f / 3.0f));
        }
        {  // fused against unfused update
            std::vector<float> b = {1.0f + 0x1p-12f, 1.0f + 0x1p-11f};
            solve1(m, 'N', 2, {1.0f, 1.0f + 0x1p-12f, 0.0f, 1.0f}, {1, 2}, b);
            EXPECT_EQ(b[1], qs ? -0x1p-24f : 0.0f);
            EXPECT_EQ(b[0], 1.0f + 0x1p-12f);
        }
        {  // a zero b(2) times an infinite factor entry is not skipped
            std::vector<float> b = {1.0f, 0.0f};
            solve1(m, 'N', 2, {1.0f, 0.0f, INFINITY, 1.0f}, {1, 2}, b);
            EXPECT_TRUE(std::isnan(b[0]));
        }
        {  // zero pivot: a signed infinity, info stays 0
            std::vector<float> b = {1.0f, 1.0f, -2.0f};
            solve1(m, 'N', 3, {1, 0, 0, 0, 1, 0, 0, 0, -0.0f}, {1, 2, 3}, b);
            EXPECT_EQ(b[2], INFINITY);
        }
        {  // sign of a zero through the lane sums of order 8
            std::vector<float> a(64, 0.0f), b(8, 0.0f);
            for (int i = 0; i < 8; ++i) a[i * 9] = 1.0f;
            b[1] = -0.0f;
            solve1(m, 'T', 8, a, {1, 2, 3, 4, 5, 6, 7, 8}, b);
            EXPECT_EQ(std::signbit(b[1]), !qs);
        }
        {  // pivots: "N" exchanges before the solve, "T" after it
            std::vector<float> bn = {1.0f, 2.0f, 3.0f}, bt = bn;
            solve1(m, 'N', 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {3, 3, 3}, bn);
            solve1(m, 'T', 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {3, 3, 3}, bt);
            EXPECT_EQ(bn, (std::vector<float>{3.0f, 1.0f, 2.0f}));
            EXPECT_EQ(bt, (std::vector<float>{2.0f, 3.0f, 1.0f}));
        }
        if (qs) {  // a subnormal quotient is rounded twice, never by one division
            std::mt19937 gen(7);
            for (int k = 0; k < 2000; ++k) {
                const float v = std::ldexp(1.0f + static_cast<float>(gen() % 8388608) * 0x1p-23f, -130);
                const float d = 1.0f + static_cast<float>(gen() % 8388608) * 0x1p-23f;
                std::vector<float> b = {v};
                solve1(m, 'N', 1, {d}, {1}, b);
                ASSERT_EQ(bits(b[0]), bits(qvr_test::sgetrs_model::quotient_step(v, d)));
                ASSERT_LE(std::fabs(b[0] - v / d), 0x1p-149f);
            }
        }
    });
}

}  // namespace
