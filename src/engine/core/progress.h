#pragma once
// How long work tells how far it has come.

#include <cstdint>
#include <functional>

namespace vireth {

// (current, total). Downloads: bytes written so far and the announced length (0 when none was
// announced). Extractions: the 1-based number of the entry just extracted and the number of
// entries, folder entries included.
using ProgressCallback = std::function<void(std::int64_t, std::int64_t)>;

}  // namespace vireth
