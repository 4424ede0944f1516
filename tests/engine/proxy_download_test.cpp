// A download through the network's proxy, a plain HTTP proxy that tunnels HTTPS (the test
// server's own): named by the environment, as libcurl reads it, and on Windows by the player's
// Internet Options, as the platform layer reads them (under Wine, from its registry).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/logger.h"
#include "engine/transfer/downloader.h"
#include "support/generated_bytes.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "support/internet_options.h"
#else
#include "support/scoped_environment.h"
#endif

namespace vireth {
namespace {

using test_support::HttpsTestServer;
using test_support::log_messages;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::TempDir;
using ::testing::Contains;

const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

class ProxyDownload : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_base.path()); }
    void TearDown() override { stop_logging(); }

    std::int64_t tunnels() {
        DownloadRequest request;
        request.url = HttpsTestServer::get().url("/_test/tunnels");
        request.destination = _base / "tunnels.txt";
        EXPECT_TRUE(download(request).success());
        return std::stoll(read_file(_base / "tunnels.txt"));
    }

    TempDir _base;
};

TEST_F(ProxyDownload, GoesThroughTheProxyTheSystemOrTheEnvironmentNames) {
    const std::string proxy = "127.0.0.1:" + std::to_string(HttpsTestServer::get().proxy_port());
#ifdef _WIN32
    // Every other test's downloads (to localhost) stay direct while this one runs.
    const test_support::InternetOptions options(
        test_support::connection_settings(proxy, "<local>;127.0.0.1"));
    ASSERT_TRUE(options.written());
#else
    const test_support::ScopedEnvironment via_proxy("https_proxy", "http://" + proxy);
#endif
    const std::int64_t before = tunnels();
    DownloadRequest request;
    // A name only the proxy reaches: without it the download could not even begin.
    request.url = HttpsTestServer::get().proxied_url("/_test/bytes/5000");
    request.destination = _base / "through-proxy.bin";
    const DownloadOutcome outcome = download(request);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(_base / "through-proxy.bin"), pattern_bytes(5000));
    EXPECT_EQ(tunnels(), before + 1);
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME), Contains("INFO Proxy: http://" + proxy));
}

}  // namespace
}  // namespace vireth
