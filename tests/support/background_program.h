#pragma once
// A program that runs beside the test (an X client, a screen reader, the program under test),
// with extra NAME=VALUE settings, its output in a file, in a process group of its own.

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vireth::test_support {

// Ended (SIGTERM, then SIGKILL, its whole process group) when this goes, unless it has ended
// by itself and wait() saw it.
class BackgroundProgram {
public:
    // `output` takes standard output and standard error ("/dev/null" for none); `directory`,
    // when given, is where it starts.
    BackgroundProgram(const std::vector<std::string>& command,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& output,
                      const std::filesystem::path& directory = {}) {
        _pid = ::fork();
        if (_pid == 0) {
            ::setpgid(0, 0);
            if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
                ::_exit(126);
            }
            for (const std::string& setting : environment) {
                ::putenv(::strdup(setting.c_str()));
            }
            const int nowhere = ::open("/dev/null", O_RDONLY);
            const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(nowhere, STDIN_FILENO);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            std::vector<char*> arguments;
            for (const std::string& argument : command) {
                arguments.push_back(const_cast<char*>(argument.c_str()));
            }
            arguments.push_back(nullptr);
            ::execvp(arguments[0], arguments.data());
            ::_exit(127);
        }
        ::setpgid(_pid, _pid);
    }
    ~BackgroundProgram() { stop(); }
    pid_t pid() const { return _pid; }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // The program's exit code once it has ended, waiting up to `timeout`; none before.
    std::optional<int> wait(std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!_exit_code && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return _exit_code;
    }

    void stop() {
        if (_pid <= 0 || _exit_code) {
            return;
        }
        ::kill(-_pid, SIGTERM);
        for (int tries = 0; tries < 50 && ::waitpid(_pid, nullptr, WNOHANG) == 0; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(-_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        _exit_code = -1;
    }

private:
    pid_t _pid = -1;
    std::optional<int> _exit_code;
};

}  // namespace vireth::test_support
