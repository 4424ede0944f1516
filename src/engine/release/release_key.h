#pragma once
// The operator's public key, built into the executable (the CMake option
// VIRETH_RELEASE_PUBLIC_KEY): nothing read at run time (config.json, the environment, the game
// folder) can change it or add one, since an installer that ran elevated on a key it was handed
// would run whatever the hand signed.

#include <string_view>

namespace vireth {

// The key's PEM text; empty in a build without one, which then installs as it did before
// releases were signed.
std::string_view built_in_release_key();

}  // namespace vireth
