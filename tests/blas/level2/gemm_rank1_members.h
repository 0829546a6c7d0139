// The per-path members of the real inner-dimension-one GEMM updates, with
// their rounding form, and the element model's rule for a member's call.
#pragma once
#include "blas/level2/level2_dispatch.h"
#include "common/update_model.h"

namespace gemm_rank1_test {

template <class T>
using rank1_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const T *, const T *,
                          const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *, qvr_len,
                          qvr_len);

template <class T> struct member {
    const char *name;
    const char *tag;
    rank1_fn<T> fn;
    bool fused;  // c + t*a with one rounding; beta*c unrounded into the add of fl(t*a)
};

inline constexpr member<double> double_members[] = {
    {"dgemm_rank1_avx512", "avx512", qvr::dgemm_rank1_avx512, true},
    {"dgemm_rank1_avx512m", "avx512m", qvr::dgemm_rank1_avx512m, true},
    {"dgemm_rank1_avx2", "avx2", qvr::dgemm_rank1_avx2, true},
    {"dgemm_rank1_avx", "avx", qvr::dgemm_rank1_avx, false},
    {"dgemm_rank1_sse42", "sse42", qvr::dgemm_rank1_sse42, false},
    {"dgemm_rank1_ssse3", "ssse3", qvr::dgemm_rank1_ssse3, false},
    {"dgemm_rank1_sse2", "sse2", qvr::dgemm_rank1_sse2, false},
    {"dgemm_rank1_cnr", "cnr", qvr::dgemm_rank1_cnr, false},
};

inline constexpr member<float> float_members[] = {
    {"sgemm_rank1_avx512", "avx512", qvr::sgemm_rank1_avx512, true},
    {"sgemm_rank1_avx512m", "avx512m", qvr::sgemm_rank1_avx512m, true},
    {"sgemm_rank1_avx2", "avx2", qvr::sgemm_rank1_avx2, true},
    {"sgemm_rank1_avx", "avx", qvr::sgemm_rank1_avx, false},
    {"sgemm_rank1_sse42", "sse42", qvr::sgemm_rank1_sse42, false},
    {"sgemm_rank1_ssse3", "ssse3", qvr::sgemm_rank1_ssse3, false},
    {"sgemm_rank1_sse2", "sse2", qvr::sgemm_rank1_sse2, false},
    {"sgemm_rank1_cnr", "cnr", qvr::sgemm_rank1_cnr, false},
};

template <class T> constexpr const auto &members_of() {
    if constexpr (sizeof(T) == 8) return double_members;
    else return float_members;
}

// The model's form for a member's call: the fused members add t*a to c with
// one rounding when beta is 1, and take beta*c unrounded into the add of the
// rounded t*a otherwise; the others round every product.
template <class T> qvr_test::update::real_rule rule_for(const member<T> &mb, T beta) {
    using namespace qvr_test::update;
    qvr_test::update::real_rule r;
    if (mb.fused)
        r.block = r.leftover =
            classify(beta) == update_case::beta_one ? real_form::fused_update : real_form::fused_scale;
    return r;
}

template <class T>
void call(const member<T> &mb, qvr_int m, qvr_int n, T alpha, const T *a, qvr_int inca, const T *b, qvr_int incb,
          T beta, T *c, qvr_int ldc) {
    mb.fn("N", "N", &m, &n, &alpha, a, &inca, b, &incb, &beta, c, &ldc, 1, 1);
}

}  // namespace gemm_rank1_test
