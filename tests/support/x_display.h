#pragma once
// A private X server (Xvfb) for a Windows program under Wine, and the keyboard and mouse of a
// player at it (xdotool, through the XTEST extension, which Wine takes as real input).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process_runner.h"

namespace vireth::test_support {

class XDisplay {
public:
    XDisplay(int width, int height) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) {
            throw std::runtime_error("cannot create a pipe for Xvfb");
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string display_fd = std::to_string(pipe_ends[1]);
        _pid = ::fork();
        if (_pid == 0) {
            ::close(pipe_ends[0]);
            std::freopen("/dev/null", "w", stderr);
            ::execlp("Xvfb", "Xvfb", "-displayfd", display_fd.c_str(), "-screen", "0",
                     screen.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_ends[1]);
        // Xvfb writes the number of the display it chose once it accepts connections.
        char number[16] = {};
        const ssize_t count = ::read(pipe_ends[0], number, sizeof number - 1);
        ::close(pipe_ends[0]);
        if (count <= 0) {
            throw std::runtime_error("Xvfb did not start");
        }
        _name = ":" + std::string(number, static_cast<std::size_t>(count - 1));
    }
    ~XDisplay() {
        ::kill(_pid, SIGTERM);
        ::waitpid(_pid, nullptr, 0);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    const std::string& name() const { return _name; }

    // The first window whose title is exactly `title`, waiting up to `timeout` for it.
    std::optional<std::string> window_titled(const std::string& title,
                                             std::chrono::seconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            const ProcessResult found =
                xdotool("search --onlyvisible --name " + shell_quote("^" + title + "$"));
            if (found.exit_code == 0 && !found.output.empty()) {
                return found.output.substr(0, found.output.find('\n'));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    // Gives `window` the keyboard, as a window manager gives it to a window that opens.
    bool focus(const std::string& window) const {
        return xdotool("windowfocus --sync " + window).exit_code == 0;
    }

    // Gives `window` the keyboard and presses `keys` (xdotool's names: Return, Tab, space...).
    bool press(const std::string& window, const std::string& keys) const {
        return xdotool("windowfocus --sync " + window + " sleep 0.3 key --delay 80 " + keys)
                   .exit_code == 0;
    }

    // Clicks at (x, y) of `window`, from its top-left corner.
    bool click(const std::string& window, int x, int y) const {
        return xdotool("mousemove --window " + window + " " + std::to_string(x) + " " +
                       std::to_string(y) + " sleep 0.2 click 1")
                   .exit_code == 0;
    }

    // The window's size as xdotool reports it ("WIDTH HEIGHT").
    std::pair<int, int> size_of(const std::string& window) const {
        const ProcessResult shape = xdotool("getwindowgeometry --shell " + window);
        int width = 0;
        int height = 0;
        std::sscanf(shape.output.c_str() + shape.output.find("WIDTH="), "WIDTH=%d", &width);
        std::sscanf(shape.output.c_str() + shape.output.find("HEIGHT="), "HEIGHT=%d", &height);
        return {width, height};
    }

    // `window` (by default the whole screen) as a PNG picture.
    bool screenshot(const std::filesystem::path& file, const std::string& window = "root") const {
        std::filesystem::create_directories(file.parent_path());
        return run_shell_command("DISPLAY=" + _name + " import -window " + window + " " +
                                 shell_quote(file.string()) + " 2>/dev/null")
                   .exit_code == 0;
    }

private:
    ProcessResult xdotool(const std::string& arguments) const {
        return run_shell_command("DISPLAY=" + _name + " xdotool " + arguments + " 2>/dev/null");
    }

    pid_t _pid = -1;
    std::string _name;
};

}  // namespace vireth::test_support
