#!/usr/bin/env python3
"""The door program's own cases: the real vexari-apply-door in a pseudo-terminal,
run as an unprivileged user, with the settings, drop files, work and spool
directories each case needs.

What lands in the spool and under which name, what is refused and logged,
what the caller sees, how the door ends (its status, and how long it took
where a bound matters), and what it leaves behind.

Run as root (the door refuses root; some cases need a private mount
namespace): tests/door/door_cases.py --door PATH --user NAME [--only TEXT]

The cases wait on what they look for (screen text, files, the door's end)
with generous limits, never on a fixed sleep, and reset the signals of each
door they start, so that they pass however they are started (under nohup,
with standard input closed, on a loaded machine).
"""

import argparse
import calendar
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import time

from pty_session import MOD_FIELDS, Down, Enter, Failure, PtySession, fill_mod_application

CANNOT_TAKE = b"the board cannot take applications right now"
ASCII_LINE = b"vexari-apply needs an ANSI terminal; set yours to ANSI and come back."
STAMP = r"\d{8}T\d{6}Z"
# What the terminal is handed back with: the cursor shown again.
HAND_BACK = b"\x1b[?25h"
ENDING_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGPIPE,
                  signal.SIGALRM, signal.SIGCHLD)


def check(condition, what):
    if not condition:
        raise Failure(what)


# ---- a door in a terminal ---------------------------------------------------------

class Door(PtySession):
    """The door in a pseudo-terminal of 80x25, as the user: what it prints, what is
    typed. `ignored` signals are ignored and blocked when it starts, as a careless
    host may leave them; all others are at their defaults."""

    expect_timeout = 20.0

    def __init__(self, ctx, argv, env=None, ignored=(), wrap=None, read=True):
        argv = [ctx.door] + argv
        if wrap:
            argv = [shutil.which(wrap[0])] + wrap[1:] + argv
        env = env if env is not None else ctx.env()
        user = ctx.user

        def child():
            for sig in ENDING_SIGNALS:
                signal.signal(sig, signal.SIG_DFL)
            signal.pthread_sigmask(signal.SIG_SETMASK, [])
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)
            if ignored:
                signal.pthread_sigmask(signal.SIG_BLOCK, ignored)
            if not wrap:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
            os.execve(argv[0], argv, env)

        super().__init__(child)
        self.reading = read


