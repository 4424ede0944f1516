// The program players are given, vireth-installer.exe, walked as a player walks it: under Wine
// on a private X server, against the local HTTPS server, with the keyboard (and the mouse for
// the one box that opens behind the started game). The checks find everything missing in a
// fresh Wine prefix, "Auto Install All" runs the two runtime batches, which change the prefix's
// registry and System32 for real, and installs the client; "Launch Game" starts the stand-in
// game, which leaves a mark; the installer then ends with exit code 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/background_program.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"
#include "support/x_display.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

// How Windows programs under Wine name a Linux path: on drive Z:, with backslashes.
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

class WindowsInstallerRoad : public ::testing::Test {
protected:
    void SetUp() override {
        _game = _temp / "Vireth Game";
        fs::create_directories(_game);
        fs::copy_file(VIRETH_INSTALLER_EXE, installer());
        const fs::path served = test_support::HttpsTestServer::get().serve_dir() / "installers";
        fs::create_directories(served);
        for (const char* archive : {"vcredist.zip", "directx.zip", "virethclient.zip"}) {
            fs::copy_file(fs::path(VIRETH_DEMO_ARCHIVES_DIR) / archive, served / archive,
                          fs::copy_options::overwrite_existing);
        }
    }

    fs::path installer() const { return _game / "vireth-installer.exe"; }
    fs::path log_path() const { return _game / "Vireth_Installer.log"; }
    std::vector<std::string> logged() const { return test_support::log_messages(log_path()); }

    bool logged_line(const std::string& line) const {
        const auto lines = logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool wait_for_line(const std::string& line, std::chrono::seconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!logged_line(line)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(250ms);
        }
        return true;
    }

    // The config.json an operator would ship, pointing at the local server by the name its
    // certificate carries (Schannel does not match an address against it).
    void write_config() const {
        const std::string server =
            "https://localhost:" + std::to_string(test_support::HttpsTestServer::get().port()) +
            "/installers/";
        std::string dlls;
        for (int version = 29; version <= 43; ++version) {
            dlls += "\"d3dx9_" + std::to_string(version) + ".dll\", ";
        }
        // Wine ships the 19 DirectX DLLs as built-ins; the demo's own DLL is what its DirectX
        // archive installs.
        dlls +=
            "\"d3dcompiler_43.dll\", \"xinput1_3.dll\", \"x3daudio1_7.dll\", "
            "\"xaudio2_7.dll\", \"vireth_demo_d3d9.dll\"";
        test_support::write_file(_game / "config.json",
                                 "{\"require_admin\": true,\n"
                                 " \"vcredist_zip_url\": \"" +
                                     server +
                                     "vcredist.zip\",\n"
                                     " \"directx_zip_url\": \"" +
                                     server +
                                     "directx.zip\",\n"
                                     " \"client_download_url\": \"" +
                                     server +
                                     "virethclient.zip\",\n"
                                     " \"directx_dlls\": [" +
                                     dlls + "]}\n");
    }

    std::vector<std::string> environment(const test_support::XDisplay& display) const {
        return {"DISPLAY=" + display.name(), "WINEDEBUG=-all",
                "SSL_CERT_FILE=" + windows_path(test_support::HttpsTestServer::get().ca_file())};
    }

    // The log's last lines, for a failure message.
    std::string log_tail() const {
        const auto lines = logged();
        std::string text = "\nlast lines of " + log_path().string() + ":";
        for (auto line = lines.size() > 15 ? lines.end() - 15 : lines.begin(); line != lines.end();
             ++line) {
            text += "\n  " + *line;
        }
        return text;
    }

    fs::path screenshot(const std::string& name) const {
        return fs::current_path() / "screenshots" / (name + ".png");
    }

    test_support::TempDir _temp;
    fs::path _game;
};

