// Definitions of every dispatcher of the table.
#include "dispatch/dispatch_define.h"
#include "dispatch/test_seams.h"
#include <cstring>

namespace qvr {

#define QVR_DISPATCH_CNR QVR_DISPATCH_DEFINE_CNR
#define QVR_DISPATCH_NOCNR QVR_DISPATCH_DEFINE_NOCNR
#define QVR_DISPATCH_NOCNR_FWD QVR_DISPATCH_DEFINE_NOCNR_FWD
#include "dispatch/dispatch_table.def"
#undef QVR_DISPATCH_CNR
#undef QVR_DISPATCH_NOCNR
#undef QVR_DISPATCH_NOCNR_FWD

namespace {
// Every slot of the table by family name, for the tests.
struct named_slot {
    const char* family;
    qvr_dispatch_slot* slot;
};
#define QVR_DISPATCH_CNR(family, ret, params, args) {#family, &family##_slot},
#define QVR_DISPATCH_NOCNR(family, ret, params, args) {#family, &family##_slot},
#define QVR_DISPATCH_NOCNR_FWD(family, ret, params, member_params, args) {#family, &family##_slot},
const named_slot all_slots[] = {
#include "dispatch/dispatch_table.def"
    {nullptr, nullptr}};
#undef QVR_DISPATCH_CNR
#undef QVR_DISPATCH_NOCNR
#undef QVR_DISPATCH_NOCNR_FWD
}  // namespace

namespace test_seams {
void reset_dispatch_slots() {
    for (const named_slot* s = all_slots; s->slot; ++s) s->slot->store(nullptr, std::memory_order_relaxed);
}

any_fn dispatch_slot_value(const char* family) {
    for (const named_slot* s = all_slots; s->slot; ++s)
        if (std::strcmp(s->family, family) == 0) return s->slot->load(std::memory_order_acquire);
    return nullptr;
}
}  // namespace test_seams

}  // namespace qvr
