#include "platform/windows/control_events.hpp"

#include <atomic>

#include "console/failure.hpp"

namespace vx::windows {
namespace {

// What the handler thread reaches: the event that came (0 for none, else
// the event plus one) and the two events it sets and waits on.
std::atomic<int> pendingEvent{0};
HANDLE wakeHandle = nullptr;
HANDLE handedBackHandle = nullptr;

// Windows ends the process once the handler returns from these, or after
// about five seconds; the run needs far less to hand the console back.
constexpr DWORD HandBackWaitMs = 4000;

BOOL WINAPI onControl(DWORD event) {
    int none = 0;
    pendingEvent.compare_exchange_strong(none, static_cast<int>(event) + 1);
    SetEvent(wakeHandle);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(handedBackHandle, HandBackWaitMs);
    }
    return TRUE;
}

}  // namespace

ControlEvents::ControlEvents()
    : wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      handedBack_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (wake_ == nullptr || handedBack_ == nullptr) {
        if (wake_ != nullptr) CloseHandle(wake_);
        if (handedBack_ != nullptr) CloseHandle(handedBack_);
        throw console::RuntimeFailure("cannot create the wake-up events");
    }
    pendingEvent = 0;
    wakeHandle = wake_;
    handedBackHandle = handedBack_;
    // A console that ignores Ctrl-C (started so by its parent) is told to
    // pass it on: the run hands the console back rather than dying.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControl, TRUE);
}

ControlEvents::~ControlEvents() {
    SetConsoleCtrlHandler(onControl, FALSE);
    handedBack();
    // The handles stay open: a handler still running may use them, and the
    // process ends right after this anyway.
}

void ControlEvents::check() const {
    if (const int event = pendingEvent.load(); event != 0) throw console::TerminalGone{event};
}

void ControlEvents::handedBack() noexcept {
    SetEvent(handedBack_);
}

}  // namespace vx::windows
