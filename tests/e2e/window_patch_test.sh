#!/usr/bin/env bash
# The window follows a page that changes a few rows at a time: after each change the
# whole window equals the frame built for it (at scale 1 and 2), and in the full-screen
# modes (scaled, smoothed, with bars) a redraw of the whole window after an expose leaves
# every pixel as it was, so no step left a stale or misplaced line.
set -u
program="${SB_BUILD_DIR:?}/tests/show_page"
compare="${SB_SOURCE_DIR:?}/tools/xwd_compare.py"
steps=10
work=$(mktemp -d)
pid=""
server_pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A server of its own, 5:4 so the aspect-kept mode has bars, and larger than a 1280x800
# window (a scale that would fill the screen falls back to one that fits); no window manager.
source "$(dirname "$0")/own_server.sh"
own_x_server 300 359 1600x1280x24 || fail "no X server of its own"

grab() { xwd -silent -id "$win" > "$1" || fail "$name: xwd could not grab the window"; }

# Grabs until two grabs 0.3 s apart are the same; leaves it in $1.
grab_still() {
    grab "$1"
    for _ in $(seq 1 30); do
        sleep 0.3
        grab "$work/again.xwd"
        cmp -s "$1" "$work/again.xwd" && return 0
        mv "$work/again.xwd" "$1"
    done
    fail "$name: the window does not hold still"
}

# Polls until the window equals frame dump $1 at scale $2.
wait_for_frame() {
    local result=""
    for _ in $(seq 1 50); do
        grab "$work/shot.xwd"
        result=$(python3 "$compare" frame "$work/shot.xwd" "$1" 640 400 "$2") && return 0
        sleep 0.1
    done
    fail "$name: window differs from $(basename "$1"): $result"
}

# An expose makes the program draw the whole window again: nothing may change.
check_whole_redraw() {
    grab_still "$work/stepped.xwd"
    xrefresh -d "$DISPLAY"
    sleep 0.5
    grab_still "$work/redrawn.xwd"
    cmp -s "$work/stepped.xwd" "$work/redrawn.xwd" || fail "$name: a whole redraw changed the window: $1"
}

# run NAME SCALE ALT_ENTERS ARGS...: steps through the page changes, then exposes the
# window and checks that the whole redraw changed nothing. SCALE 0: full screen, where
# only the redraw check applies.
run() {
    name=$1
    local scale=$2 alt_enters=$3 i
    shift 3
    rm -f "$work"/frame.raw*
    SB_FRAME_DUMP="$work/frame.raw" SB_PAGE_STEPS=$steps "$program" -geometry +0+0 "$@" &
    pid=$!
    win=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Untitled$' | head -1)
    [ -n "$win" ] || fail "$name: no window titled Untitled"
    for _ in $(seq 1 100); do [ -f "$work/frame.raw" ] && break; sleep 0.1; done
    [ -f "$work/frame.raw" ] || fail "$name: the program wrote no frame"
    if [ "$alt_enters" -gt 0 ]; then
        xdotool windowfocus --sync "$win" || fail "$name: cannot focus the window"
        for _ in $(seq 1 "$alt_enters"); do xdotool key alt+Return; done
        for _ in $(seq 1 50); do
            [ "$(python3 "$compare" size <(xwd -silent -id "$win"))" = 1600x1280 ] && break
            sleep 0.1
        done
    fi
    [ "$scale" -gt 0 ] && wait_for_frame "$work/frame.raw" "$scale"
    grab_still "$work/before.xwd"
    for i in $(seq 1 "$steps"); do
        touch "$work/frame.raw.next$i"
        for _ in $(seq 1 100); do [ -f "$work/frame.raw.$i" ] && break; sleep 0.05; done
        [ -f "$work/frame.raw.$i" ] || fail "$name: no frame for step $i"
        if [ "$scale" -gt 0 ]; then
            wait_for_frame "$work/frame.raw.$i" "$scale"
        else
            # The step shows: the window changes.
            for _ in $(seq 1 50); do
                grab "$work/shot.xwd"
                cmp -s "$work/shot.xwd" "$work/before.xwd" || break
                sleep 0.1
            done
            cmp -s "$work/shot.xwd" "$work/before.xwd" && fail "$name: step $i changed nothing in the window"
            grab_still "$work/before.xwd"
        fi
    done
    check_whole_redraw "the steps left it wrong"
    if [ "$scale" -eq 0 ]; then
        # A new size after the steps: the picture drawn for it must be whole and right.
        xdotool windowsize "$win" 1000 800
        local size=""
        for _ in $(seq 1 50); do
            size=$(python3 "$compare" size <(xwd -silent -id "$win"))
            [ "$size" = 1000x800 ] && break
            sleep 0.1
        done
        [ "$size" = 1000x800 ] || fail "$name: the window stayed $size after the resize"
        check_whole_redraw "the picture after the resize was wrong"
    fi
    echo "$name: $steps steps shown, whole redraw identical"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
}

run "window" 1 0
run "window at --scale 2" 2 0 --scale 2
run "full screen, stretched" 0 1
run "full screen, stretched and smoothed" 0 2
run "full screen, aspect kept with bars, smoothed" 0 4
