// Configuration values whose type matters: a digest that is not one stops what relies on it,
// other keys of the wrong type fall back to their defaults with a warning naming the key.

#include "engine/core/config_values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/installer_settings.h"
#include "engine/core/ordered_json_reader.h"

namespace vireth {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct DigestCase {
    const char* label;
    nlohmann::ordered_json value;  // null here means: absent from the map
    // Decides alone whether the key is set at all. With it false, a null value is stored as a JSON
    // null, which has an error of its own.
    bool absent;
    const char* digest;
    const char* error;
};

// The cases keep pointers from its c_str(), so the string has to stay alive and unchanged until
// the last test has run.
const std::string DIGEST(64, 'a');

class DigestSettingTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestSettingTest, ReadsTheKeyOrNamesItsFault) {
    const DigestCase& c = GetParam();
    ConfigMap config = DEFAULT_CONFIG;
    if (!c.absent) {
        config["client_zip_sha256"] = c.value;
    }
    const DigestSetting setting = digest_setting(config, "client_zip_sha256");
    EXPECT_EQ(setting.digest, c.digest);
    EXPECT_EQ(setting.error, c.error);
}

// Surrounding blanks are cut off and capitals made small before the digest is given back. "abc"
// has only hexadecimal digits and fails by its length; 63 times 'a' plus "g" has the right length
// and fails by its last character. An empty text counts like an absent key.
INSTANTIATE_TEST_SUITE_P(
    Values, DigestSettingTest,
    ::testing::Values(
        DigestCase{"Absent", nullptr, true, "", ""}, DigestCase{"EmptyText", "", false, "", ""},
        DigestCase{"Lower", DIGEST, false, DIGEST.c_str(), ""},
        DigestCase{"UpperWithBlanks", " " + std::string(64, 'A') + "\n", false, DIGEST.c_str(), ""},
        DigestCase{"Number", 12345, false, "",
                   "Invalid client_zip_sha256: a number where a SHA-256 digest of 64 "
                   "hexadecimal digits is expected"},
        DigestCase{"Null", nullptr, false, "",
                   "Invalid client_zip_sha256: null where a SHA-256 digest of 64 hexadecimal "
                   "digits is expected"},
        DigestCase{"List", nlohmann::ordered_json::array({DIGEST}), false, "",
                   "Invalid client_zip_sha256: a list where a SHA-256 digest of 64 hexadecimal "
                   "digits is expected"},
        DigestCase{"TooShort", "abc", false, "",
                   "Invalid client_zip_sha256: a text of 3 characters where a SHA-256 digest of "
                   "64 hexadecimal digits is expected"},
        DigestCase{"NotHex", std::string(63, 'a') + "g", false, "",
                   "Invalid client_zip_sha256: a text of 64 characters where a SHA-256 digest "
                   "of 64 hexadecimal digits is expected"}),
    [](const auto& test) { return std::string(test.param.label); });

// ElementsAre demands these four warnings, in this order and no others, so require_admin passes
// without one although it holds a text.
TEST(ConfigTypeWarnings, NameEachKeyOfTheWrongTypeAndWhatIsUsed) {
    EXPECT_THAT(config_type_warnings(DEFAULT_CONFIG), IsEmpty());
    ConfigMap config = DEFAULT_CONFIG;
    config["client_download_url"] = 7;
    config["vcredist_folder_name"] = nullptr;
    config["directx_dlls"] = "d3dx9_43.dll";
    config["require_admin"] = "yes";  // a flag: every type has a meaning
    // A digest has no default to fall back to, so false is reported as a fault and not taken for
    // an absent digest.
    config["directx_zip_sha256"] = false;
    EXPECT_THAT(
        config_type_warnings(config),
        ElementsAre("Configuration key client_download_url is a number, not a text; using the "
                    "default '" +
                        DEFAULT_CONFIG["client_download_url"].get<std::string>() + "'",
                    "Configuration key vcredist_folder_name is null, not a text; using the "
                    "default 'vcredist'",
                    "Configuration key directx_dlls is a text, not a list of names; using the "
                    "default list",
                    "Invalid directx_zip_sha256: a boolean where a SHA-256 digest of 64 "
                    "hexadecimal digits is expected; what relies on it fails until it is "
                    "mended"));
    // The readers have to do what the warnings say: the number 7 gives way to the default address
    // and the text in directx_dlls to the 19 default names.
    EXPECT_EQ(config_text(config, "client_download_url"),
              DEFAULT_CONFIG["client_download_url"].get<std::string>());
    EXPECT_EQ(directx_dll_names(config).size(), 19u);
}

