// Code-path dispatchers.
//
// Every routine that exists once per code path is reached through
// `<family>_dispatch`, a function with the family's own signature. Its slot
// starts empty; the first call picks the member from the code-path index and
// the reproducibility branch, stores it with one aligned store, and every call
// forwards to it. The dispatchers are generated from one table
// (dispatch_table.def) by the macros below.
#pragma once
#include <atomic>
#include <cstdint>
#include "service/qvr_types.h"

namespace qvr {

int32_t qvr_cpu_type();
int32_t qvr_cbwr_query(int32_t which);

using any_fn = void (*)();

// The members of one family by path; cnr is null for families without a
// reproducible-mode member.
struct dispatch_members {
    any_fn avx512, avx512m, avx2, avx, sse42, ssse3, sse2, cnr;
};

// Chooses the member for this process. An index that names no path prints the
// unsupported-processor message and ends the process.
any_fn dispatch_select(const dispatch_members& m);

}  // namespace qvr

// Declarations of every member and dispatcher in the table.
#define QVR_DISPATCH_DECLARE_MEMBERS_(family, ret, params)                              \
    ret family##_avx512 params;                                                         \
    ret family##_avx512m params;                                                        \
    ret family##_avx2 params;                                                           \
    ret family##_avx params;                                                            \
    ret family##_sse42 params;                                                          \
    ret family##_ssse3 params;                                                          \
    ret family##_sse2 params;                                                           \
    ret family##_dispatch params;

#define QVR_DISPATCH_CNR(family, ret, params, args) \
    QVR_DISPATCH_DECLARE_MEMBERS_(family, ret, params) ret family##_cnr params;
#define QVR_DISPATCH_NOCNR(family, ret, params, args) QVR_DISPATCH_DECLARE_MEMBERS_(family, ret, params)

namespace qvr {
#include "dispatch/dispatch_table.def"
}  // namespace qvr

#undef QVR_DISPATCH_CNR
#undef QVR_DISPATCH_NOCNR
