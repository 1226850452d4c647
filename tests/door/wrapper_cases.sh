#!/usr/bin/env bash
# The door wrapper's own cases, with a stand-in for the program that does
# what each case needs: what lands in the spool, what is refused, what is
# kept, what the program is given. Run by .ci/door.
#   tests/door/wrapper_cases.sh WRAPPER
set -uo pipefail
wrapper=$(realpath "$1")
t=$(mktemp -d /tmp/vxri-wrapper.XXXXXXXX)
trap 'rm -rf -- "$t"' EXIT
passed=0 failed=0 config=''

# The stand-in: writes the files named in STANDIN_FILES (one abbreviation a
# line, <empty> for none; each file holds "x" and its abbreviation), runs
# STANDIN_THEN, and records what it was given into $t/given.
cat >"$t/standin" <<'EOF'
#!/bin/bash
{
    echo "core=$(ulimit -c)"
    echo "stdin=$(readlink /proc/self/fd/0)"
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
# A clock stopped at one second, so that names collide when a case wants.
mkdir "$t/bin"
printf '#!/bin/sh\necho 20000101T000000Z\n' >"$t/bin/date"
chmod 755 "$t/bin/date"

fresh() {
    rm -rf -- "$t/spool" "$t/work" "$t/given" "$t/out" "$t/err"
    mkdir -p "$t/spool" "$t/work"
}

# Runs the wrapper with the case's settings; its status in $status. Core
# files are allowed here, so that the wrapper is seen to forbid them.
door() {
    ulimit -S -c unlimited 2>/dev/null
    env PATH="$t/bin:$PATH" VXRI_DOOR_CONFIG="${config:-/nonexistent}" VXRI_PROGRAM="$t/standin" \
        VXRI_SPOOL="$t/spool" VXRI_WORK_BASE="$t/work" STANDIN_GIVEN="$t/given" "$@" \
        "$wrapper" 3 <"$t/standin" >"$t/out" 2>"$t/err"
    status=$?
}

check() {
    if ! "$@"; then
        echo "     expected: $*" >&2
        return 1
    fi
}

spool_holds() { # NAME CONTENT
    [[ -f $t/spool/$1 && $(<"$t/spool/$1") == "$2" ]]
}

work_is_empty() { [[ -z $(ls -A "$t/work") ]]; }
said() { grep -q -- "$1" "$t/err"; }

case_odd_abbreviations() {
    fresh
    # Options, globs, dots, spaces and bytes that are no text: one run
    # leaving all of them, each must arrive whole under a plain name.
    door STANDIN_FILES=$'-\n..\n*\n ;\n\xff\xfe\n<empty>'
    local names contents
    names=$(cd "$t/spool" && printf '%s\n' * | sort)
    contents=$(cd "$t/spool" && for f in *; do cat -- "$f"; echo; done | LC_ALL=C sort)
    check [ "$status" -eq 0 ] &&
        check [ "$names" = "$(printf '20000101T000000Z-n3-%s-vxri.app\n' _ _.1 _.2 __ __.1 __.2)" ] &&
        check [ "$contents" = "$(printf 'x%s\n' '' ' ;' '*' - .. $'\xff\xfe' | LC_ALL=C sort)" ] &&
        check work_is_empty
}

case_taken_names_stay() {
    fresh
    echo old >"$t/spool/20000101T000000Z-n3-_n-vxri.app"
    mkdir "$t/spool/20000101T000000Z-n3-_n.1-vxri.app"
    door STANDIN_FILES=-n
    check [ "$status" -eq 0 ] &&
        check spool_holds 20000101T000000Z-n3-_n-vxri.app old &&
        check [ -d "$t/spool/20000101T000000Z-n3-_n.1-vxri.app" ] &&
        check spool_holds 20000101T000000Z-n3-_n.2-vxri.app x-n &&
        check [ -z "$(ls -A "$t/spool/20000101T000000Z-n3-_n.1-vxri.app")" ] &&
        check [ -z "$(cd "$t/spool" && find . -mindepth 1 -maxdepth 1 ! -name '*vxri.app')" ]
}

case_node_argument_cleaned() {
    fresh
    env PATH="$t/bin:$PATH" VXRI_DOOR_CONFIG=/nonexistent VXRI_PROGRAM="$t/standin" \
        VXRI_SPOOL="$t/spool" VXRI_WORK_BASE="$t/work" STANDIN_GIVEN="$t/given" STANDIN_FILES=ab \
        "$wrapper" '../7;rm -rf' </dev/null >"$t/out" 2>"$t/err"
    status=$?
    check [ "$status" -eq 0 ] && check spool_holds 20000101T000000Z-n7rmrf-ab-vxri.app xab
}

case_missing_spool_refused_before_start() {
    fresh
    door VXRI_SPOOL="$t/nowhere" STANDIN_FILES=ab
    check [ "$status" -eq 1 ] && check said "spool directory" && check [ ! -e "$t/given" ] &&
        check work_is_empty
}

case_bad_idle_refused() {
    fresh
    door VXRI_IDLE=10m
    check [ "$status" -eq 1 ] && check said "VXRI_IDLE" && check [ ! -e "$t/given" ]
}

case_config_file() {
    fresh
    config=$t/door.conf
    printf 'VXRI_SPOOL=/x\nVXRI_SPOOOL=/y\n' >"$config"
    door
    check [ "$status" -eq 1 ] && check said "door.conf:2: unknown setting 'VXRI_SPOOOL'" &&
        check [ ! -e "$t/given" ] || return 1
    printf '# settings\n VXRI_IDLE = bogus\n  VXRI_LANG = "C.UTF-8"  # quoted\n\n' >"$config"
    # The environment wins over the file.
    # shellcheck disable=SC2016 # expanded by the stand-in
    door VXRI_IDLE=5 STANDIN_THEN='echo "lang=$LC_ALL" >>"$STANDIN_GIVEN"'
    config=''
    check [ "$status" -eq 0 ] && check grep -qx lang=C.UTF-8 "$t/given"
}

case_spool_gone_keeps_application() {
    fresh
    door STANDIN_FILES=ab STANDIN_THEN="rmdir '$t/spool'"
    local kept=("$t"/work/vexari-door.*/ab-vxri.app)
    check [ "$status" -eq 1 ] && check said "it stays in $t/work/vexari-door." &&
        check [ -f "${kept[0]}" ] && check [ "$(<"${kept[0]}")" = xab ]
}

case_what_the_program_is_given() {
    fresh
    # What the stand-in has when run straight from here, without the door.
    STANDIN_GIVEN=$t/direct "$t/standin" <"$t/bin/date" >"$t/out" 2>"$t/err"
    door STANDIN_FILES=ab
    # The same descriptors (fd 1 is where each run records this).
    check [ "$status" -eq 0 ] && check grep -qx core=0 "$t/given" &&
        check grep -qx "stdin=$t/standin" "$t/given" &&
        check [ "$(grep '^fd ' "$t/given" | grep -v -e '^fd 0 ' -e '^fd 1 ')" = \
            "$(grep '^fd ' "$t/direct" | grep -v -e '^fd 0 ' -e '^fd 1 ')" ]
}

case_signal_passed_on() {
    fresh
    # The stand-in ends by the signal, as the program does, after its file.
    env PATH="$t/bin:$PATH" VXRI_DOOR_CONFIG=/nonexistent VXRI_PROGRAM="$t/standin" \
        VXRI_SPOOL="$t/spool" VXRI_WORK_BASE="$t/work" STANDIN_GIVEN="$t/given" STANDIN_FILES=ab \
        STANDIN_THEN='sleep 30 & trap "kill $!; exit 143" TERM; wait' \
        "$wrapper" </dev/null >"$t/out" 2>"$t/err" &
    local door_pid=$!
    for _ in $(seq 100); do [[ -e $t/given ]] && break; sleep 0.05; done
    sleep 0.2
    kill -TERM "$door_pid"
    wait "$door_pid"
    status=$?
    check [ "$status" -eq 143 ] && check spool_holds "20000101T000000Z-p$door_pid-ab-vxri.app" xab &&
        check work_is_empty
}

for case in $(declare -F | awk '$3 ~ /^case_/ {print $3}'); do
    if "$case"; then
        passed=$((passed + 1))
        echo "ok   wrapper: ${case#case_}"
    else
        failed=$((failed + 1))
        echo "FAIL wrapper: ${case#case_}"
        sed 's/^/     stderr: /' "$t/err" 2>/dev/null
    fi
done
echo "$passed passed, $failed failed (wrapper)"
((failed == 0))