// The type has to fit as well as the range: 2.5 is not rounded, the text "3" is not converted and
// true does not count as 1. An absent key gives 5 without a warning, whereas a null that was
// written gives 5 with one.
TEST(DownloadAttempts, AWholeNumberFromOneToAHundredElseTheDefaultWithAWarning) {
    const struct {
        nlohmann::ordered_json value;
        int attempts;
        bool warned;
    } cases[] = {{1, 1, false},      {12, 12, false}, {100, 100, false}, {0, 5, true},
                 {-3, 5, true},      {101, 5, true},  {2.5, 5, true},    {"3", 5, true},
                 {nullptr, 5, true}, {true, 5, true}};
    EXPECT_EQ(download_attempts(DEFAULT_CONFIG), 5);
    for (const auto& item : cases) {
        ConfigMap config = DEFAULT_CONFIG;
        config["download_attempts"] = item.value;
        EXPECT_EQ(download_attempts(config), item.attempts) << item.value;
        EXPECT_EQ(config_type_warnings(config).size(), item.warned ? 1u : 0u) << item.value;
    }
}

TEST(DownloadRateLimit, ANumberOrATextWithKOrMElseNoLimitWithAWarning) {
    const struct {
        nlohmann::ordered_json value;
        std::int64_t rate;
        bool warned;
    } cases[] = {{0, 0, false},
                 {65536, 65536, false},
                 {"512K", 512 * 1024, false},
                 {"2M", 2 * 1024 * 1024, false},
                 {"2m", 2 * 1024 * 1024, false},
                 {" 100k ", 100 * 1024, false},
                 {"300", 300, false},
                 {"0", 0, false},
                 {-1, 0, true},
                 {1.5, 0, true},
                 {"fast", 0, true},
                 {"2 MB", 0, true},
                 {"", 0, true},
                 {"-5K", 0, true},
                 {nullptr, 0, true},
                 {true, 0, true},
                 {nlohmann::ordered_json::array({1}), 0, true}};
    EXPECT_EQ(download_rate_limit(DEFAULT_CONFIG), 0) << "absent: no limit";
    for (const auto& item : cases) {
        ConfigMap config = DEFAULT_CONFIG;
        config["download_rate_limit"] = item.value;
        EXPECT_EQ(download_rate_limit(config), item.rate) << item.value;
        const auto warnings = config_type_warnings(config);
        ASSERT_EQ(warnings.size(), item.warned ? 1u : 0u) << item.value;
        if (item.warned) {
            EXPECT_THAT(warnings.front(), StartsWith("Configuration key download_rate_limit is "));
            EXPECT_THAT(warnings.front(), HasSubstr("it is ignored and downloads are not limited"));
        }
        EXPECT_THAT(unknown_key_warnings(config), IsEmpty()) << "a key the installer knows";
        EXPECT_EQ(read_settings(config).download_rate_limit, item.rate) << item.value;
    }
    ConfigMap config = DEFAULT_CONFIG;
    config["download_rate_limit"] = "fast";
    EXPECT_THAT(config_type_warnings(config),
                ElementsAre("Configuration key download_rate_limit is the text 'fast', not a rate "
                            "in bytes a second (a whole number, or one with K or M such as 512K "
                            "or 2M); it is ignored and downloads are not limited"));
}

