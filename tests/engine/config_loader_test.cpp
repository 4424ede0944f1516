#include "engine/core/config_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/captured_stdout.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::CapturedStdout;
using test_support::TempDir;
using test_support::write_file;

// The order is compared as well as the names, because the map keeps its insertion order and a
// loaded file is laid over it in place.
TEST(ConfigDefaults, HoldNineKeysInTableOrder) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : DEFAULT_CONFIG.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "require_admin", "enable_screen_dim", "client_download_url",
                        "directx_zip_url", "vcredist_zip_url", "directx_folder_name",
                        "vcredist_folder_name", "required_arch", "directx_dlls"}));
    EXPECT_EQ(DEFAULT_CONFIG["directx_dlls"].size(), 19u);
    EXPECT_EQ(DEFAULT_CONFIG["directx_dlls"].front(), "d3dx9_29.dll");
    EXPECT_EQ(DEFAULT_CONFIG["directx_dlls"].back(), "xaudio2_7.dll");
    const std::string client = DEFAULT_CONFIG["client_download_url"];
    EXPECT_EQ(client.rfind("https://", 0), 0u);
    EXPECT_NE(client.find("/installers/virethclient.zip"), std::string::npos);
}

TEST(LoadConfig, MissingFileGivesDefaultsSilently) {
    TempDir base;
    CapturedStdout out;
    EXPECT_EQ(load_config(base.path()), DEFAULT_CONFIG);
    EXPECT_EQ(out.text(), "");
}

// A known key keeps the place it has in the defaults and takes the file's value; an unknown key is
// added behind the nine, in the file's order. So directx_dlls stays at index 8 while extra, first
// in the file, comes to index 9 and other to 10: 9 + 2 = 11 keys.
TEST(LoadConfig, FileMembersReplaceDefaultsWholeAndKeepOrder) {
    TempDir base;
    write_file(base / "config.json",
               R"({"extra": 1, "directx_dlls": ["a.dll", "b.dll"], "require_admin": false,
                   "require_admin": 0, "other": {"x": 1}})");
    CapturedStdout out;
    const ConfigMap config = load_config(base.path());
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(config["directx_dlls"], ConfigMap::array({"a.dll", "b.dll"}));
    EXPECT_EQ(config["require_admin"], 0) << "a key given twice keeps its last value";
    std::vector<std::string> keys;
    for (const auto& [key, value] : config.items()) {
        keys.push_back(key);
    }
    ASSERT_EQ(keys.size(), 11u);
    EXPECT_EQ(keys.front(), "require_admin");
    EXPECT_EQ(keys[8], "directx_dlls");
    EXPECT_EQ(keys[9], "extra");
    EXPECT_EQ(keys[10], "other");
}

TEST(LoadConfig, EachLoadIsAFreshCopy) {
    TempDir base;
    ConfigMap first = load_config(base.path());
    // Changing one result must reach neither the shared defaults nor a later load.
    first["require_admin"] = false;
    EXPECT_EQ(load_config(base.path())["require_admin"], true);
    EXPECT_EQ(DEFAULT_CONFIG["require_admin"], true);
}

struct UnusableCase {
    const char* name;
    std::string content;  // written as config.json unless `as_folder`
    bool as_folder = false;
};

