// SSWAP, CSWAP and DSWAP members of the SSE-class paths and the reproducible
// mode against a sequential model of the exchange: bit for bit, pairs
// exchanged in logical order (which shows when an increment is zero), nothing
// touched outside the addressed elements or past the ends of the vectors.
#include <gtest/gtest.h>
#include "blas/level1/copy_scal_swap.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"
#include "copy_scal_test_util.h"

namespace {

using namespace cs_test;

template <class R> using swap_fn = void (*)(const qvr_int*, R*, const qvr_int*, R*, const qvr_int*);
template <class R> struct swap_member {
    const char* tag;
    swap_fn<R> fn;
};

const swap_member<float> sswap_members[] = {{"avx", qvr::sswap_avx},     {"sse42", qvr::sswap_sse42},
                                            {"ssse3", qvr::sswap_ssse3}, {"sse2", qvr::sswap_sse2},
                                            {"cnr", qvr::sswap_cnr}};
const swap_member<float> cswap_members[] = {{"avx", qvr::cswap_avx},     {"sse42", qvr::cswap_sse42},
                                            {"ssse3", qvr::cswap_ssse3}, {"sse2", qvr::cswap_sse2},
                                            {"cnr", qvr::cswap_cnr}};
const swap_member<double> dswap_members[] = {
    {"avx", qvr::dswap_avx}, {"sse42", qvr::dswap_sse42}, {"ssse3", qvr::dswap_ssse3}};

// Logical pair i exchanged for i = 0, 1, ..., n - 1 in turn.
void swap_model(qvr_int n, std::size_t S, unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy) {
    unsigned char t[16];
    for (qvr_int i = 0; i < n; ++i) {
        unsigned char* px = x + at(i, n, incx) * S;
        unsigned char* py = y + at(i, n, incy) * S;
        std::memcpy(t, px, S);
        std::memcpy(px, py, S);
        std::memcpy(py, t, S);
    }
}

template <class R, int K>
::testing::AssertionResult swap_case(swap_fn<R> fn, qvr_int n, qvr_int incx, qvr_int incy, std::size_t offx,
                                     std::size_t offy, uint32_t seed) {
    const std::size_t S = sizeof(R) * K;
    region xr(span(n, incx) * S, offx), yr(span(n, incy) * S, offy);
    fill_bits<R>(xr.raw(), xr.raw_size() / sizeof(R), seed);
    fill_bits<R>(yr.raw(), yr.raw_size() / sizeof(R), seed + 1);
    auto ex = xr.snapshot(), ey = yr.snapshot();
    swap_model(n, S, ex.data() + (xr.data() - xr.raw()), incx, ey.data() + (yr.data() - yr.raw()), incy);
    fn(&n, reinterpret_cast<R*>(xr.data()), &incx, reinterpret_cast<R*>(yr.data()), &incy);
    if (xr.snapshot() != ex) return ::testing::AssertionFailure() << "x differs";
    if (yr.snapshot() != ey) return ::testing::AssertionFailure() << "y differs";
    return ::testing::AssertionSuccess();
}

template <class R, int K, std::size_t N> void swap_table(const swap_member<R> (&members)[N]) {
    const std::vector<std::size_t> offs = sizeof(R) == 4 ? std::vector<std::size_t>{0, 4, 8, 12, 36, 2}
                                                         : std::vector<std::size_t>{0, 8, 24, 40, 4};
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {0, 0}, {2, -3}, {1, 2}};
    for (const auto& m : members) {
        if (!runnable(m.tag)) continue;
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs) {
                const bool unit = inc[0] == inc[1] && (inc[0] == 1 || inc[0] == -1);
                for (std::size_t ox : offs)
                    for (std::size_t oy : offs) {
                        if (!unit && !((ox == 0 && oy == 0) || (ox == offs[1] && oy == offs[3]))) continue;
                        ASSERT_TRUE((swap_case<R, K>(m.fn, n, inc[0], inc[1], ox, oy, ++seed)))
                            << case_name(m.tag, n, inc[0], inc[1], ox, oy);
                    }
            }
    }
}

TEST(SwapTable, SswapMatchesModelBitForBit) { swap_table<float, 1>(sswap_members); }
TEST(SwapTable, CswapMatchesModelBitForBit) { swap_table<float, 2>(cswap_members); }
TEST(SwapTable, DswapMatchesModelBitForBit) { swap_table<double, 1>(dswap_members); }

