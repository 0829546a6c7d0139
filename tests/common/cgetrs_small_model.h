// Scalar model of the small complex LU solve of the SSE2 and SSSE3 paths
// (n, nrhs up to 8): the order of every rounded operation, so that a member
// can be compared bit for bit, in any rounding mode.
//
// - complex products in single precision, never fused; the real part
//   rnd(rnd(f_r x_r) - rnd(f_i x_i)), or with `flip` (the SSE2 member)
//   rnd(rnd(f_r x_r) + rnd(-(f_i x_i))), which differs only under the
//   directed rounding modes;
// - division by a diagonal entry in double precision, rounded to single once;
// - "N": interchanges first, L then U one product at a time in column order;
// - "T"/"C": U^T then L^T by dot products down the factor's columns, summed
//   by the straight-line rule for n up to 7 and the general rule from 8, then
//   the interchanges from the last.
#pragma once
#include <cstdint>
#include <vector>

#include "service/qvr_types.h"

namespace qvr_test::lapack::cgetrs_model {

struct cval {
  float r, i;
};
inline cval sub(cval a, cval b) { return {a.r - b.r, a.i - b.i}; }
inline cval add(cval a, cval b) { return {a.r + b.r, a.i + b.i}; }
inline cval mul(cval f, cval x, bool flip) {
  const float rr = f.r * x.r;
  // The negation is kept apart from the product: folded into a
  // subtraction it would round f_i x_i instead of -(f_i x_i).
  float neg_fi = -f.i;
  __asm__("" : "+x"(neg_fi));
  const float real = flip ? rr + neg_fi * x.i : rr - f.i * x.i;
  const float ri = f.r * x.i;
  const float ir = f.i * x.r;
  return {real, ri + ir};
}
inline cval divide(cval s, cval d) {
  const double dr = d.r, di = d.i, sr = s.r, si = s.i;
  const double q = dr * dr + di * di;
  return {static_cast<float>((dr * sr + di * si) / q),
          static_cast<float>((dr * si - di * sr) / q)};
}

// s combined with the products p[0..m-1] (p_1..p_m).
inline cval straight_sum(cval s, const std::vector<cval> &p) {
  const cval zero{0.0f, 0.0f};
  const size_t m = p.size();
  if (m <= 3) {
    for (const cval &t : p)
      s = sub(s, t);
    return s;
  }
  if (m == 5)
    return sub(add(sub(sub(s, p[0]), p[2]), sub(sub(zero, p[1]), p[3])), p[4]);
  cval odd = zero, even = zero; // m = 4 or 6
  for (size_t t = 0; t + 1 < m; t += 2) {
    odd = sub(odd, p[t]);
    even = sub(even, p[t + 1]);
  }
  return add(s, add(odd, even));
}
inline cval general_sum(cval s, const std::vector<cval> &p) {
  const cval zero{0.0f, 0.0f};
  const size_t m = p.size(), q = m / 8 * 8, r = m - q;
  size_t t = 0;
  auto split = [&](size_t count) {
    cval odd = s, even = zero;
    for (size_t k = 0; k < count; k += 2) {
      odd = sub(odd, p[t + k]);
      even = sub(even, p[t + k + 1]);
    }
    s = add(odd, even);
    t += count;
  };
  if (q > 0)
    split(q);
  if (r >= 2)
    split(r / 2 * 2);
  if (r & 1)
    s = sub(s, p[m - 1]);
  return s;
}

// The solve on interleaved complex arrays (real, imaginary), as the member.
inline void solve(char trans, qvr_int n, qvr_int nrhs, const float *a,
                  qvr_int lda, const qvr_int *ipiv, float *b, qvr_int ldb,
                  bool flip) {
  const char op = static_cast<char>(static_cast<unsigned char>(trans) & 0xDF);
  const bool conj = op == 'C';
  auto A = [&](qvr_int i, qvr_int j) {
    const float *p = a + 2 * (i + j * lda);
    return cval{p[0], conj ? -p[1] : p[1]};
  };
  auto B = [&](qvr_int i, qvr_int j) -> float * {
    return b + 2 * (i + j * ldb);
  };
  auto get = [&](qvr_int i, qvr_int j) { return cval{B(i, j)[0], B(i, j)[1]}; };
  auto put = [&](qvr_int i, qvr_int j, cval v) {
    B(i, j)[0] = v.r;
    B(i, j)[1] = v.i;
  };
  auto exchange = [&](qvr_int i) {
    const qvr_int p = ipiv[i] - 1;
    if (p == i)
      return;
    for (qvr_int j = 0; j < nrhs; ++j) {
      const cval u = get(i, j);
      put(i, j, get(p, j));
      put(p, j, u);
    }
  };
  const bool straight = n <= 7;
  for (qvr_int j = 0; j < nrhs; ++j) {
    if (op == 'N') {
      if (j == 0)
        for (qvr_int i = 0; i < n; ++i)
          exchange(i);
      for (qvr_int i = 1; i < n; ++i) {
        cval s = get(i, j);
        for (qvr_int k = 0; k < i; ++k)
          s = sub(s, mul(A(i, k), get(k, j), flip));
        put(i, j, s);
      }
      for (qvr_int i = n - 1; i >= 0; --i) {
        cval s = get(i, j);
        for (qvr_int k = n - 1; k > i; --k)
          s = sub(s, mul(A(i, k), get(k, j), flip));
        put(i, j, divide(s, A(i, i)));
      }
    } else {
      for (qvr_int i = 0; i < n; ++i) {
        std::vector<cval> p;
        for (qvr_int t = 0; t < i; ++t)
          p.push_back(mul(A(t, i), get(t, j), flip));
        const cval s =
            straight ? straight_sum(get(i, j), p) : general_sum(get(i, j), p);
        put(i, j, divide(s, A(i, i)));
      }
      for (qvr_int i = n - 2; i >= 0; --i) {
        std::vector<cval> p;
        for (qvr_int t = i + 1; t < n; ++t)
          p.push_back(mul(A(t, i), get(t, j), flip));
        put(i, j,
            straight ? straight_sum(get(i, j), p) : general_sum(get(i, j), p));
      }
    }
  }
  if (op != 'N')
    for (qvr_int i = n - 1; i >= 0; --i)
      exchange(i);
}

} // namespace qvr_test::lapack::cgetrs_model
