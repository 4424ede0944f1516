// The parts of the platform layer that are the same on every system.

#include "platform/platform.h"
#include "platform/second_counter.h"

#include <random>

namespace vireth::platform {

std::optional<std::uint64_t> RegistryValue::number() const {
    std::size_t width = 0;
    if (type == REG_TYPE_DWORD) {
        width = 4;
    } else if (type == REG_TYPE_QWORD) {
        width = 8;
    }
    // Any other type leaves width at 0 and gives no number, as does data of the wrong length.
    if (width == 0 || data.size() != width) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // Goes from the last byte, the most significant, to the first: 01 02 00 00 gives 2, then 2 *
    // 256 + 1 = 513.
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | data[i];
    }
    return value;
}

SecondCounter::SecondCounter(std::function<void(std::chrono::seconds)> each_second)
    : _each_second(std::move(each_second)), _start(std::chrono::steady_clock::now()) {}

void SecondCounter::poll() {
    if (!_each_second) {
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - _start);
    // Seconds missed between polls are skipped: after 1, a poll at 3.9 s reports 3 once.
    if (elapsed > _reported) {
        // Stored before the call, so a callback that throws or polls again does not get the same
        // second twice.
        _reported = elapsed;
        _each_second(elapsed);
    }
}

std::string command_interpreter_arguments(std::string_view command) {
    std::string arguments = "/d /s /c \"";
    arguments += command;
    arguments += '"';
    return arguments;
}

bool can_create_files_in(const std::filesystem::path& folder) {
    std::random_device seed;
    const std::filesystem::path probe =
        folder / (".vireth-write-test-" + std::to_string(seed()) + ".tmp");
    try {
        // Creation is exclusive, so a file already at this name is left untouched and the answer
        // is false.
        NewFile file(probe);
        file.close();
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}

}  // namespace vireth::platform
