#pragma once
// What support asks first, written at the start of every run after the records that start-up
// has always written: the installer's version, the system, the room left in the game folder,
// which authorities downloads trust, where they come from, the run's id and the time zone.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/installer_settings.h"
#include "engine/core/version.h"

namespace vireth {

// The records, in order, as INFO messages.
std::vector<std::string> support_records(const std::filesystem::path& base_dir,
                                         const InstallerSettings& settings);

// "+01:00", "-05:30", "+00:00": how far local time at `moment` is from UTC.
std::string utc_offset_text(std::time_t moment);

// "52.34 GB (56,196,182,016 bytes)".
std::string free_space_text(std::uintmax_t bytes);

}  // namespace vireth
