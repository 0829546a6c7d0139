// SROT, DROT, CSROT and CROT members of every path against a sequential model
// of each member's own rounding: bit for bit (any NaN matching any NaN),
// elements in logical order (which shows when an increment is zero), nothing
// touched outside the addressed elements or past the ends of the vectors, and
// the reproducible members independent of where the data lies.
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <sstream>
#include "blas/level1/rot.h"
#include "common/child_process.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/guard_page.h"
#include "rot_test_util.h"

namespace {

using namespace rot_test;

template <class T>
using rot_fn = void (*)(const qvr_int*, T*, const qvr_int*, T*, const qvr_int*, const T*, const T*);

// How a member computes an element.
enum class arith {
    plain,         // x' = rnd(rnd(c x) + rnd(s y)), y' = rnd(rnd(c y) - rnd(s x)), on every path and increment
    fused_real,    // srot/drot through the modified-rotation kernel
    fused_complex  // csrot of the same paths: the real kernel at unit stride, its own 2-lane loop otherwise
};

template <class T>
struct rot_member {
    const char* tag;
    rot_fn<T> fn;
    arith how;
};

const rot_member<float> srot_members[] = {
    {"avx512", qvr::srot_avx512, arith::fused_real}, {"avx512m", qvr::srot_avx512m, arith::fused_real},
    {"avx2", qvr::srot_avx2, arith::fused_real},     {"avx", qvr::srot_avx, arith::plain},
    {"sse42", qvr::srot_sse42, arith::plain},        {"ssse3", qvr::srot_ssse3, arith::plain},
    {"sse2", qvr::srot_sse2, arith::plain},          {"cnr", qvr::srot_cnr, arith::plain}};
const rot_member<double> drot_members[] = {
    {"avx512", qvr::drot_avx512, arith::fused_real}, {"avx512m", qvr::drot_avx512m, arith::fused_real},
    {"avx2", qvr::drot_avx2, arith::fused_real},     {"avx", qvr::drot_avx, arith::plain},
    {"sse42", qvr::drot_sse42, arith::plain},        {"ssse3", qvr::drot_ssse3, arith::plain},
    {"sse2", qvr::drot_sse2, arith::plain},          {"cnr", qvr::drot_cnr, arith::plain}};
const rot_member<float> csrot_members[] = {{"avx512", qvr::csrot_avx512, arith::fused_complex},
                                           {"avx512m", qvr::csrot_avx512m, arith::fused_complex},
                                           {"avx2", qvr::csrot_avx2, arith::fused_complex},
                                           {"avx", qvr::csrot_avx, arith::plain},
                                           {"sse42", qvr::csrot_sse42, arith::plain},
                                           {"ssse3", qvr::csrot_ssse3, arith::plain},
                                           {"sse2", qvr::csrot_sse2, arith::plain},
                                           {"cnr", qvr::csrot_cnr, arith::plain}};

// One value pair as the member rounds it.
template <class T>
void rot_pair(arith how, bool unit, T c, T s, T& x, T& y) {
    const T a = x, b = y;
    if (how == arith::plain) {
        x = c * a + s * b;
        y = c * b - s * a;
    } else if (unit) {  // x' = rnd(s y + rnd(c x)), y' = rnd(c y + rnd(-s x))
        x = std::fma(s, b, c * a);
        y = std::fma(c, b, (-s) * a);
    } else if (how == arith::fused_real) {  // x' = rnd(c x + rnd(s y)), y' = rnd(-s x + rnd(c y))
        x = std::fma(c, a, s * b);
        y = std::fma(-s, a, c * b);
    } else {  // x' = rnd(c x + rnd(s y)), y' = rnd(c y - rnd(s x))
        x = std::fma(c, a, s * b);
        y = std::fma(c, b, -(s * a));
    }
}

// Logical element i = 0, 1, ..., n - 1 in turn, K values per element.
template <class T>
void rot_model(arith how, int K, qvr_int n, unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy, T c, T s) {
    const bool unit = incx == 1 && incy == 1;
    for (qvr_int i = 0; i < n; ++i)
        for (int k = 0; k < K; ++k) {
            unsigned char* px = x + (at(i, n, incx) * K + k) * sizeof(T);
            unsigned char* py = y + (at(i, n, incy) * K + k) * sizeof(T);
            T a = load<T>(px), b = load<T>(py);
            rot_pair(how, unit, c, s, a, b);
            store(px, a);
            store(py, b);
        }
}

// CROT with complex s = (sr, si), each product rounded, sums in the order
// the kernel adds them.
void crot_model(qvr_int n, unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy, float c, float sr,
                float si) {
    for (qvr_int i = 0; i < n; ++i) {
        unsigned char* px = x + at(i, n, incx) * 8;
        unsigned char* py = y + at(i, n, incy) * 8;
        const float xr = load<float>(px), xi = load<float>(px + 4), yr = load<float>(py), yi = load<float>(py + 4);
        store(px, ((c * xr) + (sr * yr)) - (si * yi));
        store(px + 4, ((c * xi) + (si * yr)) + (sr * yi));
        store(py, ((c * yr) - (sr * xr)) - (si * xi));
        store(py + 4, ((c * yi) + (si * xr)) - (sr * xi));
    }
}

template <class T>
T cos07() {
    return static_cast<T>(std::cos(0.7));
}
template <class T>
T sin07() {
    return static_cast<T>(std::sin(0.7));
}

// Fills the data of a region (on the grid of its first element) and a byte
// pattern in its margins.
template <class T>
void fill_region(region& r, std::size_t bytes, uint32_t seed) {
    std::memset(r.raw(), 0xA5, r.raw_size());
    fill_values<T>(r.data(), bytes / sizeof(T), seed);
}

template <class T>
::testing::AssertionResult rot_case(rot_fn<T> fn, arith how, int K, qvr_int n, qvr_int incx, qvr_int incy,
                                    std::size_t offx, std::size_t offy, uint32_t seed, T c = cos07<T>(),
                                    T s = sin07<T>()) {
    const std::size_t S = sizeof(T) * K;
    const std::size_t bx = span(n, incx) * S, by = span(n, incy) * S;
    region xr(bx, offx), yr(by, offy);
    fill_region<T>(xr, bx, seed);
    fill_region<T>(yr, by, seed + 1000);
    auto ex = xr.snapshot(), ey = yr.snapshot();
    rot_model<T>(how, K, n, ex.data() + xr.offset(), incx, ey.data() + yr.offset(), incy, c, s);
    fn(&n, xr.as<T>(), &incx, yr.as<T>(), &incy, &c, &s);
    auto rx = same_buffers<T>(ex, xr.snapshot(), xr.offset());
    if (!rx) return rx << " (x)";
    auto ry = same_buffers<T>(ey, yr.snapshot(), yr.offset());
    if (!ry) return ry << " (y)";
    return ::testing::AssertionSuccess();
}

const qvr_int incs_table[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {0, 0}, {2, -3}, {1, 2}};

template <class T, std::size_t N>
void rot_table(const rot_member<T> (&members)[N], int K, const std::vector<std::size_t>& offs) {
    for (const auto& m : members) {
        if (!qvr_test::path_supported(m.tag)) continue;
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs_table) {
                const bool unit = (inc[0] == 1 && inc[1] == 1) || (inc[0] == -1 && inc[1] == -1);
                for (std::size_t ox : offs)
                    for (std::size_t oy : offs) {
                        // Other increments walk element by element: two placements are enough.
                        if (!unit && !((ox == 0 && oy == 0) || (ox == offs[1] && oy == offs[3]))) continue;
                        ASSERT_TRUE(rot_case<T>(m.fn, m.how, K, n, inc[0], inc[1], ox, oy, ++seed))
                            << case_name(m.tag, n, inc[0], inc[1], ox, oy);
                    }
            }
    }
}

