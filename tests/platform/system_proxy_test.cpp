// The proxy the system's settings name for a download: the rules of a fixed proxy and its bypass
// list everywhere, and on Windows (under Wine, its registry) the current user's Internet
// Options as WinHTTP reads them.

#include "platform/system_proxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "support/internet_options.h"
#endif

namespace vireth::platform {
namespace {

#ifdef _WIN32
using test_support::connection_settings;
using test_support::InternetOptions;
#endif

TEST(ProxyFromList, TakesTheEntryForTheSchemeUnlessTheHostIsBypassed) {
    const struct {
        const char* proxies;
        const char* bypass;
        const char* host;
        const char* proxy;
    } cases[] = {
        {"proxy:3128", "", "downloads.example", "http://proxy:3128"},
        {"http://proxy:3128", "", "downloads.example", "http://proxy:3128"},
        {"http=a:80;https=b:443", "", "downloads.example", "http://b:443"},
        {"HTTPS=b:443 ftp=c:21", "", "downloads.example", "http://b:443"},
        {"http=a:80", "", "downloads.example", ""},
        {"socks=s:1080", "", "downloads.example", "socks4://s:1080"},
        {"socks=s:1080;https=b:443", "", "downloads.example", "http://b:443"},
        {"", "", "downloads.example", ""},
        {"proxy:3128", "<local>", "fileserver", ""},
        {"proxy:3128", "<local>", "downloads.example", "http://proxy:3128"},
        {"proxy:3128", "*.example;10.*", "downloads.EXAMPLE", ""},
        {"proxy:3128", "*.example;10.*", "10.1.2.3", ""},
        {"proxy:3128", "*.example;10.*", "192.168.1.1", "http://proxy:3128"},
        {"proxy:3128", "127.0.0.1 localhost", "localhost", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxy_from_list(c.proxies, c.bypass, "https", c.host), c.proxy)
            << "'" << c.proxies << "' bypassing '" << c.bypass << "' for " << c.host;
    }
}

#ifdef _WIN32

// The bypass lists keep every other test's downloads (to 127.0.0.1, or localhost under Wine)
// direct while these run.
TEST(SystemProxy, IsTheFixedProxyOfInternetOptionsOutsideItsBypassList) {
    const InternetOptions options(connection_settings("127.0.0.1:3128", "127.0.0.1;<local>"));
    ASSERT_TRUE(options.written());
    EXPECT_EQ(system_proxy_for("https://downloads.example/installers/vcredist.zip"),
              "http://127.0.0.1:3128");
    EXPECT_EQ(system_proxy_for("https://127.0.0.1:8443/installers/vcredist.zip"), "");
    EXPECT_EQ(system_proxy_for("https://fileserver/client.zip"), "") << "<local>";
}

TEST(SystemProxy, ASchemeListGivesTheHttpsEntry) {
    const InternetOptions options(
        connection_settings("http=127.0.0.1:8080;https=127.0.0.1:8443", "<local>;127.0.0.1"));
    ASSERT_TRUE(options.written());
    EXPECT_EQ(system_proxy_for("https://downloads.example/client.zip"), "http://127.0.0.1:8443");
}

// A user who never set Internet Options: Windows detects automatically, and a network without a
// proxy to find is connected to directly.
TEST(SystemProxy, WithoutSettingsTheConnectionIsDirect) {
    const InternetOptions options(std::nullopt);
    ASSERT_TRUE(options.written());
    EXPECT_EQ(system_proxy_for("https://127.0.0.1:8443/installers/vcredist.zip"), "");
}

#else

TEST(SystemProxy, IsLeftToTheEnvironmentOutsideWindows) {
    EXPECT_EQ(system_proxy_for("https://downloads.example/client.zip"), "");
}

#endif

}  // namespace
}  // namespace vireth::platform
