// SSCAL, DSCAL, CSCAL and CSSCAL members of every path against a model of
// each member's own arithmetic: one rounded product for the real members, the
// fused complex form on the AVX2 and AVX-512 paths and the separately rounded
// form elsewhere; the alpha = 1 return of three DSCAL members.
#include <gtest/gtest.h>
#include <cfenv>
#include <cfloat>
#include <limits>
#include "blas/level1/copy_scal_swap.h"
#include "common/bits.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "copy_scal_test_util.h"

// The wide scaling bodies, compiled here for the emulated 512-bit vector unit.
#define QVR_PATH_NS cs_emu
#include "blas/level1/scal_impl.h"
#undef QVR_PATH_NS

namespace {

using namespace cs_test;
using qvr_test::at;
using qvr_test::load;
using qvr_test::nan_rule;
using qvr_test::placed_bytes;
using qvr_test::span;
using qvr_test::store;
using qvr_test::vector_place;

template <class R> using scal_fn = void (*)(const qvr_int*, const R*, R*, const qvr_int*);

// How a member computes: its model.
enum class arith {
    real,          // x := rnd(alpha x)
    real_skip_one, // the same, but alpha = 1 returns without touching x
    cplx_fused,    // u := fma(ar, u, -rnd(ai v)), v := fma(ar, v, rnd(ai u))
    cplx_separate, // u := rnd(ar u) - rnd(ai v), v := rnd(ar v) + rnd(ai u)
    cplx_by_real,  // u := rnd(a u), v := rnd(a v)
};

template <class R> struct scal_member {
    const char* name;
    const char* tag;
    scal_fn<R> fn;
    arith kind;
};

// The AVX-512 algorithms on emulated vectors, which run on the baseline.
void emu_sscal512(const qvr_int* n, const float* a, float* x, const qvr_int* incx) {
    cs_emu::l1cs::scal_wide<emu_vec<float, 16>, 4>(n, a, x, incx);
}
void emu_dscal512(const qvr_int* n, const double* a, double* x, const qvr_int* incx) {
    cs_emu::l1cs::scal_wide<emu_vec<double, 8>, 4>(n, a, x, incx);
}
void emu_cscal512(const qvr_int* n, const float* a, float* x, const qvr_int* incx) {
    cs_emu::l1cs::cscal_wide<emu_vec<float, 16>, 4>(n, a, x, incx);
}

#define SCAL_MEMBER(f, t, k) {#f "_" #t, #t, qvr::f##_##t, arith::k}

// One family: its real type, whether alpha is complex, and its members.
struct sscal_t {
    using real = float;
    static constexpr const char* name = "sscal";
    static constexpr bool complex_alpha = false;
    static inline const scal_member<float> members[] = {
        SCAL_MEMBER(sscal, avx512, real), SCAL_MEMBER(sscal, avx512m, real), SCAL_MEMBER(sscal, avx2, real),
        SCAL_MEMBER(sscal, avx, real),    SCAL_MEMBER(sscal, sse42, real),   SCAL_MEMBER(sscal, ssse3, real),
        SCAL_MEMBER(sscal, sse2, real),   SCAL_MEMBER(sscal, cnr, real),
        {"sscal_emu512", "sse2", emu_sscal512, arith::real}};
};
struct dscal_t {
    using real = double;
    static constexpr const char* name = "dscal";
    static constexpr bool complex_alpha = false;
    static inline const scal_member<double> members[] = {
        SCAL_MEMBER(dscal, avx512, real),         SCAL_MEMBER(dscal, avx512m, real),
        SCAL_MEMBER(dscal, avx2, real),           SCAL_MEMBER(dscal, avx, real_skip_one),
        SCAL_MEMBER(dscal, sse42, real_skip_one), SCAL_MEMBER(dscal, ssse3, real_skip_one),
        SCAL_MEMBER(dscal, sse2, real),           SCAL_MEMBER(dscal, cnr, real),
        {"dscal_emu512", "sse2", emu_dscal512, arith::real}};
};
struct cscal_t {
    using real = float;
    static constexpr const char* name = "cscal";
    static constexpr bool complex_alpha = true;
    static inline const scal_member<float> members[] = {
        SCAL_MEMBER(cscal, avx512, cplx_fused),    SCAL_MEMBER(cscal, avx512m, cplx_fused),
        SCAL_MEMBER(cscal, avx2, cplx_fused),      SCAL_MEMBER(cscal, avx, cplx_separate),
        SCAL_MEMBER(cscal, sse42, cplx_separate),  SCAL_MEMBER(cscal, ssse3, cplx_separate),
        {"cscal_kernel_ssse3", "ssse3", qvr::cscal_kernel_ssse3, arith::cplx_separate},
        SCAL_MEMBER(cscal, sse2, cplx_separate),   SCAL_MEMBER(cscal, cnr, cplx_separate),
        {"cscal_emu512", "sse2", emu_cscal512, arith::cplx_fused}};
};
struct csscal_t {
    using real = float;
    static constexpr const char* name = "csscal";
    static constexpr bool complex_alpha = false;
    static inline const scal_member<float> members[] = {
        SCAL_MEMBER(csscal, avx512, cplx_by_real), SCAL_MEMBER(csscal, avx512m, cplx_by_real),
        SCAL_MEMBER(csscal, avx2, cplx_by_real),   SCAL_MEMBER(csscal, avx, cplx_by_real),
        SCAL_MEMBER(csscal, sse42, cplx_by_real),  SCAL_MEMBER(csscal, ssse3, cplx_by_real),
        SCAL_MEMBER(csscal, sse2, cplx_by_real),   SCAL_MEMBER(csscal, cnr, cplx_by_real)};
};

template <class F> class ScalMembers : public ::testing::Test {};
using scal_families = ::testing::Types<sscal_t, dscal_t, cscal_t, csscal_t>;
TYPED_TEST_SUITE(ScalMembers, scal_families, qvr_test::by_name);

int elem_values(arith k) { return k == arith::real || k == arith::real_skip_one ? 1 : 2; }

// The logical elements in order, each scaled from the value the previous step
// stored (so a zero increment scales x[0] n times).
template <class R> void scal_model(arith kind, qvr_int n, const R* alpha, unsigned char* x, qvr_int incx) {
    const std::size_t S = sizeof(R) * elem_values(kind);
    if (kind == arith::real_skip_one && alpha[0] == R(1)) return;
    for (qvr_int i = 0; i < n; ++i) {
        unsigned char* p = x + at(n, incx, i) * S;
        const R u = load<R>(p);
        switch (kind) {
        case arith::real:
        case arith::real_skip_one: store<R>(p, alpha[0] * u); break;
        case arith::cplx_fused: {
            const R v = load<R>(p + sizeof(R));
            store<R>(p, std::fma(alpha[0], u, -(alpha[1] * v)));
            store<R>(p + sizeof(R), std::fma(alpha[0], v, alpha[1] * u));
            break;
        }
        case arith::cplx_separate: {
            const R v = load<R>(p + sizeof(R));
            store<R>(p, alpha[0] * u - alpha[1] * v);
            store<R>(p + sizeof(R), alpha[0] * v + alpha[1] * u);
            break;
        }
        case arith::cplx_by_real: {
            const R v = load<R>(p + sizeof(R));
            store<R>(p, alpha[0] * u);
            store<R>(p + sizeof(R), alpha[0] * v);
            break;
        }
        }
    }
}

// One call on x at `off` bytes past a 64-byte boundary; x with its margins
// against the model, value by value (which operand's NaN a product passes on
// is not part of the result).
template <class R>
::testing::AssertionResult scal_case(const scal_member<R>& m, qvr_int n, const R* alpha, qvr_int incx,
                                     std::size_t off, uint32_t seed) {
    const std::size_t S = sizeof(R) * elem_values(m.kind);
    placed_bytes xr(span(n, incx) * S, vector_place::at_offset(off));
    fill_values<R>(xr.raw(), xr.raw_size() / sizeof(R), seed);
    auto expect = xr.snapshot();
    scal_model<R>(m.kind, n, alpha, expect.data() + xr.data_offset(), incx);
    m.fn(&n, alpha, xr.as<R>(), &incx);
    return xr.matches<R>(expect, nan_rule::any);
}

template <class R> std::vector<std::vector<R>> alphas(bool complex) {
    const R nan = std::numeric_limits<R>::quiet_NaN(), inf = std::numeric_limits<R>::infinity();
    const R tiny = std::numeric_limits<R>::denorm_min() * R(1024);
    if (!complex) return {{R(0)}, {R(1)}, {R(-1)}, {R(2.5)}, {R(-0.0)}, {nan}, {inf}, {tiny}};
    return {{R(0), R(0)},      {R(1), R(0)},       {R(0.5), R(-1.25)}, {R(1) + std::numeric_limits<R>::epsilon(), R(1)},
            {R(-3), R(0.75)},  {nan, R(0)},        {inf, R(1)},        {R(0), R(-0.0)}};
}

// Unit increments at every offset (including one that is not a multiple of
// the element size, which takes the strided road), the other increments at
// two offsets, for every alpha of the table.
TYPED_TEST(ScalMembers, MatchesItsModel) {
    using R = typename TypeParam::real;
    const std::vector<std::size_t> offs = sizeof(R) == 4 ? std::vector<std::size_t>{0, 4, 8, 12, 36, 60, 2}
                                                         : std::vector<std::size_t>{0, 8, 24, 40, 56, 4};
    const qvr_int incs[] = {1, -1, 0, 2, -3};
    qvr_test::for_each_runnable(TypeParam::members, [&](const scal_member<R>& m) {
        uint32_t seed = 1;
        for (const auto& a : alphas<R>(TypeParam::complex_alpha))
            for (qvr_int n : sizes())
                for (qvr_int inc : incs)
                    for (std::size_t off : offs) {
                        if (inc != 1 && inc != -1 && off != 0 && off != offs[1]) continue;
                        ASSERT_TRUE(scal_case<R>(m, n, a.data(), inc, off, ++seed))
                            << m.name << " n=" << n << " inc=" << inc << " x+" << off << " alpha=" << a[0] << ","
                            << (a.size() > 1 ? a[1] : R(0));
                    }
    });
}

// A count of zero or below reads neither alpha nor x nor the increment.
TYPED_TEST(ScalMembers, NonPositiveCountReadsNothing) {
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        for (qvr_int n : {0, -1, -100}) m.fn(&n, nullptr, nullptr, nullptr);
    });
}

