// vexari-apply-dropfile FILE: what the door wrapper needs from a board's drop
// file, as NAME=value lines it can read without eval:
//   format=DOOR32.SYS  node=3  alias=Zed Zero  emulation=ansi|ascii
//   seconds=7200  baud=2400  comm=local|serial|telnet  handle=412
// A line is left out when the file does not give its value. No value holds
// a control character, so each is one line. What was wrong with the file goes
// to standard error, one line each, for the sysop's log; the status is 0
// whatever the file held, since a bad drop file never stops the door.
#include <cstdio>
#include <cstring>
#include <string>

#include "door/drop_file.hpp"

namespace {

const char* commName(vx::door::CommType type) {
    switch (type) {
        case vx::door::CommType::Local:
            return "local";
        case vx::door::CommType::Serial:
            return "serial";
        case vx::door::CommType::Telnet:
            return "telnet";
    }
    return "local";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs("usage: vexari-apply-dropfile FILE\n", argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    using namespace vx::door;
    const DropReading reading = readDropFile(argv[1]);
    const DropInfo& info = reading.info;
    if (info.format) std::printf("format=%s\n", std::string(formatName(*info.format)).c_str());
    if (info.node) std::printf("node=%u\n", *info.node);
    if (!info.alias.empty()) std::printf("alias=%s\n", info.alias.c_str());
    std::printf("emulation=%s\n", info.emulation == Emulation::Ascii ? "ascii" : "ansi");
    if (info.secondsLeft) std::printf("seconds=%u\n", static_cast<unsigned>(*info.secondsLeft));
    if (info.baud) std::printf("baud=%u\n", static_cast<unsigned>(*info.baud));
    if (info.commType) std::printf("comm=%s\n", commName(*info.commType));
    if (info.commHandle)
        std::printf("handle=%llu\n", static_cast<unsigned long long>(*info.commHandle));
    for (const std::string& problem : reading.problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
