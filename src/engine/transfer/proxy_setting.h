#pragma once
// The proxy a download goes through, as libcurl finds it in the environment.

#include <string>

namespace vireth {

// The proxy libcurl takes for an HTTPS address (https_proxy, HTTPS_PROXY, all_proxy or
// ALL_PROXY, the first that is set), for the log: without the login it may carry
// ("http://user:secret@proxy:3128" is "http://proxy:3128"). Empty when none is set.
std::string proxy_for_log();

}  // namespace vireth
