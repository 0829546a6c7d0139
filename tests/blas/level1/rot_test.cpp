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
#include "common/bits.h"
#include "common/child_process.h"
#include "common/dispatch_rows.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "rot_test_util.h"

namespace {

using namespace rot_test;
using qvr_test::at;
using qvr_test::load;
using qvr_test::nan_rule;
using qvr_test::placed_bytes;
using qvr_test::span;
using qvr_test::store;
using qvr_test::vector_place;
using qvr_test::walk_text;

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
    const char* name;
    const char* tag;
    rot_fn<T> fn;
    arith how;
};

#define ROT_MEMBER(f, t, h) {#f "_" #t, #t, qvr::f##_##t, arith::h}

// One family: its real type, values per element, the offsets of x and y from
// a 64-byte boundary (every 16- and 32-byte phase, a few 64-byte phases, and
// one off the element grid), and its members.
struct srot_t {
    using real = float;
    static constexpr int width = 1;
    static constexpr const char* name = "srot";
    static inline const std::vector<std::size_t> offsets = {0, 4, 8, 12, 20, 36, 60, 2};
    static inline const rot_member<float> members[] = {
        ROT_MEMBER(srot, avx512, fused_real), ROT_MEMBER(srot, avx512m, fused_real),
        ROT_MEMBER(srot, avx2, fused_real),   ROT_MEMBER(srot, avx, plain),
        ROT_MEMBER(srot, sse42, plain),       ROT_MEMBER(srot, ssse3, plain),
        ROT_MEMBER(srot, sse2, plain),        ROT_MEMBER(srot, cnr, plain)};
};
struct drot_t {
    using real = double;
    static constexpr int width = 1;
    static constexpr const char* name = "drot";
    static inline const std::vector<std::size_t> offsets = {0, 8, 16, 24, 40, 56, 4};
    static inline const rot_member<double> members[] = {
        ROT_MEMBER(drot, avx512, fused_real), ROT_MEMBER(drot, avx512m, fused_real),
        ROT_MEMBER(drot, avx2, fused_real),   ROT_MEMBER(drot, avx, plain),
        ROT_MEMBER(drot, sse42, plain),       ROT_MEMBER(drot, ssse3, plain),
        ROT_MEMBER(drot, sse2, plain),        ROT_MEMBER(drot, cnr, plain)};
};
struct csrot_t {
    using real = float;
    static constexpr int width = 2;
    static constexpr const char* name = "csrot";
    static inline const std::vector<std::size_t> offsets = {0, 8, 4, 12, 24, 40, 56, 2};
    static inline const rot_member<float> members[] = {
        ROT_MEMBER(csrot, avx512, fused_complex), ROT_MEMBER(csrot, avx512m, fused_complex),
        ROT_MEMBER(csrot, avx2, fused_complex),   ROT_MEMBER(csrot, avx, plain),
        ROT_MEMBER(csrot, sse42, plain),          ROT_MEMBER(csrot, ssse3, plain),
        ROT_MEMBER(csrot, sse2, plain),           ROT_MEMBER(csrot, cnr, plain)};
};

template <class F> class RotMembers : public ::testing::Test {};
using rot_families = ::testing::Types<srot_t, drot_t, csrot_t>;
TYPED_TEST_SUITE(RotMembers, rot_families, qvr_test::by_name);

// CROT takes a complex s and has members on two paths.
struct crot_member {
    const char* name;
    const char* tag;
    rot_fn<float> fn;
};
const crot_member crot_members[] = {{"crot_sse42", "sse42", qvr::crot_sse42}, {"crot_ssse3", "ssse3", qvr::crot_ssse3}};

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
            unsigned char* px = x + (at(n, incx, i) * K + k) * sizeof(T);
            unsigned char* py = y + (at(n, incy, i) * K + k) * sizeof(T);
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
        unsigned char* px = x + at(n, incx, i) * 8;
        unsigned char* py = y + at(n, incy, i) * 8;
        const float xr = load<float>(px), xi = load<float>(px + 4), yr = load<float>(py), yi = load<float>(py + 4);
        store(px, ((c * xr) + (sr * yr)) - (si * yi));
        store(px + 4, ((c * xi) + (si * yr)) + (sr * yi));
        store(py, ((c * yr) - (sr * xr)) - (si * xi));
        store(py + 4, ((c * yi) + (si * xr)) - (sr * xi));
    }
}

// x and y at byte offsets between margins of a byte pattern; `model` rotates
// the snapshots, `call` the vectors. Both with their margins against the model.
template <class T, class Model, class Call>
::testing::AssertionResult placed_case(qvr_int n, int K, qvr_int incx, qvr_int incy, vector_place px,
                                       vector_place py, uint32_t seed_x, uint32_t seed_y, unsigned char pattern,
                                       Model model, Call call) {
    const std::size_t S = sizeof(T) * K;
    placed_bytes xr(span(n, incx) * S, px), yr(span(n, incy) * S, py);
    std::memset(xr.raw(), pattern, xr.raw_size());
    std::memset(yr.raw(), pattern, yr.raw_size());
    fill_values<T>(xr.data(), xr.size() / sizeof(T), seed_x);
    fill_values<T>(yr.data(), yr.size() / sizeof(T), seed_y);
    auto ex = xr.snapshot(), ey = yr.snapshot();
    model(ex.data() + xr.data_offset(), ey.data() + yr.data_offset());
    call(xr.as<T>(), yr.as<T>());
    if (auto r = xr.matches<T>(ex, nan_rule::any); !r) return r << " (x)";
    if (auto r = yr.matches<T>(ey, nan_rule::any); !r) return r << " (y)";
    return ::testing::AssertionSuccess();
}

