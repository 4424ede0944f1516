#pragma once
// Runs a program with its standard output on a pipe and its standard error on a pipe or on a
// pseudo-terminal (as when a person watches it), and collects what arrived on each.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vireth::test_support {

enum class StandardError { PIPE, TERMINAL };

struct ProgramStreams {
    int exit_code = -1;
    std::string output;  // standard output
    std::string errors;  // standard error, byte for byte as the pipe or the terminal got it
};

namespace program_streams_detail {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : _fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : _fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            _fd = other.release();
        }
        return *this;
    }
    int get() const { return _fd; }
    int release() {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }
    void reset() {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = -1;
    }

private:
    int _fd;
};

// The two ends standard error gets: the one the program writes and the one this side reads.
struct ErrorChannel {
    Descriptor read_end;
    Descriptor write_end;
};

inline ErrorChannel open_error_channel(StandardError where) {
    ErrorChannel channel;
    if (where == StandardError::PIPE) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            channel.read_end = Descriptor(ends[0]);
            channel.write_end = Descriptor(ends[1]);
        }
        return channel;
    }
    Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        return channel;
    }
    Descriptor terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    if (terminal.get() < 0 || ::tcgetattr(terminal.get(), &settings) != 0) {
        return channel;
    }
    // Raw: the bytes arrive as written, without the line discipline's \n -> \r\n.
    ::cfmakeraw(&settings);
    ::tcsetattr(terminal.get(), TCSANOW, &settings);
    channel.read_end = Descriptor(master.release());
    channel.write_end = Descriptor(terminal.release());
    return channel;
}

// Reads both descriptors until each has ended: end of file for a pipe, EIO for a terminal whose
// other side is closed.
inline void read_until_closed(int output_fd, std::string& output, int errors_fd,
                              std::string& errors) {
    std::array<pollfd, 2> polled = {pollfd{output_fd, POLLIN, 0}, pollfd{errors_fd, POLLIN, 0}};
    std::array<std::string*, 2> targets = {&output, &errors};
    while (polled[0].fd >= 0 || polled[1].fd >= 0) {
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            return;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) {
                continue;
            }
            std::array<char, 4096> buffer{};
            const ssize_t count = ::read(polled[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                targets[i]->append(buffer.data(), static_cast<std::size_t>(count));
            } else {
                polled[i].fd = -1;
            }
        }
    }
}

}  // namespace program_streams_detail

inline ProgramStreams run_with_streams(const std::filesystem::path& program,
                                       const std::vector<std::string>& arguments,
                                       StandardError where) {
    using namespace program_streams_detail;
    ProgramStreams result;
    int output_ends[2];
    if (::pipe2(output_ends, O_CLOEXEC) != 0) {
        return result;
    }
    Descriptor output_read(output_ends[0]);
    Descriptor output_write(output_ends[1]);
    ErrorChannel errors = open_error_channel(where);
    if (errors.read_end.get() < 0) {
        return result;
    }
    // Everything the child needs is made before fork: after it, only exec-safe calls.
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(output_write.get(), STDOUT_FILENO);
        ::dup2(errors.write_end.get(), STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    output_write.reset();
    errors.write_end.reset();
    if (pid > 0) {
        read_until_closed(output_read.get(), result.output, errors.read_end.get(), result.errors);
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

}  // namespace vireth::test_support
