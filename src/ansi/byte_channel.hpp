// The line under the byte terminal: bytes in, bytes out, a clock, and what
// the line itself tells (it has gone, it stopped, it was resized). A tty, a
// socket or a page's terminal supply one; AnsiTerminal does the rest, the
// same on each of them.
//
// A channel never decodes or encodes: telnet framing (IAC doubling and
// stripping) is the channel's own business, escape sequences are not.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace vx::ansi {

using Millis = std::chrono::milliseconds;

// What the line reported since the last look. An end (a hang-up, the peer
// gone, a signal that ends the process) is no event: the channel throws
// console::TerminalGone for it from whichever call finds it.
struct ChannelEvents {
    bool stop = false;     // the user asked to stop (job control): call stop()
    bool repaint = false;  // the screen may have changed behind our back
    bool resized = false;  // size() has another answer
};

struct TerminalSize {
    int rows = 25;
    int columns = 80;
};

class ByteChannel {
  public:
    virtual ~ByteChannel() = default;

    // A clock that only goes up; the Esc wait and the probe's limit count by
    // it. A test's channel may run it on virtual time.
    virtual Millis now() = 0;

    // Sleeps until bytes can be read, `timeout` passes (nullopt: no limit) or
    // an event comes. True when bytes wait. A zero timeout only looks. May
    // return false early; the caller looks at events() and the clock again.
    virtual bool waitReadable(std::optional<Millis> timeout) = 0;

    // What is already waiting, up to the buffer's size, without blocking;
    // 0 when nothing waits (or only the line's own control came, which the
    // channel took out).
    virtual std::size_t read(std::span<char> buffer) = 0;

    // All of `bytes`, however many writes that takes (one frame, never half
    // an escape sequence); blocks while the line is full.
    virtual void write(std::string_view bytes) = 0;

    // How many bytes written are not yet on their way to the peer (a tty's
    // output queue, a socket's send buffer, a write still in progress);
    // nullopt when the channel cannot tell. While it is above a frame's
    // worth, frames are skipped rather than queued behind a slow line.
    virtual std::optional<std::size_t> unsent() { return std::nullopt; }

    // What happened since the last look. Cheap when nothing did.
    virtual ChannelEvents events() { return {}; }

    // The peer's screen size; 25 x 80 when it cannot be asked.
    virtual TerminalSize size() { return {}; }

    // The bytes that hand the peer's screen back, kept ready for an end
    // that cannot unwind (a fault): the channel writes them itself then.
    // Called again whenever they change.
    virtual void keepHandBack(std::string_view bytes) { (void)bytes; }

    // Hands the line back: writes `bytes` as far as it can within about a
    // second (the peer may have stopped reading) and puts the line's own
    // modes back. Never throws.
    virtual void handBack(std::string_view bytes) noexcept = 0;

    // After handBack, for a stop event: stops the process until it is
    // continued, then takes the line again. A channel without job control
    // takes the line again at once.
    virtual void stop() {}
};

}  // namespace vx::ansi
