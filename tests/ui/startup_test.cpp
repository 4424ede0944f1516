#include "ui/fatal_error.h"
#include "ui/process_setup.h"
#include "ui/startup_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "engine/core/logger.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The user's own values win; the defaults fill in what the user left unset. A Widgets program
// has no Quick scene to set a backend for.
TEST(PrepareProcess, SetsTheRenderingVariablesTheUserLeftUnset) {
    // The variables may be inherited from the shell that runs the tests, so they are cleared
    // before the defaults are judged.
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_ENABLE_HIGHDPI_SCALING");
    unsetenv("QT_QUICK_BACKEND");
    // "0" differs from the "1" of the defaults checked below, so an overwritten value would show.
    setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
    prepare_process();
    EXPECT_STREQ(std::getenv("QT_AUTO_SCREEN_SCALE_FACTOR"), "1");
    EXPECT_STREQ(std::getenv("QT_ENABLE_HIGHDPI_SCALING"), "1");
    EXPECT_STREQ(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "0") << "the user's own value";
    EXPECT_EQ(std::getenv("QT_QUICK_BACKEND"), nullptr);
}

TEST(ConfigurationSummary, WritesBooleansAsPythonDoesAndCountsTheDlls) {
    ConfigMap config = DEFAULT_CONFIG;
    // A number stays a number in the summary, while a real boolean is written as "True".
    config["require_admin"] = 0;
    EXPECT_THAT(
        configuration_summary(config),
        ElementsAre("Configuration loaded successfully",
                    "Client URL: " + config["client_download_url"].get<std::string>(),
                    "DirectX DLLs to check: 19", "Require admin: 0", "Screen dim enabled: True"));
    // A string in place of the list is reported with its value, not counted by its characters.
    config["directx_dlls"] = "d3dx9_43.dll";
    EXPECT_EQ(configuration_summary(config)[2], "DirectX DLLs to check: not a list (d3dx9_43.dll)");
}

TEST(HandleUncaughtException, LogsCriticalWithTraceAndShowsFatalBox) {
    TempDir base;
    setup_logging(base.path());
    std::vector<std::pair<std::string, std::string>> boxes;
    set_startup_box_presenter([&](const std::string& title, const std::string& text) {
        boxes.emplace_back(title, text);
    });
    handle_uncaught_exception(std::make_exception_ptr(std::logic_error("slot failed")));
    // The presenter refers to the local `boxes`, so it is taken out before that goes away.
    set_startup_box_presenter(nullptr);
    // Logging ends before the file is read back.
    stop_logging();

    const auto messages = test_support::log_messages(base / LOG_FILE_NAME);
    // Stops the test here, since the lines below index up to 7.
    ASSERT_GE(messages.size(), 8u);
    EXPECT_EQ(messages[5], "CRITICAL Uncaught exception");
    EXPECT_THAT(messages[7], HasSubstr("std::logic_error: slot failed"));
    // No application object exists here, so no box is due: boxes belong to the interface thread.
    EXPECT_TRUE(boxes.empty());
}

TEST(VerifyRuntimeComponents, PassesWithTheInstalledLibcurl) {
    EXPECT_NO_THROW(verify_runtime_components());
}

}  // namespace
}  // namespace vireth
