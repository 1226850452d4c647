#include "platform/windows/socket_channel.hpp"

// Winsock before <windows.h>, which would bring the old socket header.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <array>
#include <string>

#include "console/failure.hpp"

namespace vx::windows {
namespace {

using ansi::Millis;

SOCKET socketOf(std::uintptr_t handle) {
    return static_cast<SOCKET>(handle);
}

// A wait of `limit` as select() takes it; none is no limit.
std::optional<timeval> timevalOf(std::optional<Millis> limit) {
    if (!limit) return std::nullopt;
    const auto ms = std::max<long long>(limit->count(), 0);
    return timeval{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

}  // namespace

SocketChannel::SocketChannel(std::uintptr_t handle, std::optional<Clock::time_point> deadline)
    : socket_(handle), deadline_(deadline) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        throw console::RuntimeFailure("no Winsock");
    }
    int type = 0;
    int length = sizeof type;
    if (getsockopt(socketOf(socket_), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type),
                   &length) != 0 ||
        type != SOCK_STREAM) {
        const int error = WSAGetLastError();
        WSACleanup();
        throw console::RuntimeFailure("the drop file's handle is no connected socket (error " +
                                      std::to_string(error) + ")");
    }
}

SocketChannel::~SocketChannel() {
    WSACleanup();
}

void SocketChannel::end(End why) {
    if (end_ == End::None) end_ = why;
    throw console::TerminalGone{0};
}

void SocketChannel::checkTime() {
    if (end_ != End::None) end(end_);
    if (deadline_ && Clock::now() >= *deadline_) end(End::TimeUp);
}

Millis SocketChannel::now() {
    return std::chrono::duration_cast<Millis>(Clock::now().time_since_epoch());
}

bool SocketChannel::waitReadable(std::optional<Millis> timeout) {
    checkTime();
    if (!data_.empty()) return true;
    if (deadline_) {
        const auto left = std::chrono::ceil<Millis>(*deadline_ - Clock::now());
        timeout = timeout ? std::min(*timeout, left) : left;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socketOf(socket_), &readable);
    std::optional<timeval> wait = timevalOf(timeout);
    const int ready = select(0, &readable, nullptr, nullptr, wait ? &*wait : nullptr);
    if (ready == SOCKET_ERROR) end(End::HungUp);
    checkTime();
    return ready > 0;
}

std::size_t SocketChannel::read(std::span<char> buffer) {
    checkTime();
    if (data_.empty() && waitReadable(Millis::zero())) {
        std::array<char, 4096> raw{};
        const int got = recv(socketOf(socket_), raw.data(), static_cast<int>(raw.size()), 0);
        // 0 is the caller's hang-up; an error is a reset or a line gone.
        if (got <= 0) end(End::HungUp);
        telnet_.feed(std::string_view(raw.data(), static_cast<std::size_t>(got)), data_);
    }
    const std::size_t n = std::min(buffer.size(), data_.size());
    std::copy_n(data_.begin(), n, buffer.begin());
    data_.erase(0, n);
    return n;
}

void SocketChannel::write(std::string_view bytes) {
    checkTime();
    const std::string wire = escapeIac(bytes);
    for (std::size_t sent = 0; sent < wire.size();) {
        const int n = send(socketOf(socket_), wire.data() + sent,
                           static_cast<int>(std::min<std::size_t>(wire.size() - sent, 1 << 16)), 0);
        if (n <= 0) end(End::HungUp);
        sent += static_cast<std::size_t>(n);
    }
}

ansi::ChannelEvents SocketChannel::events() {
    checkTime();
    return {};
}

std::uintptr_t connectLoopback(unsigned short port) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw console::RuntimeFailure("no Winsock");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (s == INVALID_SOCKET ||
        connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
        throw console::RuntimeFailure("cannot connect to port " + std::to_string(port));
    }
    return static_cast<std::uintptr_t>(s);
}

void SocketChannel::handBack(std::string_view bytes) noexcept {
    if (end_ == End::HungUp) return;
    try {
        // A caller who stopped reading gets a second, not forever.
        const DWORD limit = 1000;
        setsockopt(socketOf(socket_), SOL_SOCKET, SO_SNDTIMEO,
                   reinterpret_cast<const char*>(&limit), sizeof limit);
        const std::string wire = escapeIac(bytes);
        send(socketOf(socket_), wire.data(), static_cast<int>(wire.size()), 0);
    } catch (...) {
        // Best effort: the line may be gone already.
    }
}

}  // namespace vx::windows
