// Fingerprints of the copy and scaling families, to show which member a
// dispatcher forwards to. Every family is run over a fixed set of inputs and
// all its outputs are hashed. Besides ordinary calls the inputs include the
// cases where members differ: overlapping source and destination (not
// specified, but each member's result is deterministic and depends on its
// loop structure), alpha = 1 on signalling NaNs (three DSCAL members return
// early), and the fused or separate complex product.
//   dispatch       one line "<family> <hash>" per family, through the dispatchers
//   member <tag>   the same through the members of path <tag>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/level1_dispatch.h"

namespace {

struct hasher {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, std::size_t bytes) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
};

// A 64-byte aligned buffer of `count` values filled with a fixed pattern.
template <class R> struct buffer {
    std::vector<R> store;
    R* data;
    explicit buffer(std::size_t count, uint32_t seed) : store(count + 16) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
        data = store.data() + ((64 - a % 64) % 64) / sizeof(R);
        uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
        for (std::size_t i = 0; i < count; ++i) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            data[i] = static_cast<R>(static_cast<int64_t>(s >> 40) % 100000) / R(64);
        }
    }
};

template <class R>
using copy_fn = void (*)(const qvr_int*, const R*, const qvr_int*, R*, const qvr_int*);
template <class R> using scal_fn = void (*)(const qvr_int*, const R*, R*, const qvr_int*);

// K values per element (2 for complex).
template <class R> uint64_t copy_print(copy_fn<R> f, int K) {
    hasher h;
    {
        buffer<R> x(400 * K, 1), y(400 * K, 2);
        const qvr_int n = 400, one = 1;
        f(&n, x.data, &one, y.data, &one);
        h.add(y.data, 400 * K * sizeof(R));
    }
    for (qvr_int n : {13, 100, 1000, 4000})
        for (std::ptrdiff_t d : {1, 3, -1, -3})
            for (qvr_int inc : {1, -1})
                for (std::size_t lead : {0, 1}) {
                    buffer<R> b((n + 8 + lead) * K, static_cast<uint32_t>(n));
                    R* base = b.data + (4 + lead) * K;
                    f(&n, base, &inc, base + d * K, &inc);
                    h.add(b.data, (n + 8 + lead) * K * sizeof(R));
                }
    return h.h;
}

template <class R> uint64_t scal_print(scal_fn<R> f, int K) {
    hasher h;
    for (qvr_int n : {7, 100, 1001})
        for (qvr_int inc : {1, -1, 2})
            for (std::size_t lead : {0, 1}) {
                buffer<R> x((n * 2 + lead) * K, static_cast<uint32_t>(n));
                const R alpha[2] = {R(0.7), R(-1.3)};
                f(&n, alpha, x.data + lead * K, &inc);
                h.add(x.data, (n * 2 + lead) * K * sizeof(R));
            }
    // alpha = 1 on signalling NaNs.
    {
        std::vector<R> v(64 * K);
        for (auto& e : v) {
            if (sizeof(R) == 4) {
                const uint32_t s = 0x7FA00001u;
                std::memcpy(&e, &s, 4);
            } else {
                const uint64_t s = 0x7FF4000000000001ull;
                std::memcpy(&e, &s, 8);
            }
        }
        const R one[2] = {R(1), R(0)};
        const qvr_int n = 64, inc = 1;
        f(&n, one, v.data(), &inc);
        h.add(v.data(), v.size() * sizeof(R));
    }
    // A complex product that rounds differently when a_r x is fused.
    if (K == 2) {
        const R e = sizeof(R) == 4 ? R(1.0f / 8388608.0f) : R(1.0 / 4503599627370496.0);
        const R alpha[2] = {R(1) + e, R(1)};
        R x[8] = {R(1) + e, R(1) + 2 * e, R(1) + e, R(1) + 2 * e, R(1) + e, R(1) + 2 * e, R(1) + e, R(1) + 2 * e};
        const qvr_int n = 4, inc = 1;
        f(&n, alpha, x, &inc);
        h.add(x, sizeof x);
    }
    return h.h;
}

struct families {
    copy_fn<float> scopy, ccopy;
    copy_fn<double> dcopy, zcopy;
    scal_fn<float> sscal, cscal, csscal;
    scal_fn<double> dscal;
};

#define PROBE_PATH(tag)                                                                                   \
    {#tag, {qvr::scopy_##tag, qvr::ccopy_##tag, qvr::dcopy_##tag, qvr::zcopy_##tag, qvr::sscal_##tag,     \
            qvr::cscal_##tag, qvr::csscal_##tag, qvr::dscal_##tag}}

struct named {
    const char* tag;
    families f;
};
const named paths[] = {PROBE_PATH(avx512), PROBE_PATH(avx512m), PROBE_PATH(avx2), PROBE_PATH(avx),
                       PROBE_PATH(sse42),  PROBE_PATH(ssse3),   PROBE_PATH(sse2), PROBE_PATH(cnr),
                       PROBE_PATH(dispatch)};

void print(const families& f) {
    std::printf("scopy %016llx\n", static_cast<unsigned long long>(copy_print<float>(f.scopy, 1)));
    std::printf("dcopy %016llx\n", static_cast<unsigned long long>(copy_print<double>(f.dcopy, 1)));
    std::printf("ccopy %016llx\n", static_cast<unsigned long long>(copy_print<float>(f.ccopy, 2)));
    std::printf("zcopy %016llx\n", static_cast<unsigned long long>(copy_print<double>(f.zcopy, 2)));
    std::printf("sscal %016llx\n", static_cast<unsigned long long>(scal_print<float>(f.sscal, 1)));
    std::printf("dscal %016llx\n", static_cast<unsigned long long>(scal_print<double>(f.dscal, 1)));
    std::printf("cscal %016llx\n", static_cast<unsigned long long>(scal_print<float>(f.cscal, 2)));
    std::printf("csscal %016llx\n", static_cast<unsigned long long>(scal_print<float>(f.csscal, 2)));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string tag = mode == "dispatch" ? "dispatch" : (mode == "member" && argc > 2 ? argv[2] : "");
    for (const named& p : paths)
        if (tag == p.tag) {
            print(p.f);
            return 0;
        }
    std::fprintf(stderr, "usage: probe_level1_copy_scal dispatch | member <tag>\n");
    return 2;
}
