// Declarations of the members and dispatchers of one row set. Included once per
// row set, with QVR_DISPATCH_ROWS naming the rows:
//
//   #define QVR_DISPATCH_ROWS "blas/level1/level1_dispatch.def"
//   #include "dispatch/dispatch_rows.h"
//
// (no include guard: every inclusion declares another row set). Only plain
// declarations: per-path code includes this to have its members checked
// against their family's signature, and takes nothing else from here.
#include "service/qvr_types.h"

#ifndef QVR_DISPATCH_ROWS
#error "QVR_DISPATCH_ROWS must name the rows to declare"
#endif

#define QVR_DISPATCH_DECLARE_PATHS_(family, ret, params) \
    ret family##_avx512 params;                          \
    ret family##_avx512m params;                         \
    ret family##_avx2 params;                            \
    ret family##_avx params;                             \
    ret family##_sse42 params;                           \
    ret family##_ssse3 params;                           \
    ret family##_sse2 params;

#define QVR_DISPATCH_CNR(family, ret, params, args) \
    QVR_DISPATCH_DECLARE_PATHS_(family, ret, params) ret family##_cnr params; ret family##_dispatch params;
#define QVR_DISPATCH_NOCNR(family, ret, params, args) \
    QVR_DISPATCH_DECLARE_PATHS_(family, ret, params) ret family##_dispatch params;
#define QVR_DISPATCH_NOCNR_FWD(family, ret, params, member_params, args) \
    QVR_DISPATCH_DECLARE_PATHS_(family, ret, member_params) ret family##_dispatch params;

#define QVR_DISPATCH_LIST_DECLARE_X_(...) QVR_DISPATCH_LIST_DECLARE_Y_(__VA_ARGS__)
#define QVR_DISPATCH_LIST_DECLARE_Y_(ret, params, m512, m512m, m2, m1, m42, m3, m0) \
    ret m512 params; ret m512m params; ret m2 params; ret m1 params; ret m42 params; ret m3 params; ret m0 params;
#define QVR_DISPATCH_LIST_UNPAREN_(...) __VA_ARGS__
#define QVR_DISPATCH_LIST_NOCNR(family, ret, params, args, members) \
    QVR_DISPATCH_LIST_DECLARE_X_(ret, params, QVR_DISPATCH_LIST_UNPAREN_ members) ret family##_dispatch params;

namespace qvr {
#include QVR_DISPATCH_ROWS
}  // namespace qvr

#undef QVR_DISPATCH_CNR
#undef QVR_DISPATCH_NOCNR
#undef QVR_DISPATCH_NOCNR_FWD
#undef QVR_DISPATCH_LIST_NOCNR
#undef QVR_DISPATCH_LIST_DECLARE_X_
#undef QVR_DISPATCH_LIST_DECLARE_Y_
#undef QVR_DISPATCH_LIST_UNPAREN_
#undef QVR_DISPATCH_DECLARE_PATHS_
#undef QVR_DISPATCH_ROWS
