#include "platform/system_proxy.h"

namespace vireth::platform {

std::string system_proxy_for(const std::string&) {
    return {};  // libcurl reads https_proxy and its kin itself
}

}  // namespace vireth::platform
