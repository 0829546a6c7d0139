// Probe for the sub-driver roads of the baseline complex GEMM entries on the
// processor this program runs on, run by the level-3 tests in a child process
// so that every processor answer is decided afresh from the real processor.
//
// Prints three lines:
//   cpu vendor=<leaf 0 vendor> signature=<leaf 1 EAX, hex> avx=<0|1> fma4=<0|1>
//                  read with CPUID here, not through the library
//   roads <r> ...  the roads that cgemm_sse2, cgemm_cnr, zgemm_sse2 and
//                  zgemm_cnr reported for one call each ("roads" alone: none)
//   control <r> ...  the same four calls on a scripted family-10h processor of
//                  the second vendor, which shows the observer hears the roads
#include <cpuid.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "blas/level3/gemm_road.h"
#include "blas/level3/level3_dispatch.h"
#include "common/scripted_cpu.h"
#include "dispatch/test_seams.h"

namespace {

std::vector<int32_t> g_roads;
void record(int32_t road) { g_roads.push_back(road); }

void call_all() {
    const int64_t m = 16, n = 16, k = 16, ld = 16;
    std::vector<double> a(512, 0.5), b(512, 0.25), c(512, 1.0);
    std::vector<float> fa(512, 0.5f), fb(512, 0.25f), fc(512, 1.0f);
    const double alpha[2] = {1.0, 0.5}, beta[2] = {0.5, 0.0};
    const float falpha[2] = {1.0f, 0.5f}, fbeta[2] = {0.5f, 0.0f};
    qvr::cgemm_sse2("N", "N", &m, &n, &k, falpha, fa.data(), &ld, fb.data(), &ld, fbeta, fc.data(), &ld);
    qvr::cgemm_cnr("N", "N", &m, &n, &k, falpha, fa.data(), &ld, fb.data(), &ld, fbeta, fc.data(), &ld);
    qvr::zgemm_sse2("N", "N", &m, &n, &k, alpha, a.data(), &ld, b.data(), &ld, beta, c.data(), &ld);
    qvr::zgemm_cnr("N", "N", &m, &n, &k, alpha, a.data(), &ld, b.data(), &ld, beta, c.data(), &ld);
}

void print_roads(const char *label) {
    std::printf("%s", label);
    for (int32_t r : g_roads) std::printf(" %d", static_cast<int>(r));
    std::printf("\n");
    g_roads.clear();
}

}  // namespace

int main() {
    unsigned r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    __cpuid(0, r0, r1, r2, r3);
    char vendor[13] = {};
    std::memcpy(vendor, &r1, 4);
    std::memcpy(vendor + 4, &r3, 4);
    std::memcpy(vendor + 8, &r2, 4);
    __cpuid(1, r0, r1, r2, r3);
    const unsigned signature = r0, avx = (r2 >> 28) & 1;
    unsigned fma4 = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
        unsigned e0, e1, e2, e3;
        __cpuid(0x80000001u, e0, e1, e2, e3);
        fma4 = (e2 >> 16) & 1;
    }
    std::printf("cpu vendor=%s signature=%x avx=%u fma4=%u\n", vendor, signature, avx, fma4);

    __atomic_store_n(&qvr::gemm_road_seam, &record, __ATOMIC_RELAXED);
    call_all();
    print_roads("roads");

    qvr_test::scripted_cpu cpu;
    cpu.vendor = "AuthenticAMD";
    cpu.family = 0x10;
    cpu.leaf1_edx = (1u << 0) | (1u << 4) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25) | (1u << 26);
    {
        qvr_test::scoped_cpu use(cpu);
        qvr::test_seams::reset_dispatch_state();
        call_all();
        print_roads("control");
    }
    __atomic_store_n(&qvr::gemm_road_seam, static_cast<qvr::gemm_road_observer>(nullptr), __ATOMIC_RELAXED);
    return 0;
}
