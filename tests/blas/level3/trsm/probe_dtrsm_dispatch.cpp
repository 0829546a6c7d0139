// Probe for the DTRSM routing stub and dispatcher: runs a fixed set of solves
// (every side, uplo, transa and diag; alpha 1 and not; sizes that reach the
// blocked roads) and prints one 64-bit hash of the bits of each result.
//   probe_dtrsm_dispatch dispatch     through dtrsm_entry
//   probe_dtrsm_dispatch member TAG   through dtrsm_TAG
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "interface/blas_entry.h"

namespace {

using dtrsm_fn = void (*)(const char *, const char *, const char *, const char *, const qvr_int *, const qvr_int *,
                          const double *, const double *, const qvr_int *, double *, const qvr_int *, qvr_len, qvr_len,
                          qvr_len, qvr_len);

dtrsm_fn member(const std::string &tag) {
#define QVR_PROBE_TAG_(t) \
    if (tag == #t) return qvr::dtrsm_##t;
    QVR_PROBE_TAG_(sse2)
    QVR_PROBE_TAG_(cnr)
    QVR_PROBE_TAG_(ssse3)
    QVR_PROBE_TAG_(sse42)
    QVR_PROBE_TAG_(avx)
    QVR_PROBE_TAG_(avx2)
    QVR_PROBE_TAG_(avx512m)
    QVR_PROBE_TAG_(avx512)
#undef QVR_PROBE_TAG_
    return nullptr;
}

void through_entry(const char *side, const char *uplo, const char *transa, const char *diag, const qvr_int *m,
                   const qvr_int *n, const double *alpha, const double *a, const qvr_int *lda, double *b,
                   const qvr_int *ldb, qvr_len l1, qvr_len l2, qvr_len l3, qvr_len l4) {
    qvr::dtrsm_entry(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, l1, l2, l3, l4);
}

double value(std::uint64_t &s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(static_cast<int64_t>(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
}

}  // namespace

int main(int argc, char **argv) {
    dtrsm_fn f = nullptr;
    if (argc == 2 && std::string(argv[1]) == "dispatch")
        f = through_entry;
    else if (argc == 3 && std::string(argv[1]) == "member")
        f = member(argv[2]);
    if (f == nullptr) {
        std::fprintf(stderr, "usage: probe_dtrsm_dispatch dispatch | member TAG\n");
        return 2;
    }
    struct dims {
        qvr_int m, n;
    };
    for (const dims d : {dims{70, 50}, dims{300, 40}, dims{40, 300}})
        for (const char *side : {"L", "R"})
            for (const char *uplo : {"U", "L"})
                for (const char *transa : {"N", "T"})
                    for (const char *diag : {"N", "U"})
                        for (const double alpha : {1.0, -2.5}) {
                            const qvr_int p = side[0] == 'L' ? d.m : d.n, lda = p + 1, ldb = d.m + 2;
                            std::uint64_t s = 0x2545F4914F6CDD1Dull + static_cast<std::uint64_t>(p);
                            std::vector<double> a(lda * p), b(ldb * d.n);
                            for (qvr_int j = 0; j < p; ++j)
                                for (qvr_int i = 0; i < p; ++i)
                                    a[i + j * lda] = i == j ? (value(s) < 0 ? -1.5 : 1.25) + 0.25 * value(s)
                                                            : value(s) / static_cast<double>(p);
                            for (double &v : b) v = value(s);
                            f(side, uplo, transa, diag, &d.m, &d.n, &alpha, a.data(), &lda, b.data(), &ldb, 1, 1, 1,
                              1);
                            std::uint64_t h = 1469598103934665603ull;
                            for (const double &v : b) {
                                std::uint64_t bits;
                                std::memcpy(&bits, &v, 8);
                                h = (h ^ bits) * 1099511628211ull;
                            }
                            std::printf("%016llx\n", static_cast<unsigned long long>(h));
                        }
    return 0;
}
