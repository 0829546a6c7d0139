// SSWAP, CSWAP and DSWAP members of the SSE-class paths and the reproducible
// mode against a sequential model of the exchange: bit for bit, pairs
// exchanged in logical order (which shows when an increment is zero), nothing
// touched outside the addressed elements or past the ends of the vectors.
#include <gtest/gtest.h>
#include "blas/level1/copy_scal_swap.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "copy_scal_test_util.h"

namespace {

using namespace cs_test;
using qvr_test::at;
using qvr_test::placed_bytes;
using qvr_test::span;
using qvr_test::vector_place;

template <class R> using swap_fn = void (*)(const qvr_int*, R*, const qvr_int*, R*, const qvr_int*);
template <class R> struct swap_member {
    const char* name;
    const char* tag;
    swap_fn<R> fn;
};

// One family: its real type, values per element and members.
struct sswap_t {
    using real = float;
    static constexpr int width = 1;
    static constexpr const char* name = "sswap";
    static inline const swap_member<float> members[] = {CS_TEST_MEMBER(sswap, avx), CS_TEST_MEMBER(sswap, sse42),
                                                        CS_TEST_MEMBER(sswap, ssse3), CS_TEST_MEMBER(sswap, sse2),
                                                        CS_TEST_MEMBER(sswap, cnr)};
};
struct cswap_t {
    using real = float;
    static constexpr int width = 2;
    static constexpr const char* name = "cswap";
    static inline const swap_member<float> members[] = {CS_TEST_MEMBER(cswap, avx), CS_TEST_MEMBER(cswap, sse42),
                                                        CS_TEST_MEMBER(cswap, ssse3), CS_TEST_MEMBER(cswap, sse2),
                                                        CS_TEST_MEMBER(cswap, cnr)};
};
struct dswap_t {
    using real = double;
    static constexpr int width = 1;
    static constexpr const char* name = "dswap";
    static inline const swap_member<double> members[] = {CS_TEST_MEMBER(dswap, avx), CS_TEST_MEMBER(dswap, sse42),
                                                         CS_TEST_MEMBER(dswap, ssse3)};
};

template <class F> class SwapMembers : public ::testing::Test {};
using swap_families = ::testing::Types<sswap_t, cswap_t, dswap_t>;
TYPED_TEST_SUITE(SwapMembers, swap_families, qvr_test::by_name);

// Logical pair i exchanged for i = 0, 1, ..., n - 1 in turn.
void swap_model(qvr_int n, std::size_t S, unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy) {
    unsigned char t[16];
    for (qvr_int i = 0; i < n; ++i) {
        unsigned char* px = x + at(n, incx, i) * S;
        unsigned char* py = y + at(n, incy, i) * S;
        std::memcpy(t, px, S);
        std::memcpy(px, py, S);
        std::memcpy(py, t, S);
    }
}

// One call with x and y at the given byte offsets; both vectors with their
// margins against the model, bit for bit.
template <class R, int K>
::testing::AssertionResult swap_case(swap_fn<R> fn, qvr_int n, qvr_int incx, qvr_int incy, std::size_t offx,
                                     std::size_t offy, uint32_t seed) {
    const std::size_t S = sizeof(R) * K;
    placed_bytes xr(span(n, incx) * S, vector_place::at_offset(offx)),
        yr(span(n, incy) * S, vector_place::at_offset(offy));
    fill_bits<R>(xr.raw(), xr.raw_size() / sizeof(R), seed);
    fill_bits<R>(yr.raw(), yr.raw_size() / sizeof(R), seed + 1);
    auto ex = xr.snapshot(), ey = yr.snapshot();
    swap_model(n, S, ex.data() + xr.data_offset(), incx, ey.data() + yr.data_offset(), incy);
    fn(&n, xr.as<R>(), &incx, yr.as<R>(), &incy);
    if (auto r = xr.matches<R>(ex); !r) return r << " (x)";
    if (auto r = yr.matches<R>(ey); !r) return r << " (y)";
    return ::testing::AssertionSuccess();
}

TYPED_TEST(SwapMembers, MatchesModelBitForBit) {
    using R = typename TypeParam::real;
    const std::vector<std::size_t> offs = sizeof(R) == 4 ? std::vector<std::size_t>{0, 4, 8, 12, 36, 2}
                                                         : std::vector<std::size_t>{0, 8, 24, 40, 4};
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {0, 0}, {2, -3}, {1, 2}};
    qvr_test::for_each_runnable(TypeParam::members, [&](const swap_member<R>& m) {
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs) {
                const bool unit = inc[0] == inc[1] && (inc[0] == 1 || inc[0] == -1);
                for (std::size_t ox : offs)
                    for (std::size_t oy : offs) {
                        if (!unit && !((ox == 0 && oy == 0) || (ox == offs[1] && oy == offs[3]))) continue;
                        ASSERT_TRUE((swap_case<R, TypeParam::width>(m.fn, n, inc[0], inc[1], ox, oy, ++seed)))
                            << m.name << " " << qvr_test::walk_text(n, inc[0], inc[1], ox, oy);
                    }
            }
    });
}

