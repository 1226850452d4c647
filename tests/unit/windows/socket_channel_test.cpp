// The door's socket channel on a loopback connection of the test's own: the
// caller's keys without telnet, the frames with every IAC doubled, the end
// of the line as the end of the run, a write cut short at the door's limit.
#include "platform/windows/socket_channel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "console/failure.hpp"
#include "windows/loopback.hpp"

namespace vx::windows {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Both ends of a loopback TCP connection: the caller's and the door's.
class Connection {
  public:
    // `callerBuffer`: the caller's receive buffer, small for a slow caller.
    explicit Connection(int callerBuffer = 0) {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        testing::LoopbackListener board;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(board.port());
        caller_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (callerBuffer > 0) {
            setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&callerBuffer),
                       sizeof callerBuffer);
        }
        // A test that goes wrong fails rather than waits forever.
        const DWORD patience = 60000;
        setsockopt(caller_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience),
                   sizeof patience);
        connect(caller_, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        door_ = board.acceptOne();
    }
    ~Connection() {
        hangUp();
        closesocket(door_);
        WSACleanup();
    }
    std::uintptr_t door() const { return static_cast<std::uintptr_t>(door_); }
    void send(const std::string& bytes) const {
        ::send(caller_, bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    // What the door sent, once `length` bytes have come.
    std::string receive(std::size_t length) const {
        std::string got;
        std::array<char, 256> buffer{};
        while (got.size() < length) {
            const int n = recv(caller_, buffer.data(), static_cast<int>(buffer.size()), 0);
            if (n <= 0) break;
            got.append(buffer.data(), static_cast<std::size_t>(n));
        }
        return got;
    }
    void hangUp() {
        if (caller_ != INVALID_SOCKET) closesocket(caller_);
        caller_ = INVALID_SOCKET;
    }

  private:
    SOCKET caller_ = INVALID_SOCKET;
    SOCKET door_ = INVALID_SOCKET;
};

std::string readAll(SocketChannel& channel, std::size_t length) {
    std::string got;
    std::array<char, 64> buffer{};
    while (got.size() < length && channel.waitReadable(2000ms)) {
        got.append(buffer.data(), channel.read(buffer));
    }
    return got;
}

TEST(SocketChannel, KeysComeWithoutTelnetAndFramesWithIacDoubled) {
    Connection line;
    SocketChannel channel(line.door());
    // Option talk between and inside keys, an IAC IAC in an answer.
    line.send(
        "\xff\xfb\x01\x1b[\xff\xf1"
        "B\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0zb\xff\xff\r"s);
    EXPECT_EQ(readAll(channel, 6), "\x1b[Bzb\xff\r"s);
    channel.write(
        "a\xff"
        "b"s);
    EXPECT_EQ(line.receive(4),
              "a\xff\xff"
              "b"s);
    EXPECT_EQ(channel.ended(), SocketChannel::End::None);
}

TEST(SocketChannel, HangUpEndsTheRunAtOnce) {
    Connection line;
    SocketChannel channel(line.door());
    line.hangUp();
    std::array<char, 16> buffer{};
    EXPECT_THROW(
        {
            while (true) {
                channel.waitReadable(2000ms);
                channel.read(buffer);
            }
        },
        console::TerminalGone);
    EXPECT_EQ(channel.ended(), SocketChannel::End::HungUp);
    // Once gone, every call says so; the hand-back sends nothing and ends.
    EXPECT_THROW(channel.write("x"), console::TerminalGone);
    channel.handBack("bye");
}

// A caller who stops reading holds a frame; the door's limits cut the next
// write short (TerminalGone) rather than wait forever, and the hand-back
// and the last line are still tried, for a second each.
TEST(SocketChannel, AWriteToACallerWhoDoesNotReadEndsAtItsLimit) {
    Connection line(4096);
    SocketChannel channel(line.door());
    const std::string big(400000, 'a');
    channel.write(big);  // more than the line's buffers hold
    channel.limitWrites(200ms);
    const auto start = SocketChannel::Clock::now();
    EXPECT_THROW(channel.write("next"), console::TerminalGone);
    const auto took = SocketChannel::Clock::now() - start;
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(channel.ended(), SocketChannel::End::None) << "the line is still there";
    const auto handing = SocketChannel::Clock::now();
    channel.handBack("\x1b[0m");
    channel.lastLine("bye\r\n");
    EXPECT_LT(SocketChannel::Clock::now() - handing, 5s);
}

TEST(SocketChannel, WhatASlowCallerHasNotTakenIsHeldAndGoesOutWholeInOrder) {
    Connection line(4096);
    SocketChannel channel(line.door());
    // Far more than the line's buffers hold, with IACs to double.
    std::string big(200000, 'a');
    for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = '\xff';
    const std::string wire = [&] {
        std::string w;
        for (const char c : big) w += c == '\xff' ? "\xff\xff"s : std::string(1, c);
        return w;
    }();
    // The caller not reading: the write returns, and says what it holds.
    channel.write(big);
    const std::optional<std::size_t> held = channel.unsent();
    ASSERT_TRUE(held.has_value());
    EXPECT_GT(*held, wire.size() / 2);
    EXPECT_LE(*held, wire.size());

    // The caller reads; a wait for keys sends what is held, and ends when
    // it is all sent.
    std::string got;
    std::thread caller([&] { got = line.receive(wire.size() + 3); });
    EXPECT_FALSE(channel.waitReadable(20000ms));
    EXPECT_EQ(channel.unsent(), 0U);
    channel.write("end");
    caller.join();
    EXPECT_TRUE(got == wire + "end") << got.size() << " of " << wire.size() + 3 << " bytes";

    // A frame waits for the one held to go out whole; the hand-back sends
    // what is still held before its own bytes (a frame a loaded machine
    // can send within the hand-back's second, but more than the buffers).
    const std::string frame = big.substr(0, 30000);
    const auto iacs = static_cast<std::size_t>(std::count(frame.begin(), frame.end(), '\xff'));
    const std::string frameWire = wire.substr(0, frame.size() + iacs);
    channel.write(big);
    std::thread slow([&] { got = line.receive(wire.size() + frameWire.size() + 4); });
    channel.write(frame);
    channel.handBack("\x1b[0m");
    slow.join();
    EXPECT_TRUE(got == wire + frameWire + "\x1b[0m")
        << got.size() << " of " << wire.size() + frameWire.size() + 4 << " bytes";
}

TEST(SocketChannel, AHandleThatIsNoSocketIsRefused) {
    EXPECT_THROW(SocketChannel(0x1234), console::RuntimeFailure);
}

}  // namespace
}  // namespace vx::windows
