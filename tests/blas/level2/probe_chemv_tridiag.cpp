// Probe for the Hermitian tridiagonal-path kernels: runs a fixed set of calls
// (both triangles, orders 13 and 30, operands 8 bytes past a 16-byte boundary
// with lda even, where the fast and the single-column orders round apart) and
// prints the bits of every result, one hex word a line.
//   probe_chemv_tridiag dispatch      through cgemv_trd_dispatch
//   probe_chemv_tridiag member TAG    through the member of path TAG
//   probe_chemv_tridiag order TAG     which order the member of TAG took:
//                                     "fast" (the blocked order) or "single"
//                                     (the single-column order)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/probe_values.h"
#include "blas/level2/chemv_tridiag.h"
#include "blas/level2/level2_dispatch.h"

namespace {

using member_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                           const qvr_int *, const float *, const qvr_int *, const float *, float *, const qvr_int *,
                           qvr_len);
using order_fn = void (*)(const char *, qvr_int, qvr_int, const float *, const float *, qvr_int, const float *,
                          float *);

struct path {
    const char *tag;
    member_fn member;
    order_fn columns, blocked;
};
const path paths[] = {
    {"sse2", qvr::chemv_tridiag_sse2, qvr::chemv_tridiag_columns_sse2, nullptr},
    {"ssse3", qvr::chemv_tridiag_ssse3, qvr::chemv_tridiag_columns_ssse3, qvr::chemv_tridiag_blocked_ssse3},
    {"sse42", qvr::chemv_tridiag_sse42, qvr::chemv_tridiag_columns_sse42, qvr::chemv_tridiag_blocked_sse42},
    {"avx", qvr::chemv_tridiag_avx, qvr::chemv_tridiag_columns_avx, qvr::chemv_tridiag_blocked_avx},
    {"avx2", qvr::chemv_tridiag_avx2, qvr::chemv_tridiag_columns_avx2, qvr::chemv_tridiag_blocked_avx2},
    {"avx512m", qvr::chetrd_hemv_avx512m, nullptr, nullptr},
    {"avx512", qvr::chetrd_hemv_avx512, nullptr, nullptr},
};

const float alpha[2] = {0.8125f, -0.3671875f};
const float beta[2] = {0.0f, 0.0f};

// The results of every call of the fixed set, through `run`.
template <class Run> std::vector<float> results(Run run) {
    std::vector<float> out;
    for (const char *uplo : {"U", "L"})
        for (qvr_int m : {qvr_int(13), qvr_int(30)}) {
            const qvr_int lda = m + (m % 2);
            // Each array 8 bytes past a 64-byte boundary.
            qvr_test::probe_buffer<float> a(std::size_t(2 * lda * m), 2, uint64_t(m)),
                x(std::size_t(2 * m), 2, uint64_t(m + 1)), y(std::size_t(2 * m), 2, uint64_t(m + 2));
            run(uplo, m, a.data, lda, x.data, y.data);
            out.insert(out.end(), y.data, y.data + 2 * m);
        }
    return out;
}

void print(const std::vector<float> &v) {
    for (float f : v) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        std::printf("%08x\n", u);
    }
}

std::vector<float> through(member_fn f) {
    return results([f](const char *uplo, qvr_int m, const float *a, qvr_int lda, const float *x, float *y) {
        const qvr_int one = 1;
        f(uplo, &m, &m, alpha, a, &lda, x, &one, beta, y, &one, 1);
    });
}

std::vector<float> in_order(order_fn f) {
    return results([f](const char *uplo, qvr_int m, const float *a, qvr_int lda, const float *x, float *y) {
        for (qvr_int i = 0; i < 2 * m; ++i) y[i] = 0.0f;
        f(uplo, m, m, alpha, a, lda, x, y);
    });
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "dispatch") {
        print(through(qvr::cgemv_trd_dispatch));
        return 0;
    }
    if (argc < 3) return 2;
    const path *p = nullptr;
    for (const path &q : paths)
        if (q.tag == std::string(argv[2])) p = &q;
    if (!p) return 2;
    if (what == "member") {
        print(through(p->member));
        return 0;
    }
    if (what == "order" && p->columns) {
        const std::vector<float> got = through(p->member), single = in_order(p->columns);
        const std::vector<float> fast = p->blocked ? in_order(p->blocked) : single;
        const bool is_single = std::memcmp(got.data(), single.data(), 4 * got.size()) == 0;
        const bool is_fast = std::memcmp(got.data(), fast.data(), 4 * got.size()) == 0;
        if (p->blocked && is_single && is_fast) std::printf("indistinct\n");
        else std::printf("%s\n", is_fast && p->blocked ? "fast" : is_single ? "single" : "neither");
        return 0;
    }
    return 2;
}