template <class T>
::testing::AssertionResult rot_case(const rot_member<T>& m, int K, qvr_int n, qvr_int incx, qvr_int incy,
                                    vector_place px, vector_place py, uint32_t seed_x, uint32_t seed_y) {
    const T c = cos07<T>(), s = sin07<T>();
    return placed_case<T>(
        n, K, incx, incy, px, py, seed_x, seed_y, 0xA5,
        [&](unsigned char* x, unsigned char* y) { rot_model<T>(m.how, K, n, x, incx, y, incy, c, s); },
        [&](T* x, T* y) { m.fn(&n, x, &incx, y, &incy, &c, &s); });
}

::testing::AssertionResult crot_case(const crot_member& m, qvr_int n, qvr_int incx, qvr_int incy, vector_place px,
                                     vector_place py, uint32_t seed_x, uint32_t seed_y, const float* s) {
    const float c = cos07<float>();
    return placed_case<float>(
        n, 2, incx, incy, px, py, seed_x, seed_y, 0xA5,
        [&](unsigned char* x, unsigned char* y) { crot_model(n, x, incx, y, incy, c, s[0], s[1]); },
        [&](float* x, float* y) { m.fn(&n, x, &incx, y, &incy, &c, s); });
}

const qvr_int incs_table[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {0, 0}, {2, -3}, {1, 2}};

bool unit_pair(const qvr_int* inc) { return (inc[0] == 1 && inc[1] == 1) || (inc[0] == -1 && inc[1] == -1); }

TYPED_TEST(RotMembers, MatchesModelBitForBit) {
    using T = typename TypeParam::real;
    const auto& offs = TypeParam::offsets;
    qvr_test::for_each_runnable(TypeParam::members, [&](const rot_member<T>& m) {
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs_table)
                for (std::size_t ox : offs)
                    for (std::size_t oy : offs) {
                        // Other increments walk element by element: two placements are enough.
                        if (!unit_pair(inc) && !((ox == 0 && oy == 0) || (ox == offs[1] && oy == offs[3]))) continue;
                        ++seed;
                        ASSERT_TRUE(rot_case<T>(m, TypeParam::width, n, inc[0], inc[1], vector_place::at_offset(ox),
                                                vector_place::at_offset(oy), seed, seed + 1000))
                            << m.name << " " << walk_text(n, inc[0], inc[1], ox, oy);
                    }
    });
}

TEST(Crot, MatchesModelBitForBit) {
    const float s[2] = {0.6f * sin07<float>(), 0.8f * sin07<float>()};
    const std::vector<std::size_t> offs = csrot_t::offsets;
    qvr_test::for_each_runnable(crot_members, [&](const crot_member& m) {
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs_table)
                for (std::size_t ox : offs)
                    for (std::size_t oy : offs) {
                        if (!unit_pair(inc) && !((ox == 0 && oy == 0) || (ox == 4 && oy == 8))) continue;
                        ++seed;
                        ASSERT_TRUE(crot_case(m, n, inc[0], inc[1], vector_place::at_offset(ox),
                                              vector_place::at_offset(oy), seed, seed + 1000, s))
                            << m.name << " " << walk_text(n, inc[0], inc[1], ox, oy);
                    }
    });
}

