#pragma once
// UTF-8 <-> UTF-16 conversion for the Win32 side of the platform layer.

#include <string>
#include <string_view>

namespace vireth::platform::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace vireth::platform::win32
