#include "ansi/ansi_terminal.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "ansi/sequences.hpp"

namespace vx::ansi {
namespace {

using namespace std::chrono_literals;

// Ctrl-L: the terminal repaints; no screen sees it.
constexpr std::string_view RepaintKey = "\x0c";
// How often a wait for a key looks whether a line that was behind has caught
// up, so the frame it owes goes out soon after.
constexpr Millis CatchUpLook{10};
// How long the hand-back waits for the answer to a request still on its way.
constexpr Millis LastAnswerWait{1000};

}  // namespace

AnsiTerminal::AnsiTerminal(ByteChannel& channel, const TerminalProfile& profile)
    : channel_(channel),
      profile_(profile),
      input_(profile.encoding, profile.escapeWait),
      renderer_(profile) {
    const TerminalSize size = channel_.size();
    renderer_.setSize(size.rows, size.columns);
    keepHandBack();
}

AnsiTerminal::AnsiTerminal(ByteChannel& channel, const TerminalEnvironment& environment)
    : AnsiTerminal(channel, chooseProfile({}, environment)) {
    environment_ = environment;
}

AnsiTerminal::~AnsiTerminal() {
    handBack();
}

const TerminalProfile& AnsiTerminal::probe(Millis limit) {
    // The erase is ready before the probe goes out: whatever ends the run
    // during the wait leaves no probe character on the caller's screen.
    cleanup_ = probeCleanup({});
    keptStale_ = true;
    keepHandBack();
    input_.holdKeys();
    input_.expectReports(2);
    probing_ = true;
    std::vector<CursorReport> reports;
    const Millis start = channel_.now();
    Millis answered = start;
    channel_.write(probeRequest());
    for (;;) {
        while (input_.outcome() == Outcome::Report) {
            reports.push_back(input_.take().report);
            answered = channel_.now();
        }
        // A flood of keys ends the wait: they are kept, the answer is not.
        if (reports.size() >= 2 || input_.heldBytes() >= ReadChunk) break;
        checkEvents();
        // A report cut at the limit gets the rest of its wait from its last
        // byte, as any sequence does, but once only.
        const Millis until = std::min(std::max(start + limit, input_.deadline().value_or(start)),
                                      start + limit + profile_.escapeWait);
        const Millis left = until - channel_.now();
        if (left <= 0ms) break;
        if (channel_.waitReadable(left)) readWaiting();
    }
    probing_ = false;
    const ProbeAnswer answer = readProbeAnswer(reports, answered - start);
    // One that answered tells, by how late it answers, how far behind it is.
    answersRequests_ = answer.roundTrip.has_value();
    cleanup_ = probeCleanup(answer);
    keptStale_ = true;
    useProfile(chooseProfile(answer, environment_));
    takeReplies();
    return profile_;
}

void AnsiTerminal::useProfile(const TerminalProfile& profile) {
    profile_ = profile;
    input_.useEncoding(profile.encoding, profile.escapeWait);
    // Made on the heap: a renderer on the stack would stay in every idle
    // caller's memory.
    renderer_ = *std::make_unique<Renderer>(profile);
    const TerminalSize size = channel_.size();
    renderer_.setSize(size.rows, size.columns);
    keptStale_ = true;
    keepHandBack();
}

void AnsiTerminal::readWaiting() {
    // Only while no key is decoded: the rest waits in the line's own queue.
    while (!keyReady() && input_.heldBytes() < ReadChunk && channel_.waitReadable(0ms)) {
        const std::size_t n = channel_.read(readBuffer_);
        if (n == 0) return;
        input_.feed(std::string_view(readBuffer_.data(), n), channel_.now());
        if (!probing_) takeReplies();
    }
}

void AnsiTerminal::takeReplies() {
    while (input_.outcome() == Outcome::Report) {
        input_.take();
        // Else a late answer to the probe: no key, and no one waits for it.
        if (answersRequests_) pacer_.answered();
    }
}

void AnsiTerminal::settlePending() {
    // The rest of a pending Esc's window, asleep in the channel: what comes
    // within it makes it a longer key. Bounded by the first window, so a
    // trickle cannot hold the poll; what still pends is left for later.
    const auto first = input_.deadline();
    while (first && !keyReady() && input_.outcome() == Outcome::Waiting) {
        const Millis t = channel_.now();
        const Millis until = std::min(*first, input_.deadline().value_or(*first));
        if (t >= until) break;
        const bool readable = channel_.waitReadable(until - t);
        checkEvents();
        if (readable) readWaiting();
    }
    if (!keyReady() && input_.outcome() == Outcome::Waiting) input_.tick(channel_.now());
}

bool AnsiTerminal::keyReady() const {
    return input_.outcome() == Outcome::Key;
}

std::string AnsiTerminal::nextKey() {
    return keyReady() ? input_.take().key : std::string();
}

std::string AnsiTerminal::takeKey() {
    bool repaintAsked = false;
    std::string key = nextKey();
    // However many Ctrl-L came together, one repaint answers them.
    for (; key == RepaintKey; key = nextKey()) repaintAsked = true;
    if (repaintAsked) {
        renderer_.forget();
        repaint();
    }
    if (repaintAsked || !key.empty()) {
        keySinceFrame_ = true;
        if (reportKey_) reportKey_();
    }
    return key;
}

std::string AnsiTerminal::pollKey() {
    checkEvents();
    if (std::string key = takeKey(); !key.empty()) return key;
    readWaiting();
    settlePending();
    return takeKey();
}

std::string AnsiTerminal::waitKey() {
    for (;;) {
        checkEvents();
        if (std::string key = takeKey(); !key.empty()) return key;
        readWaiting();
        // What waited has been read: only now may a pending Esc time out.
        if (!keyReady()) input_.tick(channel_.now());
        if (keyReady()) continue;
        catchUp();
        // Asleep until a byte or an event comes; only a pending Esc sets a
        // limit, after which it is the Esc key, and a frame still owed.
        std::optional<Millis> timeout;
        if (const auto deadline = input_.deadline()) {
            timeout = std::max(*deadline - channel_.now(), Millis(0));
        }
        if (owed_) timeout = std::min(timeout.value_or(CatchUpLook), CatchUpLook);
        channel_.waitReadable(timeout);
    }
}

void AnsiTerminal::checkEvents() {
    const ChannelEvents events = channel_.events();
    if (events.stop) {
        handBack();
        channel_.stop();
        held_ = true;
        started_ = false;  // autowrap goes off again with the repaint
    }
    if (!events.stop && !events.repaint && !events.resized) return;
    // Stopped and continued, resized, or changed behind our back: the shell
    // may have changed the screen.
    const TerminalSize size = channel_.size();
    renderer_.setSize(size.rows, size.columns);
    renderer_.forget();
    repaint();
}

void AnsiTerminal::present(const console::Screen& screen) {
    checkEvents();
    // A frame that follows a frame with no key between is the model's own:
    // an animation, whose pace the terminal's answers may set.
    const bool animating = painted_ && !keySinceFrame_;
    keySinceFrame_ = false;
    last_ = screen;
    painted_ = true;
    if (pacer_.waiting()) readWaiting();  // the answer may be in
    owed_ = behind();
    // Not even rendered: what the terminal shows stays what was last sent,
    // so the next frame is the whole difference.
    if (owed_) return;
    std::string frame = renderer_.render(screen);
    if (frame.empty()) return;
    // The clock only where a request may go out.
    const bool mayAsk = animating && answersRequests_ && !pacer_.waiting();
    const Millis now = mayAsk ? channel_.now() : Millis(0);
    const bool ask = mayAsk && pacer_.ask(now);
    if (ask) {
        // After the frame: the answer comes once the terminal has taken it.
        frame += dsrCursor();
        input_.expectReports(1);
    }
    pacer_.sent(now, ask);
    writeFrame(std::move(frame));
}

bool AnsiTerminal::behind() {
    const std::optional<std::size_t> unsent = channel_.unsent();
    if (unsent && *unsent > 0) return true;
    return answersRequests_ && pacer_.waiting() && pacer_.behind(channel_.now());
}

void AnsiTerminal::catchUp() {
    if (owed_ && !behind()) repaint();
}

void AnsiTerminal::repaint() {
    owed_ = false;
    if (painted_) writeFrame(renderer_.render(last_));
}

std::string AnsiTerminal::framed(std::string frame) {
    if (frame.empty() || started_) return frame;
    // The modes of the run lead the first frame after taking the line.
    frame.insert(0, Renderer::start());
    frame.insert(0, cleanup_);
    cleanup_.clear();
    keptStale_ = true;
    started_ = true;
    return frame;
}

void AnsiTerminal::writeFrame(std::string frame) {
    if (frame.empty()) return;
    channel_.write(framed(std::move(frame)));
    keepHandBack();
}

void AnsiTerminal::keepHandBack() {
    // Most frames change nothing the hand-back depends on.
    if (!keptStale_ && renderer_.restoreChanges() == keptChanges_) return;
    keptStale_ = false;
    keptChanges_ = renderer_.restoreChanges();
    std::string bytes = cleanup_ + renderer_.restore();
    if (bytes == kept_) return;
    kept_ = std::move(bytes);
    channel_.keepHandBack(kept_);
}

void AnsiTerminal::awaitLastAnswer() noexcept {
    // Once the line is handed back, an answer would land in whatever reads
    // it next: a shell echoes it, a board takes it for keys. Keys typed
    // ahead are theirs, so the wait ends at one.
    try {
        const Millis until = channel_.now() + LastAnswerWait;
        while (answersRequests_ && pacer_.expecting(channel_.now()) && !keyReady()) {
            const Millis left = until - channel_.now();
            if (left <= 0ms) break;
            if (channel_.waitReadable(left)) readWaiting();
        }
    } catch (...) {
        // The line is gone: nothing will read the answer either.
    }
}

void AnsiTerminal::handBack() noexcept {
    if (!held_) return;
    awaitLastAnswer();
    held_ = false;
    std::string bytes;
    try {
        // The last screen stays: a frame still owed goes first.
        if (owed_) bytes = framed(renderer_.render(last_));
        owed_ = false;
        bytes += cleanup_ + renderer_.restore();
    } catch (...) {
        // Out of memory: the one kept ready will do.
        bytes.swap(kept_);
    }
    cleanup_.clear();
    channel_.handBack(bytes);
}

}  // namespace vx::ansi
