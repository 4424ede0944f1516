// libFuzzer target for load_config: each input becomes config.json in a scratch folder. A
// ConfigError is a documented outcome; any other exception, a crash or a sanitizer report is
// a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "engine/core/config_loader.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vireth-fuzz-config-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return fs::path(pattern);
    }();
    // Registered once the folder exists, so it runs before the path's own destructor.
    [[maybe_unused]] static const int registered = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch_folder(), ignored);
    });
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& folder = scratch_folder();
    {
        std::ofstream out(folder / "config.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const vireth::ConfigMap config = vireth::load_config(folder);
        if (!config.is_object()) {
            std::fprintf(stderr, "load_config returned a %s\n", config.type_name());
            std::abort();
        }
        // Every reader of the map must cope with whatever the file put there.
        for (const auto& [key, value] : config.items()) {
            (void)vireth::is_flag_on(value);
            (void)vireth::config_text(config, key, "fallback");
        }
    } catch (const vireth::ConfigError&) {
    }
    return 0;
}
