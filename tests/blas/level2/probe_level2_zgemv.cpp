// Probe for the double-complex GEMV dispatcher: runs a fixed set of calls
// (every trans case, unit and strided increments, arrays on and off the
// 16-byte grid) and prints the bits of every result, one hex word a line.
//   probe_level2_zgemv dispatch       through zgemv_dispatch
//   probe_level2_zgemv member TAG     through zgemv_TAG (sse2, cnr, ssse3, sse42, avx)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/probe_values.h"
#include "blas/level2/level2_dispatch.h"

namespace {

using zgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const double *, const double *,
                          const qvr_int *, const double *, const qvr_int *, const double *, double *,
                          const qvr_int *, qvr_len);

zgemv_fn member(const std::string &tag) {
    if (tag == "sse2") return qvr::zgemv_sse2;
    if (tag == "cnr") return qvr::zgemv_cnr;
    if (tag == "ssse3") return qvr::zgemv_ssse3;
    if (tag == "sse42") return qvr::zgemv_sse42;
    if (tag == "avx") return qvr::zgemv_avx;
    if (tag == "avx2") return qvr::zgemv_avx2;
    if (tag == "avx512m") return qvr::zgemv_avx512m;
    if (tag == "avx512") return qvr::zgemv_avx512;
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    zgemv_fn f = qvr::zgemv_dispatch;
    if (mode == "member") {
        if (argc < 3 || !(f = member(argv[2]))) return 2;
    } else if (mode != "dispatch") {
        return 2;
    }
    uint64_t seed = 1;
    for (const char *trans : {"N", "T", "C"})
        for (qvr_int incx : {1, -2})
            for (std::size_t shift : {0, 1}) {
                const qvr_int m = 37, n = 6, lda = 38, incy = 1;
                const qvr_int lenx = trans[0] == 'N' ? n : m, leny = trans[0] == 'N' ? m : n;
                qvr_test::probe_buffer<double> a(2 * lda * n, shift, seed++), x(2 * lenx * 2, 0, seed++), y(2 * leny, shift, seed++);
                const double alpha[2] = {0.75, -0.5}, beta[2] = {-1.25, 0.25};
                f(trans, &m, &n, alpha, a.data, &lda, x.data, &incx, beta, y.data, &incy, 1);
                for (qvr_int k = 0; k < 2 * leny; ++k) {
                    uint64_t b;
                    std::memcpy(&b, y.data + k, 8);
                    std::printf("%016llx\n", static_cast<unsigned long long>(b));
                }
            }
    return 0;
}
