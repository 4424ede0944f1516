#pragma once

#include <string>

namespace vireth {

// What most engine operations return: a success flag and an error message, empty on success.
struct Outcome {
    bool success = false;
    std::string error;

    static Outcome ok() { return {true, {}}; }
    static Outcome failed(std::string message) { return {false, std::move(message)}; }
    bool operator==(const Outcome&) const = default;
};

}  // namespace vireth
