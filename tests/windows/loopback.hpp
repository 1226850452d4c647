// The board's side of a caller's telnet connection: a socket listening on
// the loopback address, on a port the system picks, for one caller.
#pragma once

// Winsock before <windows.h>, which would bring the old socket header.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <utility>

namespace vx::testing {

class LoopbackListener {
  public:
    LoopbackListener() {
        WSADATA data{};
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof at;
        if (listener_ == INVALID_SOCKET ||
            bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            stop();
            return;
        }
        port_ = ntohs(at.sin_port);
    }
    ~LoopbackListener() {
        stop();
        if (started_) WSACleanup();
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool listening() const { return listener_ != INVALID_SOCKET; }
    // 0 when it could not listen.
    unsigned short port() const { return port_; }

    // The caller's connection, once one has called; then it listens no more.
    SOCKET acceptOne() {
        if (!listening()) return INVALID_SOCKET;
        const SOCKET caller = accept(listener_, nullptr, nullptr);
        stop();
        return caller;
    }

  private:
    void stop() {
        if (listener_ != INVALID_SOCKET) closesocket(std::exchange(listener_, INVALID_SOCKET));
    }

    bool started_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
};

}  // namespace vx::testing
