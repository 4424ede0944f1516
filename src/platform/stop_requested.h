#pragma once
// How a wait of the platform layer is ended early from outside.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vireth::platform {

// Polled while waiting for a child or an answer; returning true ends the wait early.
using StopRequested = std::function<bool()>;

}  // namespace vireth::platform
