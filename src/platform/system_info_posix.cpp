// The system's description, Wine's version and the user's own folder on Linux, where Wine plays
// Windows.

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "platform/platform.h"
#include "platform/posix_process.h"

namespace vireth::platform {

namespace {

// Counted from just after the child is started. When it runs out, wine_version gives up and
// returns an empty string.
constexpr std::chrono::seconds WINE_VERSION_TIME_LIMIT{10};

std::filesystem::path home_folder() {
    return posix::environment_text("HOME");
}

// A non-empty WINEPREFIX is used as it stands; otherwise, with HOME=/home/u, the result is
// /home/u/.wine.
std::filesystem::path configured_wine_prefix() {
    const std::string configured = posix::environment_text("WINEPREFIX");
    return configured.empty() ? home_folder() / ".wine" : std::filesystem::path(configured);
}

}  // namespace

std::string system_description() {
    utsname names{};
    // The name fields are read only when uname returns 0, giving for example "Linux 6.1.0 x86_64".
    std::string text = ::uname(&names) == 0
                           ? std::string(names.sysname) + " " + names.release + " " + names.machine
                           : std::string("an unknown POSIX system");
    return text + ", Wine prefix " + configured_wine_prefix().string();
}

std::string wine_version(const StopRequested& stop_requested) {
    const auto wine = posix::find_on_path("wine");
    if (!wine) {
        return {};
    }
    // The child writes version.txt in here and it is read back below, so the folder has to stay in
    // scope until then.
    const posix::ScratchFolder scratch;
    posix::SpawnRequest request;
    request.arguments = {wine->string(), "--version"};
    request.stdout_path = scratch.path() / "version.txt";
    const pid_t pid = posix::spawn(std::move(request));
    if (pid < 0) {
        return {};
    }
    const posix::WaitOutcome outcome = posix::wait_for_child(
        pid, std::chrono::steady_clock::now() + WINE_VERSION_TIME_LIMIT, stop_requested);
    if (!outcome.ended) {
        // The child may still be running here; without the kill and reap it could outlive this
        // call or be left as a zombie.
        posix::kill_and_reap(pid);
        return {};
    }
    std::string version = posix::read_whole(scratch.path() / "version.txt");
    // Only line ends at the back are cut, so "wine-9.0\n" becomes "wine-9.0".
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) {
        version.pop_back();
    }
    return version;
}

std::filesystem::path user_state_folder() {
    const std::string state_home = posix::environment_text("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, since it would make the folder depend on the current
    // directory.
    if (!state_home.empty() && std::filesystem::path(state_home).is_absolute()) {
        return std::filesystem::path(state_home) / "vireth";
    }
    return home_folder() / ".local" / "state" / "vireth";
}

}  // namespace vireth::platform
