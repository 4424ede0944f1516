#pragma once
// A local TCP port with no listener: one the system handed out a moment ago and that was let
// go again, for tests of a refused connection.

#include <stdexcept>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vireth::test_support {

inline int unused_local_port() {
#ifdef _WIN32
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        throw std::runtime_error("Winsock did not start");
    }
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    using Length = int;
#else
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    using Length = socklen_t;
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
#ifdef _WIN32
    ::closesocket(probe);
    ::WSACleanup();
#else
    ::close(probe);
#endif
    if (!bound) {
        throw std::runtime_error("no local port could be bound");
    }
    return ntohs(address.sin_port);
}

}  // namespace vireth::test_support
