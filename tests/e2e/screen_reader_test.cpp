// The installer as a player who cannot see the screen meets it: the real program on a private
// X server with the accessibility bus and Orca running, against the local HTTPS server. What
// Orca would speak comes from its debug log; what the bus carries from atspi_probe.py. The
// player hears what is missing, walks the cards and buttons with the keyboard, starts the
// install, follows it, hears a failure and its reason, and finds "Launch Game".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/matches_regex.h"
#include "support/screen_reader_session.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test_support::wait_until;
using ::testing::Contains;
using ::testing::HasSubstr;

const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

constexpr const char* APPLICATION = "Vireth Installer";
constexpr const char* MISSING = "Some requirements are missing. Use the buttons above to install.";
constexpr const char* READY = "Setup Complete. Your Vireth client is ready to play!";

void collect(const json& node, const std::function<bool(const json&)>& wanted,
             std::vector<json>& found) {
    if (wanted(node)) {
        found.push_back(node);
    }
    for (const json& child : node.value("children", json::array())) {
        collect(child, wanted, found);
    }
}

std::vector<json> nodes_where(const json& tree, const std::function<bool(const json&)>& wanted) {
    std::vector<json> found;
    if (tree.is_object()) {
        collect(tree, wanted, found);
    }
    return found;
}

std::vector<json> with_role(const json& tree, const std::string& role) {
    return nodes_where(tree, [&](const json& node) { return node["role"] == role; });
}

bool has_state(const json& node, const std::string& state) {
    const auto& states = node["states"];
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool is_showing_named(const json& node, const std::string& role, const std::string& name) {
    return node["role"] == role && node["name"] == name && has_state(node, "showing");
}

class ScreenReaderRoad : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        if (!_session) {
            GTEST_SKIP() << "an Orca of this user's already runs, and is left alone";
        }
        if (std::string(VIRETH_DEMO_ARCHIVES_DIR).empty()) {
            GTEST_SKIP() << "the demo archives need the mingw-w64 compiler, which is absent";
        }
        _game = _temp.path() / "Vireth Game";
        fs::create_directories(_game);
        fs::copy_file(VIRETH_INSTALLER_EXE, _game / "vireth-installer");
        const fs::path served = test_support::HttpsTestServer::get().serve_dir() / "installers";
        fs::create_directories(served);
        for (const char* archive : {"vcredist.zip", "directx.zip", "virethclient.zip"}) {
            fs::copy_file(fs::path(VIRETH_DEMO_ARCHIVES_DIR) / archive, served / archive,
                          fs::copy_options::overwrite_existing);
        }
    }

    // `folder` on the local server holds the archives, or nothing.
    void write_config(const std::string& folder) const {
        const std::string server =
            "https://127.0.0.1:" + std::to_string(test_support::HttpsTestServer::get().port()) +
            "/" + folder + "/";
        json dlls = json::array();
        // Wine ships the DirectX DLLs as built-ins; the demo's own DLL is what its archive
        // installs, so DirectX is missing until then.
        dlls.push_back("vireth_demo_d3d9.dll");
        test_support::write_file(
            _game / "config.json",
            json{{"require_admin", false},
                 {"vcredist_zip_url", server + "vcredist.zip"},
                 {"directx_zip_url", server + "directx.zip"},
                 // Slow enough for its step to be heard.
                 {"client_download_url", server + "virethclient.zip?rate=16000"},
                 {"directx_dlls", dlls}}
                .dump());
    }

    void start_installer() {
        std::vector<std::string> environment = _session->environment();
        environment.push_back("SSL_CERT_FILE=" +
                              test_support::HttpsTestServer::get().ca_file().string());
        environment.push_back("QT_SCALE_FACTOR=" + std::to_string(GetParam()));
        environment.push_back(std::string("WINEPREFIX=") + std::getenv("WINEPREFIX"));
        _installer.emplace(std::vector<std::string>{(_game / "vireth-installer").string()},
                           environment, _temp.path() / "installer.out", _game);
        _session->listen_to(APPLICATION);
        _window = _session->display().window_titled(APPLICATION, 60s).value_or("");
        ASSERT_FALSE(_window.empty()) << "the window never showed";
        // No window manager here: the new window is given the keyboard as one would give it.
        ASSERT_TRUE(_session->display().focus(_window));
    }

    bool heard(const std::string& text, std::chrono::seconds timeout = 120s) const {
        return wait_until(
            [&] {
                const auto lines = _session->spoken();
                return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                    return line.find(text) != std::string::npos;
                });
            },
            timeout);
    }
    std::string spoken_text() const {
        std::string text;
        for (const std::string& line : _session->spoken()) {
            text += "\n  " + line;
        }
        return text;
    }
    void press(const std::string& keys) const {
        ASSERT_TRUE(_session->display().press(_window, keys)) << keys;
        std::this_thread::sleep_for(700ms);  // for Orca to read what the keys reached
    }
    // The first node the wanted test finds in the tree, waiting for it up to `timeout`.
    json find_in_tree(const std::function<bool(const json&)>& wanted,
                      std::chrono::seconds timeout = 60s) const {
        json found;
        wait_until(
            [&] {
                const auto nodes = nodes_where(_session->tree(APPLICATION), wanted);
                if (!nodes.empty()) {
                    found = nodes.front();
                }
                return !nodes.empty();
            },
            timeout);
        return found;
    }
    std::vector<std::string> logged() const {
        return test_support::log_messages(_game / "Vireth_Installer.log");
    }

    test_support::TempDir _temp;
    fs::path _game;
    // None where another Orca of this user runs.
    std::unique_ptr<test_support::ScreenReaderSession> _session =
        test_support::another_orca_runs() ? nullptr
                                          : std::make_unique<test_support::ScreenReaderSession>();
    std::optional<test_support::BackgroundProgram> _installer;
    std::string _window;
};

