// SCOPY, DCOPY, CCOPY and ZCOPY members of every path against a sequential
// model of the copy: bit for bit (NaN payloads, signalling NaNs, signed zeros
// and denormals included), nothing written outside the addressed elements,
// nothing read or written past the ends of the vectors.
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include "blas/level1/copy_scal_swap.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/child_process.h"
#include "common/guard_page.h"
#include "copy_scal_test_util.h"

// The wide copy bodies, compiled here for the emulated 512-bit vector unit.
#define QVR_PATH_NS cs_emu
#include "blas/level1/copy_impl.h"
#undef QVR_PATH_NS

namespace {

using namespace cs_test;

template <class R> using copy_fn = void (*)(const qvr_int*, const R*, const qvr_int*, R*, const qvr_int*);
template <class R> struct copy_member {
    const char* tag;
    copy_fn<R> fn;
};

const copy_member<float> scopy_members[] = {CS_TEST_MEMBERS(scopy)};
const copy_member<double> dcopy_members[] = {CS_TEST_MEMBERS(dcopy)};
const copy_member<float> ccopy_members[] = {CS_TEST_MEMBERS(ccopy)};
const copy_member<double> zcopy_members[] = {CS_TEST_MEMBERS(zcopy)};

// The AVX-512 algorithms (64-byte heads, blocks of four 512-bit vectors, bit
// steps, masked tails) on emulated vectors, for processors without AVX-512.
void emu_scopy512(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs_emu::l1cs::scopy_wide<emu_vec<float, 16>>(n, x, incx, y, incy);
}
void emu_dcopy512(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    cs_emu::l1cs::dcopy_wide<emu_vec<double, 8>>(n, x, incx, y, incy);
}
const copy_member<float> emu_scopy_members[] = {{"emu512", emu_scopy512}};
const copy_member<double> emu_dcopy_members[] = {{"emu512", emu_dcopy512}};

// y[logical i] := x[logical i] for i = 0, 1, ..., n - 1, elements of S bytes.
void copy_model(qvr_int n, std::size_t S, const unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy) {
    for (qvr_int i = 0; i < n; ++i) std::memcpy(y + at(i, n, incy) * S, x + at(i, n, incx) * S, S);
}

// One call with x and y at the given byte offsets from 64-byte boundaries;
// the whole of both buffers, margins included, is compared with the model.
template <class R, int K>
::testing::AssertionResult copy_case(copy_fn<R> fn, qvr_int n, qvr_int incx, qvr_int incy, std::size_t offx,
                                     std::size_t offy, uint32_t seed) {
    const std::size_t S = sizeof(R) * K;
    region xr(span(n, incx) * S, offx), yr(span(n, incy) * S, offy);
    fill_bits<R>(xr.raw(), xr.raw_size() / sizeof(R), seed);
    fill_bits<R>(yr.raw(), yr.raw_size() / sizeof(R), seed + 1);
    const auto x_before = xr.snapshot();
    auto expect = yr.snapshot();
    copy_model(n, S, xr.data(), incx, expect.data() + (yr.data() - yr.raw()), incy);
    fn(&n, reinterpret_cast<const R*>(xr.data()), &incx, reinterpret_cast<R*>(yr.data()), &incy);
    if (xr.snapshot() != x_before) return ::testing::AssertionFailure() << "x changed";
    const auto got = yr.snapshot();
    for (std::size_t b = 0; b < got.size(); ++b)
        if (got[b] != expect[b])
            return ::testing::AssertionFailure()
                   << "byte " << static_cast<long>(b - (yr.data() - yr.raw())) << " of y differs";
    return ::testing::AssertionSuccess();
}

// Unit increments (both 1, both -1) take the roads that depend on alignment:
// all offset pairs; the strided pairs two offset pairs each. Offsets include
// one that is not a multiple of the element size.
template <class R, int K, std::size_t N> void copy_table(const copy_member<R> (&members)[N]) {
    const std::vector<std::size_t> offs = sizeof(R) == 4 ? std::vector<std::size_t>{0, 4, 8, 12, 36, 2}
                                                          : std::vector<std::size_t>{0, 8, 24, 40, 4};
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {2, -3}, {1, 2}};
    for (const auto& m : members) {
        if (!runnable(m.tag)) continue;
        uint32_t seed = 1;
        for (qvr_int n : sizes())
            for (const auto& inc : incs) {
                const bool unit = inc[0] == inc[1] && (inc[0] == 1 || inc[0] == -1);
                for (std::size_t ox : offs)
                    for (std::size_t oy : offs) {
                        if (!unit && !((ox == 0 && oy == 0) || (ox == offs[1] && oy == offs[3]))) continue;
                        ASSERT_TRUE((copy_case<R, K>(m.fn, n, inc[0], inc[1], ox, oy, ++seed)))
                            << case_name(m.tag, n, inc[0], inc[1], ox, oy);
                    }
            }
    }
}

TEST(CopyTable, ScopyMatchesModelBitForBit) { copy_table<float, 1>(scopy_members); }
TEST(CopyTable, DcopyMatchesModelBitForBit) { copy_table<double, 1>(dcopy_members); }
TEST(CopyTable, CcopyMatchesModelBitForBit) { copy_table<float, 2>(ccopy_members); }
TEST(CopyTable, ZcopyMatchesModelBitForBit) { copy_table<double, 2>(zcopy_members); }
TEST(CopyTable, WideAlgorithmAt512BitsMatchesModel) {
    copy_table<float, 1>(emu_scopy_members);
    copy_table<double, 1>(emu_dcopy_members);
}