// Offsets of x and y from a 64-byte boundary: every 16- and 32-byte phase, a
// few 64-byte phases, and one off the element grid.
const std::vector<std::size_t> offs_single = {0, 4, 8, 12, 20, 36, 60, 2};
const std::vector<std::size_t> offs_double = {0, 8, 16, 24, 40, 56, 4};
const std::vector<std::size_t> offs_complex = {0, 8, 4, 12, 24, 40, 56, 2};

TEST(RotTable, SrotMatchesModelBitForBit) { rot_table(srot_members, 1, offs_single); }
TEST(RotTable, DrotMatchesModelBitForBit) { rot_table(drot_members, 1, offs_double); }
TEST(RotTable, CsrotMatchesModelBitForBit) { rot_table(csrot_members, 2, offs_complex); }

TEST(RotTable, CrotMatchesModelBitForBit) {
    struct crot_member {
        const char* tag;
        rot_fn<float> fn;
    };
    const crot_member members[] = {{"sse42", qvr::crot_sse42}, {"ssse3", qvr::crot_ssse3}};
    const float c = cos07<float>(), s[2] = {0.6f * sin07<float>(), 0.8f * sin07<float>()};
    for (const auto& m : members) {
        if (!qvr_test::path_supported(m.tag)) continue;
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs_table)
                for (std::size_t ox : offs_complex)
                    for (std::size_t oy : offs_complex) {
                        const bool unit = (inc[0] == 1 && inc[1] == 1) || (inc[0] == -1 && inc[1] == -1);
                        if (!unit && !((ox == 0 && oy == 0) || (ox == 4 && oy == 8))) continue;
                        qvr_int nn = n, ix = inc[0], iy = inc[1];
                        const std::size_t bx = span(n, ix) * 8, by = span(n, iy) * 8;
                        region xr(bx, ox), yr(by, oy);
                        fill_region<float>(xr, bx, ++seed);
                        fill_region<float>(yr, by, seed + 1000);
                        auto ex = xr.snapshot(), ey = yr.snapshot();
                        crot_model(n, ex.data() + xr.offset(), ix, ey.data() + yr.offset(), iy, c, s[0], s[1]);
                        m.fn(&nn, xr.as<float>(), &ix, yr.as<float>(), &iy, &c, s);
                        ASSERT_TRUE(same_buffers<float>(ex, xr.snapshot(), xr.offset()))
                            << "x " << case_name(m.tag, n, ix, iy, ox, oy);
                        ASSERT_TRUE(same_buffers<float>(ey, yr.snapshot(), yr.offset()))
                            << "y " << case_name(m.tag, n, ix, iy, ox, oy);
                    }
    }
}

