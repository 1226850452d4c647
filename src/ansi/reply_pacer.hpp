// How far behind a line is, told by the terminal itself: a cursor position
// request sent after a frame is answered only once the terminal has taken
// every byte before it. A slow network hop or a client that draws at a
// modem's speed says nothing of its rate, and the bytes pile up out of
// reach of any output queue; the answer's lateness is the one sign. For a
// terminal that answered the start-up probe; pure, on the caller's clock.
#pragma once

#include <chrono>
#include <optional>

namespace vx::ansi {

class ReplyPacer {
  public:
    using Millis = std::chrono::milliseconds;

    // At most about twice a second, so a fast line carries four bytes more
    // now and then and nothing else changes.
    static constexpr Millis AskEvery{500};
    // Frames that may follow an unanswered request: on a fast line the
    // answer comes back well within one, and on a slow one each frame more
    // is a frame's worth of line time more ahead of a key's answer.
    static constexpr int FramesAhead = 1;
    // An answer this late is taken never to come: the line is then paced by
    // what it says of itself alone, until a late answer comes after all.
    static constexpr Millis GiveUp{10'000};

    // Whether a frame that goes out at `now` carries a request.
    bool ask(Millis now) const { return !asked_ && (!lastAsk_ || now - *lastAsk_ >= AskEvery); }
    // A frame went out at `now`, with a request or without.
    void sent(Millis now, bool withRequest) {
        if (withRequest) {
            asked_ = now;
            lastAsk_ = now;
            ahead_ = 0;
        } else if (asked_) {
            ++ahead_;
        }
    }
    // The answer came: the line has carried everything before its request.
    void answered() { asked_.reset(); }
    bool waiting() const { return asked_.has_value(); }
    // An answer is still to be expected: one is owed, not yet given up.
    bool expecting(Millis now) const { return asked_ && now - *asked_ < GiveUp; }
    // Frames are skipped while this holds.
    bool behind(Millis now) const { return expecting(now) && ahead_ >= FramesAhead; }

  private:
    std::optional<Millis> asked_;    // when the request still unanswered went out
    std::optional<Millis> lastAsk_;  // when the last one went out
    int ahead_ = 0;                  // frames sent since it
};

}  // namespace vx::ansi
