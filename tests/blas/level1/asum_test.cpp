// Absolute sums (scasum and the unit-stride single kernels it hands 2n reals
// to): every member of every path against a scalar model of its own partial
// sums and order of combination, bit for bit, over counts, increments and byte
// offsets; reads that stay within the vector; results that do not depend on
// the address where the order does not; NaN and infinity.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "blas/level1/axpy.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "blas/level1/level1_dispatch.h"

namespace {

using qvr_test::addr;
using qvr_test::at;
using qvr_test::span;
using qvr_test::vector_place;
using placed = qvr_test::placed_vector<float>;

// Any NaN matches any NaN.
bool same(float a, float b) { return qvr_test::same_bits(a, b, qvr_test::nan_rule::any); }

float draw(std::mt19937& rng) {
    std::uniform_real_distribution<float> mant(1.0f, 2.0f);
    std::uniform_int_distribution<int> ex(-6, 6);
    const float v = std::ldexp(mant(rng), ex(rng));
    return (rng() & 1) ? -v : v;
}

// ===========================================================================
// Models of the unit-stride kernels over m reals (x aligned copy, xa the
// address the member saw).

using unit_model = float (*)(qvr_int, const float*, uintptr_t);

// Four 4-lane sums, groups to A0 A1 A2 A3 A0 A1 A2 A3 over 32, then 16, 8, 4,
// singles to lane 0 of A0; Peel adds singles to lane 0 of A0 until the address
// is 16-byte aligned; fold ((A0 + A1) + A2) + A3, then (v0+v2)+(v1+v3) or
// with Adjacent (v0+v1)+(v2+v3).
template <bool Peel, bool Adjacent> float model_unit_sse(qvr_int m, const float* x, uintptr_t xa) {
    if (m < 1) return 0.0f;
    float A[4][4] = {};
    qvr_int i = 0;
    auto single = [&] { A[0][0] = A[0][0] + std::fabs(x[i++]); };
    auto grp = [&](int k) {
        for (int l = 0; l < 4; ++l) A[k][l] = A[k][l] + std::fabs(x[i + l]);
        i += 4;
    };
    if (Peel) {
        while (i < m && (xa + 4 * uintptr_t(i)) % 16) single();
        if (i == m) return A[0][0];
    }
    while (m - i >= 32)
        for (int g = 0; g < 8; ++g) grp(g % 4);
    if (m - i >= 16)
        for (int g = 0; g < 4; ++g) grp(g);
    if (m - i >= 8) {
        grp(0);
        grp(1);
    }
    if (m - i >= 4) grp(0);
    while (i < m) single();
    float v[4];
    for (int l = 0; l < 4; ++l) v[l] = ((A[0][l] + A[1][l]) + A[2][l]) + A[3][l];
    return Adjacent ? (v[0] + v[1]) + (v[2] + v[3]) : (v[0] + v[2]) + (v[1] + v[3]);
}

// AVX and SSE4.2: blocks of 32, A_k += reals 4k.., then 16 + 4k..; groups of
// four to A0; fold (A0 + A1) + (A2 + A3), (v0 + v1) + (v2 + v3); the last
// m mod 4 added in order.
float model_unit_4lane(qvr_int m, const float* x, uintptr_t) {
    if (m < 1) return 0.0f;
    float A[4][4] = {};
    qvr_int i = 0;
    for (; m - i >= 32; i += 32)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l) {
                A[k][l] = A[k][l] + std::fabs(x[i + 4 * k + l]);
                A[k][l] = A[k][l] + std::fabs(x[i + 16 + 4 * k + l]);
            }
    for (; m - i >= 4; i += 4)
        for (int l = 0; l < 4; ++l) A[0][l] = A[0][l] + std::fabs(x[i + l]);
    float v[4];
    for (int l = 0; l < 4; ++l) v[l] = (A[0][l] + A[1][l]) + (A[2][l] + A[3][l]);
    float r = (v[0] + v[1]) + (v[2] + v[3]);
    for (; i < m; ++i) r = r + std::fabs(x[i]);
    return r;
}

