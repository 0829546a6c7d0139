// The work-buffer cache: reuse rules, fallbacks, cross-thread release, thread
// end, unload and the failure seam.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "common/child_process.h"
#include "platform/platform.h"
#include "service/memory.h"
#include "service/test_seams.h"
#include "service/work_buffers.h"

namespace {

// The calling thread's cache, inspected under its slot lock.
struct OwnCache {
    std::atomic<qvr::qvr_buffer_cache*>* field = nullptr;
    qvr::qvr_buffer_cache* c = nullptr;
    OwnCache() {
        qvr::qvr_thread_number* rec = qvr::qvr_thread_number_get(true);
        field = qvr::qvr_thread_slot(rec->number, rec->generation);
        c = field ? field->load() : nullptr;
    }
    ~OwnCache() { qvr::qvr_thread_slot_release(field, false); }
    int index_of(void* p) const {
        for (int i = 0; i < c->count.load(); ++i)
            if (c->aligned[i].load() == p) return i;
        return -1;
    }
};

// Releases everything the calling thread holds so each test starts empty.
void drain_own_cache() {
    qvr::qvr_free_thread_buffers();
}

TEST(WorkBuffers, ReuseAndBestFit) {
    drain_own_cache();
    void* a = qvr::qvr_buffer_alloc(1000, 64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    std::memset(a, 1, 1000);
    qvr::qvr_buffer_free(a);
    EXPECT_EQ(qvr::qvr_buffer_alloc(1000, 64), a);  // same need: same block
    qvr::qvr_buffer_free(a);

    // Free blocks of totals 2064 and 3064: a need of 1564 takes the smaller.
    void* b2000 = qvr::qvr_buffer_alloc(2000, 64);
    void* b3000 = qvr::qvr_buffer_alloc(3000, 64);
    qvr::qvr_buffer_free(b2000);
    qvr::qvr_buffer_free(b3000);
    void* got = qvr::qvr_buffer_alloc(1500, 64);
    EXPECT_EQ(got, b2000);
    {
        OwnCache own;
        ASSERT_NE(own.c, nullptr);
        int i = own.index_of(got);
        ASSERT_GE(i, 0);
        EXPECT_EQ(own.c->requested[i], 1500u);
        EXPECT_EQ(own.c->total[i], 2064u);
        EXPECT_EQ(own.c->in_use[i].load(), 1);
    }
    qvr::qvr_buffer_free(got);

    // A larger alignment is served from a fitting block, aligned afresh.
    void* big_align = qvr::qvr_buffer_alloc(1000, 4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big_align) % 4096, 0u);
    std::memset(big_align, 2, 1000);
    qvr::qvr_buffer_free(big_align);

    EXPECT_EQ(qvr::qvr_buffer_alloc(0, 64), nullptr);
    qvr::qvr_buffer_free(nullptr);
    drain_own_cache();
}

TEST(WorkBuffers, EqualTotalsTakeTheLowerIndex) {
    drain_own_cache();
    void* x = qvr::qvr_buffer_alloc(3000, 64);
    void* y = qvr::qvr_buffer_alloc(3000, 64);
    void* hold = qvr::qvr_buffer_alloc(10, 64);
    qvr::qvr_buffer_free(y);
    qvr::qvr_buffer_free(x);
    int ix, iy;
    {
        OwnCache own;
        ix = own.index_of(x);
        iy = own.index_of(y);
    }
    void* got = qvr::qvr_buffer_alloc(1000, 64);
    EXPECT_EQ(got, ix < iy ? x : y);
    qvr::qvr_buffer_free(got);
    qvr::qvr_buffer_free(hold);
    drain_own_cache();
}

TEST(WorkBuffers, SixthBlockAndReplacement) {
    drain_own_cache();
    std::vector<void*> held;
    for (int i = 0; i < 5; ++i) held.push_back(qvr::qvr_buffer_alloc(1000 + 100 * i, 64));
    // The sixth live block comes from qvr_malloc: it carries a block header and
    // is in no cache entry.
    void* sixth = qvr::qvr_buffer_alloc(777, 128);
    ASSERT_NE(sixth, nullptr);
    const auto* h = static_cast<const qvr::qvr_block_header*>(sixth) - 1;
    EXPECT_EQ(h->alignment, 128);
    EXPECT_EQ(h->total, 777u + 128 + 24);
    {
        OwnCache own;
        EXPECT_EQ(own.c->count.load(), 5);
        EXPECT_EQ(own.index_of(sixth), -1);
    }
    qvr::qvr_buffer_free(sixth);  // found in no cache: goes to qvr_free

    // With five entries, a free entry that is too small is replaced at its
    // index by a block of the needed size.
    qvr::qvr_buffer_free(held[1]);
    int index;
    {
        OwnCache own;
        index = own.index_of(held[1]);
    }
    void* bigger = qvr::qvr_buffer_alloc(50000, 64);
    {
        OwnCache own;
        EXPECT_EQ(own.index_of(bigger), index);
        EXPECT_EQ(own.c->total[index], 50064u);
        EXPECT_EQ(own.c->count.load(), 5);
    }
    std::memset(bigger, 3, 50000);
    held[1] = bigger;
    for (void* p : held) qvr::qvr_buffer_free(p);
    drain_own_cache();
}

TEST(WorkBuffers, SizeLimitOfTheCache) {
    drain_own_cache();
    void* cached = qvr::qvr_buffer_alloc(134217728, 64);  // exactly 128 MB: cached
    void* direct = qvr::qvr_buffer_alloc(134217729, 64);
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(direct, nullptr);
    {
        OwnCache own;
        EXPECT_GE(own.index_of(cached), 0);
        EXPECT_EQ(own.index_of(direct), -1);
    }
    EXPECT_EQ((static_cast<const qvr::qvr_block_header*>(direct) - 1)->total, 134217729u + 64 + 24);
    qvr::qvr_buffer_free(direct);
    qvr::qvr_buffer_free(cached);
    drain_own_cache();
}

TEST(WorkBuffers, ReleasedByAnotherThread) {
    drain_own_cache();
    void* a = qvr::qvr_buffer_alloc(4096, 64);
    std::thread([a] {
        void* mine = qvr::qvr_buffer_alloc(100, 64);  // the freeing thread has a cache of its own
        qvr::qvr_buffer_free(a);
        qvr::qvr_buffer_free(mine);
    }).join();
    {
        OwnCache own;
        int i = own.index_of(a);
        ASSERT_GE(i, 0);
        EXPECT_EQ(own.c->in_use[i].load(), 0);
    }
    EXPECT_EQ(qvr::qvr_buffer_alloc(4096, 64), a);
    qvr::qvr_buffer_free(a);
    drain_own_cache();
}

TEST(WorkBuffers, ThreadEndReleasesOnlyFreeBlocks) {
    void* kept = nullptr;
    int32_t number = 0, generation = 0;
    std::thread([&] {
        kept = qvr::qvr_buffer_alloc(5000, 64);
        void* freed = qvr::qvr_buffer_alloc(6000, 64);
        qvr::qvr_buffer_free(freed);
        number = qvr::qvr_thread_number_get(false)->number;
        generation = qvr::qvr_thread_number_get(false)->generation;
    }).join();
    {
        // Lookup only: this thread's own number is not involved.
        std::atomic<qvr::qvr_buffer_cache*>* field = qvr::qvr_thread_slot_ex(number, generation, 4);
        ASSERT_NE(field, nullptr);
        qvr::qvr_buffer_cache* c = field->load();
        ASSERT_NE(c, nullptr);  // the cache stays while a block is out
        EXPECT_EQ(c->count.load(), 2);
        int out = 0, empty = 0;
        for (int i = 0; i < 2; ++i) {
            out += c->in_use[i].load() == 1 && c->aligned[i].load() == kept;
            empty += c->raw[i] == nullptr;
        }
        EXPECT_EQ(out, 1);
        EXPECT_EQ(empty, 1);
        qvr::qvr_thread_slot_release(field, false);
    }
    std::memset(kept, 4, 5000);
    qvr::qvr_buffer_free(kept);  // the ended thread's entry becomes free
    std::atomic<qvr::qvr_buffer_cache*>* field = qvr::qvr_thread_slot_ex(number, generation, 4);
    ASSERT_NE(field, nullptr);
    qvr::qvr_buffer_cache* c = field->load();
    for (int i = 0; i < c->count.load(); ++i) EXPECT_EQ(c->in_use[i].load(), 0);
    qvr::qvr_thread_slot_release(field, false);
}

// The exit routine of the key: a cache whose owner ends with a block out is
// orphaned, and trimmed away when that block comes back.
TEST(WorkBuffers, OrphanedCacheIsTrimmed) {
    void* out = nullptr;
    int32_t number = 0, generation = 0;
    std::thread([&] {
        out = qvr::qvr_buffer_alloc(3000, 64);
        qvr::qvr_buffer_free(qvr::qvr_buffer_alloc(2000, 64));
        qvr::qvr_thread_number* rec = qvr::qvr_thread_number_get(false);
        number = rec->number;
        generation = rec->generation;
        qvr::platform::tls_set_value(qvr::qvr_mm_key.index.load(), nullptr);
        qvr::qvr_mm_thread_exit_callback(rec);
    }).join();
    auto* field = qvr::qvr_thread_slot_ex(number, generation, 4);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->load(), nullptr);
    EXPECT_EQ(field->load()->orphaned.load(), 1);
    qvr::qvr_thread_slot_release(field, false);

