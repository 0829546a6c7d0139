// Probe for the reproducible complex GEMM: run with QVR_CBWR set, it computes
// the same products through cblas_cgemm / cblas_zgemm with every operand at
// an aligned address and again shifted by 8 bytes, and directly through
// cgemm_cnr / zgemm_cnr, and prints one line per case:
//   <c|z> <transa><transb> shifted=<same|differ> member=<same|differ>
// `member` compares the exported routine's bits with the reproducible member's.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "qvr_cblas.h"

namespace {

// Deterministic values in [-1, 1) with full mantissas.
struct source {
    uint64_t s = 12345;
    double next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(s >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }
};

template <class T>
bool case_run(char ta, char tb, char prec) {
    const int m = 37, n = 23, k = 131, ld = 140;
    const std::size_t count = 2 * static_cast<std::size_t>(ld) * 140;
    std::vector<T> a(count + 16), b(count + 16), c(count + 16);
    source src;
    for (auto *v : {&a, &b, &c})
        for (T &x : *v) x = static_cast<T>(src.next());
    // Copies at aligned starts and shifted by 8 bytes.
    alignas(64) static unsigned char pool[6][2 * 140 * 140 * 8 + 256];
    T *p[6];
    for (int q = 0; q < 6; ++q) p[q] = reinterpret_cast<T *>(pool[q] + (q % 2 ? 64 + 8 : 64));
    for (int q = 0; q < 2; ++q) {
        std::memcpy(p[0 + q], a.data(), count * sizeof(T));
        std::memcpy(p[2 + q], b.data(), count * sizeof(T));
        std::memcpy(p[4 + q], c.data(), count * sizeof(T));
    }
    const T alpha[2] = {T(0.75), T(-0.5)}, beta[2] = {T(1.25), T(0.5)};
    const CBLAS_TRANSPOSE tra = ta == 'N' ? CblasNoTrans : ta == 'T' ? CblasTrans : CblasConjTrans;
    const CBLAS_TRANSPOSE trb = tb == 'N' ? CblasNoTrans : tb == 'T' ? CblasTrans : CblasConjTrans;
    for (int q = 0; q < 2; ++q) {
        if (prec == 'c')
            cblas_cgemm(CblasColMajor, tra, trb, m, n, k, alpha, p[0 + q], ld, p[2 + q], ld, beta, p[4 + q], ld);
        else
            cblas_zgemm(CblasColMajor, tra, trb, m, n, k, alpha, p[0 + q], ld, p[2 + q], ld, beta, p[4 + q], ld);
    }
    const bool shifted_same = std::memcmp(p[4], p[5], count * sizeof(T)) == 0;
    // The member directly, on fresh C.
    std::vector<T> d(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(count));
    const int64_t mm = m, nn = n, kk = k, l = ld;
    if constexpr (sizeof(T) == 4)
        qvr::cgemm_cnr(&ta, &tb, &mm, &nn, &kk, alpha, p[0], &l, p[2], &l, beta, d.data(), &l);
    else
        qvr::zgemm_cnr(&ta, &tb, &mm, &nn, &kk, alpha, p[0], &l, p[2], &l, beta, d.data(), &l);
    const bool member_same = std::memcmp(p[4], d.data(), count * sizeof(T)) == 0;
    std::printf("%c %c%c shifted=%s member=%s\n", prec, ta, tb, shifted_same ? "same" : "differ",
                member_same ? "same" : "differ");
    return shifted_same && member_same;
}

}  // namespace

int main() {
    for (char ta : {'N', 'T', 'C'})
        for (char tb : {'N', 'T', 'C'}) {
            case_run<float>(ta, tb, 'c');
            case_run<double>(ta, tb, 'z');
        }
    return 0;
}
