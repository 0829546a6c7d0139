// The blocked GEMM driver and the entries of the older kernel-set framework
// (avx, sse42 and ssse3 paths), one algorithm over the element type, the
// partition function, the C scaling and the unpacked kernel of a member.
//
// Driver (older_blocked<F>). The partition code picks one of eight loop
// nests; which operands the driver packs and how beta is met:
//   2   N, K, M blocks; A and B packed here; beta kept: 0 or 1 goes to the
//       first K block of every N block, later K blocks add
//   4   N, K, M blocks; A packed, B read in place (kernel mode 3); beta folded
//   8   N blocks; A packed by the caller; B packed here; beta kept
//   16  N blocks; A packed by the caller; B in place; beta folded
//   32  M blocks; A packed here; B packed by the caller; beta folded
//   64  one kernel call on operands both packed by the caller; no beta step
//   128 M blocks, K blocks, then N: A packed strip by strip just before the
//       strip's first kernel call; beta kept (restarting per M block)
//   256 the mirror of 128 over N and M; beta folded
// Kept: beta other than 0 and 1 scales C first and the running beta becomes
// 1. Folded: beta other than 1 scales C first (0 stores zeros), every kernel
// call gets 1. Alpha is applied only by the packing of A; alpha zero returns
// after the beta step with C = beta * C. A product below the set's minimum
// sizes (codes 2, 4, 128, 256), or one whose workspace cannot be had, goes to
// the unpacked kernel with the beta still owed.
//
// In codes 128 and 256 the strips of the first block go where the whole
// block's kernel calls will read them: at (i - i0) * depth in the avx DGEMM
// set, whose slivers follow one another back to back, and at the sliver
// stride in the sets that place sliver t at t * stride (code 256), so that a
// short last K block is read where it was written.
#pragma once
#include <cstdint>

#include "blas/level3/gemm_road.h"
#include "blas/level3/l3_types.h"
#include "service/qvr_types.h"

namespace qvr {
int32_t qvr_is_null(const void *pointer);
void qvr_buffer_free(void *pointer);
}  // namespace qvr

