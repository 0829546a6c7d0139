// The orders of summation of the single-precision symmetric kernels of the
// tridiagonal reductions, against the element model: the single-column order
// of every path bit for bit at any placement and lda, the blocked order of
// the ssse3 and sse42 paths bit for bit in each variant, the blocked order of
// the avx and avx2 paths within the rounding bound. The unread triangle and
// the rows past m hold NaN throughout.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "common/bits.h"
#include "common/members.h"
#include "common/tridiag_model.h"
#include "ssymv_tridiag_members.h"

namespace {

using namespace qvr_test;

std::string where(const trd_problem& p, qvr_int n, const trd_place& pl) {
    return std::string(p.upper ? "upper" : "lower") + " m=" + std::to_string(p.m) + " n=" + std::to_string(n) +
           " lda=" + std::to_string(p.lda) + " offsets a+" + std::to_string(pl.a_off) + " x+" +
           std::to_string(pl.x_off) + " y+" + std::to_string(pl.y_off);
}

::testing::AssertionResult same(const std::vector<float>& got, const std::vector<float>& want) {
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!same_bits(got[i], want[i]))
            return ::testing::AssertionFailure()
                   << "y[" << i << "] = " << bits_text(got[i]) << ", expected " << bits_text(want[i]);
    return ::testing::AssertionSuccess();
}

// Placements that leave the single-column order's bits alone: on and off the
// 16- and 32-byte grids, lda equal to m, odd, and a multiple of 4 above m.
constexpr trd_place column_places[] = {{0, 0, 0, 0}, {4, 8, 12, 1}, {12, 12, 12, 4, true}, {8, 4, 0, 3}, {20, 36, 52, 7}};

TEST(SsymvTridiagOrders, SingleColumnOrderOfEachPathBitForBitAtAnyPlacement) {
    const float alpha = -0.8125f;
    for_each_runnable(trd_members, [&](const trd_member& mb) {
        uint64_t seed = 1;
        for (bool upper : {true, false})
            for (qvr_int m : trd_orders())
                for (qvr_int n : trd_column_counts(m))
                    for (const trd_place& pl : column_places) {
                        trd_problem p(m, upper, pl, seed++);
                        std::vector<float> want = p.y0;
                        trd_columns(mb.order, upper, m, n, alpha, p.a, p.lda, p.x, want.data());
                        mb.columns(upper ? "U" : "L", m, n, alpha, p.a, p.lda, p.x, p.y);
                        ASSERT_TRUE(same(p.result(), want)) << mb.tag << " " << where(p, n, pl);
                    }
    });
}

// SSE2, SSSE3 and SSE4.2 share one single-column order; the wider paths each
// have their own, which the probe data tell apart.
TEST(SsymvTridiagOrders, SsePathsAgreeInTheSingleColumnOrder) {
    for (const char* tag : {"sse2", "ssse3", "sse42"}) QVR_REQUIRE_PATH(tag);
    for (bool upper : {true, false})
        for (qvr_int m : {9, 33, 70}) {
            std::vector<float> first;
            for (const char* tag : {"sse2", "ssse3", "sse42"}) {
                trd_problem p(m, upper, {4, 0, 8, 1}, 77);
                trd_member_of(tag).columns(upper ? "U" : "L", m, m, 1.25f, p.a, p.lda, p.x, p.y);
                if (first.empty()) first = p.result();
                EXPECT_TRUE(same(p.result(), first)) << tag << (upper ? " upper" : " lower") << " m=" << m;
            }
        }
}

// The variants of the blocked order: the shared 16-byte class of A, x and y
// (lda a multiple of 4), or the unaligned variant when the classes differ,
// lda is odd or 2 mod 4.
struct variant_case {
    const char* name;
    trd_place place;
    int variant;
};
constexpr variant_case variant_cases[] = {
    {"class 0", {0, 0, 0, 0, true}, 0},          {"class 1", {12, 28, 44, 4, true}, 1},
    {"class 2", {8, 8, 24, 8, true}, 2},         {"class 3", {4, 20, 4, 0, true}, 3},
    {"offset classes", {0, 4, 8, 0, true}, -1}, {"odd lda", {0, 0, 0, 1, true}, -1},
    {"lda 2 mod 4", {8, 8, 8, 2, true}, -1},
};