TEST_P(ScreenReaderRoad, APlayerHearsWhatIsMissingInstallsItAndFindsLaunchGame) {
    write_config("installers");
    start_installer();
    ASSERT_TRUE(heard(MISSING)) << spoken_text();

    // The cards: one list of four items, each read whole, without its pieces listed again;
    // nothing a screen reader could only call a "layered pane".
    const json tree = _session->tree(APPLICATION);
    const auto lists = with_role(tree, "list");
    ASSERT_EQ(lists.size(), 1U);
    EXPECT_EQ(lists[0]["name"], "System Requirements");
    ASSERT_EQ(lists[0]["children"].size(), 4U);
    for (const json& card : lists[0]["children"]) {
        EXPECT_EQ(card["role"], "list item");
        EXPECT_TRUE(has_state(card, "focusable")) << card["name"];
        EXPECT_TRUE(card["children"].empty()) << card["name"];
    }
    EXPECT_EQ(lists[0]["children"][3]["name"], "Game Files (main.exe)");
    // The download's size follows once the server has said it, which may be after the tree was
    // read.
    EXPECT_THAT(lists[0]["children"][3]["description"].get<std::string>(),
                test_support::MatchesRegex(
                    "Missing\\. main\\.exe not found(\\. Download: [0-9]+(\\.[0-9])? "
                    "(bytes|KB|MB|GB))?"));
    EXPECT_TRUE(with_role(tree, "layered pane").empty());
    EXPECT_TRUE(with_role(tree, "image").empty()) << "the cards' icons say nothing";
    const auto buttons = with_role(tree, "push button");
    EXPECT_THAT(buttons, Contains(::testing::Truly([](const json& button) {
                    return button["name"] == "Auto Install All";
                })));
    for (const json& button : buttons) {
        EXPECT_EQ(button["name"].get<std::string>().find("\u26A1"), std::string::npos);
    }

    // The keyboard: back from "Auto Install All" to the last card, up the list by arrow.
    ASSERT_TRUE(heard("Auto Install All push button")) << spoken_text();
    press("shift+Tab");
    EXPECT_TRUE(heard("Game Files (main.exe)", 10s)) << spoken_text();
    EXPECT_TRUE(heard("Missing. main.exe not found", 10s)) << spoken_text();
    press("Up");
    EXPECT_TRUE(heard("DirectX 9 Runtime", 10s)) << spoken_text();
    press("Tab Tab");
    const std::size_t before_install = _session->events().size();
    press("Return");

    // The install is followed on its progress bar, named for its step; the news is heard
    // whatever has the focus, and the ready page ends it with "Launch Game" focused.
    const json bar = find_in_tree(
        [](const json& node) {
            return is_showing_named(node, "progress bar", "Downloading game client") &&
                   has_state(node, "focused");
        },
        120s);
    EXPECT_FALSE(bar.is_null()) << "no focused bar named for the download in the tree";
    ASSERT_TRUE(heard(READY, 300s)) << spoken_text();
    EXPECT_TRUE(heard("Downloading game client", 1s)) << spoken_text();
    const json launch = find_in_tree([](const json& node) {
        return is_showing_named(node, "push button", "Launch Game") && has_state(node, "focused");
    });
    EXPECT_FALSE(launch.is_null()) << "no focused \"Launch Game\" in the tree";
    EXPECT_TRUE(heard("Launch Game push button", 10s)) << spoken_text();

    std::vector<std::string> focused;
    const auto events = _session->events();
    for (std::size_t index = before_install; index < events.size(); ++index) {
        if (events[index]["type"] == "object:state-changed:focused" &&
            events[index]["detail1"] == 1) {
            focused.push_back(events[index]["role"].get<std::string>() + " " +
                              events[index]["name"].get<std::string>());
        }
    }
    ASSERT_FALSE(focused.empty());
    EXPECT_THAT(focused.front(), HasSubstr("progress bar")) << ::testing::PrintToString(focused);
    EXPECT_EQ(focused.back(), "push button Launch Game") << ::testing::PrintToString(focused);
    for (std::size_t index = 0; index + 1 < focused.size(); ++index) {
        EXPECT_THAT(focused[index], HasSubstr("progress bar"))
            << "the focus walked during the install: " << ::testing::PrintToString(focused);
    }
}

TEST_P(ScreenReaderRoad, AFailedInstallIsHeardWithItsReason) {
    write_config("nothing-here");
    start_installer();
    ASSERT_TRUE(heard(MISSING)) << spoken_text();
    ASSERT_TRUE(heard("Auto Install All push button")) << spoken_text();
    press("Return");
    EXPECT_TRUE(heard("failed: ", 300s)) << spoken_text();
    EXPECT_TRUE(heard("Log: ", 1s)) << spoken_text();
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreenReaderRoad, ::testing::Values(1.0, 2.0),
                         [](const ::testing::TestParamInfo<double>& scale) {
                             return scale.param == 1.0 ? std::string("At100Percent")
                                                       : std::string("At200Percent");
                         });

}  // namespace
}  // namespace vireth
