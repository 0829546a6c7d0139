// The complex GEMM entry of the baseline path and of reproducible mode, one
// algorithm for both precisions: C := alpha * op(A) * op(B) + beta * C with a
// blocking loop, copies and inner kernels of its own. A precision gives it a
// traits class P:
//
//   elem                  float or double (a complex value is two of them)
//   row_group             rows of a packed sliver (4 single, 2 double)
//   buffer_bytes(nb)      the work buffer for panels of nb columns
//   scratch_offset        the kernels' broadcast scratch, from the buffer start
//   panel_offset          the B panel's base before page rounding
//   zero_c, scale_c       C := +0 (not read) / C := beta * C
//   unpacked              the product on the caller's arrays
//   copy_a_{n,t,c}        alpha * op(A) into the packed A block
//   copy_b_{n,t,c}        op(B) into the packed B panel
//   inner_v1..v4          general beta / later blocks / beta zero / beta one
//   beta_vectors(beta, v) the general-beta kernel's 16-byte aligned vectors
//   gemv                  the path's GEMV, for the last n mod 4 columns
//   other_vendor(...)     step 2: hands the call to a processor-specific
//                         driver and returns true, or returns false
//
// Order of the work, which fixes every sum: panels of up to 2000 columns over
// the first multiple of 4 columns; in a panel the depth block of the last kt
// steps (kt = k mod 64, 64 when that is 0) first, with beta, then the full
// blocks of 64 from step 0 upwards, each added to C; per depth block one B
// panel, the row blocks of 320 rows (alpha * op(A) packed, inner kernel),
// then the m mod row_group edge rows through the unpacked routine (beta for
// the first block, one after). The last n mod 4 columns follow all panels:
// one GEMV each over the whole depth (transb N or T) or one unpacked call
// (transb C).
#pragma once
#include <cstdint>

#include "service/errors.h"
#include "service/qvr_types.h"

namespace qvr {

// The work-buffer cache (service/work_buffers.h), declared here so that path
// code does not pull in the cache's own headers.
void *qvr_buffer_alloc(uint64_t size, int32_t alignment);
void qvr_buffer_free(void *pointer);

}  // namespace qvr

