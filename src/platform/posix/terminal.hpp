// The POSIX terminal: raw mode for the run, keys read from its input queue,
// frames written to it, and the signals that touch it. Handed back as it was
// on every way out, since the destructor runs on each of them.
#pragma once

#include <termios.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ansi/encoding_probe.hpp"
#include "ansi/key_decoder.hpp"
#include "ansi/renderer.hpp"
#include "console/console.hpp"

namespace vx::posix {

using ansi::Blanking;
using ansi::ColorMode;
using ansi::CursorDialect;
using ansi::KeyDecoder;
using ansi::Millis;
using ansi::ProbeLimit;
using ansi::Renderer;
using ansi::Repeat;
using console::Encoding;
using console::Screen;

// What the terminal said of itself when asked.
struct ProbeAnswer {
    std::optional<Encoding> encoding;  // nullopt: no answer that tells
    std::optional<Millis> roundTrip;   // from the request to the last report
    bool repeats = false;              // the terminal knows REP
};

class Terminal : public console::KeySource, public console::Display {
  public:
    // Takes the terminal on `inFd` (keys, modes) and `outFd` (frames) and
    // puts it in raw mode. Throws RuntimeFailure when `inFd` is no terminal.
    Terminal(Encoding encoding, ColorMode colors, int inFd = 0, int outFd = 1,
             CursorDialect cursor = CursorDialect::Decscusr, Blanking blanking = Blanking::Spaces);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Asks the terminal which encoding it decodes, waiting at most `limit`
    // for the answer. Keys typed meanwhile are kept for useEncoding().
    ProbeAnswer probeEncoding(Millis limit = ProbeLimit);
    // From here on keys and frames are in `encoding`, and a lone Esc waits
    // `escapeWait` for the rest of a key.
    void useEncoding(Encoding encoding, ColorMode colors, Millis escapeWait);

    // The oldest key; a lone Esc that is pending is settled first, so a key
    // that was already there is answered at this poll.
    std::string pollKey() override;
    std::string waitKey() override;
    void present(const Screen& screen) override;

    // Deals with the signals that came since the last look: Ctrl-Z stops
    // the program with the terminal handed back, a resize repaints, and a
    // signal that would end the process throws TerminalGone{signal}.
    void checkSignals();

    // Hands the terminal back; the destructor does it too. Harmless twice.
    void restore() noexcept;

    // From here on one byte goes to the pipe `fd` for each key taken, so a
    // door can tell a caller who types from a host that only sends bytes of
    // its own (NUL, resizes). Never blocks; a full pipe misses bytes.
    void reportKeysTo(int fd);

  private:
    void enterRaw();
    void readSize();
    bool waitReadable(int timeoutMs);
    std::string_view readAvailable(std::array<char, 4096>& buffer);
    std::string takeKey();
    void settlePending();
    void repaint();
    void suspend();
    void resume();
    [[noreturn]] void gone() const;
    void writeFrame(std::string frame);
    void writeAll(std::string_view bytes);
    void waitWritable();
    void prepareHandBack();

    int in_;
    int out_;
    termios saved_{};
    bool raw_ = false;
    CursorDialect cursor_;
    Blanking blanking_;
    Repeat repeat_ = Repeat::Never;  // as the probe found
    KeyDecoder decoder_;
    Renderer renderer_;
    Screen last_;  // the last frame, for repaints
    bool painted_ = false;
    bool started_ = false;      // the modes of a run went out with a frame
    std::string probeCleanup_;  // goes out with the first frame
    std::string typedEarly_;    // keys that came during the probe
    int keyReport_ = -1;
};

}  // namespace vx::posix
