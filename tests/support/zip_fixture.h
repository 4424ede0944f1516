#pragma once
// Test archives built at test time by make_zip.py from a JSON recipe (see that script for
// the recipe's fields), so each test states the archive it needs next to its checks.

#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/test_support_dir.h"

namespace vireth::test_support {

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

}  // namespace vireth::test_support
