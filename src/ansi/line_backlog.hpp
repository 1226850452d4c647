// A line of a known rate (a modem's, or an emulated one that keeps the
// caller's rate): how much of what was written it has not carried yet. For a
// channel that cannot ask its line, so that frames are skipped rather than
// queued behind it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace vx::ansi {

class LineBacklog {
  public:
    using Millis = std::chrono::milliseconds;

    // 0: a line too fast to matter; nothing is ever behind.
    explicit LineBacklog(std::size_t bytesPerSecond = 0) : rate_(bytesPerSecond) {}

    void setRate(std::size_t bytesPerSecond) { rate_ = bytesPerSecond; }
    std::size_t rate() const { return rate_; }

    void wrote(std::size_t bytes, Millis now) {
        backlog_ = unsent(now) + bytes;
        since_ = now;
    }

    std::size_t unsent(Millis now) const {
        if (rate_ == 0 || backlog_ == 0) return 0;
        const auto elapsed =
            static_cast<std::size_t>(std::max<long long>((now - since_).count(), 0));
        const std::size_t carried = elapsed * rate_ / 1000;
        return carried >= backlog_ ? 0 : backlog_ - carried;
    }

  private:
    std::size_t rate_;
    std::size_t backlog_ = 0;
    Millis since_{0};
};

}  // namespace vx::ansi
