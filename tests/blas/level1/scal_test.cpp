// SSCAL, DSCAL, CSCAL and CSSCAL members of every path against a model of
// each member's own arithmetic: one rounded product for the real members, the
// fused complex form on the AVX2 and AVX-512 paths and the separately rounded
// form elsewhere; the alpha = 1 return of three DSCAL members.
#include <gtest/gtest.h>
#include <cfenv>
#include <cfloat>
#include <limits>
#include "blas/level1/copy_scal_swap.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"
#include "copy_scal_test_util.h"

// The wide scaling bodies, compiled here for the emulated 512-bit vector unit.
#define QVR_PATH_NS cs_emu
#include "blas/level1/scal_impl.h"
#undef QVR_PATH_NS

namespace {

using namespace cs_test;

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
    const char* tag;
    scal_fn<R> fn;
    arith kind;
};

const scal_member<float> sscal_members[] = {
    {"avx512", qvr::sscal_avx512, arith::real}, {"avx512m", qvr::sscal_avx512m, arith::real},
    {"avx2", qvr::sscal_avx2, arith::real},     {"avx", qvr::sscal_avx, arith::real},
    {"sse42", qvr::sscal_sse42, arith::real},   {"ssse3", qvr::sscal_ssse3, arith::real},
    {"sse2", qvr::sscal_sse2, arith::real},     {"cnr", qvr::sscal_cnr, arith::real}};
const scal_member<double> dscal_members[] = {
    {"avx512", qvr::dscal_avx512, arith::real},       {"avx512m", qvr::dscal_avx512m, arith::real},
    {"avx2", qvr::dscal_avx2, arith::real},           {"avx", qvr::dscal_avx, arith::real_skip_one},
    {"sse42", qvr::dscal_sse42, arith::real_skip_one}, {"ssse3", qvr::dscal_ssse3, arith::real_skip_one},
    {"sse2", qvr::dscal_sse2, arith::real},           {"cnr", qvr::dscal_cnr, arith::real}};
const scal_member<float> cscal_members[] = {
    {"avx512", qvr::cscal_avx512, arith::cplx_fused},   {"avx512m", qvr::cscal_avx512m, arith::cplx_fused},
    {"avx2", qvr::cscal_avx2, arith::cplx_fused},       {"avx", qvr::cscal_avx, arith::cplx_separate},
    {"sse42", qvr::cscal_sse42, arith::cplx_separate},  {"ssse3", qvr::cscal_ssse3, arith::cplx_separate},
    {"ssse3", qvr::cscal_kernel_ssse3, arith::cplx_separate},
    {"sse2", qvr::cscal_sse2, arith::cplx_separate},    {"cnr", qvr::cscal_cnr, arith::cplx_separate}};
const scal_member<float> csscal_members[] = {
    {"avx512", qvr::csscal_avx512, arith::cplx_by_real}, {"avx512m", qvr::csscal_avx512m, arith::cplx_by_real},
    {"avx2", qvr::csscal_avx2, arith::cplx_by_real},     {"avx", qvr::csscal_avx, arith::cplx_by_real},
    {"sse42", qvr::csscal_sse42, arith::cplx_by_real},   {"ssse3", qvr::csscal_ssse3, arith::cplx_by_real},
    {"sse2", qvr::csscal_sse2, arith::cplx_by_real},     {"cnr", qvr::csscal_cnr, arith::cplx_by_real}};

// The AVX-512 algorithms on emulated vectors, for processors without AVX-512.
void emu_sscal512(const qvr_int* n, const float* a, float* x, const qvr_int* incx) {
    cs_emu::l1cs::scal_wide<emu_vec<float, 16>, 4>(n, a, x, incx);
}
void emu_dscal512(const qvr_int* n, const double* a, double* x, const qvr_int* incx) {
    cs_emu::l1cs::scal_wide<emu_vec<double, 8>, 4>(n, a, x, incx);
}
void emu_cscal512(const qvr_int* n, const float* a, float* x, const qvr_int* incx) {
    cs_emu::l1cs::cscal_wide<emu_vec<float, 16>, 4>(n, a, x, incx);
}
const scal_member<float> emu_sscal_members[] = {{"emu512", emu_sscal512, arith::real}};
const scal_member<double> emu_dscal_members[] = {{"emu512", emu_dscal512, arith::real}};
const scal_member<float> emu_cscal_members[] = {{"emu512", emu_cscal512, arith::cplx_fused}};

