/*
 * Composes the lines of text that describe a run to support: version, system, time zone, disk
 * space and download addresses. Each line is built independently, and the caller gets them as a
 * list to log. A failure to read the free space becomes part of its line, so the list keeps its
 * length and order.
 */
#include "engine/requirements/support_records.h"

#include <cstdlib>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/transfer_library.h"
#include "platform/platform.h"

namespace vireth {

namespace {

// Binary gigabytes, so 56,196,182,016 bytes read as 52.34 GB.
constexpr double GIGABYTE = 1024.0 * 1024.0 * 1024.0;

std::string free_space_record(const std::filesystem::path& base_dir) {
    std::error_code error;
    // The error_code overload reports a missing or unreadable folder without throwing. The
    // available figure is what an ordinary process may use, which can be less than the free space.
    const std::filesystem::space_info space = std::filesystem::space(base_dir, error);
    if (error) {
        return "Free space in the game folder: unknown (" + error.message() + ")";
    }
    return "Free space in the game folder: " + free_space_text(space.available);
}

}  // namespace

std::string utc_offset_text(std::time_t moment) {
    const std::tm local = fmt::localtime(moment);
    const std::tm utc = fmt::gmtime(moment);
    // Local and UTC differ by less than a day; the day of the year tells which side of
    // midnight each one is on, a change of year included.
    int days = local.tm_yday - utc.tm_yday;
    // Neighbouring days are more than one apart only across a new year. Local 1 January (0)
    // against UTC 31 December (364) gives -364, which becomes 1: local time is a day ahead.
    if (days > 1) {
        days = -1;
    } else if (days < -1) {
        days = 1;
    }
    const int minutes =
        days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    // The sign is printed separately, because dividing a negative number would put a minus into
    // both parts. For -330 minutes the magnitude 330 gives 5 and 30, so "-05:30".
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return fmt::format("{}{:02d}:{:02d}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

std::string free_space_text(std::uintmax_t bytes) {
    return fmt::format("{:.2f} GB ({} bytes)", static_cast<double>(bytes) / GIGABYTE,
                       format_thousands(static_cast<std::int64_t>(bytes)));
}

namespace {

// "https://main/x.zip (mirrors: https://m1/x.zip, https://m2/x.zip)", or the address alone.
std::string with_mirrors(const ArchiveSource& source) {
    std::string text = source.url;
    for (std::size_t i = 0; i < source.mirrors.size(); ++i) {
        text += (i == 0 ? " (mirrors: " : ", ");
        text += source.mirrors[i];
    }
    // The closing bracket is added only when the loop opened one.
    return source.mirrors.empty() ? text : text + ")";
}

}  // namespace

std::vector<std::string> support_records(const std::filesystem::path& base_dir,
                                         const InstallerSettings& settings) {
    return {
        std::string("Installer version: ") + INSTALLER_VERSION,
        "Run id: " + run_id(),
        "Operating system: " + platform::system_description(),
        "UTC offset: " + utc_offset_text(std::time(nullptr)),
        free_space_record(base_dir),
        "Certificate authorities: " + certificate_store_description(),
        "Client archive: " + with_mirrors(settings.client),
        "VC++ archive: " + with_mirrors(settings.vcredist),
        "DirectX archive: " + with_mirrors(settings.directx),
    };
}

}  // namespace vireth
