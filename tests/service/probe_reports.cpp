// Child process for parameter-error reports made by many threads at once.
//   probe_reports race
//       sixteen threads start together and each reports 100 bad arguments
//       (routine T<thread>, position <report>) through the default handler.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "service/errors.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "race") != 0) return 2;
    constexpr int threads = 16, reports = 100;
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&ready, t] {
            const std::string name = "T" + std::to_string(t);
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            for (int32_t i = 1; i <= reports; ++i)
                qvr::qvr_xerbla_default(name.c_str(), &i, static_cast<qvr_len>(name.size()));
        });
    for (auto& t : pool) t.join();
    return 0;
}
