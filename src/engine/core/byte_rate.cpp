#include "engine/core/byte_rate.h"

#include <charconv>
#include <limits>

#include "engine/core/logger.h"

namespace vireth {

std::optional<std::int64_t> parse_byte_rate(std::string_view text) {
    std::int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                unit = 1024;
                break;
            case 'm':
            case 'M':
                unit = 1024 * 1024;
                break;
            default:
                break;
        }
        if (unit != 1) {
            text.remove_suffix(1);
        }
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;  // from_chars would take a sign, and an empty number is none
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() ||
        number > std::numeric_limits<std::int64_t>::max() / unit) {
        return std::nullopt;
    }
    return number * unit;
}

std::string format_byte_rate(std::int64_t bytes_per_second) {
    return format_size(static_cast<std::uint64_t>(bytes_per_second < 0 ? 0 : bytes_per_second)) +
           "/s";
}

}  // namespace vireth