// AVX2: blocks of 64, A_k += (reals 8k.. + reals 32 + 8k..); 32, 16, 8 by the
// bits of m; the masked rest into A0; fold (A0 + A1) + (A2 + A3) and
// ((v0 + v1) + (v4 + v5)) + ((v2 + v3) + (v6 + v7)).
float model_unit_avx2(qvr_int m, const float* x, uintptr_t) {
    if (m < 1) return 0.0f;
    float A[4][8] = {};
    qvr_int i = 0;
    auto add = [&](int k, qvr_int at, int lanes) {
        for (int l = 0; l < lanes; ++l) A[k][l] = A[k][l] + std::fabs(x[at + l]);
    };
    for (; m - i >= 64; i += 64)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 8; ++l)
                A[k][l] = A[k][l] + (std::fabs(x[i + 8 * k + l]) + std::fabs(x[i + 32 + 8 * k + l]));
    if (m & 32) {
        for (int k = 0; k < 4; ++k) add(k, i + 8 * k, 8);
        i += 32;
    }
    if (m & 16) {
        add(0, i, 8);
        add(1, i + 8, 8);
        i += 16;
    }
    if (m & 8) {
        add(0, i, 8);
        i += 8;
    }
    add(0, i, int(m & 7));
    float v[8];
    for (int l = 0; l < 8; ++l) v[l] = (A[0][l] + A[1][l]) + (A[2][l] + A[3][l]);
    return ((v[0] + v[1]) + (v[4] + v[5])) + ((v[2] + v[3]) + (v[6] + v[7]));
}

// AVX-512: blocks of 64, 16 to each sum; 32 (A0, A1), 16 (A0); masked rest to
// A0; fold (A0 + A1) + (A2 + A3), halves, quarters, (w0 + w1) + (w2 + w3).
float model_unit_avx512(qvr_int m, const float* x, uintptr_t) {
    if (m < 1) return 0.0f;
    float A[4][16] = {};
    qvr_int i = 0;
    auto add = [&](int k, qvr_int at, int lanes) {
        for (int l = 0; l < lanes; ++l) A[k][l] = A[k][l] + std::fabs(x[at + l]);
    };
    for (; m - i >= 64; i += 64)
        for (int k = 0; k < 4; ++k) add(k, i + 16 * k, 16);
    if (m & 32) {
        add(0, i, 16);
        add(1, i + 16, 16);
        i += 32;
    }
    if (m & 16) {
        add(0, i, 16);
        i += 16;
    }
    add(0, i, int(m & 15));
    float v[16], u[8], w[4];
    for (int l = 0; l < 16; ++l) v[l] = (A[0][l] + A[1][l]) + (A[2][l] + A[3][l]);
    for (int l = 0; l < 8; ++l) u[l] = v[l] + v[l + 8];
    for (int l = 0; l < 4; ++l) w[l] = u[l] + u[l + 4];
    return (w[0] + w[1]) + (w[2] + w[3]);
}

// ===========================================================================
// Models of the strided scasum bodies (element k of the walk, t = |re| + |im|).

using strided_model = float (*)(qvr_int, const float*, qvr_int);

float t_of(qvr_int n, const float* x, qvr_int incx, qvr_int k) {
    const float* e = x + 2 * at(n, incx, k);
    return std::fabs(e[0]) + std::fabs(e[1]);
}

float model_strided_pairs(qvr_int n, const float* x, qvr_int incx) {
    float e = 0.0f, o = 0.0f;
    qvr_int k = 0;
    for (; k + 1 < n; k += 2) {
        e = e + t_of(n, x, incx, k);
        o = o + t_of(n, x, incx, k + 1);
    }
    float s = e + o;
    if (n % 2) s = s + t_of(n, x, incx, n - 1);
    return s;
}

