#pragma once

#include <ostream>
#include <string>

namespace vireth {

// What most engine operations return: a success flag and an error message, empty on success.
struct Outcome {
    bool success = false;
    std::string error;
    // For the player, where it is known: why, in a few words, and what to do next ("the download
    // server answered 404 instead of the file. Try again later ..."). Not part of equality:
    // callers compare the fixed messages.
    std::string reason;

    static Outcome ok() { return {true, {}, {}}; }
    static Outcome failed(std::string message, std::string why = {}) {
        return {false, std::move(message), std::move(why)};
    }
    bool operator==(const Outcome& other) const {
        return success == other.success && error == other.error;
    }
    // So that a test's failure shows the message rather than the object's bytes.
    friend std::ostream& operator<<(std::ostream& stream, const Outcome& outcome) {
        if (outcome.success) {
            return stream << "ok";
        }
        return stream << "failed: \"" << outcome.error << "\" (reason: \"" << outcome.reason
                      << "\")";
    }
};

}  // namespace vireth
