#pragma once
// Case folding for the ASCII texts the installer compares (digests, header names, ETags), the
// same in every locale.

#include <string>
#include <string_view>

namespace vireth {

inline std::string ascii_lower_case(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

}  // namespace vireth
