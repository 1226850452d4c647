// The drop files a board writes for a door: DOOR32.SYS, DOOR.SYS (the
// 31-line and the 52-line form) and DORINFOx.DEF (with or without the alias
// line some boards add). One reader for every edition: what the door needs
// from them, and what was wrong with them, for the sysop's log.
//
// A drop file is outside input. Nothing in it stops the door: every field
// that is missing or bad keeps its default and adds a problem line. No text
// from the file is ever meant for the caller's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::door {

enum class DropFormat : std::uint8_t { Door32, DoorSys, DorInfo };

// What the caller's terminal is, as far as the door cares: plain text, or
// ANSI (Avatar, RIP and the rest all include it).
enum class Emulation : std::uint8_t { Ascii, Ansi };

// DOOR32.SYS line 1: how the caller is connected.
enum class CommType : std::uint8_t { Local = 0, Serial = 1, Telnet = 2 };

struct DropInfo {
    std::optional<DropFormat> format;
    std::optional<unsigned> node;
    // Who the board says the caller is (the alias, else the real name), as
    // UTF-8 text without control characters; empty when not given. Only a
    // record for the sysop, never a path.
    std::string alias;
    Emulation emulation = Emulation::Ansi;
    // Time left on the call; none means no limit was given.
    std::optional<std::uint32_t> secondsLeft;
    // The caller's line speed in bits a second, as the board gives it: 0 is
    // a local caller, and boards on telnet often write 38400 whatever the
    // line is. A modem, or an emulated one, gives its own rate.
    std::optional<std::uint32_t> baud;
    // DOOR32.SYS only.
    std::optional<CommType> commType;
    std::optional<std::uint64_t> commHandle;
    // The handle was -1 or 0: the caller is on standard input and output.
    bool commStdio = false;
};

struct DropReading {
    DropInfo info;
    std::vector<std::string> problems;  // one line each, for the sysop
};

// Larger than any real drop file; a bigger one is not read.
inline constexpr std::size_t MaxDropFileSize = std::size_t{64} * 1024;
// Longer names are cut; no board allows more.
inline constexpr std::size_t MaxAliasLength = 64;

// The format a file's name says (the last path component, any case):
// DOOR32.SYS, DOOR.SYS, DORINFO.DEF or DORINFOn.DEF.
std::optional<DropFormat> dropFormatOf(std::string_view path);

// Reads a drop file's bytes. `path` gives the format and, for DORINFOn.DEF,
// the node.
DropReading parseDropFile(std::string_view path, std::string_view bytes);

// What stands at a path: only a regular file is read, since a FIFO would
// hold the door until someone writes it and a device would never end.
enum class PathKind : std::uint8_t { Missing, RegularFile, Other };
using PathKindOf = PathKind (*)(const std::string& path);
// By std::filesystem; in a file of its own, since a static Windows build
// pays most of a megabyte for it: the Windows door gives its own.
PathKind pathKindOf(const std::string& path);

// Opens and reads the file at `path`; a missing, unreadable, too large or
// not regular file (a FIFO, a device) gives the defaults and a problem.
DropReading readDropFile(const std::string& path, PathKindOf kindOf = pathKindOf);

std::string_view formatName(DropFormat format);

}  // namespace vx::door