TEST(MirrorAddresses, TakeTheHttpsAddressesOfAListOnceEachAndNameTheRest) {
    const struct {
        const char* label;
        nlohmann::ordered_json value;
        std::vector<std::string> addresses;
        std::vector<std::string> warnings;
    } cases[] = {
        {"TwoMirrors",
         {"https://m1.example/c.zip", "HTTPS://m2.example/c.zip"},
         {"https://m1.example/c.zip", "HTTPS://m2.example/c.zip"},
         {}},
        {"Empty", nlohmann::ordered_json::array(), {}, {}},
        {"GivenTwice",
         {"https://m1.example/c.zip", "https://m1.example/c.zip"},
         {"https://m1.example/c.zip"},
         {}},
        {"BadEntriesSkipped",
         {"http://m1.example/c.zip", 7, "https://m2.example/c.zip", "https://", "ftp://x",
          "https://m3.example/a b.zip", nullptr},
         {"https://m2.example/c.zip"},
         {"Configuration key client_download_mirrors holds 'http://m1.example/c.zip', which is "
          "not an https address; it is skipped",
          "Configuration key client_download_mirrors holds a number among its addresses; it is "
          "skipped",
          "Configuration key client_download_mirrors holds 'https://', which is not an https "
          "address; it is skipped",
          "Configuration key client_download_mirrors holds 'ftp://x', which is not an https "
          "address; it is skipped",
          "Configuration key client_download_mirrors holds 'https://m3.example/a b.zip', which is "
          "not an https address; it is skipped",
          "Configuration key client_download_mirrors holds null among its addresses; it is "
          "skipped"}},
        {"ATextNotAList",
         "https://m1.example/c.zip",
         {},
         {"Configuration key client_download_mirrors is a text, not a list of https addresses; "
          "no mirrors are used"}},
    };
    EXPECT_THAT(mirror_addresses(DEFAULT_CONFIG, "client_download_mirrors"), IsEmpty());
    for (const auto& item : cases) {
        ConfigMap config = DEFAULT_CONFIG;
        config["client_download_mirrors"] = item.value;
        EXPECT_EQ(mirror_addresses(config, "client_download_mirrors"), item.addresses)
            << item.label;
        EXPECT_EQ(config_type_warnings(config), item.warnings) << item.label;
        EXPECT_THAT(unknown_key_warnings(config), IsEmpty()) << "a key the installer knows";
    }
}

TEST(DirectxDllNames, TakeTheTextsOfAList) {
    ConfigMap config = DEFAULT_CONFIG;
    // One wrong entry costs only itself: the names around it are used, and the default list does
    // not step in.
    config["directx_dlls"] = nlohmann::ordered_json::array({"a.dll", 3, "b.dll"});
    EXPECT_THAT(directx_dll_names(config), ElementsAre("a.dll", "b.dll"));
    EXPECT_THAT(config_type_warnings(config),
                ElementsAre("Configuration key directx_dlls holds a number among its names; it "
                            "is skipped"));
}

// The reader that keeps members in the text's order, as the library's own ordered reader does,
// in time linear in the text.
TEST(OrderedJsonReader, KeepsTheTextsOrderAndTheLastValueOfARepeatedKey) {
    // The second "z" replaces the value but not the place, so z comes out first with 2.
    const auto value = parse_ordered_json(
        R"({"z": 1, "a": {"y": [1, {"k": null}], "b": true}, "z": 2, "m": "text", "e": [],
            "o": {}})");
    EXPECT_EQ(value.dump(),
              R"({"z":2,"a":{"y":[1,{"k":null}],"b":true},"m":"text","e":[],"o":{}})");
    EXPECT_EQ(parse_ordered_json("[1, 2.5, -3, \"x\"]").dump(), R"([1,2.5,-3,"x"])");
    EXPECT_EQ(parse_ordered_json("17"), 17);
}

TEST(OrderedJsonReader, RefusesWhatTheLibraryRefuses) {
    for (const char* text : {"{", "{\"a\": 1,}", "[1e400]", "", "{\"a\" 1}"}) {
        EXPECT_THROW(parse_ordered_json(text), nlohmann::json::exception) << text;
    }
}

// An ordered_json finds a key by walking through its members, so one search per added member would
// take about 200,000 * 200,000 / 2, or 20 billion, comparisons. The size makes such a quadratic
// overlay show up as a test that hardly ends.
TEST(OrderedJsonReader, ManyMembersAllArrive) {
    std::string text = "{";
    for (int i = 0; i < 200000; ++i) {
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += ",\"k7\":\"again\"}";
    nlohmann::ordered_json target = {{"k5", "default"}, {"first", true}};
    overlay_members(target, parse_ordered_json(text));
    // k0 to k199999 are 200,000 keys; k5 is already in the target and k7 only repeats, so "first"
    // adds the one more.
    ASSERT_EQ(target.size(), 200001u);
    EXPECT_EQ(target.begin().key(), "k5");
    EXPECT_EQ(target["k5"], 5);
    EXPECT_EQ(target["k7"], "again");
    EXPECT_EQ((++target.begin()).key(), "first");
}

}  // namespace
}  // namespace vireth
