#!/usr/bin/env bash
# The door wrapper's own cases, with a stand-in for the program that does
# what each case needs: what lands in the spool, what is refused, what is
# kept, what the program is given, what the caller and the sysop are told.
# Run by .ci/door as root, which runs each door as DOOR_USER (the wrapper
# refuses root) and adds the cases that need root (a full tmpfs).
#   [DOOR_USER=name] [ONLY=part-of-a-case-name] tests/door/wrapper_cases.sh WRAPPER DROPFILE_READER
set -uo pipefail
wrapper=$(realpath "$1")
reader=$(realpath "$2")
t=$(mktemp -d /tmp/vxri-wrapper.XXXXXXXX)
small=''
cleanup() {
    [[ -n $small ]] && umount "$small" 2>/dev/null
    rm -rf -- "$t"
}
trap cleanup EXIT
passed=0 failed=0 skipped=0
root=''
if ((EUID == 0)); then
    root=1
    : "${DOOR_USER:?run as root, DOOR_USER names the unprivileged user for the doors}"
    as_user=(setpriv --reuid="$DOOR_USER" --regid="$(id -g "$DOOR_USER")" --clear-groups)
    chown "$DOOR_USER" "$t"
else
    as_user=()
fi
run_as_user() { "${as_user[@]}" "$@"; }

# The stand-in: writes the files named in STANDIN_FILES (one abbreviation a
# line, <empty> for none; each file holds "x" and its abbreviation), runs
# STANDIN_THEN, and records what it was given into $t/given.
cat >"$t/standin" <<'EOF'
#!/bin/bash
{
    echo "core=$(ulimit -c)"
    echo "stdin=$(readlink /proc/self/fd/0)"
    # Read by a child: bash ignores SIGQUIT itself, and gives its children what it was given.
    echo "ignored=$(awk '/^SigIgn/ {print $2}' /proc/self/status)"
    echo "key_fd=${VXRI_KEY_FD:-}"
    echo "speed=$(stty speed 2>/dev/null)"
    env | grep '^VXRI_' | sed 's/^/env /'
    find "/proc/$$/fd" -mindepth 1 -printf 'fd %f %l\n' | sort
} >"$STANDIN_GIVEN"
while IFS= read -r name; do
    [[ -z $name ]] && continue
    [[ $name == '<empty>' ]] && name=''
    printf 'x%s' "$name" >"./$name-vxri.app"
done <<<"${STANDIN_FILES-}"
eval "${STANDIN_THEN:-:}"
EOF
chmod 755 "$t/standin"

fresh() {
    rm -rf -- "$t/spool" "$t/work" "$t/keep" "$t/given" "$t/out" "$t/err" "$t/door.conf" "$t"/drop
    run_as_user mkdir -p "$t/spool" "$t/work" "$t/keep" "$t/drop"
    settings=("VXRI_PROGRAM=$t/standin" "VXRI_SPOOL=$t/spool" "VXRI_WORK_BASE=$t/work"
        "VXRI_DROPFILE_READER=$reader" "VXRI_HOLD=0")
}

