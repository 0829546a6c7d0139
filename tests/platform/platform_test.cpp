// The host layer: environment reads, thread-local slots, private heaps,
// library loading by name, module lookup and the replaceable processor.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "common/child_process.h"
#include "common/scripted_cpu.h"
#include "platform/platform.h"

namespace pf = qvr::platform;

TEST(PlatformEnv, SizeRules) {
    struct Case {
        const char* value;  // null = unset
        uint32_t size;
        uint32_t expect;
        const char* buffer;  // expected buffer afterwards
    };
    const Case cases[] = {
        {nullptr, 8, 0, ""},          {"", 8, 0, ""},
        {"abc", 8, 3, "abc"},         {"abcdefg", 8, 7, "abcdefg"},  // exactly size - 1 fits
        {"abcdefgh", 8, 9, "xxxxxxx"},  // needs size + 1, buffer untouched
        {"abc", 0, 4, "xxxxxxx"},       // size 0: never written
        {nullptr, 0, 0, "xxxxxxx"},
    };
    for (const Case& c : cases) {
        if (c.value)
            setenv("QVR_PLATFORM_TEST_VAR", c.value, 1);
        else
            unsetenv("QVR_PLATFORM_TEST_VAR");
        char buf[8];
        std::memcpy(buf, "xxxxxxx", 8);
        EXPECT_EQ(pf::get_environment_variable("QVR_PLATFORM_TEST_VAR", buf, c.size), c.expect)
            << (c.value ? c.value : "(unset)") << " size " << c.size;
        EXPECT_STREQ(buf, c.buffer) << (c.value ? c.value : "(unset)") << " size " << c.size;
    }
    unsetenv("QVR_PLATFORM_TEST_VAR");
}

TEST(PlatformTls, SlotsArePerThreadAndStartEmpty) {
    uint32_t s = pf::tls_alloc();
    ASSERT_NE(s, pf::tls_none);
    int a = 1, b = 2;
    EXPECT_EQ(pf::tls_get_value(s), nullptr);
    ASSERT_TRUE(pf::tls_set_value(s, &a));
    void* seen = &b;
    std::thread t([&] {
        seen = pf::tls_get_value(s);
        pf::tls_set_value(s, &b);
    });
    t.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(pf::tls_get_value(s), &a);

    // A slot allocated again after it was freed reads null, whatever the
    // thread stored in it before.
    ASSERT_TRUE(pf::tls_free(s));
    EXPECT_FALSE(pf::tls_free(s));
    EXPECT_EQ(pf::tls_get_value(s), nullptr);
    EXPECT_FALSE(pf::tls_set_value(s, &a));
    std::vector<uint32_t> taken;
    for (uint32_t x; (x = pf::tls_alloc()) != pf::tls_none;) taken.push_back(x);
    EXPECT_FALSE(taken.empty());
    EXPECT_LE(taken.size(), 64u);
    for (uint32_t x : taken) EXPECT_EQ(pf::tls_get_value(x), nullptr);
    for (uint32_t x : taken) EXPECT_TRUE(pf::tls_free(x));
    EXPECT_EQ(pf::tls_get_value(pf::tls_none), nullptr);
    EXPECT_FALSE(pf::tls_set_value(pf::tls_none, &a));
}

TEST(PlatformHeap, DestroyReleasesEverything) {
    pf::private_heap* h = pf::heap_create(0, 32, 0);
    ASSERT_NE(h, nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) {
        void* p = pf::heap_alloc(h, 0, 24 + i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xAB, 24 + i);
        blocks.push_back(p);
    }
    EXPECT_EQ(pf::heap_used(h), 100u * 24 + 99 * 100 / 2);
    for (size_t i = 0; i < blocks.size(); i += 2) EXPECT_TRUE(pf::heap_free(h, 0, blocks[i]));
    EXPECT_EQ(pf::heap_used(h), 50u * 25 + 2 * (49 * 50 / 2));  // the odd sizes 25, 27, ... 123
    EXPECT_EQ(pf::heap_used(nullptr), 0u);
    pf::private_heap* other = pf::heap_create(0, 32, 0);
    EXPECT_FALSE(pf::heap_free(other, 0, blocks[1]));  // not its block
    EXPECT_TRUE(pf::heap_destroy(other));
    // The odd blocks are still allocated: destroying the heap releases them
    // (the sanitizer build reports a leak otherwise).
    EXPECT_TRUE(pf::heap_destroy(h));

    pf::private_heap* small = pf::heap_create(0, 0, 100);
    EXPECT_NE(pf::heap_alloc(small, 0, 60), nullptr);
    EXPECT_EQ(pf::heap_alloc(small, 0, 60), nullptr);  // beyond its maximum
    pf::heap_destroy(small);
}

TEST(PlatformLibrary, NamesAndRefusals) {
    const std::string long_name = std::string(256, 'a') + ".dll";
    for (const char* bad : {"", "a/b.dll", "a\\b.dll", "/lib/x86_64-linux-gnu/libc.so.6", long_name.c_str()})
        EXPECT_EQ(pf::load_library(bad), nullptr) << bad;
    EXPECT_EQ(pf::load_library("trcnotify.dll"), nullptr);  // absent on this host

    // "x.dll" is looked for as "libx.so"; other names are used as they are.
    void* c = pf::load_library("libc.so.6");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(pf::get_proc_address(c, "strlen"), nullptr);
    EXPECT_EQ(pf::get_proc_address(c, "no_such_symbol_here"), nullptr);
    pf::free_library(c);
    if (void* probe = dlopen("libm.so", RTLD_NOW)) {
        dlclose(probe);
        void* m = pf::load_library("m.DLL");
        ASSERT_NE(m, nullptr);
        EXPECT_NE(pf::get_proc_address(m, "cos"), nullptr);
        pf::free_library(m);
    }
}

