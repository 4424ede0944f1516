// Times the quick check that every start makes (check_installed_client: the record read, then
// every recorded file's presence and size) inside one process, so that the program's own start
// is not counted. usage: quick-check-bench BASEDIR [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/client/client_health.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quick-check-bench BASEDIR [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
    std::vector<double> milliseconds;
    std::size_t files = 0;
    for (int run = 0; run <= runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const vireth::ClientHealth health = vireth::check_installed_client(argv[1]);
        const auto end = std::chrono::steady_clock::now();
        if (!health.whole()) {
            std::fprintf(stderr, "the client is not whole: %s\n", health.summary().c_str());
            return 1;
        }
        files = health.file_count;
        if (run > 0) {  // the first run warms the cache
            milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf(
        "  quick check of %zu files: median %.2f ms, fastest %.2f ms, slowest %.2f ms "
        "(%d runs)\n",
        files, milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back(),
        runs);
    return 0;
}
