// The host layer: the only code in the library that talks to the operating
// system or reads the processor's identification. Everything above it calls
// these functions, so that the services keep the behaviour they were designed
// with (module attach and detach, thread-local slots, private heaps, library
// loading by name, environment reads with fixed buffer sizes) and tests can
// replace the processor and the optional libraries with scripted ones.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvr::platform {

// ---------------------------------------------------------------------------
// Processor identification
// ---------------------------------------------------------------------------

// CPUID with the given leaf (EAX) and subleaf (ECX); regs receives EAX, EBX,
// ECX, EDX in that order.
void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

// XGETBV of extended control register `idx` (0 = XCR0). Returns 0 when the
// processor does not enable XSAVE (CPUID.1:ECX.OSXSAVE clear), so that a caller
// never executes the instruction where it would fault.
uint64_t xgetbv(uint32_t idx);

// Time-stamp counter.
uint64_t rdtsc();

// A replacement processor for tests. Any callback left null falls back to the
// real instruction. The source must stay valid while installed.
struct cpuid_source {
    void (*cpuid)(void* ctx, uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
    uint64_t (*xgetbv)(void* ctx, uint32_t idx);
    uint64_t (*rdtsc)(void* ctx);
    void* ctx;
};

// Installs `src` (null restores the real processor). Returns the source that
// was installed before.
const cpuid_source* set_cpuid_source(const cpuid_source* src);

// ---------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------

// Reads environment variable `name` into `buf` of `size` bytes with the
// classic size rules:
//   - set and non-empty, and the value fits with its terminator: the value is
//     copied and its length (without terminator) returned;
//   - set and non-empty but too long (or size 0): the size the value needs,
//     terminator included, is returned and `buf` is left untouched;
//   - unset or empty: 0 (the buffer receives an empty string when size >= 1).
// `buf` is never written when size is 0.
uint32_t get_environment_variable(const char* name, char* buf, uint32_t size);

// ---------------------------------------------------------------------------
// Thread-local slots
// ---------------------------------------------------------------------------

// A slot index, or tls_none. Up to 64 slots exist at once. A fresh slot reads
// null in every thread. The slots run no routine at thread end.
constexpr uint32_t tls_none = 0xFFFFFFFFu;
uint32_t tls_alloc();                        // tls_none when all slots are taken
bool tls_free(uint32_t index);               // false for an index not allocated
void* tls_get_value(uint32_t index);         // null for an invalid index
bool tls_set_value(uint32_t index, void* value);  // false for an invalid index

// ---------------------------------------------------------------------------
// Private heaps
// ---------------------------------------------------------------------------

// A heap of its own: blocks taken from it are released all at once when it is
// destroyed. Thread-safe. `initial_size` and `max_size` are accepted for the
// record's sake; the heap grows without limit when max_size is 0.
struct private_heap;
private_heap* heap_create(uint32_t flags, size_t initial_size, size_t max_size);
void* heap_alloc(private_heap* heap, uint32_t flags, size_t size);
bool heap_free(private_heap* heap, uint32_t flags, void* block);
bool heap_destroy(private_heap* heap);
// Bytes currently allocated from `heap` (0 for null).
size_t heap_used(private_heap* heap);

// ---------------------------------------------------------------------------
// Critical sections: a recursive lock that waits in the kernel.
// ---------------------------------------------------------------------------

struct critical_section;
critical_section* critical_section_create();
void critical_section_enter(critical_section* cs);
bool critical_section_try_enter(critical_section* cs);
void critical_section_leave(critical_section* cs);
void critical_section_destroy(critical_section* cs);

// ---------------------------------------------------------------------------
// Libraries loaded by name
// ---------------------------------------------------------------------------

// Loads an optional library by its bare file name; "x.dll" is looked for as
// "libx.so" through the system's default search (which never includes the
// current directory). A name with a directory part, an empty name or one of
// 260 characters or more is refused. Returns null when nothing was loaded.
void* load_library(const char* name);
void* get_proc_address(void* library, const char* symbol);
void free_library(void* library);

// A replacement loader for tests: the optional libraries that this host never
// has (instrumentation, high-bandwidth memory, allocator replacement) are
// scripted through it. `load` returns a handle or null; `symbol` resolves in a
// handle that `load` returned; `release` is told of every free_library of such
// a handle. Install null to restore the system loader.
struct library_source {
    void* (*load)(void* ctx, const char* name);
    void* (*symbol)(void* ctx, void* library, const char* symbol);
    void (*release)(void* ctx, void* library);
    void* ctx;
};
const library_source* set_library_source(const library_source* src);

// ---------------------------------------------------------------------------
// Module notifications
// ---------------------------------------------------------------------------

// What the library is told about its module: loaded (process attach), a
// thread that holds something in the thread-local slots ends (thread detach),
// unloaded or the process ends (process detach; `reserved` is non-null when
// the process ends).
constexpr uint32_t module_process_detach = 0;
constexpr uint32_t module_process_attach = 1;
constexpr uint32_t module_thread_attach = 2;
constexpr uint32_t module_thread_detach = 3;

// The routine that receives the notifications: the module's own address (an
// identity only), the reason and the reserved word. Its result is not used.
using module_entry = int32_t (*)(void* instance, uint32_t reason, void* reserved);

// Registers the routine that receives the notifications from now on (null
// stops them). The process attach is delivered exactly once: by the load
// itself when a routine is registered by then, otherwise by the registration
// that follows the load. The layer above can therefore register from any
// static initialiser of its own, whether it runs before or after the load's,
// and never misses the attach.
void set_module_entry(module_entry entry);

// ---------------------------------------------------------------------------
// Module, clock, process
// ---------------------------------------------------------------------------

// 1 when `code` lies in a shared object other than the main executable, 0 when
// it lies in the main executable, -1 when the address cannot be resolved.
int32_t address_in_shared_object(const void* code);

// Monotonic counter and its frequency in ticks per second.
int64_t performance_counter();
int64_t performance_frequency();

// Gives the processor to another ready thread.
void yield_thread();

// The machine's processor layout: the number of physical cores (distinct
// core ids per package) and of NUMA nodes, each at least 1.
struct processor_layout {
    int32_t cores;
    int32_t nodes;
};
processor_layout processor_topology();

// Ends the process at once with `code`: the C streams are flushed, then no
// exit routine and no module detach runs.
[[noreturn]] void terminate_process(uint32_t code);

}  // namespace qvr::platform
