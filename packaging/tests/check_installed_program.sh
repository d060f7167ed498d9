#!/usr/bin/env bash
# Installs the build into a temporary prefix, makes the prefix read-only and starts the installed
# program under Xvfb as a new user would, with a fresh home folder: Make writes the tone file
# under ~/.local/share/ksynth and nothing under the prefix changes. Then a second start with a
# sequence file hands it to the running copy, whose sequencer window opens with its pattern and
# renders it into the user's music folder. A
# start after a crash takes over the lock and the socket, and a data folder that cannot be made
# brings only a message.
# Usage: check_installed_program.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (./test installs it)"; exit 1; }
done

work=$(mktemp -d)
prefix=$work/prefix
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../../scripts/x-display.sh"
ok() { echo "ok: $*"; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
# Sizes and times of everything under the prefix; root writes into read-only folders, so the
# listing proves that nothing there changes.
listing() { (cd "$prefix" && find . -printf '%p %y %s %T@\n' | sort); }
listing > "$work/before"
chmod -R a-w "$prefix"

# A new user: a fresh home without its data folder, a private runtime folder for the lock and
# the socket, and a working folder of its own.
mkdir -p "$work/home" "$work/runtime" "$work/start" "$work/files"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_MUSIC_DIR XDG_DOCUMENTS_DIR
data=$HOME/.local/share/ksynth
# The user's music folder, as the desktop names it: the sequencer's renders go there.
mkdir -p "$HOME/.config"
echo 'XDG_MUSIC_DIR="$HOME/Musik"' > "$HOME/.config/user-dirs.dirs"
renders=$HOME/Musik/KSynthesizer

(cd "$work/start" && exec "$prefix/bin/ksynth") &
app=$!
pids+=($app)
window=$(find_window '^KSynthesizer$') ||
    fail "the installed program's window did not appear"
sleep 1
[ -d "$data" ] || fail "the first start did not make $data"
height=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
menu_height=$(( height - 330 ))
# Make: 60, 4545 twips, 1290 x 345 (4, 303, 86 x 23 pixels) below the menu bar.
xdotool mousemove --window "$window" 47 $(( menu_height + 314 )) click 1
wait_for_file_size "$data/WavData/Kosc.wav" 18787 30 ||
    fail "Make did not write ~/.local/share/ksynth/WavData/Kosc.wav with 18787 bytes"
ok "the installed program made its tone under ~/.local/share/ksynth"

# Fifteen switched-on steps of length 4 at tempo 180: 15 * floor(4 * 22050 * 7.5 / 180) = 55125
# samples, unlike the 102900 of the pattern the window starts with.
{
    echo "[freq]"; for i in $(seq 0 14); do echo "$i=0"; done
    echo "[len]"; for i in $(seq 0 14); do echo "$i=4"; done
    echo "[enable]"; for i in $(seq 0 14); do echo "$i=1"; done
} > "$work/files/song.SQF"
(cd "$work/files" && exec "$prefix/bin/ksynth" song.SQF) &
second=$!
ended_within "$second" 30 || fail "the second start kept running"
wait "$second" || fail "the second start ended with an error"
kill -0 "$app" 2>/dev/null || fail "the first copy ended"
sequencer=$(find_window '^K Sequencer$' --onlyvisible) ||
    fail "the running copy did not open the sequencer window for the handed file"
[ "$(xdotool search --name '^KSynthesizer$' | wc -l)" = 1 ] || fail "the second start showed a window"
wait_for_file_size "$data/tonetmp/x12.dat" $(( 44 + 2 * 18742 + 1 )) 30 ||
    fail "the sequencer window did not build its table from the tone"
sleep 1
# Its Make: 4560, 0 twips, 855 x 255 (304, 0, 57 x 17 pixels) below the Edit menu's bar, above
# a client area as high as the synthesizer window.
xdotool mousemove --window "$sequencer" 332 $(( $(client_top "$sequencer" $(( menu_height + 330 ))) + 8 )) click 1
wait_for_file_size "$renders/seq.wav" $(( 44 + 55125 )) 30 ||
    fail "the sequencer did not render the handed pattern: $(stat -c %s "$renders/seq.wav" 2>&1)"
ok "a second start handed song.SQF to the running copy, which rendered its pattern"

# A copy that crashes leaves its lock and its socket behind; the next start takes both over and
# opens the file it is given, and a second start then reaches it.
kill -KILL "$app"
wait "$app" 2>/dev/null || true
[ -S "$XDG_RUNTIME_DIR/ksynth.socket" ] || fail "the crashed copy left no socket to replace"
rm -f "$renders/seq.wav"
(cd "$work/files" && exec "$prefix/bin/ksynth" song.SQF) &
app=$!
pids+=($app)
window=$(find_window '^KSynthesizer$' --onlyvisible) ||
    fail "the start after a crash showed no window"
sequencer=$(find_window '^K Sequencer$' --onlyvisible) ||
    fail "the start after a crash did not open the sequencer window for its file"
sleep 1
xdotool mousemove --window "$sequencer" 332 $(( $(client_top "$sequencer" $(( menu_height + 330 ))) + 8 )) click 1
wait_for_file_size "$renders/seq.wav" $(( 44 + 55125 )) 30 ||
    fail "the start after a crash did not load the pattern of its file"
ok "a start after a crash took over the lock and the socket and opened its file"

# A shorter tone (hold 100 ms: 750 ms, 16538 samples) made by the installed command, handed
# over as a sound, becomes the source of the running copy's pitch table: its unshifted pitch
# holds the sound's samples as they are.
printf '[Ktone]\nHold=100\n' > "$work/files/short.kst"
(cd "$work/files" && "$prefix/bin/ksynth" tone short.kst -o short.wav) ||
    fail "the installed command did not make short.wav"
[ "$(stat -c %s "$work/files/short.wav")" = $(( 44 + 16538 )) ] ||
    fail "the installed command made short.wav with $(stat -c %s "$work/files/short.wav") bytes"
(cd "$work/files" && exec "$prefix/bin/ksynth" short.wav) ||
    fail "the second start with short.wav ended with an error"
wait_for_file_size "$data/tonetmp/x0.dat" $(( 44 + 16538 )) 30 ||
    fail "the running copy did not take short.wav as its source"
ok "a second start handed short.wav to the copy that replaced the crashed one's socket"

kill "$app"
wait "$app" 2>/dev/null || true

# A data folder that cannot be made: only the message, and the program ends when it is
# dismissed.
mkdir -p "$work/home2"
touch "$work/home2/.local"
HOME=$work/home2 "$prefix/bin/ksynth" &
refused=$!
pids+=($refused)
message=$(find_window '^KSynthesizer$' --onlyvisible) ||
    fail "no message about the data folder"
dismiss_message "$message" "$refused"
wait "$refused" && fail "the program ended with status 0 without its data folder"
ok "a data folder that cannot be made brings only a message"

# The installed command and manual page speak the language of the locale: English under C and
# an English locale, Japanese under a Japanese one (./test generates both locales; man falls
# back to English under a locale the system does not have).
in_locale() { local locale=$1; shift; env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$locale" "$@"; }
expect_text() { # what, text, expected fragment
    grep -qF -- "$3" <<< "$2" || fail "$1 does not say \"$3\": $(head -3 <<< "$2")"
}
for locale in C en_US.UTF-8 ja_JP.UTF-8; do
    case $locale in
        ja_*) usage="使い方: ksynth"; unknown="不明なオプションです: --bogus"; name="名前" ;;
        *) usage="Usage: ksynth"; unknown="Unknown option: --bogus"; name="NAME" ;;
    esac
    expect_text "ksynth --help under $locale" "$(in_locale "$locale" "$prefix/bin/ksynth" --help)" "$usage"
    status=0
    error=$(in_locale "$locale" "$prefix/bin/ksynth" --bogus 2>&1 >/dev/null) || status=$?
    [ "$status" = 2 ] || fail "ksynth --bogus under $locale ended with status $status"
    expect_text "ksynth --bogus under $locale" "$error" "$unknown"
    page=$(in_locale "$locale" env MANPATH="$prefix/share/man" MANPAGER=cat MANWIDTH=80 \
        man ksynth 2>/dev/null) || fail "man ksynth under $locale failed"
    expect_text "man ksynth under $locale" "$page" "$name"
done
ok "the installed command's help and errors and man ksynth are English under C and en_US, Japanese under ja_JP"

listing > "$work/after"
diff -u "$work/before" "$work/after" || fail "files under the prefix changed (above)"
[ -z "$(ls -A "$work/start")" ] &&
    [ "$(ls -A "$work/files" | tr '\n' ' ')" = "short.kst short.wav song.SQF " ] ||
    fail "the program wrote into a working folder: $(ls -A "$work/start" "$work/files")"
ok "nothing under the read-only prefix or in the working folders changed"