def plain(output):
    """What the caller read, without escape sequences and empty lines."""
    text = re.sub(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b[^\[]", b"", output)
    return [line for line in re.split(rb"\r\n|\n|\r", text) if line.strip()]


# ---- the application ----------------------------------------------------------------

def fill_application(door):
    """Up to the thanks screen: the file is written then."""
    fill_mod_application(door, leave=False)


# ---- the machine side ---------------------------------------------------------------

class Context:
    def __init__(self, args):
        self.door = args.door
        self.user = pwd.getpwnam(args.user)
        self.t = tempfile.mkdtemp(prefix="vxri-door-cases.")
        os.chmod(self.t, 0o755)

    def own(self, path, mode=0o700):
        os.chown(path, self.user.pw_uid, self.user.pw_gid)
        os.chmod(path, mode)

    def fresh(self, name):
        """A case's directories, the user's; its settings file, the user's too."""
        base = os.path.join(self.t, name)
        shutil.rmtree(base, ignore_errors=True)
        os.mkdir(base)
        self.own(base, 0o755)
        for part in ("spool", "work", "keep", "drop"):
            os.mkdir(os.path.join(base, part))
            self.own(os.path.join(base, part), 0o770)
        return Case(self, base)

    def env(self, **extra):
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "TERM": "xterm", "HOME": "/"}
        env.update(extra)
        return env

    def as_user(self, function):
        """Runs function() in a child as the user; its exceptions are its failure."""
        pid = os.fork()
        if pid == 0:
            try:
                os.setgroups([])
                os.setgid(self.user.pw_gid)
                os.setuid(self.user.pw_uid)
                function()
                os._exit(0)
            except BaseException:
                os._exit(1)
        _, status = os.waitpid(pid, 0)
        check(status == 0, "a step as the door's user failed")


class Case:
    def __init__(self, ctx, base):
        self.ctx = ctx
        self.base = base
        self.spool = os.path.join(base, "spool")
        self.work = os.path.join(base, "work")
        self.keep = os.path.join(base, "keep")
        self.drop = os.path.join(base, "drop")
        self.log = os.path.join(self.spool, "door.log")
        self.config = os.path.join(base, "door.conf")
        self.settings = [f"VXRI_SPOOL={self.spool}", f"VXRI_WORK_BASE={self.work}", "VXRI_HOLD=0"]

    def write_config(self, extra=(), mode=0o644):
        with open(self.config, "w") as f:
            f.write("\n".join(self.settings + list(extra)) + "\n")
        self.ctx.own(self.config, mode)

    def start(self, extra=(), args=(), node="3", **kw):
        self.write_config(extra)
        return Door(self.ctx, ["--config", self.config] + list(args) + ([node] if node else []), **kw)

    def logged(self):
        try:
            with open(self.log, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def spooled(self, place=None):
        place = place or self.spool
        return sorted(n for n in os.listdir(place) if n.endswith("-vxri.app"))

    def read(self, name, place=None):
        with open(os.path.join(place or self.spool, name), "rb") as f:
            return f.read()

    def work_left(self):
        return os.listdir(self.work)

    def drop_file(self, name, lines, end="\r\n"):
        path = os.path.join(self.drop, name)
        with open(path, "w", newline="") as f:
            f.write("".join(line + end for line in lines))
        self.ctx.own(path, 0o644)
        return path

    def stranded(self, node="n7", files=(("cd-vxri.app", b"xcd"),), record=None, owner=True):
        """A work directory a killed door left: the user's, its lock free."""
        path = os.path.join(self.work, "vexari-door.Gone1234")
        os.mkdir(path)
        if owner:
            with open(os.path.join(path, ".owner"), "w") as f:
                f.write(node + "\n")
        if record:
            with open(os.path.join(path, ".record"), "w") as f:
                f.write(record)
        for name, content in files:
            with open(os.path.join(path, name), "wb") as f:
                f.write(content)
        for entry in [path] + [os.path.join(path, e) for e in os.listdir(path)]:
            os.chown(entry, self.ctx.user.pw_uid, self.ctx.user.pw_gid)
        return path


def door32(node="5", minutes="30", emulation="1", alias="Zed Zero"):
    return ["2", "-1", "38400", "BBS 1.0", "1", "Real Name", alias, "60", minutes, emulation, node]


def utc_stamp(seconds):
    return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(seconds))


def stamp_seconds(name):
    return calendar.timegm(time.strptime(name[:16], "%Y%m%dT%H%M%SZ"))


def ends_by_signal_after_title(case, door, sig=signal.SIGTERM):
    """The program has started: its title is on the screen. Then the door is ended."""
    door.expect(b"Dos")
    os.kill(door.pid, sig)
    check(door.wait_exit(20), "the door did not end")


# ---- the cases ----------------------------------------------------------------------

def case_whole_application_lands(ctx):
    c = ctx.fresh("whole")
    door = c.start(args=["--drop-file", c.drop_file("DOOR32.SYS", door32())], node=None)
    try:
        fill_application(door)
        door.type(Enter)
        check(door.wait_exit(30), "the door did not end after the thanks screen")
    finally:
        door.kill()
    now = time.time()
    check(door.exit_code() == 0, f"status {door.exit_code()}")
    names = c.spooled()
    check(len(names) == 1 and re.fullmatch(STAMP + r"-n5-ab-vxri\.app", names[0]), f"spooled {names}")
    check(abs(stamp_seconds(names[0]) - now) < 120, f"{names[0]} is not UTC now ({utc_stamp(now)})")
    check(c.read(names[0]).count(b"\r\n") > 20, "the application's lines")
    check(c.read(names[0] + ".caller") == b"alias=Zed Zero\nnode=5\ndrop_file=DOOR32.SYS\n",
          f"record {c.read(names[0] + '.caller')!r}")
    check(HAND_BACK in door.output[-300:], "the terminal was handed back")
    check(c.work_left() == [], f"left in the work base: {c.work_left()}")
    mode = stat.S_IMODE(os.stat(c.log).st_mode)
    check(mode & 0o040 and not mode & 0o007, f"the log file's mode {mode:o}")
    check(b"a call from 'Zed Zero', 1800 s left" in c.logged(), "the call is logged")
    check(b"drop file" not in c.logged(), "a comm handle of -1 is no problem")


def case_live_work_is_never_collected(ctx):
    """Door A is in its form when door B starts on the same work base: B leaves
    A's directory alone, and A's application lands once A is done."""
    c = ctx.fresh("live")
    a = c.start(node="1")
    b = None
    try:
        a.expect(b"Dos")
        a.type(Down + Down + Enter)
        a.expect(b"application")
        live = c.work_left()
        check(len(live) == 1, f"A's work directory: {live}")
        b = c.start(node="2")
        b.expect(b"Dos")
        check(live[0] in c.work_left(), "B took A's live work directory")
        os.kill(b.pid, signal.SIGTERM)
        check(b.wait_exit(20), "B did not end")
        for _, keys, _ in MOD_FIELDS:
            a.type((b"ab" if keys is None else keys) + Enter, 0.02)
        a.expect(b"nUp:", timeout=30)
        a.type(Enter)
        check(a.wait_exit(30), "A did not end")
    finally:
        a.kill()
        if b:
            b.kill()
    names = c.spooled()
    check(len(names) == 1 and re.fullmatch(STAMP + r"-n1-ab-vxri\.app", names[0]), f"spooled {names}")
    check(b"collecting" not in c.logged(), "nothing was collected")
    check(c.work_left() == [], f"left: {c.work_left()}")


def case_killed_door_is_collected(ctx):
    """A door killed on its thanks screen (its file written): the next door lands
    the file under the killed door's node, once, and says so."""
    c = ctx.fresh("killed")
    a = c.start(args=["--drop-file", c.drop_file("DOOR32.SYS", door32(node="6"))], node=None)
    try:
        fill_application(a)
        os.kill(a.pid, signal.SIGKILL)
        check(a.wait_exit(20), "A did not die")
    finally:
        a.kill()
    check(c.spooled() == [], "nothing landed yet")
    b = c.start(node="2")
    try:
        ends_by_signal_after_title(c, b)
    finally:
        b.kill()
    names = c.spooled()
    check(len(names) == 1 and re.fullmatch(STAMP + r"-n6-ab-vxri\.app", names[0]), f"spooled {names}")
    check(c.read(names[0] + ".caller").startswith(b"alias=Zed Zero\nnode=6\n"), "the record")
    check(b"collecting 1 application(s) left by a door that is gone" in c.logged(), "logged")
    check(c.work_left() == [], f"left: {c.work_left()}")


def case_signals_hand_back_and_spool(ctx):
    """INT, QUIT, TERM and HUP to the door on the thanks screen: the terminal
    handed back, the application spooled, the signal's status; the same when
    the door was started with them ignored and blocked."""
    for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP):
        for ignored in ((), (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM)):
            if ignored and sig != signal.SIGHUP:
                continue
            c = ctx.fresh(f"signal-{sig.name}-{len(ignored)}")
            door = c.start(ignored=ignored)
            try:
                fill_application(door)
                os.kill(door.pid, sig)
                check(door.wait_exit(20), f"{sig.name}: the door did not end")
            finally:
                door.kill()
            what = f"{sig.name}{' (started ignored)' if ignored else ''}"
            check(door.exit_code() == 128 + sig, f"{what}: status {door.exit_code()}")
            check(HAND_BACK in door.output[-300:], f"{what}: not handed back")
            check(len(c.spooled()) == 1, f"{what}: spooled {c.spooled()}")
            check(c.work_left() == [], f"{what}: left {c.work_left()}")