    qvr::qvr_buffer_free(out);
    field = qvr::qvr_thread_slot_ex(number, generation, 4);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->load(), nullptr);
    qvr::qvr_thread_slot_release(field, false);
}

// Many short threads take, share and release work buffers and end; run under
// the sanitizers this shows races and leaks of the per-thread state.
TEST(WorkBuffers, ManyShortThreads) {
    std::atomic<void*> passed[16] = {};
    std::atomic<int> bad{0};
    for (int wave = 0; wave < 8; ++wave) {
        std::vector<std::thread> pool;
        for (int t = 0; t < 15; ++t)
            pool.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    size_t n = 256 + 64 * ((t + i) % 7);
                    auto* p = static_cast<unsigned char*>(qvr::qvr_buffer_alloc(n, (i & 1) ? 128 : 64));
                    if (!p) {
                        ++bad;
                        continue;
                    }
                    std::memset(p, t, n);
                    for (size_t k = 0; k < n; ++k)
                        if (p[k] != static_cast<unsigned char>(t)) ++bad;
                    // Every other block is handed to another thread to free.
                    if (i % 2) {
                        void* old = passed[(t + i) % 16].exchange(p);
                        qvr::qvr_buffer_free(old);
                    } else {
                        qvr::qvr_buffer_free(p);
                    }
                }
            });
        for (auto& th : pool) th.join();
    }
    for (auto& p : passed) qvr::qvr_buffer_free(p.exchange(nullptr));
    EXPECT_EQ(bad.load(), 0);
}

