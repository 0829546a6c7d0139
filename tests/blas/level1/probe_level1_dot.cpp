// Probe for the dot-product dispatchers, run in a child process with a chosen
// code-path index and reproducibility branch.
//   probe_level1_dot TAG...   calls sdot_dispatch, cdotc_dispatch and
//                             cdotu_dispatch on data sets that tell the
//                             members apart, then prints for each family the tags
//                             (among those given, which must run on this
//                             processor) whose member gives the same bits:
//                             "sdot avx2\ncdotc avx2\ncdotu avx2\n"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "blas/level1/level1_dispatch.h"

namespace {

struct members {
    const char* tag;
    decltype(&qvr::sdot_sse2) sdot;
    decltype(&qvr::cdotc_sse2) cdotc, cdotu;
};

const members table[] = {
    {"avx512", qvr::sdot_avx512, qvr::cdotc_avx512, qvr::cdotu_avx512},
    {"avx512m", qvr::sdot_avx512m, qvr::cdotc_avx512m, qvr::cdotu_avx512m},
    {"avx2", qvr::sdot_avx2, qvr::cdotc_avx2, qvr::cdotu_avx2},
    {"avx", qvr::sdot_avx, qvr::cdotc_avx, qvr::cdotu_avx},
    {"sse42", qvr::sdot_sse42, qvr::cdotc_sse42, qvr::cdotu_sse42},
    {"ssse3", qvr::sdot_ssse3, qvr::cdotc_ssse3, qvr::cdotu_ssse3},
    {"sse2", qvr::sdot_sse2, qvr::cdotc_sse2, qvr::cdotu_sse2},
    {"cnr", qvr::sdot_cnr, qvr::cdotc_cnr, qvr::cdotu_cnr},
};

bool same(const float* a, const float* b, int count) { return std::memcmp(a, b, 4 * size_t(count)) == 0; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<const members*> chosen;
    for (int i = 1; i < argc; ++i)
        for (const members& m : table)
            if (std::strcmp(argv[i], m.tag) == 0) chosen.push_back(&m);

    // Data of varied magnitude (full 24-bit significands over 13 binades,
    // both signs) in several placements: every path sums in its own order, and
    // the baseline member peels where the reproducible one does not.
    static float xs[8192 + 64], ys[8192 + 64];
    float* xa = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(xs) + 63) & ~uintptr_t(63));
    float* ya = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(ys) + 63) & ~uintptr_t(63));
    uint32_t seed = 12345;
    auto draw = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t a = seed;
        seed = seed * 1664525u + 1013904223u;
        const float v = std::ldexp(1.0f + float(a >> 9) / float(1 << 23), int(seed >> 28) % 13 - 6);
        return (seed & 0x100) ? -v : v;
    };
    for (int i = 0; i < 8192; ++i) {
        xa[i] = draw();
        ya[i] = draw();
    }
    struct placement {
        qvr_int n, incx, incy;
        int x_off, y_off;  // in floats
    };
    const placement cases[] = {{1000, 1, 1, 1, 2}, {1000, 1, 1, 2, 0}, {999, 1, 1, 0, 0},   {37, 1, 1, 3, 1},
                               {129, -1, -1, 1, 3}, {300, 2, -3, 0, 1}, {2048, 1, 1, 3, 3}, {517, 1, 1, 2, 1}};

    // The dispatchers' answers, then each candidate member's.
    std::vector<float> want;
    for (const placement& c : cases) {
        const float* x = xa + c.x_off;
        const float* y = ya + c.y_off;
        float r[2];
        want.push_back(qvr::sdot_dispatch(&c.n, x, &c.incx, y, &c.incy));
        qvr::cdotc_dispatch(r, &c.n, x, &c.incx, y, &c.incy);
        want.insert(want.end(), r, r + 2);
        qvr::cdotu_dispatch(r, &c.n, x, &c.incx, y, &c.incy);
        want.insert(want.end(), r, r + 2);
    }
    std::string line[3] = {"sdot", "cdotc", "cdotu"};
    for (const members* m : chosen) {
        bool match[3] = {true, true, true};
        size_t at = 0;
        for (const placement& c : cases) {
            const float* x = xa + c.x_off;
            const float* y = ya + c.y_off;
            float r[2];
            r[0] = m->sdot(&c.n, x, &c.incx, y, &c.incy);
            match[0] = match[0] && same(r, &want[at], 1);
            m->cdotc(r, &c.n, x, &c.incx, y, &c.incy);
            match[1] = match[1] && same(r, &want[at + 1], 2);
            m->cdotu(r, &c.n, x, &c.incx, y, &c.incy);
            match[2] = match[2] && same(r, &want[at + 3], 2);
            at += 5;
        }
        for (int f = 0; f < 3; ++f)
            if (match[f]) line[f] += std::string(" ") + m->tag;
    }
    const std::string out = line[0] + "\n" + line[1] + "\n" + line[2];
    std::printf("%s\n", out.c_str());
    return 0;
}