// Vectors against an inaccessible page after them (reads and writes ahead)
// and before them (behind).
TYPED_TEST(ScalMembers, StaysInsideItsVector) {
    using R = typename TypeParam::real;
    const R a[2] = {R(-1.5), R(0.25)};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 1000, 3751}) ns.push_back(n);
    qvr_test::for_each_runnable(TypeParam::members, [&](const scal_member<R>& m) {
        const std::size_t S = sizeof(R) * elem_values(m.kind);
        for (qvr_int n : ns)
            for (qvr_int inc : {1, -1, 2, -2})
                for (auto side : qvr_test::both_guard_sides) {
                    placed_bytes x(span(n, inc) * S, vector_place::guarded(side));
                    fill_values<R>(x.data(), x.size() / sizeof(R), static_cast<uint32_t>(n));
                    std::vector<unsigned char> expect(x.data(), x.data() + x.size());
                    scal_model<R>(m.kind, n, a, expect.data(), inc);
                    qvr_int nn = n, ii = inc;
                    m.fn(&nn, a, x.as<R>(), &ii);
                    ASSERT_TRUE(qvr_test::same_values<R>(x.data(), expect.data(), x.size() / sizeof(R), nan_rule::any))
                        << m.name << " n=" << n << " inc=" << inc << " " << qvr_test::describe(x.place());
                }
    });
}

