#pragma once
// Wine prefixes made of plain files, and a Wine that never answers. The installer reads a
// prefix's state from its files (the registry's head, the system folder, ownership), so these
// show it every state without running Wine; the unresponsive `wine` plays a hung wineserver for
// the time limits and stops of the Wine calls. POSIX only.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace vireth::test_support {

// The files by which the installer knows a prefix: the registry ("#arch=win64" or "win32" in
// its head, as Wine writes it), the system folder, and the Z: drive that maps the file system.
inline void write_file_prefix(const std::filesystem::path& prefix, const std::string& arch) {
    write_file(prefix / "system.reg",
               "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=" +
                   arch + "\n");
    write_file(prefix / "user.reg", "WINE REGISTRY Version 2\n\n#arch=" + arch + "\n");
    write_file(prefix / "userdef.reg", "WINE REGISTRY Version 2\n\n#arch=" + arch + "\n");
    std::filesystem::create_directories(prefix / "drive_c" / "windows" / "system32");
    std::filesystem::create_directories(prefix / "dosdevices");
    std::filesystem::create_directory_symlink("/", prefix / "dosdevices" / "z:");
}

// A `wine` first on the PATH that records its process id and then sleeps for ten minutes, with
// a 64-bit prefix of plain files as WINEPREFIX; both for the object's lifetime.
class UnresponsiveWine {
public:
    UnresponsiveWine() {
        const std::filesystem::path wine = _dir / "bin" / "wine";
        write_file(wine,
                   "#!/bin/sh\necho $$ >> '" + (_dir / "started").string() + "'\nexec sleep 600\n");
        std::filesystem::permissions(wine, std::filesystem::perms::owner_all);
        write_file_prefix(prefix(), "win64");
    }

    std::filesystem::path prefix() const { return _dir / "prefix"; }

    // The process ids of every `wine` started so far.
    std::vector<pid_t> started() const {
        std::vector<pid_t> ids;
        std::ifstream list(_dir / "started");
        for (pid_t id = 0; list >> id;) {
            ids.push_back(id);
        }
        return ids;
    }

    // Whether any of them still runs (a zombie does not count: it has ended).
    bool any_running() const {
        for (const pid_t id : started()) {
            std::ifstream status("/proc/" + std::to_string(id) + "/stat");
            std::string pid_field, name, state;
            if (status >> pid_field >> name >> state && state != "Z") {
                return true;
            }
        }
        return false;
    }

private:
    TempDir _dir;
    ScopedEnvironment _path{"PATH", (_dir / "bin").string() + ":" + std::getenv("PATH")};
    ScopedEnvironment _prefix{"WINEPREFIX", (_dir / "prefix").string()};
};

}  // namespace vireth::test_support
