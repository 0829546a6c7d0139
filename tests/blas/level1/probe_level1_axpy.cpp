// Probe for the axpy and absolute-sum dispatchers (daxpy, saxpy, caxpy,
// scasum, and dnrm2 with them), run in a child process with a chosen code-path
// index and reproducibility branch.
//   probe_level1_axpy dispatch TAG...        calls the dispatchers on data sets
//       that tell the members apart and prints, per family, the tags (among
//       those given, which must run here) whose member gives the same bits:
//       "daxpy avx2\nsaxpy avx2\ncaxpy avx2\nscasum avx2\ndnrm2 avx2 avx\n"
//   probe_level1_axpy classes MEMBER TAG...  the same with the members of path
//       MEMBER called directly in place of the dispatchers
//   probe_level1_axpy guarded                whether the guarded entries leave
//       the dispatchers unchosen for an empty vector and a zero alpha, and
//       choose them for a NaN alpha
//   probe_level1_axpy zselect                which body the SSSE3 zaxpy
//       selector runs ("sse41" or "ssse3") and whether the processor this
//       probe runs on has SSE4.1: "sse41 sse4.1"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level1/axpy.h"
#include "blas/level3/axpy_if_nonzero.h"
#include "blas/level1/level1_dispatch.h"
#include "dispatch/test_seams.h"

