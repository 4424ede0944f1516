/*
 * Gives a test a randomly named folder below the system's temporary folder for as long as the
 * object lives, with helpers that write and read whole files byte for byte.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace vireth::test_support {

class TempDir {
public:
    TempDir() {
        std::random_device seed;
        std::mt19937_64 generator(seed());
        _path =
            std::filesystem::temp_directory_path() / ("vireth-test-" + std::to_string(generator()));
        std::filesystem::create_directories(_path);
    }
    ~TempDir() {
        // Without the owner's write permission the folder's entries could not be removed, so it is
        // added back first. The error code keeps both calls from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::permissions(_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const {
        return _path / child;
    }

private:
    std::filesystem::path _path;
};

inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that does not exist reads as an empty string, not as an error.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

}  // namespace vireth::test_support
