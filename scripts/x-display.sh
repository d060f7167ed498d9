# Shared by the tests that drive the program in a real X server: the server and the helpers
# both tests wait and check with. Source it after `work` (a scratch folder) and `pids`
# (processes to end on exit) are set.

fail() { echo "FAIL: $*"; exit 1; }

wait_for_file_size() {  # path size seconds
    for _ in $(seq $(( $3 * 10 ))); do
        [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

ended_within() {  # pid seconds
    for _ in $(seq $(( $2 * 10 ))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# Xvfb picks a free display itself and names it once it accepts connections, so two tests
# running at once never share a server. Without -noreset the server resets whenever its last
# client leaves, and on a busy machine a program started just after (the next step of a test)
# finds the display refusing connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

# Prints the first window whose name matches, waiting up to 60 s. Searching again after a miss,
# rather than xdotool's --sync, survives a window that closes while the search walks the tree.
find_window() {  # name [--onlyvisible]
    local found
    for _ in $(seq 600); do
        found=$(xdotool search ${2:-} --name "$1" 2>/dev/null | head -1) || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}

# Presses Enter in a message box; the program `pid` that showed it must then end within 10 s.
dismiss_message() {  # window pid
    sleep 1
    # Without a window manager the focus follows the pointer.
    xdotool mousemove --window "$1" 10 10
    sleep 0.5
    xdotool key Return
    ended_within "$2" 10 || fail "the program kept running after the message"
}

# Prints how far down a window's designed client area starts: the height of the menu bar
# above it, from the window's height and the client area's designed height in pixels.
client_top() {  # window designed_height
    local height
    height=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
    echo $(( height - $2 ))
}
