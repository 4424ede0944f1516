#pragma once
// Windows compares file and registry names without regard to case. For the ASCII names this
// installer looks for (main.exe, d3dx9_43.dll, Installed), folding ASCII letters is that
// comparison, whatever locale the process runs in.

#include <string>

namespace vireth::platform {

inline std::string fold_ascii_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace vireth::platform