TEST(SsymvTridiagOrders, BlockedOrderOfSsePathsBitForBitPerVariant) {
    const float alpha = 0.71875f;
    const trd_member members[] = {trd_member_of("ssse3"), trd_member_of("sse42")};
    for_each_runnable(members, [&](const trd_member& mb) {
        uint64_t seed = 5;
        for (const variant_case& vc : variant_cases)
            for (bool upper : {true, false})
                for (qvr_int m : trd_orders())
                    for (qvr_int n : trd_column_counts(m)) {
                        trd_problem p(m, upper, vc.place, seed++);
                        ASSERT_EQ(trd_variant(p.a, p.lda, p.x, p.y), vc.variant) << vc.name << " m=" << m;
                        std::vector<float> want = p.y0;
                        trd_blocked_sse(vc.variant, upper, m, n, alpha, p.a, p.lda, p.x, want.data());
                        mb.blocked(upper ? "U" : "L", m, n, alpha, p.a, p.lda, p.x, p.y);
                        ASSERT_TRUE(same(p.result(), want)) << mb.tag << " " << vc.name << " " << where(p, n, vc.place);
                    }
    });
}

// The same data at the same addresses: the ssse3 (aligned accesses) and sse42
// (unaligned) blocked kernels agree bit for bit; and the blocked order does
// follow the placement: class 3 rounds otherwise than class 0.
TEST(SsymvTridiagOrders, BlockedSsePathsAgreeAndFollowThePlacement) {
    QVR_REQUIRE_PATH("ssse3");
    QVR_REQUIRE_PATH("sse42");
    bool placement_showed = false;
    for (bool upper : {true, false})
        for (qvr_int m : {33, 70, 97}) {
            std::vector<float> by_class[2];
            for (int c = 0; c < 2; ++c) {
                const trd_place pl = c == 0 ? trd_place{0, 0, 0, 0, true} : trd_place{4, 4, 4, 0, true};
                trd_problem p(m, upper, pl, 900 + m);
                qvr::ssymv_tridiag_blocked_ssse3(upper ? "U" : "L", m, m, 1.0f, p.a, p.lda, p.x, p.y);
                const std::vector<float> s3 = p.result();
                p.reset_y();
                qvr::ssymv_tridiag_blocked_sse42(upper ? "U" : "L", m, m, 1.0f, p.a, p.lda, p.x, p.y);
                EXPECT_TRUE(same(p.result(), s3)) << where(p, m, pl);
                by_class[c] = s3;
            }
            placement_showed = placement_showed || !same(by_class[0], by_class[1]);
        }
    EXPECT_TRUE(placement_showed) << "class 0 and class 3 placements gave the same bits everywhere";
}

// Every order of every path, the avx and avx2 blocked orders among them (whose
// term grouping is free), lies within 2 m eps (|alpha||A||x| + |y|) of the
// long-double product; a blocked call repeated at the same addresses repeats
// its bits.
TEST(SsymvTridiagOrders, EveryOrderWithinTheRoundingBound) {
    const float alpha = -1.375f;
    for_each_runnable(trd_members, [&](const trd_member& mb) {
        uint64_t seed = 11;
        for (const variant_case& vc : variant_cases)
            for (bool upper : {true, false})
                for (qvr_int m : trd_orders())
                    for (qvr_int n : {m, m - 1 > 0 ? m - 1 : m, qvr_int(5) < m ? qvr_int(5) : m}) {
                        trd_problem p(m, upper, vc.place, seed++);
                        std::vector<long double> ref(static_cast<std::size_t>(m)), bound(static_cast<std::size_t>(m));
                        trd_reference(upper, m, n, alpha, p.a, p.lda, p.x, p.y0.data(), ref.data(), bound.data());
                        for (trd_body body : {mb.columns, mb.blocked}) {
                            if (!body) continue;
                            p.reset_y();
                            body(upper ? "U" : "L", m, n, alpha, p.a, p.lda, p.x, p.y);
                            const std::vector<float> got = p.result();
                            for (qvr_int i = 0; i < m; ++i)
                                ASSERT_LE(std::fabs((long double)got[i] - ref[i]),
                                          2.0L * m * FLT_EPSILON * bound[i])
                                    << mb.tag << (body == mb.blocked ? " blocked " : " columns ") << vc.name << " "
                                    << where(p, n, vc.place) << " i=" << i;
                            p.reset_y();
                            body(upper ? "U" : "L", m, n, alpha, p.a, p.lda, p.x, p.y);
                            ASSERT_TRUE(same(p.result(), got)) << mb.tag << " repeated " << where(p, n, vc.place);
                        }
                    }
    });
}

}  // namespace
