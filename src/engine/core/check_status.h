#pragma once
// The state of one requirement, shared by the checks, the workers and the cards that show it.

#include <string_view>

namespace vireth {

enum class CheckStatus { WAITING, OK, MISSING, ERROR };

// The wording a status is shown and logged with.
constexpr std::string_view display_value(CheckStatus status) {
    switch (status) {
        case CheckStatus::WAITING:
            return "Waiting...";
        case CheckStatus::OK:
            return "OK";
        case CheckStatus::MISSING:
            return "Missing";
        case CheckStatus::ERROR:
            return "Error";
    }
    return "Error";
}

// The status as a name in upper case ("OK", "MISSING", "ERROR", "WAITING"): how the check's
// command line writes it and how the style sheet's rules select it.
constexpr const char* status_key(CheckStatus status) {
    switch (status) {
        case CheckStatus::OK:
            return "OK";
        case CheckStatus::MISSING:
            return "MISSING";
        case CheckStatus::ERROR:
            return "ERROR";
        case CheckStatus::WAITING:
            break;
    }
    return "WAITING";
}

}  // namespace vireth
