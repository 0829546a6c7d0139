// Which driver the complex GEMM entries of the baseline path and of
// reproducible mode hand a call to on each kind of processor: the second
// vendor's family 10h takes the family-10h driver of the member, and on the
// baseline path its processors with FMA4 take the double-complex FMA4 driver
// (family 10h asked first), under the reproducibility branch OFF or AUTO only;
// every other processor keeps the entry's own blocking. And, in a child
// process that asks the real processor, that this machine's processor takes
// none of these roads unless it is one of those processors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "blas/level3/complex_blocked_helpers.h"
#include "blas/level3/gemm_road.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/zgemm_other_vendor.h"
#include "common/child_process.h"
#include "common/complex_gemm_operands.h"
#include "dispatch/cpu_type.h"
#include "dispatch/dispatch_fixture.h"

namespace {

using namespace qvr_test;
using qvr_int = int64_t;
using K = cpu_kind;

std::vector<int32_t> &roads() {
    static std::vector<int32_t> r;
    return r;
}
void record(int32_t road) { roads().push_back(road); }

class road_log {
public:
    road_log() {
        roads().clear();
        __atomic_store_n(&qvr::gemm_road_seam, &record, __ATOMIC_RELAXED);
    }
    ~road_log() {
        __atomic_store_n(&qvr::gemm_road_seam, static_cast<qvr::gemm_road_observer>(nullptr), __ATOMIC_RELAXED);
    }
};

template <class T>
using driver_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                           const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);

template <class T>
struct member {
    const char *name;
    driver_fn<T> entry, family10h, fma4;  // fma4 null: the member has no FMA4 road
};
const member<float> c_members[] = {
    {"cgemm_sse2", qvr::cgemm_sse2, qvr::cgemm_blocked_sse2, nullptr},
    {"cgemm_cnr", qvr::cgemm_cnr, qvr::cgemm_blocked_cnr, nullptr},
};
const member<double> z_members[] = {
    {"zgemm_sse2", qvr::zgemm_sse2, qvr::zgemm_blocked_fam10_sse2, qvr::zgemm_blocked_sse2},
    {"zgemm_cnr", qvr::zgemm_cnr, qvr::zgemm_blocked_cnr, nullptr},
};

constexpr int32_t none = 0, f10h = qvr::gemm_road_family10h, fma4 = qvr::gemm_road_fma4;

template <class T>
void call(driver_fn<T> f, const cgemm_args<T> &g) {
    const T al[2] = {g.alpha.re, g.alpha.im}, be[2] = {g.beta.re, g.beta.im};
    f(&g.transa, &g.transb, &g.m, &g.n, &g.k, al, g.a, &g.lda, g.b, &g.ldb, be, g.c, &g.ldc);
}

// One member on the scripted processor: the road it reports and, when it
// hands the call over, the bits of the driver it names.
template <class T>
void check_member(const member<T> &mb, int32_t road) {
    SCOPED_TRACE(mb.name);
    if (road == fma4 && mb.fma4 == nullptr) road = none;
    // Below the FMA4 driver's register block, so no fused instruction runs.
    cx_shape s{'T', 'C', 7, 9, 11, 0, 1, 1, {placement::guard_after, 0}};
    cx_operands<T> op(s, 9);
    {
        road_log log;
        call(mb.entry, op.args({T(0.5), T(1)}, {T(-1.5), T(0.25)}));
        if (road == none)
            EXPECT_TRUE(roads().empty());
        else
            EXPECT_EQ(roads(), std::vector<int32_t>{road});
    }
    if (road != none) {
        call(road == f10h ? mb.family10h : mb.fma4, op.model_args({T(0.5), T(1)}, {T(-1.5), T(0.25)}));
        EXPECT_TRUE(op.matches_model());
    }
    // Nothing is handed over for an empty C.
    road_log log;
    cgemm_args<T> g = op.args({T(1), T(0)}, {T(1), T(0)});
    g.m = 0;
    call(mb.entry, g);
    EXPECT_TRUE(roads().empty());
}

