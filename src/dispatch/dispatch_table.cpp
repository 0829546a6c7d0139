// The process-wide list of dispatcher slots, for the tests that forget every
// choice made so far.
#include <atomic>
#include <cstring>

#include "dispatch/dispatch.h"
#include "dispatch/test_seams.h"

namespace qvr {

namespace {
// Written only by load-time constructors, which the loader runs one at a time.
dispatch_slot_group* g_groups = nullptr;
}  // namespace

void dispatch_register_slots(dispatch_slot_group* group) {
    group->next = g_groups;
    g_groups = group;
}

dispatch_slot_group* dispatch_slot_groups() { return g_groups; }

namespace test_seams {
void reset_dispatch_slots() {
    for (dispatch_slot_group* g = g_groups; g; g = g->next)
        for (const dispatch_slot_entry* s = g->entries; s->family; ++s) s->slot->store(nullptr, std::memory_order_relaxed);
}

any_fn dispatch_slot_value(const char* family) {
    for (dispatch_slot_group* g = g_groups; g; g = g->next)
        for (const dispatch_slot_entry* s = g->entries; s->family; ++s)
            if (std::strcmp(s->family, family) == 0) return s->slot->load(std::memory_order_acquire);
    return nullptr;
}
}  // namespace test_seams

}  // namespace qvr