namespace QVR_PATH_NS {
namespace complex_gemm_detail {

enum trans_kind { tk_n, tk_t, tk_c };

// Entries fold the first option character to upper case: N and T select
// their case, anything else the conjugate one.
inline trans_kind kind_of(const char *t) {
    const char u = (*t >= 'a' && *t <= 'z') ? static_cast<char>(*t - 'a' + 'A') : *t;
    return u == 'N' ? tk_n : u == 'T' ? tk_t : tk_c;
}

inline std::uintptr_t page_round_up(std::uintptr_t x) { return (x & ~std::uintptr_t(4095)) + 4096; }

}  // namespace complex_gemm_detail

template <class P>
void complex_gemm_entry(const char *transa, const char *transb, const qvr_int *mp, const qvr_int *np,
                        const qvr_int *kp, const typename P::elem *alpha, const typename P::elem *a,
                        const qvr_int *ldap, const typename P::elem *b, const qvr_int *ldbp,
                        const typename P::elem *beta, typename P::elem *c, const qvr_int *ldcp) {
    using T = typename P::elem;
    using namespace complex_gemm_detail;
    static constexpr T one[2] = {T(1), T(0)};
    static constexpr qvr_int sixty_four = 64;
    static constexpr qvr_int inc_one = 1;
    const qvr_int m = *mp, n = *np, k = *kp;
    if (m <= 0 || n <= 0) return;

    if (P::other_vendor(transa, transb, mp, np, kp, alpha, a, ldap, b, ldbp, beta, c, ldcp)) return;

    const bool beta_zero = beta[0] == T(0) && beta[1] == T(0);
    const bool beta_one = beta[0] == T(1) && beta[1] == T(0);
    if (alpha[0] == T(0) && alpha[1] == T(0)) {
        if (beta_zero)
            P::zero_c(mp, np, c, ldcp);
        else if (!beta_one)
            P::scale_c(mp, np, beta, c, ldcp);
        return;
    }
    if (m < 4 || k < 8 || n < 8) {
        P::unpacked(transa, transb, mp, np, kp, alpha, a, ldap, b, ldbp, beta, c, ldcp);
        return;
    }

    const qvr_int nb = n < 2000 ? n : 2000;
    void *buffer = qvr::qvr_buffer_alloc(static_cast<uint64_t>(P::buffer_bytes(nb)), 128);
    if (qvr::qvr_is_null(buffer)) {
        P::unpacked(transa, transb, mp, np, kp, alpha, a, ldap, b, ldbp, beta, c, ldcp);
        return;
    }
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(buffer);
    T *const a_block = reinterpret_cast<T *>(page_round_up(base));
    T *const scratch = reinterpret_cast<T *>(base + P::scratch_offset);
    T *const b_panel = reinterpret_cast<T *>(page_round_up(base + P::panel_offset));

    alignas(16) T beta_vectors[8 / (sizeof(T) / 4)];
    P::beta_vectors(beta, beta_vectors);
    const auto first_kernel = beta_one ? P::inner_v4 : beta_zero ? P::inner_v3 : P::inner_v1;

    const trans_kind ka = kind_of(transa), kb = kind_of(transb);
    const auto copy_a = ka == tk_n ? P::copy_a_n : ka == tk_t ? P::copy_a_t : P::copy_a_c;
    const auto copy_b = kb == tk_n ? P::copy_b_n : kb == tk_t ? P::copy_b_t : P::copy_b_c;
    const qvr_int lda = *ldap, ldb = *ldbp, ldc = *ldcp;
    // Addresses of op(A)(i, l) and op(B)(l, j), in complex elements.
    auto a_at = [&](qvr_int i, qvr_int l) { return a + 2 * (ka == tk_n ? i + l * lda : l + i * lda); };
    auto b_at = [&](qvr_int l, qvr_int j) { return b + 2 * (kb == tk_n ? l + j * ldb : j + l * ldb); };
    const qvr_int mg = m - m % P::row_group, m_edge = m - mg;
    const qvr_int n4 = n - n % 4;
    qvr_int kt = k % 64;
    if (kt == 0) kt = 64;
    const qvr_int kt4 = (kt + 3) & ~qvr_int(3);

    for (qvr_int j = 0; j < n4; j += nb) {
        qvr_int cols = n4 - j < nb ? n4 - j : nb;
        // The tail depth block first, with beta.
        {
            const qvr_int l0 = k - kt;
            copy_b(&kt, &cols, b_at(l0, j), ldbp, b_panel);
            for (qvr_int i = 0; i < mg; i += 320) {
                qvr_int rows = mg - i < 320 ? mg - i : 320;
                copy_a(&rows, &kt, a_at(i, l0), ldap, a_block, alpha);
                first_kernel(&rows, &cols, &kt4, a_block, b_panel, &sixty_four, c + 2 * (i + j * ldc), ldcp, scratch,
                             beta_vectors);
            }
            if (m_edge != 0)
                P::unpacked(transa, transb, &m_edge, &cols, &kt, alpha, a_at(mg, l0), ldap, b_at(l0, j), ldbp, beta,
                            c + 2 * (mg + j * ldc), ldcp);
        }
        // Then the full blocks, each added to C.
        for (qvr_int l0 = 0; l0 < k - kt; l0 += 64) {
            copy_b(&sixty_four, &cols, b_at(l0, j), ldbp, b_panel);
            for (qvr_int i = 0; i < mg; i += 320) {
                qvr_int rows = mg - i < 320 ? mg - i : 320;
                copy_a(&rows, &sixty_four, a_at(i, l0), ldap, a_block, alpha);
                P::inner_v2(&rows, &cols, &sixty_four, a_block, b_panel, &sixty_four, c + 2 * (i + j * ldc), ldcp,
                            scratch, beta_vectors);
            }
            if (m_edge != 0)
                P::unpacked(transa, transb, &m_edge, &cols, &sixty_four, alpha, a_at(mg, l0), ldap, b_at(l0, j), ldbp,
                            one, c + 2 * (mg + j * ldc), ldcp);
        }
    }

    // The column edge over the whole depth.
    if (n4 < n) {
        if (kb == tk_c) {
            const qvr_int cols = n - n4;
            P::unpacked(transa, transb, mp, &cols, kp, alpha, a, ldap, b + 2 * n4, ldbp, beta,
                        c + 2 * n4 * ldc, ldcp);
        } else {
            const qvr_int rows_a = ka == tk_n ? m : k, cols_a = ka == tk_n ? k : m;
            for (qvr_int jj = n4; jj < n; ++jj)
                P::gemv(transa, &rows_a, &cols_a, alpha, a, ldap, kb == tk_n ? b + 2 * jj * ldb : b + 2 * jj,
                        kb == tk_n ? &inc_one : ldbp, beta, c + 2 * jj * ldc, &inc_one, 1);
        }
    }

    qvr::qvr_buffer_free(buffer);
}

}  // namespace QVR_PATH_NS
