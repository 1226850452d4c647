#!/usr/bin/env python3
"""The door behind real servers, driven by the real clients in a pseudo-terminal.

Run by .ci/door, which builds the program and starts the servers on
loopback; this script plays the callers and checks what lands in the spool.
"""

import argparse
import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from pty_session import COLUMNS, MOD_FIELDS, ROWS, Down, Enter, PtySession, fill_mod_application

# ---- a caller at a terminal -------------------------------------------------

# What moves no cursor: escape sequences (ESC 7 included) and control bytes.
UNPRINTED = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b[^\[]|[\x00-\x1f\x7f]")
POSITION_REQUEST = b"\x1b[6n"


def cursor_after(text, encoding):
    """Row and column (from 1) after plain text written from the top left,
    in a terminal that decodes as `encoding`: all that comes before the
    program's first screen, the clients' banners and the encoding probe."""
    lines = re.split(rb"\r\n|\n|\r", text)
    row = min(len(lines), ROWS)
    printed = UNPRINTED.sub(b"", lines[-1])
    width = len(printed.decode("utf-8", "replace")) if encoding == "utf-8" else len(printed)
    return row, min(width + 1, COLUMNS)


class Caller(PtySession):
    """A command in a pseudo-terminal of 80x25: what it prints, what is typed.

    With `answers` ("utf-8" or "cp437") it is a terminal of that encoding that
    answers cursor position requests, as the caller's own terminal would
    behind the client; without, requests go unanswered, as from a terminal
    that knows none (and from most BBS software)."""

    def __init__(self, argv, env=None, cwd=None, answers=None):
        self.answers = answers
        self.replies = []
        self.requests_at = 0  # where to look for the next request

        def child():
            if cwd:
                os.chdir(cwd)
            os.execvpe(argv[0], argv, env if env is not None else os.environ)

        super().__init__(child)

    def took_output(self, chunk):
        if not self.answers:
            return
        # A request may come split over reads: look again from its start.
        while (at := self.output.find(POSITION_REQUEST, self.requests_at)) >= 0:
            self.requests_at = at + len(POSITION_REQUEST)
            row, column = cursor_after(self.output[:at], self.answers)
            self.replies.append(b"\x1b[%d;%dR" % (row, column))
            os.write(self.fd, self.replies[-1])
        self.requests_at = max(self.requests_at, len(self.output) - len(POSITION_REQUEST) + 1)

    def kill(self, timeout=5.0):
        super().kill(timeout)


def expected_body(abbreviation):
    return [label + (abbreviation if shown is None else shown) for label, _, shown in MOD_FIELDS]


def check_application(content, abbreviation, reference):
    lines = content.split(b"\r\n")
    assert lines[-1] == b"", "the file ends with CR LF"
    lines = lines[:-1]
    assert len(lines) == 8 + len(MOD_FIELDS), f"{len(lines)} lines"
    assert all(b"\r" not in line and b"\n" not in line for line in lines)
    assert lines[8:] == expected_body(abbreviation), "the answers as typed"
    assert content == reference, "the same bytes as the program writes outside the door"


# ---- the machine side -------------------------------------------------------

SPOOL_NAME = re.compile(rb"^\d{8}T\d{6}Z-(n[A-Za-z0-9_]+|none)-([A-Za-z0-9_]+)(\.\d+)?-vxri\.app$")


def door_processes(work_base):
    """PID -> command name of every process working under work_base: its
    directory there, or a file there open (the door holds its work
    directory open for its whole life)."""
    def under(path):
        return path == work_base or path.startswith(work_base + "/")

    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                name = comm.read().strip()
            paths = [os.readlink(f"/proc/{entry}/cwd")]
            fds = f"/proc/{entry}/fd"
            for fd in os.listdir(fds):
                try:
                    paths.append(os.readlink(f"{fds}/{fd}"))
                except OSError:
                    pass
        except OSError:
            continue
        if any(under(path) for path in paths):
            found[int(entry)] = name
    return found


def program_pid(work_base, timeout=5.0):
    """The door, which runs the program in its own process, in its work dir."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pids = [pid for pid, name in door_processes(work_base).items() if name.startswith("vexari-apply")]
        if pids:
            assert len(pids) == 1, f"one door, not {pids}"
            return pids[0]
        time.sleep(0.01)
    raise AssertionError("the door is not running")


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.005)
    return predicate()


def assert_nothing_left(work_base):
    def gone():
        return not door_processes(work_base) and not os.listdir(work_base)

    assert wait_until(gone, 3), f"left: {door_processes(work_base)} {os.listdir(work_base)}"


def new_spool_files(spool, before):
    """What arrived, hidden files (a copy on its way) included, but the
    sysop's log file, which the door makes there."""
    return sorted(set(os.listdir(spool)) - before - {"door.log"})


def spooled(spool, before):
    return [name for name in new_spool_files(spool, before) if not name.startswith(".")]


# ---- the cases ----------------------------------------------------------------


class Context:
    def __init__(self, args):
        self.args = args
        self.spool = args.spool
        self.work = args.work
        self.references = {}

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
        env["TERM"] = "xterm"
        return env

    def telnet(self, port, answers=None):
        return Caller(["telnet", "-8", "-E", "127.0.0.1", str(port)], self.env(), answers=answers)

    def ssh(self, port=None, answers=None):
        a = self.args
        return Caller(
            ["ssh", "-F", "/dev/null", "-tt", "-e", "none", "-p", str(port or a.ssh_port), "-i", a.ssh_key,
             "-o", f"UserKnownHostsFile={a.known_hosts}", "-o", "StrictHostKeyChecking=no",
             "-o", "BatchMode=yes", "-o", "LogLevel=ERROR", f"{a.user}@127.0.0.1"],
            self.env(), answers=answers)

    def reference(self, keys, name):
        """The file the program writes when run directly, outside any door."""
        if keys not in self.references:
            with tempfile.TemporaryDirectory() as directory:
                caller = Caller([self.args.program], self.env(), cwd=directory)
                try:
                    fill_mod_application(caller, keys)
                    assert caller.wait_exit(10), "the program ends after the thanks screen"
                finally:
                    caller.kill()
                with open(os.path.join(directory, os.fsdecode(name)), "rb") as f:
                    self.references[keys] = f.read()
        return self.references[keys]


def program_locale(pid):
    """The locale variables the program was started with."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = f.read().split(b"\0")
    return [e.decode() for e in entries if e.startswith((b"LANG=", b"LC_", b"LANGUAGE="))]


def colour_parameters(output):
    return {int(p) for sgr in re.findall(rb"\x1b\[([0-9;]*)m", output) for p in sgr.split(b";") if p}


def cp437_screen(output):
    """Raw code page 437 with ANSI-BBS colours: bold, no bright codes."""
    assert all(glyph in output for glyph in (b"\xdb", b"\xdc", b"\xdf")), "the logo's CP437 blocks"
    assert b"\xe2\x96" not in output, "no UTF-8 block glyphs"
    colours = colour_parameters(output)
    assert 1 in colours and not colours & set(range(90, 98)), f"bold colours, not {sorted(colours)}"


def utf8_screen(output):
    """UTF-8 throughout, bright colours."""
    try:
        output.decode("utf-8")
    except UnicodeDecodeError as raw:
        raise AssertionError(f"byte {output[raw.start]:#x} at {raw.start} is no UTF-8") from None
    assert all(glyph.encode() in output for glyph in "█▄▀"), "the logo's UTF-8 blocks"
    colours = colour_parameters(output)
    assert 1 not in colours and colours & set(range(90, 98)), f"bright colours, not {sorted(colours)}"


def application_case(connect, keys, shown, screen, node, abbreviation_part, no_locale=False):
    def case(ctx):
        # Typed as raw CP437 to the program outside the door, in a C locale.
        reference = ctx.reference(shown, shown + b"-vxri.app")
        before = set(os.listdir(ctx.spool))
        caller = connect(ctx)
        try:
            caller.expect(b"Dos")
            locale = program_locale(program_pid(ctx.work))
            fill_mod_application(caller, keys)
            assert caller.wait_exit(10), "the connection ends with the program"
        finally:
            caller.kill()
        if no_locale:
            assert locale == [], f"the program was given {locale}"
        if caller.answers:
            # The probe's two, then those that pace the animations by the
            # caller's answers.
            assert len(caller.replies) >= 2, f"position requests answered: {caller.replies}"
        screen(caller.output)
        files = new_spool_files(ctx.spool, before)
        assert len(files) == 1, f"one new file in the spool, not {files}"
        name = os.fsencode(files[0])
        parts = SPOOL_NAME.match(name)
        assert parts, f"spool name {name!r}"
        assert re.fullmatch(node, parts.group(1)), f"node part of {name!r}"
        assert parts.group(2) == abbreviation_part, f"abbreviation part of {name!r}"
        with open(os.path.join(ctx.spool, files[0]), "rb") as f:
            check_application(f.read(), shown, reference)
        assert_nothing_left(ctx.work)
        answered = b" ".join(caller.replies).decode().replace("\x1b", "ESC")
        return " ".join([f"-> {files[0]}", *locale] + ([f"answered {answered}"] if answered else []))

    return case


def hangup_case(connect):
    def case(ctx):
        caller = connect(ctx)
        try:
            caller.expect(b"Dos")
            pid = program_pid(ctx.work)
            start = time.monotonic()
            os.kill(caller.pid, signal.SIGKILL)
            ended = wait_until(lambda: not running(pid), 1.0)
            took = time.monotonic() - start
            assert ended, "the program still runs 1 s after the caller went"
        finally:
            caller.kill()
        assert_nothing_left(ctx.work)
        return f"program gone {took * 1000:.0f} ms after the client was killed"

    return case


def hangup_after_file_case(ctx):
    """The file is written before the thanks screen; a hang-up there keeps it."""
    reference = ctx.reference(b"hu", b"hu-vxri.app")
    before = set(os.listdir(ctx.spool))
    caller = ctx.telnet(ctx.args.telnet_port)
    try:
        fill_mod_application(caller, b"hu", leave=False)
        os.kill(caller.pid, signal.SIGKILL)
    finally:
        caller.kill()
    assert wait_until(lambda: spooled(ctx.spool, before), 3), "nothing was spooled"
    assert_nothing_left(ctx.work)
    files = new_spool_files(ctx.spool, before)
    assert len(files) == 1 and files[0].endswith("-hu-vxri.app"), files
    with open(os.path.join(ctx.spool, files[0]), "rb") as f:
        check_application(f.read(), b"hu", reference)


def two_callers_case(ctx):
    """A second caller's door starts while the first is in the form, whose
    work directory looks long abandoned: the second door takes nothing of
    it, and the first caller's application lands whole."""
    reference = ctx.reference(b"lv", b"lv-vxri.app")
    before = set(os.listdir(ctx.spool))
    first = ctx.telnet(ctx.args.telnet_port)
    try:
        first.expect(b"Dos")
        first.type(Down + Down + Enter)
        first.expect(b"application")
        for _, keys, _ in MOD_FIELDS[:-1]:
            first.type((b"lv" if keys is None else keys) + Enter, 0.02)
        live = os.listdir(ctx.work)
        assert len(live) == 1, f"one work directory, not {live}"
        os.utime(os.path.join(ctx.work, live[0]), (0, 0))
        second = ctx.telnet(ctx.args.telnet_port)
        try:
            second.expect(b"Dos")
        finally:
            second.kill()
        assert wait_until(lambda: len(door_processes(ctx.work)) == 1, 3), "the second door is still there"
        assert os.listdir(ctx.work) == live, f"the first caller's work: {os.listdir(ctx.work)}"
        first.type(MOD_FIELDS[-1][1] + Enter)
        first.expect(b"nUp:", timeout=15)
        first.type(Enter)
        assert first.wait_exit(10), "the first door ends after the thanks screen"
    finally:
        first.kill()
    files = spooled(ctx.spool, before)
    assert len(files) == 1 and files[0].endswith("-lv-vxri.app"), files
    with open(os.path.join(ctx.spool, files[0]), "rb") as f:
        check_application(f.read(), b"lv", reference)
    assert_nothing_left(ctx.work)
    return f"-> {files[0]}"


def sysop_line_case(ctx):
    """A notify command that fails: the sysop's line is in the log file
    (the only place on a host with no syslog daemon), and nothing of it
    on the caller's screen, which is the door's standard error."""
    log = os.path.join(ctx.spool, "door.log")
    start = os.path.getsize(log) if os.path.exists(log) else 0
    before = set(os.listdir(ctx.spool))
    caller = ctx.telnet(ctx.args.telnet_log_port)
    try:
        fill_mod_application(caller, b"lg")
        assert caller.wait_exit(10), "the connection ends with the door"
    finally:
        caller.kill()
    files = spooled(ctx.spool, before)
    assert len(files) == 1 and files[0].endswith("-lg-vxri.app"), files

    def logged():
        with open(log, "rb") as f:
            f.seek(start)
            return [line for line in f.read().splitlines() if b"mail: no such host" in line]

    assert wait_until(lambda: os.path.exists(log) and logged(), 3), "no line in the log file"
    line = logged()[0]
    assert b"status 3" in line and files[0].encode() in line, line
    for part in (b"mail: no such host", b"VXRI_NOTIFY", b"status 3"):
        assert part not in caller.output, f"the caller saw {part!r}"
    # Every door user of the board (sshd's account, telnetd's) adds to it.
    mode = os.stat(log).st_mode & 0o777
    assert mode & 0o060 == 0o060 and not mode & 0o007, f"the log file's mode is {mode:o}"
    assert_nothing_left(ctx.work)
    return f"logged ({mode:o}): {line.decode(errors='replace')}"


def stop_case(connect):
    """Ctrl-Z reaches the program, which has no shell to stop to."""

    def case(ctx):
        caller = connect(ctx)
        try:
            caller.expect(b"Dos")
            pid = program_pid(ctx.work)
            caller.type(b"\x1a", 0.5)
            with open(f"/proc/{pid}/stat") as stat:
                state = stat.read().rsplit(")", 1)[1].split()[0]
            assert state != "T", "the program is stopped"
            mark = len(caller.output)
            caller.type(Down + Down + Enter)
            caller.expect(b"application", since=mark)
        finally:
            caller.kill()
        assert_nothing_left(ctx.work)

    return case


def idle_case(ctx):
    limit = ctx.args.idle_limit
    caller = ctx.telnet(ctx.args.telnet_idle_port)
    before = set(os.listdir(ctx.spool))
    try:
        caller.expect(b"Dos")
        pid = program_pid(ctx.work)
        caller.type(Down)  # the wait counts from the start: a key in time
        caller.drain(limit * 0.75)
        caller.type(Down)  # a key starts the wait again
        keyed = time.monotonic()
        assert caller.wait_exit(limit + 5), "the idle door closed the connection"
        waited = time.monotonic() - keyed
    finally:
        caller.kill()
    assert not running(pid)
    assert limit <= waited <= limit + 2.5, f"ended {waited:.1f} s after the last key"
    assert f"no key for {limit} seconds".encode() in caller.output
    assert b"\x1b[?25h" in caller.output[-400:], "the terminal was handed back"
    assert new_spool_files(ctx.spool, before) == []
    assert_nothing_left(ctx.work)
    return f"ended {waited:.1f} s after the last key (limit {limit} s)"


# é and a glob character as each kind of terminal types them. The file holds
# the CP437 byte either way; its name is spelled in the screen's encoding,
# which the spool name shows as one "_" a byte.
E_UTF8, E_CP437 = "é*".encode(), b"\x82*"
E_SHOWN = E_CP437
E_UTF8_NAME, E_CP437_NAME = b"___", b"__"


def probe_case(server, answers, keys, screen, abbreviation_part):
    """No locale anywhere: the caller's terminal answers the program's
    encoding question through the client and the server."""
    def connect(ctx):
        if server == "telnetd":
            return ctx.telnet(ctx.args.telnet_port, answers)
        return ctx.ssh(ctx.args.ssh_plain_port, answers)

    node = b"none" if server == "telnetd" else b"n8"
    return (f"{server}: no LANG, the caller's terminal answers {answers}",
            application_case(connect, keys, E_SHOWN, screen, node, abbreviation_part, no_locale=True))


HAND_BACK = b"\x1b[?25h"


def typed_signal_case(key):
    """^C or ^\\ typed by the caller: the program ends by it, hands the
    terminal back, and the door closes (whatever the server left ignored)."""

    def case(ctx):
        caller = ctx.telnet(ctx.args.telnet_port)
        try:
            caller.expect(b"Dos")
            pid = program_pid(ctx.work)
            mark = len(caller.output)
            caller.type(key)
            start = time.monotonic()
            assert caller.wait_exit(4), "the door is still open 4 s after the key"
            took = time.monotonic() - start
        finally:
            caller.kill()
        assert not running(pid)
        assert HAND_BACK in caller.output[mark:], "the terminal was handed back"
        assert_nothing_left(ctx.work)
        return f"closed {took * 1000:.0f} ms after the key"

    return case


def door_signal_case(sig):
    """A signal to the door (a board's hang-up or shutdown) after the file
    is written: the terminal handed back, the file spooled."""

    def case(ctx):
        reference = ctx.reference(b"sg", b"sg-vxri.app")
        before = set(os.listdir(ctx.spool))
        caller = ctx.telnet(ctx.args.telnet_port)
        try:
            fill_mod_application(caller, b"sg", leave=False)
            pid = program_pid(ctx.work)
            mark = len(caller.output)
            os.kill(pid, sig)
            start = time.monotonic()
            assert caller.wait_exit(4), "the door is still open 4 s after the signal"
            took = time.monotonic() - start
        finally:
            caller.kill()
        assert HAND_BACK in caller.output[mark:], "the terminal was handed back"
        files = spooled(ctx.spool, before)
        assert len(files) == 1 and files[0].endswith("-sg-vxri.app"), files
        with open(os.path.join(ctx.spool, files[0]), "rb") as f:
            check_application(f.read(), b"sg", reference)
        assert_nothing_left(ctx.work)
        return f"closed {took * 1000:.0f} ms after the signal"

    return case


def environment_case(ctx):
    """A telnetd that takes the client's variables (NEW-ENVIRON): none of
    them may choose the program, the spool or the idle limit."""
    # Where the caller account may write, were its program run.
    home = os.path.join(os.path.dirname(ctx.work), "home")
    marker = os.path.join(home, "caller-program-ran")
    evil = os.path.join(home, "caller-program")
    with open(evil, "w") as f:
        f.write(f"#!/bin/sh\ntouch {marker}\n")
    os.chmod(evil, 0o755)
    caller = Caller(["telnet", "-8", "-E"], ctx.env())
    try:
        caller.expect(b"telnet> ")
        for name, value in (("VXRI_PROGRAM", evil), ("VXRI_SPOOL", "/"), ("VXRI_IDLE", "0"),
                            ("PATH", os.path.dirname(evil))):
            caller.type(f"environ define {name} {value}\r".encode())
            caller.expect(b"telnet> ", since=len(caller.output) - 1)
        caller.type(f"open 127.0.0.1 {ctx.args.telnet_env_port}\r".encode())
        caller.expect(b"Dos")
        exe = os.readlink(f"/proc/{program_pid(ctx.work)}/exe")
    finally:
        caller.kill()
    assert not os.path.exists(marker), "the caller's program ran"
    assert exe == os.path.realpath(ctx.args.door), exe
    assert_nothing_left(ctx.work)
    return "VXRI_PROGRAM, VXRI_SPOOL, VXRI_IDLE and PATH from the client were not used"


def door_environment(work_base):
    """The variables of every process of the door, by name."""
    names = set()
    for pid in door_processes(work_base):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                names |= {entry.split(b"=", 1)[0].decode() for entry in f.read().split(b"\0") if entry}
        except OSError:
            pass
    return names


def injection_case(ctx):
    """A telnetd that passes the client's BASH_ENV, SHELLOPTS with PS4, a
    shell function and LD_PRELOAD (--accept-env): each would run code in a
    shell or any dynamically linked program as the door's user; none may."""
    home = os.path.join(os.path.dirname(ctx.work), "home")  # the caller account's

    def marker(tag):
        return os.path.join(home, f"injected-{tag}-ran")

    script, library, source = (os.path.join(home, f"injected.{e}") for e in ("sh", "so", "c"))
    with open(script, "w") as f:
        f.write(f"touch {marker('BASH_ENV')}\n")
    with open(source, "w") as f:
        f.write("#include <fcntl.h>\n#include <unistd.h>\n__attribute__((constructor)) static void ran(void) "
                f'{{ close(open("{marker("LD_PRELOAD")}", O_CREAT | O_WRONLY, 0644)); }}\n')
    subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source], check=True)
    os.chmod(library, 0o755)
    # (tag, what the client sends, what shows the fixture runs code as the
    # door's user); `rm` stands for any command a shell script runs.
    injected = [
        ("BASH_ENV", [("BASH_ENV", script)], ["bash", "-c", ":"]),
        ("PS4", [("SHELLOPTS", "xtrace"), ("PS4", f"$(touch {marker('PS4')})")], ["bash", "-c", ":"]),
        ("BASH_FUNC", [("BASH_FUNC_rm%%", f"() {{ touch {marker('BASH_FUNC')}; }}")], ["bash", "-c", "rm"]),
        ("LD_PRELOAD", [("LD_PRELOAD", library)], ["/bin/true"]),
    ]
    as_user = ["setpriv", f"--reuid={ctx.args.user}", f"--regid={ctx.args.user}", "--clear-groups", "env", "-i"]
    for tag, variables, command in injected:
        subprocess.run(as_user + [f"{n}={v}" for n, v in variables] + command, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        assert os.path.exists(marker(tag)), f"the fixture's {tag} runs nothing"
        os.remove(marker(tag))
    caller = Caller(["telnet", "-8", "-E"], ctx.env())
    try:
        caller.expect(b"telnet> ")
        for _, variables, _ in injected:
            for name, value in variables:
                caller.type(f"environ define {name} '{value}'\r".encode())
                caller.expect(b"telnet> ", since=len(caller.output) - 1)
        caller.type(f"open 127.0.0.1 {ctx.args.telnet_inject_port}\r".encode())
        caller.expect(b"Dos")
        program_pid(ctx.work)
        reached = door_environment(ctx.work)
    finally:
        caller.kill()
    assert_nothing_left(ctx.work)
    ran = [tag for tag, _, _ in injected if os.path.exists(marker(tag))]
    passed = [name for _, variables, _ in injected for name, _ in variables if name in reached]
    assert not ran, f"code ran as the door's user through {', '.join(ran)} (the door had {', '.join(passed)})"
    assert passed, "telnetd passed none of them: the case shows nothing"
    return f"{', '.join(passed)} reached the door, no code ran"


def naws_idle_case(ctx):
    """Resizes (NAWS) every 10 s are no keys: the idle limit still ends it."""
    limit = ctx.args.naws_idle_limit
    work = ctx.work + "-naws"  # its own, as it runs beside the others
    caller = ctx.telnet(ctx.args.telnet_naws_port)
    try:
        caller.expect(b"Dos")
        caller.type(Down)
        keyed = time.monotonic()
        rows = ROWS
        ended = False
        while not ended and time.monotonic() - keyed < limit + 15:
            ended = caller.wait_exit(10)
            if not ended:
                rows = 24 if rows == ROWS else ROWS
                fcntl.ioctl(caller.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, COLUMNS, 0, 0))
        waited = time.monotonic() - keyed
    finally:
        caller.kill()
    assert ended, "the door stayed open"
    assert limit <= waited <= limit + 2.5, f"ended {waited:.1f} s after the last key"
    assert HAND_BACK in caller.output[-400:], "the terminal was handed back"
    assert_nothing_left(work)
    return f"ended {waited:.1f} s after the last key (limit {limit} s, a resize every 10 s)"


