#pragma once
// A player's desktop with a screen reader, for a program under test: a private X server, a
// D-Bus session with the accessibility bus (at-spi-bus-launcher), Orca, whose debug log holds
// every line it would speak, and a listener that records what the bus carries
// (atspi_probe.py). Programs started with environment() join it.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>

#include "support/background_program.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/test_support_dir.h"
#include "support/wait_until.h"
#include "support/x_display.h"

namespace vireth::test_support {

// A D-Bus session bus of its own (dbus-daemon --session), ended when this goes, also when a
// constructor that holds it throws after it started.
class SessionBus {
public:
    SessionBus() {
        const ProcessResult bus = run_shell_command(
            "dbus-daemon --session --fork --print-address=1 --print-pid=1 </dev/null 2>/dev/null");
        const std::size_t line_end = bus.output.find('\n');
        if (bus.exit_code != 0 || line_end == std::string::npos) {
            throw std::runtime_error("dbus-daemon did not start");
        }
        _address = bus.output.substr(0, line_end);
        _pid = std::atoi(bus.output.c_str() + line_end + 1);
    }
    ~SessionBus() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
        }
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return _address; }

private:
    std::string _address;
    pid_t _pid = -1;
};

// Orca runs once per user: it refuses to start beside another Orca of the same user, and its
// --replace would end that one, which may be the user's own screen reader. The tests that use
// it run one at a time (CTest's lock "orca") and skip where an Orca of the user's already runs.
inline bool another_orca_runs() {
    return run_shell_command("pgrep -u \"$(id -u)\" -x orca >/dev/null").exit_code == 0;
}

class ScreenReaderSession {
public:
    // The system's Python has pyatspi; a Python of the user's own (pyenv) may not.
    static constexpr const char* PYTHON = "/usr/bin/python3";

    explicit ScreenReaderSession(int width = 1366, int height = 768) : _display(width, height) {
        _launcher.emplace(
            std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
            environment(), _folder.path() / "bus-launcher.out");
        const std::filesystem::path prefs = _folder.path() / "orca-prefs";
        std::filesystem::create_directories(prefs);
        // No speech server here: Orca logs each line it would speak and sends it nowhere. Its
        // own --debug-file is written in blocks, the last lines only when it ends; this one is
        // written a line at a time.
        std::ofstream(prefs / "orca-customizations.py")
            << "import orca.debug\n"
               "import orca.settings\n"
               "orca.settings.speechFactoryModules = []\n"
               "orca.settings.speechServerFactory = None\n"
               "orca.debug.debugLevel = orca.debug.LEVEL_INFO\n"
               "orca.debug.debugFile = open("
            << nlohmann::json(orca_log().string()).dump() << ", 'a', buffering=1)\n";
        _orca.emplace(std::vector<std::string>{"orca", "--user-prefs=" + prefs.string()},
                      environment(), _folder.path() / "orca.out");
        if (!wait_until(
                [&] {
                    return read_file(orca_log()).find("SPEECH OUTPUT: 'Screen reader on.'") !=
                           std::string::npos;
                },
                std::chrono::seconds(60))) {
            throw std::runtime_error("Orca did not start: " +
                                     read_file(_folder.path() / "orca.out"));
        }
    }

    // DISPLAY and the session bus, for the program under test.
    std::vector<std::string> environment() const {
        return {"DISPLAY=" + _display.name(), "DBUS_SESSION_BUS_ADDRESS=" + _bus.address()};
    }
    const XDisplay& display() const { return _display; }

    // Starts recording the events of the application named `application`, once it is on the
    // bus.
    void listen_to(const std::string& application) {
        _listener.emplace(std::vector<std::string>{PYTHON, probe(), "listen", application,
                                                   events_file().string()},
                          environment(), _folder.path() / "listener.out");
        if (!wait_until(
                [&] {
                    return read_file(_folder.path() / "listener.out").find("listening") !=
                           std::string::npos;
                },
                std::chrono::seconds(90))) {
            throw std::runtime_error("the listener did not start: " +
                                     read_file(_folder.path() / "listener.out"));
        }
    }

    // The accessible tree of `application` as a screen reader finds it now.
    nlohmann::json tree(const std::string& application) const {
        std::string command = "env";
        for (const std::string& setting : environment()) {
            command += " " + shell_quote(setting);
        }
        command += std::string(" ") + PYTHON + " " + shell_quote(probe()) + " tree " +
                   shell_quote(application) + " 2>/dev/null";
        const ProcessResult result = run_shell_command(command);
        if (result.exit_code != 0) {
            return nlohmann::json();
        }
        return nlohmann::json::parse(result.output, nullptr, false);
    }

    // The events recorded so far, oldest first.
    std::vector<nlohmann::json> events() const {
        std::vector<nlohmann::json> events;
        std::ifstream in(events_file());
        for (std::string line; std::getline(in, line);) {
            nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
            if (!event.is_discarded()) {
                events.push_back(std::move(event));
            }
        }
        return events;
    }

    // Every line Orca has spoken so far, oldest first.
    std::vector<std::string> spoken() const {
        std::vector<std::string> lines;
        std::ifstream in(orca_log());
        const std::string marker = "SPEECH OUTPUT: '";
        for (std::string line; std::getline(in, line);) {
            const std::size_t start = line.find(marker);
            if (start == std::string::npos) {
                continue;
            }
            // The text, then the voice it is spoken in: 'TEXT'{'established': False}
            const std::size_t text = start + marker.size();
            std::size_t end = line.rfind("'{");
            if (end == std::string::npos || end < text) {
                end = line.rfind('\'');
            }
            lines.push_back(line.substr(text, end > text ? end - text : 0));
        }
        return lines;
    }
    std::filesystem::path orca_log() const { return _folder.path() / "orca.debug"; }

    ~ScreenReaderSession() {
        // The listener and Orca before the buses they use; the members go in reverse order.
        _listener.reset();
        _orca.reset();
        _launcher.reset();
    }

private:
    static std::string probe() { return (test_support_dir() / "atspi_probe.py").string(); }
    std::filesystem::path events_file() const { return _folder.path() / "events.jsonl"; }

    TempDir _folder;
    XDisplay _display;
    SessionBus _bus;
    std::optional<BackgroundProgram> _launcher;
    std::optional<BackgroundProgram> _orca;
    std::optional<BackgroundProgram> _listener;
};

}  // namespace vireth::test_support
