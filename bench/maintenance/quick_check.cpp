// Times the quick check that every start makes (check_installed_client: the record read, then
// every recorded file's presence and size) inside one process, so that the program's own start
// is not counted; and, apart, its two steps: the record read alone and the walk of the files.
// usage: quick-check-bench BASEDIR [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "engine/client/client_health.h"
#include "engine/client/client_record.h"

namespace {

struct Timings {
    double median = 0;
    double fastest = 0;
    double slowest = 0;
};

// The first run warms the cache and is not counted.
Timings time_runs(int runs, const std::function<void()>& step) {
    std::vector<double> milliseconds;
    for (int run = 0; run <= runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        if (run > 0) {
            milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    return {milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back()};
}

void print(const char* what, const Timings& timings, int runs) {
    std::printf("  %s: median %.2f ms, fastest %.2f ms, slowest %.2f ms (%d runs)\n", what,
                timings.median, timings.fastest, timings.slowest, runs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quick-check-bench BASEDIR [RUNS]\n");
        return 2;
    }
    const std::filesystem::path base_dir = argv[1];
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 50);
    const std::optional<vireth::ClientRecord> record = vireth::read_client_record(base_dir);
    const vireth::ClientHealth health = vireth::check_installed_client(base_dir);
    if (!record || !health.whole()) {
        std::fprintf(stderr, "the client is not whole: %s\n", health.summary().c_str());
        return 1;
    }
    std::printf("  quick check of %zu files\n", health.file_count);
    print("whole (record read and walk)",
          time_runs(runs,
                    [&] {
                        if (!vireth::check_installed_client(base_dir).whole()) {
                            std::abort();
                        }
                    }),
          runs);
    print("the record read alone",
          time_runs(runs,
                    [&] {
                        if (vireth::read_client_record(base_dir)->files.size() !=
                            record->files.size()) {
                            std::abort();
                        }
                    }),
          runs);
    print("the walk alone",
          time_runs(runs,
                    [&] {
                        if (!vireth::check_recorded_files(base_dir, *record).whole()) {
                            std::abort();
                        }
                    }),
          runs);
    return 0;
}