def case_typed_interrupts_end_with_their_status(ctx):
    for key, sig in ((b"\x03", signal.SIGINT), (b"\x1c", signal.SIGQUIT)):
        c = ctx.fresh(f"typed-{sig.name}")
        door = c.start()
        try:
            door.expect(b"Dos")
            door.type(key)
            check(door.wait_exit(20), "the door did not end")
        finally:
            door.kill()
        check(door.exit_code() == 128 + sig, f"{key!r}: status {door.exit_code()}")
        check(HAND_BACK in door.output[-300:], f"{key!r}: not handed back")


def case_limits_end_the_call(ctx):
    """The drop file's time (DOOR.SYS line 18, in seconds) and the idle limit:
    each ends the door with the terminal handed back and one line."""
    c = ctx.fresh("time")
    doorsys = ["COM0:", "0", "8", "4", "0", "Y", "N", "N", "N", "ZED", "x", "x", "x", "x", "10",
               "1", "12/24/26", "3", "0", "GR"]
    door = c.start(args=["--drop-file", c.drop_file("DOOR.SYS", doorsys)], node=None)
    try:
        door.expect(b"Dos")
        check(door.wait_exit(30), "the time did not end the door")
    finally:
        door.kill()
    check(door.exit_code() == 0, f"status {door.exit_code()}")
    check(2.5 <= door.took() <= 20, f"ended after {door.took():.1f} s")
    check(plain(door.output)[-1] == b"time is up", f"last line {plain(door.output)[-1:]}")
    check(b"node 4: the caller's time is up" in c.logged(), "logged")

    c = ctx.fresh("idle")
    door = c.start(extra=["VXRI_IDLE=2"])
    try:
        door.expect(b"Dos")
        check(door.wait_exit(30), "the idle limit did not end the door")
    finally:
        door.kill()
    check(door.exit_code() == 0, f"status {door.exit_code()}")
    check(plain(door.output)[-1] == b"no key for 2 seconds, the door closes.", "the caller's line")
    check(b"no key for 2 s" in c.logged(), "logged")

    # A caller who stopped reading: the door's writes block, and the limit still
    # ends it.
    c = ctx.fresh("stalled")
    door = c.start(extra=["VXRI_IDLE=2"], read=False)
    try:
        check(door.wait_exit(40), "a caller who reads nothing held the door")
    finally:
        door.kill()
    check(door.exit_code() == 0, f"status {door.exit_code()}")
    check(b"no key for 2 s" in c.logged(), f"logged {c.logged()[-300:]!r}")


