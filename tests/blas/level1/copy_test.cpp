// SCOPY, DCOPY, CCOPY and ZCOPY members of every path against a sequential
// model of the copy: bit for bit (NaN payloads, signalling NaNs, signed zeros
// and denormals included), nothing written outside the addressed elements,
// nothing read or written past the ends of the vectors.
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include "blas/level1/copy_scal_swap.h"
#include "common/bits.h"
#include "common/child_process.h"
#include "common/dispatch_rows.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "copy_scal_test_util.h"

// The wide copy bodies, compiled here for the emulated 512-bit vector unit.
#define QVR_PATH_NS cs_emu
#include "blas/level1/copy_impl.h"
#undef QVR_PATH_NS

namespace {

using namespace cs_test;
using qvr_test::at;
using qvr_test::placed_bytes;
using qvr_test::span;
using qvr_test::vector_place;

template <class R> using copy_fn = void (*)(const qvr_int*, const R*, const qvr_int*, R*, const qvr_int*);
template <class R> struct copy_member {
    const char* name;
    const char* tag;
    copy_fn<R> fn;
};

// The AVX-512 algorithms (64-byte heads, blocks of four 512-bit vectors, bit
// steps, masked tails) on emulated vectors, which run on the baseline.
void emu_scopy512(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs_emu::l1cs::scopy_wide<emu_vec<float, 16>>(n, x, incx, y, incy);
}
void emu_dcopy512(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    cs_emu::l1cs::dcopy_wide<emu_vec<double, 8>>(n, x, incx, y, incy);
}

// One family: its real type, values per element and members.
template <class R, int K> struct copy_family {
    using real = R;
    static constexpr int width = K;
};
struct scopy_t : copy_family<float, 1> {
    static constexpr const char* name = "scopy";
    static inline const copy_member<float> members[] = {CS_TEST_MEMBERS(scopy), {"scopy_emu512", "sse2", emu_scopy512}};
};
struct dcopy_t : copy_family<double, 1> {
    static constexpr const char* name = "dcopy";
    static inline const copy_member<double> members[] = {CS_TEST_MEMBERS(dcopy),
                                                         {"dcopy_emu512", "sse2", emu_dcopy512}};
};
struct ccopy_t : copy_family<float, 2> {
    static constexpr const char* name = "ccopy";
    static inline const copy_member<float> members[] = {CS_TEST_MEMBERS(ccopy)};
};
struct zcopy_t : copy_family<double, 2> {
    static constexpr const char* name = "zcopy";
    static inline const copy_member<double> members[] = {CS_TEST_MEMBERS(zcopy)};
};

template <class F> class CopyMembers : public ::testing::Test {};
using copy_families = ::testing::Types<scopy_t, dcopy_t, ccopy_t, zcopy_t>;
TYPED_TEST_SUITE(CopyMembers, copy_families, qvr_test::by_name);

// y[logical i] := x[logical i] for i = 0, 1, ..., n - 1, elements of S bytes.
void copy_model(qvr_int n, std::size_t S, const unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy) {
    for (qvr_int i = 0; i < n; ++i) std::memcpy(y + at(n, incy, i) * S, x + at(n, incx, i) * S, S);
}

// One call with x and y at the given byte offsets from 64-byte boundaries;
// both vectors with their margins are compared with the model.
template <class R, int K>
::testing::AssertionResult copy_case(copy_fn<R> fn, qvr_int n, qvr_int incx, qvr_int incy, std::size_t offx,
                                     std::size_t offy, uint32_t seed) {
    const std::size_t S = sizeof(R) * K;
    placed_bytes xr(span(n, incx) * S, vector_place::at_offset(offx)),
        yr(span(n, incy) * S, vector_place::at_offset(offy));
    fill_bits<R>(xr.raw(), xr.raw_size() / sizeof(R), seed);
    fill_bits<R>(yr.raw(), yr.raw_size() / sizeof(R), seed + 1);
    const auto x_before = xr.snapshot();
    auto expect = yr.snapshot();
    copy_model(n, S, xr.data(), incx, expect.data() + yr.data_offset(), incy);
    fn(&n, xr.as<R>(), &incx, yr.as<R>(), &incy);
    if (xr.snapshot() != x_before) return ::testing::AssertionFailure() << "x changed";
    return yr.matches<R>(expect) << " (y)";
}

// Unit increments (both 1, both -1) take the roads that depend on alignment:
// all offset pairs; the strided pairs two offset pairs each. Offsets include
// one that is not a multiple of the element size.
TYPED_TEST(CopyMembers, MatchesModelBitForBit) {
    using R = typename TypeParam::real;
    const std::vector<std::size_t> offs = sizeof(R) == 4 ? std::vector<std::size_t>{0, 4, 8, 12, 36, 2}
                                                          : std::vector<std::size_t>{0, 8, 24, 40, 4};
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {2, -3}, {1, 2}};
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs) {
                const bool unit = inc[0] == inc[1] && (inc[0] == 1 || inc[0] == -1);
                for (std::size_t ox : offs)
                    for (std::size_t oy : offs) {
                        if (!unit && !((ox == 0 && oy == 0) || (ox == offs[1] && oy == offs[3]))) continue;
                        ASSERT_TRUE((copy_case<R, TypeParam::width>(m.fn, n, inc[0], inc[1], ox, oy, ++seed)))
                            << m.name << " " << qvr_test::walk_text(n, inc[0], inc[1], ox, oy);
                    }
            }
    });
}

