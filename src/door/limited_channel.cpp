#include "door/limited_channel.hpp"

#include <algorithm>
#include <utility>

#include "console/failure.hpp"

namespace vx::door {

namespace {

long long wholeSeconds(const std::optional<Millis>& time) {
    return time ? std::chrono::duration_cast<std::chrono::seconds>(*time).count() : 0;
}

}  // namespace

LimitedChannel::LimitedChannel(ansi::ByteChannel& inner, Limits limits, WriteAlarm alarm)
    : inner_(inner), lastKey_(inner.now()), alarm_(std::move(alarm)) {
    if (limits.timeLeft) deadline_ = lastKey_ + *limits.timeLeft;
    if (limits.idle && limits.idle->count() > 0) idle_ = limits.idle;
}

void LimitedChannel::keyTaken() {
    lastKey_ = inner_.now();
}

LimitEnd LimitedChannel::passed(Millis now) const {
    if (deadline_ && now >= *deadline_) return LimitEnd::TimeUp;
    if (idle_ && now - lastKey_ >= *idle_) return LimitEnd::Idle;
    return LimitEnd::None;
}

std::optional<Millis> LimitedChannel::untilLimit(Millis now) const {
    std::optional<Millis> left;
    if (deadline_) left = *deadline_ - now;
    if (idle_) left = std::min(left.value_or(Millis::max()), lastKey_ + *idle_ - now);
    if (left) left = std::max(*left, Millis(0));
    return left;
}

void LimitedChannel::end(LimitEnd why) {
    ended_ = why;
    // Cause 0: no signal to die by; ended() tells the door the rest.
    throw console::TerminalGone{0};
}

void LimitedChannel::check() {
    if (ended_ != LimitEnd::None) end(ended_);
    if (const LimitEnd why = passed(inner_.now()); why != LimitEnd::None) end(why);
}

bool LimitedChannel::waitReadable(std::optional<Millis> timeout) {
    check();
    std::optional<Millis> wait = untilLimit(inner_.now());
    if (timeout) wait = std::min(wait.value_or(Millis::max()), *timeout);
    if (inner_.waitReadable(wait)) return true;
    check();
    return false;
}

void LimitedChannel::write(std::string_view bytes) {
    check();
    if (!alarm_) {
        inner_.write(bytes);
        return;
    }
    const std::optional<Millis> left = untilLimit(inner_.now());
    alarm_(left);
    try {
        inner_.write(bytes);
    } catch (const console::TerminalGone&) {
        alarm_(std::nullopt);
        // The alarm cut it short: the limit ends the run, not the line.
        if (const LimitEnd why = passed(inner_.now()); why != LimitEnd::None) end(why);
        throw;
    }
    alarm_(std::nullopt);
}

ansi::ChannelEvents LimitedChannel::events() {
    check();
    try {
        return inner_.events();
    } catch (const console::TerminalGone&) {
        // An alarm that came just as a write finished.
        if (ended_ == LimitEnd::None && alarm_) {
            if (const LimitEnd why = passed(inner_.now()); why != LimitEnd::None) end(why);
        }
        throw;
    }
}

std::string limitLogLine(LimitEnd why, const Limits& limits) {
    switch (why) {
        case LimitEnd::TimeUp:
            return "the caller's time is up";
        case LimitEnd::Idle:
            return "no key for " + std::to_string(wholeSeconds(limits.idle)) + " s";
        case LimitEnd::None:
            break;
    }
    return {};
}

std::string limitCallerLine(LimitEnd why, const Limits& limits) {
    switch (why) {
        case LimitEnd::TimeUp:
            return "time is up";
        case LimitEnd::Idle:
            return "no key for " + std::to_string(wholeSeconds(limits.idle)) +
                   " seconds, the door closes.";
        case LimitEnd::None:
            break;
    }
    return {};
}

}  // namespace vx::door
