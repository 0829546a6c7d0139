// Code-path dispatchers.
//
// Every routine that exists once per code path is reached through
// `<family>_dispatch`, a function with the family's own signature. Its slot
// starts empty; the first call picks the member from the code-path index and
// the reproducibility branch, stores it with one aligned store, and every call
// forwards to it. Each subsystem keeps its own rows (`<level>_dispatch.def`)
// and turns them into declarations with dispatch_rows.h and into definitions
// with dispatch_emit.h, so that this layer never names the families above it.
//
// Forms of a row:
//   QVR_DISPATCH_CNR(family, ret, (params), (args))    with a reproducible member family_cnr
//   QVR_DISPATCH_NOCNR(family, ret, (params), (args))  without one
//   QVR_DISPATCH_NOCNR_FWD(family, ret, (params), (member params), (args))
//       without one, where the members take other parameters than the
//       dispatcher: args (names of params, plus constants) are what the
//       dispatcher passes on, e.g. a hidden length the callers do not supply.
//   QVR_DISPATCH_LIST_NOCNR(family, ret, (params), (args),
//                           (avx512 member, avx512m, avx2, avx, sse42, ssse3, sse2))
//       without one, whose members carry names of their own (e.g. another
//       family's kernels serve some paths).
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

// `qvr_dispatch_slot`: the cached member of one dispatcher, null until its
// first call.
using qvr_dispatch_slot = std::atomic<any_fn>;

// First call of a dispatcher: chooses the member, stores it in the slot and
// returns it. Every thread that gets here stores the same member.
any_fn dispatch_fill(qvr_dispatch_slot& slot, const dispatch_members& m);

// The slots of one row set, linked into one process-wide list when the
// subsystem's dispatchers are loaded, so that tests can forget every choice.
struct dispatch_slot_entry {
    const char* family;
    qvr_dispatch_slot* slot;
};
struct dispatch_slot_group {
    const dispatch_slot_entry* entries;  // ends with a null family
    dispatch_slot_group* next;
};
void dispatch_register_slots(dispatch_slot_group* group);
// The first group of the list (null while none is loaded).
dispatch_slot_group* dispatch_slot_groups();

}  // namespace qvr
