// Definitions of the dispatchers of one row set, and the registration of their
// slots. Included by exactly one source of the subsystem that owns the rows,
// after its declarations:
//
//   #define QVR_DISPATCH_ROWS "blas/level1/level1_dispatch.def"
//   #include "dispatch/dispatch_emit.h"
#include "dispatch/dispatch_define.h"

#ifndef QVR_DISPATCH_ROWS
#error "QVR_DISPATCH_ROWS must name the rows to define"
#endif

namespace qvr {

#define QVR_DISPATCH_CNR QVR_DISPATCH_DEFINE_CNR
#define QVR_DISPATCH_NOCNR QVR_DISPATCH_DEFINE_NOCNR
#define QVR_DISPATCH_NOCNR_FWD QVR_DISPATCH_DEFINE_NOCNR_FWD
#define QVR_DISPATCH_LIST_NOCNR QVR_DISPATCH_DEFINE_LIST_NOCNR
#include QVR_DISPATCH_ROWS
#undef QVR_DISPATCH_CNR
#undef QVR_DISPATCH_NOCNR
#undef QVR_DISPATCH_NOCNR_FWD
#undef QVR_DISPATCH_LIST_NOCNR

namespace {
#define QVR_DISPATCH_CNR(family, ret, params, args) {#family, &family##_slot},
#define QVR_DISPATCH_NOCNR(family, ret, params, args) {#family, &family##_slot},
#define QVR_DISPATCH_NOCNR_FWD(family, ret, params, member_params, args) {#family, &family##_slot},
#define QVR_DISPATCH_LIST_NOCNR(family, ret, params, args, members) {#family, &family##_slot},
const dispatch_slot_entry row_slots[] = {
#include QVR_DISPATCH_ROWS
    {nullptr, nullptr}};
#undef QVR_DISPATCH_CNR
#undef QVR_DISPATCH_NOCNR
#undef QVR_DISPATCH_NOCNR_FWD
#undef QVR_DISPATCH_LIST_NOCNR

dispatch_slot_group row_group{row_slots, nullptr};
// Constant-initialised list head and plain pointers: the registration needs
// nothing else to be constructed first.
[[gnu::constructor]] void register_row_slots() { dispatch_register_slots(&row_group); }
}  // namespace

}  // namespace qvr

#undef QVR_DISPATCH_ROWS
