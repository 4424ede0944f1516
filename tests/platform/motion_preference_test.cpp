// The desktop's wish for less motion, read from GTK's settings file under a folder of the test's
// own named by XDG_CONFIG_HOME.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace vireth::platform {
namespace {

using test_support::TempDir;
using test_support::write_file;

// Points XDG_CONFIG_HOME at `folder` for the test's duration.
class ConfigHome {
public:
    explicit ConfigHome(const std::filesystem::path& folder) {
        // The value is copied into a string before setenv runs, because setenv may invalidate the
        // pointer getenv returned.
        if (const char* before = std::getenv("XDG_CONFIG_HOME")) {
            _before = before;
        }
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        // An empty optional means the variable was unset, so it is removed again; a variable that
        // was set but empty comes back as empty.
        if (_before) {
            ::setenv("XDG_CONFIG_HOME", _before->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    // A copy would put the old value back a second time, at the end of its own lifetime.
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    std::optional<std::string> _before;
};

struct SettingsCase {
    const char* name;
    const char* settings;  // nullptr: no settings file at all
    bool reduced;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const SettingsCase& value, std::ostream* out) {
    *out << value.name;
}

class MotionPreference : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(MotionPreference, FollowsGtkEnableAnimations) {
    TempDir config;
    // With nullptr the gtk-3.0 folder is missing too, not just the file.
    if (GetParam().settings) {
        std::filesystem::create_directories(config / "gtk-3.0");
        write_file(config / "gtk-3.0" / "settings.ini", GetParam().settings);
    }
    // Declared after config, so it is destroyed first and the variable is restored before the
    // folder object goes.
    const ConfigHome home(config.path());
    EXPECT_EQ(motion_reduced_by_user(), GetParam().reduced);
}

// Names become test name suffixes, as in FollowsGtkEnableAnimations/no_file, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, MotionPreference,
    ::testing::Values(
        SettingsCase{"no_file", nullptr, false},
        SettingsCase{"turned_off", "[Settings]\ngtk-enable-animations=false\n", true},
        SettingsCase{"turned_off_spaced_as_zero",
                     "# written by hand\n[Settings]\ngtk-theme-name=Adwaita\n"
                     "  gtk-enable-animations = 0  \n",
                     true},
        SettingsCase{"turned_on", "[Settings]\ngtk-enable-animations=true\n", false},
        SettingsCase{"not_mentioned", "[Settings]\ngtk-theme-name=Adwaita-dark\n", false},
        SettingsCase{"in_another_section", "[Other]\ngtk-enable-animations=false\n", false},
        SettingsCase{"commented_out", "[Settings]\n#gtk-enable-animations=false\n", false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vireth::platform
