/*
 * Writes a requirement check's name and status to the log, adding a dash and the details only when
 * there are some.
 */
#include "engine/requirements/check_events.h"

#include "engine/core/logger.h"

namespace vireth {

void log_check_result(std::string_view check_name, std::string_view status,
                      std::string_view details) {
    if (details.empty()) {
        get_logger()->info("{} check: {}", check_name, status);
    } else {
        get_logger()->info("{} check: {} - {}", check_name, status, details);
    }
}

}  // namespace vireth
