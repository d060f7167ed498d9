#!/usr/bin/env bash
# Starts the built program in a real X server as a user would: the window appears, Make
# writes the tone file, every arrow of the envelope and pitch scroll bars moves its bar by one
# step, Tab reaches a scroll bar that answers the keys and Enter presses the focused button,
# Ctrl+Z and Edit > Undo take a change back and Ctrl+Shift+Z and Ctrl+Y take it again, Ctrl+R
# draws another tone that Ctrl+Z takes back, a tone saved and opened again through the File
# menu makes the same bytes, the sequencer window is owned by the synthesizer window, the
# windows keep answering during a Revers of very long steps and closing the synthesizer window
# then ends the program at once, a second copy ends silently, and without whead.dat only the
# message shows. Without a display the windows program says so in one line, in the language
# of the locale or of the settings, and ends with status 1; a second start needs none to hand
# its file over, and a flood of them shows one message at a time.
# Usage: smoke_test.sh <program directory>
set -euo pipefail
program_dir=$1
for tool in Xvfb xdotool xprop; do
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
# The program's settings (locks, Play on change) go to the scratch folder, not the user's.
export XDG_CONFIG_HOME=$work/config
export SDL_AUDIODRIVER=dummy
# The program speaks the language of the locale, and the words looked for below are Japanese.
export LANG=ja_JP.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES
# The windows show on the X server below, whatever platform the caller's environment chose for
# the in-process tests (offscreen would keep a start without a display from ending).
unset QT_QPA_PLATFORM

source "$(dirname "$0")/../../../scripts/x-display.sh"

# Clicks a point of a window given in pixels of its client area, which starts `top` pixels down.
click_at() {  # window top x y [times]
    for _ in $(seq "${5:-1}"); do
        xdotool mousemove --window "$1" "$3" $(( $2 + $4 )) click 1
        sleep 0.2
    done
}

# Without a display, or with one that cannot be reached: one line in the program's words,
# status 1, no abort, and no lock left behind for the starts below.
for display in "" "$work/nowhere:0"; do
    status=0
    (cd "$work/program" && exec env -u WAYLAND_DISPLAY DISPLAY="$display" ./ksynth) \
        2>"$work/no-display.txt" || status=$?
    [ "$status" = 1 ] || fail "without a display the program ended with status $status"
    [ "$(wc -l <"$work/no-display.txt")" = 1 ] && grep -q '^ksynth: .*画面' "$work/no-display.txt" ||
        fail "without a display the program said: $(cat "$work/no-display.txt")"
