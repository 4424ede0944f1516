#pragma once
// Test archives built at test time by make_zip.py from a JSON recipe (see that script for
// the recipe's fields), so each test states the archive it needs next to its checks.

#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include "support/linux_side.h"
#else
#include "support/process_runner.h"
#endif
#include "support/temp_dir.h"
#include "support/test_support_dir.h"

namespace vireth::test_support {

#ifdef _WIN32
// Under Wine the Linux side builds the archive (see linux_side.h), straight into `output`.
inline void make_zip(const std::filesystem::path& output, const nlohmann::json& recipe) {
    std::filesystem::create_directories(output.parent_path());
    LinuxSideConnection launcher(
        {{"command", "make-zip"}, {"recipe", recipe}, {"output", unix_path_of(output)}});
    const std::string answer = launcher.read_line();
    if (answer != "OK") {
        throw std::runtime_error("make_zip.py failed for " + output.string() + ": " + answer);
    }
}
#else
inline void make_zip(const std::filesystem::path& output, const nlohmann::json& recipe) {
    const std::filesystem::path recipe_path = output.string() + ".recipe.json";
    write_file(recipe_path, recipe.dump());
    const ProcessResult result =
        run_program("/usr/bin/env", {"python3", (test_support_dir() / "make_zip.py").string(),
                                     recipe_path.string(), output.string()});
    std::filesystem::remove(recipe_path);
    if (result.exit_code != 0) {
        throw std::runtime_error("make_zip.py failed for " + output.string());
    }
}
#endif

}  // namespace vireth::test_support
