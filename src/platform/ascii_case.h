#pragma once
// Case folding for the ASCII texts the installer compares (digests, header names, ETags, and the
// ASCII names it looks for, main.exe, d3dx9_43.dll, Installed, which Windows compares without
// regard to case): folding the ASCII letters alone, the same in every locale.

#include <string>
#include <string_view>

namespace vireth::platform {

inline std::string ascii_lower_case(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

}  // namespace vireth::platform