float model_strided_4lane(qvr_int n, const float* x, qvr_int incx) {
    float r = 0.0f;
    qvr_int k = 0;
    if (n >= 8) {
        float A[4] = {}, B[4] = {};
        for (; n - k >= 8; k += 8)
            for (int l = 0; l < 4; ++l) {
                A[l] = A[l] + t_of(n, x, incx, k + l);
                B[l] = B[l] + t_of(n, x, incx, k + 4 + l);
            }
        float v[4];
        for (int l = 0; l < 4; ++l) v[l] = A[l] + B[l];
        r = (v[0] + v[2]) + (v[1] + v[3]);
    }
    for (; k < n; ++k) r = r + t_of(n, x, incx, k);
    return r;
}

float fold8(const float* v) { return ((v[0] + v[4]) + (v[2] + v[6])) + ((v[1] + v[5]) + (v[3] + v[7])); }

float model_strided_avx(qvr_int n, const float* x, qvr_int incx) {
    float r = 0.0f;
    qvr_int k = 0;
    if (n >= 16) {
        float A[8] = {}, B[8] = {}, v[8];
        for (; n - k >= 16; k += 16)
            for (int l = 0; l < 8; ++l) {
                A[l] = A[l] + t_of(n, x, incx, k + l);
                B[l] = B[l] + t_of(n, x, incx, k + 8 + l);
            }
        for (int l = 0; l < 8; ++l) v[l] = A[l] + B[l];
        r = fold8(v);
    }
    if (n - k >= 8) {
        float C[8] = {r, 0, 0, 0, 0, 0, 0, 0};
        for (int l = 0; l < 8; ++l) C[l] = C[l] + t_of(n, x, incx, k + l);
        r = fold8(C);
        k += 8;
    }
    for (; k < n; ++k) r = r + t_of(n, x, incx, k);
    return r;
}

template <bool ManyCore> float model_strided_avx512(qvr_int n, const float* x, qvr_int incx) {
    float A[16] = {}, B[16] = {};
    qvr_int k = 0;
    for (; n - k >= 32; k += 32)
        for (int l = 0; l < 16; ++l) {
            A[l] = A[l] + t_of(n, x, incx, k + l);
            B[l] = B[l] + t_of(n, x, incx, k + 16 + l);
        }
    for (int l = 0; l < 16; ++l) A[l] = A[l] + B[l];
    for (; k < n; k += 16)
        for (int l = 0; l < 16; ++l) A[l] = A[l] + (k + l < n ? t_of(n, x, incx, k + l) : 0.0f);
    float s[8];
    for (int l = 0; l < 8; ++l) s[l] = A[l] + A[l + 8];
    if (ManyCore) return ((s[0] + s[6]) + (s[2] + s[4])) + ((s[1] + s[7]) + (s[3] + s[5]));
    float w[4];
    for (int l = 0; l < 4; ++l) w[l] = s[l] + s[l + 4];
    return (w[0] + w[2]) + (w[1] + w[3]);
}

// ===========================================================================
// Member table: each path's scasum with its unit kernel.

using scasum_fn = float (*)(const qvr_int*, const float*, const qvr_int*);

struct member {
    const char* tag;
    scasum_fn scasum;
    scasum_fn unit;
    unit_model unit_m;
    strided_model strided_m;
    bool unit_address_free;  // the unit kernel's order never depends on the address
};

void PrintTo(const member& m, std::ostream* os) { *os << "scasum_" << m.tag; }

const member members[] = {
    {"avx512", qvr::scasum_avx512, qvr::sasum_unit_avx512, model_unit_avx512, model_strided_avx512<false>, true},
    {"avx512m", qvr::scasum_avx512m, qvr::sasum_unit_avx512m, model_unit_avx512, model_strided_avx512<true>, true},
    {"avx2", qvr::scasum_avx2, qvr::sasum_unit_avx2, model_unit_avx2, model_strided_4lane, true},
    {"avx", qvr::scasum_avx, qvr::sasum_unit_avx, model_unit_4lane, model_strided_avx, true},
    {"sse42", qvr::scasum_sse42, qvr::sasum_unit_sse42, model_unit_4lane, model_strided_4lane, true},
    {"ssse3", qvr::scasum_ssse3, qvr::sasum_unit_ssse3, model_unit_sse<true, true>, model_strided_pairs, false},
    {"sse2", qvr::scasum_sse2, qvr::sasum_unit_sse2, model_unit_sse<true, false>, model_strided_pairs, false},
    {"cnr", qvr::scasum_cnr, qvr::sasum_unit_cnr, model_unit_sse<false, false>, model_strided_pairs, true},
};

