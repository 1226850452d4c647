#include "platform/web/page_channel.hpp"

#include <algorithm>
#include <cmath>

#include "platform/web/host.hpp"

namespace vx::web {
namespace {

// Taken from the page at most this much at a time, so a flood of typing
// waits in the page's queue.
constexpr std::size_t TakeChunk = 4096;

}  // namespace

ansi::Millis PageChannel::now() {
    return ansi::Millis(static_cast<long long>(std::floor(host::now())));
}

bool PageChannel::waitReadable(std::optional<ansi::Millis> timeout) {
    if (taken_.empty()) taken_ = host::take(TakeChunk);
    if (!taken_.empty() || (timeout && timeout->count() <= 0)) return !taken_.empty();
    // Asleep until a byte comes or the time is up; one millisecond more, so
    // the page's timer never wakes us just before a deadline.
    host::waitForInput(timeout ? static_cast<int>(std::min<long long>(timeout->count(), 60'000)) + 1
                               : -1);
    taken_ = host::take(TakeChunk);
    return !taken_.empty();
}

std::size_t PageChannel::read(std::span<char> buffer) {
    if (taken_.empty()) taken_ = host::take(TakeChunk);
    const std::size_t n = std::min(buffer.size(), taken_.size());
    std::copy_n(taken_.begin(), n, buffer.begin());
    taken_.erase(0, n);
    return n;
}

void PageChannel::write(std::string_view bytes) {
    host::write(bytes);
}

void PageChannel::handBack(std::string_view bytes) noexcept {
    try {
        host::write(bytes);
    } catch (...) {
        // The page is gone: nothing left to show the cursor on.
    }
}

}  // namespace vx::web
