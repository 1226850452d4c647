"""A command in a pseudo-terminal of 80x25, and the mod application typed into
it: what the door's own cases and the callers behind real servers share."""

import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

ROWS, COLUMNS = 25, 80


class Failure(AssertionError):
    pass


class PtySession:
    """`child` runs in the forked child with the terminal as its standard
    streams and must exec. What it prints gathers in `output`; each read's
    bytes go to `took_output` too, for a session that answers them."""

    expect_timeout = 10.0

    def __init__(self, child):
        self.output = b""
        self.came = b""
        self.status = None
        self.started = time.monotonic()
        self.ended_at = None
        self.reading = True
        pid, fd = pty.fork()
        if pid == 0:
            try:
                child()
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

    def took_output(self, chunk):
        pass

    def _read(self, timeout):
        """True unless the terminal has closed; what came is in self.came."""
        self.came = b""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            return False
        self.output += chunk
        self.came = chunk
        self.took_output(chunk)
        return True

    def expect(self, pattern, timeout=None, since=0):
        """Reads until `pattern` shows after `since`; where it ends."""
        timeout = self.expect_timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        while pattern not in self.output[since:]:
            left = deadline - time.monotonic()
            if left <= 0 or not self._read(min(left, 0.1)):
                raise Failure(f"no {pattern!r} within {timeout} s; the screen ends "
                              f"{self.output[-200:]!r}")
        return self.output.index(pattern, since) + len(pattern)

    def type(self, data, pause=0.0):
        os.write(self.fd, data)
        self.drain(pause)

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end and self._read(max(0.0, end - time.monotonic())):
            pass

    def wait_exit(self, timeout=30.0):
        """Reads to the end (unless `reading` is off); True once it ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.reading:
                self._read(0.05)
            else:
                time.sleep(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.ended_at = time.monotonic()
                self.status = status
                # What is still on its way; the terminal may stay open behind
                # a process the command left, so only as long as bytes come.
                if self.reading:
                    while self._read(0.05) and self.came:
                        pass
                os.close(self.fd)
                return True
        return False

    def took(self):
        return self.ended_at - self.started

    def exit_code(self):
        if os.WIFSIGNALED(self.status):
            return 128 + os.WTERMSIG(self.status)
        return os.WEXITSTATUS(self.status)

    def kill(self, timeout=10.0):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.wait_exit(timeout)


# ---- the mod application ----------------------------------------------------

Down, Enter = b"\x1b[B", b"\r"

# (label in the file, keys typed, what the file holds) in the form's order;
# the labels are the file's, in code page 437.
MOD_FIELDS = [
    (b"\xb1 ...... handle. ", b"Zed Zero", b"Zed Zero"),
    (b"  ......... abb. ", None, None),  # the abbreviation: per case
    (b"\xb0  voice number. ", b"55512a34567", b"(555)123-4567"),
    (b"  ..... 1stname. ", b"jOHN smITH", b"John Smith"),
    (b"  ......... age. ", b"4x2", b"42"),
    (b"  ......... a/c. ", b"5551", b"555"),
    (b"  ........ inet. ", b"zed@example.org", b"zed@example.org"),
    (b"  . past affils. ", b"none", b"none"),
    (b"  . current aff. ", b"free", b"free"),
    (b"  ... what kind? ", b"chip tunes", b"chip tunes"),
    (b"  ... what soft. ", b"fasttracker 2", b"fasttracker 2"),
    (b"  ... years mod. ", b"five", b"five"),
    (b"  .... how many. ", b"2 or 3", b"2 or 3"),
    (b"  . essay line1. ", b"i like", b"i like"),
    (b"  . essay line2. ", b"the logo", b"the logo"),
    (b"  . essay line3. ", b"", b""),
    (b"  . essay line4. ", b"  spaces  ", b"  spaces  "),
    (b"  . essay line5. ", b"bye", b"bye"),
]


def fill_mod_application(session, abbreviation_keys=b"ab", leave=True):
    """Up to the thanks screen (the file is written then), and on past it
    unless told to stay."""
    session.expect(b"Dos")
    session.type(Down + Down + Enter)
    session.expect(b"application")
    for _, keys, _ in MOD_FIELDS:
        session.type((abbreviation_keys if keys is None else keys) + Enter, 0.02)
    session.expect(b"nUp:", timeout=30)
    if leave:
        session.type(Enter)
