#include "platform/windows/telnet.hpp"

namespace vx::windows {
namespace {

constexpr unsigned char Iac = 255;
constexpr unsigned char Se = 240;  // end of a subnegotiation
constexpr unsigned char Sb = 250;  // start of one
constexpr unsigned char Will = 251;
constexpr unsigned char Dont = 254;

}  // namespace

std::string escapeIac(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out += c;
        if (static_cast<unsigned char>(c) == Iac) out += c;
    }
    return out;
}

void TelnetReader::feed(std::string_view bytes, std::string& out) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (state_) {
            case State::Data:
                if (b == Iac) {
                    state_ = State::Command;
                } else {
                    out += c;
                }
                break;
            case State::Command:
                if (b == Iac) {
                    out += c;
                    state_ = State::Data;
                } else if (b >= Will && b <= Dont) {
                    state_ = State::Option;
                } else if (b == Sb) {
                    state_ = State::Sub;
                    subLength_ = 0;
                } else {
                    state_ = State::Data;  // NOP, GA, AYT and the rest: two bytes
                }
                break;
            case State::Option:
                state_ = State::Data;
                break;
            case State::Sub:
            case State::SubCommand:
                if (++subLength_ > LongestSubnegotiation) {
                    state_ = State::Data;
                } else if (state_ == State::Sub) {
                    if (b == Iac) state_ = State::SubCommand;
                } else {
                    state_ = b == Se ? State::Data : State::Sub;
                }
                break;
        }
    }
}

}  // namespace vx::windows