def case_settings_refused(ctx):
    """Settings others could have written, or that are no file, or bad: refused
    at once, the reason in the log, one plain line for the caller. The default
    log file takes the line, as the refused file's own may not be trusted."""
    fifo_made = []

    def world_writable(c):
        c.write_config(mode=0o666)

    def group_writable(c):
        c.write_config(mode=0o664)

    def not_its_owner(c):
        c.write_config()
        os.chown(c.config, 65534, 0)

    def open_directory(c):
        c.write_config()
        os.chmod(c.base, 0o777)

    def fifo(c):
        os.mkfifo(c.config)
        fifo_made.append(c.config)

    def dev_zero(c):
        c.config = "/dev/zero"

    def quote_open(c):
        c.settings.append('VXRI_SPOOL="/srv/sp#1')
        c.write_config()

    def unknown(c):
        c.settings.append("VXRI_SPOOOL=/x")
        c.write_config()

    def bad_idle(c):
        c.settings.append("VXRI_IDLE=10m")
        c.write_config()

    def missing_spool(c):
        c.settings.append(f"VXRI_SPOOL={c.base}/nowhere")
        c.write_config()

    def from_env_path(c):
        c.settings.append("VXRI_FROM_ENV=VXRI_PROGRAM")
        c.write_config()

    table = [
        ("world-writable", world_writable, b"is refused: it is writable by anyone"),
        ("group-writable", group_writable, b"is refused: it is writable by its group"),
        ("another's", not_its_owner, b"is refused: it belongs to user 65534"),
        ("in an open directory", open_directory, b"is writable by anyone"),
        ("a FIFO", fifo, b"not a regular file"),
        ("/dev/zero", dev_zero, b"not a regular file"),
        ("an open quote", quote_open, b"door.conf:4: a quote is not closed"),
        ("an unknown setting", unknown, b"door.conf:4: unknown setting 'VXRI_SPOOOL'"),
        ("a bad idle limit", bad_idle, b"VXRI_IDLE must be a whole number of seconds, not '10m'"),
        ("a missing spool", missing_spool, b"/nowhere' is missing or not writable"),
        ("a path from the environment", from_env_path, b"'VXRI_PROGRAM' cannot come from the environment"),
    ]
    for what, make, reason in table:
        c = ctx.fresh("refused")
        # The default log file, in a private view of /var/spool.
        default = os.path.join(c.base, "var-spool")
        os.mkdir(default)
        os.mkdir(os.path.join(default, "vexari-apply"))
        ctx.own(os.path.join(default, "vexari-apply"), 0o770)
        make(c)
        wrap = ["unshare", "-m", "--propagation", "private", "--", "sh", "-c",
                'mount --bind "$0" /var/spool && exec setpriv --reuid="$1" --regid="$2" --clear-groups '
                '-- "$3" --config "$4"', default, str(ctx.user.pw_uid), str(ctx.user.pw_gid)]
        door = Door(ctx, [c.config], wrap=wrap)
        try:
            check(door.wait_exit(20), f"{what}: the door did not end")
        finally:
            door.kill()
        log_file = os.path.join(default, "vexari-apply", "door.log")
        logged = open(log_file, "rb").read() if os.path.exists(log_file) else b""
        lines = plain(door.output)
        check(door.exit_code() == 1, f"{what}: status {door.exit_code()}")
        check(door.took() < 10, f"{what}: took {door.took():.1f} s")
        check(lines == [CANNOT_TAKE], f"{what}: the caller saw {lines}")
        check(reason in logged, f"{what}: logged {logged!r}")
        check(c.work_left() == [], f"{what}: work left")
    for path in fifo_made:
        os.unlink(path)