int elem_values(arith k) { return k == arith::real || k == arith::real_skip_one ? 1 : 2; }

// The logical elements in order, each scaled from the value the previous step
// stored (so a zero increment scales x[0] n times).
template <class R> void scal_model(arith kind, qvr_int n, const R* alpha, unsigned char* x, qvr_int incx) {
    const std::size_t S = sizeof(R) * elem_values(kind);
    if (kind == arith::real_skip_one && alpha[0] == R(1)) return;
    for (qvr_int i = 0; i < n; ++i) {
        unsigned char* p = x + at(i, n, incx) * S;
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

template <class R>
::testing::AssertionResult compare_values(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want,
                                          std::ptrdiff_t origin) {
    // Values are compared on the grid of the vector's own elements; the bytes
    // before the first whole element must match exactly.
    const std::size_t first = static_cast<std::size_t>(origin) % sizeof(R);
    if (std::memcmp(got.data(), want.data(), first) != 0) return ::testing::AssertionFailure() << "margin differs";
    for (std::size_t b = first; b + sizeof(R) <= got.size(); b += sizeof(R))
        if (!same_value<R>(&got[b], &want[b]))
            return ::testing::AssertionFailure() << "value at byte " << static_cast<std::ptrdiff_t>(b) - origin
                                                 << " differs";
    return ::testing::AssertionSuccess();
}

template <class R>
::testing::AssertionResult scal_case(const scal_member<R>& m, qvr_int n, const R* alpha, qvr_int incx,
                                     std::size_t off, uint32_t seed) {
    const std::size_t S = sizeof(R) * elem_values(m.kind);
    region xr(span(n, incx) * S, off);
    fill_values<R>(xr.raw(), xr.raw_size() / sizeof(R), seed);
    auto expect = xr.snapshot();
    const std::ptrdiff_t origin = xr.data() - xr.raw();
    scal_model<R>(m.kind, n, alpha, expect.data() + origin, incx);
    m.fn(&n, alpha, reinterpret_cast<R*>(xr.data()), &incx);
    return compare_values<R>(xr.snapshot(), expect, origin);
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
template <class R, std::size_t N> void scal_table(const scal_member<R> (&members)[N], bool complex_alpha) {
    const std::vector<std::size_t> offs = sizeof(R) == 4 ? std::vector<std::size_t>{0, 4, 8, 12, 36, 60, 2}
                                                         : std::vector<std::size_t>{0, 8, 24, 40, 56, 4};
    const qvr_int incs[] = {1, -1, 0, 2, -3};
    for (const auto& m : members) {
        if (!runnable(m.tag)) continue;
        uint32_t seed = 1;
        for (const auto& a : alphas<R>(complex_alpha))
            for (qvr_int n : sizes())
                for (qvr_int inc : incs)
                    for (std::size_t off : offs) {
                        if (inc != 1 && inc != -1 && off != 0 && off != offs[1]) continue;
                        ASSERT_TRUE(scal_case<R>(m, n, a.data(), inc, off, ++seed))
                            << case_name(m.tag, n, inc, 0, off, 0) << " alpha=" << a[0] << ","
                            << (a.size() > 1 ? a[1] : R(0));
                    }
    }
}

TEST(ScalTable, SscalMatchesModel) { scal_table<float>(sscal_members, false); }
TEST(ScalTable, DscalMatchesModel) { scal_table<double>(dscal_members, false); }
TEST(ScalTable, CscalMatchesItsPathsForm) { scal_table<float>(cscal_members, true); }
TEST(ScalTable, CsscalMatchesModel) { scal_table<float>(csscal_members, false); }
TEST(ScalTable, WideAlgorithmAt512BitsMatchesModel) {
    scal_table<float>(emu_sscal_members, false);
    scal_table<double>(emu_dscal_members, false);
    scal_table<float>(emu_cscal_members, true);
}

// A count of zero or below reads neither alpha nor x nor the increment.
TEST(ScalQuickReturn, NonPositiveCountReadsNothing) {
    for (qvr_int n : {0, -1, -100}) {
        for (const auto& m : sscal_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr);
        for (const auto& m : dscal_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr);
        for (const auto& m : cscal_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr);
        for (const auto& m : csscal_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr);
    }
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
        for (const auto& m : members) {
            if (!runnable(m.tag)) continue;
            std::vector<decltype(snan)> v(n * per_elem, snan);
            const R a[2] = {one, R(0)};
            const bool skips = m.kind == arith::real_skip_one;
            m.fn(&n, a, skips ? nullptr : reinterpret_cast<R*>(v.data()), &inc);
            for (auto bits : v) ASSERT_EQ(skips ? snan : qnan, bits) << m.tag;
        }
    };
    check(sscal_members, 1.0f, snan_f, qnan_f, 1);
    check(dscal_members, 1.0, snan_d, qnan_d, 1);
    check(csscal_members, 1.0f, snan_f, qnan_f, 2);
}

// alpha = (1 + 2^-23) + i, x = (1 + 2^-23) + (1 + 2^-22) i: the fused form
// keeps a_r u unrounded, so the real part is 2^-46 there and 0 elsewhere.
TEST(ScalComplexForm, FusedAndSeparateFormsDifferInTheLastBits) {
    const float e = FLT_EPSILON;
    const float alpha[2] = {1 + e, 1};
    for (const auto& m : cscal_members) {
        if (!runnable(m.tag)) continue;
        for (qvr_int inc : {1, 3}) {
            alignas(64) float x[8] = {1 + e, 1 + 2 * e, 1 + e, 1 + 2 * e, 1 + e, 1 + 2 * e, 1 + e, 1 + 2 * e};
            const qvr_int n = inc == 1 ? 4 : 2;
            m.fn(&n, alpha, x, &inc);
            EXPECT_EQ(m.kind == arith::cplx_fused ? std::ldexp(1.0f, -46) : 0.0f, x[0]) << m.tag << " inc=" << inc;
            EXPECT_EQ(2 + 2 * 2 * e, x[1]) << m.tag << " inc=" << inc;
        }
    }
}

// Vectors against an inaccessible page after them (reads and writes ahead)
// and before them (behind); with increment 1 also at every offset of the
// vector's start within a 64-byte block.
template <class R, std::size_t N> void scal_guarded(const scal_member<R> (&members)[N]) {
    using qvr_test::guarded_buffer;
    const R a[2] = {R(-1.5), R(0.25)};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 1000, 3751}) ns.push_back(n);
    for (const auto& m : members) {
        if (!runnable(m.tag)) continue;
        const std::size_t S = sizeof(R) * elem_values(m.kind);
        for (qvr_int n : ns)
            for (qvr_int inc : {1, -1, 2, -2})
                for (auto side : {guarded_buffer::guard_after, guarded_buffer::guard_before}) {
                    const std::size_t bytes = span(n, inc) * S;
                    guarded_buffer g(bytes, side);
                    unsigned char* x = static_cast<unsigned char*>(g.data());
                    fill_values<R>(x, bytes / sizeof(R), static_cast<uint32_t>(n));
                    std::vector<unsigned char> expect(x, x + bytes);
                    scal_model<R>(m.kind, n, a, expect.data(), inc);
                    qvr_int nn = n, ii = inc;
                    m.fn(&nn, a, reinterpret_cast<R*>(x), &ii);
                    ASSERT_TRUE(compare_values<R>(std::vector<unsigned char>(x, x + bytes), expect, 0))
                        << m.tag << " n=" << n << " inc=" << inc << (side ? " guard before" : " guard after");
                }
    }
}

TEST(ScalGuarded, SscalStaysInsideItsVector) { scal_guarded<float>(sscal_members); }
TEST(ScalGuarded, DscalStaysInsideItsVector) { scal_guarded<double>(dscal_members); }
TEST(ScalGuarded, CscalStaysInsideItsVector) { scal_guarded<float>(cscal_members); }
TEST(ScalGuarded, CsscalStaysInsideItsVector) { scal_guarded<float>(csscal_members); }
TEST(ScalGuarded, WideAlgorithmAt512BitsStaysInside) {
    scal_guarded<float>(emu_sscal_members);
    scal_guarded<double>(emu_dscal_members);
    scal_guarded<float>(emu_cscal_members);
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
                region r(bytes, shift);
                fill_values<R>(r.data(), bytes / sizeof(R), static_cast<uint32_t>(n));
                std::fesetround(mode);
                fn(&n, alpha, reinterpret_cast<R*>(r.data()), &inc);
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
