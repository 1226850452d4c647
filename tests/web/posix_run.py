#!/usr/bin/env python3
"""Runs the terminal build in a pseudo-terminal with the keys given, to get
the application file it writes for them.

usage: posix_run.py BINARY WORK_DIR < keys.json
keys.json is a list of strings, each sent as its UTF-8 bytes in one write;
the run is ended by Enter once the file is there. Prints the file's name."""
import fcntl
import json
import os
import pty
import select
import struct
import sys
import termios
import time

binary, work = os.path.abspath(sys.argv[1]), sys.argv[2]
keys = json.load(sys.stdin)

pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    env.pop("COLORTERM", None)
    os.execve(binary, [binary], env)

fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def drain(seconds):
    """Reads what the program writes for a while, so it never blocks."""
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                if not os.read(fd, 65536):
                    return False
            except OSError:
                return False
    return True


drain(0.2)
for key in keys:
    os.write(fd, key.encode())
    drain(0.02)
deadline = time.monotonic() + 20
while not [n for n in os.listdir(work) if n.endswith("-vxri.app")]:
    if time.monotonic() > deadline:
        sys.exit("posix_run.py: no application file was written")
    drain(0.05)
os.write(fd, b"\r")
while drain(0.1) and time.monotonic() < deadline:
    pass
os.waitpid(pid, 0)
print([n for n in os.listdir(work) if n.endswith("-vxri.app")][0])