def case_setting_values(ctx):
    """A quoted # is the value's own; an old door.conf with the program's and the
    reader's paths still works, each said once in the log."""
    c = ctx.fresh("quoted")
    spool = os.path.join(c.base, "sp#1")
    os.mkdir(spool)
    ctx.own(spool, 0o770)
    c.settings[0] = f'VXRI_SPOOL="{spool}"  # the spool'
    c.stranded()
    door = c.start(extra=["VXRI_PROGRAM=/usr/bin/vexari-apply",
                          "VXRI_DROPFILE_READER=/usr/libexec/vexari-apply/vexari-apply-dropfile"])
    try:
        ends_by_signal_after_title(c, door)
    finally:
        door.kill()
    names = c.spooled(spool)
    check(len(names) == 1 and names[0].endswith("-n7-cd-vxri.app"), f"in {spool}: {names}")
    logged = open(os.path.join(spool, "door.log"), "rb").read()
    check(logged.count(b"VXRI_PROGRAM is no longer used") == 1, "VXRI_PROGRAM noted")
    check(logged.count(b"VXRI_DROPFILE_READER is no longer used") == 1, "VXRI_DROPFILE_READER noted")


def case_utc_name_whatever_the_zone(ctx):
    """/etc/localtime in Tokyo and no TZ: the spool name's time is still UTC."""
    zone = "/usr/share/zoneinfo/Asia/Tokyo"
    if not os.path.exists(zone):
        return "skip: no zoneinfo"
    c = ctx.fresh("utc")
    c.stranded()
    c.write_config()
    wrap = ["unshare", "-m", "--propagation", "private", "--", "sh", "-c",
            'mount --bind "$0" /etc/localtime && exec setpriv --reuid="$1" --regid="$2" --clear-groups '
            '-- "$3" --config "$4" 3', zone, str(ctx.user.pw_uid), str(ctx.user.pw_gid)]
    before = time.time()
    door = Door(ctx, [c.config], wrap=wrap)
    try:
        ends_by_signal_after_title(c, door)
    finally:
        door.kill()
    after = time.time()
    names = c.spooled()
    check(len(names) == 1, f"spooled {names}")
    at = stamp_seconds(names[0])
    check(before - 2 <= at <= after + 2, f"{names[0]} is not UTC ({utc_stamp(before)} .. {utc_stamp(after)})")


