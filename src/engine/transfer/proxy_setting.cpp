#include "engine/transfer/proxy_setting.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/system_proxy.h"

namespace vireth {

namespace {

std::string environment_proxy() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return {};
}

// "https://host:443" of "https://host:443/path?query": what the system's answer depends on.
std::string origin_of(const std::string& url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) {
        return url;
    }
    return url.substr(0, url.find_first_of("/?#", scheme_end + 3));
}

std::string without_login(std::string proxy) {
    // A login goes between the scheme (if any) and the host, ended by the last '@' before the
    // path: never written to the log.
    const std::size_t scheme_end = proxy.find("://");
    const std::size_t host_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const std::size_t path_start = proxy.find('/', host_start);
    const std::size_t at =
        proxy.rfind('@', path_start == std::string::npos ? proxy.size() : path_start);
    if (at != std::string::npos && at >= host_start) {
        proxy.erase(host_start, at + 1 - host_start);
    }
    return proxy;
}

}  // namespace

std::string system_proxy_to_use(const std::string& url) {
    if (!environment_proxy().empty()) {
        return {};
    }
    static std::mutex mutex;
    static std::map<std::string, std::string> answers;
    const std::string origin = origin_of(url);
    {
        const std::lock_guard lock(mutex);
        if (const auto known = answers.find(origin); known != answers.end()) {
            return known->second;
        }
    }
    // Asked outside the lock: automatic detection may take seconds, and another transfer must
    // not wait for it.
    const std::string proxy = platform::system_proxy_for(url);
    const std::lock_guard lock(mutex);
    return answers.emplace(origin, proxy).first->second;
}

std::string proxy_for_log(const std::string& url) {
    std::string proxy = environment_proxy();
    if (proxy.empty()) {
        proxy = system_proxy_to_use(url);
    }
    return proxy.empty() ? proxy : without_login(std::move(proxy));
}

}  // namespace vireth