// n <= 0 reads nothing: not the vectors, not c, not s.
TEST(RotQuickReturn, NonPositiveCountReadsNothing) {
    for (qvr_int n : {0, -1, -100}) {
        for (const auto& m : srot_members)
            if (qvr_test::path_supported(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : drot_members)
            if (qvr_test::path_supported(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : csrot_members)
            if (qvr_test::path_supported(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (qvr_test::path_supported("sse42"))
            qvr::crot_sse42(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (qvr_test::path_supported("ssse3"))
            qvr::crot_ssse3(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

// c = 1, s = 0 is not a shortcut: 0 times an infinite y still makes x NaN,
// and the other elements come out unchanged.
TEST(RotQuickReturn, IdentityRotationStillComputes) {
    const float one = 1, zero = 0;
    auto check = [&](const char* tag, rot_fn<float> fn, qvr_int n) {
        for (qvr_int inc : {1, 2}) {
            std::vector<float> x(40 * 2 * 2), y(40 * 2 * 2);
            for (std::size_t i = 0; i < x.size(); ++i) {
                x[i] = float(i + 1);
                y[i] = float(2 * i + 1);
            }
            y[0] = INFINITY;
            const auto x0 = x, y0 = y;
            fn(&n, x.data(), &inc, y.data(), &inc, &one, &zero);
            EXPECT_TRUE(std::isnan(x[0])) << tag << " inc=" << inc;
            for (std::size_t i = 1; i < x.size(); ++i) EXPECT_EQ(x0[i], x[i]) << tag << " inc=" << inc << " i=" << i;
            EXPECT_TRUE(std::isinf(y[0])) << tag;
            for (std::size_t i = 1; i < y.size(); ++i) EXPECT_EQ(y0[i], y[i]) << tag << " inc=" << inc << " i=" << i;
        }
    };
    for (const auto& m : srot_members)
        if (qvr_test::path_supported(m.tag)) check(m.tag, m.fn, 40);
    for (const auto& m : csrot_members)
        if (qvr_test::path_supported(m.tag)) check(m.tag, m.fn, 40);
}

// Where the rounding depends on the increments: the same values rotated once
// with both increments 1 and once with increments 2. The members that round
// every product agree with themselves and with one another; the fused SROT
// and DROT members give other last bits in x and in y; the fused CSROT
// members only in x.
template <class T, std::size_t N>
void unit_against_strided(const rot_member<T> (&members)[N], int K) {
    const qvr_int n = 2000, one = 1, two = 2;
    const std::size_t vals = static_cast<std::size_t>(n) * K;
    std::vector<T> x0(vals), y0(vals);
    fill_values<T>(reinterpret_cast<unsigned char*>(x0.data()), vals, 5, false);
    fill_values<T>(reinterpret_cast<unsigned char*>(y0.data()), vals, 6, false);
    const T c = cos07<T>(), s = sin07<T>();
    std::vector<T> plain_x, plain_y;
    for (const auto& m : members) {
        if (!qvr_test::path_supported(m.tag)) continue;
        std::vector<T> ux = x0, uy = y0, sx(2 * vals), sy(2 * vals);
        for (qvr_int i = 0; i < n; ++i)
            for (int k = 0; k < K; ++k) {
                sx[(2 * i) * K + k] = x0[i * K + k];
                sy[(2 * i) * K + k] = y0[i * K + k];
            }
        m.fn(&n, ux.data(), &one, uy.data(), &one, &c, &s);
        m.fn(&n, sx.data(), &two, sy.data(), &two, &c, &s);
        std::size_t dx = 0, dy = 0;
        for (qvr_int i = 0; i < n; ++i)
            for (int k = 0; k < K; ++k) {
                dx += ux[i * K + k] != sx[(2 * i) * K + k];
                dy += uy[i * K + k] != sy[(2 * i) * K + k];
            }
        if (m.how == arith::plain) {
            EXPECT_EQ(0u, dx) << m.tag;
            EXPECT_EQ(0u, dy) << m.tag;
            if (plain_x.empty()) {
                plain_x = ux;
                plain_y = uy;
            }
            EXPECT_TRUE(ux == plain_x && uy == plain_y) << m.tag << " differs from the other unfused members";
        } else {
            EXPECT_GT(dx, 0u) << m.tag;
            if (m.how == arith::fused_real)
                EXPECT_GT(dy, 0u) << m.tag;
            else
                EXPECT_EQ(0u, dy) << m.tag;
        }
    }
}

TEST(RotRounding, IncrementsChangeOnlyTheFusedMembers) {
    unit_against_strided(srot_members, 1);
    unit_against_strided(drot_members, 1);
    unit_against_strided(csrot_members, 2);
}

// Vectors against inaccessible pages (after them, or before them for the
// walks that start at the far end), one side tight and the other a few bytes
// away or off the element grid.
template <class T>
void guarded_case(const char* tag, rot_fn<T> fn, arith how, int K, qvr_int n, qvr_int incx, qvr_int incy,
                  qvr_test::guarded_buffer::side side, std::size_t sx, std::size_t sy) {
    using qvr_test::guarded_buffer;
    const std::size_t S = sizeof(T) * K;
    const std::size_t bx = span(n, incx) * S, by = span(n, incy) * S;
    guarded_buffer gx(bx + sx, side), gy(by + sy, side);
    unsigned char* x = static_cast<unsigned char*>(gx.data()) + (side == guarded_buffer::guard_before ? sx : 0);
    unsigned char* y = static_cast<unsigned char*>(gy.data()) + (side == guarded_buffer::guard_before ? sy : 0);
    fill_values<T>(x, bx / sizeof(T), static_cast<uint32_t>(n));
    fill_values<T>(y, by / sizeof(T), static_cast<uint32_t>(n + 7));
    std::vector<unsigned char> ex(x, x + bx), ey(y, y + by);
    const T c = cos07<T>(), s = sin07<T>();
    rot_model<T>(how, K, n, ex.data(), incx, ey.data(), incy, c, s);
    fn(&n, reinterpret_cast<T*>(x), &incx, reinterpret_cast<T*>(y), &incy, &c, &s);
    const std::string name = case_name(tag, n, incx, incy, sx, sy) +
                             (side == guarded_buffer::guard_before ? " guard before" : " guard after");
    EXPECT_TRUE(same_buffers<T>(ex, std::vector<unsigned char>(x, x + bx), 0)) << "x " << name;
    EXPECT_TRUE(same_buffers<T>(ey, std::vector<unsigned char>(y, y + by), 0)) << "y " << name;
}

template <class T, std::size_t N>
void rot_guarded(const rot_member<T> (&members)[N], int K) {
    using qvr_test::guarded_buffer;
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {2, 1}, {1, -1}};
    const std::size_t slack[] = {0, 4, 8, 12, 24, 2};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 129, 1001}) ns.push_back(n);
    for (const auto& m : members) {
        if (!qvr_test::path_supported(m.tag)) continue;
        for (qvr_int n : ns)
            for (const auto& inc : incs)
                for (auto side : {guarded_buffer::guard_after, guarded_buffer::guard_before})
                    for (std::size_t sx : slack)
                        for (std::size_t sy : slack) {
                            if (sx != 0 && sy != 0) continue;
                            guarded_case<T>(m.tag, m.fn, m.how, K, n, inc[0], inc[1], side, sx, sy);
                            if (::testing::Test::HasFailure()) return;
                        }
    }
}

TEST(RotGuarded, SrotStaysInsideItsVectors) { rot_guarded(srot_members, 1); }
TEST(RotGuarded, DrotStaysInsideItsVectors) { rot_guarded(drot_members, 1); }
TEST(RotGuarded, CsrotStaysInsideItsVectors) { rot_guarded(csrot_members, 2); }

TEST(RotGuarded, CrotStaysInsideItsVectors) {
    using qvr_test::guarded_buffer;
    const float c = cos07<float>(), s[2] = {0.6f, -0.5f};
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {2, 1}, {0, 1}};
    for (auto fn : {qvr::crot_sse42, qvr::crot_ssse3}) {
        if (!qvr_test::path_supported(fn == qvr::crot_sse42 ? "sse42" : "ssse3")) continue;
        for (qvr_int n = 1; n <= 40; ++n)
            for (const auto& inc : incs)
                for (auto side : {guarded_buffer::guard_after, guarded_buffer::guard_before})
                    for (std::size_t sx : {0, 8, 4})
                        for (std::size_t sy : {0, 8, 4}) {
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            const std::size_t bx = span(n, ix) * 8, by = span(n, iy) * 8;
                            guarded_buffer gx(bx + sx, side), gy(by + sy, side);
                            const bool before = side == guarded_buffer::guard_before;
                            unsigned char* x = static_cast<unsigned char*>(gx.data()) + (before ? sx : 0);
                            unsigned char* y = static_cast<unsigned char*>(gy.data()) + (before ? sy : 0);
                            fill_values<float>(x, bx / 4, static_cast<uint32_t>(n));
                            fill_values<float>(y, by / 4, static_cast<uint32_t>(n + 3));
                            std::vector<unsigned char> ex(x, x + bx), ey(y, y + by);
                            crot_model(n, ex.data(), ix, ey.data(), iy, c, s[0], s[1]);
                            fn(&nn, reinterpret_cast<float*>(x), &ix, reinterpret_cast<float*>(y), &iy, &c, s);
                            ASSERT_TRUE(same_buffers<float>(ex, std::vector<unsigned char>(x, x + bx), 0))
                                << case_name("crot", n, ix, iy, sx, sy);
                            ASSERT_TRUE(same_buffers<float>(ey, std::vector<unsigned char>(y, y + by), 0))
                                << case_name("crot", n, ix, iy, sx, sy);
                        }
    }
}

// The reproducible members give the same bits wherever the data lies.
template <class T>
void shifted_same_bits(const char* name, rot_fn<T> fn, int K) {
    const T c = cos07<T>(), s = sin07<T>();
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {2, 1}};
    for (qvr_int n : {7, 100, 1001, 5000})
        for (const auto& inc : incs) {
            const std::size_t vx = span(n, inc[0]) * K, vy = span(n, inc[1]) * K;
            std::vector<T> x0(vx), y0(vy);
            fill_values<T>(reinterpret_cast<unsigned char*>(x0.data()), vx, 21);
            fill_values<T>(reinterpret_cast<unsigned char*>(y0.data()), vy, 22);
            std::vector<unsigned char> first_x, first_y;
            for (std::size_t ox : {0, 4, 8, 12})
                for (std::size_t oy : {0, 4, 8, 12}) {
                    region xr(vx * sizeof(T), ox), yr(vy * sizeof(T), oy);
                    std::memcpy(xr.data(), x0.data(), vx * sizeof(T));
                    std::memcpy(yr.data(), y0.data(), vy * sizeof(T));
                    qvr_int nn = n, ix = inc[0], iy = inc[1];
                    fn(&nn, xr.as<T>(), &ix, yr.as<T>(), &iy, &c, &s);
                    std::vector<unsigned char> rx(xr.data(), xr.data() + vx * sizeof(T));
                    std::vector<unsigned char> ry(yr.data(), yr.data() + vy * sizeof(T));
                    if (first_x.empty()) {
                        first_x = rx;
                        first_y = ry;
                    }
                    EXPECT_TRUE(rx == first_x && ry == first_y)
                        << name << " n=" << n << " incx=" << ix << " incy=" << iy << " offx=" << ox << " offy=" << oy;
                }
        }
}

TEST(RotReproducible, SameBitsForShiftedData) {
    shifted_same_bits<float>("srot_cnr", qvr::srot_cnr, 1);
    shifted_same_bits<double>("drot_cnr", qvr::drot_cnr, 1);
    shifted_same_bits<float>("csrot_cnr", qvr::csrot_cnr, 2);
}

// The dispatchers forward to the member that the code-path index and the
// reproducibility branch select. The probe names the member in each slot and
// checks that the dispatcher's result is that member's.
TEST(RotDispatch, DispatchersForwardToTheSelectedMember) {
    for (const qvr_test::dispatch_row& c : qvr_test::runnable_dispatch_rows()) {
        const auto r = qvr_test::run_probe("level1_rot", {}, qvr_test::dispatch_env(c));
        ASSERT_EQ(0, r.exit_code) << r.err;
        std::map<std::string, std::string> got;
        std::istringstream in(r.out);
        std::string family, member, agree;
        while (in >> family >> member >> agree) {
            got[family] = member;
            EXPECT_EQ("same", agree) << family << " with " << qvr_test::describe(c);
        }
        for (const char* f : {"srot", "drot", "csrot"})
            EXPECT_EQ(c.member, got[f]) << f << " with " << qvr_test::describe(c);
    }
}

}  // namespace
