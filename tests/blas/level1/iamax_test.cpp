// Index of the largest / smallest magnitude: every member against a model
// that runs the member's own plan of scalar steps and vector segments (which
// depends on the count, the increment and the address of element 2), bit for
// bit in the position, over data full of ties, NaNs and infinities; the stated
// known answers; guard pages; address independence of the reproducible members.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/members.h"
#include "common/placed_vector.h"
#include "blas/level1/level1_dispatch.h"

namespace {

using qvr_test::span;
using qvr_test::vector_place;

using ffn = qvr_int (*)(const qvr_int*, const float*, const qvr_int*);
using dfn = qvr_int (*)(const qvr_int*, const double*, const qvr_int*);

enum class impl { avx512, avx512m, avx2, base, cnr };

struct fmember {
    const char* tag;
    ffn isamax, isamin, icamax, icamin;
    impl body;
};
struct dmember {
    const char* tag;
    dfn idamax;
    impl body;
};

const fmember fmembers[] = {
    {"avx512", qvr::isamax_avx512, qvr::isamin_avx512, qvr::icamax_avx512, qvr::icamin_avx512, impl::avx512},
    {"avx512m", qvr::isamax_avx512m, qvr::isamin_avx512m, qvr::icamax_avx512m, qvr::icamin_avx512m, impl::avx512m},
    {"avx2", qvr::isamax_avx2, qvr::isamin_avx2, qvr::icamax_avx2, qvr::icamin_avx2, impl::avx2},
    {"avx", qvr::isamax_avx, qvr::isamin_avx, qvr::icamax_avx, qvr::icamin_avx, impl::base},
    {"sse42", qvr::isamax_sse42, qvr::isamin_sse42, qvr::icamax_sse42, qvr::icamin_sse42, impl::base},
    {"ssse3", qvr::isamax_ssse3, qvr::isamin_ssse3, qvr::icamax_ssse3, qvr::icamin_ssse3, impl::base},
    {"sse2", qvr::isamax_sse2, qvr::isamin_sse2, qvr::icamax_sse2, qvr::icamin_sse2, impl::base},
    {"cnr", qvr::isamax_cnr, qvr::isamin_cnr, qvr::icamax_cnr, qvr::icamin_cnr, impl::cnr},
};
const dmember dmembers[] = {
    {"avx512", qvr::idamax_avx512, impl::avx512}, {"avx512m", qvr::idamax_avx512m, impl::avx512m},
    {"avx2", qvr::idamax_avx2, impl::avx2},       {"avx", qvr::idamax_avx, impl::base},
    {"sse42", qvr::idamax_sse42, impl::base},     {"ssse3", qvr::idamax_ssse3, impl::base},
    {"sse2", qvr::idamax_sse2, impl::base},       {"cnr", qvr::idamax_cnr, impl::cnr},
};

const qvr_int counts[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 3751, 5000};
const qvr_int incs[] = {1, 2, 3, 0, -1, -2};

// ---------------------------------------------------------------------------
// Model.

constexpr qvr_int no_pos = INT64_MAX;

// A phase: `lanes` = 0 for scalar steps, else one vector segment over `count`
// consecutive positions, element j of the segment in lane j mod lanes.
struct phase {
    int lanes;
    qvr_int count;
};
using plan = std::vector<phase>;

template <class T>
qvr_int run_plan(const std::vector<T>& mag, bool largest, const plan& p) {
    // mag[k] is the magnitude of position k (1-based; mag[0] unused).
    T m = mag[1];
    qvr_int r = 1, k = 2;
    for (const phase& ph : p) {
        if (ph.lanes == 0) {
            for (qvr_int i = 0; i < ph.count; ++i, ++k) {
                const T v = mag[k];
                if (largest ? !(m >= v) : !(v >= m)) {
                    m = v;
                    r = k;
                }
            }
            continue;
        }
        if (ph.count == 0) continue;
        if (std::isnan(m)) {  // a segment entered with a NaN extreme changes nothing
            k += ph.count;
            continue;
        }
        std::vector<T> h(ph.lanes, m);
        std::vector<qvr_int> c(ph.lanes, no_pos);
        for (qvr_int i = 0; i < ph.count; ++i, ++k) {
            const int l = static_cast<int>(i % ph.lanes);
            const T v = mag[k];
            if (largest) {
                if (!(v <= h[l])) c[l] = k;
                if (v > h[l]) h[l] = v;
            } else {
                if (!(v >= h[l])) c[l] = k;
                if (v < h[l]) h[l] = v;
            }
        }
        T top = h[0];
        for (T v : h)
            if (largest ? v > top : v < top) top = v;
        qvr_int best = no_pos;
        for (int l = 0; l < ph.lanes; ++l)
            if (h[l] == top && c[l] < best) best = c[l];
        if (best != no_pos) r = best;
        m = top;
    }
    return r;
}

// Plans of the single-precision searches; e = n - 1 positions after the
// first, a = address of element 2.
plan float_plan(impl b, bool cplx, qvr_int e, qvr_int inc, std::uintptr_t addr) {
    const qvr_int es = cplx ? 8 : 4;  // element size in bytes
    auto scalar_all = plan{{0, e}};
    if (inc >= 2) {
        switch (b) {
        case impl::base:
        case impl::cnr:
            if (e < 4) return scalar_all;
            return {{4, e / 4 * 4}, {0, e % 4}};
        case impl::avx2:
            if (cplx) {
                if (e < 4) return scalar_all;
                return {{4, e / 4 * 4}, {0, e % 4}};
            }
            if (e < 8) return scalar_all;
            return {{8, e / 8 * 8}, {0, e % 8}};
        case impl::avx512:
            if (cplx) return {{2, e / 2 * 2}, {0, e % 2}};
            return {{16, e / 16 * 16}, {16, e % 16}};
        case impl::avx512m: return {{16, e / 16 * 16}, {8, e % 16}};
        }
    }
    switch (b) {
    case impl::base: {
        if (e < 4) return scalar_all;
        const qvr_int a = static_cast<qvr_int>(addr % 16);
        qvr_int p = 0;
        if (a != 0) {
            if (a % es != 0) return scalar_all;
            p = cplx ? 1 : (16 - a) / 4;
        }
        if (e < p + 4) return scalar_all;
        return {{0, p}, {4, (e - p) / 4 * 4}, {0, (e - p) % 4}};
    }
    case impl::cnr:
        if (e < 4) return scalar_all;
        return {{4, e / 4 * 4}, {0, e % 4}};
    case impl::avx2: {
        if (e < 8) return scalar_all;
        qvr_int p = 0;
        if (e >= (cplx ? 29 : 1200)) {
            const qvr_int a = static_cast<qvr_int>(addr % 32);
            if (a % es != 0) return scalar_all;
            if (a != 0) p = (32 - a) / es;
        }
        return {{0, p}, {8, (e - p) / 8 * 8}, {0, (e - p) % 8}};
    }
    case impl::avx512: {
        const qvr_int a = static_cast<qvr_int>(addr % 64);
        if (cplx) {
            const qvr_int p = (e >= 269 && a != 0 && a % 8 == 0) ? (64 - a) / 8 : 0;
            return {{8, p}, {8, (e - p) / 8 * 8}, {8, (e - p) % 8}};
        }
        if (e < 16) return {{8, e}};
        const qvr_int p = (e >= 681 && a != 0 && a % 4 == 0) ? (64 - a) / 4 : 0;
        return {{8, p}, {16, (e - p) / 16 * 16}, {8, (e - p) % 16}};
    }
    case impl::avx512m: {
        const qvr_int a = static_cast<qvr_int>(addr % 64);
        qvr_int p = 0;
        if (e >= (cplx ? 2065 : 1393)) {
            if (a % es != 0) return {{16, e}};
            if (a != 0) p = (64 - a) / es;
        }
        return {{8, p}, {16, (e - p) / 16 * 16}, {16, (e - p) % 16}};
    }
    }
    return {};
}

plan double_plan(impl b, qvr_int R, qvr_int inc, std::uintptr_t addr) {
    auto scalar_all = plan{{0, R}};
    if (inc >= 2) {
        switch (b) {
        case impl::base:
        case impl::cnr:
            if (R < 2) return scalar_all;
            return {{2, R / 2 * 2}, {0, R % 2}};
        case impl::avx2:
            if (R < 4) return scalar_all;
            return {{4, R / 4 * 4}, {0, R % 4}};
        case impl::avx512:
            if (R < 8) return scalar_all;
            return {{8, R / 8 * 8}, {0, R % 8}};
        case impl::avx512m: return {{8, R / 8 * 8}, {8, R % 8}};
        }
    }
    switch (b) {
    case impl::base: {
        if (R < 2) return scalar_all;
        const qvr_int a = static_cast<qvr_int>(addr % 16);
        if (a % 8 != 0) return scalar_all;
        const qvr_int p = a == 0 ? 0 : 1;
        if (R < p + 2) return scalar_all;
        return {{0, p}, {2, (R - p) / 2 * 2}, {0, (R - p) % 2}};
    }
    case impl::cnr:
        if (R < 2) return scalar_all;
        return {{2, R / 2 * 2}, {0, R % 2}};
    case impl::avx2: {
        if (R < 4) return scalar_all;
        qvr_int p = 0;
        if (R >= 365) {
            const qvr_int a = static_cast<qvr_int>(addr % 32);
            if (a % 8 != 0) return scalar_all;
            if (a != 0) p = (32 - a) / 8;
        }
        return {{0, p}, {4, (R - p) / 4 * 4}, {0, (R - p) % 4}};
    }
    case impl::avx512: {
        const qvr_int a = static_cast<qvr_int>(addr % 64);
        qvr_int p = (R >= 213 && a != 0 && a % 8 == 0) ? (64 - a) / 8 : 0;
        if (p > R) p = R;
        return {{8, p}, {8, (R - p) / 8 * 8}, {8, (R - p) % 8}};
    }
    case impl::avx512m: {
        const qvr_int a = static_cast<qvr_int>(addr % 64);
        qvr_int p = 0;
        if (R >= 441 && a != 0) {
            if (a % 8 != 0) return {{8, R}};
            p = std::min<qvr_int>((64 - a) / 8, R);
        }
        return {{8, p}, {8, (R - p) / 8 * 8}, {8, (R - p) % 8}};
    }
    }
    return {};
}

qvr_int model_float(impl b, bool cplx, bool largest, const float* x, qvr_int n, qvr_int inc) {
    if (n < 1 || inc < 1) return 0;
    if (n == 1) return 1;
    const int E = cplx ? 2 : 1;
    std::vector<float> mag(static_cast<std::size_t>(n + 1));
    for (qvr_int k = 1; k <= n; ++k) {
        const float* e = x + (k - 1) * inc * E;
        mag[k] = cplx ? std::fabs(e[0]) + std::fabs(e[1]) : std::fabs(e[0]);
    }
    const auto addr = reinterpret_cast<std::uintptr_t>(x + inc * E);
    return run_plan(mag, largest, float_plan(b, cplx, n - 1, inc, addr));
}

qvr_int model_double(impl b, const double* x, qvr_int n, qvr_int inc) {
    if (n < 1 || inc < 1) return 0;
    if (n == 1) return 1;
    std::vector<double> mag(static_cast<std::size_t>(n + 1));
    for (qvr_int k = 1; k <= n; ++k) mag[k] = std::fabs(x[(k - 1) * inc]);
    const auto addr = reinterpret_cast<std::uintptr_t>(x + inc);
    return run_plan(mag, true, double_plan(b, n - 1, inc, addr));
}

// ---------------------------------------------------------------------------
// Data: small integers with many ties (kind 0), the same with NaNs (1), with
// a NaN first and rare later NaNs (2), huge values, infinities and zeros of
// both signs (3).

template <class T>
std::vector<T> make_data(std::size_t len, int kind, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<T> v(len);
    const T pool3[] = {T(3e38), T(-3e38), T(1e38), T(2), T(-0.0), T(0.0), T(INFINITY), T(-INFINITY)};
    for (auto& e : v) {
        const unsigned r = gen();
        switch (kind) {
        case 0: e = T(static_cast<int>(r % 7) - 3); break;
        case 1: e = (r % 29 == 0) ? T(NAN) : T(static_cast<int>(r % 7) - 3); break;
        case 2: e = (r % 97 == 0) ? T(NAN) : T(static_cast<int>(r % 9) - 4) / T(2); break;
        default: e = pool3[r % 8]; break;
        }
    }
    if (kind == 2 && !v.empty()) v[0] = T(NAN);
    return v;
}

// The values of `v` placed `offset` bytes past a 64-byte boundary.
template <class T> qvr_test::placed_vector<T> placed(const std::vector<T>& v, int offset) {
    return qvr_test::place_values(v, vector_place::at_offset(static_cast<std::size_t>(offset)));
}

// One search routine of a member: the function, complex data or real, the
// largest magnitude or the smallest.
template <class T> struct routine {
    const char* name;
    qvr_int (*fn)(const qvr_int*, const T*, const qvr_int*);
    bool cplx, largest;
};

// One precision: its members, their routines, its model and the step of the
// byte offsets it is tried at (one element).
struct single_t {
    using real = float;
    static constexpr const char* name = "single";
    static constexpr const auto& members = fmembers;
    static std::vector<routine<float>> routines(const fmember& m) {
        return {{"isamax", m.isamax, false, true},
                {"isamin", m.isamin, false, false},
                {"icamax", m.icamax, true, true},
                {"icamin", m.icamin, true, false}};
    }
    static qvr_int model(impl b, const routine<float>& r, const float* x, qvr_int n, qvr_int inc) {
        return model_float(b, r.cplx, r.largest, x, n, inc);
    }
};
struct double_t {
    using real = double;
    static constexpr const char* name = "double";
    static constexpr const auto& members = dmembers;
    static std::vector<routine<double>> routines(const dmember& m) { return {{"idamax", m.idamax, false, true}}; }
    static qvr_int model(impl b, const routine<double>&, const double* x, qvr_int n, qvr_int inc) {
        return model_double(b, x, n, inc);
    }
};

template <class F> class Search : public ::testing::Test {};
using search_precisions = ::testing::Types<single_t, double_t>;
TYPED_TEST_SUITE(Search, search_precisions, qvr_test::by_name);

TYPED_TEST(Search, FollowsItsPlanOfSegments) {
    using T = typename TypeParam::real;
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) {
        for (const routine<T>& rt : TypeParam::routines(m))
            for (qvr_int n : counts)
                for (qvr_int inc : incs)
                    for (int off = 0; off < 64; off += int(sizeof(T)))
                        for (int kind = 0; kind < 4; ++kind) {
                            // Unit stride needs every offset; strided plans do not look at the address.
                            if (inc != 1 && off % 16 != 0) continue;
                            const auto v = make_data<T>(std::size_t(span(n, inc)) * (rt.cplx ? 2 : 1), kind,
                                                        static_cast<unsigned>(n * 131 + inc * 17 + off + kind * 7));
                            const auto buf = placed(v, off);
                            const qvr_int got = rt.fn(&n, buf.data(), &inc);
                            const qvr_int want = TypeParam::model(m.body, rt, buf.data(), n, inc);
                            ASSERT_EQ(got, want) << rt.name << "_" << m.tag << " n=" << n << " inc=" << inc
                                                 << " off=" << off << " kind=" << kind;
                        }
    });
}