def case_drop_files(ctx):
    """Every line end, a CR in the alias, a FIFO and /dev/zero: the fields stay in
    place, and what is no file is refused at once (the door runs with the defaults)."""
    table = [
        ("CR LF", "\r\n", "Zed Zero", b"alias=Zed Zero\nnode=5\n"),
        ("LF", "\n", "Zed Zero", b"alias=Zed Zero\nnode=5\n"),
        ("LF CR", "\n\r", "Zed Zero", b"alias=Zed Zero\nnode=5\n"),
        ("CR", "\r", "Zed Zero", b"alias=Zed Zero\nnode=5\n"),
        ("CR LF, a CR in the alias", "\r\n", "Zed\rZero", b"alias=ZedZero\nnode=5\n"),
        ("LF CR, a CR in the alias", "\n\r", "Ze\rd", b"alias=Zed\nnode=5\n"),
    ]
    for what, end, alias, record in table:
        c = ctx.fresh("drop")
        c.stranded(node="none", files=())
        drop = c.drop_file("DOOR32.SYS", door32(minutes="2", alias=alias), end)
        door = c.start(args=["--drop-file", drop], node=None)
        try:
            fill_application(door)
            door.type(Enter)
            check(door.wait_exit(30), f"{what}: the door did not end")
        finally:
            door.kill()
        names = c.spooled()
        check(len(names) == 1 and "-n5-ab-" in names[0], f"{what}: spooled {names}")
        check(c.read(names[0] + ".caller").startswith(record), f"{what}: {c.read(names[0] + '.caller')!r}")
        check(b"120 s left" in c.logged(), f"{what}: the time left was lost")

    for what in ("FIFO", "/dev/zero", "DORINFO.DEF without a node"):
        c = ctx.fresh("drop-no-file")
        if what == "FIFO":
            drop = os.path.join(c.drop, "DOOR32.SYS")
            os.mkfifo(drop)
        elif what == "/dev/zero":
            drop = os.path.join(c.drop, "DOOR.SYS")
            os.symlink("/dev/zero", drop)
        else:
            drop = c.drop_file("DORINFO.DEF", ["BBS", "SY", "SOP", "COM0", "0 BAUD,N,8,1", "0",
                                               "vxsysop", "vxsysop", "X", "1", "30", "45"])
        door = c.start(args=["--drop-file", drop], node=None)
        try:
            door.expect(b"Dos", timeout=10)
            check(time.monotonic() - door.started < 8, f"{what}: the start was held")
            os.kill(door.pid, signal.SIGTERM)
            check(door.wait_exit(20), f"{what}: the door did not end")
        finally:
            door.kill()
        if what == "DORINFO.DEF without a node":
            check(b"node none: a call from 'vxsysop', 2700 s left" in c.logged(), f"{c.logged()!r}")
        else:
            check(b"not a regular file" in c.logged(), f"{what}: logged {c.logged()!r}")