done
# In English under an English locale, and under a Japanese one when the settings choose
# English: the choice is read before the first text.
english_without_display() {  # variables of the environment
    status=0
    (cd "$work/program" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$@" ./ksynth) \
        2>"$work/no-display.txt" || status=$?
    [ "$status" = 1 ] && [ "$(wc -l <"$work/no-display.txt")" = 1 ] &&
        grep -q '^ksynth: There is no display to open a window on' "$work/no-display.txt" ||
        fail "without a display ($*) the program said: $(cat "$work/no-display.txt")"
}
english_without_display LANG=C.UTF-8
mkdir -p "$XDG_CONFIG_HOME/ksynth"
printf '[General]\nLanguage=en\n' >"$XDG_CONFIG_HOME/ksynth/ksynth.ini"
english_without_display LANG=ja_JP.UTF-8
rm "$XDG_CONFIG_HOME/ksynth/ksynth.ini"
echo "ok: without a display the program says so in one line and ends with status 1"

(cd "$work/program" && exec ./ksynth) &
app=$!
pids+=($app)
window=$(find_window '^KSynthesizer$') ||
    fail "the synthesizer window did not appear"
sleep 1
menu_height=$(client_top "$window" 330)
# Make: 60, 4545 twips, 1290 x 345 (4, 303, 86 x 23 pixels) below the menu bar.
xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
wait_for_file_size "$work/program/WavData/Kosc.wav" 18787 30 ||
    fail "Make did not write WavData/Kosc.wav with 18787 bytes"
echo "ok: Make wrote the 18787-byte tone file"

# Sequencer: 1440, 4545 twips (96, 303 pixels), 86 x 23 below the menu bar.
xdotool mousemove --window "$window" 139 $(( menu_height + 314 )) click 1
sequencer=$(find_window '^K Sequencer$' --onlyvisible) ||
    fail "the sequencer window did not open"
wait_for_file_size "$work/program/tonetmp/x12.dat" $(( 44 + 2 * 18742 + 1 )) 30 ||
    fail "the pitch table was not built"
sleep 1
# Its client area lies below its Edit menu's bar and takes the synthesizer window's height.
sequencer_top=$(client_top "$sequencer" $(( menu_height + 330 )))
# Its Make: 4560, 0 twips, 855 x 255 (304, 0, 57 x 17 pixels).
click_at "$sequencer" "$sequencer_top" 332 8
wait_for_file_size "$work/program/Mkfile/seq.wav" $(( 44 + 102900 )) 30 ||
    fail "the sequencer's Make did not render Mkfile/seq.wav"
echo "ok: the sequencer built the pitch table and rendered the initial pattern"

# The sequencer window is owned by the synthesizer window, which keeps it out of the task bar.
owner=$(xprop -id "$sequencer" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
[ "$owner" = "$(printf '0x%x' "$window")" ] ||
    fail "the sequencer window is not transient for the synthesizer window ($owner)"
echo "ok: the sequencer window is owned by the synthesizer window"

# Each arrow of the attack, hold and release bars, clicked at its very end (where the value
# labels lie beside it), moves its bar by 1 ms: right twice, left once, then Make. The tone
# file holds floor(22050 * total seconds) + 1 samples after the 44-byte header.
#   bar      twips                      pixels: left end, right end, middle line
#   vasd(0)  120, 3720, 1455 x 195      8, 104, 254
#   vasd(1)  1095, 2190, 1455 x 210     73, 169, 153
#   vasd(2)  2280, 3720, 1335 x 180     152, 240, 254
arrows=("8 104 254 18809" "73 169 153 18831" "152 240 254 18853")
for bar in 0 1 2; do
    read -r left right middle size <<<"${arrows[$bar]}"
    click_at "$window" "$menu_height" "$right" "$middle" 2
    click_at "$window" "$menu_height" "$left" "$middle"
    xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
    wait_for_file_size "$work/program/WavData/Kosc.wav" "$size" 30 ||
        fail "the arrows of vasd($bar) did not each move it by 1 ms"
done
echo "ok: both arrows of the attack, hold and release bars move them by one step"

# The volume bar HScroll1 (750, 4125 twips, 1380 x 200: ends at 50 and 141, middle line 281
# pixels) from 70, right twice and left once, makes the tone that a typed volume of 71 makes.
# Vol: 330, 4080 twips, 405 x 270 (22, 272, 27 x 18 pixels).
make_tone() {
    rm -f "$work/program/WavData/Kosc.wav"
    xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
    wait_for_file_size "$work/program/WavData/Kosc.wav" 18853 30 || fail "Make wrote no tone"
}
type_volume() {
    click_at "$window" "$menu_height" 35 280
    xdotool key ctrl+a
    xdotool type "$1"
    sleep 0.3
}
type_volume 71
make_tone
cp "$work/program/WavData/Kosc.wav" "$work/volume71.wav"
type_volume 70
click_at "$window" "$menu_height" 141 281 2
click_at "$window" "$menu_height" 50 281
make_tone
cmp -s "$work/program/WavData/Kosc.wav" "$work/volume71.wav" ||
    fail "the volume bar's arrows did not each move it by one step"
echo "ok: both arrows of the volume bar move it by one step"

# The keyboard: a click on the total time box stime (3420, 2520 twips: 228, 168 pixels, 41 x 18)
# and Tab reach the attack bar vasd(0); Right, Right, Left move it to 52 ms. Five more Tabs
# (the release bar, the Vol box, the volume bar, the chosen rate) reach Make, and Enter makes
# the tone. Shift+Tab goes back to the bar: End takes it to 1000 ms; Home, two Page Downs and
# ten Rights put it back at 51.
keys() { xdotool key --delay 30 "$@"; }
make_by_keyboard() {  # size
    rm -f "$work/program/WavData/Kosc.wav"
    keys Tab Tab Tab Tab Tab Return
    wait_for_file_size "$work/program/WavData/Kosc.wav" "$1" 30 ||
        fail "Enter on the focused Make did not make the tone of $1 bytes"
    # Make gives the focus back to itself once it has played the tone.
    sleep 0.3
    keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
}
click_at "$window" "$menu_height" 245 177
keys Tab Right Right Left
make_by_keyboard $(( 44 + 22050 * 854 / 1000 + 1 ))
keys End
make_by_keyboard $(( 44 + 22050 * 1802 / 1000 + 1 ))
keys Home Next Next Right Right Right Right Right Right Right Right Right Right
make_by_keyboard 18853
echo "ok: Tab reaches a scroll bar that answers the keys, and Enter presses the focused Make"
# Edit: with the focus on the attack bar at 51 ms, End takes it to 1000 ms in one step; Ctrl+Z
# puts it back, Ctrl+Shift+Z and Ctrl+Y take the step again, and Edit > Undo (the first item of
# the menu right of File) puts it back once more: Make writes the bytes of each state.
keys End ctrl+z
make_by_keyboard 18853
keys ctrl+shift+z
make_by_keyboard $(( 44 + 22050 * 1802 / 1000 + 1 ))
keys ctrl+z ctrl+y
make_by_keyboard $(( 44 + 22050 * 1802 / 1000 + 1 ))
xdotool mousemove --window "$window" 50 $(( menu_height / 2 )) click 1
sleep 0.5
keys Down Return
sleep 0.3
make_by_keyboard 18853
echo "ok: Ctrl+Z and Edit > Undo take a change back, Ctrl+Shift+Z and Ctrl+Y redo it"
# Edit > Random by its key, Ctrl+R, draws another tone as one step: Make writes other bytes, and
# after Ctrl+Z Make writes the bytes of before again.
make_tone
cp "$work/program/WavData/Kosc.wav" "$work/before-random.wav"
keys ctrl+r
sleep 0.3
rm -f "$work/program/WavData/Kosc.wav"
xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
for _ in $(seq 300); do [ -f "$work/program/WavData/Kosc.wav" ] && break; sleep 0.1; done
[ -f "$work/program/WavData/Kosc.wav" ] || fail "Make wrote no tone after Ctrl+R"
cmp -s "$work/program/WavData/Kosc.wav" "$work/before-random.wav" &&
    fail "Ctrl+R did not change the tone"
keys ctrl+z
sleep 0.3
make_tone
cmp -s "$work/program/WavData/Kosc.wav" "$work/before-random.wav" ||
    fail "Ctrl+Z after Ctrl+R did not bring back the bytes of before"
echo "ok: Ctrl+R draws another tone and Ctrl+Z takes it back to the same bytes"
# File > Save tone… keeps the settings through the real dialog, with the proposed name in the
# program directory. After the volume and the harmonics box change, File > Open tone… puts them
# back, and Make writes the bytes it wrote before.
# The File menu's title lies at the left of the menu bar; its items: Save, Save tone…,
# Open tone…, End.
choose_file_item() {  # position of the item, from 1
    xdotool mousemove --window "$window" 15 $(( menu_height / 2 )) click 1
    sleep 0.5
    for _ in $(seq "$1"); do xdotool key Down; done
    xdotool key Return
}
wait_for_dialog() {  # windows before; prints the new dialog
    local found=
    sleep 1
    for _ in $(seq 300); do
        found=$(comm -13 <(echo "$1") <(xdotool search --onlyvisible --pid "$app" | sort) | head -1)
        [ -n "$found" ] && break
        sleep 0.1
    done
    [ -n "$found" ] || fail "no file dialog showed"
    echo "$found"
}
make_tone
cp "$work/program/WavData/Kosc.wav" "$work/before-save.wav"
before=$(xdotool search --onlyvisible --pid "$app" | sort)
choose_file_item 2
dialog=$(wait_for_dialog "$before")
xdotool mousemove --window "$dialog" 20 20
sleep 0.5
xdotool key Return
for _ in $(seq 300); do [ -s "$work/program/Ktone.kst" ] && break; sleep 0.1; done
grep -q '^Volume=71' "$work/program/Ktone.kst" || fail "Save tone… did not write Ktone.kst"
type_volume 30
# The harmonics box Cbp: 1665, 90 twips, 255 x 255 (111, 6, 17 x 17 pixels).
click_at "$window" "$menu_height" 119 14
make_tone
cmp -s "$work/program/WavData/Kosc.wav" "$work/before-save.wav" &&
    fail "changing the volume and the harmonics did not change the tone"
before=$(xdotool search --onlyvisible --pid "$app" | sort)
choose_file_item 3
dialog=$(wait_for_dialog "$before")
xdotool mousemove --window "$dialog" 20 20
sleep 0.5
xdotool type Ktone.kst
xdotool key Return
sleep 1
make_tone
cmp -s "$work/program/WavData/Kosc.wav" "$work/before-save.wav" ||
    fail "Open tone… did not bring back the saved settings"
echo "ok: a tone saved and opened again through the File menu makes the same bytes"

# Each pitch bar VScroll1(i) (120 + 360 i, 960 twips, 255 x 3600: middle line 16 + 24 i pixels,
# ends at 64 and 303) clicked twice at its top end and once at its bottom end ends one semitone
# up; Save, with the proposed name in the program directory, writes the values.
for i in $(seq 0 14); do
    click_at "$sequencer" "$sequencer_top" $(( 16 + 24 * i )) 64 2
    click_at "$sequencer" "$sequencer_top" $(( 16 + 24 * i )) 303
done
before=$(xdotool search --onlyvisible --pid "$app" | sort)
# Save: 4560, 360 twips, 855 x 255 (304, 24, 57 x 17 pixels).
click_at "$sequencer" "$sequencer_top" 332 32
dialog=$(wait_for_dialog "$before")
sleep 1
xdotool mousemove --window "$dialog" 20 20
sleep 0.5
xdotool key Return
for _ in $(seq 300); do [ -s "$work/program/KSQ.SQF" ] && break; sleep 0.1; done
pitches=$(tr -d '\r' <"$work/program/KSQ.SQF" |
    awk '/^\[/ { inside = ($0 == "[freq]"); next } inside { split($0, kv, "="); printf "%s ", kv[2] }')
[ "$pitches" = "-1 -3 -4 -3 -1 4 -1 -3 -4 -3 -1 -3 1 11 6 " ] ||
    fail "the pitch bars' arrows did not each move them by one step: $pitches"
echo "ok: both arrows of every pitch bar move it by one step"

# A second copy ends at once and shows nothing.
(cd "$work/program" && exec ./ksynth) &
second=$!
ended_within "$second" 30 || fail "a second copy kept running"
wait "$second" || fail "a second copy ended with an error"
[ "$(xdotool search --name '^KSynthesizer$' | wc -l)" = 1 ] || fail "a second copy showed a window"
echo "ok: a second copy ended silently"

# Revers at tempo 0.1 waits 4 minutes per slice of step 10; the windows answer meanwhile.
# Tempo: 2640, 360 twips, 375 x 270 (176, 24, 25 x 18 pixels); Revers: 3720, 360 (248, 24).
click_at "$sequencer" "$sequencer_top" 188 32
xdotool key ctrl+a
xdotool type 0.1
sleep 0.3
click_at "$sequencer" "$sequencer_top" 272 32
sleep 1
rm "$work/program/WavData/Kosc.wav"
xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
wait_for_file_size "$work/program/WavData/Kosc.wav" 18853 15 ||
    fail "the synthesizer's Make did not run during Revers"
echo "ok: the windows answer during a Revers of long steps"

# END (2820, 4545 twips: 188, 303 pixels) during that Revers ends the program at once.
xdotool mousemove --window "$window" 231 $(( menu_height + 314 )) click 1
ended_within "$app" 3 || fail "closing the synthesizer window during Revers did not end the program"
wait "$app" 2>/dev/null || true
echo "ok: closing the synthesizer window during Revers ends the program"

# Without whead.dat: only the message, and the program ends when it is dismissed.
cp "$work/program/ksynth" "$work/program/ksynth-windows" "$work/bare/"
(cd "$work/bare" && exec ./ksynth) &
bare=$!
pids+=($bare)
message=$(find_window '^KSynthesizer$') ||
    fail "no message about whead.dat"
dismiss_message "$message" "$bare"
[ -d "$work/bare/WavData" ] && fail "the program went on without whead.dat"
echo "ok: without whead.dat only the message showed"

# A second start without a display hands over a file that the running copy refuses with a
# message; a flood of such starts while the message shows leaves one message at a time, and
# after the first the 16 latest requests, one after another. Then the window still makes a tone.
(cd "$work/program" && exec ./ksynth) &
app=$!
pids+=($app)
window=$(find_window '^KSynthesizer$' --onlyvisible) ||
    fail "the synthesizer window did not appear"
echo "not a sound" >"$work/x.wav"
boxes() { xdotool search --all --onlyvisible --pid "$app" --name '^KSynthesizer$' | grep -vx "$window" || true; }
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$work/program/ksynth" x.wav) ||
    fail "a second start without a display failed"
for _ in $(seq 300); do [ -n "$(boxes)" ] && break; sleep 0.1; done
[ -n "$(boxes)" ] || fail "the file handed over without a display brought no message"
flood=()
for _ in $(seq 30); do
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$work/program/ksynth-windows" x.wav) &
    flood+=($!)
done
for pid in "${flood[@]}"; do wait "$pid" || fail "a second start of the flood failed"; done
dismissed=0
for _ in $(seq 100); do
    shown=$(boxes)
    [ "$(echo -n "$shown" | grep -c .)" -le 1 ] || fail "messages showed on top of each other"
    if [ -z "$shown" ]; then
        sleep 1
        [ -z "$(boxes)" ] && break
        continue
    fi
    xdotool mousemove --window "$shown" 10 10
    sleep 0.3
    xdotool key Return
    dismissed=$(( dismissed + 1 ))
    sleep 0.3
done
[ "$dismissed" = 17 ] || fail "the flood brought $dismissed messages, not the first and the 16 latest"
rm -f "$work/program/WavData/Kosc.wav"
xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
wait_for_file_size "$work/program/WavData/Kosc.wav" 18787 30 ||
    fail "the window did not make a tone after the flood"
echo "ok: a flood of second starts without a display shows one message at a time"