// A count of zero or below returns before anything else is read: null
// vectors and increments are never touched.
TEST(CopyQuickReturn, NonPositiveCountReadsNothing) {
    for (qvr_int n : {0, -1, -100}) {
        for (const auto& m : scopy_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : dcopy_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : ccopy_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : zcopy_members)
            if (runnable(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr);
    }
}

// Vectors placed against inaccessible pages: one side tight against its
// guard, the other tight or a few bytes away, so that both the same-offset and
// the different-offset roads run at the edge. Guards after the vectors for
// reads ahead, before them for reads behind.
template <class R, int K, std::size_t N> void copy_guarded(const copy_member<R> (&members)[N]) {
    using qvr_test::guarded_buffer;
    const std::size_t S = sizeof(R) * K;
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {-1, 1}, {3, 1}};
    const std::size_t slack[] = {0, 4, 8, 12};
    std::vector<qvr_int> ns;
    for (qvr_int n = 1; n <= 80; ++n) ns.push_back(n);
    for (qvr_int n : {100, 1875, 1876, 3750, 3751}) ns.push_back(n);
    for (const auto& m : members) {
        if (!runnable(m.tag)) continue;
        for (qvr_int n : ns)
            for (const auto& inc : incs)
                for (auto side : {guarded_buffer::guard_after, guarded_buffer::guard_before})
                    for (std::size_t sx : slack)
                        for (std::size_t sy : slack) {
                            if (sx != 0 && sy != 0) continue;
                            if ((sx | sy) % sizeof(R) != 0) continue;
                            const std::size_t bx = span(n, inc[0]) * S, by = span(n, inc[1]) * S;
                            guarded_buffer gx(bx + sx, side), gy(by + sy, side);
                            // Tight side: the vector touches the guard; slack moves it away.
                            unsigned char* x = static_cast<unsigned char*>(gx.data()) +
                                               (side == guarded_buffer::guard_before ? sx : 0);
                            unsigned char* y = static_cast<unsigned char*>(gy.data()) +
                                               (side == guarded_buffer::guard_before ? sy : 0);
                            fill_bits<R>(x, bx / sizeof(R), static_cast<uint32_t>(n));
                            fill_bits<R>(y, by / sizeof(R), static_cast<uint32_t>(n + 7));
                            std::vector<unsigned char> expect(y, y + by);
                            copy_model(n, S, x, inc[0], expect.data(), inc[1]);
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            m.fn(&nn, reinterpret_cast<const R*>(x), &ix, reinterpret_cast<R*>(y), &iy);
                            ASSERT_EQ(0, std::memcmp(expect.data(), y, by))
                                << case_name(m.tag, n, ix, iy, sx, sy) << (side ? " guard before" : " guard after");
                        }
    }
}

TEST(CopyGuarded, ScopyStaysInsideItsVectors) { copy_guarded<float, 1>(scopy_members); }
TEST(CopyGuarded, DcopyStaysInsideItsVectors) { copy_guarded<double, 1>(dcopy_members); }
TEST(CopyGuarded, CcopyStaysInsideItsVectors) { copy_guarded<float, 2>(ccopy_members); }
TEST(CopyGuarded, ZcopyStaysInsideItsVectors) { copy_guarded<double, 2>(zcopy_members); }
TEST(CopyGuarded, WideAlgorithmAt512BitsStaysInside) {
    copy_guarded<float, 1>(emu_scopy_members);
    copy_guarded<double, 1>(emu_dcopy_members);
}

// The same storage as x and y with the same increment is left unchanged.
TEST(CopyInPlace, SameVectorIsUnchanged) {
    for (const auto& m : scopy_members) {
        if (!runnable(m.tag)) continue;
        for (qvr_int n : {5, 40, 5000})
            for (qvr_int inc : {1, -1, 2}) {
                region r(span(n, inc) * 4, 4);
                fill_bits<float>(r.data(), span(n, inc), 3);
                const auto before = r.snapshot();
                float* p = reinterpret_cast<float*>(r.data());
                m.fn(&n, p, &inc, p, &inc);
                EXPECT_EQ(before, r.snapshot()) << m.tag << " n=" << n << " inc=" << inc;
            }
    }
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
    for (const std::string& tag : qvr_test::runnable_paths()) member[tag] = fingerprints({"member", tag});
    // The fingerprints tell the members apart where their loops differ.
    if (member.count("avx512")) {
        EXPECT_NE(member["avx512"]["scopy"], member["avx2"]["scopy"]);
        EXPECT_NE(member["avx512"]["cscal"], member["avx"]["cscal"]);
    }
    EXPECT_NE(member["avx2"]["scopy"], member["sse42"]["scopy"]);
    EXPECT_NE(member["sse42"]["scopy"], member["sse2"]["scopy"]);
    EXPECT_NE(member["ssse3"]["dcopy"], member["cnr"]["dcopy"]);
    EXPECT_NE(member["ssse3"]["dscal"], member["cnr"]["dscal"]);
    EXPECT_NE(member["avx2"]["cscal"], member["sse2"]["cscal"]);

    for (const qvr_test::dispatch_row& c : qvr_test::runnable_dispatch_rows()) {
        const auto got = fingerprints({"dispatch"}, qvr_test::dispatch_env(c));
        ASSERT_EQ(8u, got.size()) << qvr_test::describe(c);
        for (const auto& [family, hash] : got)
            EXPECT_EQ(member[c.member][family], hash) << family << " with " << qvr_test::describe(c);
    }
}

}  // namespace