class UnusableConfig : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableConfig, PrintsTwoWarningLinesAndGivesDefaults) {
    TempDir base;
    if (GetParam().as_folder) {
        std::filesystem::create_directories(base / "config.json");
    } else {
        write_file(base / "config.json", GetParam().content);
    }
    CapturedStdout out;
    EXPECT_EQ(load_config(base.path()), DEFAULT_CONFIG);
    const std::string text = out.text();
    EXPECT_EQ(text.rfind("Warning: Failed to load config.json: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nUsing default configuration\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    // The same reason for the log and the window, without the parser's tag.
    const std::string problem = config_file_problem(base.path());
    EXPECT_EQ(problem.rfind("config.json could not be used: ", 0), 0u) << problem;
    EXPECT_THAT(problem, ::testing::EndsWith("; the defaults apply"));
    EXPECT_THAT(problem, ::testing::Not(::testing::HasSubstr("[json.exception")));
}

// A syntax error is named by its line and column, for the one who mends the file.
TEST(LoadConfig, AnUnusableFileIsReportedWithItsLineAndColumn) {
    TempDir base;
    write_file(base / "config.json", "{\n  \"require_admin\": false,\n}\n");
    CapturedStdout out;
    const LoadedConfig loaded = load_config_reporting(base.path());
    EXPECT_EQ(loaded.config, DEFAULT_CONFIG);
    EXPECT_THAT(loaded.file_problem,
                ::testing::StartsWith("config.json could not be used: parse error at line 3, "
                                      "column 1: syntax error while parsing object key"));
    EXPECT_NE(out.text().find("Using default configuration"), std::string::npos);

    write_file(base / "config.json", R"({"require_admin": false})");
    EXPECT_EQ(load_config_reporting(base.path()).file_problem, "");
    std::filesystem::remove(base / "config.json");
    EXPECT_EQ(config_file_problem(base.path()), "");
}

// Each content is unusable in its own way: 1e400 lies beyond the largest double, about 1.8e308,
// and the 100,000 nested lists must end as a warning, not as an exhausted stack. The folder case
// has a config.json that exists but cannot be read as a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableConfig,
    ::testing::Values(UnusableCase{"bom", "\xEF\xBB\xBF{\"require_admin\": false}"},
                      UnusableCase{"trailing_comma", R"({"require_admin": false,})"},
                      UnusableCase{"empty_file", ""},
                      UnusableCase{"truncated", R"({"require_admin": )"},
                      UnusableCase{"number_overflow", R"({"require_admin": 1e400})"},
                      UnusableCase{"nested_100000_levels", "{\"x\": " + std::string(100000, '[') +
                                                               std::string(100000, ']') + "}"},
                      UnusableCase{"folder", "", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LoadConfig, BracketsInsideTextDoNotCountAsNesting) {
    TempDir base;
    // A depth count that also counted brackets inside quotes would take this flat object for 1000
    // levels.
    const std::string brackets(1000, '[');
    write_file(base / "config.json", "{\"vcredist_folder_name\": \"" + brackets + "\"}");
    CapturedStdout out;
    EXPECT_EQ(load_config(base.path())["vcredist_folder_name"], brackets);
    EXPECT_EQ(out.text(), "");
}

TEST(LoadConfig, UnreadableFileGivesDefaults) {
    TempDir base;
    write_file(base / "config.json", R"({"require_admin": false})");
    std::filesystem::permissions(base / "config.json", std::filesystem::perms::none);
    // Tries to open the file instead of asking for the user, so any right that gets past the
    // permission bits skips the test.
    if (std::ifstream(base / "config.json").good()) {
        GTEST_SKIP() << "running with rights that read any file (root), so none is unreadable";
    }
    CapturedStdout out;
    EXPECT_EQ(load_config(base.path()), DEFAULT_CONFIG);
    EXPECT_NE(out.text().find("Using default configuration"), std::string::npos);
}

struct FatalCase {
    const char* name;
    std::string content;
};

class FatalConfig : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalConfig, ThrowsConfigErrorWithoutPrinting) {
    TempDir base;
    write_file(base / "config.json", GetParam().content);
    CapturedStdout out;
    EXPECT_THROW(load_config(base.path()), ConfigError);
    EXPECT_EQ(out.text(), "");
}

// Broken UTF-8 is fatal even where it is a syntax error as well. 0xC3 opens a two-byte character,
// but 0x28 is no continuation byte; 0xE9 stands where a key should begin.
INSTANTIATE_TEST_SUITE_P(Cases, FatalConfig,
                         ::testing::Values(FatalCase{"array", "[1]"}, FatalCase{"text", "\"x\""},
                                           FatalCase{"number", "3"}, FatalCase{"null", "null"},
                                           FatalCase{"boolean", "true"},
                                           FatalCase{"invalid_utf8", "{\"a\": \"\xC3\x28\"}"},
                                           FatalCase{"latin1_outside_string", "{\xE9}"}),
                         [](const auto& test) { return std::string(test.param.name); });

struct FlagCase {
    const char* name;
    nlohmann::ordered_json value;
    bool on;
};

class FlagRule : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagRule, DecidesAsTheValueSays) {
    ConfigMap config = ConfigMap::object();
    config["enable_test_overrides"] = GetParam().value;
    EXPECT_EQ(is_flag_on(config, "enable_test_overrides"), GetParam().on);
}

// A number is on unless it is zero; a text, list or object is on unless it is empty, whatever it
// contains. So the text "false" and the list [0] are on, while null is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagRule,
    ::testing::Values(FlagCase{"zero", 0, false}, FlagCase{"one", 1, true},
                      FlagCase{"negative", -2, true}, FlagCase{"fraction", 0.5, true},
                      FlagCase{"zero_float", 0.0, false}, FlagCase{"empty_text", "", false},
                      FlagCase{"text", "x", true}, FlagCase{"false_text", "false", true},
                      FlagCase{"empty_list", nlohmann::ordered_json::array(), false},
                      FlagCase{"list", nlohmann::ordered_json::array({0}), true},
                      FlagCase{"empty_object", nlohmann::ordered_json::object(), false},
                      FlagCase{"object", nlohmann::ordered_json{{"a", 1}}, true},
                      FlagCase{"null", nullptr, false}, FlagCase{"true", true, true},
                      FlagCase{"false", false, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FlagRule, AbsentKeyIsOff) {
    EXPECT_FALSE(is_flag_on(DEFAULT_CONFIG, "enable_test_overrides"));
    EXPECT_TRUE(is_flag_on(DEFAULT_CONFIG, "require_admin"));
}

TEST(ConfigText, FallsBackWhenAbsentOrNotText) {
    ConfigMap config = DEFAULT_CONFIG;
    config["vcredist_folder_name"] = 5;
    // The fallback "x" differs from the expected "directx", which shows that a text present in the
    // map wins over it.
    EXPECT_EQ(config_text(config, "directx_folder_name", "x"), "directx");
    EXPECT_EQ(config_text(config, "vcredist_folder_name", "vcredist"), "vcredist");
    EXPECT_EQ(config_text(config, "absent", "fallback"), "fallback");
}

}  // namespace
}  // namespace vireth