namespace QVR_PATH_NS {
namespace older_detail {

inline bool untransposed(const char *t) { return (static_cast<unsigned char>(t[0]) & 0xDF) == 'N'; }
inline qvr_int roundup(qvr_int x, qvr_int u) { return x % u == 0 ? x : u * (x / u + 1); }
inline qvr_int min_of(qvr_int x, qvr_int y) { return x < y ? x : y; }

}  // namespace older_detail

// F: elem (float, double), result (the member's result type), scale_c,
// unpacked, partition (13 arguments and the set), and strip_at_stride (code
// 256 places its strips at the sliver stride).
template <class F>
typename F::result older_blocked(const char *transa, const char *transb, const qvr_int *mp, const qvr_int *np,
                                 const qvr_int *kp, const typename F::elem *alphap, const typename F::elem *a,
                                 const qvr_int *ldap, const typename F::elem *b, const qvr_int *ldbp,
                                 const typename F::elem *betap, typename F::elem *c, const qvr_int *ldcp,
                                 int32_t partition, qvr::l3_kernel_set<typename F::elem> *ks) {
    using T = typename F::elem;
    using namespace older_detail;
    const qvr_int m = *mp, n = *np, k = *kp;
    if (m <= 0 || n <= 0) return 0;
    static const T one = T(1);
    T beta = *betap;
    const bool a_n = untransposed(transa), b_n = untransposed(transb);
    if (ks->mb == 0 || ks->nb == 0 || ks->kb == 0) ks->block_sizes(mp, np, kp, ks);
    if (partition == 0)
        partition = F::partition(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, betap, c, ldcp, ks);

    int32_t request;
    bool keep_zero = false, packs_itself = true;
    switch (partition) {
        case 2: request = qvr::l3_ws_request_all; keep_zero = true; break;
        case 4: request = qvr::l3_ws_request_a_scratch; break;
        case 8: request = qvr::l3_ws_request_b_scratch; keep_zero = true; packs_itself = false; break;
        case 16: request = qvr::l3_ws_request_scratch; packs_itself = false; break;
        case 32: request = qvr::l3_ws_request_a_scratch; packs_itself = false; break;
        case 64: request = qvr::l3_ws_request_scratch; packs_itself = false; break;
        case 128: request = qvr::l3_ws_request_all; keep_zero = true; break;
        case 256: request = qvr::l3_ws_request_all; break;
        default: return 1;
    }

    if (partition != 64) {
        if (keep_zero) {
            if (!(beta == T(1)) && !(beta == T(0))) {
                F::scale_c(mp, np, &beta, c, ldcp);
                beta = T(1);
            }
        } else if (!(beta == T(1))) {
            F::scale_c(mp, np, &beta, c, ldcp);
            beta = T(1);
        }
        if (*alphap == T(0)) {
            if (beta == T(0)) F::scale_c(mp, np, &beta, c, ldcp);
            return 0;
        }
        if (packs_itself && (m < ks->min_m || n < ks->min_n || k < ks->min_k)) {
            F::unpacked(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, &beta, c, ldcp);
            return 0;
        }
    }

    const qvr_int lda = *ldap, ldb = *ldbp, ldc = *ldcp;
    auto a_at = [&](qvr_int i, qvr_int p) { return a_n ? a + i + p * lda : a + p + i * lda; };
    auto b_at = [&](qvr_int p, qvr_int j) { return b_n ? b + p + j * ldb : b + j + p * ldb; };
    auto c_at = [&](qvr_int i, qvr_int j) { return c + i + j * ldc; };
    const auto pack_a = a_n ? ks->pack_a_n : ks->pack_a_t;
    const auto pack_b = b_n ? ks->pack_b_n : ks->pack_b_t;

    const qvr_int k0 = min_of(k, ks->kb);
    const qvr_int kr0 = roundup(partition == 64 ? k : k0, ks->ku);
    ks->workspace_size(request, qvr::l3_ws_sizing_problem, mp, np, kp, ks);
    void *block = nullptr;
    ks->workspace_alloc(request, &block, ks);
    if (qvr::qvr_is_null(block)) {
        if (!packs_itself) return 1;
        F::unpacked(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, &beta, c, ldcp);
        return 0;
    }

    auto kernel = [&](qvr_int rows, qvr_int cols, qvr_int depth, const T *al, const T *pa, const qvr_int *sa,
                      const T *pb, const qvr_int *sb, const T *be, T *cc, int32_t mode) {
        ks->kernel(transa, transb, &rows, &cols, &depth, al, pa, sa, pb, sb, be, cc, ldcp, ks->scratch_buf, mode);
    };
    auto do_pack_a = [&](qvr_int rows, qvr_int depth, const T *src, T *dst) {
        pack_a(&rows, &depth, src, ldap, dst, &ks->a_stride, alphap);
    };
    auto do_pack_b = [&](qvr_int depth, qvr_int cols, const T *src, T *dst) {
        pack_b(&depth, &cols, src, ldbp, dst, &ks->b_stride, nullptr);
    };

    switch (partition) {
        case 2:
        case 4:
            for (qvr_int j0 = 0; j0 < n; j0 += ks->nb) {
                const qvr_int nblk = min_of(n - j0, ks->nb);
                for (qvr_int p0 = 0; p0 < k; p0 += ks->kb) {
                    const qvr_int kblk = min_of(k - p0, ks->kb), kr = roundup(kblk, ks->ku);
                    const T *be = p0 == 0 ? &beta : &one;
                    if (partition == 2) do_pack_b(kblk, nblk, b_at(p0, j0), ks->b_buf);
                    for (qvr_int i0 = 0; i0 < m; i0 += ks->mb) {
                        const qvr_int mblk = min_of(m - i0, ks->mb);
                        do_pack_a(mblk, kblk, a_at(i0, p0), ks->a_buf);
                        if (partition == 2)
                            kernel(mblk, nblk, kr, &one, ks->a_buf, &ks->a_stride, ks->b_buf, &ks->b_stride, be,
                                   c_at(i0, j0), 2);
                        else
                            kernel(mblk, nblk, kblk, &one, ks->a_buf, &ks->a_stride, b_at(p0, j0), ldbp, &one,
                                   c_at(i0, j0), 3);
                    }
                }
            }
            break;
        case 8:
            for (qvr_int j0 = 0; j0 < n; j0 += ks->nb) {
                const qvr_int nblk = min_of(n - j0, ks->nb);
                do_pack_b(k0, nblk, b_at(0, j0), ks->b_buf);
                kernel(m, nblk, kr0, nullptr, a, ldap, ks->b_buf, &ks->b_stride, &beta, c_at(0, j0), 2);
            }
            break;
        case 16:
            for (qvr_int j0 = 0; j0 < n; j0 += ks->nb) {
                const qvr_int nblk = min_of(n - j0, ks->nb);
                kernel(m, nblk, k0, nullptr, a, ldap, b_at(0, j0), ldbp, &one, c_at(0, j0), 3);
            }
            break;
        case 32:
            for (qvr_int i0 = 0; i0 < m; i0 += ks->mb) {
                const qvr_int mblk = min_of(m - i0, ks->mb);
                do_pack_a(mblk, k0, a_at(i0, 0), ks->a_buf);
                kernel(mblk, n, kr0, nullptr, ks->a_buf, &ks->a_stride, b, ldbp, &one, c_at(i0, 0), 2);
            }
            break;
        case 64:
            kernel(m, n, kr0, alphap, a, ldap, b, ldbp, betap, c, 2);
            break;
        case 128:
            for (qvr_int i0 = 0; i0 < m; i0 += ks->mb) {
                const qvr_int mblk = min_of(m - i0, ks->mb);
                for (qvr_int p0 = 0; p0 < k; p0 += ks->kb) {
                    const qvr_int kblk = min_of(k - p0, ks->kb), kr = roundup(kblk, ks->ku);
                    const T *be = p0 == 0 ? &beta : &one;
                    const qvr_int nblk0 = min_of(n, ks->nb);
                    do_pack_b(kblk, nblk0, b_at(p0, 0), ks->b_buf);
                    for (qvr_int i = i0; i < i0 + mblk; i += ks->mr) {
                        const qvr_int s = min_of(ks->mr, i0 + mblk - i);
                        T *dst = nblk0 == n ? ks->a_buf : ks->a_buf + (i - i0) * kblk;
                        do_pack_a(s, kblk, a_at(i, p0), dst);
                        kernel(s, nblk0, kr, &one, dst, &ks->a_stride, ks->b_buf, &ks->b_stride, be, c_at(i, 0), 2);
                    }
                    for (qvr_int j0 = nblk0; j0 < n; j0 += ks->nb) {
                        const qvr_int nblk = min_of(n - j0, ks->nb);
                        do_pack_b(kblk, nblk, b_at(p0, j0), ks->b_buf);
                        kernel(mblk, nblk, kr, &one, ks->a_buf, &ks->a_stride, ks->b_buf, &ks->b_stride, be,
                               c_at(i0, j0), 2);
                    }
                }
            }
            break;
        case 256:
            for (qvr_int j0 = 0; j0 < n; j0 += ks->nb) {
                const qvr_int nblk = min_of(n - j0, ks->nb);
                for (qvr_int p0 = 0; p0 < k; p0 += ks->kb) {
                    const qvr_int kblk = min_of(k - p0, ks->kb), kr = roundup(kblk, ks->ku);
                    const qvr_int mblk0 = min_of(m, ks->mb);
                    do_pack_a(mblk0, kblk, a_at(0, p0), ks->a_buf);
                    for (qvr_int j = 0; j < nblk; j += ks->nr) {
                        const qvr_int s = min_of(ks->nr, nblk - j);
                        const qvr_int at = F::strip_at_stride ? (j / ks->nr) * ks->b_stride : j * kblk;
                        T *dst = mblk0 == m ? ks->b_buf : ks->b_buf + at;
                        do_pack_b(kblk, s, b_at(p0, j0 + j), dst);
                        kernel(mblk0, s, kr, &one, ks->a_buf, &ks->a_stride, dst, &ks->b_stride, &one,
                               c_at(0, j0 + j), 2);
                    }
                    for (qvr_int i0 = mblk0; i0 < m; i0 += ks->mb) {
                        const qvr_int mblk = min_of(m - i0, ks->mb);
                        do_pack_a(mblk, kblk, a_at(i0, p0), ks->a_buf);
                        kernel(mblk, nblk, kr, &one, ks->a_buf, &ks->a_stride, ks->b_buf, &ks->b_stride, &one,
                               c_at(i0, j0), 2);
                    }
                }
            }
            break;
    }
    qvr::qvr_buffer_free(block);
    return 0;
}

// The entries. E: elem, avx (0: the sse42 / ssse3 rules; 1: dgemm_avx; 2:
// sgemm_avx), reset, init, scale_c, smallmat (avx only), small_k, unpacked,
// variant (13 arguments and the set), blocked.
template <class E>
void older_entry(const char *transa, const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp,
                 const typename E::elem *alphap, const typename E::elem *a, const qvr_int *ldap,
                 const typename E::elem *b, const qvr_int *ldbp, const typename E::elem *betap,
                 typename E::elem *c, const qvr_int *ldcp) {
    using T = typename E::elem;
    using namespace older_detail;
    const qvr_int m = *mp, n = *np, k = *kp;
    if (m < 1 || n < 1) return;
    const T alpha = *alphap, beta = *betap;
    const bool tiny = m <= 10 && n <= 10 && k >= 1 && k <= 10 && beta == T(1);
    auto small_k = [&] {
        note_road(qvr::gemm_road_small_k);
        E::small_k(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, betap, c, ldcp);
    };
    auto small_matrix = [&] {
        note_road(qvr::gemm_road_small_matrix);
        E::smallmat(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, betap, c, ldcp);
    };
    if constexpr (E::avx == 0) {
        if (tiny) return small_k();
    } else if constexpr (E::avx == 1) {
        if (m == k && (m == 9 || m == 12) && beta == T(0)) return small_matrix();
        if (!(alpha == T(0))) {
            if (k <= 128) {
                const qvr_int q = (m * n) / (m + n);
                if (q <= 9) {
                    if (m <= 70 || (n <= 3 && k <= 3)) return small_matrix();
                } else if (k <= 6 && m <= 40 && n <= 40 && !(!untransposed(transa) && untransposed(transb))) {
                    return small_matrix();
                }
            }
        } else if (tiny) {
            return small_k();
        }
    } else {
        if (!(alpha == T(0))) {
            const qvr_int l = untransposed(transa) ? 50 : 30;
            if ((m <= l && n <= l && k <= 128) || (m <= 7 && n > l && k <= 7) || (m > l && n <= 4 && k <= 4))
                return small_matrix();
        } else if (tiny) {
            return small_k();
        }
    }

    qvr::l3_kernel_set<T> ks{};
    E::reset(&ks);
    E::init(&ks);
    T eff_beta = beta;
    if (E::avx != 0 ? (!(beta == T(1)) && !(beta == T(0))) : !(beta == T(1))) {
        E::scale_c(mp, np, betap, c, ldcp);
        eff_beta = T(1);
    }
    if (alpha == T(0)) {
        note_road(qvr::gemm_road_scale_only);
        if (E::avx != 0 && !(eff_beta == T(1))) E::scale_c(mp, np, &eff_beta, c, ldcp);
        return;
    }
    if (m < ks.mr || n < ks.nr || k < ks.ku) {
        note_road(qvr::gemm_road_unpacked);
        E::unpacked(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, &eff_beta, c, ldcp);
        return;
    }
    ks.block_sizes(mp, np, kp, &ks);
    const int32_t code = E::variant(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, &eff_beta, c, ldcp, &ks);
    note_road(qvr::gemm_road_blocked);
    E::blocked(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, &eff_beta, c, ldcp, code, &ks);
}

}  // namespace QVR_PATH_NS
