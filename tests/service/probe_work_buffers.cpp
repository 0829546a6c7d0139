// Child process for the work-buffer cache's once-per-process behaviour.
//   probe_work_buffers disabled   (run with QVR_DISABLE_FAST_MM set)
//   probe_work_buffers unload
//   probe_work_buffers no_tls
#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/platform.h"
#include "service/memory.h"
#include "service/thread_record.h"
#include "service/work_buffers.h"

namespace {

bool has_header(void* p, uint64_t size, uint64_t alignment) {
    const auto* h = static_cast<const qvr::qvr_block_header*>(p) - 1;
    return h->alignment == static_cast<int32_t>(alignment) && h->total == size + alignment + 24;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* mode = argv[1];
    if (!std::strcmp(mode, "disabled")) {
        void* p = qvr::qvr_buffer_alloc(1000, 64);
        std::printf("header=%d number=%s\n", has_header(p, 1000, 64),
                    qvr::qvr_thread_number_get(false) ? "given" : "none");
        qvr::qvr_buffer_free(p);
        return 0;
    }
    if (!std::strcmp(mode, "unload")) {
        void* kept = qvr::qvr_buffer_alloc(5000, 64);
        qvr::qvr_buffer_free(qvr::qvr_buffer_alloc(7000, 64));
        const qvr::qvr_thread_number old = *qvr::qvr_thread_number_get(false);
        // Unload with a block still out: the table stays, the unloading
        // thread's cache is orphaned with its record.
        qvr::qvr_dll_main(nullptr, qvr::qvr_reason_process_detach, nullptr);
        auto* field = qvr::qvr_thread_slot_ex(old.number, old.generation, 4);
        qvr::qvr_buffer_cache* c = field ? field->load() : nullptr;
        std::printf("after unload: cache kept=%d orphaned=%d\n", c != nullptr, c ? c->orphaned.load() : -1);
        if (field) qvr::qvr_thread_slot_release(field, false);
        // The last block coming back trims the orphaned cache.
        qvr::qvr_buffer_free(kept);
        field = qvr::qvr_thread_slot_ex(old.number, old.generation, 4);
        std::printf("after free: cache trimmed=%d\n", field && field->load() == nullptr);
        if (field) qvr::qvr_thread_slot_release(field, false);
        // Nothing out any more: the table goes and numbering starts again.
        // (The one-time cleanup of an unload does not run twice; its buffer
        // release is called directly.)
        qvr::qvr_free_all_buffers();
        qvr::qvr_buffer_free(qvr::qvr_buffer_alloc(100, 64));
        const qvr::qvr_thread_number* now = qvr::qvr_thread_number_get(false);
        std::printf("after second unload: number=%d generation=%d\n", now ? now->number : -1,
                    now ? now->generation - old.generation : -1);
        std::fflush(stdout);
        qvr::platform::terminate_process(0);
    }
    if (!std::strcmp(mode, "no_tls")) {
        while (qvr::platform::tls_alloc() != qvr::platform::tls_none) {
        }
        int served = 0, header = 0;
        for (int round = 0; round < 5; ++round) {
            std::vector<void*> held;
            for (int i = 0; i < 8; ++i) {
                void* p = qvr::qvr_buffer_alloc(1000 + i, 64);
                if (p) ++served, std::memset(p, i, 1000 + i);
                if (round == 0 && i == 0) header = has_header(p, 1000, 64);
                held.push_back(p);
            }
            for (void* p : held) qvr::qvr_buffer_free(p);
        }
        std::printf("served=%d header=%d\n", served, header);
        return 0;
    }
    return 2;
}
