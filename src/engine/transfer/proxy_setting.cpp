#include "engine/transfer/proxy_setting.h"

#include <cstdlib>

namespace vireth {

std::string proxy_for_log() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) {
            continue;
        }
        std::string proxy = value;
        // A login goes between the scheme (if any) and the host, ended by the last '@' before
        // the path: never written to the log.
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
    return {};
}

}  // namespace vireth
