#pragma once
// Reading configuration values whose type matters. The loader takes config.json's values as
// they come; here a digest that is not a digest stops the step that relies on it (a check asked
// for must never be skipped quietly), and any other key of the wrong type is named in a warning
// and replaced by its default.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/config_loader.h"

namespace vireth {

// A configured SHA-256 digest: 64 lower-case hexadecimal digits, or empty when none is
// configured (the key absent, or an empty text). `error` is set, naming the key, when the value
// is there but is not a digest (another type, null included, or a text that is not 64
// hexadecimal digits once blanks around it are removed).
struct DigestSetting {
    std::string digest;
    std::string error;
};

DigestSetting digest_setting(const ConfigMap& config, std::string_view key);

// One line per known key whose value has the wrong type for it, naming the key and what is
// used instead; empty when every known key is well formed. For the log's start.
std::vector<std::string> config_type_warnings(const ConfigMap& config);

// One line per key config.json holds that is none of the known ones, naming it and the known
// key nearest to it in spelling ("did you mean"): a digest under a wrong name would otherwise
// leave the check it asks for silently undone.
std::vector<std::string> unknown_key_warnings(const ConfigMap& config);

// `download_attempts`: how many tries a download makes in all for a fault that may pass; the
// default (5) when absent or not a whole number of at least 1.
int download_attempts(const ConfigMap& config);

// `download_rate_limit`: the bytes a second all downloads of the run may take together, given as
// a whole number or a text such as "512K" or "2M" (byte_rate.h); 0, meaning no limit, when absent,
// 0 or not a rate.
std::int64_t download_rate_limit(const ConfigMap& config);

// Whether `address` may be a mirror's: the installer fetches over HTTPS only, and a blank or a
// control character is a sign of a value pasted wrong.
bool is_https_address(std::string_view address);

// `client_download_mirrors`, `directx_zip_mirrors` or `vcredist_zip_mirrors` (`key`): the
// further addresses of an archive, in the order given. Only https addresses count (a text
// beginning "https://" and naming a host, without blanks or control characters); anything else
// in the list is skipped, and so is an address given twice. Nothing when the key is absent or
// not a list (config_type_warnings names what was skipped).
std::vector<std::string> mirror_addresses(const ConfigMap& config, std::string_view key);

// The names in `directx_dlls`: the default list when the value is not a list, and only the
// texts of a list.
std::vector<std::string> directx_dll_names(const ConfigMap& config);

}  // namespace vireth
