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

// The socket's own buffer, kept small: what sits in it cannot be asked
// after, so a slow caller would have it all to read before a key's answer.
constexpr int SendBuffer = 2048;

bool wouldBlock() {
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

void setBlocking(std::uintptr_t socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(static_cast<SOCKET>(socket), static_cast<long>(FIONBIO), &nonBlocking);
}

// The board's handle, re-opened as a socket of this process: one that is
// only inherited answers recv() and select() but, under wine, fails every
// other Winsock call (send, getsockopt) with WSAENOTSOCK. The board's own
// handle stays open, and the connection with it, when ours is closed.
std::uintptr_t reopenInThisProcess(std::uintptr_t handed) {
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(static_cast<SOCKET>(handed), GetCurrentProcessId(), &info) != 0) {
        return static_cast<std::uintptr_t>(INVALID_SOCKET);
    }
    return static_cast<std::uintptr_t>(
        WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0));
}

}  // namespace

SocketChannel::SocketChannel(std::uintptr_t handle, std::size_t bytesPerSecond)
    : backlog_(bytesPerSecond) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        throw console::RuntimeFailure("no Winsock");
    }
    socket_ = reopenInThisProcess(handle);
    int type = 0;
    int length = sizeof type;
    if (socketOf(socket_) == INVALID_SOCKET ||
        getsockopt(socketOf(socket_), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type),
                   &length) != 0 ||
        type != SOCK_STREAM) {
        const int error = WSAGetLastError();
        if (socketOf(socket_) != INVALID_SOCKET) closesocket(socketOf(socket_));
        WSACleanup();
        throw console::RuntimeFailure("the drop file's handle is no connected socket (error " +
                                      std::to_string(error) + ")");
    }
    length = sizeof sendBuffer_;
    if (getsockopt(socketOf(socket_), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&sendBuffer_),
                   &length) != 0) {
        sendBuffer_ = 0;
    }
    setsockopt(socketOf(socket_), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&SendBuffer),
               sizeof SendBuffer);
    setBlocking(socket_, false);
}

SocketChannel::~SocketChannel() {
    // The board goes on with the socket as it handed it over.
    setBlocking(socket_, true);
    if (sendBuffer_ > 0) {
        setsockopt(socketOf(socket_), SOL_SOCKET, SO_SNDBUF,
                   reinterpret_cast<const char*>(&sendBuffer_), sizeof sendBuffer_);
    }
    closesocket(socketOf(socket_));
    WSACleanup();
}

void SocketChannel::end(End why) {
    if (end_ == End::None) end_ = why;
    throw console::TerminalGone{0};
}

void SocketChannel::checkLine() {
    if (end_ != End::None) end(end_);
}

Millis SocketChannel::now() {
    return std::chrono::duration_cast<Millis>(Clock::now().time_since_epoch());
}

bool SocketChannel::waitReadable(std::optional<Millis> timeout) {
    checkLine();
    if (!data_.empty()) return true;
    const std::optional<Clock::time_point> until =
        timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
    for (;;) {
        // What is held goes out while the caller is waited for.
        const bool holding = heldSent_ < held_.size();
        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(socketOf(socket_), &readable);
        if (holding) FD_SET(socketOf(socket_), &writable);
        std::optional<Millis> left;
        if (until) left = std::max(std::chrono::ceil<Millis>(*until - Clock::now()), Millis(0));
        std::optional<timeval> wait = timevalOf(left);
        const int ready =
            select(0, &readable, holding ? &writable : nullptr, nullptr, wait ? &*wait : nullptr);
        if (ready == SOCKET_ERROR) end(End::HungUp);
        checkLine();
        if (ready <= 0) return false;
        if (FD_ISSET(socketOf(socket_), &readable)) return true;
        push();
        // All sent: the caller may want to send the frame it skipped.
        if (heldSent_ == held_.size()) return false;
    }
}

std::size_t SocketChannel::read(std::span<char> buffer) {
    checkLine();
    if (data_.empty() && waitReadable(Millis::zero())) {
        std::array<char, 4096> raw{};
        const int got = recv(socketOf(socket_), raw.data(), static_cast<int>(raw.size()), 0);
        if (got < 0 && wouldBlock()) return 0;
        // 0 is the caller's hang-up; an error is a reset or a line gone.
        if (got <= 0) end(End::HungUp);
        telnet_.feed(std::string_view(raw.data(), static_cast<std::size_t>(got)), data_);
    }
    const std::size_t n = std::min(buffer.size(), data_.size());
    std::copy_n(data_.begin(), n, buffer.begin());
    data_.erase(0, n);
    return n;
}

void SocketChannel::push() {
    while (heldSent_ < held_.size()) {
        const std::size_t chunk = std::min<std::size_t>(held_.size() - heldSent_, 1 << 16);
        const int n = send(socketOf(socket_), held_.data() + heldSent_, static_cast<int>(chunk), 0);
        if (n < 0 && wouldBlock()) return;
        if (n <= 0) end(End::HungUp);
        heldSent_ += static_cast<std::size_t>(n);
    }
    held_.clear();
    heldSent_ = 0;
}

bool SocketChannel::finish(std::optional<Clock::time_point> limit) {
    for (push(); heldSent_ < held_.size(); push()) {
        std::optional<Millis> left;
        if (limit) {
            left = std::chrono::ceil<Millis>(*limit - Clock::now());
            if (left->count() <= 0) return false;
        }
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socketOf(socket_), &writable);
        std::optional<timeval> wait = timevalOf(left);
        if (select(0, nullptr, &writable, nullptr, wait ? &*wait : nullptr) == SOCKET_ERROR) {
            end(End::HungUp);
        }
    }
    return true;
}

void SocketChannel::write(std::string_view bytes) {
    checkLine();
    // The frame before goes out whole first: frames never interleave.
    if (!finish(writeLimit_)) throw console::TerminalGone{0};
    held_ = escapeIac(bytes);
    backlog_.wrote(held_.size(), now());
    push();
}

std::optional<std::size_t> SocketChannel::unsent() {
    checkLine();
    push();
    return std::max(held_.size() - heldSent_, backlog_.unsent(now()));
}

void SocketChannel::limitWrites(std::optional<Millis> left) {
    writeLimit_ = left ? std::optional(Clock::now() + *left) : std::nullopt;
}

void SocketChannel::sendLast(std::string_view bytes) noexcept {
    if (end_ == End::HungUp) return;
    try {
        // What is held, then these bytes; a caller who stopped reading gets
        // a second, not forever.
        held_.erase(0, heldSent_);
        heldSent_ = 0;
        held_ += escapeIac(bytes);
        finish(Clock::now() + std::chrono::seconds(1));
    } catch (...) {
        // Best effort: the line may be gone already.
    }
    held_.clear();
    heldSent_ = 0;
}

void SocketChannel::handBack(std::string_view bytes) noexcept {
    sendLast(bytes);
}

void SocketChannel::lastLine(std::string_view text) noexcept {
    sendLast(text);
}

}  // namespace vx::windows
