#pragma once
// The proxy a download goes through: the one the environment names, which libcurl takes itself,
// else the one the system's settings name for the address (on Windows, the current user's
// Internet Options), which the transfer hands to libcurl.

#include <string>

namespace vireth {

// The system's proxy for `url` when no proxy variable of the environment is set (https_proxy,
// HTTPS_PROXY, all_proxy, ALL_PROXY); empty when one is, or when the system names none (always
// outside Windows). Asked once per scheme and host in a run: automatic detection can take
// seconds. Safe from any thread.
std::string system_proxy_to_use(const std::string& url);

// The proxy libcurl takes for an HTTPS address (https_proxy, HTTPS_PROXY, all_proxy or
// ALL_PROXY, the first that is set, else the system's for `url`), for the log: without the login
// it may carry ("http://user:secret@proxy:3128" is "http://proxy:3128"). Empty when there is
// none.
std::string proxy_for_log(const std::string& url);

}  // namespace vireth
