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
    CNR_(ctrsm),          CNR_(cherk),          CNR_(ssyrk),          CNR_(strmv),          CNR_(dtrmv),
    CNR_(crot),           CNR_(strmm),          CNR_(dtrmm),          CNR_(ctrmm),          CNR_(ssymm),
    CNR_(chemm),          CNR_(ssyr2k),         CNR_(cher2k),         NOCNR_(clange),       NOCNR_(dlange),
    NOCNR_(slange),       NOCNR_(clanhe),       NOCNR_(slansy),       NOCNR_(clasr_lvf),    NOCNR_(clasr_lvb),
    NOCNR_(clasr_ltf),    NOCNR_(clasr_ltb),    NOCNR_(clasr_lbf),    NOCNR_(clasr_lbb),    NOCNR_(dlasr_lvf),
    NOCNR_(dlasr_lvb),    NOCNR_(dlasr_ltf),    NOCNR_(dlasr_ltb),    NOCNR_(dlasr_lbf),    NOCNR_(dlasr_lbb),
    NOCNR_(slasr_lvf),    NOCNR_(slasr_lvb),    NOCNR_(slasr_ltf),    NOCNR_(slasr_ltb),    NOCNR_(slasr_lbf),
    NOCNR_(slasr_lbb),    NOCNR_(clartv),       NOCNR_(dlartv),       NOCNR_(slartv),       CNR_(chbrdb_hemv),
    CNR_(chbrdb_her2),    CNR_(ssbrdb_symv),    CNR_(ssbrdb_syr2),    NOCNR_(smatcopy_oop), NOCNR_(dmatcopy_oop),
    NOCNR_(cmatcopy_oop), NOCNR_(zmatcopy_oop), NOCNR_(smatcopy_oop_switch), NOCNR_(cmatcopy_oop_switch),
    NOCNR_(cgeqrf_kernel), NOCNR_(dgeqrf_kernel), NOCNR_(sgeqrf_kernel), NOCNR_(claqr_refl3), NOCNR_(claqr_refl2),
    NOCNR_(matcopy8),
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
    else if (is("strmv")) qvr::strmv_dispatch("U", "N", "N", &one, s, &one, sb, &one, 1, 1, 1);
    else if (is("dtrmv")) qvr::dtrmv_dispatch("U", "N", "N", &one, d, &one, db, &one, 1, 1, 1);
    else if (is("crot")) qvr::crot_dispatch(&one, c, &one, cb, &one, &salpha, cw);
    else if (is("strmm")) qvr::strmm_dispatch("L", "U", "N", "N", &one, &one, &salpha, s, &one, sb, &one, 1, 1, 1, 1);
    else if (is("dtrmm")) qvr::dtrmm_dispatch("L", "U", "N", "N", &one, &one, d, d, &one, db, &one, 1, 1, 1, 1);
    else if (is("ctrmm")) qvr::ctrmm_dispatch("L", "U", "N", "N", &one, &one, calpha, c, &one, cb, &one, 1, 1, 1, 1);
    else if (is("ssymm")) qvr::ssymm_dispatch("L", "U", &one, &one, &salpha, s, &one, s, &one, &salpha, sb, &one, 1, 1);
    else if (is("chemm")) qvr::chemm_dispatch("L", "U", &one, &one, calpha, c, &one, c, &one, calpha, cb, &one, 1, 1);
    else if (is("ssyr2k")) qvr::ssyr2k_dispatch("U", "N", &one, &one, &salpha, s, &one, s, &one, &salpha, sb, &one, 1, 1);
    else if (is("cher2k")) qvr::cher2k_dispatch("U", "N", &one, &one, calpha, c, &one, c, &one, &salpha, cb, &one, 1, 1);
    else if (is("clange")) qvr::clange_dispatch("M", &one, &one, c, &one, cw);
    else if (is("dlange")) qvr::dlange_dispatch("M", &one, &one, d, &one, dw, 1);
    else if (is("slange")) qvr::slange_dispatch("M", &one, &one, s, &one, sw, 1);
    else if (is("clanhe")) qvr::clanhe_dispatch("M", "U", &one, c, &one, cw, 1, 1);
    else if (is("slansy")) qvr::slansy_dispatch("M", "U", &one, s, &one, sw, 1, 1);
