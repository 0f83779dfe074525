# Sourced by end-to-end scripts that need an X server of their own (a screen size of
# their own, resources that must not touch the shared server, no window manager).
# own_x_server FIRST LAST GEOMETRY [XVFB_ARGS...]: starts Xvfb on the first free display
# number in FIRST..LAST, sets server_pid and exports DISPLAY; returns 1 when no server came up.
own_x_server() {
    local first=$1 last=$2 geometry=$3 n
    shift 3
    for n in $(seq "$first" "$last"); do [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || break; done
    Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp "$@" >/dev/null 2>&1 &
    server_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
    return 1
}