float model_scasum(const member& m, qvr_int n, const float* x, qvr_int incx, uintptr_t xa) {
    if (n < 1) return 0.0f;
    if (incx == 1) return m.unit_m(2 * n, x, xa);
    return m.strided_m(n, x, incx);
}

const qvr_int counts[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 3751, 5000};
const qvr_int increments[] = {1, -1, 0, 2, -3, 5};
const int offsets[] = {0, 4, 8, 12};

class AsumMember : public ::testing::TestWithParam<member> {};

// Unit kernels over m reals at every offset (2 bytes included: no alignment
// of the values at all).
TEST_P(AsumMember, UnitKernelMatchesItsOrderBitForBit) {
    const member& m = GetParam();
    QVR_REQUIRE_PATH(m.tag);
    std::mt19937 rng(7);
    const qvr_int one = 1;
    for (qvr_int len : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 96, 97, 127, 128, 129,
                        1000, 4099})
        for (int off : {0, 2, 4, 8, 12}) {
            placed x(len, 1, 1, vector_place::at_offset(off), 0.0f);
            x.fill_walk([&] { return draw(rng); });
            const std::vector<float> c = x.copy();
            const float got = m.unit(&len, x.data(), &one);
            const float want = m.unit_m(len, c.data(), addr(x.data()));
            ASSERT_TRUE(same(got, want)) << m.tag << " m=" << len << " x+" << off << " got " << got << " want " << want;
        }
}

TEST_P(AsumMember, ScasumMatchesItsOrderBitForBit) {
    const member& m = GetParam();
    QVR_REQUIRE_PATH(m.tag);
    std::mt19937 rng(9);
    for (qvr_int n : counts)
        for (qvr_int inc : increments)
            for (int off : offsets) {
                // Values off the walk are NaN: a stray read shows.
                placed x(n, inc, 2, vector_place::at_offset(off), std::numeric_limits<float>::quiet_NaN());
                x.fill_walk([&] { return draw(rng); });
                const std::vector<float> c = x.copy();
                const float got = m.scasum(&n, x.data(), &inc);
                const float want = model_scasum(m, n, c.data(), inc, addr(x.data()));
                ASSERT_TRUE(same(got, want))
                    << m.tag << " n=" << n << " incx=" << inc << " x+" << off << " got " << got << " want " << want;
            }
}

TEST_P(AsumMember, EmptyCountIsZeroAndReadsNothing) {
    const member& m = GetParam();
    QVR_REQUIRE_PATH(m.tag);
    const qvr_int one = 1, two = 2;
    for (qvr_int n : {qvr_int(0), qvr_int(-3)}) {
        EXPECT_TRUE(same(m.scasum(&n, nullptr, &one), 0.0f));
        EXPECT_TRUE(same(m.scasum(&n, nullptr, &two), 0.0f));
        EXPECT_TRUE(same(m.unit(&n, nullptr, &one), 0.0f));
    }
}

TEST_P(AsumMember, StaysWithinItsElements) {
    const member& m = GetParam();
    QVR_REQUIRE_PATH(m.tag);
    std::mt19937 rng(5);
    for (qvr_int n = 1; n <= 150; n += (n < 70 ? 1 : 9))
        for (qvr_int inc : {qvr_int(1), qvr_int(-1), qvr_int(2), qvr_int(-3)})
            for (auto side : qvr_test::both_guard_sides) {
                placed x(n, inc, 2, vector_place::guarded(side), 0.0f);
                x.fill([&] { return draw(rng); });
                const float got = m.scasum(&n, x.data(), &inc);
                ASSERT_TRUE(same(got, model_scasum(m, n, x.data(), inc, addr(x.data()))))
                    << m.tag << " n=" << n << " incx=" << inc << " " << qvr_test::describe(x.place());
            }
}

