// Ctrl-C, Ctrl-Break and closing the console window: the console's own
// signals. Its handler runs on a thread of its own; it only records the event
// and sets one wake event, which every wait of the run also waits on, so a
// key wait or a pause notices at once.
#pragma once

#include <windows.h>

namespace vx::windows {

class ControlEvents {
  public:
    ControlEvents();  // installs the handler; throws RuntimeFailure
    ~ControlEvents();
    ControlEvents(const ControlEvents&) = delete;
    ControlEvents& operator=(const ControlEvents&) = delete;

    // Set, and left set, once an event has come.
    HANDLE wakeEvent() const { return wake_; }
    // Throws TerminalGone{event + 1} once an event has come.
    void check() const;
    // The console has been handed back: a closing window, which ends the
    // process as soon as the handler returns, may go on.
    void handedBack() noexcept;

  private:
    HANDLE wake_;
    HANDLE handedBack_;
};

// What a program ended by Ctrl-C returns on Windows.
inline constexpr int ControlCExitStatus = static_cast<int>(0xC000013AU);

}  // namespace vx::windows
