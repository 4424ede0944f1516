#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vireth::platform {
namespace {

TEST(ExecutablePath, IsAbsoluteAndNamesThisTestProgram) {
    const std::filesystem::path path = executable_path();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(path.stem().string().rfind("platform_tests", 0), 0u) << path;
    EXPECT_EQ(path, std::filesystem::canonical(path)) << "links are resolved";
}

TEST(ProcessArguments, StartWithTheProgram) {
    const auto arguments = process_arguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments.front().find("platform_tests"), std::string::npos);
}

TEST(EnvironmentVariable, OverwritesAnEarlierValue) {
    set_environment_variable("VIRETH_PLATFORM_TEST", "first");
    set_environment_variable("VIRETH_PLATFORM_TEST", "software");
    const char* value = std::getenv("VIRETH_PLATFORM_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "software");
}

TEST(DpiAwareness, NeverFails) {
    const DpiAwareness result = make_process_dpi_aware();
#ifdef _WIN32
    EXPECT_NE(result, DpiAwareness::UNAVAILABLE);
#else
    EXPECT_EQ(result, DpiAwareness::UNAVAILABLE);
#endif
}

}  // namespace
}  // namespace vireth::platform
