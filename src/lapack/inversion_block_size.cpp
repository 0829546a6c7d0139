// The block sizes of the triangular inversions and of the inversion drivers:
// one rule, answered by both names. The block size grows with the order and
// the thread count; below order 1000 and on the baseline path it is 64.
#include "dispatch/dispatch.h"
#include "lapack/lapack_internal.h"
#include "service/errors.h"

namespace qvr {
namespace {

// Block size for order n >= 1000 off the baseline path, by thread count.
qvr_int inversion_table(qvr_int n, qvr_int threads) {
    // Columns: t <= 15, t = 16, 17 <= t <= 24, t >= 25.
    struct row {
        qvr_int last_n;
        qvr_int nb[4];
    };
    static constexpr row rows[] = {
        {1500, {224, 64, 384, 320}}, {2000, {224, 64, 512, 320}}, {2500, {384, 64, 512, 320}},
        {3500, {384, 384, 512, 320}}, {5000, {576, 576, 896, 320}}, {7500, {576, 576, 896, 480}},
        {8000, {672, 672, 896, 480}},
    };
    static constexpr qvr_int above[4] = {672, 672, 896, 640};
    const int col = threads <= 15 ? 0 : threads == 16 ? 1 : threads <= 24 ? 2 : 3;
    for (const row& r : rows)
        if (n <= r.last_n) return r.nb[col];
    return above[col];
}

// `inversion_block_rule`: only ispec (its low 32 bits), the first letter of
// the name, n and the thread count are read.
qvr_int inversion_block_rule(const qvr_int* ispec, const char* name, const qvr_int* n, const qvr_int* threads) {
    const int32_t question = static_cast<int32_t>(*ispec);
    switch (question) {
    case 1:
    case 2: {
        char c = name[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != 'C' && c != 'Z' && c != 'D' && c != 'S') return 1;
        if (question == 2) return 2;
        if (*n < 1000) return 64;
        if (qvr_cpu_type() <= 0) return 64;
        return inversion_table(*n, *threads);
    }
    case 3:
        return qvr_return_one();
    case 4:
    case 5:
        return 1;
    case 6:
        return qvr_cpu_type();
    default:
        return -1;
    }
}

}  // namespace

qvr_int trtri_block_size(const qvr_int* ispec, const char* name, const char*, const qvr_int* n,
                         const qvr_int* threads, const qvr_int*, const qvr_int*, qvr_len, qvr_len) {
    return inversion_block_rule(ispec, name, n, threads);
}

qvr_int getri_block_size(const qvr_int* ispec, const char* name, const char*, const qvr_int* n,
                         const qvr_int* threads, const qvr_int*, const qvr_int*, qvr_len, qvr_len) {
    return inversion_block_rule(ispec, name, n, threads);
}

}  // namespace qvr
