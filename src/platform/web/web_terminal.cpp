#include "platform/web/web_terminal.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/web/host.hpp"

namespace vx::web {

using ansi::KeyDecoder;
using console::Encoding;

namespace {

// Taken from the page at most this much at a time, so a flood of typing
// waits in the page's queue rather than piling up in the decoder.
constexpr std::size_t ReadChunk = 4096;

KeyDecoder::Millis now() {
    return KeyDecoder::Millis(static_cast<long long>(host::now()));
}

}  // namespace

WebTerminal::WebTerminal()
    : decoder_(Encoding::Utf8), renderer_(Encoding::Utf8, ansi::ColorMode::Bright) {
    host::write(ansi::Renderer::start());
}

void WebTerminal::present(const console::Screen& screen) {
    host::write(renderer_.render(screen));
}

void WebTerminal::readAvailable() {
    const std::string bytes = host::take(ReadChunk);
    if (!bytes.empty()) decoder_.feed(bytes, now());
}

std::string WebTerminal::pollKey() {
    if (decoder_.hasKey()) return decoder_.next();
    readAvailable();
    decoder_.tick(now());
    return decoder_.next();
}

std::string WebTerminal::waitKey() {
    for (;;) {
        readAvailable();
        decoder_.tick(now());
        if (decoder_.hasKey()) return decoder_.next();
        // Asleep until a byte comes; only a pending Esc sets a limit, after
        // which it is the Esc key.
        int timeout = -1;
        if (const auto deadline = decoder_.deadline()) {
            timeout = static_cast<int>(std::max<long long>(0, (*deadline - now()).count()) + 1);
        }
        host::waitForInput(timeout);
    }
}

}  // namespace vx::web
