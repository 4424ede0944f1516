#pragma once
// The current user's Internet Options, set for a Windows test (under Wine, in its registry) and
// put back as they were when the test ends.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vireth::test_support {

// Internet Options keep the current user's settings in one binary value, which Wine's WinHTTP
// reads as Windows' does: a header (a version, a counter, the kind of settings), then the fixed
// proxy and its bypass list, each a length and its characters, and the configuration script's
// address.
inline constexpr const wchar_t* CONNECTIONS_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
inline constexpr const wchar_t* SETTINGS_VALUE = L"DefaultConnectionSettings";
inline constexpr std::uint32_t SETTINGS_VERSION = 0x46;
inline constexpr std::uint32_t DIRECT = 1;
inline constexpr std::uint32_t FIXED_PROXY = 2;

inline std::vector<BYTE> connection_settings(const std::string& proxy, const std::string& bypass) {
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

}  // namespace vireth::test_support
