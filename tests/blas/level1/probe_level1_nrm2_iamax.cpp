// Probe for the norm and index-search dispatchers, run in a child process with
// a chosen code-path index and reproducibility branch.
//   probe_level1_nrm2_iamax TAG...   calls snrm2, scnrm2, dnrm2, isamax,
//                                    isamin, icamax, icamin and idamax through
//                                    their dispatchers on data sets that tell
//                                    the members apart, then prints for each
//                                    family the tags (among those given, which
//                                    must run on this processor) whose member
//                                    gives the same answers: "snrm2 avx2 avx\n..."
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blas/level1/level1_dispatch.h"

namespace {

using sfn = float (*)(const qvr_int*, const float*, const qvr_int*);
using dfn = double (*)(const qvr_int*, const double*, const qvr_int*);
using ifn = qvr_int (*)(const qvr_int*, const float*, const qvr_int*);
using idfn = qvr_int (*)(const qvr_int*, const double*, const qvr_int*);

struct members {
    const char* tag;
    sfn snrm2, scnrm2;
    dfn dnrm2;
    ifn isamax, isamin, icamax, icamin;
    idfn idamax;
};

#define QVR_PROBE_ROW(t)                                                                                   \
    {                                                                                                      \
        #t, qvr::snrm2_##t, qvr::scnrm2_##t, qvr::dnrm2_##t, qvr::isamax_##t, qvr::isamin_##t, qvr::icamax_##t, \
            qvr::icamin_##t, qvr::idamax_##t                                                               \
    }
const members table[] = {QVR_PROBE_ROW(avx512), QVR_PROBE_ROW(avx512m), QVR_PROBE_ROW(avx2), QVR_PROBE_ROW(avx),
                         QVR_PROBE_ROW(sse42),  QVR_PROBE_ROW(ssse3),   QVR_PROBE_ROW(sse2), QVR_PROBE_ROW(cnr)};
#undef QVR_PROBE_ROW

uint32_t lcg(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

struct placement {
    qvr_int n, inc;
    int off;  // in floats (or doubles) past a 64-byte boundary
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<const members*> chosen;
    for (int i = 1; i < argc; ++i)
        for (const members& m : table)
            if (std::strcmp(argv[i], m.tag) == 0) chosen.push_back(&m);

    static float fbuf[16384 + 64];
    static double dbuf[8192 + 16];
    float* fa = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(fbuf) + 63) & ~uintptr_t(63));
    double* da = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(dbuf) + 63) & ~uintptr_t(63));

    const placement fplaces[] = {{200, 1, 1}, {200, 1, 2}, {200, 1, 3}, {150, -1, 1}, {333, 1, 0},
                                 {90, 2, 1},  {57, -3, 2}, {1300, 1, 1}, {1300, 1, 3}, {3001, 1, 2}};
    const placement dplaces[] = {{200, 1, 1}, {201, 1, 0}, {57, -2, 1}, {1000, 1, 3}, {41, 1, 0}, {41, 1, 1}};

    // Norms: values near a rounding tie of the single result (1 + 2^-23 +
    // many tiny squares of 2^-54 each, which are lost or kept by the
    // grouping of the double sum), so that every order of summation shows.
    auto fill_tie = [&](uint32_t seed, float* x, std::size_t len) {
        for (std::size_t i = 0; i < len; ++i) x[i] = 0.0f;
        const float anchors[3] = {1.0f, 0x1p-12f, 0x1p-12f};
        for (float a : anchors) x[lcg(seed) % len] = a;
        const int tiny = 56 + static_cast<int>(lcg(seed) % 25);
        for (int t = 0; t < tiny; ++t) {
            const std::size_t k = lcg(seed) % len;
            if (x[k] == 0.0f) x[k] = (lcg(seed) & 1) ? 0x1p-27f : -0x1p-27f;
        }
    };
    // Index searches: small integers with NaNs, and a NaN at position 2,
    // where a scalar peel and a vector segment disagree.
    auto fill_nan = [&](uint32_t seed, float* x, std::size_t len, bool nan_second, int stride, float fill) {
        for (std::size_t i = 0; i < len; ++i) {
            const uint32_t r = lcg(seed);
            x[i] = (r % 23 == 0) ? NAN : static_cast<float>(static_cast<int>(r % 7) - 3);
        }
        if (nan_second) {
            for (std::size_t i = 0; i < len; ++i) x[i] = fill;
            x[0] = 1.0f;
            x[stride] = NAN;
        }
    };

    // One closure per family: returns the answers of member m (or of the
    // dispatcher when m is null) over the family's data sets.
    auto snrm2_answers = [&](const members* m, bool cplx) {
        std::vector<uint64_t> out;
        for (const placement& p : fplaces)
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                const qvr_int s = p.inc < 0 ? -p.inc : p.inc;
                float* x = fa + p.off;
                fill_tie(seed * 7919u + static_cast<uint32_t>(p.n), x,
                         static_cast<std::size_t>(((p.n - 1) * s + 1) * (cplx ? 2 : 1)));
                float r;
                if (cplx)
                    r = m ? m->scnrm2(&p.n, x, &p.inc) : qvr::scnrm2_dispatch(&p.n, x, &p.inc);
                else
                    r = m ? m->snrm2(&p.n, x, &p.inc) : qvr::snrm2_dispatch(&p.n, x, &p.inc);
                uint32_t b;
                std::memcpy(&b, &r, 4);
                out.push_back(b);
            }
        return out;
    };
    auto dnrm2_answers = [&](const members* m) {
        std::vector<uint64_t> out;
        for (const placement& p : dplaces)
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                uint32_t s = seed * 104729u + static_cast<uint32_t>(p.n);
                for (int i = 0; i < 8192; ++i)
                    da[i] = std::ldexp(1.0 + static_cast<double>(lcg(s)) / 16777216.0, static_cast<int>(lcg(s) % 25) - 12);
                const double* x = da + p.off;
                const double r = m ? m->dnrm2(&p.n, x, &p.inc) : qvr::dnrm2_dispatch(&p.n, x, &p.inc);
                uint64_t b;
                std::memcpy(&b, &r, 8);
                out.push_back(b);
            }
        return out;
    };
    auto search_answers = [&](const members* m, int which) {
        std::vector<uint64_t> out;
        const bool cplx = which >= 2;
        ifn disp[4] = {qvr::isamax_dispatch, qvr::isamin_dispatch, qvr::icamax_dispatch, qvr::icamin_dispatch};
        for (const placement& p : fplaces) {
            if (p.inc < 1) continue;
            for (uint32_t seed = 1; seed <= 8; ++seed) {
                const int E = cplx ? 2 : 1;
                float* x = fa + p.off;
                fill_nan(seed * 31u + static_cast<uint32_t>(p.n), x, static_cast<std::size_t>(((p.n - 1) * p.inc + 1) * E),
                         seed <= 2, static_cast<int>(p.inc * E), which % 2 == 1 ? 2.0f : 0.5f);
                ifn f = m ? (which == 0 ? m->isamax : which == 1 ? m->isamin : which == 2 ? m->icamax : m->icamin)
                          : disp[which];
                out.push_back(static_cast<uint64_t>(f(&p.n, x, &p.inc)));
            }
        }
        return out;
    };
    auto idamax_answers = [&](const members* m) {
        std::vector<uint64_t> out;
        for (const placement& p : dplaces) {
            if (p.inc < 1) continue;
            for (uint32_t seed = 1; seed <= 8; ++seed) {
                uint32_t s = seed * 131u + static_cast<uint32_t>(p.n);
                for (int i = 0; i < 8192; ++i) {
                    const uint32_t r = lcg(s);
                    da[i] = (r % 23 == 0) ? NAN : static_cast<double>(static_cast<int>(r % 7) - 3);
                }
                if (seed <= 2) {
                    for (int i = 0; i < 8192; ++i) da[i] = 0.5;
                    da[p.off] = 1.0;
                    da[p.off + p.inc] = NAN;
                }
                const double* x = da + p.off;
                out.push_back(static_cast<uint64_t>(m ? m->idamax(&p.n, x, &p.inc) : qvr::idamax_dispatch(&p.n, x, &p.inc)));
            }
        }
        return out;
    };

    auto report = [&](const char* name, auto get) {
        const std::vector<uint64_t> want = get(nullptr);
        std::string line = name;
        for (const members* m : chosen)
            if (get(m) == want) line += std::string(" ") + m->tag;
        std::printf("%s\n", line.c_str());
    };
    report("snrm2", [&](const members* m) { return snrm2_answers(m, false); });
    report("scnrm2", [&](const members* m) { return snrm2_answers(m, true); });
    report("dnrm2", dnrm2_answers);
    report("isamax", [&](const members* m) { return search_answers(m, 0); });
    report("isamin", [&](const members* m) { return search_answers(m, 1); });
    report("icamax", [&](const members* m) { return search_answers(m, 2); });
    report("icamin", [&](const members* m) { return search_answers(m, 3); });
    report("idamax", idamax_answers);
    return 0;
}
