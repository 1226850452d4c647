// The page's xterm.js terminal as a byte channel: typed bytes come from its
// onData, frames go to its write, and waits suspend through ASYNCIFY so the
// browser keeps its thread.
#pragma once

#include <string>

#include "ansi/byte_channel.hpp"

namespace vx::web {

class PageChannel : public ansi::ByteChannel {
  public:
    ansi::Millis now() override;
    bool waitReadable(std::optional<ansi::Millis> timeout) override;
    std::size_t read(std::span<char> buffer) override;
    void write(std::string_view bytes) override;
    // Nothing to set back: the page's terminal has no modes of ours, and no
    // shell follows; the bytes show the cursor again.
    void handBack(std::string_view bytes) noexcept override;

  private:
    std::string taken_;  // taken from the page, not yet read
};

}  // namespace vx::web
