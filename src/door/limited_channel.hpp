// The door's own limits on a caller's call: the time the board gives and the
// idle limit the sysop sets, enforced on the channel the program runs on, so
// that every platform's door ends the same way: the run unwinds as if the
// line had gone (TerminalGone), the terminal is handed back, and ended()
// tells the door why, for the sysop's log and the caller's last line.
//
// Only keys count as activity: the terminal reports each key it takes
// (AnsiTerminal::reportKeys), and the door passes that on to keyTaken().
// Bytes the line brings of its own (a NUL, a terminal's answer, option
// negotiation, a resize) do not keep a caller who has gone quiet in the door.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ansi/byte_channel.hpp"

namespace vx::door {

using ansi::Millis;

struct Limits {
    // The time left on the call, from the channel's start; none: no limit.
    std::optional<Millis> timeLeft;
    // How long the caller may take no key; none or zero: no limit.
    std::optional<Millis> idle;
};

enum class LimitEnd : std::uint8_t { None, TimeUp, Idle };

class LimitedChannel : public ansi::ByteChannel {
  public:
    // Cuts a write that blocks short at a limit: called with the time left
    // until the next limit before a write to the inner channel, and with
    // none after it. A platform whose writes can block forever on a caller
    // who stopped reading (a tty) makes the inner write end then, by
    // throwing TerminalGone (POSIX: an alarm signal the tty channel ends
    // on). Empty: writes are not cut short.
    using WriteAlarm = std::function<void(std::optional<Millis> left)>;

    LimitedChannel(ansi::ByteChannel& inner, Limits limits, WriteAlarm alarm = {});

    // A key was taken: the idle limit starts again.
    void keyTaken();
    // Which limit ended the run, None while none has.
    LimitEnd ended() const { return ended_; }

    Millis now() override { return inner_.now(); }
    // The wait ends at the next limit at the latest, which then ends the run.
    bool waitReadable(std::optional<Millis> timeout) override;
    std::size_t read(std::span<char> buffer) override { return inner_.read(buffer); }
    void write(std::string_view bytes) override;
    std::optional<std::size_t> unsent() override { return inner_.unsent(); }
    // A pause looks here: the limits end a run that waits for no key too.
    ansi::ChannelEvents events() override;
    ansi::TerminalSize size() override { return inner_.size(); }
    void keepHandBack(std::string_view bytes) override { inner_.keepHandBack(bytes); }
    void handBack(std::string_view bytes) noexcept override { inner_.handBack(bytes); }
    void stop() override { inner_.stop(); }

  private:
    // Ends the run when a limit has passed.
    void check();
    // The limit that has passed by `now`, if any; the call's time first.
    LimitEnd passed(Millis now) const;
    // Until the nearest limit, none when there is none.
    std::optional<Millis> untilLimit(Millis now) const;
    [[noreturn]] void end(LimitEnd why);

    ansi::ByteChannel& inner_;
    std::optional<Millis> deadline_;
    std::optional<Millis> idle_;
    Millis lastKey_;
    WriteAlarm alarm_;
    LimitEnd ended_ = LimitEnd::None;
};

// ---- what the door says about its limits ---------------------------------------

// For the sysop's log: "the caller's time is up", "no key for 600 s".
std::string limitLogLine(LimitEnd why, const Limits& limits);
// For the caller, once the terminal is handed back: one plain line.
std::string limitCallerLine(LimitEnd why, const Limits& limits);

}  // namespace vx::door
