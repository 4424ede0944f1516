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
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace vireth::platform {
namespace {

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

// Internet Options keep the current user's settings in one binary value, which Wine's WinHTTP
// reads as Windows' does: a header (a version, a counter, the kind of settings), then the fixed
// proxy and its bypass list, each a length and its characters, and the configuration script's
// address.
constexpr const wchar_t* CONNECTIONS_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* SETTINGS_VALUE = L"DefaultConnectionSettings";
constexpr std::uint32_t SETTINGS_VERSION = 0x46;
constexpr std::uint32_t DIRECT = 1;
constexpr std::uint32_t FIXED_PROXY = 2;

std::vector<BYTE> connection_settings(const std::string& proxy, const std::string& bypass) {
    std::vector<BYTE> value;
    const auto add_number = [&value](std::uint32_t number) {
        for (int i = 0; i < 4; ++i) {
            value.push_back(static_cast<BYTE>(number >> (8 * i)));
        }
    };
    const auto add_text = [&](const std::string& text) {
        add_number(static_cast<std::uint32_t>(text.size()));
        value.insert(value.end(), text.begin(), text.end());
    };
    add_number(SETTINGS_VERSION);
    add_number(1);
    add_number(DIRECT | FIXED_PROXY);
    add_text(proxy);
    add_text(bypass);
    add_text("");
    value.resize(value.size() + 32, 0);
    return value;
}

// Sets the current user's Internet Options for the test, and puts back what was there.
class InternetOptions {
public:
    // `settings`, or none at all.
    explicit InternetOptions(const std::optional<std::vector<BYTE>>& settings) {
        RegCreateKeyExW(HKEY_CURRENT_USER, CONNECTIONS_KEY, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &_key, nullptr);
        DWORD size = 0;
        if (RegQueryValueExW(_key, SETTINGS_VALUE, nullptr, nullptr, nullptr, &size) ==
            ERROR_SUCCESS) {
            _earlier.emplace(size);
            RegQueryValueExW(_key, SETTINGS_VALUE, nullptr, nullptr, _earlier->data(), &size);
        }
        if (!settings) {
            const LSTATUS removed = RegDeleteValueW(_key, SETTINGS_VALUE);
            _written = removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
            return;
        }
        _written = RegSetValueExW(_key, SETTINGS_VALUE, 0, REG_BINARY, settings->data(),
                                  static_cast<DWORD>(settings->size())) == ERROR_SUCCESS;
    }
    InternetOptions(const InternetOptions&) = delete;
    InternetOptions& operator=(const InternetOptions&) = delete;
    ~InternetOptions() {
        if (_earlier) {
            RegSetValueExW(_key, SETTINGS_VALUE, 0, REG_BINARY, _earlier->data(),
                           static_cast<DWORD>(_earlier->size()));
        } else {
            RegDeleteValueW(_key, SETTINGS_VALUE);
        }
        RegCloseKey(_key);
    }
    bool written() const { return _written; }

private:
    HKEY _key = nullptr;
    std::optional<std::vector<BYTE>> _earlier;
    bool _written = false;
};

// The bypass list keeps every other test's downloads (to 127.0.0.1) direct while this one runs.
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
        connection_settings("http=127.0.0.1:8080;https=127.0.0.1:8443", "127.0.0.1"));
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
