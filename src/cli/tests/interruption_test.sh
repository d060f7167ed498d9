#!/usr/bin/env bash
# The command `ksynth` interrupted, killed outright and racing a copy of itself, as a real process
# that receives real signals:
# - SIGINT, SIGTERM and SIGHUP in the middle of a command end it as the signal ends a program
#   (status 130, 143, 129), with no temporary file next to the outputs, no private folder left
#   in $TMPDIR, and every output as it was or wholly new;
# - a reader of "-o -" that stops reading ends it as SIGPIPE does (141), silently and cleanly;
# - what a `kill -9` leaves is removed by the next run that writes there, unless the process
#   that made it still runs;
# - two table builds into one folder never mix their files, and a build that has to wait for
#   another says so.
# Usage: interruption_test.sh <program folder>
set -euo pipefail
ksynth=$(cd "$1" && pwd)/ksynth
[ -x "$ksynth" ] || { echo "no ksynth in $1"; exit 1; }

work=$(mktemp -d)
cleanup() {
    # Only this shell's own children that still run: a number of one that ended may be reused.
    for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }

export TMPDIR=$work/tmp ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
mkdir -p "$TMPDIR"
# A background command of a shell ignores SIGINT; started through this, it takes SIGINT as it
# would from a terminal.
interruptible=(env --default-signal=INT "$ksynth")
cd "$work"

le32() {
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
        $((($1 >> 16) & 255)) $((($1 >> 24) & 255))
}
# An 8-bit mono WAV file at 22050 Hz of `samples` random samples.
wav() {  # samples file
    {
        printf 'RIFF'; printf "$(le32 $((36 + $1)))"; printf 'WAVEfmt '; printf "$(le32 16)"
        printf '\x01\x00\x01\x00'; printf "$(le32 22050)$(le32 22050)"
        printf '\x01\x00\x08\x00data'; printf "$(le32 "$1")"
        head -c "$1" /dev/urandom
    } > "$2"
}
# A pattern of 15 switched-on steps of `length` at pitch 0.
pattern() {  # length file
    {
        echo "[freq]"; for i in $(seq 0 14); do echo "$i=0"; done
        echo "[len]"; for i in $(seq 0 14); do echo "$i=$1"; done
        echo "[enable]"; for i in $(seq 0 14); do echo "$i=1"; done
    } > "$2"
}
# The checksums of a table's 25 files.
table_sums() { (cd "$1" && md5sum x-12.dat x-1[01].dat x-[1-9].dat x[0-9].dat x1[0-2].dat); }
# Temporary files under a folder, whatever their names.
temporaries() { find "$1" -name '*.tmp*' 2>/dev/null; }
# Starts `command` in the background (its process in `pid`) and stops it while a temporary file
# stands in `folder`. A fast build may put its files in place between two looks: then it is
# started again.
stop_while_writing() {  # folder command...
    local folder=$1
    shift
    for _ in $(seq 20); do
        "$@" 2>/dev/null &
        pid=$!
        while kill -0 "$pid" 2>/dev/null; do
            if [ -n "$(temporaries "$folder")" ]; then
                kill -STOP "$pid"
                [ -n "$(temporaries "$folder")" ] && return 0
                kill -CONT "$pid"
            fi
            sleep 0.01
        done
        wait "$pid" 2>/dev/null || true
    done
    return 1
}
# Sends `signal` to `command`, started in the background (its process in `pid`), while a
# temporary file stands in `folder`, stopping the process for the look, so that the signal comes
# before the file can be put in place.
signal_while_writing() {  # folder signal command...
    local folder=$1 signal=$2
    shift 2
    stop_while_writing "$folder" "$@" || return 1
    kill -s "$signal" "$pid"
    kill -CONT "$pid"
}
# Nothing but the table's own files in a table folder, and nothing in $TMPDIR.
nothing_left() {  # folder description
    local extra
    extra=$(ls -A "$1" | grep -v -E '^x-?[0-9]+\.dat$' || true)
    [ -z "$extra" ] || fail "$2 left in $1: $extra"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$2 left in \$TMPDIR: $(ls -A "$TMPDIR")"
}

wav 1048576 big.wav
wav 20000 small.wav
pattern 6000 long.SQF  # 15 * 5512500 samples, about 83 MB
pattern 4 short.SQF
printf '[Ktone]\nAttack=1000\nHold=4000\nRelease=2000\n' > long.kst
"$ksynth" table small.wav -o old-table
"$ksynth" table big.wav -o big-table
old=$(table_sums old-table)
new=$(table_sums big-table)