// n <= 0 reads nothing: not the vectors, not c, not s.
TYPED_TEST(RotMembers, NonPositiveCountReadsNothing) {
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        for (qvr_int n : {0, -1, -100}) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}
TEST(Crot, NonPositiveCountReadsNothing) {
    qvr_test::for_each_runnable(crot_members, [&](const crot_member& m) {
        for (qvr_int n : {0, -1, -100}) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

// c = 1, s = 0 is not a shortcut: 0 times an infinite y still makes x NaN,
// and the other elements come out unchanged.
TEST(RotQuickReturn, IdentityRotationStillComputes) {
    const float one = 1, zero = 0;
    auto check = [&](const rot_member<float>& m) {
        const qvr_int n = 40;
        for (qvr_int inc : {1, 2}) {
            std::vector<float> x(40 * 2 * 2), y(40 * 2 * 2);
            for (std::size_t i = 0; i < x.size(); ++i) {
                x[i] = float(i + 1);
                y[i] = float(2 * i + 1);
            }
            y[0] = INFINITY;
            const auto x0 = x, y0 = y;
            m.fn(&n, x.data(), &inc, y.data(), &inc, &one, &zero);
            EXPECT_TRUE(std::isnan(x[0])) << m.name << " inc=" << inc;
            for (std::size_t i = 1; i < x.size(); ++i) EXPECT_EQ(x0[i], x[i]) << m.name << " inc=" << inc << " i=" << i;
            EXPECT_TRUE(std::isinf(y[0])) << m.name;
            for (std::size_t i = 1; i < y.size(); ++i) EXPECT_EQ(y0[i], y[i]) << m.name << " inc=" << inc << " i=" << i;
        }
    };
    qvr_test::for_each_runnable(srot_t::members, check);
    qvr_test::for_each_runnable(csrot_t::members, check);
}

// Where the rounding depends on the increments: the same values rotated once
// with both increments 1 and once with increments 2. The members that round
// every product agree with themselves and with one another; the fused SROT
// and DROT members give other last bits in x and in y; the fused CSROT
// members only in x.
TYPED_TEST(RotMembers, IncrementsChangeOnlyTheFusedMembers) {
    using T = typename TypeParam::real;
    const int K = TypeParam::width;
    const qvr_int n = 2000, one = 1, two = 2;
    const std::size_t vals = static_cast<std::size_t>(n) * K;
    std::vector<T> x0(vals), y0(vals);
    fill_values<T>(reinterpret_cast<unsigned char*>(x0.data()), vals, 5, false);
    fill_values<T>(reinterpret_cast<unsigned char*>(y0.data()), vals, 6, false);
    const T c = cos07<T>(), s = sin07<T>();
    std::vector<T> plain_x, plain_y;
    qvr_test::for_each_runnable(TypeParam::members, [&](const rot_member<T>& m) {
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
            EXPECT_EQ(0u, dx) << m.name;
            EXPECT_EQ(0u, dy) << m.name;
            if (plain_x.empty()) {
                plain_x = ux;
                plain_y = uy;
            }
            EXPECT_TRUE(ux == plain_x && uy == plain_y) << m.name << " differs from the other unfused members";
        } else {
            EXPECT_GT(dx, 0u) << m.name;
            if (m.how == arith::fused_real)
                EXPECT_GT(dy, 0u) << m.name;
            else
                EXPECT_EQ(0u, dy) << m.name;
        }
    });
}

// Vectors against inaccessible pages (after them, or before them for the
// walks that start at the far end), one side tight and the other a few bytes
// away or off the element grid.
TYPED_TEST(RotMembers, StaysInsideItsVectors) {
    using T = typename TypeParam::real;
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {2, 1}, {1, -1}};
    const std::size_t slack[] = {0, 4, 8, 12, 24, 2};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 129, 1001}) ns.push_back(n);
    qvr_test::for_each_runnable(TypeParam::members, [&](const rot_member<T>& m) {
        for (qvr_int n : ns)
            for (const auto& inc : incs)
                for (auto side : qvr_test::both_guard_sides)
                    for (std::size_t sx : slack)
                        for (std::size_t sy : slack) {
                            if (sx != 0 && sy != 0) continue;
                            const vector_place px = vector_place::guarded(side, sx),
                                               py = vector_place::guarded(side, sy);
                            ASSERT_TRUE(rot_case<T>(m, TypeParam::width, n, inc[0], inc[1], px, py,
                                                    static_cast<uint32_t>(n), static_cast<uint32_t>(n + 7)))
                                << m.name << " " << walk_text(n, inc[0], inc[1], sx, sy) << " "
                                << qvr_test::describe(px);
                        }
    });
}

TEST(Crot, StaysInsideItsVectors) {
    const float s[2] = {0.6f, -0.5f};
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {2, 1}, {0, 1}};
    qvr_test::for_each_runnable(crot_members, [&](const crot_member& m) {
        for (qvr_int n = 1; n <= 40; ++n)
            for (const auto& inc : incs)
                for (auto side : qvr_test::both_guard_sides)
                    for (std::size_t sx : {0, 8, 4})
                        for (std::size_t sy : {0, 8, 4}) {
                            const vector_place px = vector_place::guarded(side, sx),
                                               py = vector_place::guarded(side, sy);
                            ASSERT_TRUE(crot_case(m, n, inc[0], inc[1], px, py, static_cast<uint32_t>(n),
                                                  static_cast<uint32_t>(n + 3), s))
                                << m.name << " " << walk_text(n, inc[0], inc[1], sx, sy) << " "
                                << qvr_test::describe(px);
                        }
    });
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
                    placed_bytes xr(vx * sizeof(T), vector_place::at_offset(ox));
                    placed_bytes yr(vy * sizeof(T), vector_place::at_offset(oy));
                    std::memcpy(xr.data(), x0.data(), vx * sizeof(T));
                    std::memcpy(yr.data(), y0.data(), vy * sizeof(T));
                    qvr_int nn = n, ix = inc[0], iy = inc[1];
                    fn(&nn, xr.as<T>(), &ix, yr.as<T>(), &iy, &c, &s);
                    std::vector<unsigned char> rx(xr.data(), xr.data() + xr.size());
                    std::vector<unsigned char> ry(yr.data(), yr.data() + yr.size());
                    if (first_x.empty()) {
                        first_x = rx;
                        first_y = ry;
                    }
                    EXPECT_TRUE(rx == first_x && ry == first_y) << name << " " << walk_text(n, ix, iy, ox, oy);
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