TYPED_TEST(SwapMembers, NonPositiveCountReadsNothing) {
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        for (qvr_int n : {0, -1, -100}) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
    });
}

// incx = 0, incy = 1: y ends as old x[0], old y[0], ..., old y[n-2] and x[0]
// as old y[n-1]; the same storage as x and y is left unchanged.
TEST(SwapOrder, ZeroIncrementAndSameStorage) {
    qvr_test::for_each_runnable(sswap_t::members, [&](const swap_member<float>& m) {
        const qvr_int n = 6, zero = 0, one = 1;
        float x = 100, y[6] = {0, 1, 2, 3, 4, 5};
        m.fn(&n, &x, &zero, y, &one);
        EXPECT_EQ(5.0f, x) << m.name;
        const float want[6] = {100, 0, 1, 2, 3, 4};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], y[i]) << m.name << " i=" << i;
        for (qvr_int inc : {1, -1, 3}) {
            placed_bytes r(span(50, inc) * 4, vector_place::at_offset(8));
            fill_bits<float>(r.data(), span(50, inc), 9);
            const auto before = r.snapshot();
            const qvr_int n50 = 50;
            m.fn(&n50, r.as<float>(), &inc, r.as<float>(), &inc);
            EXPECT_EQ(before, r.snapshot()) << m.name << " inc=" << inc;
        }
    });
    qvr_test::for_each_runnable(dswap_t::members, [&](const swap_member<double>& m) {
        for (qvr_int inc : {1, -1}) {
            placed_bytes r(span(50, inc) * 8, vector_place::at_offset(8));
            fill_bits<double>(r.data(), span(50, inc), 9);
            const auto before = r.snapshot();
            const qvr_int n50 = 50;
            m.fn(&n50, r.as<double>(), &inc, r.as<double>(), &inc);
            EXPECT_EQ(before, r.snapshot()) << m.name << " inc=" << inc;
        }
    });
}

// Vectors against inaccessible pages, one side tight and the other tight or a
// few bytes away, guards after and before.
TYPED_TEST(SwapMembers, StaysInsideItsVectors) {
    using R = typename TypeParam::real;
    const std::size_t S = sizeof(R) * TypeParam::width;
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {2, 1}};
    const std::size_t slack[] = {0, 4, 8, 12};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 1001}) ns.push_back(n);
    qvr_test::for_each_runnable(TypeParam::members, [&](const swap_member<R>& m) {
        for (qvr_int n : ns)
            for (const auto& inc : incs)
                for (auto side : qvr_test::both_guard_sides)
                    for (std::size_t sx : slack)
                        for (std::size_t sy : slack) {
                            if ((sx != 0 && sy != 0) || (sx | sy) % sizeof(R) != 0) continue;
                            placed_bytes x(span(n, inc[0]) * S, vector_place::guarded(side, sx));
                            placed_bytes y(span(n, inc[1]) * S, vector_place::guarded(side, sy));
                            fill_bits<R>(x.data(), x.size() / sizeof(R), static_cast<uint32_t>(n));
                            fill_bits<R>(y.data(), y.size() / sizeof(R), static_cast<uint32_t>(n + 7));
                            std::vector<unsigned char> ex(x.data(), x.data() + x.size()),
                                ey(y.data(), y.data() + y.size());
                            swap_model(n, S, ex.data(), inc[0], ey.data(), inc[1]);
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            m.fn(&nn, x.as<R>(), &ix, y.as<R>(), &iy);
                            const std::string where = std::string(m.name) + " " +
                                                      qvr_test::walk_text(n, ix, iy, sx, sy) + " " +
                                                      qvr_test::describe(x.place());
                            ASSERT_TRUE(qvr_test::same_values<R>(x.data(), ex.data(), x.size() / sizeof(R)))
                                << "x " << where;
                            ASSERT_TRUE(qvr_test::same_values<R>(y.data(), ey.data(), y.size() / sizeof(R)))
                                << "y " << where;
                        }
    });
}

}  // namespace
