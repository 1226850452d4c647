// A door's connection on Windows: the caller's telnet socket, which the
// board hands over in DOOR32.SYS, as a byte channel for the byte terminal.
// Telnet's IAC bytes are doubled going out and taken out coming in. The
// door's limits (the caller's time, the idle limit) are the door's own, in a
// channel around this one; a write is cut short at them (limitWrites).
//
// Winsock cannot tell what a socket still has to send, so the socket is made
// non-blocking with a small send buffer: what send() does not take is held
// here, and unsent() reports it, so frames are skipped rather than queued
// behind a caller who reads slowly. The next write finishes it first.
// Where the board gives a slow line's rate (an emulated modem), what the
// line cannot have carried yet counts as unsent too, since the buffers on
// the way would otherwise take it all.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ansi/byte_channel.hpp"
#include "ansi/line_backlog.hpp"
#include "platform/windows/telnet.hpp"

namespace vx::windows {

class SocketChannel : public ansi::ByteChannel {
  public:
    using Clock = std::chrono::steady_clock;
    enum class End { None, HungUp };

    // Takes the connected socket `handle` (a SOCKET, the board's or this
    // process's own), which stays open for the board to close; the channel
    // works on a copy of its own, put back as it was handed over when the
    // channel goes. `bytesPerSecond`: the caller's line, 0 for one too
    // fast to matter. Throws RuntimeFailure when it is no socket.
    explicit SocketChannel(std::uintptr_t handle, std::size_t bytesPerSecond = 0);
    ~SocketChannel() override;
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    ansi::Millis now() override;
    bool waitReadable(std::optional<ansi::Millis> timeout) override;
    std::size_t read(std::span<char> buffer) override;
    void write(std::string_view bytes) override;
    std::optional<std::size_t> unsent() override;
    void handBack(std::string_view bytes) noexcept override;

    // A write that waits for a caller who does not read ends after `left`
    // (TerminalGone), none: it waits. For the door's limits.
    void limitWrites(std::optional<ansi::Millis> left);
    // One line after the hand-back (why the door ended), sent as far as the
    // caller takes it within a second.
    void lastLine(std::string_view text) noexcept;

    // Why the line ended, for the sysop's log.
    End ended() const { return end_; }

  private:
    [[noreturn]] void end(End why);
    void checkLine();
    // Sends what is held as far as the socket takes it without blocking.
    void push();
    // Blocks until what is held is sent; false when `limit` came first.
    bool finish(std::optional<Clock::time_point> limit);
    // What is held and `bytes` after it, within a second.
    void sendLast(std::string_view bytes) noexcept;

    std::uintptr_t socket_ = 0;  // our own copy of the caller's socket
    std::optional<Clock::time_point> writeLimit_;
    TelnetReader telnet_;
    std::string data_;  // taken out of telnet, not yet read
    std::string held_;  // escaped for telnet, not yet taken by the socket
    std::size_t heldSent_ = 0;
    int sendBuffer_ = 0;  // the board's, put back at the hand-back
    ansi::LineBacklog backlog_;
    End end_ = End::None;
};

}  // namespace vx::windows
