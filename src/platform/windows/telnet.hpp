// Telnet's framing on a door's connection: the board has already talked
// options with the caller's client, so the door only keeps data apart from
// commands. Free of <windows.h>, so that it is tested on every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::windows {

// The bytes as telnet sends them: each 0xFF (IAC) doubled.
std::string escapeIac(std::string_view bytes);

// Takes telnet out of what the caller sends: IAC IAC is one 0xFF, other
// commands, option talk (WILL, WONT, DO, DONT) and subnegotiations
// (SB ... IAC SE) are dropped. A command split over two reads is joined.
class TelnetReader {
  public:
    // Appends the data in `bytes` to `out`.
    void feed(std::string_view bytes, std::string& out);

    // A subnegotiation longer than any real one ends here, so that a broken
    // one does not eat the caller's keys for good.
    static constexpr std::size_t LongestSubnegotiation = 512;

  private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    State state_ = State::Data;
    std::size_t subLength_ = 0;
};

}  // namespace vx::windows
