/*
 * Asks libcurl at run time for its version text and feature bits, so both answers describe the
 * library actually loaded.
 */
#include "engine/transfer_library.h"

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

}  // namespace vireth