def time_left_case(ctx):
    """A DOOR32.SYS with 1 minute left: the door ends at 1 minute, keys or
    not, with the terminal handed back and one line for the caller."""
    work = ctx.work + "-drop"  # its own, as it runs beside the others
    caller = ctx.telnet(ctx.args.telnet_drop_port)
    start = time.monotonic()
    try:
        caller.expect(b"Dos")
        ended = False
        while not ended and time.monotonic() - start < 75:
            ended = caller.wait_exit(15)
            if not ended:
                # A caller who keeps typing: a letter, which the menu ignores;
                # an arrow's ESC cut off from its rest by a loaded machine
                # would read as Esc and quit.
                caller.type(b"x")
        took = time.monotonic() - start
    finally:
        caller.kill()
    assert ended, "the door stayed open past its time"
    assert 59 <= took <= 65, f"ended after {took:.1f} s"
    tail = caller.output[-600:]
    assert HAND_BACK in tail, "the terminal was handed back"
    assert b"time is up" in tail
    assert_nothing_left(work)
    return f"ended after {took:.1f} s"


# Minutes long, so they run beside the others.
SLOW_CASES = [
    ("telnetd: a DOOR32.SYS with 1 minute left ends the door at 1 minute", time_left_case),
    ("telnetd: a resize every 10 s does not hold the door open", naws_idle_case),
]


