// Scalar models of the small LU members (max(m, n) up to 16): the steps of
// unblocked elimination with row interchanges, one element at a time, with
// each member's arithmetic written out, so that a member's factors, pivots
// and info can be compared bit for bit.
#pragma once
#include <complex>
#include <cstdint>

#include "service/qvr_types.h"

namespace qvr_test::lapack {

// The arithmetic of a real member.
struct lu_rule {
    bool fused;         // A(i, c) - A(i, j) u as one fused multiply-add
    bool one_division;  // the single multiplier of column n - 2 of square orders 2 to 4 is one quotient
    enum quotients { ieee, estimate, estimate_refined } q;  // how quotients and reciprocals are formed
};
// The rule of the real member of path `tag` (sse2 ... avx512), single or double.
lu_rule lu_rule_of(const char* tag, bool is_double);

// The arithmetic of a complex member.
struct clu_rule {
    bool fused;  // products: one part product rounded, the other fused with the sum
    enum division { wide, scaled, scaled_estimate } div;  // the general loop's division by a small pivot
};
clu_rule clu_rule_of(const char* tag);

// The models, with the members' arguments by value.
template <class T>
void lu_small_model(const lu_rule& rule, qvr_int m, qvr_int n, T* a, qvr_int lda, qvr_int* ipiv, qvr_int* info);
void clu_small_model(const clu_rule& rule, qvr_int m, qvr_int n, std::complex<float>* a, qvr_int lda,
                     qvr_int* ipiv, qvr_int* info);

}  // namespace qvr_test::lapack