// No member reads past element n or before element 1.
TYPED_TEST(Search, StaysInsideTheVector) {
    using T = typename TypeParam::real;
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) {
        for (const routine<T>& rt : TypeParam::routines(m))
            for (qvr_int n : {qvr_int(2), qvr_int(5), qvr_int(17), qvr_int(100), qvr_int(3000)})
                for (qvr_int inc : {qvr_int(1), qvr_int(2), qvr_int(7)}) {
                    const auto v = make_data<T>(std::size_t(span(n, inc)) * (rt.cplx ? 2 : 1), 1, 9);
                    for (auto side : qvr_test::both_guard_sides) {
                        const auto g = qvr_test::place_values(v, vector_place::guarded(side));
                        const qvr_int r = rt.fn(&n, g.data(), &inc);
                        EXPECT_TRUE(r >= 1 && r <= n) << rt.name << "_" << m.tag << " n=" << n << " inc=" << inc;
                    }
                }
    });
}

// Quick returns, ties, the complex magnitude, positions of strided vectors.
void single_known_answers(const fmember& m) {
    SCOPED_TRACE(m.tag);
    const qvr_int one = 1, zero = 0, minus = -1, n0 = 0, n2 = 2, n4 = 4, three = 3, nneg = -4;
    const float r[4] = {-3.0f, 5.0f, -5.0f, 2.0f};
    EXPECT_EQ(m.isamax(&n4, r, &one), 2);
    EXPECT_EQ(m.isamin(&n4, r, &one), 4);
    EXPECT_EQ(m.isamax(&n0, r, &one), 0);
    EXPECT_EQ(m.isamax(&nneg, r, &one), 0);
    EXPECT_EQ(m.isamin(&n4, r, &zero), 0);
    EXPECT_EQ(m.icamax(&one, nullptr, &minus), 0);  // increment checked before the count of one
    EXPECT_EQ(m.isamax(&one, nullptr, &one), 1);      // n = 1 does not read x
    EXPECT_EQ(m.icamin(&one, nullptr, &three), 1);
    const float zeros[2] = {-0.0f, 0.0f};
    EXPECT_EQ(m.isamax(&n2, zeros, &one), 1);
    EXPECT_EQ(m.isamin(&n2, zeros, &one), 1);
    const float c[4] = {5.0f, 0.0f, 3.0f, -4.0f};  // |re| + |im|: 5 and 7
    EXPECT_EQ(m.icamax(&n2, c, &one), 2);
    EXPECT_EQ(m.icamin(&n2, c, &one), 1);
    const float over[6] = {1e38f, 1e38f, 3e38f, 3e38f, 3e38f, -3e38f};  // two infinite magnitudes
    EXPECT_EQ(m.icamax(&three, over, &one), 2);
    const float strided[10] = {1, 9, 9, 2, 9, 9, 6, 9, 9, 3};
    EXPECT_EQ(m.isamax(&n4, strided, &three), 3);
    // A long vector with its largest value twice: the first wins for every
    // increment and alignment.
    for (qvr_int inc : {qvr_int(1), qvr_int(2), qvr_int(5)})
        for (int off = 0; off < 64; off += 4)
            for (bool cplx : {false, true}) {
                const qvr_int n = 3000;
                const int E = cplx ? 2 : 1;
                std::vector<float> v(static_cast<std::size_t>(span(n, inc) * E), 1.0f);
                v[static_cast<std::size_t>(699 * inc * E)] = -4.0f;
                v[static_cast<std::size_t>(2499 * inc * E)] = 4.0f;
                const auto buf = placed(v, off);
                EXPECT_EQ((cplx ? m.icamax : m.isamax)(&n, buf.data(), &inc), 700) << inc << " " << off;
                for (auto& e : v) e = (e == 1.0f) ? 2.0f : 0.5f;
                const auto low = placed(v, off);
                EXPECT_EQ((cplx ? m.icamin : m.isamin)(&n, low.data(), &inc), 700) << inc << " " << off;
            }
    // NaN: the vector segments and the scalar steps treat it differently.
    const bool wide = m.body == impl::avx512 || m.body == impl::avx512m;
    const float nan1[3] = {1.0f, NAN, 0.5f};
    const float nan2[2] = {NAN, 1.0f};
    for (qvr_int inc : {qvr_int(1), qvr_int(2)}) {
        std::vector<float> a(static_cast<std::size_t>(2 * inc + 1)), b(static_cast<std::size_t>(inc + 1));
        for (int k = 0; k < 3; ++k) a[static_cast<std::size_t>(k * inc)] = nan1[k];
        for (int k = 0; k < 2; ++k) b[static_cast<std::size_t>(k * inc)] = nan2[k];
        for (int off = 0; off < 64; off += 4) {
            const auto pa = placed(a, off), pb = placed(b, off);
            EXPECT_EQ(m.isamax(&three, pa.data(), &inc), wide ? 2 : 3);
            EXPECT_EQ(m.isamax(&n2, pb.data(), &inc), wide ? 1 : 2);
        }
    }
}
TEST(SingleSearch, KnownAnswers) { qvr_test::for_each_runnable(fmembers, single_known_answers); }

