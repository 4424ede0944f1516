#include "platform/system_proxy.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "platform/win32_strings.h"

namespace vireth::platform {

namespace {

// What WinHttpGetIEProxyConfigForCurrentUser and WinHttpGetProxyForUrl hand over is the
// caller's to free with GlobalFree.
struct GlobalText {
    LPWSTR text = nullptr;
    GlobalText() = default;
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText() {
        if (text) {
            GlobalFree(text);
        }
    }
    std::string utf8() const { return text ? win32::narrow(text) : std::string(); }
};

struct InternetHandleCloser {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// How long the question to a configuration script or to automatic detection may take, in
// milliseconds, for each of its steps: a network without one must not hold up the download.
constexpr int AUTO_PROXY_TIMEOUT_MS = 5000;

struct AddressParts {
    std::string scheme;
    std::string host;
};

AddressParts parts_of(const std::string& url) {
    AddressParts parts;
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) {
        return parts;
    }
    parts.scheme = url.substr(0, scheme_end);
    std::string rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        rest.erase(0, at + 1);
    }
    if (!rest.empty() && rest.front() == '[') {
        parts.host = rest.substr(1, rest.find(']') - 1);
    } else {
        parts.host = rest.substr(0, rest.find(':'));
    }
    return parts;
}

// The answer of automatic detection or of the configuration script at `script` for `url`;
// nothing when neither gave one.
bool ask_auto_proxy(const std::string& url, bool detect, const std::wstring& script,
                    std::string& proxy, std::string& bypass) {
    const InternetHandle session(WinHttpOpen(L"Vireth-Installer/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return false;
    }
    WinHttpSetTimeouts(session.get(), AUTO_PROXY_TIMEOUT_MS, AUTO_PROXY_TIMEOUT_MS,
                       AUTO_PROXY_TIMEOUT_MS, AUTO_PROXY_TIMEOUT_MS);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (!script.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    } else if (detect) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        return false;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring address = win32::widen(url);
    if (!WinHttpGetProxyForUrl(session.get(), address.c_str(), &options, &info)) {
        return false;
    }
    GlobalText named;
    named.text = info.lpszProxy;
    GlobalText passed;
    passed.text = info.lpszProxyBypass;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        proxy = named.utf8();
        bypass = passed.utf8();
    } else {
        proxy.clear();  // the script said DIRECT
    }
    return true;
}

}  // namespace

std::string system_proxy_for(const std::string& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return {};
    }
    GlobalText script;
    script.text = config.lpszAutoConfigUrl;
    GlobalText fixed;
    fixed.text = config.lpszProxy;
    GlobalText fixed_bypass;
    fixed_bypass.text = config.lpszProxyBypass;
    const AddressParts parts = parts_of(url);

    std::string proxy;
    std::string bypass;
    const std::wstring script_url = script.text ? std::wstring(script.text) : std::wstring();
    if (!ask_auto_proxy(url, config.fAutoDetect != FALSE, script_url, proxy, bypass)) {
        // Internet Options fall back to the fixed proxy when neither script nor detection
        // answers.
        proxy = fixed.utf8();
        bypass = fixed_bypass.utf8();
    }
    return proxy_from_list(proxy, bypass, parts.scheme, parts.host);
}

}  // namespace vireth::platform
