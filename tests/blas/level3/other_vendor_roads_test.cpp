// Which driver the baseline and reproducible-mode DGEMM members hand a call to
// on each kind of processor: the second vendor's family 10h takes the
// family-10h sub-driver, its processors with AVX and FMA4 the FMA4 driver
// (family 10h tested first), under the reproducibility branch OFF or AUTO
// only and on the baseline code-path index only; every other processor keeps
// the blocked driver. And, in a child process that asks the real processor,
// that this machine's processor takes none of these roads unless it is one of
// those processors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "blas/level3/dgemm_family10h.h"
#include "blas/level3/dgemm_fma4.h"
#include "blas/level3/gemm_road.h"
#include "blas/level3/level3_dispatch.h"
#include "common/child_process.h"
#include "common/gemm_fixtures.h"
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

using driver_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                           const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                           const double *, double *, const qvr_int *);

struct member {
    const char *name;
    driver_fn entry, family10h, fma4;
};
const member members[] = {
    {"sse2", qvr::dgemm_sse2, qvr::dgemm_family10h_sse2, qvr::dgemm_fma4_sse2},
    {"cnr", qvr::dgemm_cnr, qvr::dgemm_family10h_cnr, qvr::dgemm_fma4_cnr},
};

constexpr int32_t none = 0, f10h = qvr::gemm_road_family10h, fma4 = qvr::gemm_road_fma4;

class OtherVendorRoads : public DispatchStateTest {};

TEST_F(OtherVendorRoads, RoadTable) {
    const char *const amd = "AuthenticAMD", *const maker = "GenuineVorpa", *const third = "CentaurHauls";
    struct row {
        const char *name, *vendor;
        K kind;
        uint32_t family;
        bool fma4_bit;
        dispatch_env env;
        int32_t road;
        // The first FMA4 generation has no three-operand FMA; every later one does.
        bool without_fma3 = false;
    };
    const row rows[] = {
        {"family 10h", amd, K::sse42, 0x10, false, {}, f10h},
        {"family 10h, branch AUTO", amd, K::sse42, 0x10, false, {"AUTO", {}, {}}, f10h},
        {"family 10h, branch COMPATIBLE", amd, K::sse42, 0x10, false, {"COMPATIBLE", {}, {}}, none},
        {"family 10h with AVX and FMA4: family first", amd, K::avx, 0x10, true, {}, f10h},
        {"FMA4", amd, K::avx, 0x15, true, {}, fma4},
        {"FMA4, branch AUTO", amd, K::avx, 0x15, true, {"AUTO", {}, {}}, fma4},
        {"FMA4, branch COMPATIBLE", amd, K::avx, 0x15, true, {"COMPATIBLE", {}, {}}, none},
        {"FMA4 bit without AVX", amd, K::sse42, 0x15, true, {}, none},
        {"AVX without FMA4", amd, K::avx2, 0x17, false, {}, none},
        {"the maker's family 10h with FMA4", maker, K::sse2, 0x10, true, {}, none},
        {"a third vendor's family 10h with FMA4", third, K::avx, 0x10, true, {}, none},
        // This build runs the FMA4 kernels with the three-operand form: a
        // processor without it stays on the ordinary road instead of stopping
        // on an illegal instruction.
        {"FMA4 without the three-operand FMA", amd, K::avx, 0x15, true, {}, none, true},
    };
    gemm_shape s;
    s.transa = 'T';
    s.m = 7;  // below the FMA4 driver's register block: no fused instruction runs
    s.n = 9;
    s.k = 11;
    s.pad_c = 1;
    for (const row &r : rows) {
        scripted_cpu c = make_cpu(r.kind, r.vendor);
        c.family = r.family;
        c.max_ext_leaf = 0x80000004u;
        if (r.fma4_bit) c.ext1_ecx |= cpu_bits::ext_fma4;
        if (r.fma4_bit && !r.without_fma3) c.leaf1_ecx |= cpu_bits::ecx_fma;
        use(c, r.env);
        ASSERT_EQ(qvr::qvr_cpu_type(), 0) << r.name;
        for (const member &mb : members) {
            SCOPED_TRACE(::testing::Message() << r.name << ", " << mb.name);
            gemm_operands<double> op(s, 9);
            gemm_args<double> g = op.args(0.5, -1.5);
            {
                road_log log;
                mb.entry("T", "N", &g.m, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
                if (r.road == none)
                    EXPECT_TRUE(roads().empty());
                else
                    EXPECT_EQ(roads(), std::vector<int32_t>{r.road});
            }
            // A call that is handed over gives exactly the sub-driver's bits.
            if (r.road != none) {
                gemm_args<double> h = op.model_args(0.5, -1.5);
                (r.road == f10h ? mb.family10h : mb.fma4)("T", "N", &h.m, &h.n, &h.k, &h.alpha, h.a, &h.lda, h.b,
                                                           &h.ldb, &h.beta, h.c, &h.ldc);
                EXPECT_TRUE(op.matches_model());
            }
            // Nothing is handed over for an empty C.
            road_log log;
            const qvr_int zero = 0;
            mb.entry("N", "N", &zero, &g.n, &g.k, &g.alpha, g.a, &g.lda, g.b, &g.ldb, &g.beta, g.c, &g.ldc);
            EXPECT_TRUE(roads().empty());
        }
    }
}

// Off the baseline code-path index the members do not hand calls over, even
// on the second vendor's family 10h.
TEST_F(OtherVendorRoads, OnlyOnTheBaselineIndex) {
    scripted_cpu c = make_cpu(K::avx, "AuthenticAMD");
    c.family = 0x10;
    use(c, {{}, {}, "4"});
    if (qvr::qvr_cpu_type() == 0) GTEST_SKIP() << "the debug index does not move this processor off index 0";
    const qvr_int m = 6, n = 6, k = 6, ld = 6;
    std::vector<double> a(36, 1.0), b(36, 2.0), cc(36, 0.0);
    const double alpha = 1.0, beta = 0.0;
    for (const member &mb : members) {
        road_log log;
        mb.entry("N", "N", &m, &n, &k, &alpha, a.data(), &ld, b.data(), &ld, &beta, cc.data(), &ld);
        EXPECT_TRUE(roads().empty()) << mb.name;
    }
}

// The probe reads the real processor with CPUID itself; the library must
// take a sub-driver road only where that processor is one of the second
// vendor's family 10h or FMA4 processors, whatever the branch.
TEST(OtherVendorRoadsRealProcessor, NoRoadByDefault) {
    for (const char *cbwr : {static_cast<const char *>(nullptr), "AUTO", "COMPATIBLE"}) {
        SCOPED_TRACE(cbwr ? cbwr : "QVR_CBWR unset");
        std::vector<env_var> env;
        if (cbwr) env.push_back({"QVR_CBWR", std::string(cbwr)});
        const probe_result r = run_probe("gemm_roads", {}, env);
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
        const bool is_family10h = second && (signature & 0x0FF00F00u) == 0x00100F00u;
        const bool is_fma4 = second && avx && has_fma4;
        if (is_family10h || is_fma4)
            GTEST_SKIP() << "this processor is one the sub-drivers serve; the scripted table covers its roads";
        EXPECT_EQ(roads_line, "roads");
        // The observer hears the roads in the child: on a scripted family-10h
        // processor the four members report the family-10h road.
        const int f = qvr::gemm_road_family10h;
        std::ostringstream want;
        want << "control";
        if (cbwr == nullptr || std::string(cbwr) == "AUTO")
            want << " " << f << " " << f << " " << f << " " << f;
        EXPECT_EQ(control_line, want.str());
    }
}

}  // namespace