// alpha = 1 rewrites every element, so a signalling NaN comes back quiet with
// its payload; the DSCAL members of the AVX, SSE4.2 and SSSE3 paths return
// without reading x at all.
TEST(ScalAlphaOne, SignallingNaNsComeBackQuietUnlessTheMemberReturns) {
    const uint32_t snan_f = 0x7FA12345u, qnan_f = snan_f | 0x00400000u;
    const uint64_t snan_d = 0x7FF4000012345678ull, qnan_d = snan_d | 0x0008000000000000ull;
    const qvr_int n = 37, inc = 1;
    auto check = [&](auto& members, auto one, auto snan, auto qnan, int per_elem) {
        using R = decltype(one);
        qvr_test::for_each_runnable(members, [&](const scal_member<R>& m) {
            std::vector<decltype(snan)> v(n * per_elem, snan);
            const R a[2] = {one, R(0)};
            const bool skips = m.kind == arith::real_skip_one;
            m.fn(&n, a, skips ? nullptr : reinterpret_cast<R*>(v.data()), &inc);
            for (auto bits : v) ASSERT_EQ(skips ? snan : qnan, bits) << m.name;
        });
    };
    check(sscal_t::members, 1.0f, snan_f, qnan_f, 1);
    check(dscal_t::members, 1.0, snan_d, qnan_d, 1);
    check(csscal_t::members, 1.0f, snan_f, qnan_f, 2);
}