CASES = [
    # No answer: the locale decides. The abbreviation starts with "-", the
    # file's name then reads as an option.
    ("telnetd: no answer, no LANG: CP437, abbreviation -x",
     application_case(lambda c: c.telnet(c.args.telnet_port), b"-x", b"-x",
                      cp437_screen, b"none", b"_x", no_locale=True)),
    ("sshd: no answer, VXRI_LANG=C.UTF-8: UTF-8, abbreviation \u00e9*",
     application_case(lambda c: c.ssh(), E_UTF8, E_SHOWN, utf8_screen, b"n7", E_UTF8_NAME)),
    probe_case("telnetd", "utf-8", E_UTF8, utf8_screen, E_UTF8_NAME),
    probe_case("telnetd", "cp437", E_CP437, cp437_screen, E_CP437_NAME),
    probe_case("sshd", "utf-8", E_UTF8, utf8_screen, E_UTF8_NAME),
    probe_case("sshd", "cp437", E_CP437, cp437_screen, E_CP437_NAME),
    # The answer wins over the locale the door sets (and so it is seen to
    # cross each server, as the CP437 screen above is also the unanswered one).
    ("telnetd: VXRI_LANG=C.UTF-8, the caller's terminal answers cp437",
     application_case(lambda c: c.telnet(c.args.telnet_utf8_port, "cp437"), E_CP437, E_SHOWN,
                      cp437_screen, b"none", E_CP437_NAME)),
    ("sshd: VXRI_LANG=C.UTF-8, the caller's terminal answers cp437",
     application_case(lambda c: c.ssh(answers="cp437"), E_CP437, E_SHOWN, cp437_screen, b"n7",
                      E_CP437_NAME)),
    # The socket unit's service, no inetd: its telnetd started per connection.
    ("socket unit: telnetd from its service, a whole application",
     application_case(lambda c: c.telnet(c.args.telnet_unit_port), b"su", b"su", cp437_screen, b"none", b"su",
                      no_locale=True)),
    ("telnetd: a caller who hangs up ends the program", hangup_case(lambda c: c.telnet(c.args.telnet_port))),
    ("sshd: a caller who hangs up ends the program", hangup_case(lambda c: c.ssh())),
    ("telnetd: a hang-up on the thanks screen keeps the application", hangup_after_file_case),
    ("telnetd: a second caller's door leaves the first caller's application alone", two_callers_case),
    ("telnetd: a failed notify is in the log file and not on the caller's screen", sysop_line_case),
    ("telnetd: Ctrl-Z leaves the door running", stop_case(lambda c: c.telnet(c.args.telnet_port))),
    ("sshd: Ctrl-Z leaves the door running", stop_case(lambda c: c.ssh())),
    ("telnetd: the idle limit ends the program", idle_case),
    ("telnetd: typed ^C ends the door with the terminal handed back", typed_signal_case(b"\x03")),
    ("telnetd: typed ^\\ ends the door with the terminal handed back", typed_signal_case(b"\x1c")),
    *[(f"telnetd: SIG{signal.Signals(sig).name[3:]} to the door ends it, the file spooled",
       door_signal_case(sig)) for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP)],
    ("telnetd --accept-env: the client's variables change no setting", environment_case),
    ("telnetd --accept-env: BASH_ENV, SHELLOPTS and PS4, a shell function, LD_PRELOAD run no code",
     injection_case),
]