#define LASR_(p, v, a)                                                                          \
    else if (is(#p "lasr_lvf")) qvr::p##lasr_lvf_dispatch(&one, &one, v, v, a, &one);          \
    else if (is(#p "lasr_lvb")) qvr::p##lasr_lvb_dispatch(&one, &one, v, v, a, &one);          \
    else if (is(#p "lasr_ltf")) qvr::p##lasr_ltf_dispatch(&one, &one, v, v, a, &one);          \
    else if (is(#p "lasr_ltb")) qvr::p##lasr_ltb_dispatch(&one, &one, v, v, a, &one);          \
    else if (is(#p "lasr_lbf")) qvr::p##lasr_lbf_dispatch(&one, &one, v, v, a, &one);          \
    else if (is(#p "lasr_lbb")) qvr::p##lasr_lbb_dispatch(&one, &one, v, v, a, &one);
    LASR_(c, s, c) LASR_(d, d, d) LASR_(s, s, s)
#undef LASR_
    else if (is("clartv")) qvr::clartv_dispatch(&one, c, &one, cb, &one, s, cw, &one);
    else if (is("dlartv")) qvr::dlartv_dispatch(&one, d, &one, db, &one, d, dw, &one);
    else if (is("slartv")) qvr::slartv_dispatch(&one, s, &one, sb, &one, s, sw, &one);
    else if (is("chbrdb_hemv")) qvr::chbrdb_hemv_dispatch("U", &one, calpha, c, &one, c, &one, calpha, cb, &one, 1);
    else if (is("chbrdb_her2")) qvr::chbrdb_her2_dispatch("U", &one, calpha, c, &one, c, &one, cb, &one, 1);
    else if (is("ssbrdb_symv")) qvr::ssbrdb_symv_dispatch("U", &one, &salpha, s, &one, s, &one, &salpha, sb, &one, 1);
    else if (is("ssbrdb_syr2")) qvr::ssbrdb_syr2_dispatch("U", &one, &salpha, s, &one, s, &one, sb, &one, 1);
    else if (is("smatcopy_oop")) qvr::smatcopy_oop_dispatch('C', 'N', 1, 1, 1.0f, s, 1, 1, sb, 1, 1);
    else if (is("dmatcopy_oop")) qvr::dmatcopy_oop_dispatch('C', 'N', 1, 1, 1.0, d, 1, 1, db, 1, 1);
    else if (is("cmatcopy_oop")) qvr::cmatcopy_oop_dispatch('C', 'N', 1, 1, {1.0f, 0.0f}, c, 1, 1, cb, 1, 1);
    else if (is("zmatcopy_oop")) {
        double z[2] = {1.0, 0.0}, zb[2] = {0.0, 0.0};
        qvr::zmatcopy_oop_dispatch('C', 'N', 1, 1, {1.0, 0.0}, z, 1, 1, zb, 1, 1);
    }
    else if (is("smatcopy_oop_switch")) qvr::smatcopy_oop_switch_dispatch('C', 'N', 1, 1, 1.0f, s, 1, sb, 1);
    else if (is("cmatcopy_oop_switch")) qvr::cmatcopy_oop_switch_dispatch('C', 'N', 1, 1, {1.0f, 0.0f}, c, 1, cb, 1);
    else if (is("cgeqrf_kernel")) qvr::cgeqrf_kernel_dispatch(&one, &one, c, &one, cw, cb, &one, &info);
    else if (is("dgeqrf_kernel")) qvr::dgeqrf_kernel_dispatch(&one, &one, d, &one, dw, db, &one, &info);
    else if (is("sgeqrf_kernel")) qvr::sgeqrf_kernel_dispatch(&one, &one, s, &one, sw, sb, &one, &info);
    else if (is("claqr_refl3")) qvr::claqr_refl3_dispatch(&one, c, &one, cb, &one, cw, &one, calpha, calpha, calpha);
    else if (is("claqr_refl2")) qvr::claqr_refl2_dispatch(&one, c, &one, cb, &one, calpha, calpha);
    else if (is("matcopy8")) qvr::matcopy8_dispatch('C', 'T', 1, 1, 1.0, d, 1, db, 1);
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