class ComplexGemmRoads : public DispatchStateTest {};

TEST_F(ComplexGemmRoads, RoadTable) {
    const char *const amd = "AuthenticAMD", *const maker = "GenuineVorpa", *const third = "CentaurHauls";
    struct row {
        const char *name, *vendor;
        K kind;
        uint32_t family;
        bool fma4_bit;
        dispatch_env env;
        int32_t road;
    };
    const row rows[] = {
        {"family 10h", amd, K::sse42, 0x10, false, {}, f10h},
        {"family 10h, branch AUTO", amd, K::sse42, 0x10, false, {"AUTO", {}, {}}, f10h},
        {"family 10h, branch COMPATIBLE", amd, K::sse42, 0x10, false, {"COMPATIBLE", {}, {}}, none},
        {"family 10h with AVX and FMA4: family first", amd, K::avx, 0x10, true, {}, f10h},
        {"FMA4", amd, K::avx, 0x15, true, {}, fma4},
        {"FMA4, branch AUTO", amd, K::avx, 0x15, true, {"AUTO", {}, {}}, fma4},
        {"FMA4, branch COMPATIBLE", amd, K::avx, 0x15, true, {"COMPATIBLE", {}, {}}, none},
        {"AVX without FMA4", amd, K::avx2, 0x17, false, {}, none},
        {"the maker's family 10h with FMA4", maker, K::sse2, 0x10, true, {}, none},
        {"a third vendor's family 10h with FMA4", third, K::avx, 0x10, true, {}, none},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        scripted_cpu c = make_cpu(r.kind, r.vendor);
        c.family = r.family;
        c.max_ext_leaf = 0x80000004u;
        if (r.fma4_bit) {
            c.ext1_ecx |= cpu_bits::ext_fma4;
            c.leaf1_ecx |= cpu_bits::ecx_fma;
        }
        use(c, r.env);
        ASSERT_EQ(qvr::qvr_cpu_type(), 0);
        for (const auto &mb : c_members) check_member(mb, r.road);
        for (const auto &mb : z_members) check_member(mb, r.road);
    }
}

// The probe reads the real processor with CPUID itself; the entries must take
// a driver road only where that processor is one of the second vendor's
// family-10h or FMA4 processors, whatever the branch.
TEST(ComplexGemmRoadsRealProcessor, NoRoadByDefault) {
    for (const char *cbwr : {static_cast<const char *>(nullptr), "AUTO", "COMPATIBLE"}) {
        SCOPED_TRACE(cbwr ? cbwr : "QVR_CBWR unset");
        std::vector<env_var> env;
        if (cbwr) env.push_back({"QVR_CBWR", std::string(cbwr)});
        const probe_result r = run_probe("complex_gemm_roads", {}, env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::istringstream lines(r.out);
        std::string cpu_line, roads_line, control_line;
        std::getline(lines, cpu_line);
        std::getline(lines, roads_line);
        std::getline(lines, control_line);
        char vendor[13] = {};
        unsigned signature = 0, avx = 0, has_fma4 = 0;
        ASSERT_EQ(std::sscanf(cpu_line.c_str(), "cpu vendor=%12s signature=%x avx=%u fma4=%u", vendor, &signature,
                              &avx, &has_fma4),
                  4)
            << cpu_line;
        const bool second = std::string(vendor) == "AuthenticAMD";
        if (second && ((signature & 0x0FF00F00u) == 0x00100F00u || (avx && has_fma4)))
            GTEST_SKIP() << "this processor is one the drivers serve; the scripted table covers its roads";
        EXPECT_EQ(roads_line, "roads");
        // The observer hears the roads in the child: on a scripted family-10h
        // processor the four members report the family-10h road.
        std::ostringstream want;
        want << "control";
        if (cbwr == nullptr || std::string(cbwr) == "AUTO")
            for (int q = 0; q < 4; ++q) want << " " << f10h;
        EXPECT_EQ(control_line, want.str());
    }
}

}  // namespace
