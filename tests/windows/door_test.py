#!/usr/bin/env python3
"""The DOOR32 door of the Windows .exe under wine, as a board runs it and a
caller meets it. door_board.exe is the board: it listens, accepts this
script's connection, writes DOOR32.SYS with the accepted socket's handle and
starts the .exe with -D and that handle inherited, as a Windows BBS does.
This script is the caller at a CP437 terminal (libvterm, answering the
cursor position request as a BBS terminal does), typing over telnet with
option talk and IAC bytes among the keys.
Each screen the caller is held to is the core's for the same keys, as
door_model.exe (the core on its screen model) gives it.
Usage: door_test.py WINE-RUN PROGRAM.exe DOOR_MODEL.exe DOOR_BOARD.exe [GROUP...]
(GROUP: calls or limits; all cases without one)"""

import ctypes
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROWS, COLUMNS = 25, 80
WINE, PROGRAM, MODEL, BOARD = sys.argv[1:5]
CHOSEN = sys.argv[5:]

# ---- a CP437 terminal: libvterm fed each byte as the glyph CP437 gives it --

vterm = ctypes.CDLL("libvterm.so.0")
vterm.vterm_new.restype = ctypes.c_void_p
vterm.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
vterm.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
vterm.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
vterm.vterm_output_read.restype = ctypes.c_size_t
vterm.vterm_output_read.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
vterm.vterm_obtain_screen.restype = ctypes.c_void_p
vterm.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
vterm.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
vterm.vterm_free.argtypes = [ctypes.c_void_p]


class Pos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


vterm.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, Pos, ctypes.c_void_p]


