// Probe for the dispatchers of the LAPACK kernels and of the level-2 and
// level-3 families that the LAPACK routines call, run in a child process with
// a chosen QVR_DEBUG_CPU_TYPE and QVR_CBWR.
//   probe_lapack_dispatch all          calls every dispatcher once with a tiny
//                                      problem and prints "<family>=<tag>" per
//                                      line, the tag of the member in its slot
//   probe_lapack_dispatch call <family> calls that one dispatcher and prints "called"
#include <cstdio>
#include <cstring>

#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_dispatch.h"
#include "dispatch/test_seams.h"
#include "lapack/lapack_dispatch.h"

namespace {

using qvr::any_fn;
#define M_(f) reinterpret_cast<any_fn>(&qvr::f)
#define PATHS_(fam)                                                                                      \
    {M_(fam##_avx512), M_(fam##_avx512m), M_(fam##_avx2), M_(fam##_avx), M_(fam##_sse42), M_(fam##_ssse3), \
     M_(fam##_sse2)
#define NOCNR_(fam) {#fam, PATHS_(fam), nullptr}}
#define CNR_(fam) {#fam, PATHS_(fam), M_(fam##_cnr)}}

struct family {
    const char* name;
    any_fn members[8];  // avx512, avx512m, avx2, avx, sse42, ssse3, sse2, cnr
};
const char* const tags[8] = {"avx512", "avx512m", "avx2", "avx", "sse42", "ssse3", "sse2", "cnr"};

const family families[] = {
    NOCNR_(cgetrf_small), NOCNR_(dgetrf_small), NOCNR_(sgetrf_small), NOCNR_(cpotrf_small), NOCNR_(spotrf_small),
    NOCNR_(cpotf2_upper), NOCNR_(cpotf2_lower), NOCNR_(spotf2_upper), NOCNR_(spotf2_lower), NOCNR_(cgetrs_small),
    NOCNR_(sgetrs_small), NOCNR_(cgetri_small), NOCNR_(dgetri_small), NOCNR_(sgetri_small), CNR_(cswap),
    CNR_(dswap),          CNR_(sswap),          CNR_(ctrsv),          CNR_(strsv),          CNR_(ctrmv),
    CNR_(ctrsm),          CNR_(cherk),          CNR_(ssyrk),
};

// One call of the family's dispatcher on a problem of order one.
bool call(const char* name) {
    const qvr_int one = 1, query = -1;
    qvr_int ipiv[1] = {1}, info = 0;
    float c[2] = {2.0f, 0.0f}, cb[2] = {1.0f, 0.0f}, cw[2] = {0.0f, 0.0f};
    float s[1] = {2.0f}, sb[1] = {1.0f}, sw[1] = {0.0f};
    double d[1] = {2.0}, db[1] = {1.0}, dw[1] = {0.0};
    const float calpha[2] = {1.0f, 0.0f}, salpha = 1.0f;
    auto is = [&](const char* f) { return std::strcmp(name, f) == 0; };
    if (is("cgetrf_small")) qvr::cgetrf_small_dispatch(&one, &one, c, &one, ipiv, &info);
    else if (is("dgetrf_small")) qvr::dgetrf_small_dispatch(&one, &one, d, &one, ipiv, &info);
    else if (is("sgetrf_small")) qvr::sgetrf_small_dispatch(&one, &one, s, &one, ipiv, &info);
    else if (is("cpotrf_small")) qvr::cpotrf_small_dispatch("U", &one, c, &one, &info, 1);
    else if (is("spotrf_small")) qvr::spotrf_small_dispatch("U", &one, s, &one, &info, 1);
    else if (is("cpotf2_upper")) qvr::cpotf2_upper_dispatch("U", &one, c, &one, &info, 1);
    else if (is("cpotf2_lower")) qvr::cpotf2_lower_dispatch("L", &one, c, &one, &info, 1);
    else if (is("spotf2_upper")) qvr::spotf2_upper_dispatch("U", &one, s, &one, &info, 1);
    else if (is("spotf2_lower")) qvr::spotf2_lower_dispatch("L", &one, s, &one, &info, 1);
    else if (is("cgetrs_small")) qvr::cgetrs_small_dispatch("N", &one, &one, c, &one, ipiv, cb, &one, &info, 1);
    else if (is("sgetrs_small")) qvr::sgetrs_small_dispatch("N", &one, &one, s, &one, ipiv, sb, &one, &info, 1);
    else if (is("cgetri_small")) qvr::cgetri_small_dispatch(&one, c, &one, ipiv, cw, &query, &info);
    else if (is("dgetri_small")) qvr::dgetri_small_dispatch(&one, d, &one, ipiv, dw, &query, &info);
    else if (is("sgetri_small")) qvr::sgetri_small_dispatch(&one, s, &one, ipiv, sw, &query, &info);
    else if (is("cswap")) qvr::cswap_dispatch(&one, c, &one, cb, &one);
    else if (is("dswap")) qvr::dswap_dispatch(&one, d, &one, db, &one);
    else if (is("sswap")) qvr::sswap_dispatch(&one, s, &one, sb, &one);
    else if (is("ctrsv")) qvr::ctrsv_dispatch("U", "N", "N", &one, c, &one, cb, &one, 1, 1, 1);
    else if (is("strsv")) qvr::strsv_dispatch("U", "N", "N", &one, s, &one, sb, &one, 1, 1, 1);
    else if (is("ctrmv")) qvr::ctrmv_dispatch("U", "N", "N", &one, c, &one, cb, &one, 1, 1, 1);
    else if (is("ctrsm")) qvr::ctrsm_dispatch("L", "U", "N", "N", &one, &one, calpha, c, &one, cb, &one, 1, 1, 1, 1);
    else if (is("cherk")) qvr::cherk_dispatch("U", "N", &one, &one, &salpha, c, &one, &salpha, cb, &one, 1, 1);
    else if (is("ssyrk")) qvr::ssyrk_dispatch("U", "N", &one, &one, &salpha, s, &one, &salpha, sb, &one, 1, 1);
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "call") == 0) {
        if (!call(argv[2])) {
            std::fprintf(stderr, "unknown family %s\n", argv[2]);
            return 2;
        }
        std::printf("called\n");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "all") == 0) {
        for (const family& f : families) {
            call(f.name);
            const any_fn chosen = qvr::test_seams::dispatch_slot_value(f.name);
            const char* tag = chosen ? "unknown" : "none";
            for (int k = 0; k < 8; ++k)
                if (f.members[k] && f.members[k] == chosen) tag = tags[k];
            std::printf("%s=%s\n", f.name, tag);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: probe_lapack_dispatch all | call <family>\n");
    return 2;
}
