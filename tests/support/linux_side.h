#pragma once
// For test programs built for Windows and run under Wine: the Linux side that serves them.
//
// The local HTTPS server and the archive builder are Linux Python, which a Windows program
// should not start. A CTest fixture (https_server_fixture.sh) runs test_server_launcher.py
// on the Linux side instead and writes its READY line to the file that the environment
// variable VIRETH_TEST_LAUNCHER_READY names; a test program reaches the launcher over a local
// TCP connection, one request per connection. Paths cross between the sides through Wine's
// own translation (wine_get_dos_file_name and wine_get_unix_file_name of kernel32), which
// knows the prefix's drives: /a/b on the Linux side is usually Z:\a\b here.

#ifndef _WIN32
#error "linux_side.h is for the Windows test programs that run under Wine"
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// Winsock's headers come before windows.h, whose older socket declarations they replace.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace vireth::test_support {

// The Windows path under which this program reaches the Linux path `unix_path`.
inline std::filesystem::path windows_path_of(const std::string& unix_path) {
    using ToDos = WCHAR*(CDECL*)(const char*);
    const auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!to_dos) {
        throw std::runtime_error(
            "these tests reach their Linux side through Wine, "
            "and this is not Wine");
    }
    WCHAR* const dos = to_dos(unix_path.c_str());
    if (!dos) {
        throw std::runtime_error("Wine has no Windows path for " + unix_path);
    }
    std::filesystem::path path(dos);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return path;
}

// The Linux path of `path`, for the Linux side.
inline std::string unix_path_of(const std::filesystem::path& path) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) {
        throw std::runtime_error(
            "these tests reach their Linux side through Wine, "
            "and this is not Wine");
    }
    char* const unix_name = to_unix(std::filesystem::absolute(path).c_str());
    if (!unix_name) {
        throw std::runtime_error("Wine has no Linux path for " + path.string());
    }
    std::string unix_path(unix_name);
    ::HeapFree(::GetProcessHeap(), 0, unix_name);
    return unix_path;
}

// One connection to the launcher, carrying one request; what the request started on the Linux
// side (a server) lives until the connection closes.
class LinuxSideConnection {
public:
    explicit LinuxSideConnection(const nlohmann::json& request) {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("Winsock did not start");
        }
        _started = true;
        _socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(launcher_port()));
        if (_socket == INVALID_SOCKET ||
            ::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
            throw std::runtime_error(
                "the test server launcher does not answer (is the CTest "
                "fixture https_server_start running?)");
        }
        const std::string line = request.dump() + "\n";
        if (::send(_socket, line.data(), static_cast<int>(line.size()), 0) !=
            static_cast<int>(line.size())) {
            close();
            throw std::runtime_error("the request did not reach the test server launcher");
        }
    }
    ~LinuxSideConnection() { close(); }
    LinuxSideConnection(const LinuxSideConnection&) = delete;
    LinuxSideConnection& operator=(const LinuxSideConnection&) = delete;

    // The launcher's answer, without its line end. Starting a server makes its certificates
    // first; the launcher answers when it has them, however long that takes.
    std::string read_line() {
        std::string line;
        char c = 0;
        while (::recv(_socket, &c, 1, 0) == 1) {
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        throw std::runtime_error(
            "the test server launcher closed the connection before it "
            "answered" +
            (line.empty() ? std::string() : ": " + line));
    }

    void close() {
        if (_socket != INVALID_SOCKET) {
            ::closesocket(_socket);
            _socket = INVALID_SOCKET;
        }
        if (_started) {
            ::WSACleanup();
            _started = false;
        }
    }

private:
    static int launcher_port() {
        const char* ready_file = std::getenv("VIRETH_TEST_LAUNCHER_READY");
        if (!ready_file || !*ready_file) {
            throw std::runtime_error(
                "VIRETH_TEST_LAUNCHER_READY is not set: run this test "
                "through CTest, whose fixture starts the test servers");
        }
        std::istringstream fields(read_file(windows_path_of(ready_file)));
        std::string field;
        fields >> field;
        while (fields >> field) {
            if (field.starts_with("launcher_port=")) {
                return std::stoi(field.substr(field.find('=') + 1));
            }
        }
        throw std::runtime_error(std::string("no launcher port in ") + ready_file);
    }

    SOCKET _socket = INVALID_SOCKET;
    bool _started = false;
};

}  // namespace vireth::test_support