// A count of zero or below returns before anything else is read: null
// vectors and increments are never touched.
TYPED_TEST(CopyMembers, NonPositiveCountReadsNothing) {
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        for (qvr_int n : {0, -1, -100}) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
    });
}

// Vectors placed against inaccessible pages: one side tight against its
// guard, the other tight or a few bytes away, so that both the same-offset and
// the different-offset roads run at the edge. Guards after the vectors for
// reads ahead, before them for reads behind.
TYPED_TEST(CopyMembers, StaysInsideItsVectors) {
    using R = typename TypeParam::real;
    const std::size_t S = sizeof(R) * TypeParam::width;
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {3, 1}};
    const std::size_t slack[] = {0, 4, 8, 12};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 1875, 1876, 3750, 3751}) ns.push_back(n);
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        for (qvr_int n : ns)
            for (const auto& inc : incs)
                for (auto side : qvr_test::both_guard_sides)
                    for (std::size_t sx : slack)
                        for (std::size_t sy : slack) {
                            if (sx != 0 && sy != 0) continue;
                            if ((sx | sy) % sizeof(R) != 0) continue;
                            // Tight side: the vector touches the guard; slack moves it away.
                            placed_bytes x(span(n, inc[0]) * S, vector_place::guarded(side, sx));
                            placed_bytes y(span(n, inc[1]) * S, vector_place::guarded(side, sy));
                            fill_bits<R>(x.data(), x.size() / sizeof(R), static_cast<uint32_t>(n));
                            fill_bits<R>(y.data(), y.size() / sizeof(R), static_cast<uint32_t>(n + 7));
                            std::vector<unsigned char> expect(y.data(), y.data() + y.size());
                            copy_model(n, S, x.data(), inc[0], expect.data(), inc[1]);
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            m.fn(&nn, x.as<R>(), &ix, y.as<R>(), &iy);
                            ASSERT_TRUE(qvr_test::same_values<R>(y.data(), expect.data(), y.size() / sizeof(R)))
                                << m.name << " " << qvr_test::walk_text(n, ix, iy, sx, sy) << " "
                                << qvr_test::describe(x.place());
                        }
    });
}

// The same storage as x and y with the same increment is left unchanged.
TEST(CopyInPlace, SameVectorIsUnchanged) {
    qvr_test::for_each_runnable(scopy_t::members, [&](const auto& m) {
        for (qvr_int n : {5, 40, 5000})
            for (qvr_int inc : {1, -1, 2}) {
                placed_bytes r(span(n, inc) * 4, vector_place::at_offset(4));
                fill_bits<float>(r.data(), span(n, inc), 3);
                const auto before = r.snapshot();
                m.fn(&n, r.as<float>(), &inc, r.as<float>(), &inc);
                EXPECT_EQ(before, r.snapshot()) << m.name << " n=" << n << " inc=" << inc;
            }
    });
}

// The dispatchers of the copy and scaling families forward to the member the
// code-path index and the reproducibility branch select. A probe prints
// fingerprints of every family (outputs that differ between members: overlap
// patterns of the copies, the alpha = 1 return of three DSCAL members, the
// fused complex product), once through the dispatchers under a chosen
// QVR_DEBUG_CPU_TYPE and QVR_CBWR, once through the members of each path.
// Members that are one body (sse2 and cnr of most families) cannot be told
// apart and need not be.
std::map<std::string, std::string> fingerprints(const std::vector<std::string>& args,
                                                const std::vector<qvr_test::env_var>& env = {}) {
    const auto r = qvr_test::run_probe("level1_copy_scal", args, env);
    EXPECT_EQ(0, r.exit_code) << r.err;
    std::map<std::string, std::string> m;
    std::istringstream in(r.out);
    std::string family, hash;
    while (in >> family >> hash) m[family] = hash;
    return m;
}

TEST(CopyScalDispatch, DispatchersForwardToTheSelectedMember) {
    std::map<std::string, std::map<std::string, std::string>> member;
    for (const std::string& tag : qvr_test::runnable_paths()) {
        member[tag] = fingerprints({"member", tag});
        ASSERT_EQ(8u, member[tag].size()) << "member " << tag;
    }
    // The fingerprints tell the members apart where their loops differ; only
    // paths this processor runs were collected, and only they are compared.
    const auto differ = [&](const char* a, const char* b, const char* family) {
        if (member.count(a) && member.count(b)) {
            EXPECT_NE(member[a][family], member[b][family]) << family << ": " << a << " against " << b;
        }
    };
    differ("avx512", "avx2", "scopy");
    differ("avx512", "avx", "cscal");
    differ("avx2", "sse42", "scopy");
    differ("sse42", "sse2", "scopy");
    differ("ssse3", "cnr", "dcopy");
    differ("ssse3", "cnr", "dscal");
    differ("avx2", "sse2", "cscal");

    for (const qvr_test::dispatch_row& c : qvr_test::runnable_dispatch_rows()) {
        ASSERT_TRUE(member.count(c.member)) << c.member;
        const auto got = fingerprints({"dispatch"}, qvr_test::dispatch_env(c));
        ASSERT_EQ(8u, got.size()) << qvr_test::describe(c);
        for (const auto& [family, hash] : got)
            EXPECT_EQ(member[c.member][family], hash) << family << " with " << qvr_test::describe(c);
    }
}

}  // namespace
