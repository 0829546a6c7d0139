// The exchange kernels of the LAPACK layer (single, double and complex on the
// avx2, avx512m and avx512 paths; double on sse2 and cnr) against the
// element-by-element exchange: every road (co-aligned, staggered, peeled,
// masked tails, unit pairs, general strides), every element offset in a
// vector, zero and negative increments, exact bits of signalling NaNs and
// negative zeros, and operands that end or start against a guard page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/cpu_paths.h"
#include "common/guard_page.h"
#include "common/lapack_kit.h"
#include "common/members.h"
#include "lapack/lapack_dispatch.h"

namespace {

template <class E> using swap_fn = void (*)(const qvr_int*, E*, const qvr_int*, E*, const qvr_int*);
template <class E> struct member {
    const char* tag;
    swap_fn<E> fn;
    int width;  // elements of E per logical element
};

const member<float> single_members[] = {{"avx512", &qvr::sswap_avx512, 1},
                                        {"avx512m", &qvr::sswap_avx512m, 1},
                                        {"avx2", &qvr::sswap_avx2, 1},
                                        {"avx512", &qvr::cswap_avx512, 2},
                                        {"avx512m", &qvr::cswap_avx512m, 2},
                                        {"avx2", &qvr::cswap_avx2, 2}};
const member<double> double_members[] = {{"avx512", &qvr::dswap_avx512, 1}, {"avx512m", &qvr::dswap_avx512m, 1},
                                          {"avx2", &qvr::dswap_avx2, 1},     {"sse2", &qvr::dswap_sse2, 1},
                                          {"cnr", &qvr::dswap_cnr, 1}};

// Distinct bit patterns: signalling NaNs with payloads, negative zeros and
// ordinary values, so that any arithmetic on the way or any misplaced element
// shows.
template <class E> E pattern(uint64_t k, uint64_t salt) {
    E v;
    if constexpr (sizeof(E) == 8) {
        uint64_t bits = (k % 3 == 0) ? 0x7ff0000000000000ull | (0x1000 + k * 7 + salt)  // signalling NaN
                        : (k % 3 == 1) ? 0x8000000000000000ull | ((k + salt) << 20)
                                       : 0x4000000000000000ull + k * 977 + salt;
        if (k % 17 == 5) bits = 0x8000000000000000ull;
        std::memcpy(&v, &bits, 8);
    } else {
        uint32_t bits = (k % 3 == 0) ? 0x7f800000u | static_cast<uint32_t>(0x100 + k * 7 + salt)
                        : (k % 3 == 1) ? 0x80000000u | static_cast<uint32_t>((k + salt) << 8)
                                       : 0x40000000u + static_cast<uint32_t>(k * 977 + salt);
        if (k % 17 == 5) bits = 0x80000000u;
        std::memcpy(&v, &bits, 4);
    }
    return v;
}

// The sequential reference: logical element i of a vector at storage
// (i * inc) from the start, or ((n - 1 - i) * -inc) for a negative increment.
template <class E>
void reference(qvr_int n, int w, E* x, qvr_int incx, E* y, qvr_int incy) {
    for (qvr_int i = 0; i < n; ++i) {
        const qvr_int px = incx >= 0 ? i * incx : (n - 1 - i) * -incx;
        const qvr_int py = incy >= 0 ? i * incy : (n - 1 - i) * -incy;
        for (int k = 0; k < w; ++k) {
            E t;
            std::memcpy(&t, x + px * w + k, sizeof(E));
            std::memcpy(x + px * w + k, y + py * w + k, sizeof(E));
            std::memcpy(y + py * w + k, &t, sizeof(E));
        }
    }
}

template <class E> size_t span(qvr_int n, qvr_int inc, int w) {
    const qvr_int a = inc < 0 ? -inc : inc;
    return static_cast<size_t>((n > 0 ? (n - 1) * a + 1 : 1) * w);
}

// One call on two buffers, the operands at the given element offsets (byte
// offsets for `byte_shift`), compared bit for bit with the reference,
// padding included.
template <class E>
void run_case(const member<E>& mb, qvr_int n, qvr_int incx, qvr_int incy, size_t offx, size_t offy,
              size_t byte_shift = 0) {
    const size_t pad = 40;
    const size_t lx = span<E>(n, incx, mb.width) + 2 * pad, ly = span<E>(n, incy, mb.width) + 2 * pad;
    std::vector<unsigned char> bx((lx + 1) * sizeof(E) + 64), by((ly + 1) * sizeof(E) + 64);
    // Start on a 64-byte boundary so that the offsets choose the road.
    auto align = [](unsigned char* p) { return p + (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64; };
    E* x0 = reinterpret_cast<E*>(align(bx.data()) + byte_shift);
    E* y0 = reinterpret_cast<E*>(align(by.data()) + byte_shift);
    for (size_t i = 0; i < lx; ++i) {
        const E v = pattern<E>(i, 1);
        std::memcpy(x0 + i, &v, sizeof(E));
    }
    for (size_t i = 0; i < ly; ++i) {
        const E v = pattern<E>(i + 5000, 3);
        std::memcpy(y0 + i, &v, sizeof(E));
    }
    std::vector<unsigned char> want_x(lx * sizeof(E)), want_y(ly * sizeof(E));
    std::memcpy(want_x.data(), x0, want_x.size());
    std::memcpy(want_y.data(), y0, want_y.size());
    reference<E>(n, mb.width, reinterpret_cast<E*>(want_x.data()) + offx, incx,
                 reinterpret_cast<E*>(want_y.data()) + offy, incy);
    mb.fn(&n, x0 + offx, &incx, y0 + offy, &incy);
    EXPECT_EQ(std::memcmp(x0, want_x.data(), want_x.size()), 0)
        << mb.tag << " w" << mb.width << " n " << n << " inc " << incx << "," << incy << " off " << offx << ","
        << offy << " shift " << byte_shift;
    EXPECT_EQ(std::memcmp(y0, want_y.data(), want_y.size()), 0)
        << mb.tag << " w" << mb.width << " n " << n << " inc " << incx << "," << incy << " off " << offx << ","
        << offy << " shift " << byte_shift;
}

template <class E, size_t N> void unit_roads(const member<E> (&members)[N]) {
    qvr_test::for_each_runnable(members, [&](const member<E>& mb) {
        // Element offsets within a 64-byte block for y, and x co-aligned or
        // staggered; lengths around one vector, each step, one and two passes.
        const size_t block = 64 / sizeof(E);
        const qvr_int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 127, 128, 129, 200};
        for (size_t offy = 0; offy < block; offy += (block > 8 ? 3 : 1))
            for (const size_t offx : {offy, (offy + 1) % block, (offy + block / 2) % block})
                for (const qvr_int n : lengths) {
                    run_case(mb, n, 1, 1, offx, offy);
                    run_case(mb, n, -1, -1, offx, offy);
                    if (::testing::Test::HasFailure()) return;
                }
    });
}

TEST(SwapKernels, UnitIncrementsEveryRoadAndOffset) {
    unit_roads(single_members);
    unit_roads(double_members);
}

template <class E, size_t N> void strided_roads(const member<E> (&members)[N]) {
    struct inc {
        qvr_int x, y;
    };
    const inc incs[] = {{1, 2}, {2, 1}, {-1, 1}, {1, -1}, {3, -2}, {-2, -3}, {0, 1}, {1, 0}, {0, 0}, {0, -2}, {2, 2}};
    qvr_test::for_each_runnable(members, [&](const member<E>& mb) {
        for (const inc& c : incs)
            for (const qvr_int n : {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 30})
                run_case(mb, n, c.x, c.y, 0, 1);
        // Operands off the element size: the general road with increment 1.
        if (sizeof(E) == 8 || mb.width == 1)
            for (const qvr_int n : {1, 3, 9, 33})
                run_case(mb, n, 1, 1, 0, 0, 2);
        // n <= 0 touches nothing.
        for (const qvr_int n : {0, -3}) run_case(mb, n, 1, 1, 0, 0);
    });
}

TEST(SwapKernels, StridedZeroAndNegativeIncrements) {
    strided_roads(single_members);
    strided_roads(double_members);
}

// A zero increment in x: y's logical element 1 gets x's old value, element i
// gets y's old i-1, and x ends with y's old element n.
TEST(SwapKernels, ZeroIncrementRotates) {
    qvr_test::for_each_runnable(double_members, [&](const member<double>& mb) {
        const qvr_int n = 6, zero = 0, one = 1;
        double x = 100;
        std::vector<double> y = {1, 2, 3, 4, 5, 6};
        mb.fn(&n, &x, &zero, y.data(), &one);
        EXPECT_EQ(y, (std::vector<double>{100, 1, 2, 3, 4, 5})) << mb.tag;
        EXPECT_EQ(x, 6) << mb.tag;
        // Both zero: exchanged for odd n, unchanged for even n.
        double a = 1, b = 2;
        mb.fn(&n, &a, &zero, &b, &zero);
        EXPECT_EQ(a, 1);
        const qvr_int odd = 5;
        mb.fn(&odd, &a, &zero, &b, &zero);
        EXPECT_EQ(a, 2);
        EXPECT_EQ(b, 1);
    });
}

// The same storage as x and y stays as it was.
TEST(SwapKernels, SameStorageUnchanged) {
    qvr_test::for_each_runnable(single_members, [&](const member<float>& mb) {
        std::vector<float> v(300);
        for (size_t i = 0; i < v.size(); ++i) v[i] = pattern<float>(i, 9);
        const std::vector<float> before = v;
        for (const qvr_int inc : {1, -1, 2}) {
            const qvr_int n = 70;
            mb.fn(&n, v.data() + 1, &inc, v.data() + 1, &inc);
            EXPECT_EQ(std::memcmp(v.data(), before.data(), v.size() * 4), 0) << mb.tag << " " << inc;
        }
    });
}

// Operands that end at the last byte before a guard page, or start right
// after one: nothing beyond the n elements is touched on any road.
template <class E, size_t N> void guarded(const member<E> (&members)[N]) {
    qvr_test::for_each_runnable(members, [&](const member<E>& mb) {
        for (const qvr_int n : {1, 5, 8, 13, 31, 64, 77})
            for (const qvr_int inc : {1, -1, 3})
                for (const size_t shift : {0, 1, 3})
                    for (const auto side : {qvr_test::guarded_buffer::guard_after, qvr_test::guarded_buffer::guard_before}) {
                        const size_t len = span<E>(n, inc, mb.width);
                        const size_t bytes = len * sizeof(E);
                        qvr_test::guarded_buffer gx(bytes, side), gy(bytes + shift * sizeof(E), side);
                        E* x = gx.as<E>();
                        E* y = gy.as<E>() + (side == qvr_test::guarded_buffer::guard_after ? shift : 0);
                        std::vector<E> wx(len), wy(len);
                        for (size_t i = 0; i < len; ++i) {
                            wx[i] = x[i] = pattern<E>(i, 4);
                            wy[i] = y[i] = pattern<E>(i + 99, 6);
                        }
                        reference<E>(n, mb.width, wx.data(), inc, wy.data(), inc);
                        mb.fn(&n, x, &inc, y, &inc);
                        EXPECT_EQ(std::memcmp(x, wx.data(), bytes), 0) << mb.tag << " n " << n << " inc " << inc;
                        EXPECT_EQ(std::memcmp(y, wy.data(), bytes), 0) << mb.tag << " n " << n << " inc " << inc;
                    }
    });
}

TEST(SwapKernels, GuardPages) {
    guarded(single_members);
    guarded(double_members);
}

// The dispatchers reach these members: index 7, 6, 5 the wide ones; 0 the
// sse2 or the cnr kernel (the same code, so the check is that it runs).
TEST(SwapKernels, DispatchersReachMembers) {
    for (const int index : {7, 6, 5, 0}) {
        if (!qvr_test::path_supported(qvr_test::lapack::path_tag(index))) continue;
        qvr_test::lapack::forced_path force(index);
        std::vector<double> x(45), y(45);
        for (size_t i = 0; i < x.size(); ++i) x[i] = pattern<double>(i, 1), y[i] = pattern<double>(i, 2);
        std::vector<double> wx = x, wy = y;
        reference<double>(44, 1, wx.data() + 1, 1, wy.data(), 1);
        const qvr_int n = 44, one = 1;
        qvr::dswap_dispatch(&n, x.data() + 1, &one, y.data(), &one);
        EXPECT_EQ(std::memcmp(x.data(), wx.data(), x.size() * 8), 0) << index;
        EXPECT_EQ(std::memcmp(y.data(), wy.data(), y.size() * 8), 0) << index;
        std::vector<float> cx(90), cy(90);
        for (size_t i = 0; i < cx.size(); ++i) cx[i] = pattern<float>(i, 1), cy[i] = pattern<float>(i, 2);
        std::vector<float> wcx = cx, wcy = cy;
        reference<float>(45, 2, wcx.data(), 1, wcy.data(), 1);
        const qvr_int nc = 45;
        qvr::cswap_dispatch(&nc, cx.data(), &one, cy.data(), &one);
        EXPECT_EQ(std::memcmp(cx.data(), wcx.data(), cx.size() * 4), 0) << index;
        EXPECT_EQ(std::memcmp(cy.data(), wcy.data(), cy.size() * 4), 0) << index;
    }
}

}  // namespace
