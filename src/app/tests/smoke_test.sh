#!/usr/bin/env bash
# Starts the built program in a real X server as a user would: the window appears, Make
# writes the tone file, a second copy ends silently, and without whead.dat only the message
# shows. Usage: smoke_test.sh <program directory>
set -euo pipefail
program_dir=$1
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (./test installs it)"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A fresh program directory, and a private runtime folder for the single-instance lock.
mkdir -p "$work/program" "$work/runtime" "$work/bare"
chmod 700 "$work/runtime"
cp -r "$program_dir"/. "$work/program/"
rm -rf "$work/program/WavData" "$work/program/tonetmp" "$work/program/Mkfile"
export XDG_RUNTIME_DIR=$work/runtime
export SDL_AUDIODRIVER=dummy

display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "FAIL: $*"; exit 1; }

wait_for_file_size() {  # path size seconds
    for _ in $(seq $(( $3 * 10 ))); do
        [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

(cd "$work/program" && exec ./ksynth) &
app=$!
pids+=($app)
window=$(timeout 60 xdotool search --sync --name '^KSynthesizer$' | head -1) ||
    fail "the synthesizer window did not appear"
sleep 1
height=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
menu_height=$(( height - 330 ))
# Make: 60, 4545 twips, 1290 x 345 (4, 303, 86 x 23 pixels) below the menu bar.
xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
wait_for_file_size "$work/program/WavData/Kosc.wav" 18787 30 ||
    fail "Make did not write WavData/Kosc.wav with 18787 bytes"
echo "ok: Make wrote the 18787-byte tone file"

# Sequencer: 1440, 4545 twips (96, 303 pixels), 86 x 23 below the menu bar.
xdotool mousemove --window "$window" 139 $(( menu_height + 314 )) click 1
sequencer=$(timeout 60 xdotool search --sync --onlyvisible --name '^K Sequencer$' | head -1) ||
    fail "the sequencer window did not open"
wait_for_file_size "$work/program/tonetmp/x12.dat" $(( 44 + 2 * 18742 + 1 )) 30 ||
    fail "the pitch table was not built"
sleep 1
# Its Make: 4560, 0 twips, 855 x 255 (304, 0, 57 x 17 pixels).
xdotool mousemove --window "$sequencer" 332 8 click 1
wait_for_file_size "$work/program/Mkfile/seq.wav" $(( 44 + 102900 )) 30 ||
    fail "the sequencer's Make did not render Mkfile/seq.wav"
echo "ok: the sequencer built the pitch table and rendered the initial pattern"

# A second copy ends at once and shows nothing.
(cd "$work/program" && exec ./ksynth) &
second=$!
for _ in $(seq 300); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "a second copy kept running"
wait "$second" || fail "a second copy ended with an error"
[ "$(xdotool search --name '^KSynthesizer$' | wc -l)" = 1 ] || fail "a second copy showed a window"
echo "ok: a second copy ended silently"
kill "$app"
wait "$app" 2>/dev/null || true
for _ in $(seq 100); do xdotool search --name '^KSynthesizer$' >/dev/null || break; sleep 0.1; done

# Without whead.dat: only the message, and the program ends when it is dismissed.
cp "$work/program/ksynth" "$work/bare/"
(cd "$work/bare" && exec ./ksynth) &
bare=$!
pids+=($bare)
message=$(timeout 60 xdotool search --sync --name '^KSynthesizer$' | head -1) ||
    fail "no message about whead.dat"
sleep 1
# Without a window manager the focus follows the pointer.
xdotool mousemove --window "$message" 10 10
sleep 0.5
xdotool key Return
for _ in $(seq 100); do kill -0 "$bare" 2>/dev/null || break; sleep 0.1; done
kill -0 "$bare" 2>/dev/null && fail "the program kept running after the message"
[ -d "$work/bare/WavData" ] && fail "the program went on without whead.dat"
echo "ok: without whead.dat only the message showed"
