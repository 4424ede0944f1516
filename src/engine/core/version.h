#pragma once
// The installer's version, as the build states it (the project version in CMakeLists.txt).

namespace vireth {

inline constexpr const char* INSTALLER_VERSION = VIRETH_INSTALLER_VERSION;

}  // namespace vireth
