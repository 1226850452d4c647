#!/usr/bin/env bash
# The .deb on a system of its own: installed with apt, the sshd door set up
# by the steps docs/door.md gives (the block after its "sshd-set-up" mark,
# run as written), one caller through sshd with the account's empty
# password, then purged, with applications in the spool and without.
# The system is a Debian 12 minbase with what the test itself needs (sshd, ssh,
# python3), made once with debootstrap and kept in a cache directory (default
# /var/cache/vexari-apply-ci) that later runs reuse; each run sees it under a
# throw-away overlay, in its own mount and PID namespaces, with its own dpkg
# state and accounts: nothing of it stays, and nothing of the host (an apply
# account already made, an install running beside it) reaches it. Needs root.
#   tests/door/installed_door.sh DEB [CACHE-DIR]
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if ((EUID != 0)); then
    echo "installed_door.sh: needs root" >&2
    exit 1
fi
# The overlay's namespace makes / private first, which needs / to be a mount
# point; in a plain chroot it is not, and unshare's own message says little.
if ! mountpoint -q /; then
    echo "installed_door.sh: / is not a mount point (a plain chroot?); bind-mount the root on itself first" >&2
    exit 1
fi
cache=${2:-/var/cache/vexari-apply-ci}
# The mirror this machine installs bookworm from (a line of a .list, or a
# stanza of a .sources file, that names the suite); a minbase needs nothing else.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' || true)
if [[ -z $mirror ]]; then
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '/^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") hit = 1 }
             /^$/ { if (hit && uri != "") { print uri; exit } uri = ""; hit = 0 }
             END { if (hit && uri != "") print uri }' | head -n 1 || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}
packages=adduser,passwd,openssh-server,openssh-client,python3
base=$cache/minbase-bookworm
mkdir -p "$cache"
# One run makes it; another one waits for that instead of making its own.
exec 9>"$cache/.lock"
flock 9
if [[ $(cat "$base/.vx-made-with" 2>/dev/null) != "$packages" ]]; then
    echo "installed_door.sh: making a bookworm minbase in $base (once; later runs reuse it)" >&2
    rm -rf "$base.new"
    start=$SECONDS
    debootstrap --variant=minbase --include="$packages" bookworm "$base.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
    echo "$packages" >"$base.new/.vx-made-with"
    rm -rf "$base"
    mv "$base.new" "$base"
    echo "installed_door.sh: minbase made in $((SECONDS - start)) s" >&2
fi
flock -u 9
set_up=$(awk '/<!-- sshd-set-up -->/ {mark = 1; next} mark && /^```sh$/ {on = 1; next}
              on && /^```$/ {exit} on {print}' "$repo/docs/door.md")
[[ -n $set_up ]] || { echo "installed_door.sh: no sshd set-up block in docs/door.md" >&2; exit 1; }
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
o=$(mktemp -d /tmp/vxri-installed.XXXXXXXX)
trap 'rmdir "$o" 2>/dev/null || true' EXIT

# shellcheck disable=SC2016 # expanded inside the namespace
unshare --mount --pid --fork --kill-child bash -euo pipefail -c '
    o=$1 deb=$2 port=$3 here=$4 set_up=$5 base=$6
    mount --make-rprivate /
    mount -t tmpfs tmpfs "$o"
    mkdir "$o/up" "$o/wk" "$o/root"
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$o/up,workdir=$o/wk" "$o/root"
    r=$o/root
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    for d in run tmp var/tmp; do mount -t tmpfs tmpfs "$r/$d"; done
    # The tree may itself live under /tmp, which is fresh in here.
    cp "$deb" "$r/tmp/"
    mkdir "$r/tmp/door-tests"
    cp "$here"/installed_door.py "$here"/door_e2e.py "$here"/pty_session.py "$r/tmp/door-tests/"
    chroot "$r" /bin/bash -euo pipefail -c "
        deb=/tmp/${deb##*/} port=$port here=/tmp/door-tests
        passed=0
        ok() { echo \"ok   \$*\"; passed=\$((passed + 1)); }
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \"\$deb\" >/tmp/apt.log 2>&1 ||
            { cat /tmp/apt.log; exit 1; }
        ok \"apt-get install ./\${deb##*/}\"
        getent group vexari-apply >/dev/null
        [[ \$(stat -c \"%a %U %G\" /var/spool/vexari-apply /var/spool/vexari-apply/failed) == \\
            \$(printf \"2770 root vexari-apply\\n2770 root vexari-apply\") ]]
        [[ \$(dpkg-query -W -f=\"\\\${Conffiles}\" vexari-apply | awk \"{print \\\$1}\") == /etc/vexari-apply/door.conf ]]
        ok \"group vexari-apply, spool and failed/ 2770 root:vexari-apply, door.conf a conffile\"
        # What a running sshd has: its host keys and privilege separation dir.
        ssh-keygen -A >/dev/null
        mkdir -p /run/sshd
        $set_up
        ok \"the sshd set-up of docs/door.md, as written\"
        /usr/sbin/sshd -D -e -o Port=\$port -o ListenAddress=127.0.0.1 2>/tmp/sshd.log &
        for _ in \$(seq 100); do
            python3 -c \"import socket, sys; socket.create_connection((\\\"127.0.0.1\\\", \$port), 1)\" 2>/dev/null && break
            sleep 0.05
        done
        python3 \"\$here/installed_door.py\" --port \$port --user apply || { cat /tmp/sshd.log; exit 1; }
        passed=\$((passed + 1))
        # Purged with an application in the spool: the spool and it stay.
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vexari-apply >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
        [[ ! -e /usr/bin/vexari-apply-door && ! -e /etc/vexari-apply/door.conf ]]
        [[ \$(ls /var/spool/vexari-apply | grep -c -- -in-vxri.app) == 1 ]]
        ok \"purged with an application: it and the spool stay\"
        # Purged with an empty spool: the spool goes.
        rm -f /var/spool/vexari-apply/*-vxri.app /var/spool/vexari-apply/*.caller
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \"\$deb\" >/tmp/apt.log 2>&1
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vexari-apply >/tmp/apt.log 2>&1
        [[ ! -e /var/spool/vexari-apply ]]
        ok \"purged with an empty spool: the spool goes\"
        echo \"\$passed passed, 0 failed (installed)\"
    "
' installed "$o" "$deb" "$port" "$here" "$set_up" "$base"
