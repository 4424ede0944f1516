#pragma once
// The Windows registry (on Linux: the Wine prefix's).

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

#include "platform/stop_requested.h"

namespace vireth::platform {

// ---------------------------------------------------------------------------------------------
// Registry. On Linux it is the Wine prefix's (WINEPREFIX, default ~/.wine), read through Wine's
// own `reg` tool; it counts as available only when `wine` is on the PATH and the prefix already
// exists, because reading must never create a prefix as a side effect.

// Which of the two registry views of a 64-bit Windows to read (KEY_WOW64_64KEY/_32KEY).
enum class RegistryView { BITS_64, BITS_32 };

// The registry value types, numbered as Windows numbers them.
inline constexpr std::uint32_t REG_TYPE_NONE = 0;
inline constexpr std::uint32_t REG_TYPE_SZ = 1;
inline constexpr std::uint32_t REG_TYPE_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_TYPE_BINARY = 3;
inline constexpr std::uint32_t REG_TYPE_DWORD = 4;
inline constexpr std::uint32_t REG_TYPE_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_TYPE_QWORD = 11;

struct RegistryValue {
    std::uint32_t type = REG_TYPE_NONE;
    std::vector<std::uint8_t> data;  // the bytes as Windows stores them (little-endian numbers)

    // The value as a number when it is a REG_DWORD or REG_QWORD of the right size.
    std::optional<std::uint64_t> number() const;
};

struct RegistryReadResult {
    std::optional<RegistryValue> value;  // set on success
    std::string error;                   // the system's description when the read failed
    bool timed_out = false;  // Wine did not answer within the time limit; its tool was ended
    bool stopped = false;    // a stop was requested while Wine was asked; its tool was ended
};

bool registry_available();

// Why the registry cannot be used, and what would make it usable, for the requirement check and
// the log; empty when it can. On Linux: Wine missing, the prefix missing, a 32-bit prefix, or a
// prefix of another user (Wine serves a prefix to its owner only).
std::string registry_unavailable_reason();

// Reads one value of a key under HKEY_LOCAL_MACHINE. Never throws. Under Wine the read is a
// child process that may wait on an unresponsive wineserver: it is ended when `time_limit`
// passes or `stop_requested` answers true. Windows' own registry answers at once and ignores
// both.
RegistryReadResult read_local_machine_value(std::string_view key_path, std::string_view value_name,
                                            RegistryView view, std::chrono::milliseconds time_limit,
                                            const StopRequested& stop_requested = {});

}  // namespace vireth::platform
