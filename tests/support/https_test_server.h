#pragma once
// The local HTTPS server of https_test_server.py, run for the lifetime of a test binary.
//
//   // in one test file of the binary:
//   const auto* const SERVER_ENVIRONMENT =
//       ::testing::AddGlobalTestEnvironment(new vireth::testing::HttpsTestServerEnvironment);
//   // in tests:
//   HttpsTestServer::get().url("/_test/bytes/100")
//
// The environment points SSL_CERT_FILE at the server's throw-away authority (so the product's
// downloader trusts it, as it would a company proxy's root) and clears proxy variables so the
// requests stay on 127.0.0.1.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/generated_bytes.h"
#include "support/temp_dir.h"
#include "support/test_support_dir.h"

namespace vireth::testing {

class HttpsTestServer {
public:
    static HttpsTestServer& get() {
        static HttpsTestServer server;
        return server;
    }

    void start() {
        if (_pid > 0) {
            return;
        }
        std::filesystem::create_directories(serve_dir());
        int to_server[2];
        int from_server[2];
        if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) {
            throw std::runtime_error("cannot create pipes for the test server");
        }
        const std::string script = (test_support_dir() / "https_test_server.py").string();
        const std::string workdir = (_folder / "certificates").string();
        const std::string served = serve_dir().string();
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(to_server[0], STDIN_FILENO);
            ::dup2(from_server[1], STDOUT_FILENO);
            ::close(to_server[1]);
            ::close(from_server[0]);
            ::execlp("python3", "python3", script.c_str(), "--workdir", workdir.c_str(),
                     "--serve-dir", served.c_str(), "--watch-stdin", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_server[0]);
        ::close(from_server[1]);
        _stdin = to_server[1];
        read_ready_line(from_server[0]);
        ::close(from_server[0]);
    }

    void stop() {
        if (_pid <= 0) {
            return;
        }
        ::close(_stdin);  // the server leaves when its input ends
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
    }

    // https://127.0.0.1:PORT + path; path starts with a slash.
    std::string url(std::string_view path) const { return url_on(_port, path); }
    // The same server behind a certificate from an authority nobody trusts.
    std::string untrusted_url(std::string_view path) const { return url_on(_untrusted_port, path); }
    // The same server behind a certificate for another host name.
    std::string wrong_host_url(std::string_view path) const {
        return url_on(_wrong_host_port, path);
    }
    int port() const { return _port; }
    const std::filesystem::path& ca_file() const { return _ca_file; }
    // Files put here are served at "/" (e.g. serve_dir()/"installers/vcredist.zip").
    std::filesystem::path serve_dir() const { return _folder / "served"; }

private:
    HttpsTestServer() = default;
    ~HttpsTestServer() { stop(); }

    std::string url_on(int port, std::string_view path) const {
        return "https://127.0.0.1:" + std::to_string(port) + std::string(path);
    }

    void read_ready_line(int fd) {
        std::string line;
        pollfd waiting{fd, POLLIN, 0};
        while (line.find('\n') == std::string::npos) {
            // Certificates are made first; a slow machine gets a generous minute.
            if (::poll(&waiting, 1, 60000) <= 0) {
                throw std::runtime_error("test server did not report its ports");
            }
            char buffer[512];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) {
                throw std::runtime_error("test server ended before it was ready");
            }
            line.append(buffer, static_cast<std::size_t>(count));
        }
        std::istringstream fields(line.substr(0, line.find('\n')));
        std::string field;
        fields >> field;
        if (field != "READY") {
            throw std::runtime_error("unexpected test server output: " + line);
        }
        while (fields >> field) {
            const auto equals = field.find('=');
            const std::string name = field.substr(0, equals);
            const std::string value = field.substr(equals + 1);
            if (name == "port") {
                _port = std::stoi(value);
            } else if (name == "untrusted_port") {
                _untrusted_port = std::stoi(value);
            } else if (name == "wrong_host_port") {
                _wrong_host_port = std::stoi(value);
            } else if (name == "ca_file") {
                _ca_file = value;
            }
        }
    }

    TempDir _folder;
    pid_t _pid = -1;
    int _stdin = -1;
    int _port = 0;
    int _untrusted_port = 0;
    int _wrong_host_port = 0;
    std::filesystem::path _ca_file;
};

class HttpsTestServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        HttpsTestServer::get().start();
        ::setenv("SSL_CERT_FILE", HttpsTestServer::get().ca_file().c_str(), 1);
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            ::unsetenv(name);
        }
    }
    void TearDown() override { HttpsTestServer::get().stop(); }
};

}  // namespace vireth::testing