// A NaN part gives NaN, an infinite part +infinity (never -infinity).
TEST_P(AsumMember, NanAndInfinity) {
    const member& m = GetParam();
    QVR_REQUIRE_PATH(m.tag);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (qvr_int inc : {qvr_int(1), qvr_int(2), qvr_int(-1)})
        for (qvr_int n : {qvr_int(1), qvr_int(9), qvr_int(70)}) {
            std::vector<float> x(size_t(span(n, inc)) * 2, 0.5f);
            const size_t last = x.size() - 2;
            x[last + 1] = -inf;
            EXPECT_EQ(m.scasum(&n, x.data(), &inc), inf) << m.tag;
            x[0] = nan;
            EXPECT_TRUE(std::isnan(m.scasum(&n, x.data(), &inc))) << m.tag;
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, AsumMember, ::testing::ValuesIn(members),
                         [](const ::testing::TestParamInfo<member>& i) { return std::string(i.param.tag); });

// The same values stored anywhere give the same bits from the reproducible
// members and from every unit kernel without a peel; the SSE2 and SSSE3 unit
// kernels peel, so their order (and here their bits) change with the address.
TEST(AsumAlignment, SameBitsWhereTheOrderDoesNotDependOnTheAddress) {
    std::mt19937 rng(17);
    qvr_test::for_each_runnable(members, [&](const member& m) {
        int changed = 0;
        for (qvr_int n : counts)
            for (qvr_int inc : {qvr_int(1), qvr_int(-1), qvr_int(2), qvr_int(0)}) {
                const size_t vals = size_t(span(n, inc)) * 2;
                std::vector<float> v(vals);
                for (float& f : v) f = draw(rng);
                float ref = 0.0f;
                for (int off : offsets) {
                    placed x(n, inc, 2, vector_place::at_offset(off), 0.0f);
                    x.assign(v);
                    const float got = m.scasum(&n, x.data(), &inc);
                    if (off == 0) ref = got;
                    else if (!same(got, ref)) ++changed;
                }
            }
        if (m.unit_address_free) EXPECT_EQ(changed, 0) << m.tag;
        else EXPECT_GT(changed, 0) << m.tag;
    });
}

// incx = 0 sums t(x[0]) n times in the strided order: (t + t) + (t + t) for
// n = 4 on the baseline paths, which is exact here.
TEST(Scasum, ZeroIncrementRepeatsTheFirstElement) {
    const float x[2] = {-1.25f, 0.5f};
    const qvr_int n = 4, zero = 0;
    qvr_test::for_each_runnable(members, [&](const member& m) { EXPECT_EQ(m.scasum(&n, x, &zero), 7.0f) << m.tag; });
}

// Byte strides beyond 31 bits in 15 steps: the AVX-512 gathers switch to
// 64-bit lane offsets (and the many-core loads use 64-bit addresses), so the
// same elements are read, also from 2^28 on.
TEST(ScasumAvx512, HugeStridesReadTheSameElements) {
    const qvr_int limit = 143165576 / 8;
    const qvr_int n = 40;
    for (const member* m : {&members[0], &members[1]}) {
        if (!qvr_test::path_supported(m->tag)) continue;
        for (qvr_int inc : {limit, limit + 1, -(limit + 1), qvr_int(1) << 28}) {
            const size_t bytes = size_t(span(n, inc)) * 8;
            void* map =
                mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (map == MAP_FAILED) GTEST_SKIP() << "no address space for a " << bytes << "-byte mapping";
            float* x = static_cast<float*>(map);
            std::mt19937 rng(41);
            std::vector<float> compact(2 * size_t(n));
            for (qvr_int k = 0; k < n; ++k) {
                const qvr_int e = 2 * at(n, inc, k);
                compact[size_t(2 * k)] = x[e] = draw(rng);
                compact[size_t(2 * k + 1)] = x[e + 1] = draw(rng);
            }
            const float got = m->scasum(&n, x, &inc);
            munmap(map, bytes);
            EXPECT_TRUE(same(got, m->strided_m(n, compact.data(), 1))) << m->tag << " incx=" << inc;
        }
    }
}

}  // namespace
