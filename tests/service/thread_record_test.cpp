// Per-thread service records, the allocator binding and the library's
// attach, detach and unload sequences.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "common/child_process.h"
#include "platform/platform.h"
#include "service/test_seams.h"
#include "service/thread_record.h"

namespace {

TEST(ThreadRecord, OnePerThreadZeroAtStart) {
    qvr::qvr_thread_record* mine = qvr::qvr_thread_record_get();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(qvr::qvr_thread_record_get(), mine);
    mine->vml_mode = 0x1A02;
    mine->vml_status = -1;

    std::vector<qvr::qvr_thread_record*> others(8);
    std::vector<int> zero(8, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([&, t] {
            qvr::qvr_thread_record* r = qvr::qvr_thread_record_get();
            zero[t] = r->vml_mode == 0 && r->vml_status == 0 && !r->vml_callback && !r->vml_arg_base;
            r->vml_status = t + 1;
            others[t] = r;
        });
    for (auto& t : pool) t.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_TRUE(zero[t]) << t;
        EXPECT_NE(others[t], mine);
    }
    EXPECT_EQ(mine->vml_mode, 0x1A02);

    // Releasing the own record clears the slot: the next request makes a
    // fresh, zeroed one.
    qvr::qvr_thread_record_release(nullptr);
    qvr::qvr_thread_record* again = qvr::qvr_thread_record_get();
    EXPECT_EQ(again->vml_mode, 0);
    EXPECT_EQ(again->vml_status, 0);
}

TEST(ThreadRecord, LinkedIntoTheExecutable) { EXPECT_EQ(qvr::qvr_is_loaded_as_dll(), 0); }

// A scripted allocator-replacement library publishing four variables.
struct Replacement {
    static inline int mallocs = 0, frees = 0, releases = 0;
    static void* my_malloc(size_t n) { return ++mallocs, std::malloc(n); }
    static void* my_calloc(size_t a, size_t b) { return std::calloc(a, b); }
    static void* my_realloc(void* p, size_t n) { return std::realloc(p, n); }
    static void my_free(void* p) { ++frees, std::free(p); }
    static inline void* vars[4] = {reinterpret_cast<void*>(&my_malloc), reinterpret_cast<void*>(&my_calloc),
                                   reinterpret_cast<void*>(&my_realloc), reinterpret_cast<void*>(&my_free)};
    static inline int token;
    qvr::platform::library_source src{
        [](void*, const char* name) -> void* {
            return std::strcmp(name, qvr::qvr_alloc_replacement_library) ? nullptr : &token;
        },
        [](void*, void*, const char* s) -> void* {
            for (int i = 0; i < 4; ++i)
                if (!std::strcmp(s, qvr::qvr_alloc_replacement_symbols[i])) return &vars[i];
            return nullptr;
        },
        [](void*, void*) { ++releases; }, nullptr};
};

TEST(ThreadRecord, AllocatorBinding) {
    Replacement rep;
    Replacement::releases = 0;
    const auto* prev = qvr::platform::set_library_source(&rep.src);

    qvr::test_seams::rebind_allocator();
    EXPECT_EQ(qvr::qvr_allocator().malloc_fn, &Replacement::my_malloc);
    EXPECT_EQ(qvr::qvr_allocator().free_fn, &Replacement::my_free);
    EXPECT_EQ(Replacement::releases, 0);  // kept loaded while its functions are bound

    // One variable holding null: all four C runtime functions are bound and
    // the library is let go at once.
    void* saved = Replacement::vars[2];
    Replacement::vars[2] = nullptr;
    qvr::test_seams::rebind_allocator();
    EXPECT_EQ(Replacement::releases, 2);  // the previous binding's and this one's
    const qvr::qvr_allocator_fns& fns = qvr::qvr_allocator();
    EXPECT_EQ(fns.malloc_fn, &std::malloc);
    EXPECT_EQ(fns.calloc_fn, &std::calloc);
    EXPECT_EQ(fns.realloc_fn, &std::realloc);
    EXPECT_EQ(fns.free_fn, &std::free);
    Replacement::vars[2] = saved;

    qvr::platform::set_library_source(prev);
    qvr::test_seams::rebind_allocator();
    EXPECT_EQ(qvr::qvr_allocator().malloc_fn, &std::malloc);
}

// Everything a replacement allocator served goes back to it at unload, and
// only then is the library released.
TEST(ThreadRecord, ReplacementKeptUntilUnload) {
    auto r = qvr_test::run_probe("lifecycle", {"replacement"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "malloc via replacement=1 released before unload=0 frees after release=0 released=1\n");
}

TEST(ThreadRecord, UnloadAndExit) {
    struct Case {
        const char* mode;
        const char* out;
        int code;
    };
    const Case cases[] = {
        // Process exit: nothing is released and no exit callback runs.
        {"exit", "main done\n", 0},
        // Unload: the exit callbacks run once, even with a second notification;
        // the calling thread's record is gone and a new one starts at zero.
        {"unload", "callback\nrecord fresh=1\nsecond unload\n", 0},
        // Detach with the terminating flag: nothing at all.
        {"terminating", "record kept=1\n", 0},
        // Ending the process at once flushes what was printed and runs nothing.
        {"terminate", "partial line", 7},
        // Unload while other threads hold number records: all of them are
        // released; threads that call in again get new ones, freed when they
        // end.
        {"unload_threads", "records before=8 after unload=0 after threads=0\n", 0},
        // No thread-local slot for the records: message 760 (once for the
        // slot, once for the record that cannot be stored), exit code 3.
        {"record_no_tls",
         "Vorpa QVR FATAL ERROR: memory allocation error.\nVorpa QVR FATAL ERROR: memory allocation error.\n", 3},
    };
    for (const Case& c : cases) {
        auto r = qvr_test::run_probe("lifecycle", {c.mode});
        EXPECT_EQ(r.exit_code, c.code) << c.mode << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.mode;
    }
}

// The shared library itself: loaded and unloaded repeatedly in one process,
// and left loaded at process exit.
TEST(SharedLibrary, LoadsAndUnloadsCleanly) {
    for (int i = 0; i < 3; ++i) {
        void* h = dlopen(QVR_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        EXPECT_EQ(dlclose(h), 0);
    }
    auto keep = qvr_test::run_probe("lifecycle", {"shared", QVR_SHARED_LIB, "keep"});
    EXPECT_EQ(keep.exit_code, 0) << keep.err;
    EXPECT_EQ(keep.out, "loaded\n");
    auto cycle = qvr_test::run_probe("lifecycle", {"shared", QVR_SHARED_LIB, "cycle"});
    EXPECT_EQ(cycle.exit_code, 0) << cycle.err;
    EXPECT_EQ(cycle.out, "loaded\nunloaded key released=1\nloaded\nunloaded key released=1\n");
}

}  // namespace
