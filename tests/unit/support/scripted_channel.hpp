// A byte channel on virtual time: bytes arrive at scripted moments, a wait
// moves the clock to the next arrival or to its timeout, and each write is
// kept with the moment it was made (and may take time, as a write blocked by
// a slow line does). Tests of the byte terminal run in microseconds, with
// every split and delay exact.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ansi/byte_channel.hpp"
#include "ansi/line_backlog.hpp"
#include "console/failure.hpp"

namespace vx::testing {

using ansi::Millis;

class ScriptedChannel : public ansi::ByteChannel {
  public:
    struct Write {
        Millis at;
        std::string bytes;
        std::size_t behind = 0;  // what the line had still to carry then
    };

    // `bytes` arrive at `at` (after whatever was scripted for that moment).
    void arrive(Millis at, std::string_view bytes) { arrivals_[at] += bytes; }
    // A stop (Ctrl-Z) reported at the first look at or after `at`.
    void stopAt(Millis at) { stops_.push_back(at); }
    // The line ends (a hang-up) at the first look at or after `at`.
    void goneAt(Millis at) { gone_ = at; }
    // Every write from now on takes this long.
    Millis writeTakes{0};
    // The line under it, which carries this many bytes a second (0: any).
    ansi::LineBacklog line;

    Millis now() override { return now_; }
    // Lets time pass without a look at the line (the program busy).
    void pass(Millis time) { now_ += time; }

    bool waitReadable(std::optional<Millis> timeout) override {
        ++waits;
        if (arrived()) return true;
        const auto next = arrivals_.upper_bound(taken_);
        Millis until = timeout ? now_ + *timeout : Millis::max();
        if (next != arrivals_.end()) until = std::min(until, next->first);
        // A stop or an end cuts the wait short, as a signal does.
        if (!stops_.empty()) until = std::min(until, std::max(now_, stops_.front()));
        if (gone_) until = std::min(until, std::max(now_, *gone_));
        // Nothing will ever come and nothing ends the wait: a test fault.
        if (until == Millis::max()) throw console::TerminalGone{-1};
        now_ = std::max(now_, until);
        return arrived();
    }

    std::size_t read(std::span<char> buffer) override {
        ++reads;
        std::size_t n = 0;
        while (n < buffer.size() && arrived()) {
            auto it = arrivals_.upper_bound(taken_);
            if (it == arrivals_.end() || it->first > now_) break;
            const std::string& bytes = it->second;
            const std::size_t take = std::min(buffer.size() - n, bytes.size() - offset_);
            std::memcpy(buffer.data() + n, bytes.data() + offset_, take);
            n += take;
            offset_ += take;
            if (offset_ == bytes.size()) {
                taken_ = it->first;
                offset_ = 0;
            }
        }
        return n;
    }

    void write(std::string_view bytes) override {
        writes.push_back({now_, std::string(bytes), line.unsent(now_)});
        line.wrote(bytes.size(), now_);
        now_ += writeTakes;
    }
    std::optional<std::size_t> unsent() override { return line.unsent(now_); }

    ansi::ChannelEvents events() override {
        if (gonePending()) throw console::TerminalGone{1};
        ansi::ChannelEvents events;
        if (stopPending()) {
            stops_.erase(stops_.begin());
            events.stop = true;
        }
        return events;
    }

    void keepHandBack(std::string_view bytes) override { kept = bytes; }
    void handBack(std::string_view bytes) noexcept override { handedBack.emplace_back(bytes); }
    void stop() override { ++stopped; }

    // All bytes written, in order.
    std::string written() const {
        std::string all;
        for (const Write& w : writes) all += w.bytes;
        return all;
    }

    std::vector<Write> writes;
    std::vector<std::string> handedBack;
    std::string kept;  // the hand-back kept ready for a fault
    int stopped = 0;
    int waits = 0;
    int reads = 0;

  private:
    // Bytes have arrived by now that are not yet read.
    bool arrived() const {
        const auto next = arrivals_.upper_bound(taken_);
        if (offset_ > 0) return true;
        return next != arrivals_.end() && next->first <= now_;
    }
    bool stopPending() const { return !stops_.empty() && stops_.front() <= now_; }
    bool gonePending() const { return gone_ && *gone_ <= now_; }

    Millis now_{0};
    std::map<Millis, std::string> arrivals_;
    Millis taken_{-1};        // the last arrival read whole
    std::size_t offset_ = 0;  // read so far of the one after it
    std::vector<Millis> stops_;
    std::optional<Millis> gone_;
};

}  // namespace vx::testing
