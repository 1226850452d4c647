// The byte terminal: the program's keyboard and screen over any byte channel
// that carries ANSI (a tty, a page's terminal, a socket). Keys come through
// one scanner, which also reads the terminal's answers; frames go out as one
// write each; the terminal is handed back on every way out, since the
// destructor runs on each of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ansi/byte_channel.hpp"
#include "ansi/encoding_probe.hpp"
#include "ansi/renderer.hpp"
#include "ansi/reply_pacer.hpp"
#include "ansi/terminal_input.hpp"
#include "ansi/terminal_profile.hpp"
#include "console/console.hpp"

namespace vx::ansi {

class AnsiTerminal : public console::KeySource, public console::Display {
  public:
    // A terminal known to be `profile` (a page's).
    AnsiTerminal(ByteChannel& channel, const TerminalProfile& profile);
    // A terminal to be asked what it is (probe()); until it has answered,
    // the environment alone tells how to hand it back.
    AnsiTerminal(ByteChannel& channel, const TerminalEnvironment& environment);
    ~AnsiTerminal() override;
    AnsiTerminal(const AnsiTerminal&) = delete;
    AnsiTerminal& operator=(const AnsiTerminal&) = delete;

    // Asks the terminal which encoding it decodes and whether it repeats,
    // waits at most `limit` for the answer, and decides the profile from it
    // and the environment. Keys typed meanwhile are kept, and read in the
    // encoding the answer tells.
    const TerminalProfile& probe(Millis limit = ProbeLimit);
    const TerminalProfile& profile() const { return profile_; }

    // The oldest key; a lone Esc that waits is settled first, so a key that
    // was already there is answered at this poll.
    std::string pollKey() override;
    std::string waitKey() override;
    // While the line is behind (the channel reports bytes still unsent, or a
    // terminal that answers cursor position requests has not yet answered
    // the one sent with an animation's frame), the frame is skipped, never
    // queued: the next one sent carries every change, so a key is answered
    // within about a frame's worth of line time. What was skipped goes out
    // once the line has caught up, before a wait for a key, and at the
    // hand-back.
    void present(const console::Screen& screen) override;

    // Deals with what the line reported: a stop hands the terminal back and
    // repaints once continued, a resize or a change behind our back
    // repaints. An end throws TerminalGone (from the channel).
    void checkEvents();

    // Colours reset, the cursor below the last screen, shown in its default
    // shape, autowrap on; the line's modes back. The destructor does it too.
    // Harmless twice.
    void handBack() noexcept;

    // Called once for each key taken (Ctrl-L too), and for nothing the
    // line brings of its own (a NUL, a resize, a report): a door tells a
    // caller who types from a host that only keeps the line busy.
    void reportKeys(std::function<void()> report) { reportKey_ = std::move(report); }

  private:
    // Read at most this much while keys wait undecided: a flood of typing
    // stays in the line's own bounded queue instead of piling up here.
    static constexpr std::size_t ReadChunk = 4096;

    void readWaiting();
    void takeReplies();
    void settlePending();
    bool keyReady() const;
    std::string nextKey();
    std::string takeKey();
    void useProfile(const TerminalProfile& profile);
    void repaint();
    bool behind();
    void catchUp();
    std::string framed(std::string frame);
    void writeFrame(std::string frame);
    void keepHandBack();
    void awaitLastAnswer() noexcept;

    ByteChannel& channel_;
    TerminalEnvironment environment_;
    TerminalProfile profile_;
    TerminalInput input_;
    Renderer renderer_;
    console::Screen last_;  // the last frame, for repaints
    bool painted_ = false;
    bool owed_ = false;             // last_ was skipped while the line was behind
    bool started_ = false;          // the run's modes went out with a frame
    bool held_ = true;              // the terminal is ours, not handed back
    bool probing_ = false;          // the probe takes the reports itself
    bool answersRequests_ = false;  // it answered the probe: its answers pace the frames
    ReplyPacer pacer_;
    bool keySinceFrame_ = false;  // a key was taken since the last frame
    std::string cleanup_;         // erases the probe's characters; leads the first frame
    std::string kept_;            // the hand-back the channel holds ready
    // What kept_ was made from: the renderer's count of its hand-back's
    // changes, and whether the probe's erase changed since.
    std::uint64_t keptChanges_ = 0;
    bool keptStale_ = true;
    std::function<void()> reportKey_;
    // Kept, not made at every poll: a buffer of its size cleared at each
    // animation frame costs more than the frame's own bytes.
    std::array<char, ReadChunk> readBuffer_{};
};

}  // namespace vx::ansi
