// Probe for the rotation dispatchers, run in a child process with a chosen
// code-path index and reproducibility branch. Calls srot_dispatch,
// drot_dispatch and csrot_dispatch once each, then prints for each family
// the member its slot holds and whether the dispatcher's result equals that
// member's own result on the same data:
//   "srot avx2 same\ndrot avx2 same\ncsrot avx2 same\n"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "blas/level1/rot.h"
#include "blas/level1/level1_dispatch.h"
#include "dispatch/test_seams.h"

namespace {

template <class F>
struct named {
    const char* tag;
    F fn;
};

template <class F, std::size_t N>
const named<F>* find_member(const char* family, const named<F> (&members)[N]) {
    const qvr::any_fn slot = qvr::test_seams::dispatch_slot_value(family);
    for (const named<F>& m : members)
        if (reinterpret_cast<qvr::any_fn>(m.fn) == slot) return &m;
    return nullptr;
}

// Runs the dispatcher, then the member in its slot on a copy of the same
// data, and prints the line of the family.
template <class T, class F, std::size_t N>
void probe(const char* family, F dispatcher, const named<F> (&members)[N]) {
    constexpr qvr_int n = 301;
    static T x0[2 * 301 + 8], y0[2 * 301 + 8], x1[2 * 301 + 8], y1[2 * 301 + 8];
    uint32_t seed = 977;
    for (int i = 0; i < 2 * 301 + 8; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x0[i] = T(int32_t(seed >> 8) - (1 << 23)) / T(1 << (seed % 9 + 16));
        seed = seed * 1664525u + 1013904223u;
        y0[i] = T(int32_t(seed >> 8) - (1 << 23)) / T(1 << (seed % 7 + 16));
    }
    std::memcpy(x1, x0, sizeof x0);
    std::memcpy(y1, y0, sizeof y0);
    const T c = T(0.7648421872844885), s = T(0.6442176872376911);
    const qvr_int one = 1;
    dispatcher(&n, x0 + 1, &one, y0 + 3, &one, &c, &s);
    const named<F>* m = find_member(family, members);
    if (!m) {
        std::printf("%s none differ\n", family);
        return;
    }
    m->fn(&n, x1 + 1, &one, y1 + 3, &one, &c, &s);
    const bool same = std::memcmp(x0, x1, sizeof x0) == 0 && std::memcmp(y0, y1, sizeof y0) == 0;
    std::printf("%s %s %s\n", family, m->tag, same ? "same" : "differ");
}

using srot_t = decltype(&qvr::srot_sse2);
using drot_t = decltype(&qvr::drot_sse2);

const named<srot_t> srot_members[] = {
    {"avx512", qvr::srot_avx512}, {"avx512m", qvr::srot_avx512m}, {"avx2", qvr::srot_avx2}, {"avx", qvr::srot_avx},
    {"sse42", qvr::srot_sse42},   {"ssse3", qvr::srot_ssse3},     {"sse2", qvr::srot_sse2}, {"cnr", qvr::srot_cnr}};
const named<drot_t> drot_members[] = {
    {"avx512", qvr::drot_avx512}, {"avx512m", qvr::drot_avx512m}, {"avx2", qvr::drot_avx2}, {"avx", qvr::drot_avx},
    {"sse42", qvr::drot_sse42},   {"ssse3", qvr::drot_ssse3},     {"sse2", qvr::drot_sse2}, {"cnr", qvr::drot_cnr}};
const named<srot_t> csrot_members[] = {
    {"avx512", qvr::csrot_avx512}, {"avx512m", qvr::csrot_avx512m}, {"avx2", qvr::csrot_avx2}, {"avx", qvr::csrot_avx},
    {"sse42", qvr::csrot_sse42},   {"ssse3", qvr::csrot_ssse3},     {"sse2", qvr::csrot_sse2}, {"cnr", qvr::csrot_cnr}};

}  // namespace

int main() {
    probe<float>("srot", qvr::srot_dispatch, srot_members);
    probe<double>("drot", qvr::drot_dispatch, drot_members);
    probe<float>("csrot", qvr::csrot_dispatch, csrot_members);
    return 0;
}
