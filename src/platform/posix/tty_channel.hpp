// The POSIX terminal as a byte channel: raw mode for the run, bytes read from
// its input queue and written to it, and the signals that touch it. Handed
// back as it was on every way out, since the destructor runs on each of them.
#pragma once

#include <termios.h>

#include "ansi/byte_channel.hpp"
#include "ansi/line_backlog.hpp"

namespace vx::posix {

using ansi::ChannelEvents;
using ansi::Millis;
using ansi::TerminalSize;

class TtyChannel : public ansi::ByteChannel {
  public:
    // Takes the terminal on `inFd` (keys, modes) and `outFd` (frames) and
    // puts it in raw mode. Throws RuntimeFailure when `inFd` is no terminal.
    explicit TtyChannel(int inFd = 0, int outFd = 1);
    ~TtyChannel() override;
    TtyChannel(const TtyChannel&) = delete;
    TtyChannel& operator=(const TtyChannel&) = delete;

    Millis now() override;
    bool waitReadable(std::optional<Millis> timeout) override;
    std::size_t read(std::span<char> buffer) override;
    void write(std::string_view bytes) override;
    // The tty's own output queue (a serial line's), or where the line has a
    // speed set below the usual 38400 (a modem, or a host that keeps the
    // caller's rate on its pseudo-terminal), what that speed has not carried
    // yet of what was written.
    std::optional<std::size_t> unsent() override;
    // Ctrl-Z, SIGTTIN and SIGTTOU stop; a resize; a continue behind our back
    // (SIGSTOP). A signal that would end the process throws
    // TerminalGone{signal}.
    ChannelEvents events() override;
    TerminalSize size() override;
    void keepHandBack(std::string_view bytes) override;
    void handBack(std::string_view bytes) noexcept override;
    // Stops by the signal that asked for it, and takes the terminal again
    // once continued.
    void stop() override;

  private:
    void enterRaw();
    void giveBack(std::string_view bytes) noexcept;
    [[noreturn]] void gone() const;
    void waitWritable();
    void readLineRate();

    int in_;
    int out_;
    termios saved_{};
    bool raw_ = false;
    ansi::LineBacklog backlog_;
    bool askQueue_ = true;  // the tty keeps its own output queue (TIOCOUTQ)
};

}  // namespace vx::posix