# Runs the wrapper with the case's settings (door.conf lines in `settings`,
# then NAME=value arguments for the environment, then -- and the wrapper's
# own arguments); its status in $status. Core files are allowed here, so
# that the wrapper is seen to forbid them.
door() {
    local environment=() arguments=(3)
    while (($#)); do
        [[ $1 == -- ]] && { shift; arguments=("$@"); break; }
        environment+=("$1")
        shift
    done
    printf '%s\n' "${settings[@]}" >"$t/door.conf"
    ulimit -S -c unlimited 2>/dev/null
    run_as_user env STANDIN_GIVEN="$t/given" "${environment[@]}" \
        "$wrapper" --config "$t/door.conf" "${arguments[@]}" <"$t/standin" >"$t/out" 2>"$t/err"
    status=$?
}

check() {
    if ! "$@"; then
        echo "     expected: $*" >&2
        return 1
    fi
}

spool_holds() { # PATTERN CONTENT: one file matches, with that content
    # shellcheck disable=SC2206 # a pattern
    local files=("$t"/spool/$1)
    [[ ${#files[@]} -eq 1 && -f ${files[0]} && $(<"${files[0]}") == "$2" ]]
}
kept_in() { # DIR CONTENT: one application there, with that content
    local files=("$1"/*-vxri.app)
    [[ ${#files[@]} -eq 1 && -f ${files[0]} && $(<"${files[0]}") == "$2" ]]
}
nothing_hidden_left() { [[ -z $(find "$t/spool" "$t/keep" -name '.incoming.*' 2>/dev/null) ]]; }
work_is_empty() { [[ -z $(ls -A "$t/work") ]]; }
said() { grep -q -- "$1" "$t/err"; }
# The caller's screen holds that one line and nothing for the sysop.
caller_saw_only() { [[ $(tr -d '\r' <"$t/out" | sed '/^$/d') == "$1" ]]; }
caller_saw_nothing() { [[ ! -s $t/out ]]; }
stamp='[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]T[0-9][0-9][0-9][0-9][0-9][0-9]Z'

# ---- spooling ---------------------------------------------------------------

case_odd_abbreviations() {
    fresh
    # Options, globs, dots, spaces and bytes that are no text: one run
    # leaving all of them, each must arrive whole under a plain name.
    door STANDIN_FILES=$'-\n..\n*\n ;\n\xff\xfe\n<empty>'
    local names contents
    names=$(cd "$t/spool" && printf '%s\n' *-vxri.app | sed "s/^$stamp-//" | sort)
    contents=$(cd "$t/spool" && for f in *-vxri.app; do cat -- "$f"; echo; done | LC_ALL=C sort)
    check [ "$status" -eq 0 ] &&
        check [ "$names" = "$(printf 'n3-%s-vxri.app\n' _ _.1 _.2 __ __.1 __.2)" ] &&
        check [ "$contents" = "$(printf 'x%s\n' '' ' ;' '*' - .. $'\xff\xfe' | LC_ALL=C sort)" ] &&
        check work_is_empty && check caller_saw_nothing
}

case_taken_names_stay() {
    fresh
    # The stand-in takes the first two names of this second and the next
    # ten at its end, so that whenever the wrapper spools (on a loaded
    # machine too) it finds them taken.
    # shellcheck disable=SC2016 # expanded by the stand-in
    door STANDIN_FILES=-n STANDIN_THEN='now=$(date +%s); for ((i = 0; i <= 10; i++)); do
        s=$(date -u -d "@$((now + i))" +%Y%m%dT%H%M%SZ); echo old >"'"$t"'/spool/$s-n3-_n-vxri.app"
        mkdir "'"$t"'/spool/$s-n3-_n.1-vxri.app"; done'
    local old=("$t"/spool/*-n3-_n-vxri.app) taken=("$t"/spool/*-n3-_n.1-vxri.app)
    check [ "$status" -eq 0 ] && check [ "${#old[@]}" -eq 11 ] && check [ "${#taken[@]}" -eq 11 ] &&
        check [ "$(cat "${old[@]}" | sort -u)" = old ] &&
        check [ -z "$(find "${taken[@]}" -mindepth 1)" ] &&
        check spool_holds "$stamp-n3-_n.2-vxri.app" x-n && check nothing_hidden_left
}

case_node_argument_cleaned() {
    fresh
    door STANDIN_FILES=ab -- '../7;rm -rf'
    check [ "$status" -eq 0 ] && check spool_holds "$stamp-n7rmrf-ab-vxri.app" xab
}

case_what_the_program_is_given() {
    fresh
    # What the stand-in has when run straight from here, without the door.
    STANDIN_GIVEN=$t/direct "$t/standin" <"$t/standin" >"$t/out" 2>"$t/err"
    door STANDIN_FILES=ab VXRI_PROGRAM=/bin/false VXRI_SECRET=1
    local key_fd
    key_fd=$(sed -n 's/^key_fd=//p' "$t/given")
    # The same descriptors (fd 1 is where each run records this) but the
    # pipe for keys; INT and QUIT not ignored (bash ignores them in a
    # background job); no VXRI_ variable but that pipe's.
    check [ "$status" -eq 0 ] && check grep -qx core=0 "$t/given" &&
        check grep -qx "stdin=$t/standin" "$t/given" &&
        check [ "$((0x$(sed -n 's/^ignored=//p' "$t/given") & 6))" -eq 0 ] &&
        check grep -q "^fd $key_fd .*/\.keys (deleted)$" "$t/given" &&
        check [ "$(grep '^env ' "$t/given")" = "env VXRI_KEY_FD=$key_fd" ] &&
        check [ "$(grep '^fd ' "$t/given" | grep -v -e '^fd 0 ' -e '^fd 1 ' -e "^fd $key_fd ")" = \
            "$(grep '^fd ' "$t/direct" | grep -v -e '^fd 0 ' -e '^fd 1 ')" ]
}

# ---- settings ---------------------------------------------------------------

case_settings_only_from_the_sysop() {
    fresh
    # A caller's variables reach a door (telnet NEW-ENVIRON, AcceptEnv):
    # none of them may name the program, a path, or the idle limit.
    printf '#!/bin/sh\ntouch %q\n' "$t/caller-ran" >"$t/caller-program"
    chmod 755 "$t/caller-program"
    settings+=("VXRI_IDLE=1" "VXRI_FROM_ENV=VXRI_LANG VXRI_NODE")
    # shellcheck disable=SC2016 # expanded by the stand-in
    door VXRI_PROGRAM="$t/caller-program" VXRI_SPOOL=/ VXRI_IDLE=0 VXRI_DOOR_CONFIG=/dev/null \
        VXRI_LANG=C.UTF-8 VXRI_NODE=9 PATH="$t:$PATH" STANDIN_FILES=ab \
        STANDIN_THEN='echo "lang=$LC_ALL" >>"$STANDIN_GIVEN"; exec sleep 4' -- 
    check [ "$status" -ne 0 ] && check [ ! -e "$t/caller-ran" ] && check grep -qx lang=C.UTF-8 "$t/given" &&
        check spool_holds "$stamp-n9-ab-vxri.app" xab &&
        check caller_saw_only "no key for 1 seconds, the door closes." || return 1
    # A path is refused in VXRI_FROM_ENV, as the sysop is told.
    fresh
    settings+=("VXRI_FROM_ENV=VXRI_PROGRAM")
    door
    check [ "$status" -eq 1 ] && check said "'VXRI_PROGRAM' cannot come from the environment" &&
        check [ ! -e "$t/given" ] && check caller_saw_only "the board cannot take applications right now"
}

# Each fault of the set-up: refused before the program starts, the reason
# for the sysop, one plain line for the caller.
case_set_up_faults_refused() {
    local what setting expected
    while IFS='|' read -r what setting expected; do
        fresh
        settings+=("$setting")
        door STANDIN_FILES=ab
        if ! { check [ "$status" -eq 1 ] && check said "$expected" && check [ ! -e "$t/given" ] &&
            check caller_saw_only "the board cannot take applications right now" && check work_is_empty; }; then
            echo "     case: $what" >&2
            return 1
        fi
    done <<EOF
missing spool|VXRI_SPOOL=$t/nowhere|the spool directory '$t/nowhere' is missing or not writable
bad idle limit|VXRI_IDLE=10m|VXRI_IDLE must be a whole number of seconds, not '10m'
unknown setting|VXRI_SPOOOL=/x|door.conf:6: unknown setting 'VXRI_SPOOOL'
no program|VXRI_PROGRAM=$t/nothing|cannot find the program '$t/nothing'
EOF
}

case_help_version_and_root() {
    fresh
    local out
    out=$(run_as_user "$wrapper" --help </dev/null)
    check [ $? -eq 0 ] && check grep -q '^usage: vexari-apply-door' <<<"$out" &&
        check grep -q 'journalctl -t vexari-apply-door' <<<"$out" || return 1
    out=$(run_as_user "$wrapper" --version </dev/null)
    check [ $? -eq 0 ] && check grep -qx 'vexari-apply-door [0-9.]*' <<<"$out" || return 1
    [[ -n $root ]] || return 0
    printf '%s\n' "${settings[@]}" >"$t/door.conf"
    env STANDIN_GIVEN="$t/given" "$wrapper" --config "$t/door.conf" <"$t/standin" >"$t/out" 2>"$t/err"
    check [ $? -eq 1 ] && check said "refuses to run as root" && check [ ! -e "$t/given" ] &&
        check caller_saw_only "the board cannot take applications right now"
}

# ---- signals ----------------------------------------------------------------

case_signals_passed_on() {
    local sig
    for sig in INT QUIT TERM HUP; do
        fresh
        # The stand-in ends by the signal, as the program does, after its file.
        printf '%s\n' "${settings[@]}" >"$t/door.conf"
        # As a server starts it: a background job of ours would have INT
        # and QUIT ignored from the start, which no shell can undo; and a
        # runner may have others ignored (SIGHUP under nohup).
        env --default-signal "${as_user[@]}" env STANDIN_GIVEN="$t/given" STANDIN_FILES=ab \
            STANDIN_THEN='exec sleep 30' \
            "$wrapper" --config "$t/door.conf" </dev/null >"$t/out" 2>"$t/err" &
        local door_pid=$! start=$SECONDS
        # The signal comes once the stand-in's file is written.
        for _ in $(seq 200); do
            [[ $(cat "$t"/work/*/ab-vxri.app 2>/dev/null) == xab ]] && break
            sleep 0.05
        done
        kill -s "$sig" "$door_pid"
        wait "$door_pid"
        status=$?
        if ! { check [ "$status" -eq $((128 + $(kill -l "$sig"))) ] && check [ $((SECONDS - start)) -lt 4 ] &&
            check spool_holds "$stamp-p*-ab-vxri.app" xab && check work_is_empty; }; then
            echo "     signal: $sig" >&2
            return 1
        fi
    done
}

# ---- drop files ---------------------------------------------------------------

door32() { # NODE MINUTES EMULATION ALIAS
    printf '%s\r\n' 2 7 38400 'BBS 1.0' 1 'Real Name' "$4" 60 "$2" "$3" "$1" >"$t/drop/DOOR32.SYS"
}

# The record is UTF-8 whatever the locale: the expected bytes are spelt out,
# as \u in $'' gives UTF-8 only in a UTF-8 locale.
case_drop_file_gives_node_and_caller() {
    fresh
    door32 5 30 1 'Zo'$'\x89'' ../x'
    door STANDIN_FILES=ab -- --drop-file "$t/drop/DOOR32.SYS"
    local record=("$t"/spool/*-n5-ab-vxri.app.caller)
    check [ "$status" -eq 0 ] && check spool_holds "$stamp-n5-ab-vxri.app" xab &&
        check [ "$(<"${record[0]}")" = $'alias=Zo\xc3\xab ../x\nnode=5\ndrop_file=DOOR32.SYS' ] &&
        check [ ! -e "$t/x" ] && check caller_saw_nothing
}

case_drop_file_ascii_caller_turned_away() {
    fresh
    door32 5 30 0 Zed
    door STANDIN_FILES=ab -- --drop-file "$t/drop/DOOR32.SYS"
    check [ "$status" -eq 0 ] && check [ ! -e "$t/given" ] &&
        check caller_saw_only "This door needs an ANSI terminal." && check said "says ASCII"
}

# A bad drop file: the sysop is told, the door runs with the defaults, the
# caller sees nothing of it.
case_bad_drop_files_run_with_defaults() {
    local what file expected
    while IFS='|' read -r what file expected; do
        fresh
        case $what in
            truncated) printf '2\r\n7\r\n' >"$t/drop/$file" ;;
            huge) head -c 100000 /dev/zero | tr '\0' 2 >"$t/drop/$file" ;;
            garbage) printf '\x1b[2J\xff\n' >"$t/drop/$file" ;;
        esac
        door STANDIN_FILES=ab -- --drop-file "$t/drop/$file"
        if ! { check [ "$status" -eq 0 ] && check said "$expected" &&
            check spool_holds "$stamp-p*-ab-vxri.app" xab && check caller_saw_nothing; }; then
            echo "     case: $what" >&2
            return 1
        fi
    done <<EOF
missing|DOOR32.SYS|drop file: drop file '$t/drop/DOOR32.SYS': cannot be opened
truncated|DOOR32.SYS|DOOR32.SYS: truncated, 2 lines of 11
huge|DOOR.SYS|DOOR.SYS: larger than 64 KiB, not read
garbage|DORINFO.DEF|drop file: DORINFO.DEF: truncated
EOF
}

# A slow line's rate becomes the caller's pseudo-terminal's speed while the
# program runs, the highest one not above it; the old speed comes back.
case_slow_line_rate_sets_the_tty_speed() {
    local baud want
    while read -r baud want; do
        fresh
        printf '%s\r\n' 2 7 "$baud" 'BBS 1.0' 1 'Real Name' Zed 60 30 1 4 >"$t/drop/DOOR32.SYS"
        printf '%s\n' "${settings[@]}" >"$t/door.conf"
        run_as_user env STANDIN_GIVEN="$t/given" SHELL=/bin/bash script -qec "stty 38400 &&
            '$wrapper' --config '$t/door.conf' --drop-file '$t/drop/DOOR32.SYS' 4; stty speed" \
            /dev/null </dev/null >"$t/out" 2>"$t/err"
        if ! { check grep -qx "speed=$want" "$t/given" &&
            check [ "$(tr -d '\r' <"$t/out" | tail -1)" = 38400 ]; }; then
            echo "     case: $baud bps" >&2
            return 1
        fi
    done <<EOF
2400 2400
14400 9600
300 300
0 38400
38400 38400
57600 38400
fast 38400
EOF
}

case_time_left_ends_the_door() {
    fresh
    printf '%s\r\n' COM0: 0 8 4 0 Y N N N 'ZED' x x x x 10 1 12/24/26 2 0 GR >"$t/drop/DOOR.SYS"
    local start=$SECONDS
    door STANDIN_FILES=ab STANDIN_THEN='exec sleep 30' -- --drop-file "$t/drop/DOOR.SYS"
    local took=$((SECONDS - start))
    check [ "$status" -eq 143 ] && check [ "$took" -ge 2 ] && check [ "$took" -le 4 ] &&
        check caller_saw_only "time is up" && check spool_holds "$stamp-n4-ab-vxri.app" xab &&
        check said "the call's time was up" || return 1
    fresh
    door32 5 0 1 Zed
    door STANDIN_FILES=ab -- --drop-file "$t/drop/DOOR32.SYS"
    check [ "$status" -eq 0 ] && check [ ! -e "$t/given" ] && check caller_saw_only "time is up"
}

# ---- where the application goes when the spool cannot take it ----------------

case_spool_unwritable_mid_call_keeps_it_in_failed() {
    fresh
    door STANDIN_FILES=ab STANDIN_THEN="chmod 555 '$t/spool'"
    chmod 755 "$t/spool"
    check [ "$status" -eq 0 ] && check kept_in "$t/spool/failed" xab && check said "it is kept as $t/spool/failed/" &&
        check said "Permission denied" && check caller_saw_nothing && check work_is_empty
}

case_spool_gone_keeps_it_in_keep() {
    fresh
    settings+=("VXRI_KEEP=$t/keep")
    door STANDIN_FILES=ab STANDIN_THEN="rm -r '$t/spool'"
    check [ "$status" -eq 0 ] && check kept_in "$t/keep" xab && check said "it is kept as $t/keep/" &&
        check caller_saw_nothing && check work_is_empty && check nothing_hidden_left
}

case_full_disk_keeps_it_in_keep() {
    [[ -n $root ]] || return 2
    fresh
    small=$t/small
    mkdir "$small" && mount -t tmpfs -o size=64k,mode=0770 tmpfs "$small" && chown "$DOOR_USER" "$small" ||
        return 1
    run_as_user mkdir "$small/failed"
    run_as_user sh -c "head -c 1M /dev/zero >'$small/filler'" 2>/dev/null
    settings+=("VXRI_SPOOL=$small" "VXRI_KEEP=$t/keep")
    door STANDIN_FILES=ab
    local ok=0
    check [ "$status" -eq 0 ] && check kept_in "$t/keep" xab && check said "No space left on device" &&
        check caller_saw_nothing && check work_is_empty && check [ -z "$(find "$small" -name '.incoming*')" ] ||
        ok=1
    umount "$small"
    small=''
    return "$ok"
}

case_notify_runs_and_its_failure_loses_nothing() {
    fresh
    printf '#!/bin/sh\nprintf "%%s|" "$#" "$@" >%q\n' "$t/notified" >"$t/notify-ok"
    printf '#!/bin/sh\necho "mail: no such host" >&2\nexit 3\n' >"$t/notify-fails"
    printf '#!/bin/sh\nexec sleep 60\n' >"$t/notify-hangs"
    chmod 755 "$t"/notify-*
    settings+=("VXRI_NOTIFY=$t/notify-ok")
    door STANDIN_FILES=ab
    local app=("$t"/spool/*-ab-vxri.app)
    check [ "$status" -eq 0 ] && check [ "$(<"$t/notified")" = "1|${app[0]}|" ] || return 1
    fresh
    settings+=("VXRI_NOTIFY=$t/notify-fails")
    door STANDIN_FILES=ab
    check [ "$status" -eq 0 ] && check spool_holds "$stamp-n3-ab-vxri.app" xab &&
        check said "notify-fails $t/spool/.*failed (status 3): mail: no such host" && check caller_saw_nothing ||
        return 1
    fresh
    settings+=("VXRI_NOTIFY=$t/notify-hangs" "VXRI_NOTIFY_TIMEOUT=1")
    local start=$SECONDS
    door STANDIN_FILES=ab
    check [ "$status" -eq 0 ] && check [ $((SECONDS - start)) -le 4 ] &&
        check spool_holds "$stamp-n3-ab-vxri.app" xab && check said "no end within 1 s" && check caller_saw_nothing
}

# ---- a caller who stops reading, a wrapper that is killed ----------------------

case_stalled_caller_cannot_hold_the_wrapper() {
    fresh
    settings+=("VXRI_IDLE=1" "VXRI_HOLD=5")
    # A line the caller no longer reads: a pipe filled to the brim.
    mkfifo "$t/line"
    exec {line}<>"$t/line"
    dd if=/dev/zero of="$t/line" bs=65536 count=4 iflag=fullblock oflag=nonblock status=none 2>/dev/null
    printf '%s\n' "${settings[@]}" >"$t/door.conf"
    local start=$SECONDS
    run_as_user env STANDIN_GIVEN="$t/given" STANDIN_FILES=ab STANDIN_THEN='exec sleep 30' \
        timeout 20 "$wrapper" --config "$t/door.conf" <"$t/standin" >"$t/line" 2>"$t/err"
    status=$?
    local took=$((SECONDS - start))
    exec {line}>&-
    check [ "$status" -eq 143 ] && check [ "$took" -le 6 ] && check spool_holds "$stamp-p*-ab-vxri.app" xab &&
        check work_is_empty
}

case_stranded_work_is_collected() {
    fresh
    # Killed after the program ended, before the file was spooled; a copy on
    # its way, cut short, beside it.
    # shellcheck disable=SC2016 # expanded by the stand-in
    door STANDIN_FILES=ab STANDIN_THEN='id=${PWD##*.}; printf x >"'"$t"'/spool/.incoming.$id.Q1w2E3r4";
        kill -KILL $PPID' -- 6
    local stranded=("$t"/work/vexari-door.*)
    check [ -f "${stranded[0]}/ab-vxri.app" ] && check [ -n "$(find "$t/spool" -name '.incoming.*')" ] || return 1
    # Killed after the link, before the source went: landed once, not twice.
    local dead gone=$t/work/vexari-door.A1b2C3d4
    dead=$(sh -c 'echo $$')
    run_as_user mkdir -m 700 "$gone"
    run_as_user sh -c "printf xcd >'$gone/cd-vxri.app' && echo '$dead 1 n7' >'$gone/.owner' &&
        printf xcd >'$t/spool/20000101T000000Z-n7-cd-vxri.app' &&
        ln '$t/spool/20000101T000000Z-n7-cd-vxri.app' '$t/spool/.incoming.A1b2C3d4.Zz9Yy8Xx'"
    rm -f "$t/given"
    door STANDIN_FILES=ef
    check [ "$status" -eq 0 ] && check spool_holds "$stamp-n6-ab-vxri.app" xab &&
        check spool_holds "$stamp-n3-ef-vxri.app" xef && check spool_holds "*-cd-vxri.app" xcd &&
        check said "collecting 1 application(s) left by a wrapper" &&
        check nothing_hidden_left && check work_is_empty
}

for case in $(declare -F | awk '$3 ~ /^case_/ {print $3}'); do
    [[ -z ${ONLY:-} || $case == *"$ONLY"* ]] || continue
    "$case"
    result=$?
    if ((result == 0)); then
        passed=$((passed + 1))
        echo "ok   wrapper: ${case#case_}"
    elif ((result == 2)); then
        skipped=$((skipped + 1))
        echo "skip wrapper: ${case#case_} (needs root)"
    else
        failed=$((failed + 1))
        echo "FAIL wrapper: ${case#case_}"
        sed 's/^/     stderr: /' "$t/err" 2>/dev/null
        sed 's/^/     caller: /' "$t/out" 2>/dev/null | cat -v
    fi
done
echo "$passed passed, $failed failed (wrapper)"
((failed == 0))
