// The block-size and tuning query that every blocked LAPACK routine of the
// library asks (ILAENV's numbering of the questions), with its per-routine
// rules, the multishift QR parameters and the symmetric-definite reduction
// table.
//
// The query is a pure function of its arguments and of process-wide facts that
// are fixed once computed (code path, reproducibility branch, cores per NUMA
// node, the second vendor's family-10h flag, SSE4.1 use, the cache sizes), so
// every thread gets the same answer to the same question. It is asked at every
// level of the recursive factorisations: nothing here allocates, and a fact is
// read only by the rules that need it.
//
// Rules that divide by a size use their formula only where the divisor is
// positive; anywhere else they give the question's default, so no question
// divides by zero.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "dispatch/cpu_queries.h"
#include "dispatch/dispatch.h"
#include "lapack/lapack_internal.h"
#include "service/offload.h"

namespace qvr {
namespace {

// One threshold band of a rule read left to right: the first `bound` that
// holds gives `value`; the last entry (bound ignored) applies when none does.
struct band {
    qvr_int bound;
    qvr_int value;
};
template <size_t N> qvr_int at_most(qvr_int x, const band (&b)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
        if (x <= b[i].bound) return b[i].value;
    return b[N - 1].value;
}
template <size_t N> qvr_int below(qvr_int x, const band (&b)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
        if (x < b[i].bound) return b[i].value;
    return b[N - 1].value;
}
constexpr qvr_int last = 0;  // the bound of a final entry, never read

qvr_int min2(qvr_int a, qvr_int b) { return a < b ? a : b; }
qvr_int max2(qvr_int a, qvr_int b) { return a > b ? a : b; }
qvr_int floor_div(qvr_int a, qvr_int b) {
    qvr_int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
qvr_int ceil_div(qvr_int a, qvr_int b) { return -floor_div(-a, b); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_u(char o) { return o == 'U' || o == 'u'; }
bool is_n(char o) { return o == 'N' || o == 'n'; }

// Truncation toward zero (a NaN or a value outside the 32-bit range gives the
// smallest 32-bit integer).
qvr_int truncate_to_int(double x) { return lapack_double_to_int(&x); }

// The answers of ispec 6: the integer part of 1.6 min(N1, N2), in single precision.
qvr_int svd_crossover(qvr_int n1, qvr_int n2) {
    const float v = 1.6f * static_cast<float>(min2(n1, n2));
    if (!(v > -2147483649.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<qvr_int>(v);
}

// The question as the rules see it: the parts of the name in upper case, the
// first option character as given, the sizes, and the facts read so far.
struct question {
    char p;        // precision letter
    char t[3];     // matrix type (characters 2 and 3)
    char op[5];    // characters 4 to 7
    char o;        // first option character, not converted
    qvr_int n1, n2, n3, n4;
    bool repro;

    bool type(const char* s) const { return t[0] == s[0] && t[1] == s[1]; }
    bool oper(const char* s) const { return std::strncmp(op, s, std::strlen(s)) == 0; }
    bool real() const { return p == 'S' || p == 'D'; }
    bool cplx() const { return p == 'C' || p == 'Z'; }
    // Characters 5 and 6 (the pair of the orthogonal and iteration keys).
    bool pair(const char* s) const { return op[1] == s[0] && op[2] == s[1]; }
    bool orthogonal_pair() const {
        static const char* const pairs[] = {"QR", "RQ", "LQ", "QL", "HR", "TR", "BR"};
        for (const char* s : pairs)
            if (pair(s)) return true;
        return false;
    }
};

int32_t path() { return qvr_cpu_type(); }
int32_t cores() { return qvr_processor_topology(); }
bool family10h() { return qvr_other_vendor_family10h() != 0; }

// The D rule of ispec 17 and 18 above 10000 columns on the ssse3 path.
bool ssse3_small_first_cache(const question& q) {
    if (path() != 2 || qvr_sse41_allowed() == 0 || q.repro) return false;
    int64_t caches[5];
    qvr_cache_sizes(caches);
    return caches[0] >= 1 && caches[1] <= 3 * 1024 * 1024;
}

// ---------------------------------------------------------------------------
// Minimum block size (ispec 2).

qvr_int min_block(const question& q) { return (q.type("SY") && q.oper("TRF")) ? 8 : 2; }

// ---------------------------------------------------------------------------
// Crossover (ispec 3).

// Integer part of sqrt(n2 * scale) * factor - offset, the square root in
// double and the factor the single-precision value, truncated toward zero.
qvr_int eigen_crossover(qvr_int n2, double scale, float factor, double offset) {
    return truncate_to_int(std::sqrt(static_cast<double>(n2) * scale) * static_cast<double>(factor) - offset);
}

qvr_int crossover(const question& q) {
    const char o = q.o;
    if (q.type("GE")) {
        if (q.oper("LQF")) {
            if (o != 'T') return 0;
            const bool wide = q.n2 != 0 && std::trunc(static_cast<double>(q.n1) / static_cast<double>(q.n2)) == 0.0;
            return (path() >= 4 && max2(q.n1, q.n2) > 200 && q.n2 <= 150000 && wide) ? 1 : 0;
        }
        if (q.oper("TRF")) {
            if (q.p == 'D' && q.n3 == 8 && q.n2 > 2800) {
                const int32_t i = path();
                if (i <= 4 && !(i == 0 && family10h() && !q.repro)) return 4000;
            }
            return 64;
        }
        if (q.oper("QRF")) {
            qvr_int r;
            if (o == '2') {
                if (q.p == 'S' || q.p == 'C')
                    r = at_most(q.n1, {{300, 128}, {400, 96}, {800, 80}, {2000, 64}, {last, 48}});
                else
                    r = at_most(q.n1, {{200, 128}, {400, 80}, {800, 56}, {2000, 48}, {last, 40}});
            } else if (q.n2 <= 8) {
                r = 128;
            } else if (q.n1 > 4000) {
                r = 8;
            } else if (q.p == 'S') {
                r = q.n1 * q.n2 <= 25000 ? 256 : 8;
            } else {
                r = q.n1 * q.n2 <= 12500 ? 128 : 8;
            }
            if (q.n3 > 0) r = q.n1 + q.n2 < 200 ? q.n1 + q.n2 : 0;
            return r;
        }
        if (q.oper("RQF") || q.oper("QLF") || q.oper("HRD") || q.oper("BRD")) return 32;
        return 0;
    }
    if (q.type("PO")) return 128;
    if (q.type("SY") && q.real()) {
        const bool d = q.p == 'D';
        if (q.oper("TRD")) {
            if (q.n1 == -1) return 32;
            if (q.n2 < 2) return d ? 200 : 250;
            return d ? 500 : 600;
        }
        if (q.oper("TD2")) return d ? 80 : 100;
        if (q.oper("TRF")) return 100;
        if (q.oper("EV")) {
            if (q.op[2] == 'R') return is_n(o) ? 6144 : 100000;
            if (!is_n(o)) return d ? 7800 : 12000;
            const int32_t i = path();
            if (i == 5) return d ? 1600 : 3600;
            if (i == 4 && cores() >= 9) {
                if (q.n2 < 13) return d ? 1600 : 3600;
                if (q.n2 < 19) return d ? 3600 : 4600;
                return d ? 4600 : 5600;
            }
            if (q.n2 < 2) return d ? 1100 : 1562;
            return d ? eigen_crossover(q.n2, 4e6, 0.6f, 500.0) : eigen_crossover(q.n2, 8e6, 0.6f, 700.0);
        }
        return 0;
    }
    if (q.type("SY")) return 0;
    if (q.type("HE") && q.cplx()) {
        const bool z = q.p == 'Z';
        if (q.oper("TRD")) {
            if (q.n1 == -1) return 32;
            if (q.n2 < 2) {
                if (!z) return q.n1 < 750 ? 150 : 200;
                if (q.n1 < 400) return 50;
                if (q.n1 < 1000) return 100;
                return is_u(o) ? 150 : 100;
            }
            if (!z) return 300;
            if (is_u(o)) return q.n1 < 1550 ? 150 : 100;
            return q.n1 < 1400 ? 150 : 100;
        }
        if (q.oper("TD2")) {
            if (!z) return 60;
            if (is_u(o)) return q.n1 < 1550 ? 60 : 80;
            return q.n1 < 1400 ? 60 : 80;
        }
        if (q.oper("EV")) {
            if (!is_n(o)) return 1000000;
            if (z) return q.n2 > 1 ? eigen_crossover(q.n2, 8e6, 0.3f, 350.0) : 781;
            return q.n2 > 1 ? eigen_crossover(q.n2, 4e6, 0.6f, 500.0) : 1100;
        }
        return 0;
    }
    if (q.type("OR") || q.type("UN")) {
        const bool generate = q.op[0] == 'G' && q.orthogonal_pair();
        if (generate && ((q.type("OR") && q.real()) || (q.type("UN") && q.cplx()))) return 32;
        return 0;
    }
    if ((q.type("BD") || q.type("ST")) && q.pair("QR")) return q.n1 == 2 ? 230 : 210;
    if ((q.type("PP") || q.type("TP")) && q.oper("TRF")) return 50;
    if ((q.type("PP") || q.type("TP")) && q.oper("TRS")) return q.n2 <= 5 ? 50000 : q.n2 <= 11 ? 500 : 50;
    if ((q.type("SP") || q.type("HP")) && q.oper("TRF")) return 128;
    if ((q.type("PB") || q.type("GB") || q.type("TB")) && q.oper("TRS")) return q.n2 < 128 ? 4 : 32;
    if (q.type("PT") && q.oper("TRS")) return 128;
    if (q.type("GT") && q.oper("TRS")) return 64;
    if (q.type("GT") && q.oper("SV "))
        return below(q.n1, {{4, 128}, {8, 24}, {12, 12}, {16, 8}, {last, 4}});
    if (q.type("LA")) {
        if (q.oper("TRD")) return 100000;
        if (q.oper("BRD")) return q.real() ? 250 : 32;
        if (q.oper("SET")) return 100;
        if (q.oper("EH2")) return q.p == 'D' ? 512 : 1024;
        return 0;
    }
    if ((q.type("SB") || q.type("HB")) && q.oper("TRD")) return 10;
    if (q.type("HG") && q.oper("EQZ")) return 100;
    if (q.type("GG") && q.oper("HRD")) return 256;
    if (q.type("DT") && q.oper("TRS")) {
        const int32_t i = path();
        if (i == 0)
            return below(q.n1, {{100, 3000}, {300, 1900}, {500, 1300}, {1500, 900}, {2500, 500}, {4000, 300},
                                {last, 100}});
        if (i == 2)
            return below(q.n1, {{400, 2500}, {800, 1900}, {1000, 1500}, {1500, 1000}, {2500, 700}, {3500, 500},
                                {4000, 100}, {last, 300}});
        return below(q.n1, {{300, 60}, {700, 30}, {last, 10}});
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Block size (ispec 1).

// The LU rule ("GE"+"TRF"); N3 carries a thread count.
qvr_int lu_block(const question& q) {
    const int32_t i = path();
    const qvr_int n2 = q.n2, n3 = q.n3;
    if (i == 6 || i == 7) {
        const qvr_int second = q.cplx() ? 6000 : 4000;
        return at_most(n2, {{2000, 48}, {second, 96}, {14000, 224}, {last, 336}});
    }
    if (i == 5) {
        qvr_int r;
        bool first_band;
        if (n3 == 1) {
            r = at_most(n2, {{1500, 48}, {3500, 88}, {4500, 224}, {last, 240}});
            first_band = n2 <= 1500;
        } else if (n3 <= 4) {
            r = at_most(n2, {{1000, 24}, {2000, 128}, {2500, 160}, {last, 240}});
            first_band = n2 <= 1000;
        } else if (n3 <= 8) {
            r = n2 <= 1500 ? 24 : below(n2, {{2200, 64}, {2700, 128}, {last, 240}});
            first_band = n2 <= 1500;
        } else {
            r = n2 <= 2500 ? 24 : below(n2, {{3500, 48}, {4500, 64}, {9500, 120}, {10500, 144}, {last, 160}});
            first_band = n2 <= 2500;
        }
        // A complex matrix that is not square and has few columns takes a
        // narrower first band.
        if (first_band && q.cplx() && q.n1 != n2 && n2 < 500 && q.n1 < (q.p == 'C' ? 5000 : 2000)) r = 16;
        return r;
    }
    if (n3 < 2) {
        if (q.p != 'D') return 64;
        if (q.o == 'S')
            return at_most(n2, {{8, 1}, {32, 8}, {128, 32}, {256, 128}, {512, 256}, {1024, 512}, {2048, 1024},
                                {4096, 2048}, {8192, 4096}, {16384, 8192}, {32768, 16384}, {last, 32768}});
        if (q.o == 'P') return at_most(n2, {{8, 1}, {32, 8}, {128, 32}, {last, 128}});
        return 1;
    }
    // Thread counts of two and more on the paths up to avx: tuning by thread
    // band and path.
    if (n3 <= 4) {
        if (i == 4) return at_most(n2, {{1500, 40}, {3500, 120}, {5500, 200}, {16500, 320}, {last, 400}});
        return at_most(n2, {{900, 24}, {3100, 64}, {last, 200}});
    }
    if (n3 <= 8) return at_most(n2, {{700, 16}, {1700, 24}, {2400, 80}, {2800, 128}, {10000, 200}, {last, 400}});
    return at_most(n2, {{1500, 16}, {2500, 48}, {3500, 80}, {4500, 96}, {7500, 120}, {9500, 160}, {19000, 200},
                        {35000, 360}, {last, 480}});
}

// The Cholesky rule ("PO"+"TRF"); N2 carries a thread count, N3 = -2 or -3
// requests a variant, N4 = 1 a many-thread request on the AVX-512 paths.
qvr_int cholesky_block(const question& q) {
    enum kind { R, S, T };
    struct kband {
        qvr_int bound;
        qvr_int v;
        kind k;
    };
    auto pick = [](qvr_int x, const kband* b, size_t n, bool inclusive) {
        for (size_t j = 0; j + 1 < n; ++j)
            if (inclusive ? x <= b[j].bound : x < b[j].bound) return b[j];
        return b[n - 1];
    };
    const int32_t i = path();
    const qvr_int n1 = q.n1, n2 = q.n2;
    kband base;
    if (n2 <= 1) {
        static const kband b[] = {{128, 128, R}, {450, 24, R},   {700, 32, R},   {900, 56, R},  {1050, 96, R},
                                  {1400, 128, R}, {1800, 192, R}, {2000, 256, S}, {3000, 384, T}, {last, 512, T}};
        base = pick(n1, b, std::size(b), true);
    } else if ((i == 6 || i == 7) && n2 > 16 && q.n4 == 1) {
        if (n1 < 200)
            base = {0, 64, R};
        else if (n1 < 1200)
            base = {0, 80, R};
        else if (n1 < 2200)
            base = {0, 128, S};
        else if (n1 <= 4999)
            base = {0, 192, T};
        else {
            static const kband b[] = {{8000, 208, T}, {12000, 240, T}, {20000, 384, T}, {last, 536, T}};
            base = pick(n1, b, std::size(b), false);
        }
    } else if (i <= 5) {
        static const kband b[] = {{200, 24, R}, {400, 32, R},  {750, 40, R},   {1300, 48, R},  {1850, 56, R},
                                  {3000, 64, S}, {7000, 80, T}, {16000, 96, S}, {last, 224, T}};
        base = pick(n1, b, std::size(b), false);
    } else {
        if (n1 <= 499)
            base = {0, 32, R};
        else if (n1 <= 4999) {
            static const kband b[] = {{1200, 48, R}, {1800, 64, R}, {3000, 80, S}, {last, 112, T}};
            base = pick(n1, b, std::size(b), false);
        } else {
            static const kband b[] = {{8000, 208, T}, {12000, 224, T}, {20000, 448, T}, {last, 536, T}};
            base = pick(n1, b, std::size(b), false);
        }
    }
    if (q.n3 == -3) {
        if (i == 0 || i == 2) return n2 < 9 ? n1 : 384;
        return n1;
    }
    if (q.n3 == -2) {
        // The per-thread share; v (N2 + 1) is positive because N2 > 1 here.
        qvr_int w = n1;
        if (n2 > 1) {
            w = floor_div(n1, base.v * (n2 + 1));
            if (w < 9) w = 8;
        }
        if (base.k == R) return n1;
        if (base.k == S) return n1 < 1950 ? n1 : w;
        return w;
    }
    return base.v;
}

// The tall-skinny rule ("GE" + "TSQR"); N3 threads, N4 = 1 the row block, 2
// the column block.
qvr_int tall_skinny_block(const question& q) {
    const int32_t i = path();
    const qvr_int n1 = q.n1, n2 = q.n2;
    if (i != 6 && i != 7) {
        if (q.n4 == 1) return max2(1, 6 * n2);
        if (q.n4 == 2) return q.n3;
        return 1;
    }
    if (q.n4 == 2) {
        if (n1 <= 5000) return 34;
        if (n1 <= 10000)
            return at_most(n2, {{10, 36}, {30, 12}, {50, 16}, {100, 10}, {200, 10}, {500, 8}, {1000, 10}, {last, 12}});
        if (n1 <= 2000000) return at_most(n2, {{50, 68}, {100, 24}, {1000, 16}, {last, 14}});
        return 68;
    }
    if (q.n4 == 1) {
        if (n1 <= 5000) return max2(1, 3 * n2);
        if (n1 <= 10000)
            return at_most(n2, {{10, 150}, {30, 900}, {50, 750}, {100, 1000}, {200, 1400}, {500, 1500}, {1000, 1000},
                                {last, 2000}});
        if (n1 <= 2000000)
            return at_most(n2, {{10, 400}, {30, 300}, {50, 1000}, {100, 2500}, {200, 3000}, {1000, 4000}, {last, 5000}});
        return 10000;
    }
    return 1;
}

// The band-reduction rule ("SY"+"RDB", "HE"+"RDB"); N2 threads, O is JOBZ.
qvr_int band_reduction_block(const question& q) {
    const int32_t i = path();
    const qvr_int n1 = q.n1, n2 = q.n2;
    const bool no_vectors = is_n(q.o);
    if (q.real()) {
        if (!no_vectors) {
            if (q.p == 'S') {
                if (n1 < 1024) return 40;
                if (n1 < 6000) return n2 <= 4 ? 128 : 96;
                if (n1 < 12000) return n2 <= 4 ? 192 : 128;
                return n1 < 20000 ? 192 : 224;
            }
            if (n1 < 512) return n2 == 1 ? 40 : 64;
            return below(n1, {{4000, 64}, {8000, 96}, {12000, 128}, {16000, 160}, {20000, 192}, {last, 224}});
        }
        if (i <= 3) return (q.p == 'D' && n2 > 1 && n1 >= 2950) ? 64 : 40;
        if (n2 <= 1) return 40;
        if (q.n3 >= 1) return n1 < 15000 ? 64 : 96;
        if (q.p == 'S') {
            if (i == 5 && n2 > 35 && n1 >= 12000) return 68;
            return below(n1, {{5000, 48}, {10000, 64}, {13000, 96}, {last, 128}});
        }
        if (i == 5 && n1 >= 10000 && n2 > 5) return n2 < 18 ? 96 : n2 < 36 ? 88 : 72;
        return below(n1, {{4000, 24}, {6000, 56}, {10000, 64}, {13000, 96}, {last, 128}});
    }
    if (i <= 3) {
        if (q.p == 'Z') return 40;
        return n1 < (n2 <= 1 ? 2350 : 2800) ? 40 : 64;
    }
    if (!no_vectors)
        return below(n1, {{4000, 64}, {8000, 96}, {12000, 128}, {16000, 160}, {20000, 192}, {last, 224}});
    if (q.p == 'C') return below(n1, {{4000, 24}, {6000, 56}, {10000, 64}, {13000, 96}, {last, 128}});
    return below(n1, {{4000, 48}, {6000, 64}, {8000, 88}, {11000, 96}, {13000, 104}, {last, 128}});
}

// The orthogonal rule ("OR" and "UN" with character 4 "G"); N1, N2, N3 are
// M, N, K; N4 = -2 selects the tuned variant of the QR pair.
qvr_int orthogonal_block(const question& q) {
    const qvr_int m = q.n1, n = q.n2, k = q.n3;
    if (q.n4 == -2 && q.pair("QR") && path() >= 4) {
        if (m > 10000 || n > 10000 || m >= 50000) return 512;
        if (m <= 2000 && n <= 2000) return 128;
        return 256;
    }
    if (q.real()) {
        qvr_int r;
        if (q.pair("QR") && m >= 10000)
            r = at_most(n, {{30, 16}, {40, 32}, {50, 16}, {60, 24}, {80, 32}, {90, 40}, {100, 32}, {110, 24},
                            {120, 56}, {140, 32}, {150, 48}, {160, 24}, {170, 32}, {190, 24}, {200, 32}, {500, 48},
                            {last, 128}});
        else if (m <= 64 || n <= 64)
            r = 16;
        else if (m * n < 256000)
            r = 32;
        else
            r = m * n <= 1499999 ? 64 : 128;
        if (q.p == 'D' && k >= 10000 && !q.repro && path() == 4 && cores() == 8) r = 256;
        return r;
    }
    if (q.repro) return 32;
    const int32_t i = path();
    if (i == 3 && cores() > 8) {
        if (q.p == 'C') return k > 3999 ? (k < 6001 ? 80 : 160) : 32;
        return k <= 1999 ? 32 : below(k, {{2501, 40}, {5001, 80}, {15001, 160}, {last, 240}});
    }
    if (i == 4 && cores() == 8) {
        if (q.p == 'C') return k <= 1499 ? 32 : below(k, {{3501, 64}, {10001, 96}, {12001, 176}, {last, 240}});
        return k <= 1499 ? 32 : below(k, {{2501, 64}, {5501, 96}, {9001, 128}, {last, 208}});
    }
    return 32;
}

// The "PP" chunk formula for positive n and threads: the count split into
// chunks of about k per thread, at least 16.
qvr_int chunk(qvr_int n, qvr_int threads, qvr_int k) {
    const qvr_int parts = ceil_div(n, k * threads);
    return max2(16, ceil_div(n, threads * parts));
}

// The thread formula of "GE"+"QRF" (N3 > 0 threads, N2 columns, N1 rows).
qvr_int qr_thread_block(const question& q) {
    if (q.o == 'B') return 2;
    const qvr_int n1 = q.n1, n2 = q.n2, t = q.n3;
    const double nd = static_cast<double>(n2);
    const qvr_int b = t < 17 ? truncate_to_int(static_cast<double>(32 / t) + 8.0 + (0.076 / static_cast<double>(t) + 0.012) * nd)
                             : truncate_to_int(0.006649 * nd + 3.7);
    qvr_int a;
    if (10 * n1 >= n2 || n1 > 250) {
        qvr_int k = n2 <= 150 ? 8 : b;
        k = min2(floor_div(n1, 4), k);
        a = max2(8, floor_div(k, 8) * 8);
    } else {
        a = static_cast<qvr_int>(std::floor(0.0018 * nd + 32.0));
    }
    qvr_int c;
    if (a >= 8) {
        c = 8 * floor_div(a, 8);
        if (c < 16) c = 8;
    } else {
        c = 4 * floor_div(a, 4);
        if (c < 8) c = 4;
    }
    return min2(min2(n1, n2), min2(c, 160));
}

qvr_int symmetric_solve_block(const question& q) {
    qvr_int r = at_most(q.n1, {{2499, 64}, {4999, 32}, {last, 16}});
    if (q.p == 'S') r *= 2;
    if (q.p == 'Z') r /= 2;
    return r;
}

qvr_int reduction_table(const question& q, const char* name, const char* opts, qvr_len opts_len) {
    const qvr_int one = 1, none = -1;
    return lapack_block_size_table(&one, name, opts, &q.n1, &q.n2, &q.n3, &none, 6, opts_len);
}

qvr_int block_size(const question& q, const char* opts, qvr_len opts_len) {
    const char o = q.o;
    const qvr_int n1 = q.n1, n2 = q.n2, n3 = q.n3;
    if (q.type("GE")) {
        if (q.oper("TRF")) return lu_block(q);
        if (q.oper("QRF")) {
            if (n3 > 0) return qr_thread_block(q);
            if (o == 'P') return at_most(n2, {{200, 8}, {400, 16}, {550, 32}, {800, 48}, {1350, 64}, {last, 96}});
            return at_most(n2, {{300, 16}, {350, 24}, {800, 48}, {1150, 64}, {3400, 96}, {last, 128}});
        }
        if (q.oper("TSQR")) return tall_skinny_block(q);
        if (q.oper("RQF") || q.oper("LQF") || q.oper("QLF") || q.oper("HRD")) return 32;
        if (q.oper("BRD")) {
            if (q.real()) return 16;
            return n2 < 128 ? 128 : n2 < 2500 ? 8 : n2 <= 4000 ? 16 : 32;
        }
        if (q.oper("SVD")) {
            const bool wide = n1 < n2;
            switch (q.p) {
                case 'D':
                    if (o == 'A') return below(n1, {{7000, 64}, {16000, 80}, {last, 96}});
                    if (wide) return below(n2, {{4500, 24}, {6500, 48}, {9500, 56}, {12500, 64}, {17500, 72}, {last, 96}});
                    return below(n1, {{5000, 24}, {7000, 48}, {9000, 56}, {12000, 72}, {16000, 80}, {18000, 84}, {last, 96}});
                case 'S':
                    if (o == 'A') return below(n1, {{8000, 64}, {11000, 80}, {18000, 96}, {last, 128}});
                    if (wide) return below(n2, {{4000, 24}, {6000, 36}, {8500, 48}, {18000, 64}, {last, 96}});
                    return below(n1, {{4000, 24}, {6000, 32}, {8000, 48}, {12000, 64}, {16000, 88}, {last, 96}});
                case 'C':
                    if (wide) return below(n2, {{3000, 24}, {8000, 36}, {last, 56}});
                    return below(n1, {{4000, 20}, {7000, 36}, {last, 52}});
                default:
                    if (wide) return below(n2, {{4000, 24}, {last, 36}});
                    return below(n1, {{3000, 20}, {5000, 24}, {8000, 36}, {last, 40}});
            }
        }
        if (q.oper("TRI")) return 64;
        if (q.oper("EVC")) return 64;
        if (q.oper("QR ") || q.oper("LQ ")) {
            if (n3 != (q.op[0] == 'Q' ? 1 : 2)) return 1;
            if (n1 * n2 > 131072 && n1 > 8192) return 32768 / n2;
            return n1;
        }
        return 1;
    }
    if (q.type("PO") && q.oper("TRF")) return cholesky_block(q);
    if (q.type("SY")) {
        if (q.oper("TRF")) return 64;
        if (q.oper("TRD") && q.real()) {
            if (n2 >= 2) return q.p == 'D' ? (n1 < 1700 ? 12 : 16) : 12;
            if (q.p == 'S') return n1 < 1400 ? 20 : 24;
            if (is_u(o)) return n1 < 1550 ? 24 : 32;
            return n1 < 1100 ? 24 : 32;
        }
        if (q.oper("RDB") && q.real()) return band_reduction_block(q);
        if (q.oper("GST") && q.real()) return reduction_table(q, q.p == 'S' ? "SSYGST" : "DSYGST", opts, opts_len);
        if (q.oper("TRS")) return symmetric_solve_block(q);
        return 1;
    }
    if (q.type("HE") && q.cplx()) {
        if (q.oper("TRF")) return 64;
        if (q.oper("TRD")) {
            if (n2 < 2) {
                if (q.p == 'C') return n1 < 750 ? 24 : 40;
                if (n1 < 400) return 20;
                if (n1 < 1000) return 24;
                return is_u(o) ? 32 : 40;
            }
            if (q.p == 'C') return 12;
            if (is_u(o)) return n1 < 1550 ? 12 : 16;
            return n1 < 1400 ? 12 : 16;
        }
        if (q.oper("RDB")) return band_reduction_block(q);
        if (q.oper("GST")) return reduction_table(q, q.p == 'C' ? "CHEGST" : "ZHEGST", opts, opts_len);
        if (q.oper("TRS")) return symmetric_solve_block(q);
        return 1;
    }
    if (q.type("OR") || q.type("UN")) {
        const bool own = (q.type("OR") && q.real()) || (q.type("UN") && q.cplx());
        if (!own || !q.orthogonal_pair()) return 1;
        if (q.op[0] == 'G') return orthogonal_block(q);
        if (q.op[0] == 'M') {
            if (q.type("UN")) return 32;
            if (n1 < 65 || n2 < 65) return 8;
            if (n1 < 129 || n2 < 129) return 16;
            if (n1 * n2 < 1000000) return 32;
            return n1 * n2 < 35000000 ? 64 : 128;
        }
        return 1;
    }
    if (q.type("GB") && q.oper("TRF")) return q.n4 < 65 ? 1 : 32;
    if ((q.type("GB") || q.type("TB")) && q.oper("TRS")) {
        const qvr_int b = n1 * min2(n3, 128) < 768001 ? 128 : 64;
        const bool small = n1 * n2 < 131073;
        if (n2 > 11 ? (n3 < 8 && (small || n3 < 3)) : (small || n3 > 7 || n3 < 3)) return 1;
        return n2 < b ? floor_div(n2, 4) * 4 : b;
    }
    if (q.type("PB") && q.oper("TRF")) return n2 < 65 ? 1 : 32;
    if (q.type("PB") && q.oper("TRS")) return min2(n2 / 4, 1024);
    if (q.type("TR") && q.oper("TRI")) return 64;
    if (q.type("LA")) {
        if (q.oper("BRD")) {
            const qvr_int limit = q.p == 'S' ? 512001 : q.p == 'Z' ? 128001 : 256001;
            return n1 * n2 < limit ? n1 : 32;
        }
        if (q.oper("TRD")) return 32;
        if (q.oper("QRF")) {
            if (n3 > 1) {
                if (path() <= 5) return (q.p == 'D' && n1 < 4000) ? 16 : 32;
                return 28;
            }
            return n1 > 350 ? 16 : n2;
        }
        if (q.oper("UUM")) return at_most(n1, {{128, 32}, {4500, 64}, {last, 128}});
        if (q.oper("QPS")) return 32;
        if (q.oper("RFT")) return n2 < 65 ? 16 : (n1 < 15000 ? 32 : 16);
        return 1;
    }
    if ((q.type("ST") || q.type("BD")) && q.oper("EBZ")) return 1;
    if ((q.type("ST") || q.type("BD")) && q.pair("QR")) {
        if (n2 == 1)
            return below(n1, {{231, 6}, {301, 56}, {391, 80}, {631, 120}, {1801, 160}, {5201, 200}, {last, 280}});
        return below(n1, {{211, 6}, {331, 56}, {561, 80}, {1201, 120}, {2401, 160}, {last, 200}});
    }
    const bool sc = q.p == 'S' || q.p == 'C';
    if (q.type("PP") && q.oper("TRF")) {
        qvr_int c;
        if (o == 'M' && n1 <= 3000) {
            c = 64;
        } else if (o == 'M') {
            if (n2 < 1) return 1;  // the chunk rule needs a thread count
            c = chunk(n1, n2, 200);
        } else {
            c = n2 < 2 ? 128 : 64;
        }
        if (sc) c *= 2;
        return min2(n1, c);
    }
    if (q.type("PP") && q.oper("TRS")) {
        if (n2 < 1 || n3 < 1) return 1;  // the chunk rule needs positive sizes
        const qvr_int k = o == 'M' ? (sc ? 400 : 200) : (sc ? 96 : 48);
        return min2(chunk(n2, n3, k), n1);
    }
    if ((q.type("SP") || q.type("HP")) && q.oper("TRF")) {
        const bool small = n1 < 2000 || n2 < 2;
        if (sc) return small ? 128 : 256;
        return small ? 64 : 128;
    }
    if ((q.type("SP") || q.type("HP")) && q.oper("TRS")) return symmetric_solve_block(q);
    if (q.type("TP") && q.oper("TRS")) return min2(n1, sc ? 512 : 256);
    if ((q.type("PT") || q.type("GT")) && q.oper("TRS")) return n2;
    if ((q.type("OP") || q.type("UP")) && q.oper("MTR")) return 128;
    if (q.type("HG") && q.oper("EQZ")) return 48;
    if (q.type("GG") && q.oper("HRD")) return 128;
    return 1;
}

// ---------------------------------------------------------------------------
// The library's own questions 7, 12, 17, 18 and 20.

qvr_int question7(const question& q) {
    const bool key_type = (q.type("SY") && q.real()) || (q.type("HE") && q.cplx());
    if (key_type && q.oper("TRD")) return (is_u(q.o) && path() <= 5 && q.n2 <= 1199) ? 18 : q.n3;
    if (key_type && q.oper("TD2")) {
        if (is_u(q.o)) return q.n2 <= 300 ? 4 : 8;
        if (path() <= 5) return 24;
        return q.n2 <= 300 ? 18 : q.n3;
    }
    if (q.type("SY") || q.type("HE")) return 1;
    if ((q.type("HG") && q.oper("EQZ")) || (q.type("GG") && q.oper("HRD"))) return path() <= 2 ? 2 : 32;
    return 1;
}

qvr_int question17(const question& q) {
    if (!(q.type("GE") && q.oper("TRF"))) return 1;
    const qvr_int n2 = q.n2, t = q.n3;
    const int32_t i = path();
    if (t < 2) return 1;
    if (t <= 4) {
        if (i >= 4) return n2 > 5500 ? 3 : 2;
        switch (q.p) {
            case 'D': return at_most(n2, {{900, 4}, {3100, 3}, {3600, 2}, {last, 3}});
            case 'S': return at_most(n2, {{4000, 3}, {6000, 2}, {last, 1}});
            case 'C': return at_most(n2, {{1300, 3}, {7000, 2}, {last, 3}});
            default: return at_most(n2, {{900, 2}, {4000, 1}, {last, 3}});
        }
    }
    if (t <= 8) {
        if (i == 0 && family10h() && !q.repro) return n2 <= 2400 ? 2 : 1;
        switch (q.p) {
            case 'D':
                if (n2 <= 2400) return 2;
                if (n2 <= 10000) return 1;
                return ssse3_small_first_cache(q) ? 1 : 2;
            case 'S': return (n2 > 3600 && n2 <= 4000) ? 1 : 2;
            case 'C': return at_most(n2, {{2100, 2}, {3200, 1}, {6000, 2}, {last, 4}});
            default: return at_most(n2, {{1800, 2}, {3400, 1}, {10000, 3}, {last, 4}});
        }
    }
    if (i == 0 || i == 2) return 1;
    if (t <= 12) return n2 > 5500 ? 2 : 1;
    if (t <= 32) return n2 > 35000 ? 2 : 1;
    return 1;
}

qvr_int question18(const question& q) {
    if (!(q.type("GE") && q.oper("TRF"))) return 0;
    const qvr_int n2 = q.n2, t = q.n3;
    const int32_t i = path();
    if (t > 8) {
        if (i >= 3 && n2 > 1500) {
            if (t <= 12) return t;
            const qvr_int upper_bound = t <= 16 ? 11000 : t <= 24 ? 15000 : 6500;
            if (n2 <= 3500) return 0;
            return n2 <= upper_bound ? 1000000 : t;
        }
        if (i == 0 && family10h() && !q.repro && n2 > 1500) return t;
        if (n2 > 6500) return 1000000;
        return t == 12 ? 12 : 0;
    }
    if (t >= 5) {
        if (i == 0 && family10h() && !q.repro) return n2 > 1700 ? 1000000 : 0;
        switch (q.p) {
            case 'D':
                if (n2 <= 1700) return 0;
                if (n2 <= 2800) return 4;
                if (n2 <= 10000) return 8;
                return ssse3_small_first_cache(q) ? 100000 : 16;
            case 'S': return n2 <= 3600 ? 4 : 8;
            case 'C': return at_most(n2, {{1000, 0}, {2100, 4}, {3200, 16}, {6000, 8}, {last, 16}});
            default: return at_most(n2, {{1500, 4}, {1800, 8}, {2800, 1000000}, {3400, 8}, {last, 16}});
        }
    }
    if (t >= 2) {
        if (i >= 4) return t;
        switch (q.p) {
            case 'D': return (n2 > 3100 && n2 <= 3600) ? 16 : 4;
            case 'S': return n2 <= 4000 ? 4 : 8;
            case 'C': return n2 <= 7000 ? 4 : 16;
            default: return (n2 > 1200 && n2 <= 4000) ? 8 : 4;
        }
    }
    return 0;
}

qvr_int question20(const question& q) {
    if (!q.type("GE")) return 1;
    const qvr_int n1 = q.n1, t = q.n3;
    if (q.oper("TRF")) {
        const int32_t i = path();
        if ((i == 6 || i == 7) && n1 >= 1000 && t >= 32) return 8;
        const qvr_int m = min2(n1, q.n2);
        if (m <= 2499) return 1;
        if (m <= 4500 || m >= 16500 || t < 9) return t < 54 ? 2 : 4;
        return t < 18 ? 4 : 6;
    }
    if (q.oper("QRF")) {
        if (q.p == 'D') {
            if (t > 15) return (n1 < 3000 || t < 24) ? 2 : 4;
            return 1;
        }
        if (q.p == 'S') {
            if (t <= 4) return 1;
            if (t <= 8) return n1 < 7000 ? 1 : 2;
            if (t <= 12) return n1 < 5000 ? 1 : 2;
            if (t <= 16) return n1 < 3000 ? 1 : 2;
            if (t <= 24) return n1 < 7000 ? 2 : 4;
            if (t <= 44) return n1 < 3000 ? 2 : 4;
            return n1 < 5000 ? 2 : 4;
        }
        return 4;
    }
    return 1;
}

}  // namespace

qvr_int lapack_iparmq(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n, const qvr_int* ilo,
                      const qvr_int* ihi, const qvr_int* lwork, qvr_len name_len, qvr_len opts_len) {
    const qvr_int is = *ispec;
    const qvr_int nh = *ihi - *ilo + 1;
    qvr_int ns = 2;
    if (is == 13 || is == 15 || is == 16) {
        if (nh < 30)
            ns = 2;
        else if (nh < 60)
            ns = 4;
        else if (nh < 150)
            ns = 10;
        else {
            // nh divided by the exact base-2 logarithm, truncated; the
            // logarithm is not rounded first.
            const double d = static_cast<double>(nh);
            ns = max2(10, truncate_to_int(d / (std::log(d) / std::log(2.0))));
            if (nh >= 590) ns = 64;
            if (nh >= 3000) ns = 128;
            if (nh >= 6000) ns = 256;
        }
        ns = max2(2, ns - ns % 2);
    }
    switch (is) {
        case 12: return 75;
        case 13: return nh <= 500 ? ns : 3 * ns / 2;
        case 14: return 14;
        case 15: return ns;
        case 16: return ns >= 14 ? 2 : 0;
        default: return -1;
    }
}

qvr_int lapack_block_size_table(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n1p,
                                const qvr_int* n2p, const qvr_int* n3p, const qvr_int* n4, qvr_len name_len,
                                qvr_len opts_len) {
    const qvr_int n1 = *n1p, n2 = *n2p, n3 = *n3p;
    if (n1 <= 10 && n2 <= 10) return 1;
    if (n1 < 1000) return 64;
    if (qvr_cpu_type() == 0) return 128;
    const char p = upper(name[0]);
    const bool dz = p == 'D' || p == 'Z';
    const bool lower = opts[0] == 'L';
    if (dz && !lower && n2 != 1) {
        if (n3 >= 40) return at_most(n1, {{1500, 256}, {9000, 320}, {last, 640}});
        if (n3 >= 32) return at_most(n1, {{3000, 128}, {5000, 256}, {13000, 512}, {last, 640}});
    }
    // The remaining thread bands and the single-thread rows share the rows of
    // the published routines' case (N2 not 1, N3 below 12).
    if (dz) {
        if (lower) return at_most(n1, {{3000, 128}, {6000, 256}, {12000, 384}, {26000, 512}, {last, 640}});
        return at_most(n1, {{3000, 128}, {6000, 256}, {8000, 320}, {17000, 512}, {last, 640}});
    }
    if (lower) return at_most(n1, {{3000, 128}, {10000, 256}, {20000, 320}, {last, 448}});
    return at_most(n1, {{3000, 128}, {6000, 256}, {8000, 320}, {13000, 384}, {21000, 448}, {30000, 512}, {last, 640}});
}

qvr_int lapack_block_size_query(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n1,
                                const qvr_int* n2, const qvr_int* n3, const qvr_int* n4, qvr_len name_len,
                                qvr_len opts_len) {
    const qvr_int is = *ispec;
    // The special name: the code-path index, whatever the question.
    if (name[0] == 'C' && name[1] == 'P' && name[2] == 'U') return qvr_cpu_type();

    // Small problems, before any name is looked at.
    if (*n1 <= 10 && *n2 <= 10) {
        switch (is) {
            case 1: return 1;
            case 2:
            case 5: return 2;
            case 3:
            case 18: return *n2 < 0 ? 32 : 22;
            case 4: return 6;
            case 6: return svd_crossover(*n1, *n2);
            case 7:
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 15: return 1;
            case 8: return 50;
            case 9: return 25;
            default:
                if (is <= 0) return 1;
                return lapack_iparmq(ispec, name, opts, n1, n2, n3, n4, name_len, opts_len);
        }
    }

    const bool repro = qvr_cbwr_query(1) != 1;
    if (is < 1 || is > 20) return -1;
    switch (is) {
        case 4: return 6;
        case 5: return 2;
        case 6: return svd_crossover(*n1, *n2);
        case 8: return 50;
        case 9: return 25;
        case 10:
        case 11: return 1;
        case 13:
        case 14:
        case 15:
        case 16: return lapack_iparmq(ispec, name, opts, n1, n2, n3, n4, name_len, opts_len);
        default: break;
    }

    question q{};
    q.p = upper(name[0]);
    if (q.p != 'S' && q.p != 'D' && q.p != 'C' && q.p != 'Z') return 1;
    // Characters 2 to 7, each converted on its own; a name that ends early
    // (a terminated string shorter than seven) is not read past its end.
    char rest[6] = {};
    for (int k = 0; k < 6 && name[k] != '\0' && name[k + 1] != '\0'; ++k) rest[k] = upper(name[k + 1]);
    q.t[0] = rest[0];
    q.t[1] = rest[1];
    std::memcpy(q.op, rest + 2, 4);
    q.o = opts[0];
    q.n1 = *n1;
    q.n2 = *n2;
    q.n3 = *n3;
    q.n4 = *n4;
    q.repro = repro;

    switch (is) {
        case 19: return qvr_cpu_type();
        case 7: return question7(q);
        case 12:
            if (q.oper("TRF")) return 16;
            if (q.oper("QRF")) {
                if (q.o != 'P') return 16;
                return at_most(q.n2, {{400, 24}, {550, 32}, {800, 48}, {1350, 64}, {1900, 96}, {last, 128}});
            }
            return lapack_iparmq(ispec, name, opts, n1, n2, n3, n4, name_len, opts_len);
        case 17: return question17(q);
        case 18: return question18(q);
        case 20: return question20(q);
        case 1: return block_size(q, opts, opts_len);
        case 2: return min_block(q);
        case 3: return crossover(q);
        default: return 1;
    }
}

}  // namespace qvr
