// The test controls of the work-buffer cache: failing one chosen request,
// and the observer of every request.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "service/test_seams.h"
#include "service/work_buffers.h"

namespace {

struct seen {
    uint64_t bytes;
    int32_t alignment;
    bool served;
};
std::vector<seen> g_seen;
void observe(uint64_t bytes, int32_t alignment, bool served) { g_seen.push_back({bytes, alignment, served}); }

// Only the k-th request after arming fails; the count starts again at every
// arming; 0 disarms; the all-requests switch still works beside it.
TEST(WorkBufferSeams, FailsTheKthRequestOnly) {
    for (int64_t k : {1, 2, 4}) {
        qvr::test_seams::fail_work_buffer_request(k);
        for (int64_t i = 1; i <= 5; ++i) {
            void* p = qvr::qvr_buffer_alloc(1000 + static_cast<uint64_t>(i), 128);
            EXPECT_EQ(p == nullptr, i == k) << "k " << k << " request " << i;
            qvr::qvr_buffer_free(p);
        }
    }
    qvr::test_seams::fail_work_buffer_request(0);
    void* p = qvr::qvr_buffer_alloc(64, 128);
    EXPECT_NE(p, nullptr);
    qvr::qvr_buffer_free(p);
    qvr::test_seams::set_work_buffer_failure(true);
    EXPECT_EQ(qvr::qvr_buffer_alloc(64, 128), nullptr);
    qvr::test_seams::set_work_buffer_failure(false);
    p = qvr::qvr_buffer_alloc(64, 128);
    EXPECT_NE(p, nullptr);
    qvr::qvr_buffer_free(p);
}

// The observer hears size, alignment and outcome of every request while it is
// installed, and nothing after it is removed.
TEST(WorkBufferSeams, ObserverSeesEveryRequest) {
    g_seen.clear();
    qvr::test_seams::set_work_buffer_observer(&observe);
    qvr::test_seams::fail_work_buffer_request(2);
    void* a = qvr::qvr_buffer_alloc(4096, 128);
    void* b = qvr::qvr_buffer_alloc(777, 64);
    qvr::test_seams::fail_work_buffer_request(0);
    qvr::test_seams::set_work_buffer_observer(nullptr);
    void* c = qvr::qvr_buffer_alloc(100, 16);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].bytes, 4096u);
    EXPECT_EQ(g_seen[0].alignment, 128);
    EXPECT_TRUE(g_seen[0].served);
    EXPECT_EQ(g_seen[1].bytes, 777u);
    EXPECT_EQ(g_seen[1].alignment, 64);
    EXPECT_FALSE(g_seen[1].served);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    qvr::qvr_buffer_free(a);
    qvr::qvr_buffer_free(c);
}

}  // namespace
