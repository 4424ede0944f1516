#pragma once
// The log's wording of one requirement check's result.

#include <string_view>

namespace vireth {

void log_check_result(std::string_view check_name, std::string_view status,
                      std::string_view details = {});

}  // namespace vireth
