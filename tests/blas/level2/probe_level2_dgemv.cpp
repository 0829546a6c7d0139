// Probe for the double-precision GEMV dispatcher: runs a fixed set of calls
// (both trans cases, unit and strided increments, arrays on and off the
// 32-byte grid, a negative stride of y, the beta powers of a zero stride)
// and prints the bits of every result, one hex word a line.
//   probe_level2_dgemv dispatch       through dgemv_dispatch
//   probe_level2_dgemv member NAME    through dgemv_NAME (a path tag, or
//                                     repro_avx for the reproducible
//                                     body)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/probe_values.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level2/dgemv_kernels.h"

namespace {

using dgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const double *, const double *,
                          const qvr_int *, const double *, const qvr_int *, const double *, double *, const qvr_int *,
                          qvr_len);

dgemv_fn member(const std::string &name) {
    if (name == "sse2") return qvr::dgemv_sse2;
    if (name == "cnr") return qvr::dgemv_cnr;
    if (name == "ssse3") return qvr::dgemv_ssse3;
    if (name == "sse42") return qvr::dgemv_sse42;
    if (name == "avx") return qvr::dgemv_avx;
    if (name == "avx2") return qvr::dgemv_avx2;
    if (name == "avx512m") return qvr::dgemv_avx512m;
    if (name == "avx512") return qvr::dgemv_avx512;
    if (name == "repro_avx") return qvr::dgemv_repro_avx;
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    dgemv_fn f = qvr::dgemv_dispatch;
    if (mode == "member") {
        if (argc < 3 || !(f = member(argv[2]))) return 2;
    } else if (mode != "dispatch") {
        return 2;
    }
    uint64_t seed = 1;
    for (const char *trans : {"N", "T"})
        for (qvr_int incx : {1, -2})
            for (std::size_t shift : {0, 1, 3}) {
                const qvr_int m = 1203, n = 13, lda = 1205, incy = shift == 3 ? -2 : 1;
                const qvr_int lenx = trans[0] == 'N' ? n : m, leny = trans[0] == 'N' ? m : n;
                qvr_test::probe_buffer<double> a(lda * n, shift, seed++), x(lenx * 2, 0, seed++), y(leny * 2, shift + 1, seed++);
                const double alpha = 0.75, beta = -1.25;
                f(trans, &m, &n, &alpha, a.data, &lda, x.data, &incx, &beta, y.data, &incy, 1);
                for (qvr_int k = 0; k < leny * 2; ++k) {
                    uint64_t b;
                    std::memcpy(&b, y.data + k, 8);
                    std::printf("%016llx\n", static_cast<unsigned long long>(b));
                }
            }
    // A zero stride of y: the beta pass multiplies the one element leny times,
    // grouped as each member groups the factors.
    {
        const qvr_int m = 37, n = 3, lda = 37, incx = 1, incy = 0;
        const double alpha = 0.0, beta = 0.9;
        double y = 0.7;
        f("N", &m, &n, &alpha, nullptr, &lda, nullptr, &incx, &beta, &y, &incy, 1);
        uint64_t b;
        std::memcpy(&b, &y, 8);
        std::printf("%016llx\n", static_cast<unsigned long long>(b));
    }
    return 0;
}