class Caller:
    """A caller's terminal on a telnet connection to the door."""

    def __init__(self, connection):
        self.connection = connection
        self.connection.settimeout(0.05)
        self.vt = vterm.vterm_new(ROWS, COLUMNS)
        vterm.vterm_set_utf8(self.vt, 1)
        self.screen = vterm.vterm_obtain_screen(self.vt)
        vterm.vterm_screen_reset(self.screen, 1)
        self.received = b""
        self.closed = False

    def pump(self, seconds=0.05):
        end = time.time() + seconds
        while not self.closed:
            try:
                data = self.connection.recv(65536)
            except socket.timeout:
                data = None
            except OSError:
                data = b""
            if data == b"":
                self.closed = True
            elif data:
                self.received += data
                # Escape sequences are ASCII; every byte from 0x80 on is a
                # CP437 glyph (libvterm's own 8-bit mode keeps 7 bits only).
                glyphs = data.decode("cp437").encode("utf-8")
                vterm.vterm_input_write(self.vt, glyphs, len(glyphs))
                answer = ctypes.create_string_buffer(256)
                n = vterm.vterm_output_read(self.vt, answer, 256)
                if n:
                    self.connection.sendall(answer.raw[:n])
            if time.time() >= end:
                break

    def row(self, row):
        """Row 1-25 as text."""
        cell = ctypes.create_string_buffer(64)
        text = ""
        for column in range(COLUMNS):
            vterm.vterm_screen_get_cell(self.screen, Pos(row - 1, column), cell)
            code = int.from_bytes(cell.raw[0:4], "little")
            text += chr(code) if code else " "
        return text

    def shows(self, text):
        return any(text in self.row(r) for r in range(1, ROWS + 1))

    def wait_for(self, text, limit=20):
        end = time.time() + limit
        while time.time() < end:
            self.pump(0.1)
            if self.shows(text):
                return True
            if self.closed:
                break
        return False

    def read_slowly(self, seconds, rate):
        """Takes `rate` bytes a second for `seconds`, as a modem line would."""
        end = time.time() + seconds
        self.connection.setblocking(False)
        while time.time() < end and not self.closed:
            try:
                data = self.connection.recv(max(rate // 20, 1))
                self.closed = data == b""
                self.received += data
            except BlockingIOError:
                pass
            time.sleep(0.05)
        self.connection.settimeout(0.05)

    def type(self, *keys):
        for key in keys:
            self.connection.sendall(key)
            self.pump(0.02)

    def hang_up(self):
        self.connection.close()
        self.closed = True


# ---- a board ----------------------------------------------------------------

ENTER, ESC, DOWN = b"\r", b"\x1b", b"\x1b[B"
# What a telnet client says on its own, at any time.
OPTION_TALK = b"\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\xff\xfd\x03\xff\xf1"


def door32(comm=2, minutes=30, emulation=1, node=3, baud=38400):
    lines = [str(comm), "0", str(baud), "Test Board 1.0", "1", "Ada Lovelace", "ada", "10",
             str(minutes), str(emulation), str(node)]
    return "".join(line + "\r\n" for line in lines).encode()


class Door:
    """The .exe started by the board, in a node folder of its own, once the
    caller has called."""

    def __init__(self, drop=None, env=None):
        self.folder = tempfile.mkdtemp(prefix="vx-door-")
        with open(os.path.join(self.folder, "door32.in"), "wb") as f:
            f.write(drop if drop is not None else door32())
        environment = dict(os.environ)
        environment.pop("VXRI_LOG", None)
        environment.update(env or {})
        self.process = subprocess.Popen([WINE, BOARD, "port.txt", "door32.in", PROGRAM],
                                        cwd=self.folder, env=environment,
                                        stdin=subprocess.DEVNULL)
        self.caller = None

    def answer(self):
        port_file = os.path.join(self.folder, "port.txt")
        end = time.time() + 30
        while time.time() < end and not (os.path.exists(port_file) and os.path.getsize(port_file)):
            assert self.process.poll() is None, "the board ended before it listened"
            time.sleep(0.05)
        with open(port_file) as f:
            port = int(f.read())
        self.caller = Caller(socket.create_connection(("127.0.0.1", port)))
        return self.caller

    def wait(self, limit=15):
        """The door's status, as the board returns it once the door has ended."""
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            return None

    def files(self):
        return sorted(n for n in os.listdir(self.folder) if n.endswith(".app"))

    def log(self):
        try:
            with open(os.path.join(self.folder, "vexari-apply.log"), "rb") as f:
                return f.read().decode("ascii", "replace")
        except OSError:
            return ""

    def close(self):
        if self.caller is not None and not self.caller.closed:
            self.caller.hang_up()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


# Keys by name, as door_model takes them; "=text" is one key a character.
KEY_BYTES = {"Enter": b"\r", "Esc": b"\x1b", "Down": b"\x1b[B", "Backspace": b"\x08"}


def key_bytes(names):
    out = []
    for name in names:
        out += [bytes([c]) for c in name[1:].encode()] if name.startswith("=") else [KEY_BYTES[name]]
    return out


MOD_FORM = ["=Zirkon", "Enter", "=zb", "Enter", "=5550199387", "Enter", "=ada", "Enter", "=17",
            "Enter", "Enter", "=zb@vexari.example", "Enter", "=none", "Enter", "Enter", "=s3m, xm",
            "Enter", "=impulse tracker", "Enter", "=tw", "Backspace", "=wo", "Enter", "Enter",
            "=night moves"] + ["Enter"] * 5


def model_screen(names):
    """The core's 25 rows once it has taken `names`."""
    done = subprocess.run([WINE, MODEL] + names, capture_output=True, check=True)
    return done.stdout.decode("utf-8").replace("\r", "").split("\n")[:ROWS]


def shows_the_cores_screen(caller, names, settle, animated=()):
    """The caller's screen, once it shows `settle`, is the core's row for row,
    but for the rows of an animation, which stands elsewhere at each look."""
    want = model_screen(names)
    assert caller.wait_for(settle), f"no {settle!r}"
    caller.pump(0.5)  # the rest of the frame
    for row in range(1, ROWS + 1):
        if row in animated:
            continue
        got = caller.row(row)
        assert got == want[row - 1], f"row {row}: {got!r}, the core shows {want[row - 1]!r}"


# ---- the cases ------------------------------------------------------------------

def whole_mod_application(door):
    caller = door.answer()
    shows_the_cores_screen(caller, [], "Quit 2 Dos")
    # Option talk before the keys, between them and inside Down's sequence.
    caller.type(OPTION_TALK, DOWN, b"\xff\xf1", b"\x1b[\xff\xf1B", OPTION_TALK, ENTER)
    assert caller.wait_for("abb."), "no mod form"
    caller.type(*key_bytes(MOD_FORM))
    shows_the_cores_screen(caller, ["Down", "Down", "Enter"] + MOD_FORM, "zIrk")
    caller.type(ENTER)
    assert door.wait() == 0, "the door ends with status 0"
    assert door.files() == ["zb-vxri.app"], door.files()
    with open(os.path.join(door.folder, "zb-vxri.app"), "rb") as f:
        content = f.read()
    for line in (b"  ......... abb. zb\r\n", b"night moves", b"impulse tracker", b"two"):
        assert line in content, f"{line!r} in the file"
    assert b"\xff" not in caller.received.replace(b"\xff\xff", b""), "every IAC doubled"
    assert "node 3" in door.log() and "ended" in door.log(), door.log()


def abandon(door):
    caller = door.answer()
    assert caller.wait_for("Quit 2 Dos")
    caller.type(*key_bytes(["Enter", "=half"]))
    assert caller.wait_for("half")
    caller.type(ESC)
    shows_the_cores_screen(caller, ["Enter", "=half", "Esc"], "hope ya fill this app out",
                           animated=(10,))
    caller.type(ENTER)
    assert door.wait() == 0
    assert door.files() == []


def slow_caller(door):
    """A caller at 2400 bps, as the drop file says, on the animated abandon
    screen: frames are skipped, not queued, so Enter is answered within about
    a frame's time (queued, it took 14 s after 10 s here)."""
    caller = door.answer()
    assert caller.wait_for("Quit 2 Dos")
    caller.type(*key_bytes(["Enter", "=half"]))
    assert caller.wait_for("half")
    caller.type(ESC)
    caller.read_slowly(10, 240)
    caller.connection.sendall(ENTER)
    start = time.time()
    ended = None
    while not caller.closed and time.time() - start < 60:
        caller.read_slowly(0.2, 240)
        if ended is None and door.process.poll() is not None:
            ended = time.time() - start
    took = time.time() - start
    print(f"  at 2400 bps: the door ended {ended:.1f} s after Enter, the caller had the last"
          f" byte {took:.1f} s after it, {len(caller.received)} bytes in all")
    assert door.wait() == 0
    assert took < 3, f"Enter answered {took:.1f} s late: frames queued behind the line"


def hang_up_mid_form(door):
    caller = door.answer()
    assert caller.wait_for("Quit 2 Dos")
    caller.type(*key_bytes(["Enter", "=half"]))
    assert caller.wait_for("half")
    caller.hang_up()
    start = time.time()
    assert door.wait(5) is not None, "the door ends at once"
    print(f"  ended {time.time() - start:.2f} s after the hang-up")
    assert door.files() == []
    assert "hung up" in door.log(), door.log()


def hang_up_after_the_file(door):
    caller = door.answer()
    assert caller.wait_for("Quit 2 Dos")
    caller.type(DOWN, DOWN, ENTER)
    assert caller.wait_for("abb.")
    caller.type(*key_bytes(MOD_FORM))
    assert caller.wait_for("zIrk")
    caller.hang_up()
    assert door.wait(5) is not None
    assert door.files() == ["zb-vxri.app"], "the application already written stays"


def ascii_caller(door):
    caller = door.answer()
    caller.pump(3)
    assert door.wait() == 0
    assert caller.received == b"vexari-apply needs an ANSI terminal; set yours to ANSI and come back.\r\n"


def serial_line(door):
    caller = door.answer()
    assert door.wait() == 1
    caller.pump(0.5)
    assert caller.received == b"", "nothing for the caller"
    assert "comm type 1" in door.log(), door.log()


def keep_typing(door, caller, until_end=150):
    """A letter and its erasing now and then, so only the time can end the
    call; the door's status and how long after the start it ended."""
    start = time.time()
    letter = True
    while time.time() - start < until_end:
        caller.pump(2)
        status = door.process.poll()
        if status is not None or caller.closed:
            return door.wait(10), time.time() - start
        if not caller.closed:
            try:
                caller.type(b"x" if letter else b"\x08")
            except OSError:
                pass
            letter = not letter
    return None, time.time() - start


def one_minute_left(door):
    """DOOR32.SYS gives one minute: the door ends then, in the middle of a
    form, with the caller's terminal handed back and nothing written."""
    caller = door.answer()
    start = time.time()
    assert caller.wait_for("Quit 2 Dos")
    caller.type(*key_bytes(["Enter", "=half"]))
    assert caller.wait_for("half")
    status, _ = keep_typing(door, caller)
    took = time.time() - start
    print(f"  ended {took:.1f} s after the call began")
    assert status == 0, f"status {status}"
    assert 50 < took < 100, f"ended after {took:.1f} s, not about a minute"
    assert b"\x1b[?25h" in caller.received[-128:], "the cursor shown again at the end"
    assert caller.received.endswith(b"time is up\r\n"), caller.received[-64:]
    assert "the caller's time is up" in door.log(), door.log()
    assert door.files() == []


IDLE_SECONDS = 20


def idle_caller(door):
    """The board sets an idle limit of 20 s; the caller stops typing in a
    form, while the line still brings telnet's own bytes (a NOP every few
    seconds, as a client's keep-alive does): those are no keys, so the door
    ends 20 s after the last key, with the hand-back and a line that says why."""
    caller = door.answer()
    assert caller.wait_for("Quit 2 Dos")
    caller.type(*key_bytes(["Enter", "=half"]))
    assert caller.wait_for("half")
    last_key = time.time()
    while door.process.poll() is None and time.time() - last_key < 90 and not caller.closed:
        caller.pump(3)
        try:
            caller.type(b"\xff\xf1")  # IAC NOP
        except OSError:
            break
    status = door.wait(10)
    took = time.time() - last_key
    print(f"  ended {took:.1f} s after the last key")
    assert status == 0, f"status {status}"
    assert IDLE_SECONDS - 2 < took < IDLE_SECONDS + 25, f"ended {took:.1f} s after the last key"
    caller.pump(0.5)
    assert caller.received.endswith(
        f"no key for {IDLE_SECONDS} seconds, the door closes.\r\n".encode()), caller.received[-80:]
    assert f"no key for {IDLE_SECONDS} s" in door.log(), door.log()
    assert door.files() == []


# Each case a call of its own; the group lets ctest run the slow ones apart.
CASES = [
    ("a whole mod application, with telnet among the keys", None, whole_mod_application, "calls"),
    ("an abandon", None, abandon, "calls"),
    ("a caller at 2400 bps", door32(baud=2400), slow_caller, "calls"),
    ("a hang-up mid-form", None, hang_up_mid_form, "calls"),
    ("a hang-up at the thanks screen", None, hang_up_after_the_file, "calls"),
    ("an ASCII caller", door32(emulation=0), ascii_caller, "calls"),
    ("a serial line", door32(comm=1), serial_line, "calls"),
    ("one minute left", door32(minutes=1), one_minute_left, "limits"),
    ("an idle caller", None, idle_caller, "limits"),
]


def main():
    chosen = [case for case in CASES if not CHOSEN or case[3] in CHOSEN]
    failed = 0
    for name, drop, case, _ in chosen:
        door = Door(drop, env={"VXRI_IDLE": str(IDLE_SECONDS)} if case is idle_caller else None)
        try:
            case(door)
            print(f"ok: {name}")
        except (AssertionError, OSError, ValueError) as failure:
            failed += 1
            print(f"FAILED: {name}: {failure}\n  log: {door.log()!r}")
        finally:
            door.close()
    print(f"door: {len(chosen) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
