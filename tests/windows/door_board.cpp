// A board as Windows boards run a DOOR32 door: it accepts the caller's
// telnet connection on a loopback port, writes DOOR32.SYS with the socket's
// handle, and starts the door with handles inherited.
// Usage: door_board PORT-FILE PROGRAM.exe   (in the node's folder; the port
// it listens on goes into PORT-FILE once it listens)
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: door_board PORT-FILE PROGRAM.exe\n", stderr);
        return 2;
    }
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        std::fputs("door_board: cannot listen\n", stderr);
        return 2;
    }
    std::ofstream(argv[1]) << ntohs(at.sin_port) << "\n";
    const SOCKET caller = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (caller == INVALID_SOCKET) return 2;
    // The door gets the very handle; boards keep it open until it ends.
    SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT,
                         HANDLE_FLAG_INHERIT);
    std::ofstream("DOOR32.SYS", std::ios::binary)
        << "2\r\n"
        << static_cast<unsigned long long>(caller) << "\r\n"
        << "38400\r\nTest Board 1.0\r\n1\r\nAda Lovelace\r\nada\r\n10\r\n30\r\n1\r\n5\r\n";
    std::string command = std::string("\"") + argv[2] + "\" -D DOOR32.SYS";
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