void double_known_answers(const dmember& m) {
    SCOPED_TRACE(m.tag);
    const qvr_int one = 1, two = 2, zero = 0, minus = -1, n3 = 3, n4 = 4, n0 = 0, nneg = -2;
    const double a[3] = {1, -3, 3};
    EXPECT_EQ(m.idamax(&n3, a, &one), 2);
    const double b[4] = {2, 2, 2, 2};
    EXPECT_EQ(m.idamax(&n4, b, &one), 1);
    const double z[2] = {-0.0, 0.0};
    EXPECT_EQ(m.idamax(&two, z, &one), 1);
    EXPECT_EQ(m.idamax(&n0, a, &one), 0);
    EXPECT_EQ(m.idamax(&nneg, a, &one), 0);
    EXPECT_EQ(m.idamax(&n3, a, &zero), 0);
    EXPECT_EQ(m.idamax(&n3, a, &minus), 0);
    EXPECT_EQ(m.idamax(&one, nullptr, &one), 1);
    // NaN with increment 2, as the two-lane and four-lane bodies see it.
    auto at2 = [](std::initializer_list<double> l) {
        std::vector<double> v(2 * l.size(), 100.0);
        std::size_t k = 0;
        for (double e : l) v[2 * k++] = e;
        return v;
    };
    const auto v1 = at2({1, NAN, 0.5}), v2 = at2({1, 0.5, 0.7, NAN}), v3 = at2({NAN, 5, 7}), v4 = at2({NAN, 5, 7, 2});
    if (m.body == impl::base || m.body == impl::cnr) {
        EXPECT_EQ(m.idamax(&n3, v1.data(), &two), 2);
        EXPECT_EQ(m.idamax(&n4, v2.data(), &two), 4);
        EXPECT_EQ(m.idamax(&n3, v3.data(), &two), 1);
        EXPECT_EQ(m.idamax(&n4, v4.data(), &two), 4);
    }
    if (m.body == impl::avx2) {
        EXPECT_EQ(m.idamax(&n4, v4.data(), &two), 3);
    }
    // Largest value twice in a long vector, once in a peeled position: the
    // first wins on every path and alignment.
    for (int off = 0; off < 64; off += 8) {
        std::vector<double> v(1000, 1.0);
        v[1] = v[600] = -8.0;
        const auto p = placed(v, off);
        const qvr_int n = 1000;
        EXPECT_EQ(m.idamax(&n, p.data(), &one), 2) << off;
    }
}
TEST(DoubleSearch, KnownAnswers) { qvr_test::for_each_runnable(dmembers, double_known_answers); }

