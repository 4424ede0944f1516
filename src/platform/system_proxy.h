#pragma once
// The proxy the system's own settings name for a download. On Windows libcurl reads no system
// setting, so a school or a company that gives its proxy through Internet Options (a fixed
// proxy, "Automatically detect settings" or a configuration script) would see every download
// fail; elsewhere libcurl reads the environment's proxy variables itself.

#include <string>
#include <string_view>

namespace vireth::platform {

// The proxy for `url` in libcurl's form ("http://proxy:3128", "socks4://proxy:1080"), from the
// current user's Internet Options: a configuration script or automatic detection asked for
// `url` (WinHTTP's WinHttpGetProxyForUrl), else the fixed proxy unless its bypass list names
// the address's host. Empty for a direct connection, and always outside Windows.
std::string system_proxy_for(const std::string& url);

// The rules Windows applies to a fixed proxy, apart from the system calls, for every platform's
// tests: the entry of `proxy_list` ("proxy:3128", or "http=a:80;https=b:443;socks=c:1080", with
// ';' or blanks between entries) that serves an address of `scheme` ("https"), in libcurl's
// form; empty when none does, or when `bypass_list` ("<local>;*.example.com;10.*") names
// `host`.
std::string proxy_from_list(std::string_view proxy_list, std::string_view bypass_list,
                            std::string_view scheme, std::string_view host);

}  // namespace vireth::platform
