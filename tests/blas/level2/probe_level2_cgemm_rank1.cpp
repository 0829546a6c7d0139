// Probe for the single-complex inner-dimension-one GEMM dispatcher: runs a
// fixed set of calls (every update case, both conjugations, unit and strided
// a, row counts around the members' steps) and prints the bits of every
// result, one hex word a line.
//   probe_level2_cgemm_rank1 dispatch       through cgemm_rank1_dispatch
//   probe_level2_cgemm_rank1 member TAG     through cgemm_rank1_TAG
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/probe_values.h"
#include "blas/level2/level2_dispatch.h"

namespace {

using rank1_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const float*, const float*,
                          const qvr_int*, const float*, const qvr_int*, const float*, float*, const qvr_int*, qvr_len,
                          qvr_len);

rank1_fn member(const std::string& tag) {
    if (tag == "sse2") return qvr::cgemm_rank1_sse2;
    if (tag == "cnr") return qvr::cgemm_rank1_cnr;
    if (tag == "ssse3") return qvr::cgemm_rank1_ssse3;
    if (tag == "sse42") return qvr::cgemm_rank1_sse42;
    if (tag == "avx") return qvr::cgemm_rank1_avx;
    if (tag == "avx2") return qvr::cgemm_rank1_avx2;
    if (tag == "avx512m") return qvr::cgemm_rank1_avx512m;
    if (tag == "avx512") return qvr::cgemm_rank1_avx512;
    return nullptr;
}

float next(uint64_t& s) { return qvr_test::probe_next<float>(s); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    rank1_fn f = qvr::cgemm_rank1_dispatch;
    if (mode == "member") {
        if (argc < 3 || !(f = member(argv[2]))) return 2;
    } else if (mode != "dispatch") {
        return 2;
    }
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (const char* trans : {"N", "C"})
        for (qvr_int inca : {1, 3})
            for (int bc = 0; bc < 3; ++bc)
                for (qvr_int m : {7, 9, 20}) {
                    const qvr_int n = 3, ldc = m + 1, incb = 2;
                    std::vector<float> a(2 * m * inca), b(2 * n * incb), c(2 * ldc * n);
                    for (float& x : a) x = next(s);
                    for (float& x : b) x = next(s);
                    for (float& x : c) x = next(s);
                    const float alpha[2] = {next(s), next(s)};
                    const float betas[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {next(s), next(s)}};
                    f(trans, trans, &m, &n, alpha, a.data(), &inca, b.data(), &incb, betas[bc], c.data(), &ldc, 1, 1);
                    for (float x : c) {
                        uint32_t u;
                        std::memcpy(&u, &x, 4);
                        std::printf("%08x\n", u);
                    }
                }
    return 0;
}