// The reproducible members answer the same wherever the vector lies, NaNs
// included (the baseline members of the other paths peel to an aligned
// address and can answer differently when a NaN meets the peel).
TEST(SearchReproducible, ResultDoesNotDependOnTheAddress) {
    const qvr_int one = 1;
    for (qvr_int n : {qvr_int(6), qvr_int(33), qvr_int(100), qvr_int(3751)})
        for (int kind = 0; kind < 4; ++kind)
            for (unsigned seed = 0; seed < 8; ++seed) {
                const auto f = make_data<float>(static_cast<std::size_t>(2 * n), kind, seed);
                const auto d = make_data<double>(static_cast<std::size_t>(n), kind, seed);
                const auto f0 = placed(f, 0);
                const auto d0 = placed(d, 0);
                const qvr_int want[5] = {qvr::isamax_cnr(&n, f0.data(), &one), qvr::isamin_cnr(&n, f0.data(), &one),
                                         qvr::icamax_cnr(&n, f0.data(), &one), qvr::icamin_cnr(&n, f0.data(), &one),
                                         qvr::idamax_cnr(&n, d0.data(), &one)};
                for (int off : {4, 8, 12}) {
                    const auto fo = placed(f, off);
                    const auto dd = placed(d, off / 4 * 8);
                    EXPECT_EQ(qvr::isamax_cnr(&n, fo.data(), &one), want[0]);
                    EXPECT_EQ(qvr::isamin_cnr(&n, fo.data(), &one), want[1]);
                    EXPECT_EQ(qvr::icamax_cnr(&n, fo.data(), &one), want[2]);
                    EXPECT_EQ(qvr::icamin_cnr(&n, fo.data(), &one), want[3]);
                    EXPECT_EQ(qvr::idamax_cnr(&n, dd.data(), &one), want[4]);
                }
            }
}

}  // namespace
