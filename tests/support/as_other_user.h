#pragma once
// Runs a part of a test as another user: in a child process that gives up root for that user,
// since root ignores permission bits and owns what an ordinary player would not.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vireth::test_support {

// Runs `work` in a forked child, as `user` when one is given (its supplementary groups dropped,
// then its group and its user taken), else as this process's user, and gives back the text
// `work` returned. Throws when the child could not become that user or ended without answering.
inline std::string answer_in_child(const passwd* user, const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
                     ::setuid(user->pw_uid) != 0)) {
            ::_exit(2);
        }
        const std::string answer = work();
        [[maybe_unused]] auto written = ::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the child could not answer as the user");
    }
    return answer;
}

}  // namespace vireth::test_support