# A table build interrupted while it writes: the old table stays, or the new one is whole.
for case in INT:130 TERM:143 HUP:129; do
    signal=${case%:*} expected=${case#*:}
    rm -rf table && cp -r old-table table
    signal_while_writing table "$signal" "${interruptible[@]}" table big.wav -o table ||
        fail "the build was never caught writing a temporary file"
    status=0; wait "$pid" || status=$?
    [ "$status" = "$expected" ] || fail "SIG$signal during table: status $status, not $expected"
    nothing_left table "SIG$signal during table"
    sums=$(table_sums table)
    [ "$sums" = "$old" ] || [ "$sums" = "$new" ] || fail "SIG$signal during table mixed the table"
    ok "SIG$signal during a table build ends it with $expected and leaves the table whole"
done

# A render interrupted while it builds its table in its private folder, and while it writes its
# output: the old output stays as it was.
mkdir -p out && echo "old render" > out/song.wav
for case in TERM:$TMPDIR:big.wav INT:out:small.wav; do
    IFS=: read -r signal watched source <<< "$case"
    signal_while_writing "$watched" "$signal" \
        "${interruptible[@]}" render long.SQF --source "$source" -o out/song.wav ||
        fail "the render was never caught writing a temporary file in $watched"
    status=0; wait "$pid" || status=$?
    [ "$status" = $((128 + $(kill -l "$signal"))) ] ||
        fail "SIG$signal during render: status $status"
    [ "$(ls -A out)" = song.wav ] || fail "SIG$signal during render left in out: $(ls -A out)"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "SIG$signal during render left $(ls -A "$TMPDIR")"
    # The old file, or the new one whole if its rename came first: 44 + 15 * 5512500 bytes.
    [ "$(cat out/song.wav)" = "old render" ] || [ "$(stat -c %s out/song.wav)" = 82687544 ] ||
        fail "SIG$signal during render left a broken output"
    ok "SIG$signal while a render writes in $watched leaves a whole output and nothing else"
done

# A reader that stops reading: the broken pipe ends the command silently, as it ends other
# programs, and its private folder goes with it.
for command in "render long.SQF --source small.wav" "tone long.kst"; do
    set +e
    # shellcheck disable=SC2086
    "$ksynth" $command -o - 2>"$work/err" | head -c 1000 >/dev/null
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" = 141 ] || fail "$command -o - | head: status $status, not 141"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$command -o - | head left $(ls -A "$TMPDIR")"
    [ ! -s "$work/err" ] || fail "$command -o - | head said: $(cat "$work/err")"
    ok "$command -o - into a reader that stops ends with 141 and leaves nothing"
done

# Killed outright, a build leaves its temporaries; the next build there removes them, but not
# those of a process that still runs.
rm -rf killed && cp -r old-table killed
stop_while_writing killed "$ksynth" table big.wav -o killed ||
    fail "the build was never caught writing a temporary file"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
left=$(temporaries killed | head -1)
[ -n "$left" ] || fail "kill -9 left no temporary to find"
[[ "$(basename "$left")" == *"-$pid-"* ]] || fail "a temporary's name holds no process id: $left"
sleep 60 &
alive=$!
living=$(dirname "$left")/$(basename "$left" | sed "s/-$pid-/-$alive-/")
cp "$left" "$living"
"$ksynth" table small.wav -o killed || fail "the build after kill -9 failed"
[ "$(temporaries killed)" = "$living" ] ||
    fail "the next build left or removed the wrong temporaries: $(temporaries killed)"
rm "$living"
nothing_left killed "the build after kill -9"
[ "$(table_sums killed)" = "$old" ] || fail "the build after kill -9 made no whole table"
ok "the next build removes what kill -9 left, and keeps a running process's temporaries"

"$ksynth" render long.SQF --source big.wav -o out/killed.wav 2>/dev/null &
pid=$!
# Its private folder stands from the start of the render to its end, the table's temporaries
# in it only while the table is built.
for _ in $(seq 3000); do [ -n "$(ls -A "$TMPDIR")" ] && break; sleep 0.02; done
[ -n "$(ls -A "$TMPDIR")" ] || fail "the render made no private folder in \$TMPDIR"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
[ -n "$(ls -A "$TMPDIR")" ] || fail "kill -9 left no private folder to find"
"$ksynth" render short.SQF --source small.wav -o out/short.wav || fail "the next render failed"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the next render left $(ls -A "$TMPDIR")"
ok "the next render removes the private folder that kill -9 left"

wav 20000 a.wav
wav 20000 b.wav
"$ksynth" table a.wav -o table-a
"$ksynth" table b.wav -o table-b
sums_a=$(table_sums table-a) sums_b=$(table_sums table-b)

# A build waits for the one that holds the folder, and says so.
rm -rf waited && cp -r old-table waited
mkfifo release
# One shell process holds the lock until it reads a line: killing it lets the lock go.
(flock 9 && read -r _ < release) 9>waited/.ksynth-table.lock &
for _ in $(seq 300); do flock -n waited/.ksynth-table.lock true || break; sleep 0.1; done
# In Japanese, whatever the locale of the test.
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 "$ksynth" table a.wav -o waited \
    2>"$work/err" &
pid=$!
for _ in $(seq 300); do grep -q "待ちます" "$work/err" && break; sleep 0.1; done
grep -q "待ちます" "$work/err" || fail "the build did not say that it waits: $(cat "$work/err")"
kill -0 "$pid" 2>/dev/null || fail "the build did not wait for the holder of the folder"
[ "$(table_sums waited)" = "$old" ] || fail "the waiting build wrote before the holder let go"
echo > release
status=0; wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the waiting build failed: $(cat "$work/err")"
nothing_left waited "the waiting build"
[ "$(table_sums waited)" = "$sums_a" ] || fail "the waiting build made no whole table"
ok "a build waits for the holder of its folder and says so: $(cat "$work/err")"

# Two builds racing into one folder: each table is one source's, whole.
for round in $(seq 4); do
    "$ksynth" table a.wav -o race 2>/dev/null &
    first=$!
    "$ksynth" table b.wav -o race 2>/dev/null &
    second=$!
    wait "$first" || fail "round $round: the first build failed"
    wait "$second" || fail "round $round: the second build failed"
    sums=$(table_sums race)
    [ "$sums" = "$sums_a" ] || [ "$sums" = "$sums_b" ] || fail "round $round mixed the two tables"
    nothing_left race "round $round"
done
ok "two builds racing into one folder leave one whole table each time"
