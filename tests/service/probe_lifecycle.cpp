// Child process for the library's start-up and tear-down sequences.
//   probe_lifecycle exit | unload | terminating | terminate | record_no_tls | replacement
//   probe_lifecycle unload_threads
//       unloads while eight other threads hold records; half of them call in
//       again afterwards, then all end. Prints the number records alive
//       before the unload, after it and after the threads ended.
//   probe_lifecycle shared <path of the shared library> keep|cycle
#include <dlfcn.h>
#include <pthread.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "platform/platform.h"
#include "service/env.h"
#include "service/memory.h"
#include "service/test_seams.h"
#include "service/thread_record.h"
#include "service/work_buffers.h"

namespace {

int32_t say_callback(void*) {
    std::printf("callback\n");
    return 0;
}

// A scripted allocator-replacement library that notes the order of events.
int g_mallocs = 0, g_frees_after_release = 0, g_releases = 0;
void* my_malloc(size_t n) { return ++g_mallocs, std::malloc(n); }
void* my_calloc(size_t a, size_t b) { return std::calloc(a, b); }
void* my_realloc(void* p, size_t n) { return std::realloc(p, n); }
void my_free(void* p) {
    if (g_releases) ++g_frees_after_release;
    std::free(p);
}
void* g_vars[4] = {reinterpret_cast<void*>(&my_malloc), reinterpret_cast<void*>(&my_calloc),
                   reinterpret_cast<void*>(&my_realloc), reinterpret_cast<void*>(&my_free)};
int g_token;
void* lib_load(void*, const char* name) {
    return std::strcmp(name, qvr::qvr_alloc_replacement_library) ? nullptr : &g_token;
}
void* lib_symbol(void*, void*, const char* s) {
    for (int i = 0; i < 4; ++i)
        if (!std::strcmp(s, qvr::qvr_alloc_replacement_symbols[i])) return &g_vars[i];
    return nullptr;
}
void lib_release(void*, void*) { ++g_releases; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* mode = argv[1];
    if (!std::strcmp(mode, "exit")) {
        qvr::qvr_register_exit_callback(&say_callback, nullptr);
        qvr::qvr_thread_record_get();
        void* w = qvr::qvr_buffer_alloc(1000, 64);
        qvr::qvr_buffer_free(w);
        std::printf("main done\n");
        return 0;
    }
    if (!std::strcmp(mode, "unload")) {
        qvr::qvr_register_exit_callback(&say_callback, nullptr);
        qvr::qvr_thread_record_get()->vml_mode = 5;
        qvr::qvr_dll_main(nullptr, qvr::qvr_reason_process_detach, nullptr);
        std::printf("record fresh=%d\n", qvr::qvr_thread_record_get()->vml_mode == 0);
        qvr::qvr_dll_main(nullptr, qvr::qvr_reason_process_detach, nullptr);
        std::printf("second unload\n");
        return 0;
    }
    if (!std::strcmp(mode, "terminating")) {
        qvr::qvr_register_exit_callback(&say_callback, nullptr);
        qvr::qvr_thread_record* r = qvr::qvr_thread_record_get();
        r->vml_mode = 9;
        int reserved;
        qvr::qvr_dll_main(nullptr, qvr::qvr_reason_process_detach, &reserved);
        std::printf("record kept=%d\n", qvr::qvr_thread_record_get() == r && r->vml_mode == 9);
        std::fflush(stdout);
        qvr::platform::terminate_process(0);
    }
    if (!std::strcmp(mode, "record_no_tls")) {
        while (qvr::platform::tls_alloc() != qvr::platform::tls_none) {
        }
        qvr::qvr_thread_record_get();
        std::printf("not reached\n");
        return 0;
    }
    if (!std::strcmp(mode, "terminate")) {
        qvr::qvr_register_exit_callback(&say_callback, nullptr);
        std::printf("partial line");
        qvr::platform::terminate_process(7);
    }
    if (!std::strcmp(mode, "replacement")) {
        qvr::platform::library_source src{lib_load, lib_symbol, lib_release, nullptr};
        qvr::platform::set_library_source(&src);
        qvr::test_seams::rebind_allocator();
        void* p = qvr::qvr_malloc(1000, 64);
        const int via = g_mallocs > 0;
        void* w = qvr::qvr_buffer_alloc(5000, 128);
        qvr::qvr_buffer_free(w);  // stays cached until unload
        qvr::qvr_free(p);
        const int before = g_releases;
        qvr::qvr_dll_main(nullptr, qvr::qvr_reason_process_detach, nullptr);
        std::printf("malloc via replacement=%d released before unload=%d frees after release=%d released=%d\n", via,
                    before, g_frees_after_release, g_releases);
        std::fflush(stdout);
        // The process ends as it would after the unload: no further detach.
        qvr::platform::terminate_process(0);
    }
    if (!std::strcmp(mode, "unload_threads")) {
        constexpr int threads = 8;
        std::atomic<int> ready{0};
        std::atomic<bool> unloaded{false};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                qvr::qvr_thread_record_get()->vml_status = t;
                qvr::qvr_buffer_free(qvr::qvr_buffer_alloc(1000, 64));
                ready.fetch_add(1);
                while (!unloaded.load()) std::this_thread::yield();
                // Calling in after the unload starts afresh.
                if (t % 2) qvr::qvr_buffer_free(qvr::qvr_buffer_alloc(2000, 64));
            });
        while (ready.load() < threads) std::this_thread::yield();
        const auto before = qvr::test_seams::thread_number_records();
        qvr::qvr_dll_main(nullptr, qvr::qvr_reason_process_detach, nullptr);
        const auto after = qvr::test_seams::thread_number_records();
        unloaded.store(true);
        for (auto& th : pool) th.join();
        std::printf("records before=%lld after unload=%lld after threads=%lld\n", static_cast<long long>(before),
                    static_cast<long long>(after), static_cast<long long>(qvr::test_seams::thread_number_records()));
        return 0;
    }
    if (!std::strcmp(mode, "shared") && argc > 3) {
        const int cycles = std::strcmp(argv[3], "cycle") ? 1 : 2;
        // The library's thread-detach key takes the lowest free key; the
        // unload (and only the unload, not the exit path) deletes it again.
        pthread_key_t before;
        pthread_key_create(&before, nullptr);
        pthread_key_delete(before);
        for (int i = 0; i < cycles; ++i) {
            void* h = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                std::printf("cannot load: %s\n", dlerror());
                return 1;
            }
            std::printf("loaded\n");
            std::fflush(stdout);
            if (cycles == 1) return 0;  // exits with the library still loaded
            if (dlclose(h) != 0) return 1;
            pthread_key_t after;
            pthread_key_create(&after, nullptr);
            pthread_key_delete(after);
            std::printf("unloaded key released=%d\n", after == before);
        }
        return 0;
    }
    return 2;
}
