// The offload state as a fresh process sees it:
//   disabled   prints qvr_ao_disabled() (QVR_HMZ_ENABLE is read once)
//   threads    the per-thread state before and after stores on two threads
//   session    a failed session start on a thread whose state reads 1, with
//              the active flag clear (argument "clear") or set ("set")
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "service/offload.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "disabled") {
        std::printf("%d %d\n", qvr::qvr_ao_disabled(), qvr::qvr_ao_disabled());
        return 0;
    }
    if (mode == "threads") {
        int other_before = 0, other_after = 0, other_previous = 0;
        std::printf("main %d\n", qvr::qvr_ao_tls_get());
        std::thread([&] { other_before = qvr::qvr_ao_tls_get(); }).join();
        std::printf("other %d\n", other_before);
        const int previous = qvr::qvr_ao_tls_set(5);
        std::printf("main set %d now %d\n", previous, qvr::qvr_ao_tls_get());
        std::thread([&] {
            other_after = qvr::qvr_ao_tls_get();
            other_previous = qvr::qvr_ao_tls_set(-2);
        }).join();
        std::printf("other %d set %d\n", other_after, other_previous);
        std::printf("main %d\n", qvr::qvr_ao_tls_get());
        return 0;
    }
    if (mode == "session") {
        if (argc > 2 && std::string(argv[2]) == "set") qvr::test_seams::set_offload_active_flag(1);
        qvr::qvr_ao_session record;
        std::memset(&record, 0x5a, sizeof record);
        const std::string long_name(200, 'N');
        const int began = qvr::qvr_ao_session_begin(&record, long_name.c_str(), 0);
        std::printf("began %d state %d name %zu elapsed %g\n", began, qvr::qvr_ao_tls_get(),
                    strnlen(record.name, sizeof record.name), record.elapsed);
        // A second failure leaves a stored state alone.
        qvr::qvr_ao_session_begin(&record, "SPOTRF", 1);
        std::printf("again state %d name %s\n", qvr::qvr_ao_tls_get(), record.name);
        return 0;
    }
    return 2;
}