// alpha = (1 + 2^-23) + i, x = (1 + 2^-23) + (1 + 2^-22) i: the fused form
// keeps a_r u unrounded, so the real part is 2^-46 there and 0 elsewhere.
TEST(ScalComplexForm, FusedAndSeparateFormsDifferInTheLastBits) {
    const float e = FLT_EPSILON;
    const float alpha[2] = {1 + e, 1};
    qvr_test::for_each_runnable(cscal_t::members, [&](const scal_member<float>& m) {
        for (qvr_int inc : {1, 3}) {
            alignas(64) float x[8] = {1 + e, 1 + 2 * e, 1 + e, 1 + 2 * e, 1 + e, 1 + 2 * e, 1 + e, 1 + 2 * e};
            const qvr_int n = inc == 1 ? 4 : 2;
            m.fn(&n, alpha, x, &inc);
            EXPECT_EQ(m.kind == arith::cplx_fused ? std::ldexp(1.0f, -46) : 0.0f, x[0]) << m.name << " inc=" << inc;
            EXPECT_EQ(2 + 2 * 2 * e, x[1]) << m.name << " inc=" << inc;
        }
    });
}

// The reproducible members give the same bits wherever the data lies (shifted
// by 4, 8 and 12 bytes from a 64-byte boundary), in every rounding mode: the
// elements an alignment peel takes alone are computed exactly as the vector
// loop would compute them.
template <class R>
void cnr_shift_invariant(scal_fn<R> fn, int values, const R* alpha, int mode, const char* name) {
    for (qvr_int n : {1, 2, 3, 7, 25, 100, 1001})
        for (qvr_int inc : {1, -1}) {
            const std::size_t bytes = span(n, inc) * values * sizeof(R);
            std::vector<unsigned char> first;
            for (std::size_t shift : {0, 4, 8, 12}) {
                placed_bytes r(bytes, vector_place::at_offset(shift));
                fill_values<R>(r.data(), bytes / sizeof(R), static_cast<uint32_t>(n));
                std::fesetround(mode);
                fn(&n, alpha, r.as<R>(), &inc);
                std::fesetround(FE_TONEAREST);
                std::vector<unsigned char> got(r.data(), r.data() + bytes);
                if (shift == 0)
                    first = got;
                else
                    ASSERT_EQ(first, got) << name << " n=" << n << " inc=" << inc << " shift=" << shift
                                          << " rounding mode " << mode;
            }
        }
}

TEST(ScalReproducible, CnrMembersIgnoreAlignmentInEveryRoundingMode) {
    const float fa[2] = {0.3f, -1.7f};
    const double da[1] = {0.3};
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        cnr_shift_invariant<float>(qvr::sscal_cnr, 1, fa, mode, "sscal_cnr");
        cnr_shift_invariant<double>(qvr::dscal_cnr, 1, da, mode, "dscal_cnr");
        cnr_shift_invariant<float>(qvr::cscal_cnr, 2, fa, mode, "cscal_cnr");
        cnr_shift_invariant<float>(qvr::csscal_cnr, 2, fa, mode, "csscal_cnr");
    }
}

}  // namespace