TEST(PlatformLibrary, ScriptedSourceAnswersEveryCall) {
    struct Script {
        int loads = 0, releases = 0;
        int value = 42;
    } script;
    pf::library_source src{
        [](void* ctx, const char* name) -> void* {
            auto* s = static_cast<Script*>(ctx);
            ++s->loads;
            return std::strcmp(name, "bravtok.dll") == 0 ? s : nullptr;
        },
        [](void* ctx, void*, const char* sym) -> void* {
            return std::strcmp(sym, "value") == 0 ? &static_cast<Script*>(ctx)->value : nullptr;
        },
        [](void* ctx, void*) { ++static_cast<Script*>(ctx)->releases; },
        &script};
    const pf::library_source* prev = pf::set_library_source(&src);
    void* h = pf::load_library("bravtok.dll");
    EXPECT_EQ(h, &script);
    EXPECT_EQ(pf::load_library("libc.so.6"), nullptr);
    EXPECT_EQ(pf::load_library("x/bravtok.dll"), nullptr);  // refused before the source is asked
    EXPECT_EQ(pf::get_proc_address(h, "value"), &script.value);
    pf::free_library(h);
    pf::set_library_source(prev);
    EXPECT_EQ(script.loads, 2);
    EXPECT_EQ(script.releases, 1);
}

TEST(PlatformModule, MainExecutableOrSharedObject) {
    // The tests link the library statically: its code lies in the executable.
    EXPECT_EQ(pf::address_in_shared_object(reinterpret_cast<const void*>(&pf::tls_alloc)), 0);
    EXPECT_EQ(pf::address_in_shared_object(dlsym(RTLD_DEFAULT, "strlen")), 1);
    EXPECT_EQ(pf::address_in_shared_object(nullptr), -1);
}

TEST(PlatformCpu, ScriptedProcessorReplacesAndRestores) {
    uint32_t real[4];
    pf::cpuid(0, 0, real);
    const uint64_t real_xcr0 = pf::xgetbv(0);
    {
        qvr_test::scripted_cpu cpu;
        cpu.vendor = "GenuineVorpa";
        cpu.family = 6;
        cpu.model = 0x55;
        cpu.stepping = 4;
        cpu.xcr0 = 0xE7;
        cpu.leaf7_ebx = 1u << 16;
        cpu.brand = "Scripted processor";
        cpu.leaf4 = {{0x121, 0x1C0003F, 0x3F, 0}};
        qvr_test::scoped_cpu use(cpu);
        uint32_t r[4];
        pf::cpuid(0, 0, r);
        char vendor[13] = {};
        std::memcpy(vendor, &r[1], 4);
        std::memcpy(vendor + 4, &r[3], 4);
        std::memcpy(vendor + 8, &r[2], 4);
        EXPECT_STREQ(vendor, "GenuineVorpa");
        pf::cpuid(1, 0, r);
        EXPECT_EQ(r[0], 0x50654u);  // family 6, model 0x55, stepping 4
        pf::cpuid(7, 0, r);
        EXPECT_EQ(r[1], 1u << 16);
        pf::cpuid(4, 0, r);
        EXPECT_EQ(r[0], 0x121u);
        pf::cpuid(4, 1, r);
        EXPECT_EQ(r[0], 0u);
        pf::cpuid(0x80000002u, 0, r);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 16), "Scripted process");
        pf::cpuid(9, 0, r);  // above the highest leaf
        EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0u);
        EXPECT_EQ(pf::xgetbv(0), 0xE7u);
        const uint64_t t0 = pf::rdtsc();
        EXPECT_EQ(pf::rdtsc(), t0 + 1000);
    }
    uint32_t again[4];
    pf::cpuid(0, 0, again);
    EXPECT_EQ(std::memcmp(real, again, sizeof real), 0);
    EXPECT_EQ(pf::xgetbv(0), real_xcr0);
}

TEST(PlatformMisc, CriticalSectionIsRecursiveAndExcludes) {
    pf::critical_section* cs = pf::critical_section_create();
    ASSERT_NE(cs, nullptr);
    pf::critical_section_enter(cs);
    EXPECT_TRUE(pf::critical_section_try_enter(cs));  // the owner enters again
    bool other = true;
    std::thread([&] { other = pf::critical_section_try_enter(cs); }).join();
    EXPECT_FALSE(other);
    pf::critical_section_leave(cs);
    pf::critical_section_leave(cs);
    std::thread([&] {
        other = pf::critical_section_try_enter(cs);
        if (other) pf::critical_section_leave(cs);
    }).join();
    EXPECT_TRUE(other);
    pf::critical_section_destroy(cs);

    EXPECT_EQ(pf::performance_frequency(), 1000000000);
    int64_t t0 = pf::performance_counter();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(pf::performance_counter() - t0, 2000000);
}

// The module notifications reach the registered routine: the load exactly
// once, whether the routine was registered by a static initialiser before the
// load's own or only later; thread ends only of threads that stored something
// in a slot; the process end with its reserved word set.
TEST(PlatformModule, NotificationsReachTheRegisteredRoutine) {
    const std::string tail = "thread detach\nprocess detach ending=1\n";
    auto early = qvr_test::run_probe("module", {}, {{"PROBE_MODULE_EARLY", std::string("1")}});
    EXPECT_EQ(early.exit_code, 0) << early.err;
    EXPECT_EQ(early.out, "attach\nmain\nregistered again\n" + tail);
    auto late = qvr_test::run_probe("module");
    EXPECT_EQ(late.exit_code, 0) << late.err;
    EXPECT_EQ(late.out, "main\nattach\nregistered again\n" + tail);
}