def main():
    parser = argparse.ArgumentParser()
    for option in ("program", "door", "spool", "work", "ssh-key", "known-hosts", "user"):
        parser.add_argument("--" + option, required=True)
    for option in ("telnet-port", "telnet-idle-port", "telnet-utf8-port", "ssh-port", "ssh-plain-port", "idle-limit",
                   "telnet-drop-port", "telnet-naws-port", "naws-idle-limit", "telnet-env-port",
                   "telnet-unit-port", "telnet-inject-port", "telnet-log-port"):
        parser.add_argument("--" + option, type=int, required=True)
    parser.add_argument("--only", help="run the cases whose name holds this (or one of A|B|...)")
    args = parser.parse_args()
    ctx = Context(args)
    results = {}

    def run(name, case):
        started = time.monotonic()
        try:
            note = case(ctx) or ""
            results[name] = (True, f"ok   {name} ({time.monotonic() - started:.1f} s) {note}")
        except Exception as failure:  # a crash of a case is its failure too
            results[name] = (False, f"FAIL {name}: {type(failure).__name__}: {failure}")
        if name not in slow:
            print(results[name][1], flush=True)

    chosen = [(n, c) for n, c in SLOW_CASES + CASES
              if not args.only or any(part in n for part in args.only.split("|"))]
    slow = {n for n, _ in SLOW_CASES}
    threads = [threading.Thread(target=run, args=c) for c in chosen if c[0] in slow]
    for thread in threads:
        thread.start()
    for name, case in chosen:
        if name not in slow:
            run(name, case)
    for thread in threads:
        thread.join()
    for name in slow & results.keys():
        print(results[name][1], flush=True)
    passed = sum(ok for ok, _ in results.values())
    failed = len(results) - passed
    print(f"{passed} passed, {failed} failed (servers)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
