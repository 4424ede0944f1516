// libFuzzer target for extract_zip: each input is taken as an archive and extracted into a
// fresh folder. Whether the extraction succeeds does not matter; what must hold for every
// input is that nothing lands outside that folder, so the scratch tree around it is walked
// after each run and the target aborts on anything it does not expect there.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "engine/transfer/downloader.h"

namespace {

namespace fs = std::filesystem;

// Deep enough that names climbing out of the target with "../" still land inside the scratch
// tree, where the walk sees them. The sibling shares the target's name as a prefix, so that a
// containment test comparing text rather than path elements would let entries through to it.
struct Scratch {
    fs::path root;
    fs::path archive;
    fs::path parent;
    fs::path target;
    fs::path sibling;
};

Scratch make_scratch() {
    std::string pattern = (fs::temp_directory_path() / "vireth-fuzz-zip-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    Scratch scratch;
    scratch.root = pattern;
    scratch.archive = scratch.root / "input.zip";
    scratch.parent = scratch.root / "a" / "b" / "c" / "d";
    scratch.target = scratch.parent / "target";
    scratch.sibling = scratch.parent / "target-sibling";
    return scratch;
}

void remove_scratch();

const Scratch& scratch() {
    static const Scratch instance = make_scratch();
    // Registered once the folder exists, so it runs before the object's own destructor.
    [[maybe_unused]] static const int registered = std::atexit(remove_scratch);
    return instance;
}

void remove_scratch() {
    std::error_code ignored;
    fs::remove_all(scratch().root, ignored);
}

[[noreturn]] void escaped(const fs::path& path, const char* why) {
    std::fprintf(stderr, "extract_zip wrote outside its target folder: %s (%s)\n", path.c_str(),
                 why);
    std::abort();
}

bool is_inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Everything below the root must be the archive, a folder on the way to the target, the
// (empty) sibling, or something inside the target that is not a link.
void check_scratch(const Scratch& s) {
    for (auto it = fs::recursive_directory_iterator(s.root);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (path == s.archive || path == s.target || path == s.sibling) {
            continue;
        }
        if (is_inside(path, s.target)) {
            if (it->is_symlink()) {
                escaped(path, "a link inside the target");
            }
            continue;
        }
        if (is_inside(s.target, path) && it->is_directory() && !it->is_symlink()) {
            continue;  // a folder on the way down to the target
        }
        escaped(path, "unexpected path");
    }
    if (!fs::is_empty(s.sibling)) {
        escaped(s.sibling, "sibling folder not empty");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& s = scratch();
    fs::remove_all(s.root / "a");
    fs::create_directories(s.target);
    fs::create_directories(s.sibling);
    {
        std::ofstream out(s.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Half of the runs extract into a folder that does not exist yet.
    if (size % 2 == 1) {
        fs::remove(s.target);
    }
    vireth::extract_zip(s.archive, s.target);
    check_scratch(s);
    return 0;
}