TEST_F(WindowsInstallerRoad, InstallsTheThreeRequirementsAndLaunchesTheGame) {
    write_config();
    test_support::XDisplay display(1280, 800);
    // Wine's desktop, and with it the display every later program draws on, belongs to the
    // first program of a wineserver session; the prefix was made without a display, so its
    // session ends here and the installer's starts one on this display.
    test_support::run_shell_command("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
    // Its output goes nowhere: a wineserver holding the test's pipe would keep CTest waiting.
    test_support::BackgroundProgram program({"wine", installer().string()}, environment(display),
                                            "/dev/null", _game);

    const std::optional<std::string> window = display.window_titled("Vireth Installer", 120s);
    ASSERT_TRUE(window) << "no window appeared" << log_tail();
    ASSERT_TRUE(wait_for_line("INFO Some checks missing - showing install buttons", 120s))
        << log_tail();
    std::this_thread::sleep_for(1s);  // the cards' fade
    display.screenshot(screenshot("2_install_phase"), *window);

    // After the checks the keyboard rests on "Auto Install All".
    ASSERT_TRUE(display.press(*window, "Return"));
    ASSERT_TRUE(wait_for_line("INFO Transitioning to ready phase", 300s)) << log_tail();
    std::this_thread::sleep_for(1s);
    display.screenshot(screenshot("4_ready"), *window);

    // ... and on the ready page, on "Launch Game".
    ASSERT_TRUE(display.press(*window, "Return"));
    const std::optional<std::string> box = display.window_titled("Success", 60s);
    ASSERT_TRUE(box) << "no confirmation box" << log_tail();
    display.screenshot(screenshot("box_launch_success"));
    // The started game has the keyboard now, as it should; the box's OK is clicked.
    const auto [width, height] = display.size_of(*box);
    ASSERT_TRUE(display.click(*box, width - 59, height - 28));

    const std::optional<int> exit_code = program.wait(60s);
    ASSERT_TRUE(exit_code) << "the installer did not end after the box" << log_tail();
    EXPECT_EQ(*exit_code, 0);

    const auto lines = logged();
    EXPECT_THAT(lines, Contains("INFO Running with administrator privileges"));
    EXPECT_THAT(lines, Contains("INFO VC++ installation completed successfully"));
    EXPECT_THAT(lines, Contains("INFO DirectX installation completed successfully"));
    EXPECT_THAT(lines,
                Contains("INFO Game launched successfully: " + windows_path(_game / "main.exe")));
    EXPECT_THAT(lines, Contains("INFO Application exiting with code: 0"));

    // What the runtime batches did to the system, and the game's own mark.
    EXPECT_EQ(test_support::run_reg(
                  {"query", "HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64",
                   "/v", "Installed"}),
              0);
    const fs::path system32 =
        fs::path(std::getenv("WINEPREFIX")) / "drive_c" / "windows" / "system32";
    EXPECT_TRUE(fs::exists(system32 / "vireth_demo_d3d9.dll"));
    EXPECT_TRUE(fs::exists(_game / "vireth_game_started.txt"));
    // Only the game stays: archives and runtime folders are gone.
    for (const char* leftover :
         {"vcredist.zip", "directx.zip", "virethclient.zip", "vcredist", "directx"}) {
        EXPECT_FALSE(fs::exists(_game / leftover)) << leftover;
    }
}

// The administrator's road: the same program started with /S on a computer without a display,
// the archives on a share and no server to be reached; the exit code and the log say how it
// went. Whatever an earlier test of this program installed into the prefix counts as in place.
TEST_F(WindowsInstallerRoad, UnattendedFromAShareWithoutADisplayEndsReady) {
    const fs::path share = _temp / "share" / "Vireth 1.0";
    fs::create_directories(share);
    for (const char* archive : {"vcredist.zip", "directx.zip", "virethclient.zip"}) {
        fs::copy_file(fs::path(VIRETH_DEMO_ARCHIVES_DIR) / archive, share / archive);
    }
    test_support::write_file(_game / "config.json",
                             R"({"require_admin": true, "download_attempts": 1,
            "client_download_url": "https://localhost:9/virethclient.zip",
            "vcredist_zip_url": "https://localhost:9/vcredist.zip",
            "directx_zip_url": "https://localhost:9/directx.zip",
            "directx_dlls": ["d3dx9_43.dll", "vireth_demo_d3d9.dll"]})");
    const fs::path log = _temp / "logs" / "pc01.log";

    const test_support::ProcessResult result = test_support::run_program_with_errors(
        "wine",
        {installer().string(), "/S", "/LOG=" + windows_path(log), "--source", windows_path(share)},
        {"WINEDEBUG=-all"});

    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("the game is ready to play"));
    EXPECT_TRUE(fs::exists(_game / "main.exe"));
    EXPECT_THAT(test_support::log_messages(log),
                Contains(::testing::HasSubstr("INFO Unattended: ")));
    EXPECT_FALSE(fs::exists(log_path())) << "the log went where it was asked to";
}

}  // namespace
}  // namespace vireth