def case_notify_is_bounded(ctx):
    """A notify that leaves a child in a session of its own behind, and one that
    prints 10 MB and fails: each is ended at its limit, the door goes on within
    the limit and a short grace, and the log has a bounded line."""
    table = [
        ("a child left in its own session",
         "#!/bin/sh\nsetsid sleep 30 &\necho $! >\"$0.left\"\necho started\nsleep 30\n",
         b"no end within 2 s"),
        ("a plain child left behind", "#!/bin/sh\nsleep 30 &\necho $! >\"$0.left\"\nexit 0\n", None),
        ("10 MB of output and a failure",
         "#!/bin/sh\nhead -c 10000000 /dev/zero | tr '\\0' x\necho\necho mail: no such host >&2\nexit 3\n",
         b"failed (status 3)"),
    ]
    # A directory of its own per row: what one row's command left behind can
    # still be going when the next row starts.
    for row, (what, script, said) in enumerate(table):
        c = ctx.fresh(f"notify-{row}")
        notify = os.path.join(c.base, "notify")
        with open(notify, "w") as f:
            f.write(script)
        os.chmod(notify, 0o755)
        c.stranded()
        door = c.start(extra=[f"VXRI_NOTIFY={notify}", "VXRI_NOTIFY_TIMEOUT=2"])
        try:
            door.expect(b"Dos", timeout=20)
            took = time.monotonic() - door.started
            os.kill(door.pid, signal.SIGTERM)
            check(door.wait_exit(20), f"{what}: the door did not end")
        finally:
            door.kill()
            # What the command left behind, ended by its own id.
            if os.path.exists(notify + ".left"):
                try:
                    os.kill(int(open(notify + ".left").read()), signal.SIGKILL)
                except (ValueError, ProcessLookupError):
                    pass
        check(took < 6, f"{what}: the program started after {took:.1f} s")
        check(len(c.spooled()) == 1, f"{what}: spooled {c.spooled()}")
        logged = c.logged()
        lines = [line for line in logged.split(b"\n") if b"VXRI_NOTIFY" in line]
        if said:
            check(len(lines) == 1 and said in lines[0], f"{what}: logged {logged[-400:]!r}")
            check(len(lines[0]) < 3000, f"{what}: a log line of {len(lines[0])} bytes")
        else:
            check(lines == [], f"{what}: logged {lines}")


def case_landing_elsewhere(ctx):
    """The spool made unwritable during the call: the file waits in failed/; the
    spool gone: in VXRI_KEEP. Names already taken in the spool stay as they are."""
    c = ctx.fresh("failed")
    door = c.start()
    try:
        fill_application(door)
        os.chmod(c.spool, 0o550)
        door.type(Enter)
        check(door.wait_exit(30), "the door did not end")
    finally:
        door.kill()
        os.chmod(c.spool, 0o770)
    check(door.exit_code() == 0, f"status {door.exit_code()}")
    kept = c.spooled(os.path.join(c.spool, "failed"))
    check(len(kept) == 1 and c.spooled() == [], f"failed/ holds {kept}")
    check(b"Permission denied" in c.logged() and b"it is kept as" in c.logged(), "logged")

    c = ctx.fresh("keep")
    door = c.start(extra=[f"VXRI_KEEP={c.keep}", f"VXRI_LOG={c.base}/door.log"])
    try:
        fill_application(door)
        shutil.rmtree(c.spool)
        door.type(Enter)
        check(door.wait_exit(30), "the door did not end")
    finally:
        door.kill()
    check(len(c.spooled(c.keep)) == 1, f"keep holds {os.listdir(c.keep)}")
    check(c.work_left() == [], "work left")

    # Names of this second and the next few taken, one by a directory: the
    # next free name, the others untouched.
    c = ctx.fresh("taken")
    c.stranded(node="n3", files=(("ab-vxri.app", b"xab"),))
    now = int(time.time())
    for second in range(now, now + 30):
        with open(os.path.join(c.spool, f"{utc_stamp(second)}-n3-ab-vxri.app"), "wb") as f:
            f.write(b"old")
        os.mkdir(os.path.join(c.spool, f"{utc_stamp(second)}-n3-ab.1-vxri.app"))
    door = c.start()
    try:
        ends_by_signal_after_title(c, door)
    finally:
        door.kill()
    new = [n for n in c.spooled() if n.endswith("-n3-ab.2-vxri.app")]
    check(len(new) == 1 and c.read(new[0]) == b"xab", f"spooled {c.spooled()}")
    olds = [n for n in c.spooled() if n.endswith("-n3-ab-vxri.app")]
    check(all(c.read(n) == b"old" for n in olds), "a taken name was replaced")


def case_turned_away(ctx):
    """An ASCII caller, and a call with no time left: one line, no program."""
    for what, drop, line in (("ASCII", door32(emulation="0"), ASCII_LINE),
                             ("no time", door32(minutes="0"), b"time is up")):
        c = ctx.fresh("away")
        door = c.start(args=["--drop-file", c.drop_file("DOOR32.SYS", drop)], node=None)
        try:
            check(door.wait_exit(20), f"{what}: the door did not end")
        finally:
            door.kill()
        check(door.exit_code() == 0, f"{what}: status {door.exit_code()}")
        check(plain(door.output) == [line], f"{what}: the caller saw {plain(door.output)}")
        check(c.work_left() == [], f"{what}: work left")