TEST(SwapQuickReturn, NonPositiveCountReadsNothing) {
    for (qvr_int n : {0, -1, -100}) {
        for (const auto& m : sswap_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : cswap_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : dswap_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
    }
}

// incx = 0, incy = 1: y ends as old x[0], old y[0], ..., old y[n-2] and x[0]
// as old y[n-1]; the same storage as x and y is left unchanged.
TEST(SwapOrder, ZeroIncrementAndSameStorage) {
    for (const auto& m : sswap_members) {
        if (!runnable(m.tag)) continue;
        const qvr_int n = 6, zero = 0, one = 1;
        float x = 100, y[6] = {0, 1, 2, 3, 4, 5};
        m.fn(&n, &x, &zero, y, &one);
        EXPECT_EQ(5.0f, x) << m.tag;
        const float want[6] = {100, 0, 1, 2, 3, 4};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], y[i]) << m.tag << " i=" << i;
        for (qvr_int inc : {1, -1, 3}) {
            region r(span(50, inc) * 4, 8);
            fill_bits<float>(r.data(), span(50, inc), 9);
            const auto before = r.snapshot();
            float* p = reinterpret_cast<float*>(r.data());
            const qvr_int n50 = 50;
            m.fn(&n50, p, &inc, p, &inc);
            EXPECT_EQ(before, r.snapshot()) << m.tag << " inc=" << inc;
        }
    }
    for (const auto& m : dswap_members) {
        if (!runnable(m.tag)) continue;
        for (qvr_int inc : {1, -1}) {
            region r(span(50, inc) * 8, 8);
            fill_bits<double>(r.data(), span(50, inc), 9);
            const auto before = r.snapshot();
            double* p = reinterpret_cast<double*>(r.data());
            const qvr_int n50 = 50;
            m.fn(&n50, p, &inc, p, &inc);
            EXPECT_EQ(before, r.snapshot()) << m.tag << " inc=" << inc;
        }
    }
}

// Vectors against inaccessible pages, one side tight and the other tight or a
// few bytes away, guards after and before.
template <class R, int K, std::size_t N> void swap_guarded(const swap_member<R> (&members)[N]) {
    using qvr_test::guarded_buffer;
    const std::size_t S = sizeof(R) * K;
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {2, 1}};
    const std::size_t slack[] = {0, 4, 8, 12};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 1001}) ns.push_back(n);
    for (const auto& m : members) {
        if (!runnable(m.tag)) continue;
        for (qvr_int n : ns)
            for (const auto& inc : incs)
                for (auto side : {guarded_buffer::guard_after, guarded_buffer::guard_before})
                    for (std::size_t sx : slack)
                        for (std::size_t sy : slack) {
                            if ((sx != 0 && sy != 0) || (sx | sy) % sizeof(R) != 0) continue;
                            const std::size_t bx = span(n, inc[0]) * S, by = span(n, inc[1]) * S;
                            guarded_buffer gx(bx + sx, side), gy(by + sy, side);
                            unsigned char* x = static_cast<unsigned char*>(gx.data()) +
                                               (side == guarded_buffer::guard_before ? sx : 0);
                            unsigned char* y = static_cast<unsigned char*>(gy.data()) +
                                               (side == guarded_buffer::guard_before ? sy : 0);
                            fill_bits<R>(x, bx / sizeof(R), static_cast<uint32_t>(n));
                            fill_bits<R>(y, by / sizeof(R), static_cast<uint32_t>(n + 7));
                            std::vector<unsigned char> ex(x, x + bx), ey(y, y + by);
                            swap_model(n, S, ex.data(), inc[0], ey.data(), inc[1]);
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            m.fn(&nn, reinterpret_cast<R*>(x), &ix, reinterpret_cast<R*>(y), &iy);
                            ASSERT_TRUE(0 == std::memcmp(ex.data(), x, bx) && 0 == std::memcmp(ey.data(), y, by))
                                << case_name(m.tag, n, ix, iy, sx, sy) << (side ? " guard before" : " guard after");
                        }
    }
}

TEST(SwapGuarded, SswapStaysInsideItsVectors) { swap_guarded<float, 1>(sswap_members); }
TEST(SwapGuarded, CswapStaysInsideItsVectors) { swap_guarded<float, 2>(cswap_members); }
TEST(SwapGuarded, DswapStaysInsideItsVectors) { swap_guarded<double, 1>(dswap_members); }

}  // namespace
