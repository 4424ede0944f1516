// The rate limit of a run's downloads: each download keeps to it, downloads that run at once
// share it, and the log names it. Rates are measured from the engine's own progress reports and
// checked within a generous band, never against a tight clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/logger.h"
#include "engine/transfer/download_rate.h"
#include "engine/transfer/downloader.h"
#include "support/generated_bytes.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::HttpsTestServer;
using test_support::log_messages;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::TempDir;
using ::testing::Contains;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// libcurl may let up to a hundred of its buffers through at once before it looks at the limit
// (less than a second of it); the downloads last a few seconds, so that such a burst stays
// well inside the band.
constexpr std::int64_t LIMIT = 256 * 1024;

// What a download's progress reports say about its pace: when the first and the last byte
// counts were reported, and how many bytes lay between them.
struct Pace {
    Clock::time_point first{};
    Clock::time_point last{};
    std::int64_t first_bytes = -1;
    std::int64_t last_bytes = 0;

    void report(std::int64_t current) {
        const auto now = Clock::now();
        if (first_bytes < 0) {
            first = now;
            first_bytes = current;
        }
        last = now;
        last_bytes = current;
    }
};

class DownloadRateTest : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_base.path()); }
    void TearDown() override {
        set_download_rate_limit(0);
        stop_logging();
    }

    DownloadOutcome fetch(std::int64_t size, const std::string& name, Pace& pace) {
        DownloadRequest request;
        request.url = HttpsTestServer::get().url("/_test/bytes/" + std::to_string(size));
        request.destination = _base / name;
        request.progress = [&pace](std::int64_t current, std::int64_t) { pace.report(current); };
        return download(request);
    }

    // Bytes a second over the reports of all `paces` together.
    static double rate_of(const std::vector<Pace>& paces) {
        Clock::time_point first = paces.front().first;
        Clock::time_point last = paces.front().last;
        std::int64_t bytes = 0;
        for (const Pace& pace : paces) {
            first = std::min(first, pace.first);
            last = std::max(last, pace.last);
            bytes += pace.last_bytes - pace.first_bytes;
        }
        return static_cast<double>(bytes) / std::chrono::duration<double>(last - first).count();
    }

    TempDir _base;
};

TEST_F(DownloadRateTest, ADownloadKeepsToTheLimitAndTheLogNamesIt) {
    set_download_rate_limit(LIMIT);
    constexpr std::int64_t SIZE = 1024 * 1024;
    Pace pace;
    const DownloadOutcome outcome = fetch(SIZE, "limited.bin", pace);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(_base / "limited.bin"), pattern_bytes(SIZE));
    EXPECT_LE(rate_of({pace}), 1.5 * LIMIT);
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME), Contains("INFO Rate limit: 256.0 KB/s"));
}

TEST_F(DownloadRateTest, DownloadsAtOnceShareTheLimitBetweenThem) {
    set_download_rate_limit(LIMIT);
    constexpr std::int64_t SIZE = 512 * 1024;
    std::vector<Pace> paces(2);
    std::vector<DownloadOutcome> outcomes(2);
    {
        std::vector<std::jthread> downloads;
        for (std::size_t i = 0; i < paces.size(); ++i) {
            downloads.emplace_back([this, i, &paces, &outcomes] {
                outcomes[i] = fetch(SIZE, "shared-" + std::to_string(i) + ".bin", paces[i]);
            });
        }
    }
    for (const DownloadOutcome& outcome : outcomes) {
        ASSERT_TRUE(outcome.success()) << outcome.error;
    }
    EXPECT_LE(rate_of(paces), 1.5 * LIMIT) << "the limit is the total, not each one's";
}

TEST_F(DownloadRateTest, WithoutALimitNothingIsLogged) {
    Pace pace;
    ASSERT_TRUE(fetch(1000, "free.bin", pace).success());
    const auto messages = log_messages(_base / LOG_FILE_NAME);
    for (const std::string& message : messages) {
        EXPECT_THAT(message, Not(::testing::HasSubstr("Rate limit"))) << message;
    }
}

}  // namespace
}  // namespace vireth