// Numbers above 1024 live in chunks of doubling size behind the shared word.
TEST(WorkBuffers, NumbersBeyondTheFlatTable) {
    int32_t number = 0, generation = 0;
    for (int i = 0; i < 1100 && number <= 1024; ++i) {
        std::thread([&] {
            void* p = qvr::qvr_buffer_alloc(64, 64);
            qvr::qvr_buffer_free(p);
            qvr::qvr_thread_number* rec = qvr::qvr_thread_number_get(false);
            number = rec->number;
            generation = rec->generation;
            // Reuse works for a chunk slot as for a flat one.
            if (number > 1024 && qvr::qvr_buffer_alloc(64, 64) != p) number = -1;
            qvr::qvr_buffer_free(p);
        }).join();
    }
    ASSERT_GT(number, 1024);
    auto* field = qvr::qvr_thread_slot_ex(number, generation, 4);
    ASSERT_NE(field, nullptr);
    EXPECT_NE(field->load(), nullptr);
    qvr::qvr_thread_slot_release(field, false);
    EXPECT_EQ(qvr::qvr_thread_slot_ex(number + 5000, generation, 4), nullptr);  // not given out
}

TEST(WorkBuffers, FailureSeam) {
    qvr::test_seams::set_work_buffer_failure(true);
    EXPECT_EQ(qvr::qvr_buffer_alloc(1000, 64), nullptr);
    qvr::test_seams::set_work_buffer_failure(false);
    void* p = qvr::qvr_buffer_alloc(1000, 64);
    EXPECT_NE(p, nullptr);
    qvr::qvr_buffer_free(p);
}

// Once-per-process behaviour in a child: the disabled cache, the unload and
// a platform without free thread-local slots.
TEST(WorkBuffers, ChildProcesses) {
    auto disabled = qvr_test::run_probe("work_buffers", {"disabled"}, {{"QVR_DISABLE_FAST_MM", "1"}});
    EXPECT_EQ(disabled.exit_code, 0) << disabled.err;
    EXPECT_EQ(disabled.out, "header=1 number=none\n");

    auto unload = qvr_test::run_probe("work_buffers", {"unload"});
    EXPECT_EQ(unload.exit_code, 0) << unload.err;
    EXPECT_EQ(unload.out,
              "after unload: cache kept=1 orphaned=1\n"
              "after free: cache trimmed=1\n"
              "after second unload: number=1 generation=1\n");

    auto no_tls = qvr_test::run_probe("work_buffers", {"no_tls"});
    EXPECT_EQ(no_tls.exit_code, 0) << no_tls.err;
    EXPECT_EQ(no_tls.out, "served=40 header=1\n");
}

}  // namespace
