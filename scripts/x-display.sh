# Shared by the tests that drive the program in a real X server. Source it after `work` (a
# scratch folder) and `pids` (processes to end on exit) are set.

# Xvfb picks a free display itself and names it once it accepts connections, so two tests
# running at once never share a server.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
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
