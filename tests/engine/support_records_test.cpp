// What support asks first, at the start of every run's log.

#include "engine/requirements/support_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/core/logger.h"
#include "support/matches_regex.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::MatchesRegex;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Runs with TZ set to `zone` and puts the old value back. The C runtime of Windows reads TZ
// too, in the same form for these zones, and an empty value there removes it.
class TimeZone {
public:
    // The old value is copied into _old before set runs, because the pointer from getenv may no
    // longer be valid once the environment changes. A TZ that was unset leaves _old empty, which
    // the destructor later reads as nothing to restore.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            _old = old;
        }
        set(zone);
    }
    ~TimeZone() { set(_old); }

private:
    // Both branches end with a tzset call, since the runtime keeps the zone it parsed last and a
    // changed variable alone may not reach it.
    static void set(const std::string& zone) {
#ifdef _WIN32
        ::_putenv_s("TZ", zone.c_str());
        ::_tzset();
#else
        // On POSIX systems an empty TZ is itself a setting, so the variable has to be removed to
        // get back to the system's own zone.
        if (zone.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", zone.c_str(), 1);
        }
        ::tzset();
#endif
    }

    std::string _old;
};

TEST(UtcOffset, IsLocalTimeMinusUtcAcrossMidnightAndTheNewYear) {
    const std::time_t new_year_utc = 1767225600;  // 2026-01-01 00:00:00 UTC
    // The sign in a POSIX zone is what must be added to local time to reach UTC, so it is the
    // reverse of the offset shown: EST5 gives -05:00 and IST-5:30 gives +05:30.
    const struct {
        const char* zone;
        std::time_t moment;
        const char* offset;
    } cases[] = {
        {"UTC0", new_year_utc, "+00:00"},
        {"CET-1", new_year_utc, "+01:00"},            // already 01:00 on New Year's Day
        {"EST5", new_year_utc, "-05:00"},             // still the old year's evening
        {"IST-5:30", new_year_utc - 3600, "+05:30"},  // across midnight
        {"NPT-5:45", new_year_utc + 7200, "+05:45"},
        {"HST10", new_year_utc + 3600 * 12, "-10:00"},
    };
    for (const auto& item : cases) {
        // Lives for one pass of the loop, so the old zone is back before the next case sets its
        // own.
        const TimeZone zone(item.zone);
        EXPECT_EQ(utc_offset_text(item.moment), item.offset) << item.zone;
    }
}

TEST(FreeSpace, InGigabytesAndExactBytes) {
    EXPECT_EQ(free_space_text(0), "0.00 GB (0 bytes)");
    // A gigabyte is 2^30 bytes here: 56196182016 / 1073741824 is about 52.337, shown as 52.34.
    // Dividing by 10^9 would give 56.20.
    EXPECT_EQ(free_space_text(56196182016), "52.34 GB (56,196,182,016 bytes)");
}

TEST(SupportRecords, SayVersionRunSystemTimeSpaceAuthoritiesAndAddresses) {
    test_support::TempDir base;
    ConfigMap config = DEFAULT_CONFIG;
    config["vcredist_zip_url"] = "https://cdn.example/v.zip";
    // ElementsAre fixes both the number of records, nine, and their order. Values that depend on
    // the machine are matched by prefix or pattern; the VC++ line shows the changed setting
    // between two defaults.
    EXPECT_THAT(
        support_records(base.path(), read_settings(config)),
        ElementsAre(std::string("Installer version: ") + INSTALLER_VERSION, "Run id: " + run_id(),
                    StartsWith("Operating system: "),
                    MatchesRegex("UTC offset: [+-][0-9][0-9]:[0-9][0-9]"),
                    MatchesRegex("Free space in the game folder: [0-9]+\\.[0-9][0-9] GB "
                                 "\\([0-9,]+ bytes\\)"),
                    StartsWith("Certificate authorities: "),
                    "Client archive: " + DEFAULT_CONFIG["client_download_url"].get<std::string>(),
                    "VC++ archive: https://cdn.example/v.zip",
                    "DirectX archive: " + DEFAULT_CONFIG["directx_zip_url"].get<std::string>()));
    EXPECT_THAT(run_id(), MatchesRegex("[0-9a-f]{8}"));
}

TEST(SupportRecords, NameAnArchivesMirrorsBehindItsAddress) {
    test_support::TempDir base;
    ConfigMap config = DEFAULT_CONFIG;
    config["directx_zip_url"] = "https://cdn.example/d.zip";
    config["directx_zip_mirrors"] = {"https://m1.example/d.zip", "https://m2.example/d.zip"};
    // The mirrors stand in the order in which the setting lists them.
    EXPECT_THAT(support_records(base.path(), read_settings(config)),
                Contains("DirectX archive: https://cdn.example/d.zip (mirrors: "
                         "https://m1.example/d.zip, https://m2.example/d.zip)"));
}

}  // namespace
}  // namespace vireth