namespace {

using daxpy_t = decltype(&qvr::daxpy_sse2);
using saxpy_t = decltype(&qvr::saxpy_sse2);
using caxpy_t = decltype(&qvr::caxpy_sse2);
using scasum_t = decltype(&qvr::scasum_sse2);
using dnrm2_t = decltype(&qvr::dnrm2_sse2);

struct members {
    const char* tag;
    daxpy_t daxpy;
    saxpy_t saxpy;
    caxpy_t caxpy;
    scasum_t scasum;
    dnrm2_t dnrm2;
};

const members table[] = {
    {"avx512", qvr::daxpy_avx512, qvr::saxpy_avx512, qvr::caxpy_avx512, qvr::scasum_avx512, qvr::dnrm2_avx512},
    {"avx512m", qvr::daxpy_avx512m, qvr::saxpy_avx512m, qvr::caxpy_avx512m, qvr::scasum_avx512m, qvr::dnrm2_avx512m},
    {"avx2", qvr::daxpy_avx2, qvr::saxpy_avx2, qvr::caxpy_avx2, qvr::scasum_avx2, qvr::dnrm2_avx2},
    {"avx", qvr::daxpy_avx, qvr::saxpy_avx, qvr::caxpy_avx, qvr::scasum_avx, qvr::dnrm2_avx},
    {"sse42", qvr::daxpy_sse42, qvr::saxpy_sse42, qvr::caxpy_sse42, qvr::scasum_sse42, qvr::dnrm2_sse42},
    {"ssse3", qvr::daxpy_ssse3, qvr::saxpy_ssse3, qvr::caxpy_ssse3, qvr::scasum_ssse3, qvr::dnrm2_ssse3},
    {"sse2", qvr::daxpy_sse2, qvr::saxpy_sse2, qvr::caxpy_sse2, qvr::scasum_sse2, qvr::dnrm2_sse2},
    {"cnr", qvr::daxpy_cnr, qvr::saxpy_cnr, qvr::caxpy_cnr, qvr::scasum_cnr, qvr::dnrm2_cnr},
};
const members dispatchers = {"dispatch", qvr::daxpy_dispatch, qvr::saxpy_dispatch, qvr::caxpy_dispatch,
                             qvr::scasum_dispatch, qvr::dnrm2_dispatch};

// Random values of full precision over 13 binades and both signs, in a
// 64-byte aligned pool.
alignas(64) unsigned char pool_x[65536 + 64], pool_y[65536 + 64];
uint32_t seed = 12345;
uint32_t next() {
    seed = seed * 1664525u + 1013904223u;
    return seed;
}
double value() {
    const uint32_t a = next(), b = next();
    const double v = std::ldexp(1.0 + double(a) / 4294967296.0, int(b >> 28) % 13 - 6);
    return (b & 0x100) ? -v : v;
}
template <class T> void fill() {
    for (size_t i = 0; i < 65536 / sizeof(T); ++i) {
        const T a = T(value()), b = T(value());
        std::memcpy(pool_x + sizeof(T) * i, &a, sizeof(T));
        std::memcpy(pool_y + sizeof(T) * i, &b, sizeof(T));
    }
}

// One case: count, increments, byte offsets of x and y in the pools.
struct placement {
    qvr_int n, incx, incy;
    int ox, oy;
};

template <class T> T* at(unsigned char* pool, int off) { return reinterpret_cast<T*>(pool + off); }

// Results of a real or complex axpy over its cases, on fresh copies of y.
template <class T, class Fn> std::string run_axpy(Fn fn, const placement* cases, size_t count, const T* alpha) {
    std::string out;
    for (size_t c = 0; c < count; ++c) {
        const placement& p = cases[c];
        fill<T>();
        fn(&p.n, alpha, at<T>(pool_x, p.ox), &p.incx, at<T>(pool_y, p.oy), &p.incy);
        out.append(reinterpret_cast<const char*>(pool_y), 65536);
    }
    return out;
}

std::string results(const members& m, int family) {
    seed = 12345;
    switch (family) {
    case 0: {  // daxpy: unit, incy = 0 (accumulating member), strided
        const placement cases[] = {{1000, 1, 1, 0, 0}, {40, 2, 0, 8, 0}, {300, 2, -3, 0, 8}, {99, 1, 1, 8, 0}};
        const double a = 1.0 + std::ldexp(1.0, -27) + std::ldexp(1.0, -40);
        return run_axpy<double>(m.daxpy, cases, 4, &a);
    }
    case 1: {  // saxpy: unit, incy = 0 (parity member), strided
        const placement cases[] = {{1000, 1, 1, 0, 4}, {41, 1, 0, 4, 0}, {300, -2, 3, 0, 8}};
        const float a = 1.0f + std::ldexp(1.0f, -13) + std::ldexp(1.0f, -20);
        return run_axpy<float>(m.saxpy, cases, 3, &a);
    }
    case 2: {  // caxpy: y at offset 8 (peeling member), aligned, strided
        const placement cases[] = {{17, 1, 1, 0, 8}, {101, 1, 1, 0, 0}, {100, -1, -1, 8, 24}, {37, 2, -3, 0, 0}};
        const float a[2] = {0.7071f + std::ldexp(1.0f, -20), -1.3f};
        return run_axpy<float>(m.caxpy, cases, 4, a);
    }
    case 3: {  // scasum: unit at offsets 4 and 0, strided of several lengths
        const placement cases[] = {{100, 1, 0, 4, 0},  {1000, 1, 0, 0, 0}, {1001, 1, 0, 4, 0}, {333, 1, 0, 8, 0},
                                   {77, 1, 0, 12, 0},  {150, 1, 0, 4, 0},  {257, 1, 0, 8, 0},  {513, 1, 0, 12, 0},
                                   {999, 1, 0, 12, 0}, {2000, 1, 0, 8, 0}, {45, 2, 0, 0, 0},   {70, -3, 0, 8, 0},
                                   {23, 5, 0, 0, 0}};
        fill<float>();
        std::string out;
        for (const placement& p : cases) {
            const float r = m.scasum(&p.n, at<float>(pool_x, p.ox), &p.incx);
            out.append(reinterpret_cast<const char*>(&r), 4);
        }
        return out;
    }
    default: {  // dnrm2
        const placement cases[] = {{1000, 1, 0, 0, 0}, {37, 2, 0, 8, 0}, {1, 1, 0, 0, 0}, {5, -1, 0, 0, 0}};
        fill<double>();
        std::string out;
        for (const placement& p : cases) {
            const double r = m.dnrm2(&p.n, at<double>(pool_x, p.ox), &p.incx);
            out.append(reinterpret_cast<const char*>(&r), 8);
        }
        return out;
    }
    }
}

const char* const family_names[] = {"daxpy", "saxpy", "caxpy", "scasum", "dnrm2"};

int classes(const members& reference, int argc, char** argv, int first) {
    for (int f = 0; f < 5; ++f) {
        const std::string want = results(reference, f);
        std::string line = family_names[f];
        for (int i = first; i < argc; ++i)
            for (const members& m : table)
                if (std::strcmp(argv[i], m.tag) == 0 && results(m, f) == want) line += std::string(" ") + m.tag;
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

void print_slots(const char* what) {
    std::printf("%s:", what);
    for (const char* f : {"daxpy", "saxpy", "caxpy"})
        std::printf(" %s %s", f, qvr::test_seams::dispatch_slot_value(f) ? "set" : "unset");
    std::printf("\n");
}

int guarded() {
    const qvr_int zero = 0, three = 3, one = 1;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    double dx[6] = {nan, inf, 1, 2, 3, 4}, dy[6] = {1, 2, 3, 4, 5, 6};
    float sx[6] = {float(nan), float(inf), 1, 2, 3, 4}, sy[6] = {1, 2, 3, 4, 5, 6};
    const double d2 = 2.0, dz = -0.0, dn = nan;
    const float s2 = 2.0f, sz = -0.0f, sn = float(nan), cz[2] = {0.0f, -0.0f}, cn[2] = {0.0f, float(nan)};
    qvr::daxpy_if_nonzero(&zero, &d2, dx, &one, dy, &one);
    qvr::saxpy_if_nonzero(&zero, &s2, sx, &one, sy, &one);
    qvr::caxpy_if_nonzero(&zero, &cn[0], sx, &one, sy, &one);
    print_slots("empty");
    qvr::daxpy_if_nonzero(&three, &dz, dx, &one, dy, &one);
    qvr::saxpy_if_nonzero(&three, &sz, sx, &one, sy, &one);
    qvr::caxpy_if_nonzero(&three, cz, sx, &one, sy, &one);
    for (int i = 0; i < 6; ++i)
        if (dy[i] != i + 1 || sy[i] != float(i + 1)) {
            std::printf("y changed\n");
            return 1;
        }
    print_slots("zero");
    qvr::daxpy_if_nonzero(&three, &dn, dx, &one, dy, &one);
    qvr::saxpy_if_nonzero(&three, &sn, sx, &one, sy, &one);
    qvr::caxpy_if_nonzero(&one, cn, sx, &one, sy + 2, &one);
    print_slots("nan");
    return 0;
}

int zselect() {
    alignas(16) double x[64], y0[64], a[64], b[64], c[64];
    for (int i = 0; i < 64; ++i) {
        x[i] = value();
        y0[i] = value();
    }
    const double alpha[2] = {0.6 + std::ldexp(1.0, -40), -1.7};
    const qvr_int n = 20, m1 = -1;
    std::memcpy(a, y0, sizeof a);
    std::memcpy(b, y0, sizeof b);
    std::memcpy(c, y0, sizeof c);
    qvr::zaxpy_select_ssse3(&n, alpha, x, &m1, a, &m1);
    qvr::zaxpy_sse41_body_ssse3(&n, alpha, x, &m1, b, &m1);
    qvr::zaxpy_body_ssse3(&n, alpha, x, &m1, c, &m1);
    const bool is41 = std::memcmp(a, b, sizeof a) == 0, is3 = std::memcmp(a, c, sizeof a) == 0;
    __builtin_cpu_init();
    std::printf("%s %s\n", is41 && !is3 ? "sse41" : (is3 && !is41 ? "ssse3" : "neither"),
                __builtin_cpu_supports("sse4.1") ? "sse4.1" : "no-sse4.1");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "dispatch") return classes(dispatchers, argc, argv, 2);
    if (mode == "classes" && argc >= 3) {
        for (const members& m : table)
            if (std::strcmp(argv[2], m.tag) == 0) return classes(m, argc, argv, 3);
        return 2;
    }
    if (mode == "guarded") return guarded();
    if (mode == "zselect") return zselect();
    return 2;
}
