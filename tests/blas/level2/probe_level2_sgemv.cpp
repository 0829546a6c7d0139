// Probe for the single-precision GEMV dispatcher: runs a fixed set of calls
// (both trans cases, unit and strided increments, arrays on and off the
// 32-byte grid) and prints the bits of every result, one hex word a line.
//   probe_level2_sgemv dispatch       through sgemv_dispatch
//   probe_level2_sgemv member NAME    through sgemv_NAME (a path tag, or
//                                     repro_avx / repro_sse42 for the
//                                     reproducible bodies)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/probe_values.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level2/sgemv_kernels.h"

namespace {

using sgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *, const qvr_int *,
                          const float *, const qvr_int *, const float *, float *, const qvr_int *, qvr_len);

sgemv_fn member(const std::string &name) {
    if (name == "sse2")
        return qvr::sgemv_sse2;
    if (name == "cnr")
        return qvr::sgemv_cnr;
    if (name == "ssse3")
        return qvr::sgemv_ssse3;
    if (name == "sse42")
        return qvr::sgemv_sse42;
    if (name == "avx")
        return qvr::sgemv_avx;
    if (name == "avx2")
        return qvr::sgemv_avx2;
    if (name == "avx512m")
        return qvr::sgemv_avx512m;
    if (name == "avx512")
        return qvr::sgemv_avx512;
    if (name == "repro_avx")
        return qvr::sgemv_repro_avx;
    if (name == "repro_sse42")
        return qvr::sgemv_repro_sse42;
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    sgemv_fn f = qvr::sgemv_dispatch;
    if (mode == "member") {
        if (argc < 3 || !(f = member(argv[2])))
            return 2;
    } else if (mode != "dispatch") {
        return 2;
    }
    uint64_t seed = 1;
    for (const char *trans : {"N", "T"})
        for (qvr_int incx : {1, -2})
            for (std::size_t shift : {0, 1, 3}) {
                const qvr_int m = 203, n = 13, lda = 205, incy = 1;
                const qvr_int lenx = trans[0] == 'N' ? n : m, leny = trans[0] == 'N' ? m : n;
                qvr_test::probe_buffer<float> a(lda * n, shift, seed++), x(lenx * 2, 0, seed++), y(leny, shift + 1, seed++);
                const float alpha = 0.75f, beta = -1.25f;
                f(trans, &m, &n, &alpha, a.data, &lda, x.data, &incx, &beta, y.data, &incy, 1);
                for (qvr_int k = 0; k < leny; ++k) {
                    uint32_t b;
                    std::memcpy(&b, y.data + k, 4);
                    std::printf("%08x\n", static_cast<unsigned>(b));
                }
            }
    return 0;
}
