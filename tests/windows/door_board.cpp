// A board as Windows boards run a DOOR32 door: it accepts the caller's
// telnet connection on a loopback port, writes DOOR32.SYS with the socket's
// handle on line 2, starts the door with handles inherited, and hangs up
// once the door has ended. Its status is the door's.
// Usage: door_board PORT-FILE DROP-TEMPLATE PROGRAM.exe   (in the node's
// folder; the port goes into PORT-FILE once it listens; DROP-TEMPLATE is
// the drop file to write, its line 2 replaced by the handle)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "windows/loopback.hpp"

namespace {

// The template with the caller's socket on line 2.
std::string dropFile(const char* templatePath, SOCKET caller) {
    std::ifstream in(templatePath, std::ios::binary);
    std::string drop{std::istreambuf_iterator<char>(in), {}};
    const std::size_t second = drop.find('\n');
    if (second == std::string::npos) return drop;
    const std::size_t end = std::min(drop.find_first_of("\r\n", second + 1), drop.size());
    return drop.replace(second + 1, end - second - 1,
                        std::to_string(static_cast<unsigned long long>(caller)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: door_board PORT-FILE DROP-TEMPLATE PROGRAM.exe\n", stderr);
        return 2;
    }
    vx::testing::LoopbackListener listener;
    if (!listener.listening()) {
        std::fputs("door_board: cannot listen\n", stderr);
        return 2;
    }
    std::ofstream(argv[1]) << listener.port() << "\n";
    const SOCKET caller = listener.acceptOne();
    if (caller == INVALID_SOCKET) return 2;
    // The door gets the very handle; boards keep it open until it ends.
    SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT,
                         HANDLE_FLAG_INHERIT);
    std::ofstream("DOOR32.SYS", std::ios::binary) << dropFile(argv[2], caller);
    std::string command = std::string("\"") + argv[3] + "\" -D DOOR32.SYS";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION door{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &door) == 0) {
        std::fputs("door_board: cannot start the door\n", stderr);
        return 2;
    }
    WaitForSingleObject(door.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(door.hProcess, &status);
    closesocket(caller);  // the board hangs up once the door is done
    return static_cast<int>(status);
}
