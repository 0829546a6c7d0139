// Probe for the single-precision symmetric kernels of the tridiagonal
// reductions: runs a fixed set of calls (both triangles, all and fewer columns,
// operands on the 16-byte grid, all 4 bytes past it, and in different classes)
// and prints the bits of every result, one hex word a line.
//   probe_level2_ssymv_tridiag dispatch        through sgemv_trd_dispatch
//   probe_level2_ssymv_tridiag member TAG      through ssymv_tridiag_TAG
//   probe_level2_ssymv_tridiag columns TAG     the single-column body of TAG
//   probe_level2_ssymv_tridiag blocked TAG     the blocked body of TAG
// The kernels get beta 0 and a y full of NaN; the bodies a y of zeros.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/probe_values.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level2/ssymv_tridiag.h"

namespace {

using kernel_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                           const qvr_int *, const float *, const qvr_int *, const float *, float *, const qvr_int *,
                           qvr_len);
using body_fn = void (*)(const char *, qvr_int, qvr_int, float, const float *, qvr_int, const float *, float *);

struct entry {
    const char *tag;
    kernel_fn kernel;
    body_fn columns, blocked;
};
const entry entries[] = {
    {"sse2", qvr::ssymv_tridiag_sse2, qvr::ssymv_tridiag_columns_sse2, nullptr},
    {"ssse3", qvr::ssymv_tridiag_ssse3, qvr::ssymv_tridiag_columns_ssse3, qvr::ssymv_tridiag_blocked_ssse3},
    {"sse42", qvr::ssymv_tridiag_sse42, qvr::ssymv_tridiag_columns_sse42, qvr::ssymv_tridiag_blocked_sse42},
    {"avx", qvr::ssymv_tridiag_avx, qvr::ssymv_tridiag_columns_avx, qvr::ssymv_tridiag_blocked_avx},
    {"avx2", qvr::ssymv_tridiag_avx2, qvr::ssymv_tridiag_columns_avx2, qvr::ssymv_tridiag_blocked_avx2},
    {"avx512m", qvr::ssymv_tridiag_avx512m, qvr::ssymv_tridiag_columns_avx512m, nullptr},
    {"avx512", qvr::ssymv_tridiag_avx512, qvr::ssymv_tridiag_columns_avx512, nullptr},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const entry *e = nullptr;
    if (mode != "dispatch") {
        if (argc < 3) return 2;
        for (const entry &x : entries)
            if (argv[2] == std::string(x.tag)) e = &x;
        if (!e || (mode == "blocked" && !e->blocked) ||
            (mode != "member" && mode != "columns" && mode != "blocked"))
            return 2;
    }
    uint64_t seed = 1;
    const unsigned offsets[][3] = {{0, 0, 0}, {4, 4, 4}, {0, 4, 8}};
    for (const char *uplo : {"U", "L"})
        for (const auto &off : offsets)
            for (qvr_int m : {qvr_int(45), qvr_int(70)})
                for (qvr_int n : {m, m - 3}) {
                    const qvr_int lda = m + 2, one = 1;
                    // Each array off[k] bytes past a 64-byte boundary.
                    qvr_test::probe_buffer<float> sa(std::size_t(lda * m), off[0] / 4, seed++),
                        sx(std::size_t(m), off[1] / 4, seed++), sy(std::size_t(m), off[2] / 4, seed++);
                    const float *a = sa.data, *x = sx.data;
                    float *y = sy.data;
                    const float alpha = 0.8125f, beta = 0.0f;
                    if (mode == "dispatch" || mode == "member") {
                        for (qvr_int i = 0; i < m; ++i) y[i] = std::numeric_limits<float>::quiet_NaN();
                        (mode == "dispatch" ? qvr::sgemv_trd_dispatch : e->kernel)(uplo, &m, &n, &alpha, a, &lda, x,
                                                                                    &one, &beta, y, &one, 1);
                    } else {
                        for (qvr_int i = 0; i < m; ++i) y[i] = 0.0f;
                        (mode == "columns" ? e->columns : e->blocked)(uplo, m, n, alpha, a, lda, x, y);
                    }
                    for (qvr_int k = 0; k < m; ++k) {
                        uint32_t b;
                        std::memcpy(&b, y + k, 4);
                        std::printf("%08x\n", static_cast<unsigned>(b));
                    }
                }
    return 0;
}