def case_slow_line_sets_the_speed(ctx):
    for baud, want in (("2400", termios.B2400), ("14400", termios.B9600), ("38400", termios.B38400)):
        c = ctx.fresh("slow")
        drop = door32()
        drop[2] = baud
        door = c.start(args=["--drop-file", c.drop_file("DOOR32.SYS", drop)], node=None)
        try:
            door.expect(b"Dos", timeout=30)
            speed = termios.tcgetattr(door.fd)[5]
            os.kill(door.pid, signal.SIGTERM)
            check(door.wait_exit(30), "the door did not end")
        finally:
            door.kill()
        check(speed == want, f"{baud} bps: speed {speed}")


def case_interface(ctx):
    """--help, --version, bad options, the node argument, and root refused."""
    for args, status, wanted in ((["--help"], 0, b"usage: vexari-apply-door [--config FILE]"),
                                 (["--version"], 0, b"vexari-apply-door 1.0"),
                                 (["--bogus"], 1, CANNOT_TAKE),
                                 (["--config"], 1, CANNOT_TAKE)):
        door = Door(ctx, args)
        check(door.wait_exit(20), f"{args}: no end")
        check(door.exit_code() == status, f"{args}: status {door.exit_code()}")
        check(wanted in door.output, f"{args}: {door.output[-200:]!r}")

    c = ctx.fresh("node")
    c.stranded(node="n1", files=(("ab-vxri.app", b"xab"),), owner=False)
    os.utime(os.path.join(c.work, "vexari-door.Gone1234"), (0, 0))
    door = c.start(node="../7;rm -rf")
    try:
        ends_by_signal_after_title(c, door)
    finally:
        door.kill()
    check([n for n in c.spooled() if "-none-ab-" in n], f"spooled {c.spooled()}")
    check(b"node 7rmrf: a call, no time limit" in c.logged(), f"logged {c.logged()!r}")

    # No terminal (ssh -T): the caller is told, as the program tells it.
    c = ctx.fresh("no-terminal")
    c.write_config()
    got = subprocess.run([ctx.door, "--config", c.config], stdin=subprocess.DEVNULL, capture_output=True,
                         env=ctx.env(), user=ctx.user.pw_uid, group=ctx.user.pw_gid, extra_groups=[],
                         timeout=20)
    check(got.returncode == 1 and got.stdout == b"vexari-apply: needs a terminal\r\n" and not got.stderr,
          f"no terminal: {got}")
    check(b"the caller has no terminal" in c.logged(), "no terminal: logged")

    c = ctx.fresh("root")
    c.write_config()
    wrap = ["env"]
    door = Door(ctx, ["--config", c.config], wrap=wrap)
    check(door.wait_exit(20), "root: no end")
    check(door.exit_code() == 1 and plain(door.output) == [CANNOT_TAKE], "root was not refused")


CASES = [(name[len("case_"):], fn) for name, fn in list(globals().items()) if name.startswith("case_")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--door", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--only", help="run the cases whose name holds this (or one of A|B|...)")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("door_cases.py: needs root (the door refuses root; it runs as --user)", file=sys.stderr)
        return 2
    args.door = os.path.realpath(args.door)
    ctx = Context(args)
    passed = failed = 0
    try:
        for name, case in CASES:
            if args.only and not any(part in name for part in args.only.split("|")):
                continue
            started = time.monotonic()
            try:
                note = case(ctx) or ""
                passed += 1
                print(f"ok   door: {name} ({time.monotonic() - started:.1f} s) {note}", flush=True)
            except Exception as failure:  # a crash of a case is its failure too
                failed += 1
                print(f"FAIL door: {name}: {type(failure).__name__}: {failure}", flush=True)
    finally:
        shutil.rmtree(ctx.t, ignore_errors=True)
    print(f"{passed} passed, {failed} failed (door)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
