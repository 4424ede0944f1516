#include "engine/transfer/transfer_library.h"

#include <cstdlib>

#include <curl/curl.h>

namespace vireth {

std::string transfer_library_version() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return std::string("libcurl ") + (info && info->version ? info->version : "(unknown)");
}

bool https_supported() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL) != 0;
}

std::string certificate_store_description() {
    const char* cert_file = std::getenv("SSL_CERT_FILE");
    if (cert_file && *cert_file) {
        return std::string("the authorities in SSL_CERT_FILE (") + cert_file + ")";
    }
    // Where libcurl was built to look; a build without such a path (Windows) asks the system's
    // own store, as the downloader tells it to.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info && info->cainfo) {
        return std::string("the system's authorities (") + info->cainfo + ")";
    }
    if (info && info->capath) {
        return std::string("the system's authorities (") + info->capath + ")";
    }
    return "the system's certificate store";
}

}  // namespace vireth
