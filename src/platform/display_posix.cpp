// Whether a display server will take the toolkit's connection, asked before the toolkit is,
// since the toolkit aborts the process without one.

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_process.h"

namespace vireth::platform {

namespace {

using posix::environment_text;

struct LibraryCloser {
    void operator()(void* library) const { ::dlclose(library); }
};
using UniqueLibrary = std::unique_ptr<void, LibraryCloser>;

class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int descriptor) : _descriptor(descriptor) {}
    ~UniqueDescriptor() {
        if (_descriptor >= 0) {
            ::close(_descriptor);
        }
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    int get() const { return _descriptor; }

private:
    int _descriptor;
};

// libxcb's words for why a connection failed (xcb_connection_has_error).
std::string xcb_failure_text(int error) {
    switch (error) {
        case 1:  // XCB_CONN_ERROR
            return "is not running or refused the connection (is this user allowed to use it? "
                   "XAUTHORITY, xhost)";
        case 5:  // XCB_CONN_CLOSED_PARSE_ERR
            return "is not a valid display name";
        case 6:  // XCB_CONN_CLOSED_INVALID_SCREEN
            return "has no such screen";
        default:
            return "refused the connection (xcb error " + std::to_string(error) + ")";
    }
}

// The toolkit's X11 plugin connects through libxcb, so the same library answers here. It is
// loaded only for this question: where it is missing, the plugin could not load either.
std::string x11_problem() {
    const std::string display = environment_text("DISPLAY");
    if (display.empty()) {
        return "DISPLAY is not set";
    }
    UniqueLibrary xcb(::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL));
    if (!xcb) {
        const char* error = ::dlerror();
        return std::string("the X11 client library cannot be loaded: ") +
               (error ? error : "libxcb.so.1");
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb.get(), "xcb_connect"));
    const auto has_error =
        reinterpret_cast<HasError>(::dlsym(xcb.get(), "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb.get(), "xcb_disconnect"));
    if (!connect || !has_error || !disconnect) {
        return "the X11 client library libxcb.so.1 lacks xcb_connect";
    }
    // Like the toolkit: the display named by DISPLAY, authorised through XAUTHORITY.
    void* connection = connect(nullptr, nullptr);
    const int error = has_error(connection);
    disconnect(connection);  // also frees a connection that failed
    return error == 0 ? std::string()
                      : "the X server at DISPLAY=" + display + " " + xcb_failure_text(error);
}

// A Wayland compositor listens on a local socket; one that accepts a connection is there.
std::string wayland_problem() {
    std::string name = environment_text("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";  // libwayland's own default
    }
    std::string socket_path = name;
    if (name.front() != '/') {
        const std::string runtime_dir = environment_text("XDG_RUNTIME_DIR");
        if (runtime_dir.empty()) {
            return "WAYLAND_DISPLAY=" + name + " needs XDG_RUNTIME_DIR, which is not set";
        }
        socket_path = runtime_dir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path) {
        return "the Wayland socket path " + socket_path + " is too long";
    }
    socket_path.copy(address.sun_path, socket_path.size());
    const UniqueDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return "no Wayland compositor answers at " + socket_path + " (" + std::strerror(errno) +
               ")";
    }
    return {};
}

// The platform plugins the toolkit will try, in its order, without their options.
std::vector<std::string> toolkit_platform_candidates() {
    std::vector<std::string> candidates;
    const std::string requested = environment_text("QT_QPA_PLATFORM");
    if (!requested.empty()) {
        std::size_t start = 0;
        while (start <= requested.size()) {
            std::size_t end = requested.find(';', start);
            if (end == std::string::npos) {
                end = requested.size();
            }
            const std::string entry = requested.substr(start, end - start);
            if (!entry.empty()) {
                candidates.push_back(entry.substr(0, entry.find(':')));
            }
            start = end + 1;
        }
        return candidates;
    }
    if (!environment_text("DISPLAY").empty()) {
        candidates.emplace_back("xcb");
    }
    if (!environment_text("WAYLAND_DISPLAY").empty() ||
        environment_text("XDG_SESSION_TYPE") == "wayland") {
        candidates.emplace_back("wayland");
    }
    return candidates;
}

}  // namespace

GraphicalSession probe_graphical_session() {
    const std::vector<std::string> candidates = toolkit_platform_candidates();
    if (candidates.empty()) {
        return {false, false, "neither DISPLAY nor WAYLAND_DISPLAY is set"};
    }
    std::string problems;
    bool wayland_answered = false;
    for (const std::string& candidate : candidates) {
        std::string problem;
        if (candidate.rfind("xcb", 0) == 0) {
            problem = x11_problem();
            if (problem.empty()) {
                return {true, false, {}};
            }
        } else if (candidate.rfind("wayland", 0) == 0) {
            problem = wayland_problem();
            wayland_answered = wayland_answered || problem.empty();
        } else {
            return {true, false, {}};  // offscreen, minimal, vnc, eglfs: no display server
        }
        if (!problem.empty()) {
            problems += (problems.empty() ? "" : "; ") + problem;
        }
    }
    if (wayland_answered) {
        return {true, true, {}};
    }
    return {false, false, problems};
}

bool graphical_session_available() {
    return probe_graphical_session().usable;
}

}  // namespace vireth::platform
