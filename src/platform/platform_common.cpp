// The parts of the platform layer that are the same on every system.

#include "platform/platform.h"

namespace vireth::platform {

std::optional<std::uint64_t> RegistryValue::number() const {
    std::size_t width = 0;
    if (type == REG_TYPE_DWORD) {
        width = 4;
    } else if (type == REG_TYPE_QWORD) {
        width = 8;
    }
    if (width == 0 || data.size() != width) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | data[i];
    }
    return value;
}

std::string command_interpreter_arguments(std::string_view command) {
    std::string arguments = "/d /s /c \"";
    arguments += command;
    arguments += '"';
    return arguments;
}

}  // namespace vireth::platform
