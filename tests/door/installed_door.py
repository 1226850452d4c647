#!/usr/bin/env python3
"""A caller of the door that the package installed, behind sshd as set up
by docs/door.md: logs in with the account's empty password, fills in a mod
application, and checks what the spool got. Run by installed_door.sh inside
its throw-away system."""

import argparse
import grp
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_e2e import Caller  # noqa: E402
from pty_session import MOD_FIELDS, fill_mod_application  # noqa: E402

SPOOL = "/var/spool/vexari-apply"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    args = parser.parse_args()
    before = set(os.listdir(SPOOL))
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "HOME": "/root"}
    caller = Caller(["ssh", "-F", "/dev/null", "-tt", "-e", "none", "-p", str(args.port),
                     "-o", "UserKnownHostsFile=/dev/null", "-o", "StrictHostKeyChecking=no",
                     "-o", "BatchMode=yes", "-o", "LogLevel=ERROR", f"{args.user}@127.0.0.1"], env)
    try:
        fill_mod_application(caller, b"in")
        assert caller.wait_exit(10), "the door ends after the thanks screen"
    finally:
        caller.kill()
    new = sorted(n for n in set(os.listdir(SPOOL)) - before if n.endswith("-vxri.app"))
    assert len(new) == 1 and new[0].endswith("-in-vxri.app"), new
    # The sysop's log beside it, for every door user of the spool's group to add to.
    log = os.stat(os.path.join(SPOOL, "door.log"))
    assert stat.S_IMODE(log.st_mode) == 0o660 and grp.getgrgid(log.st_gid).gr_name == "vexari-apply"
    path = os.path.join(SPOOL, new[0])
    info = os.stat(path)
    assert grp.getgrgid(info.st_gid).gr_name == "vexari-apply", "the spool's group owns the file"
    assert stat.S_IMODE(info.st_mode) == 0o660, oct(info.st_mode)
    with open(path, "rb") as f:
        content = f.read()
    lines = content.split(b"\r\n")
    assert len(lines) == 8 + len(MOD_FIELDS) + 1 and lines[-1] == b"", "a whole application"
    assert b"Zed Zero" in lines[8]
    print(f"ok   sshd, as docs/door.md sets it up: {new[0]}, mode 660, group vexari-apply")
    return 0


if __name__ == "__main__":
    sys.exit(main())
